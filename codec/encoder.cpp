// Block encoder: turns one block payload into the compressed stream.
//
// A one-step lazy parse drives the match search through the input: the
// match found at one position is taken only when the search at the next
// position does not find a strictly longer one; otherwise the byte goes out
// as a literal and the choice moves on by one byte. Literals and matches are
// collected in a token buffer together with their symbol counts, and whenever
// the buffer is nearly full, and once at the end, one block is written:
// Huffman codes built for exactly that block's tokens, the three code-length
// lists, then the codes of the buffered tokens.
//
// The output never grows past the number of input bytes loaded so far; when
// a byte would, it is dropped and the call reports that the data does not
// compress. The match tree, window and token buffer are obtained once and
// reused by every call.
#include <cstring>
#include <new>

#include "codec/codec.h"
#include "codec/encoder_internal.h"
#include "codec/format.h"
#include "codec/huffman.h"
#include "codec/match_tree.h"

static_assert(ENCODER_INDEPENDENT_LENGTH == WINDOW_FIRST_FILL,
              "a call of this length fills the whole window before it compares a byte");

namespace {

// Bits go into a 64-bit accumulator and leave it four bytes at a time. The
// limit on the bytes written (the input bytes loaded so far) only grows
// when the window slides, which never happens while a block is written, so
// the bytes of one block may be stored late within it; at the end of every
// block all complete bytes are stored, so each byte meets the limit of the
// block it belongs to, exactly as if it were stored the moment it is full.
struct BitWriter {
  uint64_t bits = 0;       // pending bits from bit 63 down
  int count = 0;           // pending bits, at most 31 between calls
  uint8_t* out = nullptr;  // next output byte
  uint32_t written = 0;    // bytes stored in this call
  int limit_hit = 0;       // a byte had to be dropped
};

struct TokenBuffer {
  uint8_t* data = nullptr;
  uint32_t size = 0;
  uint32_t write_index = 0;
  uint32_t flag_index = 0;  // flag byte of the current group
  uint32_t flag_bit = 0;    // 0x80 down to 0x01; 0 = next token starts a group
};

}  // namespace

struct EncoderContext {
  MatchTree* tree = nullptr;
  TokenBuffer tokens;
  BitWriter bits;
  // Room for 2n - 1 counts: the code builder stores its node sums after
  // the symbol counts.
  uint16_t literal_counts[2 * SYMBOL_COUNT - 1] = {};
  uint16_t distance_counts[2 * DISTANCE_CLASS_COUNT - 1] = {};
  uint16_t length_code_counts[2 * LENGTH_CODE_COUNT - 1] = {};
  uint8_t literal_lengths[SYMBOL_COUNT] = {};
  uint16_t literal_codes[SYMBOL_COUNT] = {};
  // Code of the length-code alphabet while the literal/length lengths are
  // written, then that of the distance alphabet.
  uint8_t small_lengths[LENGTH_CODE_COUNT] = {};
  uint16_t small_codes[LENGTH_CODE_COUNT] = {};
  uint32_t blocks = 0;
  HuffmanWork huffman;
};

namespace {

// The context behind compress_block; created by encoder_ready().
EncoderContext* default_context = nullptr;

// Number of significant bits of v: 0 for 0, 1 for 1, 2 for 2..3, ...,
// 13 for 4096..8191. This is a distance value's class.
int bit_length(uint32_t v) { return v == 0 ? 0 : 32 - __builtin_clz(v); }

// Stores the top byte of the accumulator, or drops it and sets limit hit
// when the bytes written already equal `limit`, the input bytes loaded.
void emit_byte(BitWriter& w, uint32_t limit) {
  if (w.written < limit) {
    *w.out++ = static_cast<uint8_t>(w.bits >> 56);
    w.written++;
  } else {
    w.limit_hit = 1;
  }
  w.bits <<= 8;
  w.count -= 8;
}

// Stores every complete byte of the accumulator.
void emit_complete_bytes(EncoderContext& enc) {
  while (enc.bits.count >= 8) emit_byte(enc.bits, enc.tree->bytes_read);
}

// Appends n bits, value < 2^n (0 <= n <= 28), most significant first, with
// `limit` as in emit_byte. Takes the writer apart from the context, so that
// a loop may keep it in locals: its stores to the output could otherwise
// alias the context and make every call load it again.
inline void put_bits(BitWriter& w, uint32_t limit, int n, uint32_t value) {
  if (n == 0) return;
  w.bits |= static_cast<uint64_t>(value) << (64 - w.count - n);
  w.count += n;
  if (w.count < 32) return;
  // Four complete bytes: one store when they all fit under the limit.
  if (limit - w.written >= 4) {
    const uint32_t word = static_cast<uint32_t>(w.bits >> 32);
    const uint8_t be[4] = {static_cast<uint8_t>(word >> 24), static_cast<uint8_t>(word >> 16),
                           static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)};
    std::memcpy(w.out, be, 4);
    w.out += 4;
    w.written += 4;
    w.bits <<= 32;
    w.count -= 32;
  } else {
    for (int i = 0; i < 4; i++) emit_byte(w, limit);
  }
}

