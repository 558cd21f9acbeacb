#include "codec/decode_table.h"

#include <cassert>
#include <cstring>

namespace {

// Sets `count` entries to `entry` (counts are powers of two): sixteen at a
// time with four 16-byte stores when there are at least sixteen, eight with
// two, four with one.
inline void fill_entries(uint32_t* p, uint32_t count, uint32_t entry) {
  if (count >= 4) {
    const uint32_t quad[4] = {entry, entry, entry, entry};
    if (count >= 16) {
      for (uint32_t i = 0; i < count; i += 16) {
        std::memcpy(p + i, quad, sizeof quad);
        std::memcpy(p + i + 4, quad, sizeof quad);
        std::memcpy(p + i + 8, quad, sizeof quad);
        std::memcpy(p + i + 12, quad, sizeof quad);
      }
    } else {
      std::memcpy(p, quad, sizeof quad);
      if (count == 8) std::memcpy(p + 4, quad, sizeof quad);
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
  // out; the list is rejected before anything is written. Lengths of 17 to
  // 31 are counted in their own places and those above 31 marked by their
  // high bits, so that the count needs no test per symbol.
  uint32_t count[32] = {};
  uint32_t high_bits = 0;
  for (uint32_t sym = 0; sym < n; ++sym) {
    high_bits |= lengths[sym];
    ++count[lengths[sym] & 31];
  }
  if (high_bits > 31) return 0;
  for (uint32_t len = MAX_CODE_LENGTH + 1; len < 32; ++len) {
    if (count[len] != 0) return 0;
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

  // The symbols sorted by code length, in symbol order within one length:
  // the order of their canonical codes. by_length[L] is where those of
  // length L begin (length 0 first, passed over).
  uint16_t sorted[SYMBOL_COUNT];
  uint32_t by_length[MAX_CODE_LENGTH + 2];
  by_length[0] = 0;
  for (uint32_t len = 0; len <= MAX_CODE_LENGTH; ++len) {
    by_length[len + 1] = by_length[len] + count[len];
  }
  {
    uint32_t next[MAX_CODE_LENGTH + 1];
    std::memcpy(next, by_length, sizeof next);
    for (uint32_t sym = 0; sym < n; ++sym) sorted[next[lengths[sym]]++] = static_cast<uint16_t>(sym);
  }
  const auto entry_of = [&](uint32_t sym, uint32_t len) {
    return (symbol_entries != nullptr ? symbol_entries[sym] : make_entry(sym, 0)) + len;
  };

  // Codes of up to b bits, shortest first, fill the root entries from the
  // start in code order: each code of L bits 2^(b - L) entries in a row.
  // The fill width is the same for every symbol of one length, so the
  // stores take one path per length.
  uint32_t* p = entries;
  for (uint32_t len = 1; len <= b; ++len) {
    const uint16_t* s = sorted + by_length[len];
    const uint16_t* const end = sorted + by_length[len + 1];
    const uint32_t fill = 1u << (b - len);
    if (fill >= 8) {
      for (; s != end; ++s, p += fill) fill_entries(p, fill, entry_of(*s, len));
    } else if (fill == 4) {
      for (; s != end; ++s, p += 4) {
        const uint32_t e = entry_of(*s, len);
        const uint32_t quad[4] = {e, e, e, e};
        std::memcpy(p, quad, sizeof quad);
      }
    } else if (fill == 2) {
      for (; s != end; ++s, p += 2) {
        const uint32_t e = entry_of(*s, len);
        p[0] = e;
        p[1] = e;
      }
    } else {
      for (; s != end; ++s) *p++ = entry_of(*s, len);
    }
  }

  // Root entries of the long codes link to their subtables, laid out one
  // after another behind the root entries.
  offset = root_size;
  for (uint32_t r = first_long; r < root_size; ++r) {
    entries[r] = SUBTABLE_ENTRY | make_entry(offset, width[r]);
    offset += 1u << width[r];
  }
  for (uint32_t len = b + 1; len <= MAX_CODE_LENGTH; ++len) {
    uint32_t code = start[len] >> (MAX_CODE_LENGTH - len);  // right-aligned
    for (uint32_t i = by_length[len]; i < by_length[len + 1]; ++i, ++code) {
      const uint32_t link = entries[code >> (len - b)];
      const uint32_t w = entry_bits(link);
      const uint32_t low = code & ((1u << (len - b)) - 1);  // bits after the root
      fill_entries(entries + entry_symbol(link) + (low << (w - (len - b))),
                   1u << (w - (len - b)), entry_of(sorted[i], len));
    }
  }
  return 1;
}
