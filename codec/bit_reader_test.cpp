#include "codec/bit_reader.h"

#include <gtest/gtest.h>

#include <vector>

#include "testsupport/test_support.h"

namespace {

// Bit `pos` of `data` counted from the most significant bit of byte 0;
// zero past the end.
uint32_t stream_bit(const std::vector<uint8_t>& data, uint64_t pos) {
  if (pos / 8 >= data.size()) return 0;
  return (data[pos / 8] >> (7 - pos % 8)) & 1u;
}

uint32_t stream_bits(const std::vector<uint8_t>& data, uint64_t pos, uint32_t n) {
  uint32_t v = 0;
  for (uint32_t i = 0; i < n; ++i) v = (v << 1) | stream_bit(data, pos + i);
  return v;
}

TEST(BitReader, ShowsTheFirstBitsAfterStart) {
  const uint8_t input[] = {0xA5, 0x3C, 0xFF};
  BitReader r;
  bit_reader_start(r, input, sizeof input, nullptr);
  EXPECT_EQ(peek16(r), 0xA53Cu);
  EXPECT_GE(r.count, REFILL_BITS);
}

TEST(BitReader, TakeZeroBitsReturnsZeroAndConsumesNothing) {
  const uint8_t input[] = {0xFF, 0x80};
  BitReader r;
  bit_reader_start(r, input, sizeof input, nullptr);
  EXPECT_EQ(take(r, 0), 0u);
  EXPECT_EQ(peek16(r), 0xFF80u);
  EXPECT_EQ(take(r, 1), 1u);
  EXPECT_EQ(peek16(r), 0xFF00u);
}

TEST(BitReader, FieldsOfEveryWidthReadMostSignificantBitFirst) {
  const testsupport::Bytes data = testsupport::random_bytes(3000, 7);
  // Exact-size copy on the heap, so a read past the end is an error under
  // the address sanitizer.
  std::vector<uint8_t> input(data.begin(), data.end());
  BitReader r;
  bit_reader_start(r, input.data(), static_cast<uint32_t>(input.size()), nullptr);
  uint64_t pos = 0;
  uint32_t width = 0;
  // Widths 0..16 in turn, taken or skipped, until well past the end of the
  // input.
  while (pos < input.size() * 8 + 400) {
    refill_checked(r);
    ASSERT_EQ(peek16(r), stream_bits(data, pos, 16)) << "bit " << pos;
    if (width % 2 == 0) {
      ASSERT_EQ(take(r, width % 17), stream_bits(data, pos, width % 17)) << "bit " << pos;
    } else {
      consume(r, width % 17);
    }
    pos += width % 17;
    ++width;
  }
}

TEST(BitReader, SuppliesZeroBitsAndNeverFetchesPastTheLength) {
  // Only the first three bytes belong to the stream; the rest must not be
  // fetched, or their 1 bits would show up.
  const uint8_t buffer[] = {0x12, 0x34, 0x56, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  BitReader r;
  bit_reader_start(r, buffer, 3, nullptr);
  EXPECT_EQ(take(r, 16), 0x1234u);
  EXPECT_EQ(take(r, 4), 0x5u);
  EXPECT_EQ(take(r, 16), 0x6000u);
  for (int i = 0; i < 100; ++i) {
    refill_checked(r);
    EXPECT_EQ(take(r, 13), 0u);
  }
  EXPECT_EQ(r.in, buffer + 3);
}

TEST(BitReader, EmptyInputReadsAsZeroBits) {
  BitReader r;
  bit_reader_start(r, nullptr, 0, nullptr);
  EXPECT_EQ(take(r, 16), 0u);
  EXPECT_EQ(r.in, nullptr);
  InputTail tail;
  bit_reader_start(r, nullptr, 0, &tail);
  EXPECT_EQ(take(r, 16), 0u);
}

// The fast loop's way of reading: 8-byte loads while 8 bytes are left, the
// zero-padded tail copy near the end. It must give the bits of the plain
// way, for every input length around the tail size, and read nothing past
// the input (0xFF bytes lie behind it here).
TEST(BitReader, EightByteLoadsAndTheTailCopyReadTheSameBits) {
  const testsupport::Bytes data = testsupport::random_bytes(64, 9);
  for (uint32_t length = 0; length <= 40; ++length) {
    std::vector<uint8_t> input(data.begin(), data.begin() + length);
    input.resize(length + 16, 0xFF);  // not part of the stream
    const std::vector<uint8_t> stream(data.begin(), data.begin() + length);
    InputTail tail;
    BitReader r;
    bit_reader_start(r, input.data(), length, &tail);
    uint64_t pos = 0;
    uint32_t width = 3;
    while (pos < length * 8 + 600) {
      bit_reader_use_tail(r);
      if (r.end - r.in >= 8) {
        bit_reader_load8(r.buf, r.count, r.in);
      } else {
        refill_checked(r);
      }
      ASSERT_GE(r.count, REFILL_BITS);
      // Up to 44 bits between refills, as in a pass of the fast loop.
      for (uint32_t used = 0; used + 16 <= 44; used += 16) {
        ASSERT_EQ(peek16(r), stream_bits(stream, pos, 16)) << "length " << length << " bit " << pos;
        const uint32_t n = width++ % 17;
        ASSERT_EQ(take(r, n), stream_bits(stream, pos, n)) << "length " << length;
        pos += n;
      }
    }
  }
}

}  // namespace