// Appends the low n bits of value (0 <= n <= 16), most significant first.
inline void write_bits(EncoderContext& enc, int n, uint32_t value) {
  put_bits(enc.bits, enc.tree->bytes_read, n, value & ((1u << n) - 1));
}

void write_length_code(EncoderContext& enc, int code) { write_bits(enc, enc.small_lengths[code], enc.small_codes[code]); }

// Number of literal/length lengths to send: up to the last non-zero one.
int sent_symbol_lengths(EncoderContext& enc) {
  int k = SYMBOL_COUNT;
  while (k > 0 && enc.literal_lengths[k - 1] == 0) k--;
  return k;
}

// Counts the length codes that write_symbol_lengths will send.
void count_length_codes(EncoderContext& enc) {
  uint16_t* count = enc.length_code_counts;
  for (int i = 0; i < LENGTH_CODE_COUNT; i++) count[i] = 0;
  const int k = sent_symbol_lengths(enc);
  int i = 0;
  while (i < k) {
    const int len = enc.literal_lengths[i++];
    if (len != 0) {
      count[len + 2]++;
      continue;
    }
    int run = 1;
    while (i < k && enc.literal_lengths[i] == 0) {
      i++;
      run++;
    }
    if (run <= 2) {
      count[0] = static_cast<uint16_t>(count[0] + run);
    } else if (run <= 18) {
      count[1]++;
    } else if (run == 19) {
      count[0]++;
      count[1]++;
    } else {
      count[2]++;
    }
  }
}

// Sends the small lengths of an n-symbol alphabet with a count of `width`
// bits; after the length of symbol zero_run_index - 1 a 2-bit count of the
// zero lengths that follow (up to symbol 5) is sent and those are skipped.
void write_small_lengths(EncoderContext& enc, int n, int width, int zero_run_index) {
  int k = n;
  while (k > 0 && enc.small_lengths[k - 1] == 0) k--;
  write_bits(enc, width, static_cast<uint32_t>(k));
  int i = 0;
  while (i < k) {
    const int len = enc.small_lengths[i++];
    if (len <= 6) {
      write_bits(enc, SMALL_LENGTH_BITS, static_cast<uint32_t>(len));
    } else {
      // 7 and more: len - 4 one bits and a zero bit.
      write_bits(enc, len - 3, (1u << (len - 3)) - 2);
    }
    if (i == zero_run_index) {
      while (i < 6 && enc.small_lengths[i] == 0) i++;
      write_bits(enc, 2, static_cast<uint32_t>(i - 3) & 3);
    }
  }
}

