#include "hdf/checksum.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "testsupport/test_support.h"

namespace {

uint32_t crc32_of(const std::string& s) {
  crc32_set(0);
  return crc32_update(reinterpret_cast<const uint8_t*>(s.data()), static_cast<uint32_t>(s.size()));
}

uint16_t crc16_of(const std::string& s) {
  crc16_set(0);
  return crc16_update(reinterpret_cast<const uint8_t*>(s.data()), static_cast<uint32_t>(s.size()));
}

// Bit-at-a-time references, written from the polynomials alone.
uint32_t bitwise_crc32(const uint8_t* p, size_t n) {
  uint32_t reg = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    reg ^= p[i];
    for (int b = 0; b < 8; ++b) reg = (reg & 1) ? (reg >> 1) ^ 0xEDB88320u : reg >> 1;
  }
  return ~reg;
}

uint16_t bitwise_crc16(const uint8_t* p, size_t n) {
  uint16_t reg = 0;
  for (size_t i = 0; i < n; ++i) {
    reg ^= p[i];
    for (int b = 0; b < 8; ++b)
      reg = static_cast<uint16_t>((reg & 1) ? (reg >> 1) ^ 0xA001u : reg >> 1);
  }
  return reg;
}

TEST(Checksum, PublishedCheckValues) {
  EXPECT_EQ(crc32_of("123456789"), 0xCBF43926u);
  EXPECT_EQ(crc16_of("123456789"), 0xBB3Du);
  EXPECT_EQ(crc32_of("abc"), 0x352441C2u);
  EXPECT_EQ(crc16_of("abc"), 0x9738u);
  EXPECT_EQ(crc32_of(""), 0x00000000u);
  EXPECT_EQ(crc16_of(""), 0x0000u);
}

TEST(Checksum, ExampleHdfFileCrc32) {
  const std::vector<uint8_t> file = {
      0x00, 0x12, 0x5C, 0x00, 0x00, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
      0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x10, 0x00, 0x0E, 0x19, 0xBD,
      0x00, 0x01, 0x00, 0x04, 0x00, 0x01, 0x00, 0x00, 0xDE, 0xAD, 0xBE, 0xEF};
  crc32_set(0);
  EXPECT_EQ(crc32_update(file.data(), 36), 0x2620AD9Du);
  // Header checksum over bytes 4..19 and block checksum over bytes 24..35.
  crc16_set(0);
  EXPECT_EQ(crc16_update(file.data() + 4, 16), 0x5C00u);
  crc16_set(0);
  EXPECT_EQ(crc16_update(file.data() + 24, 12), 0x19BDu);
}

// Every length from 0 to 80 and several start offsets, so that each
// remainder of the eight- and sixteen-byte loops and every alignment is
// exercised (below 64 bytes no input is folded).
TEST(Checksum, EightBytePassesMatchBitwiseReference) {
  testsupport::Bytes data = testsupport::random_bytes(200, 7);
  for (size_t offset = 0; offset < 16; ++offset) {
    for (size_t n = 0; n <= 80; ++n) {
      const uint8_t* p = data.data() + offset;
      crc32_set(0);
      ASSERT_EQ(crc32_update(p, static_cast<uint32_t>(n)), bitwise_crc32(p, n))
          << "offset " << offset << " length " << n;
      crc16_set(0);
      ASSERT_EQ(crc16_update(p, static_cast<uint32_t>(n)), bitwise_crc16(p, n))
          << "offset " << offset << " length " << n;
    }
  }
  testsupport::Bytes big = testsupport::random_bytes(100003, 11);
  crc32_set(0);
  EXPECT_EQ(crc32_update(big.data(), static_cast<uint32_t>(big.size())),
            bitwise_crc32(big.data(), big.size()));
  crc16_set(0);
  EXPECT_EQ(crc16_update(big.data(), static_cast<uint32_t>(big.size())),
            bitwise_crc16(big.data(), big.size()));
}

// The folded computation against the table loop: every length from 0 to
// 4096 at every start offset 0 to 15 (so every remainder after the 128- and
// 64-byte passes, the 16-byte passes and the 8-byte table passes meets every
// alignment; lengths below 256 take the 64-byte passes, longer ones the
// 128-byte passes where the processor has them), each from a different
// starting register.
TEST(Checksum, FoldingMatchesTheTableLoopAtEveryLengthAndAlignment) {
  if (!crc_folding_available()) GTEST_SKIP() << "no carry-less multiplication on this processor";
  const testsupport::Bytes data = testsupport::random_bytes(4096 + 16, 17);
  uint32_t reg = 0x12345678u;
  for (uint32_t offset = 0; offset < 16; ++offset) {
    for (uint32_t n = 0; n <= 4096; ++n) {
      const uint8_t* p = data.data() + offset;
      reg = reg * 2654435761u + n;  // a different register each time
      ASSERT_EQ(crc32_register_folded(reg, p, n), crc32_register_table(reg, p, n))
          << "offset " << offset << " length " << n;
      const uint16_t reg16 = static_cast<uint16_t>(reg >> 7);
      ASSERT_EQ(crc16_register_folded(reg16, p, n), crc16_register_table(reg16, p, n))
          << "offset " << offset << " length " << n;
    }
  }
}

