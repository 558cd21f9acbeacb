#include "codec/decode_table.h"

#include <cassert>

uint16_t zero_branch[TREE_LINK_COUNT];
uint16_t one_branch[TREE_LINK_COUNT];

int build_decode_table(uint32_t n, const uint8_t* lengths, uint32_t b,
                       uint16_t* lookup) {
  assert(n >= 1 && n <= MAX_TABLE_SYMBOLS && b >= 1 && b <= 15);

  // count[L]: symbols with code length L. Lengths above 16 cannot be laid
  // out; the list is rejected before anything is written.
  uint32_t count[MAX_CODE_LENGTH + 1] = {};
  for (uint32_t sym = 0; sym < n; ++sym) {
    if (lengths[sym] > MAX_CODE_LENGTH) return 0;
    ++count[lengths[sym]];
  }

  // start[L]: first code of length L, left-aligned to 16 bits. The sum is
  // kept in full width: a complete code covers exactly 2^16, an empty list
  // 0. Anything else (incomplete, or over-full even where the sum is a
  // multiple of 2^16) would leave holes or run past the lookup entries.
  uint32_t start[MAX_CODE_LENGTH + 2];
  start[1] = 0;
  for (uint32_t len = 1; len <= MAX_CODE_LENGTH; ++len) {
    start[len + 1] = start[len] + (count[len] << (16 - len));
  }
  const uint32_t total = start[MAX_CODE_LENGTH + 1];
  if (total != 0 && total != (1u << 16)) return 0;
  if (total == 0) return 1;

  // weight[L]: lookup entries a code of length L <= b fills, or, for longer
  // codes, its step in the 16-bit code space.
  const uint32_t shift = 16 - b;
  uint32_t weight[MAX_CODE_LENGTH + 1];
  for (uint32_t len = 1; len <= b; ++len) {
    start[len] >>= shift;
    weight[len] = 1u << (b - len);
  }
  for (uint32_t len = b + 1; len <= MAX_CODE_LENGTH; ++len) {
    weight[len] = 1u << (16 - len);
  }

  // Entries from the first code longer than b bits on are tree roots; 0
  // marks an entry that has no node yet (no code of length <= b lands
  // there, and symbol numbers are only stored at the ends of walks).
  const uint32_t table_size = 1u << b;
  for (uint32_t i = start[b + 1] >> shift; i < table_size; ++i) lookup[i] = 0;

  uint32_t next_node = n;
  const uint32_t first_tree_bit = 1u << (15 - b);
  for (uint32_t sym = 0; sym < n; ++sym) {
    const uint32_t len = lengths[sym];
    if (len == 0) continue;
    const uint32_t end = start[len] + weight[len];
    if (len <= b) {
      for (uint32_t i = start[len]; i < end; ++i) {
        lookup[i] = static_cast<uint16_t>(sym);
      }
    } else {
      // Walk (and grow) the tree under the entry of the code's first b
      // bits, one step per further bit of the code.
      uint32_t code = start[len];
      uint16_t* slot = &lookup[code >> shift];
      for (uint32_t step = 0; step < len - b; ++step) {
        if (*slot == 0) {
          // A complete code of n symbols needs at most n - 1 nodes.
          assert(next_node < 2 * n - 1);
          zero_branch[next_node] = 0;
          one_branch[next_node] = 0;
          *slot = static_cast<uint16_t>(next_node++);
        }
        slot = (code & first_tree_bit) ? &one_branch[*slot] : &zero_branch[*slot];
        code <<= 1;
      }
      *slot = static_cast<uint16_t>(sym);
    }
    start[len] = end;
  }
  return 1;
}