// Sends the literal/length lengths with the length-code alphabet: code 0 is
// one zero length, 1 is 3..18 zeros (4 extra bits), 2 is 20..531 zeros
// (9 extra bits), 3..18 are the lengths 1..16.
void write_symbol_lengths(EncoderContext& enc) {
  const int k = sent_symbol_lengths(enc);
  write_bits(enc, SYMBOL_COUNT_BITS, static_cast<uint32_t>(k));
  int i = 0;
  while (i < k) {
    const int len = enc.literal_lengths[i++];
    if (len != 0) {
      write_length_code(enc, len + 2);
      continue;
    }
    int run = 1;
    while (i < k && enc.literal_lengths[i] == 0) {
      i++;
      run++;
    }
    if (run <= 2) {
      for (int j = 0; j < run; j++) write_length_code(enc, 0);
    } else if (run <= 18) {
      write_length_code(enc, 1);
      write_bits(enc, SHORT_ZERO_RUN_BITS, static_cast<uint32_t>(run - SHORT_ZERO_RUN_MIN));
    } else if (run == 19) {
      write_length_code(enc, 0);
      write_length_code(enc, 1);
      write_bits(enc, SHORT_ZERO_RUN_BITS, 15);
    } else {
      write_length_code(enc, 2);
      write_bits(enc, LONG_ZERO_RUN_BITS, static_cast<uint32_t>(run - LONG_ZERO_RUN_MIN));
    }
  }
}

// Writes one block from the token buffer and clears the symbol counts.
void flush_block(EncoderContext& enc) {
  enc.blocks++;
  const int root = build_huffman_code(enc.huffman, SYMBOL_COUNT, enc.literal_counts,
                                      enc.literal_lengths, enc.literal_codes);
  // The root's count is the number of tokens (for a single used symbol the
  // root is that symbol).
  const uint32_t size = enc.literal_counts[root];
  write_bits(enc, BLOCK_SYMBOLS_BITS, size);

  if (root >= SYMBOL_COUNT) {
    count_length_codes(enc);
    const int t = build_huffman_code(enc.huffman, LENGTH_CODE_COUNT, enc.length_code_counts, enc.small_lengths,
                                     enc.small_codes);
    if (t >= LENGTH_CODE_COUNT) {
      write_small_lengths(enc, LENGTH_CODE_COUNT, LENGTH_CODE_COUNT_BITS, LENGTH_CODE_ZERO_RUN_INDEX);
    } else {
      write_bits(enc, LENGTH_CODE_COUNT_BITS, 0);
      write_bits(enc, LENGTH_CODE_COUNT_BITS, static_cast<uint32_t>(t));
    }
    write_symbol_lengths(enc);
  } else {
    // One symbol only: every tree in its single-symbol form.
    write_bits(enc, LENGTH_CODE_COUNT_BITS, 0);
    write_bits(enc, LENGTH_CODE_COUNT_BITS, 0);
    write_bits(enc, SYMBOL_COUNT_BITS, 0);
    write_bits(enc, SYMBOL_COUNT_BITS, static_cast<uint32_t>(root));
  }

  const int d =
      build_huffman_code(enc.huffman, DISTANCE_CLASS_COUNT, enc.distance_counts, enc.small_lengths, enc.small_codes);
  if (d >= DISTANCE_CLASS_COUNT) {
    write_small_lengths(enc, DISTANCE_CLASS_COUNT, DISTANCE_COUNT_BITS, NO_ZERO_RUN);
  } else {
    write_bits(enc, DISTANCE_COUNT_BITS, 0);
    write_bits(enc, DISTANCE_COUNT_BITS, static_cast<uint32_t>(d));
  }

  // The tokens, with the bit writer in locals (no input is loaded while a
  // block is written, so the limit stays put). A distance's code and its
  // extra bits go in one write: the same bits in the same order.
  const uint8_t* data = enc.tokens.data;
  BitWriter w = enc.bits;
  const uint32_t limit = enc.tree->bytes_read;
  uint32_t index = 0;
  uint32_t flags = 0;
  for (uint32_t n = 0; n < size; n++) {
    if (n % 8 == 0) {
      flags = data[index++];
    } else {
      flags <<= 1;
    }
    if (flags & 0x80) {
      const int symbol = data[index] + 256;
      put_bits(w, limit, enc.literal_lengths[symbol], enc.literal_codes[symbol]);
      const uint32_t value = static_cast<uint32_t>(data[index + 1]) << 8 | data[index + 2];
      const int cls = bit_length(value);
      const int extra = cls > 1 ? cls - 1 : 0;
      put_bits(w, limit, enc.small_lengths[cls] + extra,
               static_cast<uint32_t>(enc.small_codes[cls]) << extra |
                   (value & ((1u << extra) - 1)));
      index += 3;
    } else {
      put_bits(w, limit, enc.literal_lengths[data[index]], enc.literal_codes[data[index]]);
      index++;
    }
    if (w.limit_hit) break;
  }
  enc.bits = w;
  if (enc.bits.limit_hit) return;

  // The block's bytes meet this block's limit.
  emit_complete_bytes(enc);
  if (enc.bits.limit_hit) return;

  for (int i = 0; i < SYMBOL_COUNT; i++) enc.literal_counts[i] = 0;
  for (int i = 0; i < DISTANCE_CLASS_COUNT; i++) enc.distance_counts[i] = 0;
}

