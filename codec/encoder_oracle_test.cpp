// Streams written by the encoder, extracted by an independent -lh5-
// extractor: the stream layout is that of an LZH archive member's data.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "codec/codec.h"
#include "codec/encoder_internal.h"
#include "codec/lzh_oracle.h"
#include "codec/sample_data.h"
#include "testsupport/test_support.h"

namespace {

using testsupport::Bytes;

Bytes compress(const Bytes& input) {
  Bytes out(input.size());
  out.resize(compress_block(input.data(), static_cast<uint32_t>(input.size()), out.data()));
  return out;
}

// Sizes around the window (8192), the first load (8448), the second slide
// (16384) and the largest block.
const std::vector<size_t>& sizes() {
  static const std::vector<size_t> s = {
      7,     8,     9,     15,    64,    255,   256,   257,   1000,          4096,  8191,
      8192,  8193,  8447,  8448,  8449,  8703,  8704,  12000, 16383,         16384, 16385,
      16639, 16640, 16641, 20000, 24575, 24576, 24577, 32757, MAX_BLOCK_SIZE};
  return s;
}

class EncoderOracle : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!lzh_oracle::extractor_path()) GTEST_SKIP() << "lhasa is not installed";
  }
};

TEST_F(EncoderOracle, CrcOfCheckStringIsTheKnownValue) {
  const std::string check = "123456789";
  EXPECT_EQ(lzh_oracle::crc16_arc(reinterpret_cast<const uint8_t*>(check.data()), check.size()),
            0xBB3D);
}

TEST_F(EncoderOracle, ExtractorExpandsEveryStreamToTheInput) {
  std::vector<lzh_oracle::Member> members;
  std::vector<std::string> names;
  uint32_t seed = 100;
  for (const auto& kind : sample_data::compressible_kinds()) {
    for (size_t n : sizes()) {
      Bytes input = kind.make(n, seed++);
      Bytes packed = compress(input);
      if (packed.empty()) continue;  // too short to compress
      members.push_back({packed, input});
      names.push_back(std::string(kind.name) + " " + std::to_string(n) + " bytes");
    }
  }
  // Everything but the shortest inputs compresses.
  EXPECT_GT(members.size(), sample_data::compressible_kinds().size() * (sizes().size() - 4));
  std::string log;
  std::vector<Bytes> got = lzh_oracle::extract(members, &log);
  for (size_t i = 0; i < members.size(); i++) {
    EXPECT_TRUE(got[i] == members[i].original) << names[i] << "\n" << log;
  }
}

TEST_F(EncoderOracle, SeveralBlocksWhenTheTokenBufferFills) {
  // Mostly literals: each takes 9/8 bytes of token buffer, so a block ends
  // after about 14500 tokens.
  for (size_t n : {size_t{20000}, size_t{26000}, size_t{MAX_BLOCK_SIZE}}) {
    Bytes input = sample_data::skewed(n, 77);
    Bytes packed = compress(input);
    ASSERT_FALSE(packed.empty());
    EncoderTrace trace = encoder_trace();
    EXPECT_GE(trace.blocks, 2u) << n;
    // The first block's symbol count opens the stream; every block but the
    // last holds whole groups of eight tokens.
    uint32_t first_count = packed[0] << 8 | packed[1];
    EXPECT_EQ(first_count % 8, 0u);
    EXPECT_LT(first_count, n);
    std::string log;
    std::vector<Bytes> got = lzh_oracle::extract({{packed, input}}, &log);
    EXPECT_TRUE(got[0] == input) << n << "\n" << log;
  }
}

TEST_F(EncoderOracle, StreamOfExactlyTheInputLengthExtracts) {
  // 200 bytes, 51 of them leading zeros, after a call that fills the
  // window: the stream takes all 200 bytes (see the encoder tests).
  Bytes prelude(8448, 0);
  ASSERT_FALSE(compress(prelude).empty());
  Bytes input = testsupport::random_bytes(200, 7);
  std::fill(input.begin(), input.begin() + 51, 0);
  Bytes packed = compress(input);
  ASSERT_EQ(packed.size(), input.size());
  std::string log;
  std::vector<Bytes> got = lzh_oracle::extract({{packed, input}}, &log);
  EXPECT_TRUE(got[0] == input) << log;
}

}  // namespace
