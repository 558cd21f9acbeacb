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

constexpr uint8_t GUARD = 0xA5;
constexpr size_t GUARD_BYTES = 256;

// Compresses `input` into a buffer of exactly input.size() bytes followed by
// guard bytes; fails the test if a guard byte changed. Returns the stream,
// empty for a result of 0.
Bytes compress(const Bytes& input) {
  Bytes buffer(input.size() + GUARD_BYTES, GUARD);
  uint32_t n = compress_block(input.data(), static_cast<uint32_t>(input.size()), buffer.data());
  EXPECT_LE(n, input.size());
  for (size_t i = input.size(); i < buffer.size(); i++) {
    EXPECT_EQ(buffer[i], GUARD) << "written past the end at " << i;
  }
  buffer.resize(n);
  return buffer;
}

struct Token {
  bool match;
  int value;     // literal byte, or match length
  int distance;  // distance value (bytes back - 1) of a match
  bool operator==(const Token& o) const {
    return match == o.match && value == o.value && (!match || distance == o.distance);
  }
};

std::ostream& operator<<(std::ostream& os, const Token& t) {
  if (t.match) return os << "match(" << t.value << ", " << t.distance << ")";
  return os << "literal(" << t.value << ")";
}

// The tokens of the last block written by the last call, read back from
// the token buffer: groups of up to eight tokens, each after a flag byte.
std::vector<Token> last_block_tokens() {
  EncoderTrace trace = encoder_trace();
  std::vector<Token> tokens;
  uint32_t i = 0;
  while (i < trace.token_bytes) {
    uint8_t flags = trace.tokens[i++];
    for (int bit = 0x80; bit != 0 && i < trace.token_bytes; bit >>= 1) {
      if (flags & bit) {
        tokens.push_back(
            {true, trace.tokens[i] + 3, trace.tokens[i + 1] << 8 | trace.tokens[i + 2]});
        i += 3;
      } else {
        tokens.push_back({false, trace.tokens[i], 0});
        i += 1;
      }
    }
  }
  return tokens;
}

// Expands the tokens into bytes, as a decoder would; nothing when a match
// reaches back before the first byte.

Bytes expand(const std::vector<Token>& tokens) {
  Bytes out;
  for (const Token& t : tokens) {
    if (!t.match) {
      out.push_back(static_cast<uint8_t>(t.value));
      continue;
    }
    if (static_cast<size_t>(t.distance) >= out.size()) return {};
    size_t from = out.size() - 1 - t.distance;
    for (int k = 0; k < t.value; k++) out.push_back(out[from + k]);
  }
  return out;
}

TEST(Encoder, IsReadyWithAFullSizeTokenBuffer) {
  EXPECT_EQ(encoder_ready(), 1);
  EXPECT_EQ(encoder_trace().token_buffer_size, TOKEN_BUFFER_SIZE);
}

TEST(Encoder, InputsShorterThanSevenBytesDoNotCompress) {
  // The smallest block needs 52 header bits, 7 bytes once padded.
  for (size_t n = 0; n < 7; n++) {
    for (const Bytes& input : {Bytes(n, 0), testsupport::random_bytes(n, 9)}) {
      EXPECT_TRUE(compress(input).empty()) << n << " bytes";
    }
  }
}

TEST(Encoder, RandomDataDoesNotCompressAndStaysInsideTheBuffer) {
  for (size_t n :
       {size_t{1000}, size_t{8191}, size_t{8448}, size_t{20000}, size_t{MAX_BLOCK_SIZE}}) {
    for (uint32_t seed : {1u, 2u, 3u}) {
      EXPECT_TRUE(compress(testsupport::random_bytes(n, seed)).empty())
          << n << " bytes, seed " << seed;
    }
  }
}

TEST(Encoder, LongRunIsOneLiteralThenMatchesOf256WithDistanceZero) {
  for (size_t n : {size_t{2000}, size_t{8192}, size_t{20000}}) {
    SCOPED_TRACE(std::to_string(n) + " bytes");
    Bytes input(n, 0x41);
    Bytes out = compress(input);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(encoder_trace().blocks, 1u);
    std::vector<Token> want = {{false, 0x41, 0}};
    size_t left = n - 1;
    for (; left >= 256; left -= 256) want.push_back({true, 256, 0});
    if (left >= 3) want.push_back({true, static_cast<int>(left), 0});
    for (; left > 0 && left < 3; left--) want.push_back({false, 0x41, 0});
    EXPECT_EQ(last_block_tokens(), want);
  }
}

// Compressing 8448 bytes or more fills every window byte that a later call
// can compare against, so the calls after it do not depend on what came
// before.
void settle_window() {
  Bytes prelude(8448, 0);
  Bytes out(prelude.size());
  ASSERT_GT(compress_block(prelude.data(), static_cast<uint32_t>(prelude.size()), out.data()), 0u);
}

