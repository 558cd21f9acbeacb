#include "codec/decode_table.h"

#include <cassert>
#include <cstring>

namespace {

// Sets `count` entries to `entry`: eight at a time with two 16-byte stores
// when there are at least eight, four with one when there are four (counts
// are powers of two).
inline void fill_entries(uint32_t* p, uint32_t count, uint32_t entry) {
  if (count >= 4) {
    const uint32_t quad[4] = {entry, entry, entry, entry};
    if (count == 4) {
      std::memcpy(p, quad, sizeof quad);
      return;
    }
    for (uint32_t i = 0; i < count; i += 8) {
      std::memcpy(p + i, quad, sizeof quad);
      std::memcpy(p + i + 4, quad, sizeof quad);
    }
  } else {
    for (uint32_t i = 0; i < count; ++i) p[i] = entry;
  }
}

}  // namespace

void set_single_symbol_table(uint32_t entry, uint32_t b, uint32_t* entries) {
  fill_entries(entries, 1u << b, entry);
}

int build_decode_table(uint32_t n, const uint8_t* lengths, uint32_t b, uint32_t* entries,
                       const uint32_t* symbol_entries) {
  assert(n >= 1 && n <= SYMBOL_COUNT && b >= 1 && b <= 15);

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
  // multiple of 2^16) would leave holes or run past the entries.
  uint32_t start[MAX_CODE_LENGTH + 2];
  start[1] = 0;
  for (uint32_t len = 1; len <= MAX_CODE_LENGTH; ++len) {
    start[len + 1] = start[len] + (count[len] << (MAX_CODE_LENGTH - len));
  }
  const uint32_t total = start[MAX_CODE_LENGTH + 1];
  if (total != 0 && total != (1u << MAX_CODE_LENGTH)) return 0;
  if (total == 0) {
    fill_entries(entries, 1u << b, EMPTY_ENTRY);
    return 1;
  }

  // Codes longer than b bits fill the root entries from `first_long` on,
  // each root entry's codes lying in one subtable. Its index width is the
  // longest code under it minus b: canonical codes grow in length along
  // the code space, so that is the length of the last code under it.
  const uint32_t root_size = 1u << b;
  const uint32_t first_long = start[b + 1] >> (MAX_CODE_LENGTH - b);
  uint8_t width[1u << 15];
  {
    uint32_t code = start[b + 1];  // left-aligned, walks all long codes
    for (uint32_t len = b + 1; len <= MAX_CODE_LENGTH; ++len) {
      for (uint32_t i = 0; i < count[len]; ++i) {
        width[code >> (MAX_CODE_LENGTH - b)] = static_cast<uint8_t>(len - b);
        code += 1u << (MAX_CODE_LENGTH - len);
      }
    }
  }
  uint32_t offset = root_size;
  for (uint32_t p = first_long; p < root_size; ++p) offset += 1u << width[p];
  // A complete code never needs more (see decode_table_capacity); checked
  // before anything is written all the same.
  if (offset > decode_table_capacity(n, b)) return 0;

  offset = root_size;
  for (uint32_t p = first_long; p < root_size; ++p) {
    entries[p] = SUBTABLE_ENTRY | make_entry(offset, width[p]);
    offset += 1u << width[p];
  }

  for (uint32_t sym = 0; sym < n; ++sym) {
    const uint32_t len = lengths[sym];
    if (len == 0) continue;
    const uint32_t code = start[len] >> (MAX_CODE_LENGTH - len);  // right-aligned
    start[len] += 1u << (MAX_CODE_LENGTH - len);
    const uint32_t entry =
        (symbol_entries != nullptr ? symbol_entries[sym] : make_entry(sym, 0)) + len;
    if (len <= b) {
      fill_entries(entries + (code << (b - len)), 1u << (b - len), entry);
    } else {
      const uint32_t p = code >> (len - b);
      const uint32_t link = entries[p];
      const uint32_t w = entry_bits(link);
      const uint32_t low = code & ((1u << (len - b)) - 1);  // bits after the root
      fill_entries(entries + entry_symbol(link) + (low << (w - (len - b))),
                   1u << (w - (len - b)), entry);
    }
  }
  return 1;
}
