// Test helper: a most-significant-bit-first bit writer for hand-built
// compressed streams, and writers for the block header fields.
#ifndef CODEC_TEST_BIT_WRITER_H_
#define CODEC_TEST_BIT_WRITER_H_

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

#endif  // CODEC_TEST_BIT_WRITER_H_
