// Decode tables for canonical prefix codes whose code lengths (0 to 16 bits
// per symbol) arrive in the stream.
//
// A table of width b has a direct lookup array of 2^b entries indexed by the
// next b bits of the stream. Codes of up to b bits fill every entry that
// starts with them. A code longer than b bits starts in one lookup entry and
// continues in a small binary tree hung under that entry: an entry (or tree
// link) holding a value below the alphabet size n is a symbol; a value of n
// or more is the number of a tree node, whose `zero_branch`/`one_branch`
// links are followed on the next bits of the stream. Node numbers are handed
// out from n upward, at most n - 1 per table, so a single pair of link arrays
// serves every table at once: the literal/length table numbers its nodes from
// 510 up, the small tables from 19 and 14 up, far below 510.
#ifndef CODEC_DECODE_TABLE_H_
#define CODEC_DECODE_TABLE_H_

#include <cassert>
#include <cstdint>

#include "codec/bit_reader.h"
#include "codec/format.h"

// Largest alphabet that uses the shared tree links.
constexpr uint32_t MAX_TABLE_SYMBOLS = SYMBOL_COUNT;
// Entries of each link array: nodes of the largest alphabet end below this.
constexpr uint32_t TREE_LINK_COUNT = 2 * MAX_TABLE_SYMBOLS - 1;

// Tree links shared by all decode tables.
extern uint16_t zero_branch[TREE_LINK_COUNT];
extern uint16_t one_branch[TREE_LINK_COUNT];

// Builds the lookup entries (2^b of them) and the tree links for the n code
// lengths at `lengths`, assigning canonical codes: within one length the
// symbols take consecutive codes in increasing symbol order, and all codes of
// one length lie, left-aligned, above those of every shorter length.
// The lengths are untrusted. Returns 1 when they form a complete prefix code,
// and also when every length is 0 (then nothing is written); returns 0 and
// writes nothing when any length is above 16 or the code is over-full or
// incomplete.
// REQUIRES: 1 <= n <= 510, 1 <= b <= 15, `lookup` holds 2^b entries.
int build_decode_table(uint32_t n, const uint8_t* lengths, uint32_t b,
                       uint16_t* lookup);

// Decodes one symbol from the process-wide bit reader with a table built by
// build_decode_table (or filled with one symbol and all lengths 0) and
// consumes its code bits.
// REQUIRES: the table holds a complete code or a single symbol.
inline uint32_t decode_with_table(uint32_t n, const uint8_t* lengths,
                                  uint32_t b, const uint16_t* lookup) {
  const uint32_t window = bit_reader.bit_window;
  uint32_t e = lookup[window >> (16 - b)];
  // Each tree step consumes the next bit after the b lookup bits. In a
  // complete code a walk ends at a symbol after at most 16 - b steps.
  uint32_t bit = 1u << (15 - b);
  while (e >= n && bit != 0) {
    e = (window & bit) ? one_branch[e] : zero_branch[e];
    bit >>= 1;
  }
  assert(e < n);
  refill_bits(lengths[e]);
  return e;
}

#endif  // CODEC_DECODE_TABLE_H_