// Appends a literal (symbol < 256) or a match (symbol = length + 253,
// distance value = bytes back - 1), writing a block first when a new group
// would not be sure to fit.
void record_token(EncoderContext& enc, int symbol, uint32_t distance) {
  TokenBuffer& tb = enc.tokens;
  tb.flag_bit >>= 1;
  if (tb.flag_bit == 0) {
    tb.flag_bit = 0x80;
    if (tb.write_index >= tb.size - TOKEN_FLUSH_MARGIN) {
      flush_block(enc);
      if (enc.bits.limit_hit) return;
      tb.write_index = 0;
    }
    tb.flag_index = tb.write_index;
    tb.data[tb.write_index++] = 0;
  }
  tb.data[tb.write_index++] = static_cast<uint8_t>(symbol & 0xFF);
  enc.literal_counts[symbol]++;
  if (symbol >= 256) {
    tb.data[tb.flag_index] = static_cast<uint8_t>(tb.data[tb.flag_index] | tb.flag_bit);
    tb.data[tb.write_index++] = static_cast<uint8_t>(distance >> 8);
    tb.data[tb.write_index++] = static_cast<uint8_t>(distance & 0xFF);
    enc.distance_counts[bit_length(distance)]++;
  }
}

void block_writer_start(EncoderContext& enc, uint8_t* destination) {
  TokenBuffer& tb = enc.tokens;
  tb.data[0] = 0;
  for (auto& c : enc.literal_counts) c = 0;
  for (auto& c : enc.distance_counts) c = 0;
  tb.flag_bit = 0;
  tb.write_index = 0;
  tb.flag_index = 0;
  enc.bits = BitWriter{};
  enc.bits.out = destination;
  enc.blocks = 0;
}

// Writes the last block and the last, partly filled byte padded with zero
// bits (nothing when no bit is pending).
void block_writer_finish(EncoderContext& enc) {
  if (enc.bits.limit_hit) return;
  flush_block(enc);
  write_bits(enc, 7, 0);
  emit_complete_bytes(enc);
}

// Obtains the token buffer, settling for less when memory is short: each
// failed attempt tries nine tenths of the size, down to 4096 bytes.
void allocate_token_buffer(EncoderContext& enc) {
  uint32_t size = TOKEN_BUFFER_SIZE;
  while (size >= MIN_TOKEN_BUFFER_SIZE) {
    enc.tokens.data = new (std::nothrow) uint8_t[size];
    if (enc.tokens.data != nullptr) {
      enc.tokens.size = size;
      return;
    }
    size = size / 10 * 9;
  }
}

// Cuts the match to the loaded bytes left, so no match runs past the end of
// the input.
void clamp_match_length(MatchTree& tree) {
  if (tree.match_length > tree.lookahead) tree.match_length = tree.lookahead;
}

// Obtains a context's match tree, window and token buffer where missing.
// The window is cleared when it is obtained: bytes past the end of an input
// are then always those of earlier calls (or zeros), and the same sequence
// of inputs always gives the same streams.
int context_ready(EncoderContext& enc) {
  if (enc.tree == nullptr) {
    enc.tree = new (std::nothrow) MatchTree();
    if (enc.tree != nullptr) std::memset(enc.tree->buffer, 0, sizeof enc.tree->buffer);
  }
  if (enc.tokens.data == nullptr) allocate_token_buffer(enc);
  return enc.tree != nullptr && enc.tokens.data != nullptr ? 1 : 0;
}

}  // namespace