// The published check values, computed by folding: the nine digits
// repeated to lengths that fold, against the bit-at-a-time references, and
// the nine digits themselves behind a folded run of zero-register bytes.
TEST(Checksum, FoldingGivesTheBitwiseValuesOnLongInputs) {
  if (!crc_folding_available()) GTEST_SKIP() << "no carry-less multiplication on this processor";
  std::string digits;
  for (int i = 0; i < 700; ++i) digits += "123456789";
  const auto* p = reinterpret_cast<const uint8_t*>(digits.data());
  for (uint32_t n : {64u, 65u, 127u, 128u, 999u, 6300u}) {
    EXPECT_EQ(~crc32_register_folded(0xFFFFFFFFu, p, n), bitwise_crc32(p, n)) << n;
    EXPECT_EQ(crc16_register_folded(0, p, n), bitwise_crc16(p, n)) << n;
  }
  EXPECT_EQ(~crc32_register_table(0xFFFFFFFFu, p, 9), 0xCBF43926u);
  EXPECT_EQ(crc16_register_table(0, p, 9), 0xBB3Du);
}

TEST(Checksum, Crc32ContinuesOnlyFromPreviousResult) {
  testsupport::Bytes data = testsupport::random_bytes(1000, 3);
  crc32_set(0);
  uint32_t whole = crc32_update(data.data(), 1000);
  for (uint32_t split : {0u, 1u, 7u, 8u, 9u, 500u, 999u, 1000u}) {
    crc32_set(0);
    uint32_t first = crc32_update(data.data(), split);
    crc32_set(first);
    EXPECT_EQ(crc32_update(data.data() + split, 1000 - split), whole) << split;
  }
  // Without the set, the state holds the uncomplemented register and the
  // second update does not continue the first.
  crc32_set(0);
  crc32_update(data.data(), 500);
  EXPECT_NE(crc32_update(data.data() + 500, 500), whole);
}

TEST(Checksum, Crc16SplitUpdatesContinue) {
  testsupport::Bytes data = testsupport::random_bytes(1000, 5);
  crc16_set(0);
  uint16_t whole = crc16_update(data.data(), 1000);
  for (uint32_t split : {0u, 1u, 3u, 8u, 13u, 500u, 1000u}) {
    crc16_set(0);
    crc16_update(data.data(), split);
    EXPECT_EQ(crc16_update(data.data() + split, 1000 - split), whole) << split;
  }
  // An empty update leaves the state as it is.
  crc16_set(0);
  uint16_t part = crc16_update(data.data(), 10);
  EXPECT_EQ(crc16_update(data.data(), 0), part);
}

TEST(Checksum, Crc16ValuesFeedHighByteFirst) {
  const uint8_t two[] = {0x12, 0x34};
  const uint8_t four[] = {0x12, 0x34, 0x56, 0x78};
  crc16_set(0);
  uint16_t bytes2 = crc16_update(two, 2);
  crc16_set(0);
  EXPECT_EQ(crc16_update_u16(0x1234), bytes2);
  crc16_set(0);
  EXPECT_EQ(crc16_update_u16(0x11234), bytes2);  // only the low 16 bits count

  crc16_set(0);
  uint16_t bytes4 = crc16_update(four, 4);
  crc16_set(0);
  EXPECT_EQ(crc16_update_u32(0x12345678u), bytes4);

  const uint8_t ab[] = {0xAB};
  crc16_set(0);
  uint16_t one = crc16_update(ab, 1);
  crc16_set(0);
  EXPECT_EQ(crc16_update_u8(0x1AB), one);  // only the low 8 bits count

  // Mixed feeding equals one run over the same big-endian bytes.
  const uint8_t mixed[] = {0x80, 0x01, 0x00, 0x04, 0x00, 0x01, 0x00, 0x00, 0xDE, 0xAD};
  crc16_set(0);
  uint16_t expect = crc16_update(mixed, sizeof mixed);
  crc16_set(0);
  crc16_update_u8(0x80);
  crc16_update_u8(0x01);
  crc16_update_u16(4);
  crc16_update_u32(0x10000);
  EXPECT_EQ(crc16_update(mixed + 8, 2), expect);
}

}  // namespace
