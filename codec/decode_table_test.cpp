#include "codec/decode_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "codec/test_bit_writer.h"

namespace {

constexpr uint16_t SENTINEL = 0xABCD;

// Canonical codes for `lengths`: codes of one length are consecutive in
// symbol order, and shorter codes come first.
std::vector<uint32_t> canonical_codes(const std::vector<uint8_t>& lengths) {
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

struct CodeCase {
  const char* name;
  uint32_t n;
  uint32_t b;
  std::vector<uint8_t> lengths;
};

// Lengths 1, 2, ..., 15, 16, 16 for the first 17 symbols: a complete code
// whose two longest codes are 16 bits.
std::vector<uint8_t> staircase(uint32_t n, uint32_t first_symbol) {
  std::vector<uint8_t> lengths(n, 0);
  for (uint32_t i = 0; i < 16; ++i) lengths[first_symbol + i] = static_cast<uint8_t>(i + 1);
  lengths[first_symbol + 16] = 16;
  return lengths;
}

std::vector<CodeCase> complete_codes() {
  std::vector<CodeCase> cases;
  cases.push_back({"two symbols of one bit", 19, 8, {1, 1}});
  cases.push_back({"all 510 symbols, two of 8 bits and 508 of 9", 510, 12, {}});
  cases.back().lengths.assign(510, 9);
  cases.back().lengths[0] = cases.back().lengths[1] = 8;
  cases.push_back({"16-bit codes in the 510-symbol table", 510, 12, staircase(510, 300)});
  cases.push_back({"16-bit codes in the 19-symbol table", 19, 8, staircase(19, 2)});
  // 14 symbols reach at most 13 bits in a complete code (16 bits take 17).
  cases.push_back({"13-bit codes in the 14-symbol table", 14, 8,
                   {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 13}});
  for (CodeCase& c : cases) c.lengths.resize(c.n, 0);
  return cases;
}

// Builds the table for `c`, then decodes every symbol of the code from a
// stream holding its code followed by marker bits, and checks that exactly
// the code's bits were consumed.
void expect_decodes_every_symbol(const CodeCase& c) {
  std::vector<uint16_t> lookup(1u << c.b, SENTINEL);
  ASSERT_EQ(build_decode_table(c.n, c.lengths.data(), c.b, lookup.data()), 1) << c.name;
  for (uint16_t e : lookup) ASSERT_NE(e, SENTINEL) << c.name << ": entry left unset";
  const std::vector<uint32_t> codes = canonical_codes(c.lengths);
  for (uint32_t sym = 0; sym < c.n; ++sym) {
    if (c.lengths[sym] == 0) continue;
    TestBitWriter w;
    w.put(codes[sym], c.lengths[sym]).put(0xB1E5, 16);
    bit_reader_start(w.bytes().data(), static_cast<uint32_t>(w.bytes().size()));
    EXPECT_EQ(decode_with_table(c.n, c.lengths.data(), c.b, lookup.data()), sym)
        << c.name;
    EXPECT_EQ(bit_reader.bit_window, 0xB1E5) << c.name << ": symbol " << sym;
  }
}

TEST(DecodeTable, DecodesEveryCanonicalCode) {
  for (const CodeCase& c : complete_codes()) {
    expect_decodes_every_symbol(c);
  }
}

TEST(DecodeTable, SixteenBitCodesHangInTreesBelowTheirEntry) {
  struct Case { uint32_t n; uint32_t b; uint32_t first; };
  for (Case t : {Case{510, 12, 300}, Case{19, 8, 2}}) {
    std::vector<uint8_t> lengths = staircase(t.n, t.first);
    std::vector<uint16_t> lookup(1u << t.b, SENTINEL);
    ASSERT_EQ(build_decode_table(t.n, lengths.data(), t.b, lookup.data()), 1);
    // Both 16-bit codes start with b one bits: the last entry is a tree
    // node, and each code ends 16 - b steps below it.
    const uint32_t last_sym = t.first + 16;
    uint32_t e = lookup.back();
    ASSERT_GE(e, t.n);
    uint32_t steps = 0;
    for (uint32_t bit = 1u << (15 - t.b); bit != 0 && e >= t.n; bit >>= 1) {
      e = one_branch[e];  // the all-ones code is the last symbol
      ++steps;
    }
    EXPECT_EQ(e, last_sym);
    EXPECT_EQ(steps, 16 - t.b);
  }
}

TEST(DecodeTable, ShortCodesFillEachEntryOnceWithoutNodes) {
  // Lengths 1..8 and 8 in an 8-bit table: no code is longer than the width.
  std::vector<uint8_t> lengths = {1, 2, 3, 4, 5, 6, 7, 8, 8, 0, 0, 0, 0, 0};
  std::vector<uint16_t> lookup(256, SENTINEL);
  ASSERT_EQ(build_decode_table(14, lengths.data(), 8, lookup.data()), 1);
  std::vector<uint32_t> hits(14, 0);
  for (uint16_t e : lookup) {
    ASSERT_LT(e, 14u) << "tree node in a table without long codes";
    ++hits[e];
  }
  for (uint32_t sym = 0; sym < 9; ++sym) {
    EXPECT_EQ(hits[sym], 256u >> lengths[sym]) << "symbol " << sym;
  }
}

TEST(DecodeTable, AllZeroLengthsAreAcceptedAndWriteNothing) {
  std::vector<uint8_t> lengths(510, 0);
  std::vector<uint16_t> lookup(4096, SENTINEL);
  EXPECT_EQ(build_decode_table(510, lengths.data(), 12, lookup.data()), 1);
  EXPECT_TRUE(std::all_of(lookup.begin(), lookup.end(),
                          [](uint16_t e) { return e == SENTINEL; }));
}

TEST(DecodeTable, RejectsInvalidLengthsWithoutWritingAnything) {
  struct Bad {
    const char* why;
    uint32_t n;
    uint32_t b;
    std::vector<uint8_t> lengths;
  };
  std::vector<Bad> rows = {
      // Two 1-bit codes and a 2-bit code: more codes than fit.
      {"over-full", 19, 8, {1, 1, 2}},
      // One 1-bit code leaves half the code space unused.
      {"incomplete", 19, 8, {1}},
      // Four 1-bit codes sum to exactly twice the code space: passes a
      // 16-bit sum test, but would run past the lookup entries.
      {"over-full by a multiple of the code space", 19, 8, {1, 1, 1, 1}},
      {"over-full by a multiple in the 510 table", 510, 12, {1, 1, 1, 1}},
      // Lengths above 16 bits cannot be laid out.
      {"length 17", 19, 8, {1, 2, 17, 17, 3, 3}},
      {"length 20", 14, 8, {1, 20}},
      {"a 16-bit code short", 510, 12, staircase(510, 0)},
  };
  rows.back().lengths[16] = 0;
  for (Bad& row : rows) {
    row.lengths.resize(row.n, 0);
    std::vector<uint16_t> lookup(1u << row.b, SENTINEL);
    EXPECT_EQ(build_decode_table(row.n, row.lengths.data(), row.b, lookup.data()), 0)
        << row.why;
    EXPECT_TRUE(std::all_of(lookup.begin(), lookup.end(),
                            [](uint16_t e) { return e == SENTINEL; }))
        << row.why << ": lookup entries were written";
  }
}

}  // namespace
