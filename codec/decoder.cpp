// Block decoder: expands an -lh5- compressed payload.
//
// The payload is a bare bit stream (most significant bit of each byte first,
// multi-bit fields most significant bit first) made of blocks, as many as it
// takes to produce the requested number of bytes. A block is:
//
//   symbol count          16 bits: literal/length codes in this block
//   length-code lengths   small-lengths form, 5-bit count, 19 symbols, with
//                         a 2-bit zero run after the third length
//   literal/length lengths 9-bit count, then length codes: 0 = one length 0,
//                         1 = 4 bits + 3 zeros, 2 = 9 bits + 20 zeros,
//                         3..18 = one length of code - 2
//   distance lengths      small-lengths form, 4-bit count, 14 symbols
//   symbols               literal/length codes; a match code (256..509, match
//                         length code - 253) is followed at once by its
//                         distance class d and d - 1 extra bits when d >= 2
//
// Small-lengths form: a count k; if k is 0 another count-width field names
// the only symbol, coded with no bits. Otherwise k lengths follow as 3 bits
// v, where v = 7 continues with 1 bits, each adding 1, ended by a 0 bit.
// A count of 0 likewise gives a single-symbol literal/length table.
//
// Output is produced in runs of at most 8192 bytes through `window`, which
// doubles as the match history: every run but the last fills the whole
// window from index 0, so an index at or above the current position still
// holds the byte produced 8192 positions earlier. A match may straddle two
// runs (copy_left carries it over) and may reach back into the bytes of an
// earlier call, since the window is never cleared.
//
// The stream is untrusted. Every table a block header sends is checked
// before use, and a header that cannot be decoded ends the call with 0. A
// table sent as a list of zero lengths is accepted but empty; looking a
// symbol up in it ends the call with 0 too, so symbols are only ever looked
// up in complete codes built from this call's stream. Missing input reads as zero bits, which decode as blocks of single
// symbol 0, so the output is always completed and the loop always ends.
#include <cstring>

#include "codec/codec.h"
#include "codec/decoder_internal.h"

uint8_t window[WINDOW_SIZE];
uint8_t symbol_lengths[SYMBOL_COUNT];
uint16_t symbol_lookup[1u << SYMBOL_TABLE_BITS];
uint8_t small_lengths[LENGTH_CODE_COUNT];
uint16_t small_lookup[1u << SMALL_TABLE_BITS];

namespace {

// Literal/length symbols still to decode in the current block; 0 means the
// next symbol starts a new block. A block that announces 0 symbols leaves it
// negative for the rest of the call: no further header is read.
int32_t symbols_left;
// Bytes of the current match not yet copied, and the window index of the
// next byte to copy.
int32_t copy_left;
uint32_t copy_source;
// Set when a block header holds a table that cannot be decoded, or a symbol
// is looked up in an empty table.
bool failed;
// Tables sent as a list of zero lengths: accepted, but holding no code, so
// a lookup in them ends the call.
bool symbol_table_empty;
bool small_table_empty;

// Fills a table with one symbol that is coded with no bits at all.
void set_single_symbol(uint8_t* lengths, uint32_t n, uint16_t* lookup,
                       uint32_t b, uint32_t sym) {
  std::memset(lengths, 0, n);
  for (uint32_t i = 0; i < (1u << b); ++i) lookup[i] = static_cast<uint16_t>(sym);
}

bool any_length(const uint8_t* lengths, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    if (lengths[i] != 0) return true;
  }
  return false;
}

// Copies up to `count - r` bytes of the pending match into the window from
// index r on; returns the new r.
uint32_t copy_match(uint32_t r, uint32_t count) {
  while (copy_left > 0 && r < count) {
    window[r++] = window[copy_source];
    copy_source = (copy_source + 1) % WINDOW_SIZE;
    --copy_left;
  }
  return r;
}

}  // namespace

void decoder_start(const uint8_t* input, uint32_t input_length) {
  bit_reader_start(input, input_length);
  symbols_left = 0;
  copy_left = 0;
  copy_source = 0;
  failed = false;
}

int read_small_lengths(uint32_t n, uint32_t width, uint32_t zero_run_index) {
  const uint32_t k = take_bits(width);
  if (k == 0) {
    const uint32_t sym = take_bits(width);
    if (sym >= n) return 0;
    set_single_symbol(small_lengths, n, small_lookup, SMALL_TABLE_BITS, sym);
    small_table_empty = false;
    return 1;
  }
  if (k > n) return 0;

  // Lengths [0, i) are defined.
  uint32_t i = 0;
  while (i < k) {
    uint32_t v = bit_reader.bit_window >> 13;
    if (v == 7) {
      // Count the 1 bits that follow the three-bit field; a 0 bit ends them.
      uint32_t bit = 1u << 12;
      while (bit != 0 && (bit_reader.bit_window & bit) != 0) {
        ++v;
        bit >>= 1;
      }
    }
    // Longer lengths cannot be laid out (and 20 would need 17 bits).
    if (v > MAX_CODE_LENGTH) return 0;
    refill_bits(v < 7 ? 3 : v - 3);
    small_lengths[i++] = static_cast<uint8_t>(v);
    if (i == zero_run_index) {
      uint32_t z = take_bits(2);
      if (z > n - i) return 0;
      while (z-- > 0) small_lengths[i++] = 0;
    }
  }
  for (; i < n; ++i) small_lengths[i] = 0;
  // A list of nothing but zeros sends no code: fine as long as nothing is
  // looked up in it (a block of literals needs no distances).
  small_table_empty = !any_length(small_lengths, n);
  return build_decode_table(n, small_lengths, SMALL_TABLE_BITS, small_lookup);
}

