#include "codec/huffman.h"

#include <cstdio>

namespace {


// Moves heap[i] down until neither child has a smaller count. On equal
// counts the left child is taken, and an entry stops above a child whose
// count equals its own.
void sift_down(HuffmanWork& work, int i) {
  const uint16_t* freq = work.frequencies;
  int x = work.heap[i];
  while (2 * i <= work.heap_size) {
    int j = 2 * i;
    if (j < work.heap_size && freq[work.heap[j]] > freq[work.heap[j + 1]]) j++;
    if (freq[x] <= freq[work.heap[j]]) break;
    work.heap[i] = work.heap[j];
    i = j;
  }
  work.heap[i] = x;
}

// Counts the leaves below `node` per depth; leaves deeper than 16 are
// counted at 16. The root's children are at depth 1.
void count_leaf_depths(HuffmanWork& work, int node) {
  if (node < work.n) {
    work.depth_count[work.depth < MAX_CODE_LENGTH ? work.depth : MAX_CODE_LENGTH]++;
    return;
  }
  work.depth++;
  count_leaf_depths(work, work.zero_branch[node]);
  count_leaf_depths(work, work.one_branch[node]);
  work.depth--;
}

// Turns the tree below `root` into code lengths of at most 16 bits and hands
// them out along the release order: the symbols released first get the
// longest codes.
void limit_code_lengths(HuffmanWork& work, int root, uint8_t* lengths) {
  for (auto& c : work.depth_count) c = 0;
  work.depth = 0;
  count_leaf_depths(work, root);

  // Kraft sum scaled to 2^16: exactly 65536 for a tree no deeper than 16.
  uint32_t total = 0;
  for (int len = 1; len <= MAX_CODE_LENGTH; len++) {
    total += static_cast<uint32_t>(work.depth_count[len]) << (MAX_CODE_LENGTH - len);
  }
  // Each pass takes one leaf off depth 16 and moves one leaf of the deepest
  // shorter depth one level down, next to it: the sum drops by exactly 1 and
  // the number of leaves stays the same.
  while (total != 65536) {
    std::fputs("17", stderr);
    work.depth_count[MAX_CODE_LENGTH]--;
    for (int len = MAX_CODE_LENGTH - 1; len >= 1; len--) {
      if (work.depth_count[len] != 0) {
        work.depth_count[len]--;
        work.depth_count[len + 1] = static_cast<uint16_t>(work.depth_count[len + 1] + 2);
        break;
      }
    }
    total--;
  }

  int k = 0;
  for (int len = MAX_CODE_LENGTH; len >= 1; len--) {
    for (int c = work.depth_count[len]; c > 0; c--) {
      lengths[work.release_order[k++]] = static_cast<uint8_t>(len);
    }
  }
}

// Canonical codes: codes of one length follow symbol order, and all codes of
// a length come, left-aligned, before those of every greater length.
void assign_codes(const HuffmanWork& work, int n, const uint8_t* lengths, uint16_t* codes) {
  uint16_t next[MAX_CODE_LENGTH + 2] = {};
  next[1] = 0;
  for (int len = 1; len <= MAX_CODE_LENGTH; len++) {
    next[len + 1] = static_cast<uint16_t>((next[len] + work.depth_count[len]) * 2);
  }
  // A symbol of length 0 takes a value from next[0] that is never used.
  for (int i = 0; i < n; i++) codes[i] = next[lengths[i]]++;
}

}  // namespace

int build_huffman_code(int n, uint16_t* frequencies, uint8_t* lengths, uint16_t* codes) {
  static HuffmanWork shared_work;
  return build_huffman_code(shared_work, n, frequencies, lengths, codes);
}

int build_huffman_code(HuffmanWork& work, int n, uint16_t* frequencies, uint8_t* lengths,
                       uint16_t* codes) {
  work.n = n;
  work.frequencies = frequencies;
  work.heap_size = 0;
  work.heap[1] = 0;
  for (int i = 0; i < n; i++) {
    lengths[i] = 0;
    if (frequencies[i] != 0) work.heap[++work.heap_size] = i;
  }
  if (work.heap_size < 2) {
    codes[work.heap[1]] = 0;
    return work.heap[1];
  }
  for (int i = work.heap_size / 2; i >= 1; i--) sift_down(work, i);

  // Merge the two rarest entries until one is left; symbols are recorded in
  // the order they leave the heap.
  int next_node = n;
  int k = 0;
  work.released = 0;
  while (work.heap_size > 1) {
    int i = work.heap[1];
    if (i < n) work.release_order[work.released++] = i;
    work.heap[1] = work.heap[work.heap_size--];
    sift_down(work, 1);
    int j = work.heap[1];
    if (j < n) work.release_order[work.released++] = j;
    k = next_node++;
    frequencies[k] = static_cast<uint16_t>(frequencies[i] + frequencies[j]);
    work.heap[1] = k;
    sift_down(work, 1);
    work.zero_branch[k] = i;
    work.one_branch[k] = j;
  }
  limit_code_lengths(work, k, lengths);
  assign_codes(work, n, lengths, codes);
  return k;
}
