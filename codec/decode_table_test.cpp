#include "codec/decode_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "codec/bit_reader.h"
#include "codec/block_header.h"
#include "codec/huffman.h"
#include "codec/test_bit_writer.h"

namespace {

constexpr uint32_t SENTINEL = 0xABCDABCD;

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
  // 254 codes of 8 bits leave 32 root entries of 12 bits, filled with 32
  // each of lengths 13, 14, 15 and 64 of 16: subtables of several widths.
  cases.push_back({"many subtables in the 510-symbol table", 510, 12, {}});
  {
    std::vector<uint8_t>& l = cases.back().lengths;
    l.assign(510, 0);
    uint32_t sym = 0;
    for (uint32_t i = 0; i < 254; ++i) l[sym++] = 8;
    for (uint8_t len : {13, 14, 15}) {
      for (uint32_t i = 0; i < 32; ++i) l[sym++] = len;
    }
    for (uint32_t i = 0; i < 64; ++i) l[sym++] = 16;
  }
  // Codes as the encoder builds them, from counts drawn at random: every
  // mix of lengths in one table, symbols with no code among them, and
  // codes squeezed to 16 bits where the counts fall off steeply.
  std::mt19937 random(2718);
  struct Alphabet { uint32_t n; uint32_t b; };
  for (Alphabet a : {Alphabet{510, 12}, Alphabet{19, 8}, Alphabet{14, 8}}) {
    for (int round = 0; round < 40; ++round) {
      std::vector<uint16_t> frequencies(2 * a.n - 1, 0);
      const uint32_t zero_share = random() % 4;  // out of 4
      const uint32_t steep = random() % 12;
      for (uint32_t s = 0; s < a.n; ++s) {
        if (random() % 4 < zero_share) continue;
        frequencies[s] = static_cast<uint16_t>(1 + (random() % 1000 >> (random() % (steep + 1))));
      }
      frequencies[random() % a.n] = 1;
      frequencies[random() % a.n] = 1;
      std::vector<uint8_t> lengths(a.n, 0);
      std::vector<uint16_t> codes(a.n, 0);
      HuffmanWork work;
      if (build_huffman_code(work, static_cast<int>(a.n), frequencies.data(), lengths.data(),
                             codes.data()) < static_cast<int>(a.n)) {
        continue;  // a single symbol: no code lengths
      }
      cases.push_back({"code built from random counts", a.n, a.b, lengths});
    }
  }
  for (CodeCase& c : cases) c.lengths.resize(c.n, 0);
  return cases;
}

uint32_t kraft_sum(const std::vector<uint8_t>& lengths) {
  uint32_t sum = 0;
  for (uint8_t l : lengths) {
    if (l != 0) sum += 1u << (16 - l);
  }
  return sum;
}

// Builds the table for `c`, then decodes every symbol of the code from a
// stream holding its code followed by marker bits, and checks the symbol
// and that exactly the code's bits are consumed.
void expect_decodes_every_symbol(const CodeCase& c) {
  ASSERT_EQ(kraft_sum(c.lengths), 1u << 16) << c.name << ": not a complete code";
  std::vector<uint32_t> entries(decode_table_capacity(c.n, c.b), SENTINEL);
  ASSERT_EQ(build_decode_table(c.n, c.lengths.data(), c.b, entries.data()), 1) << c.name;
  for (uint32_t i = 0; i < (1u << c.b); ++i) {
    ASSERT_NE(entries[i], SENTINEL) << c.name << ": root entry " << i << " left unset";
  }
  const std::vector<uint32_t> codes = canonical_codes(c.lengths);
  for (uint32_t sym = 0; sym < c.n; ++sym) {
    if (c.lengths[sym] == 0) continue;
    TestBitWriter w;
    w.put(codes[sym], c.lengths[sym]).put(0xB1E5, 16);
    BitReader r;
    bit_reader_start(r, w.bytes().data(), static_cast<uint32_t>(w.bytes().size()), nullptr);
    const uint32_t e = lookup_entry(entries.data(), c.b, r.buf);
    ASSERT_NE(e, SENTINEL) << c.name << ": symbol " << sym;
    EXPECT_EQ(entry_symbol(e), sym) << c.name;
    EXPECT_EQ(entry_bits(e), c.lengths[sym]) << c.name << ": symbol " << sym;
    consume(r, entry_bits(e));
    EXPECT_EQ(peek16(r), 0xB1E5u) << c.name << ": symbol " << sym;
  }
}

