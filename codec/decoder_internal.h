// Block decoder internals, visible to the tests and the benchmark: the
// decoder's state and the plain reference loop.
#ifndef CODEC_DECODER_INTERNAL_H_
#define CODEC_DECODER_INTERNAL_H_

#include <cstdint>

#include "codec/bit_reader.h"
#include "codec/block_header.h"
#include "codec/codec.h"
#include "codec/format.h"

// Everything one decoder keeps from call to call and within a call.
struct DecoderContext {
  // Output history, zero at start, never cleared: byte q of a call's output
  // ends up at index q mod 8192 (the plain loop writes each run of at most
  // 8192 bytes from index 0 up; the fast loop leaves the same content).
  uint8_t window[WINDOW_SIZE];
  BlockTables tables;
  BitReader bits;
  // Literal/length symbols still to decode in the current block; 0 means
  // the next symbol starts a new block. A block that announces 0 symbols
  // leaves it negative for the rest of the call: no further header is read.
  int32_t symbols_left;
  // Plain loop: bytes of the current match not yet copied, and the window
  // index of the next byte to copy.
  int32_t copy_left;
  uint32_t copy_source;
  // Set when a block header cannot be decoded or a symbol is looked up in
  // an empty table.
  bool failed;
  // Set when a match of the call reached back before the call's first
  // output byte, into the window (bytes of earlier calls).
  bool reached_back;
  // Set on a context that only expands blocks ahead: its window is never
  // read for a result that is kept, so calls leave it as it is (zero, as
  // every context starts, keeps it up to date).
  bool window_unread;
};

// The process-wide decoder behind decompress_block.
extern DecoderContext default_decoder;
// Its window, as the tests see it.
inline uint8_t (&default_window)[WINDOW_SIZE] = default_decoder.window;

// decompress_block on a given decoder (the fast path). Apart from the
// decoder, it touches no shared state, so decoders on different threads
// may run at once.
int decompress_block_with(DecoderContext& decoder, const uint8_t* input, uint32_t input_length,
                          uint8_t* output, uint32_t output_length);

// decompress_block done one symbol and one byte at a time, each run through
// the window: the reference that the fast path must match in result,
// output and the window it leaves behind.
int decompress_block_reference_with(DecoderContext& decoder, const uint8_t* input,
                                    uint32_t input_length, uint8_t* output,
                                    uint32_t output_length);
int decompress_block_reference(const uint8_t* input, uint32_t input_length, uint8_t* output,
                               uint32_t output_length);

#endif  // CODEC_DECODER_INTERNAL_H_
