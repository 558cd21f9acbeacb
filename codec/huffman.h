// Huffman code builder for the encoder: one canonical prefix code per
// alphabet and block, no code longer than 16 bits.
//
// The code lengths go into the stream, so the build is fixed to the last
// detail: symbols enter a binary min-heap in increasing order, equal counts
// are resolved by heap position alone (left child first, an entry stops above
// a child of equal count), the lengths are derived from the tree, squeezed to
// 16 bits when the tree is deeper, and then handed out along the order in
// which the heap released the symbols, so the rarest symbols get the longest
// codes. Codes are canonical: within one length they follow symbol order, and
// shorter codes come first.
#ifndef CODEC_HUFFMAN_H_
#define CODEC_HUFFMAN_H_

#include <cstdint>

#include "codec/format.h"

// Largest alphabet built here (literals and match lengths).
constexpr int MAX_HUFFMAN_SYMBOLS = SYMBOL_COUNT;

// Builds the code for `n` symbols (2 <= n <= MAX_HUFFMAN_SYMBOLS).
// `frequencies` has 2n - 1 entries: 0 to n - 1 are the symbol counts; the
// counts of the tree nodes created (sums kept to 16 bits) are stored from
// index n on. `lengths` (n entries) and `codes` (n entries) receive each
// symbol's code length and canonical code.
// Returns the root: a tree node number (n or more) when at least two symbols
// occur. Otherwise all lengths are 0 and the result is the only symbol that
// occurs (its code set to 0), or 0 when none occurs.
// A tree deeper than 16 levels is squeezed to 16; each unit of excess in the
// Kraft sum writes "17" (no line end) to standard error.
int build_huffman_code(int n, uint16_t* frequencies, uint8_t* lengths, uint16_t* codes);

#endif  // CODEC_HUFFMAN_H_
