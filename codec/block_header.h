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

// The code tables of the current block.
struct BlockTables {
  uint32_t symbols[decode_table_capacity(SYMBOL_COUNT, SYMBOL_TABLE_BITS)];
  uint32_t distances[decode_table_capacity(DISTANCE_CLASS_COUNT, SMALL_TABLE_BITS)];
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
