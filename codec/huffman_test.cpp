#include "codec/huffman.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "testsupport/test_support.h"

namespace {

// Redirects standard error (the file descriptor) into a scratch file for the
// lifetime of the object.
class StderrCapture {
 public:
  StderrCapture() {
    std::fflush(stderr);
    file_ = std::tmpfile();
    saved_ = dup(2);
    dup2(fileno(file_), 2);
  }
  ~StderrCapture() {
    if (saved_ >= 0) restore();
    std::fclose(file_);
  }
  std::string text() {
    if (saved_ >= 0) restore();
    std::string s;
    std::rewind(file_);
    int c;
    while ((c = std::fgetc(file_)) != EOF) s.push_back(static_cast<char>(c));
    return s;
  }

 private:
  void restore() {
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    saved_ = -1;
  }
  std::FILE* file_;
  int saved_;
};

struct Build {
  int root = 0;
  std::vector<uint8_t> lengths;
  std::vector<uint16_t> codes;
  std::string stderr_text;
};

Build build(const std::vector<uint16_t>& counts) {
  const int n = static_cast<int>(counts.size());
  std::vector<uint16_t> freq(2 * n - 1, 0);
  std::copy(counts.begin(), counts.end(), freq.begin());
  Build b;
  b.lengths.assign(n, 0xEE);
  b.codes.assign(n, 0xEEEE);
  StderrCapture capture;
  b.root = build_huffman_code(n, freq.data(), b.lengths.data(), b.codes.data());
  b.stderr_text = capture.text();
  return b;
}

std::vector<uint16_t> fibonacci(int count) {
  std::vector<uint16_t> f;
  uint16_t a = 1, b = 1;
  for (int i = 0; i < count; i++) {
    f.push_back(a);
    uint16_t next = static_cast<uint16_t>(a + b);
    a = b;
    b = next;
  }
  return f;
}

// Checks that the lengths form a complete prefix code of at most 16 bits and
// that the codes are the canonical ones for those lengths: within a length
// in symbol order, shorter codes left-aligned before longer ones.
void expect_complete_canonical(const Build& b) {
  const int n = static_cast<int>(b.lengths.size());
  uint64_t kraft = 0;  // in units of 2^-16
  for (int i = 0; i < n; i++) {
    ASSERT_LE(b.lengths[i], 16) << "symbol " << i;
    if (b.lengths[i]) kraft += uint64_t{1} << (16 - b.lengths[i]);
  }
  EXPECT_EQ(kraft, 65536u);
  uint32_t code = 0;
  for (int len = 1; len <= 16; len++) {
    for (int i = 0; i < n; i++) {
      if (b.lengths[i] != len) continue;
      EXPECT_EQ(b.codes[i], code) << "symbol " << i << " length " << len;
      code++;
    }
    code <<= 1;
  }
}

TEST(HuffmanCode, EighteenFibonacciCountsAreRepairedOnceTo16Bits) {
  Build b = build(fibonacci(18));
  EXPECT_EQ(b.stderr_text, "17");
  EXPECT_EQ(b.root, 18 + 16);  // 17 merges, first node number 18
  std::vector<uint8_t> want = {16, 16, 16, 16, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
  EXPECT_EQ(b.lengths, want);
  expect_complete_canonical(b);
}

TEST(HuffmanCode, SeventeenFibonacciCountsNeedNoRepair) {
  Build b = build(fibonacci(17));
  EXPECT_EQ(b.stderr_text, "");
  std::vector<uint8_t> want = {16, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
  EXPECT_EQ(b.lengths, want);
  expect_complete_canonical(b);
}

TEST(HuffmanCode, DeeperTreeWritesOne17PerUnitOfExcess) {
  // 20 Fibonacci counts build a tree 19 deep. Counting the four leaves below
  // depth 16 at 16 puts five leaves there: the scaled sum is 65534 + 5, an
  // excess of 3, so three passes of the repair.
  Build b = build(fibonacci(20));
  EXPECT_EQ(b.stderr_text, "171717");
  std::vector<uint8_t> want = {16, 16, 16, 16, 16, 16, 15, 13, 12, 11,
                               10, 9,  8,  7,  6,  5,  4,  3,  2,  1};
  EXPECT_EQ(b.lengths, want);
  expect_complete_canonical(b);
}

TEST(HuffmanCode, EqualCountsGetEqualLengthsInSymbolOrder) {
  Build b = build({1, 1, 1, 1});
  EXPECT_EQ(b.lengths, (std::vector<uint8_t>{2, 2, 2, 2}));
  EXPECT_EQ(b.codes, (std::vector<uint16_t>{0, 1, 2, 3}));
  EXPECT_EQ(b.root, 6);
  EXPECT_EQ(b.stderr_text, "");
}

TEST(HuffmanCode, TwoSymbolsGetOneBitEachLowerSymbolZero) {
  std::vector<uint16_t> counts(14, 0);
  counts[3] = 40;
  counts[9] = 2;
  Build b = build(counts);
  EXPECT_EQ(b.root, 14);
  EXPECT_EQ(b.lengths[3], 1);
  EXPECT_EQ(b.lengths[9], 1);
  EXPECT_EQ(b.codes[3], 0);
  EXPECT_EQ(b.codes[9], 1);
  for (int i = 0; i < 14; i++) {
    if (i != 3 && i != 9) {
      EXPECT_EQ(b.lengths[i], 0) << i;
    }
  }
}

TEST(HuffmanCode, SingleSymbolIsTheRootWithNoBits) {
  std::vector<uint16_t> counts(19, 0);
  counts[7] = 500;
  Build b = build(counts);
  EXPECT_EQ(b.root, 7);
  EXPECT_EQ(b.codes[7], 0);
  for (uint8_t len : b.lengths) EXPECT_EQ(len, 0);
}

TEST(HuffmanCode, NoSymbolGivesRootZero) {
  Build b = build(std::vector<uint16_t>(510, 0));
  EXPECT_EQ(b.root, 0);
  EXPECT_EQ(b.codes[0], 0);
  for (uint8_t len : b.lengths) EXPECT_EQ(len, 0);
}

TEST(HuffmanCode, RarestSymbolsGetTheLongestCodes) {
  // Counts 1,2,4,8 after a symbol of count 100: the heap releases the
  // symbols rarest first, and the lengths follow the counts.
  Build b = build({100, 8, 4, 2, 1});
  EXPECT_EQ(b.lengths, (std::vector<uint8_t>{1, 2, 3, 4, 4}));
  EXPECT_EQ(b.codes, (std::vector<uint16_t>{0, 2, 6, 14, 15}));
}

TEST(HuffmanCode, GeneratedCountsGiveCompleteCanonicalCodes) {
  // Skewed and flat count tables for all three alphabet sizes.
  for (int n : {14, 19, 510}) {
    for (uint32_t seed = 1; seed <= 40; seed++) {
      testsupport::Bytes r = testsupport::random_bytes(2 * n, seed * 7919 + n);
      std::vector<uint16_t> counts(n);
      int used = 0;
      for (int i = 0; i < n; i++) {
        int shift = r[2 * i] % 12;
        counts[i] = (r[2 * i + 1] % 3 == 0)
                        ? 0
                        : static_cast<uint16_t>((r[2 * i + 1] >> shift) + (1 << shift) - 1);
        if (counts[i]) used++;
      }
      if (used < 2) continue;
      Build b = build(counts);
      SCOPED_TRACE("n=" + std::to_string(n) + " seed=" + std::to_string(seed));
      EXPECT_GE(b.root, n);
      for (int i = 0; i < n; i++) EXPECT_EQ(b.lengths[i] != 0, counts[i] != 0) << i;
      expect_complete_canonical(b);
    }
  }
}

}  // namespace
