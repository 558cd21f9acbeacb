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

constexpr int MAX_TREE_NODES = 2 * MAX_HUFFMAN_SYMBOLS - 1;

// Working state of one build; each encoder context has its own.
struct HuffmanWork {
  int n = 0;  // alphabet size of the current build
  uint16_t* frequencies = nullptr;
  int heap_size = 0;
  int heap[MAX_HUFFMAN_SYMBOLS + 1];  // 1-based; heap[1] is the top
  int zero_branch[MAX_TREE_NODES];    // first child taken from the heap
  int one_branch[MAX_TREE_NODES];     // second child taken from the heap
  int release_order[MAX_HUFFMAN_SYMBOLS];
  int released = 0;
  uint16_t depth_count[MAX_CODE_LENGTH + 1];  // leaves per depth 0..16
  int depth = 0;                              // depth of the tree walk
};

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
// Uses `work` for its working state.
int build_huffman_code(HuffmanWork& work, int n, uint16_t* frequencies, uint8_t* lengths,
                       uint16_t* codes);
// The same with a process-wide working state (not reentrant).
int build_huffman_code(int n, uint16_t* frequencies, uint8_t* lengths, uint16_t* codes);

#endif  // CODEC_HUFFMAN_H_