TEST(DecodeTable, DecodesEveryCanonicalCode) {
  for (const CodeCase& c : complete_codes()) {
    expect_decodes_every_symbol(c);
  }
}

TEST(DecodeTable, CodesLongerThanTheRootWidthGoThroughASubtable) {
  struct Case { uint32_t n; uint32_t b; uint32_t first; };
  for (Case t : {Case{510, 12, 300}, Case{19, 8, 2}}) {
    std::vector<uint8_t> lengths = staircase(t.n, t.first);
    std::vector<uint32_t> entries(decode_table_capacity(t.n, t.b), SENTINEL);
    ASSERT_EQ(build_decode_table(t.n, lengths.data(), t.b, entries.data()), 1);
    // Every code longer than b bits starts with b one bits: the last root
    // entry links to a subtable of 16 - b index bits whose last entry is the
    // all-ones code, the last symbol.
    const uint32_t link = entries[(1u << t.b) - 1];
    ASSERT_NE(link & SUBTABLE_ENTRY, 0u);
    ASSERT_NE(link, EMPTY_ENTRY);
    EXPECT_EQ(entry_bits(link), 16 - t.b);
    EXPECT_EQ(entry_symbol(link), 1u << t.b);  // right behind the root entries
    const uint32_t last = entries[entry_symbol(link) + (1u << (16 - t.b)) - 1];
    EXPECT_EQ(entry_symbol(last), t.first + 16);
    EXPECT_EQ(entry_bits(last), 16u);
    // No other root entry links anywhere.
    for (uint32_t i = 0; i + 1 < (1u << t.b); ++i) EXPECT_EQ(entries[i] & SUBTABLE_ENTRY, 0u);
  }
}

TEST(DecodeTable, ShortCodesFillEachRootEntryOnce) {
  // Lengths 1..8 and 8 in an 8-bit table: no code is longer than the width.
  std::vector<uint8_t> lengths = {1, 2, 3, 4, 5, 6, 7, 8, 8, 0, 0, 0, 0, 0};
  std::vector<uint32_t> entries(decode_table_capacity(14, 8), SENTINEL);
  ASSERT_EQ(build_decode_table(14, lengths.data(), 8, entries.data()), 1);
  std::vector<uint32_t> hits(14, 0);
  for (uint32_t i = 0; i < 256; ++i) {
    ASSERT_EQ(entries[i] & SUBTABLE_ENTRY, 0u) << "subtable in a table without long codes";
    ASSERT_LT(entry_symbol(entries[i]), 14u);
    EXPECT_EQ(entry_bits(entries[i]), lengths[entry_symbol(entries[i])]);
    ++hits[entry_symbol(entries[i])];
  }
  for (uint32_t sym = 0; sym < 9; ++sym) {
    EXPECT_EQ(hits[sym], 256u >> lengths[sym]) << "symbol " << sym;
  }
  EXPECT_EQ(entries[256], SENTINEL) << "written past the root entries";
}

TEST(DecodeTable, AllZeroLengthsGiveAnEmptyTable) {
  std::vector<uint8_t> lengths(510, 0);
  std::vector<uint32_t> entries(decode_table_capacity(510, 12), SENTINEL);
  EXPECT_EQ(build_decode_table(510, lengths.data(), 12, entries.data()), 1);
  for (uint32_t i = 0; i < 4096; ++i) ASSERT_EQ(entries[i], EMPTY_ENTRY);
  EXPECT_EQ(lookup_entry(entries.data(), 12, 0x123456789ABCDEF0ull), EMPTY_ENTRY);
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
      // 16-bit sum test, but would run past the entries.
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
    std::vector<uint32_t> entries(decode_table_capacity(row.n, row.b), SENTINEL);
    EXPECT_EQ(build_decode_table(row.n, row.lengths.data(), row.b, entries.data()), 0)
        << row.why;
    EXPECT_TRUE(std::all_of(entries.begin(), entries.end(),
                            [](uint32_t e) { return e == SENTINEL; }))
        << row.why << ": entries were written";
  }
}