int read_symbol_lengths() {
  const uint32_t k = take_bits(SYMBOL_COUNT_BITS);
  if (k == 0) {
    const uint32_t sym = take_bits(SYMBOL_COUNT_BITS);
    if (sym >= SYMBOL_COUNT) return 0;
    set_single_symbol(symbol_lengths, SYMBOL_COUNT, symbol_lookup,
                      SYMBOL_TABLE_BITS, sym);
    symbol_table_empty = false;
    return 1;
  }
  if (k > SYMBOL_COUNT) return 0;

  // Lengths [0, i) are defined; a zero run may pass k but not the alphabet.
  uint32_t i = 0;
  while (i < k) {
    if (small_table_empty) return 0;
    const uint32_t code = decode_with_table(LENGTH_CODE_COUNT, small_lengths,
                                            SMALL_TABLE_BITS, small_lookup);
    if (code <= 2) {
      uint32_t zeros = 1;
      if (code == 1) zeros = take_bits(SHORT_ZERO_RUN_BITS) + SHORT_ZERO_RUN_MIN;
      if (code == 2) zeros = take_bits(LONG_ZERO_RUN_BITS) + LONG_ZERO_RUN_MIN;
      if (zeros > SYMBOL_COUNT - i) return 0;
      while (zeros-- > 0) symbol_lengths[i++] = 0;
    } else {
      symbol_lengths[i++] = static_cast<uint8_t>(code - 2);
    }
  }
  for (; i < SYMBOL_COUNT; ++i) symbol_lengths[i] = 0;
  symbol_table_empty = !any_length(symbol_lengths, SYMBOL_COUNT);
  return build_decode_table(SYMBOL_COUNT, symbol_lengths, SYMBOL_TABLE_BITS,
                            symbol_lookup);
}

uint32_t decode_symbol() {
  if (symbols_left == 0) {
    symbols_left = static_cast<int32_t>(take_bits(BLOCK_SYMBOLS_BITS));
    // A literal/length table that cannot be decoded also ends the call:
    // decoding on with the previous block's table would turn the damage
    // silently into wrong bytes.
    if (!read_small_lengths(LENGTH_CODE_COUNT, LENGTH_CODE_COUNT_BITS,
                            LENGTH_CODE_ZERO_RUN_INDEX) ||
        !read_symbol_lengths() ||
        !read_small_lengths(DISTANCE_CLASS_COUNT, DISTANCE_COUNT_BITS,
                            NO_ZERO_RUN)) {
      failed = true;
      return 0;
    }
  }
  // A count of 0 stays negative: the call goes on with this block's codes.
  // It is not decreased further, so it cannot wrap however long the output.
  if (symbol_table_empty) {
    failed = true;
    return 0;
  }
  if (symbols_left >= 0) --symbols_left;
  return decode_with_table(SYMBOL_COUNT, symbol_lengths, SYMBOL_TABLE_BITS,
                           symbol_lookup);
}

uint32_t decode_distance() {
  if (small_table_empty) {
    failed = true;
    return 0;
  }
  const uint32_t d = decode_with_table(DISTANCE_CLASS_COUNT, small_lengths,
                                       SMALL_TABLE_BITS, small_lookup);
  if (d == 0) return 0;
  return (1u << (d - 1)) + take_bits(d - 1);
}

int decode_run(uint32_t count) {
  failed = false;
  uint32_t r = copy_match(0, count);
  while (r < count) {
    const uint32_t s = decode_symbol();
    if (failed) return 0;
    if (s < 256) {
      window[r++] = static_cast<uint8_t>(s);
    } else {
      const uint32_t distance = decode_distance();
      if (failed) return 0;
      copy_left = static_cast<int32_t>(s - MATCH_SYMBOL_OFFSET);
      copy_source = (r + WINDOW_SIZE - distance - 1) % WINDOW_SIZE;
      r = copy_match(r, count);
    }
  }
  return 1;
}

// The plain loop, kept as the reference for the fast path in
// decoder_fast.cpp, which provides decompress_block itself.
int decompress_block_reference(const uint8_t* input, uint32_t input_length,
                               uint8_t* output, uint32_t output_length) {
  decoder_start(input, input_length);
  // Bytes [0, done) of the output are written.
  uint32_t done = 0;
  while (done < output_length) {
    const uint32_t left = output_length - done;
    const uint32_t run = left < WINDOW_SIZE ? left : WINDOW_SIZE;
    if (!decode_run(run)) return 0;
    std::memcpy(output + done, window, run);
    done += run;
  }
  return 1;
}