// What a call reads of the window, and what it leaves there.
//
// The window buffer has WINDOW_BUFFER_SIZE = 16640 bytes. A call resets the
// tree (no leaf and no node of an earlier call survives), loads its first
// min(length, 8448) input bytes at index 8192 and starts at position 8192.
// Until the first slide every position inserted into the tree, and every
// position an internal node remembers, lies in [8192, position), so every
// byte compared (position + k and match position + k, k < 256, position
// below 16384, and the byte behind a node's depth when a node is removed)
// lies in [8192, 16640). The first slide moves [8192, 16640) down to
// [0, 8448) and loads at most 8192 further input bytes from 8448 on; each
// later slide does the same. So no call ever reads indices [0, 8192) as they
// were when it began: they are overwritten by the slide before they can be
// reached. The state that links a call to the ones before it is therefore
// the bytes at [8192, 16640), and a call reads those past its own input only
// when its input is shorter than 8448 bytes.
//
// A call of 8448 bytes or more fills the whole of [8192, 16640) with its own
// bytes at once, so:
// - it never reads a byte of an earlier call, and its stream is a function
//   of its input alone;
// - every later step of it (slides, which move only bytes of this call, and
//   loads, which bring more bytes of this call) keeps every byte of the
//   buffer from this call's input, so the window it leaves behind is a
//   function of its input alone too: where it stops (at the end of the
//   input, or early when the data does not compress) depends on nothing
//   else.
// A shorter call reads bytes of the window that the calls before it left,
// so a chain of short calls must run in order on one context; after a long
// call the window is as a fresh context leaves it after that same call.

EncoderContext* encoder_context_create() {
  EncoderContext* enc = new (std::nothrow) EncoderContext();
  if (enc == nullptr) return nullptr;
  if (!context_ready(*enc)) {
    encoder_context_destroy(enc);
    return nullptr;
  }
  return enc;
}

void encoder_context_destroy(EncoderContext* enc) {
  if (enc == nullptr) return;
  delete enc->tree;
  delete[] enc->tokens.data;
  delete enc;
}

void encoder_context_clear_window(EncoderContext* enc) {
  std::memset(enc->tree->buffer, 0, sizeof enc->tree->buffer);
}

int encoder_ready() {
  if (default_context == nullptr) default_context = new (std::nothrow) EncoderContext();
  return default_context != nullptr && context_ready(*default_context) ? 1 : 0;
}

uint32_t compress_block(const uint8_t* source, uint32_t length, uint8_t* destination) {
  if (!encoder_ready()) return 0;
  return compress_block_with(default_context, source, length, destination);
}

uint32_t compress_block_with(EncoderContext* context, const uint8_t* source, uint32_t length,
                             uint8_t* destination) {
  EncoderContext& enc = *context;
  MatchTree& tree = *enc.tree;
  match_tree_set_input(tree, source, length);
  match_tree_reset(tree);
  block_writer_start(enc, destination);

  tree.lookahead = static_cast<int32_t>(fill_buffer(tree, WINDOW_SIZE, WINDOW_FIRST_FILL));
  tree.match_length = 0;
  tree.position = WINDOW_SIZE;
  insert_position(tree);
  clamp_match_length(tree);

  // Each pass moves one position on and decides for the previous one.
  while (tree.lookahead > 0 && !enc.bits.limit_hit) {
    const int last_length = tree.match_length;
    const int last_position = tree.match_position;
    advance_position(tree);
    clamp_match_length(tree);
    if (tree.match_length > last_length || last_length < MIN_MATCH) {
      record_token(enc, tree.buffer[tree.position - 1], 0);
    } else {
      const uint32_t distance =
          static_cast<uint32_t>(tree.position - last_position - 2) & (WINDOW_SIZE - 1);
      record_token(enc, last_length + MATCH_SYMBOL_OFFSET, distance);
      advance_positions(tree, last_length - 1);
      clamp_match_length(tree);
    }
  }
  block_writer_finish(enc);
  return enc.bits.limit_hit ? 0 : enc.bits.written;
}

EncoderTrace encoder_trace() {
  EncoderTrace trace;
  if (default_context == nullptr) return trace;
  const EncoderContext& enc = *default_context;
  trace.blocks = enc.blocks;
  trace.tokens = enc.tokens.data;
  trace.token_bytes = enc.tokens.write_index;
  trace.token_buffer_size = enc.tokens.size;
  return trace;
}