// The fast loop's distance entries, read from block headers: for every
// class with a code, the entry holds the distance of the class's first value
// (value + 1 bytes back), its extra bits (class - 1 from class 2 on) and the
// code length plus those extra bits; the plain table gives the class itself
// for the same code.
TEST(DistanceTable, FastEntriesGiveTheFirstDistanceAndTheBitsOfEveryClass) {
  struct Case {
    const char* name;
    std::vector<uint8_t> lengths;  // all 0: the single-symbol form
    uint32_t single;
  };
  std::vector<Case> cases = {
      {"3 and 4 bits, within the root", {3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4}, 0},
      {"1 to 13 bits, through a subtable", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 13}, 0},
  };
  for (uint32_t c = 0; c < 14; ++c) cases.push_back({"one class, no bits", {}, c});
  for (const Case& t : cases) {
    std::vector<uint8_t> lengths = t.lengths;
    if (lengths.empty()) lengths.assign(14, 0);
    const std::vector<uint32_t> codes = canonical_codes(lengths);
    TestBitWriter w;
    w.put(1, 16);                   // symbol count
    put_single_small(w, 5, 0);      // length codes: only 0
    w.put(0, 9).put(256, 9);        // literal/length: only a match of 3
    if (t.lengths.empty()) {
      put_single_small(w, 4, t.single);
    } else {
      w.put(14, 4);
      for (uint8_t len : lengths) w.put_small_length(len);
    }
    BitReader header;
    bit_reader_start(header, w.bytes().data(), static_cast<uint32_t>(w.bytes().size()), nullptr);
    BlockTables tables;
    uint32_t symbol_count = 0;
    ASSERT_EQ(read_block_header(header, tables, &symbol_count), 1) << t.name;
    for (uint32_t c = 0; c < 14; ++c) {
      if (t.lengths.empty() ? c != t.single : lengths[c] == 0) continue;
      const uint32_t first_value = c == 0 ? 0 : 1u << (c - 1);
      const uint32_t extra = c >= 2 ? c - 1 : 0;
      // The code, all-ones extra bits, then other bits.
      TestBitWriter s;
      s.put(codes[c], lengths[c]).put((1u << extra) - 1, extra).put(0x5A5A, 16);
      BitReader r;
      bit_reader_start(r, s.bytes().data(), static_cast<uint32_t>(s.bytes().size()), nullptr);
      const uint32_t plain = lookup_entry(tables.distances, SMALL_TABLE_BITS, r.buf);
      EXPECT_EQ(entry_symbol(plain), c) << t.name;
      EXPECT_EQ(entry_bits(plain), lengths[c]) << t.name << ", class " << c;
      const uint32_t fast = lookup_entry(tables.fast_distances, SMALL_TABLE_BITS, r.buf);
      EXPECT_EQ(fast & SUBTABLE_ENTRY, 0u) << t.name << ", class " << c;
      EXPECT_EQ(entry_symbol(fast), first_value + 1) << t.name << ", class " << c;
      EXPECT_EQ((fast >> 8) & 0xFF, extra) << t.name << ", class " << c;
      EXPECT_EQ(entry_bits(fast), lengths[c] + extra) << t.name << ", class " << c;
      // Code and extra bits are exactly the entry's bits.
      consume(r, entry_bits(fast));
      EXPECT_EQ(peek16(r), 0x5A5Au) << t.name << ", class " << c;
    }
  }
}

TEST(DecodeTable, GivenSymbolEntriesReplaceTheSymbolAndKeepTheLinks) {
  // 16-bit codes in the 19-symbol table, once plain and once with entries
  // that carry 1000 + the symbol and 2 more bits.
  std::vector<uint8_t> lengths = staircase(19, 2);
  std::vector<uint32_t> symbol_entries(19);
  for (uint32_t s = 0; s < 19; ++s) symbol_entries[s] = make_entry(1000 + s, 2);
  std::vector<uint32_t> plain(decode_table_capacity(19, 8), SENTINEL);
  std::vector<uint32_t> carried(decode_table_capacity(19, 8), SENTINEL);
  ASSERT_EQ(build_decode_table(19, lengths.data(), 8, plain.data()), 1);
  ASSERT_EQ(build_decode_table(19, lengths.data(), 8, carried.data(), symbol_entries.data()), 1);
  for (size_t i = 0; i < plain.size(); ++i) {
    if (plain[i] == SENTINEL || (plain[i] & SUBTABLE_ENTRY) != 0) {
      EXPECT_EQ(carried[i], plain[i]) << "entry " << i;
    } else {
      EXPECT_EQ(carried[i], make_entry(1000 + entry_symbol(plain[i]), 2 + entry_bits(plain[i])))
          << "entry " << i;
    }
  }
}

}  // namespace