// 200 bytes: 51 zeros, then noise. Found by searching over the number of
// leading zeros: with 51 the stream takes exactly 200 bytes, with 50 it
// would take more.
Bytes exact_fit_input(int zeros) {
  Bytes input = testsupport::random_bytes(200, 7);
  std::fill(input.begin(), input.begin() + zeros, 0);
  return input;
}

TEST(Encoder, StreamOfExactlyTheInputLengthIsASuccess) {
  settle_window();
  Bytes input = exact_fit_input(51);
  Bytes out = compress(input);
  ASSERT_EQ(out.size(), input.size());
  Bytes back(input.size());
  ASSERT_EQ(decompress_block(out.data(), static_cast<uint32_t>(out.size()), back.data(),
                             static_cast<uint32_t>(back.size())),
            1);
  EXPECT_EQ(back, input);

  settle_window();
  EXPECT_TRUE(compress(exact_fit_input(50)).empty());
  settle_window();
  Bytes shorter = compress(exact_fit_input(60));
  EXPECT_FALSE(shorter.empty());
  EXPECT_LT(shorter.size(), input.size());
}

TEST(Encoder, MatchIsPutOffWhenTheNextPositionMatchesLonger) {
  const std::string head = "abcQbcdeZabcdeY";
  Bytes input(head.begin(), head.end());
  input.resize(input.size() + 600, 0);
  ASSERT_FALSE(compress(input).empty());
  std::vector<Token> tokens = last_block_tokens();
  ASSERT_GE(tokens.size(), 12u);
  std::vector<Token> want;
  for (char c : std::string("abcQbcdeZa")) want.push_back({false, static_cast<uint8_t>(c), 0});
  // "abc" matches 3 at "abcde", but "bcde" one byte on matches 4: 'a' goes
  // out as a literal and the match of 4 is taken from 6 bytes back.
  want.push_back({true, 4, 5});
  want.push_back({false, 'Y', 0});
  EXPECT_EQ(std::vector<Token>(tokens.begin(), tokens.begin() + 12), want);
  EXPECT_EQ(expand(tokens), input);
}

TEST(Encoder, MatchesAcrossTheWindowSlideKeepTheirDistances) {
  // A stretch of noise repeated: after the first copy every match reaches
  // exactly one period back, also where the window slides at 8192 bytes.
  for (size_t period : {size_t{3000}, size_t{5000}, size_t{8000}}) {
    SCOPED_TRACE("period " + std::to_string(period));
    Bytes noise = testsupport::random_bytes(period, static_cast<uint32_t>(period));
    Bytes input;
    while (input.size() < 19000) input.insert(input.end(), noise.begin(), noise.end());
    input.resize(19000);
    ASSERT_FALSE(compress(input).empty());
    ASSERT_EQ(encoder_trace().blocks, 1u);
    std::vector<Token> tokens = last_block_tokens();
    EXPECT_EQ(expand(tokens), input);
    size_t at = 0;
    int matches = 0;
    for (const Token& t : tokens) {
      if (t.match && at >= period) {
        EXPECT_EQ(t.distance, static_cast<int>(period - 1)) << "at " << at;
        matches++;
      }
      at += t.match ? t.value : 1;
    }
    EXPECT_GE(matches, static_cast<int>((19000 - period) / 256));
  }
}

TEST(Encoder, SameInputTwiceInARowGivesTheSameBytes) {
  for (const auto& kind : sample_data::compressible_kinds()) {
    for (size_t n : {size_t{50}, size_t{3000}, size_t{8300}, size_t{8448}, size_t{20000}}) {
      Bytes input = kind.make(n, 5);
      Bytes first = compress(input);
      Bytes second = compress(input);
      EXPECT_FALSE(first.empty()) << kind.name << " " << n;
      EXPECT_EQ(first, second) << kind.name << " " << n;
    }
  }
}

TEST(Encoder, SameCallSequenceGivesTheSameBytes) {
  const Bytes a = sample_data::text_like(3000, 1);
  const Bytes b = sample_data::code_like(120, 2);
  const Bytes c = sample_data::mixed(700, 3);
  const Bytes d = sample_data::code_like(12000, 4);
  const std::vector<std::vector<const Bytes*>> orders = {
      {&a, &b, &c, &d}, {&c, &b, &a, &d}, {&d, &c, &a, &b}, {&b, &a, &c, &d}};
  for (const auto& order : orders) {
    std::vector<Bytes> runs[2];
    for (auto& run : runs) {
      settle_window();
      for (const Bytes* input : order) run.push_back(compress(*input));
    }
    EXPECT_EQ(runs[0], runs[1]);
    for (const Bytes& out : runs[0]) EXPECT_FALSE(out.empty());
  }
}

TEST(Encoder, InputsOf8448BytesOrMoreDoNotDependOnEarlierCalls) {
  const Bytes input = sample_data::mixed(9000, 8);
  Bytes after_settle;
  settle_window();
  after_settle = compress(input);
  compress(sample_data::text_like(5000, 9));
  EXPECT_EQ(compress(input), after_settle);
  compress(testsupport::random_bytes(300, 9));
  EXPECT_EQ(compress(input), after_settle);
}

}  // namespace
