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

TEST(BitReader, WindowShowsFirstSixteenBitsAfterStart) {
  const uint8_t input[] = {0xA5, 0x3C, 0xFF};
  bit_reader_start(input, sizeof input);
  EXPECT_EQ(bit_reader.bit_window, 0xA53C);
}

TEST(BitReader, TakeZeroBitsReturnsZeroAndConsumesNothing) {
  const uint8_t input[] = {0xFF, 0x80};
  bit_reader_start(input, sizeof input);
  EXPECT_EQ(take_bits(0), 0u);
  EXPECT_EQ(bit_reader.bit_window, 0xFF80);
  EXPECT_EQ(take_bits(1), 1u);
  EXPECT_EQ(bit_reader.bit_window, 0xFF00);
}

TEST(BitReader, FieldsOfEveryWidthReadMostSignificantBitFirst) {
  const testsupport::Bytes data = testsupport::random_bytes(3000, 7);
  // Exact-size copy on the heap, so a read past the end is an error under
  // the address sanitizer.
  std::vector<uint8_t> input(data.begin(), data.end());
  bit_reader_start(input.data(), static_cast<uint32_t>(input.size()));
  uint64_t pos = 0;
  uint32_t width = 0;
  // Widths 0..16 in turn, then refills of the same widths, until well past
  // the end of the input.
  while (pos < input.size() * 8 + 400) {
    ASSERT_EQ(bit_reader.bit_window, stream_bits(data, pos, 16)) << "bit " << pos;
    if (width % 2 == 0) {
      ASSERT_EQ(take_bits(width % 17), stream_bits(data, pos, width % 17)) << "bit " << pos;
    } else {
      refill_bits(width % 17);
    }
    pos += width % 17;
    ++width;
  }
}

TEST(BitReader, SuppliesZeroBitsAndNeverFetchesPastTheLength) {
  // Only the first three bytes belong to the stream; the rest must not be
  // fetched, or their 1 bits would show up.
  const uint8_t buffer[] = {0x12, 0x34, 0x56, 0xFF, 0xFF, 0xFF, 0xFF};
  bit_reader_start(buffer, 3);
  EXPECT_EQ(take_bits(16), 0x1234u);
  EXPECT_EQ(take_bits(4), 0x5u);
  EXPECT_EQ(take_bits(16), 0x6000u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(take_bits(13), 0u);
  EXPECT_EQ(bit_reader.input_cursor, buffer + 3);
  EXPECT_EQ(bit_reader.input_left, 0u);
}

TEST(BitReader, EmptyInputReadsAsZeroBits) {
  bit_reader_start(nullptr, 0);
  EXPECT_EQ(bit_reader.bit_window, 0);
  EXPECT_EQ(take_bits(16), 0u);
  EXPECT_EQ(bit_reader.input_cursor, nullptr);
}

}  // namespace
