// Block codec: compression and decompression of HDF block payloads in the
// -lh5- layout (8192-byte window, matches of 3 to 256 bytes, static Huffman
// codes per block, bits most significant first). The stream has no header,
// length or checksum of its own: the HDF block header supplies both lengths.
//
// Both directions keep process-wide state (windows, tables, work arrays) that
// is allocated once and reused; neither function is reentrant. Both also
// offer contexts of their own (see below) for use on several threads.
#ifndef CODEC_CODEC_H_
#define CODEC_CODEC_H_

#include <cstdint>

// The largest block length and stored payload that pack writes (a block
// it reads may be up to 65535 bytes long: the field has 16 bits).
constexpr uint32_t MAX_BLOCK_SIZE = 32758;
// Output buffer that callers of compress_block provide: 100 bytes more than
// the largest payload that is accepted.
constexpr uint32_t COMPRESS_OUTPUT_SIZE = MAX_BLOCK_SIZE + 100;

// Expands `input_length` compressed bytes at `input` into exactly
// `output_length` bytes at `output`.
// Returns 1 when all `output_length` bytes were written, 0 when a block header
// holds a code table that cannot be decoded (a count beyond its alphabet, zero
// runs past the last symbol, a length above 16 bits, an over-full or
// incomplete code, or a single symbol outside its alphabet), or when a symbol
// is needed from a table that was sent as zero lengths only (such a table is
// accepted, and a block that never reads from it decodes normally). On 0 the
// 8192-byte runs finished before the failure are in the output; the bytes
// after them are unspecified. The stream is untrusted: whatever it says,
// nothing is read past `input + input_length` and nothing is written past
// `output + output_length`.
// Missing input bits read as zero bits, so a stream cut short still yields
// `output_length` bytes. A match may reach back into the bytes produced by
// earlier calls (the 8192-byte window is zero at program start and never
// cleared). `input` may be null when `input_length` is 0, `output` when
// `output_length` is 0.
int decompress_block(const uint8_t* input, uint32_t input_length,
                     uint8_t* output, uint32_t output_length);

// Decoding ahead, for expanding the blocks of one sequence on several
// threads with exactly the bytes decompress_block gives in order. A call
// depends on the calls before it only through matches that reach before its
// first output byte; streams this encoder writes never do. So a block may
// be expanded on a context of its own as if it stood alone, and only a
// block whose stream does reach back (or fails) is expanded again, in its
// place in the order, with decompress_block.
struct DecoderContext;

// A new decoder context, or null when its memory (about 20 KiB) cannot be
// obtained.
DecoderContext* decoder_context_create();
// Frees a context (null is allowed).
void decoder_context_destroy(DecoderContext* context);

// Expands a block on `context` as if it stood alone, with decompress_block's
// bounds on reading and writing. Returns 1 when `output` holds exactly what
// decompress_block would write for this block at its place in the sequence,
// whatever came before: the stream decodes and no match reaches before the
// block's first byte. Returns 0 otherwise; the block must then be expanded
// again with decompress_block, in order, before any later block is taken.
// The context's window is neither read for a block that returns 1 nor kept
// up to date.
// REQUIRES: `context` from decoder_context_create, used by one thread at a
// time.
int decompress_block_ahead(DecoderContext* context, const uint8_t* input, uint32_t input_length,
                           uint8_t* output, uint32_t output_length);

// Takes, at its place in the order, a block that decompress_block_ahead
// expanded with result 1: the process-wide decoder is left as
// decompress_block would have left it for that block.
void decompress_block_taken(const uint8_t* output, uint32_t output_length);

// The process-wide decoder's history between calls: the 8192 bytes a match
// of the next call may reach back into. It is all that one call passes to
// the next, so a saved window put back makes the next call give exactly
// what it gave after the saving.
constexpr uint32_t DECODER_WINDOW_BYTES = 8192;
struct DecoderWindow {
  uint8_t bytes[DECODER_WINDOW_BYTES];
};

// Clears the process-wide decoder's window to zeros, the state a new
// process starts in: the next call expands a sequence's first block as it
// would in a process of its own.
void decoder_window_reset();
// Copies the process-wide decoder's window into `saved`.
void decoder_window_save(DecoderWindow& saved);
// Puts a window saved by decoder_window_save back into the process-wide
// decoder.
void decoder_window_restore(const DecoderWindow& saved);

// Compresses `length` bytes at `source` into `destination`.
// Returns the number of compressed bytes written, 1 to `length`, which
// decompress_block expands back into exactly `length` bytes. Returns 0 when
// the data does not compress: a byte of the stream would have to be stored
// while the bytes written already equal the input bytes loaded so far (up to
// 8448 at first, 8192 more at each window slide); this is always so for
// `length` below 7. Also 0 when the encoder's work memory cannot be obtained.
// After 0 the destination holds nothing of use.
// Nothing is ever written past `destination + length`.
// For inputs shorter than 8448 bytes the stream may depend on the bytes that
// earlier calls left in the window (cleared once, on first use): the output
// is fixed by the sequence of calls, not by the input alone.
// A Huffman code that has to be squeezed to 16 bits writes "17" to standard
// error per unit of excess; apart from the destination, that is all the
// encoder ever writes.
// REQUIRES: `destination` holds at least `length` bytes; `source` may be
// null when `length` is 0.
uint32_t compress_block(const uint8_t* source, uint32_t length,
                        uint8_t* destination);

// Obtains the encoder's work memory (match tree and window, about 420 KiB,
// and the token buffer, 16 KiB) if it is not held yet; it is kept for the
// life of the process. Returns 1 when it is available, 0 when it cannot be
// allocated; callers use it to tell "out of memory" from "does not compress".
int encoder_ready();

// Encoder contexts, for compressing on several threads at once: each holds
// its own match tree, window and token buffer (about 460 KiB), so calls on
// different contexts share nothing. compress_block works on one
// process-wide context.
//
// A call depends on earlier calls on its context only through the window
// bytes past the end of its input, and only when its input is shorter than
// 8448 bytes (window plus longest match). A call of 8448 bytes or more gives
// the same stream whatever came before, and leaves the window exactly as it
// leaves it on a fresh context. So blocks may be spread over contexts with
// the same bytes as one sequential run, as long as each run of short blocks
// stays in order on the context that compressed the long block before it
// (or, for short blocks at the very start, on a context whose window is
// cleared: see encoder_context_clear_window).
struct EncoderContext;

// Inputs at least this long (the window plus the longest match: the first
// fill of the encoder's window) depend on no earlier call.
constexpr uint32_t ENCODER_INDEPENDENT_LENGTH = 8448;

// A new context with a cleared window (as the process-wide one starts), or
// null when its memory cannot be obtained.
EncoderContext* encoder_context_create();
// Frees a context (null is allowed).
void encoder_context_destroy(EncoderContext* context);
// Clears the context's window to zeros, the state every context and the
// process-wide one start in.
void encoder_context_clear_window(EncoderContext* context);
// compress_block on `context`; same contract.
// REQUIRES: `context` from encoder_context_create, used by one thread at a
// time.
uint32_t compress_block_with(EncoderContext* context, const uint8_t* source, uint32_t length,
                             uint8_t* destination);

#endif  // CODEC_CODEC_H_
