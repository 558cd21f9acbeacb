// Streams written by compress_block expand with decompress_block to the
// input bytes exactly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/codec.h"
#include "codec/sample_data.h"
#include "testsupport/test_support.h"

namespace {

using testsupport::Bytes;

struct Outcome {
  bool compressed = false;  // compress_block gave a stream
  bool restored = false;    // and decompress_block expanded it to the input
  std::string detail;
};

Outcome round_trip(const Bytes& input) {
  Outcome o;
  Bytes packed(input.size() + 16, 0);
  const uint32_t n =
      compress_block(input.data(), static_cast<uint32_t>(input.size()), packed.data());
  if (n == 0) return o;
  o.compressed = true;
  if (n > input.size()) {
    o.detail = "stream of " + std::to_string(n) + " bytes is longer than the input";
    return o;
  }
  Bytes output(input.size() + 16, 0x5A);
  if (decompress_block(packed.data(), n, output.data(), static_cast<uint32_t>(input.size())) != 1) {
    o.detail = "decoder rejected the stream";
    return o;
  }
  for (size_t i = input.size(); i < output.size(); i++) {
    if (output[i] != 0x5A) {
      o.detail = "decoder wrote past the output";
      return o;
    }
  }
  output.resize(input.size());
  if (output != input) {
    size_t at = 0;
    while (output[at] == input[at]) at++;
    o.detail = "first wrong byte at " + std::to_string(at);
    return o;
  }
  o.restored = true;
  return o;
}

// Every size at and around the window (8192), the first load (8448), the
// second slide (16384) and the largest block; a spread of sizes between.
std::vector<size_t> sizes() {
  std::vector<size_t> s;
  for (size_t n = 0; n <= 300; n++) s.push_back(n);
  for (size_t center : {size_t{8192}, size_t{8448}, size_t{16384}, size_t{16640}, size_t{24576}}) {
    for (size_t n = center - 20; n <= center + 20; n++) s.push_back(n);
  }
  for (size_t n = 301; n < MAX_BLOCK_SIZE; n += 997) s.push_back(n);
  for (size_t n = MAX_BLOCK_SIZE - 20; n <= MAX_BLOCK_SIZE; n++) s.push_back(n);
  return s;
}

TEST(EncoderRoundTrip, EverySizeAndKindExpandsToTheInput) {
  uint32_t seed = 1;
  for (const auto& kind : sample_data::compressible_kinds()) {
    size_t compressed = 0;
    for (size_t n : sizes()) {
      Bytes input = kind.make(n, seed++);
      Outcome o = round_trip(input);
      if (n < 7) {
        EXPECT_FALSE(o.compressed) << kind.name << " " << n << " bytes";
        continue;
      }
      // Short inputs may not shrink; from 256 bytes on all these kinds do.
      EXPECT_TRUE(o.compressed || n < 256) << kind.name << " " << n << " bytes";
      if (!o.compressed) continue;
      compressed++;
      EXPECT_TRUE(o.restored) << kind.name << " " << n << " bytes: " << o.detail;
    }
    EXPECT_GT(compressed, sizes().size() / 2) << kind.name;
  }
}

TEST(EncoderRoundTrip, ResultDoesNotDependOnEarlierCallsBeingShorterOrLonger) {
  // Bytes past the end of a short input come from earlier calls; whatever
  // they hold, the stream must expand to the input.
  const Bytes inputs[] = {
      sample_data::text_like(40, 1),
      sample_data::code_like(9000, 2),
      sample_data::zeros(300, 0),
      sample_data::mixed(700, 3),
      sample_data::skewed(MAX_BLOCK_SIZE, 4),
      sample_data::text_like(100, 5),
      sample_data::one_value(257, 6),
      sample_data::code_like(8448, 7),
  };
  for (int pass = 0; pass < 3; pass++) {
    for (size_t i = 0; i < std::size(inputs); i++) {
      const Bytes& input = inputs[(i * (pass + 3)) % std::size(inputs)];
      Outcome o = round_trip(input);
      EXPECT_TRUE(o.compressed) << input.size() << " bytes";
      EXPECT_TRUE(o.restored) << input.size() << " bytes: " << o.detail;
    }
  }
}

TEST(EncoderRoundTrip, SeveralBlocksAndWindowSlidesExpand) {
  for (uint32_t seed = 1; seed <= 12; seed++) {
    Bytes input = sample_data::mixed(MAX_BLOCK_SIZE, seed * 31);
    Bytes skew = sample_data::skewed(12000, seed);
    std::copy(skew.begin(), skew.end(), input.begin() + (seed * 1777) % 20000);
    Outcome o = round_trip(input);
    ASSERT_TRUE(o.compressed) << seed;
    EXPECT_TRUE(o.restored) << seed << ": " << o.detail;
  }
}

}  // namespace
