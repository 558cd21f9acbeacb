// Block header reader, shared by the plain decoder loop and the fast one.
//
// A block starts with
//   symbol count           16 bits: literal/length codes in this block
//   length-code lengths    small-lengths form, 5-bit count, 19 symbols, with
//                          a 2-bit zero run after the third length
//   literal/length lengths 9-bit count, then length codes: 0 = one length 0,
//                          1 = 4 bits + 3 zeros, 2 = 9 bits + 20 zeros,
//                          3..18 = one length of code - 2
//   distance lengths       small-lengths form, 4-bit count, 14 symbols
// Small-lengths form: a count k; if k is 0 another count-width field names
// the only symbol, coded with no bits. Otherwise k lengths follow as 3 bits
// v, where v = 7 continues with 1 bits, each adding 1, ended by a 0 bit.
// A count of 0 likewise gives a single-symbol literal/length table.
//
// Every list is checked before its table is built; a list of zero lengths
// only is accepted and gives an empty table (a block of literals needs no
// distances), and only a lookup in it fails.
#ifndef CODEC_BLOCK_HEADER_H_
#define CODEC_BLOCK_HEADER_H_

#include <cstdint>

#include "codec/bit_reader.h"
#include "codec/decode_table.h"
#include "codec/format.h"

// Root widths of the literal/length table and of the two small tables.
constexpr uint32_t SYMBOL_TABLE_BITS = 12;
constexpr uint32_t SMALL_TABLE_BITS = 8;

// Every symbol and subtable offset fits the 14 bits an entry has for it.
static_assert(decode_table_capacity(SYMBOL_COUNT, SYMBOL_TABLE_BITS) <= 0x3FFF &&
                  decode_table_capacity(LENGTH_CODE_COUNT, SMALL_TABLE_BITS) <= 0x3FFF,
              "offsets fit an entry");

// A distance entry of the fast loop's table: in place of the class, the
// distance (bytes back) of the class's first value in bits 16-29, the
// class's extra bits in bits 8-15, and the code length plus those extra
// bits in bits 0-7, so that the code and its extra bits leave the bit
// buffer in one shift. The builder adds the code length to
// DISTANCE_ENTRIES[c].
constexpr uint32_t distance_extra_bits(uint32_t c) { return c >= 2 ? c - 1 : 0; }
constexpr uint32_t distance_base(uint32_t c) { return c == 0 ? 1 : (1u << (c - 1)) + 1; }
constexpr uint32_t fast_distance_entry(uint32_t c) {
  return make_entry(distance_base(c), 0) | distance_extra_bits(c) << 8 | distance_extra_bits(c);
}
struct DistanceEntries {
  uint32_t e[DISTANCE_CLASS_COUNT];
  constexpr DistanceEntries() : e() {
    for (uint32_t c = 0; c < DISTANCE_CLASS_COUNT; ++c) e[c] = fast_distance_entry(c);
  }
};
constexpr DistanceEntries DISTANCE_ENTRIES;
// Class 13 (4096 to 8191 back, value 4095 to 8190 plus 1): base 4097, 12
// extra bits.
static_assert(DISTANCE_ENTRIES.e[13] == (4097u << ENTRY_SYMBOL_SHIFT | 12u << 8 | 12u),
              "last distance class");
static_assert(distance_base(DISTANCE_CLASS_COUNT - 1) +
                      (1u << distance_extra_bits(DISTANCE_CLASS_COUNT - 1)) - 1 ==
                  WINDOW_SIZE,
              "the last class reaches the whole window");
static_assert(MAX_CODE_LENGTH + DISTANCE_CLASS_COUNT - 2 < 64, "code and extra bits in one shift");

// The code tables of the current block.
struct BlockTables {
  uint32_t symbols[decode_table_capacity(SYMBOL_COUNT, SYMBOL_TABLE_BITS)];
  // Distance classes, for the plain loop; the fast loop reads
  // fast_distances, the same code with entries made from DISTANCE_ENTRIES.
  uint32_t distances[decode_table_capacity(DISTANCE_CLASS_COUNT, SMALL_TABLE_BITS)];
  uint32_t fast_distances[decode_table_capacity(DISTANCE_CLASS_COUNT, SMALL_TABLE_BITS)];
  uint32_t length_codes[decode_table_capacity(LENGTH_CODE_COUNT, SMALL_TABLE_BITS)];
  // The lengths sent (all 0 for a single-symbol table).
  uint8_t symbol_lengths[SYMBOL_COUNT];
  uint8_t distance_lengths[DISTANCE_CLASS_COUNT];
  uint8_t length_code_lengths[LENGTH_CODE_COUNT];
};

// Reads a block header: the symbol count into `*symbol_count` and the three
// tables. Returns 1, or 0 for a header that cannot be decoded (a count
// beyond its alphabet, zero runs past the last symbol, a length above 16
// bits, an over-full or incomplete code, a single symbol outside its
// alphabet, or a literal/length length to read with an empty length-code
// table). After 0 the tables are unspecified.
int read_block_header(BitReader& bits, BlockTables& tables, uint32_t* symbol_count);

#endif  // CODEC_BLOCK_HEADER_H_
