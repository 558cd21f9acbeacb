// Test helper: the one bit writer for hand-built compressed streams (most
// significant bit first), writers for the block header fields, and the
// canonical codes that code lengths stand for. Used by the codec tests,
// Tarnpack's bad-input tests and make_seeds.
#ifndef CODEC_TEST_BIT_WRITER_H_
#define CODEC_TEST_BIT_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <vector>

class TestBitWriter {
 public:
  // Appends the low `width` bits of `value`, most significant first.
  TestBitWriter& put(uint32_t value, uint32_t width) {
    for (uint32_t i = width; i-- > 0;) put_bit((value >> i) & 1u);
    return *this;
  }
  TestBitWriter& put_bit(uint32_t bit) {
    if (bit_count_ % 8 == 0) bytes_.push_back(0);
    if (bit) bytes_.back() |= static_cast<uint8_t>(0x80u >> (bit_count_ % 8));
    ++bit_count_;
    return *this;
  }
  // A code length in the small-lengths form: 3 bits, and for 7 or more
  // further 1 bits ended by a 0 bit.
  TestBitWriter& put_small_length(uint32_t len) {
    if (len < 7) return put(len, 3);
    put(7, 3);
    for (uint32_t i = 7; i < len; ++i) put_bit(1);
    return put_bit(0);
  }
  // The bytes written so far, the last one padded with zero bits.
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  uint64_t bit_count() const { return bit_count_; }

 private:
  std::vector<uint8_t> bytes_;
  uint64_t bit_count_ = 0;
};

// A single-symbol table in the small-lengths form: a count of 0 in `width`
// bits, then the symbol.
inline void put_single_small(TestBitWriter& w, uint32_t width, uint32_t sym) {
  w.put(0, width).put(sym, width);
}

// Length-code lengths sent as a list of 12: codes 10 and 11 (literal/length
// lengths 8 and 9) take one bit each, code 10 = 0 and code 11 = 1.
inline void put_length_codes_8_and_9(TestBitWriter& w) {
  w.put(12, 5);                                                   // k = 12
  w.put_small_length(0).put_small_length(0).put_small_length(0);  // codes 0-2
  w.put(3, 2);                                                    // zero run: codes 3-5
  for (int i = 6; i < 10; ++i) w.put_small_length(0);             // codes 6-9
  w.put_small_length(1).put_small_length(1);                      // codes 10 and 11
}

// Literal/length lengths for all 510 symbols, after put_length_codes_8_and_9:
// symbols 0 and 1 take 8 bits (codes 0 and 1), symbols 2-509 take 9 bits
// (code = symbol + 2).
inline void put_all_symbol_lengths(TestBitWriter& w) {
  w.put(510, 9);                               // k = 510
  w.put_bit(0).put_bit(0);                     // length code 10: length 8
  for (int i = 2; i < 510; ++i) w.put_bit(1);  // length code 11: length 9
}

// Distance lengths for all 14 classes: classes 0 and 1 take 3 bits (codes 0
// and 1), classes 2-13 take 4 bits (code = class + 2).
inline void put_all_distance_lengths(TestBitWriter& w) {
  w.put(14, 4);  // k = 14
  w.put_small_length(3).put_small_length(3);
  for (int i = 2; i < 14; ++i) w.put_small_length(4);
}

// A block header whose tables can code every literal, match length and
// distance.
inline void put_full_block_header(TestBitWriter& w, uint32_t symbol_count) {
  w.put(symbol_count, 16);
  put_length_codes_8_and_9(w);
  put_all_symbol_lengths(w);
  put_all_distance_lengths(w);
}

// A block header whose three tables each hold one symbol, coded with no
// bits: every literal/length symbol is `symbol`, every distance class is
// `distance_class`.
inline void put_single_symbol_block_header(TestBitWriter& w, uint32_t symbol_count, uint32_t symbol,
                                           uint32_t distance_class) {
  w.put(symbol_count, 16);
  put_single_small(w, 5, 0);               // length codes: only 0
  w.put(0, 9).put(symbol, 9);              // literal/length: only `symbol`
  put_single_small(w, 4, distance_class);  // distances: only one class
}

// Canonical codes for `lengths` (0 = unused symbol): codes of one length are
// consecutive in symbol order, and shorter codes come first.
inline std::vector<uint32_t> canonical_codes(const std::vector<uint8_t>& lengths) {
  std::vector<uint32_t> codes(lengths.size(), 0);
  uint32_t next = 0;  // next code, left-aligned to 16 bits
  for (uint32_t len = 1; len <= 16; ++len) {
    for (size_t sym = 0; sym < lengths.size(); ++sym) {
      if (lengths[sym] != len) continue;
      codes[sym] = next >> (16 - len);
      next += 1u << (16 - len);
    }
  }
  return codes;
}

#endif  // CODEC_TEST_BIT_WRITER_H_
