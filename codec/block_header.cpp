#include "codec/block_header.h"

#include <cstring>

namespace {

// Marks a list that is not in the single-symbol form.
constexpr uint32_t NO_SINGLE_SYMBOL = ~0u;

// Reads a small-lengths list of an alphabet of `n` symbols with a
// `width`-bit count into `lengths`, and into `*single` the only symbol of
// the single-symbol form (then every length is 0) or NO_SINGLE_SYMBOL.
// `zero_run_index` is the number of lengths after which a 2-bit zero run
// follows, or NO_ZERO_RUN. Returns 1, or 0 for a list that cannot be read.
int read_small_lengths(BitReader& b, uint32_t n, uint32_t width, uint32_t zero_run_index,
                       uint8_t* lengths, uint32_t* single) {
  refill_checked(b);
  const uint32_t k = take(b, width);
  *single = NO_SINGLE_SYMBOL;
  if (k == 0) {
    const uint32_t sym = take(b, width);
    if (sym >= n) return 0;
    std::memset(lengths, 0, n);
    *single = sym;
    return 1;
  }
  if (k > n) return 0;

  uint32_t i = 0;  // lengths [0, i) are defined
  while (i < k) {
    refill_checked(b);
    const uint32_t peeked = peek16(b);  // the next 16 bits of the stream
    uint32_t v = peeked >> 13;
    if (v == 7) {
      // Count the 1 bits that follow the three-bit field; a 0 bit ends them.
      uint32_t bit = 1u << 12;
      while (bit != 0 && (peeked & bit) != 0) {
        ++v;
        bit >>= 1;
      }
    }
    // Longer lengths cannot be laid out (and 20 would need 17 bits).
    if (v > MAX_CODE_LENGTH) return 0;
    consume(b, v < 7 ? SMALL_LENGTH_BITS : v - 3);
    lengths[i++] = static_cast<uint8_t>(v);
    if (i == zero_run_index) {
      uint32_t z = take(b, 2);
      if (z > n - i) return 0;
      while (z-- > 0) lengths[i++] = 0;
    }
  }
  for (; i < n; ++i) lengths[i] = 0;
  return 1;
}

// Builds a small table from a list read by read_small_lengths, with the
// entries make_entry(s, L) or, when `symbol_entries` is given,
// symbol_entries[s] + L. Returns 1, or 0 for lengths that form no table.
int build_small_table(uint32_t n, const uint8_t* lengths, uint32_t single,
                      const uint32_t* symbol_entries, uint32_t* table) {
  if (single != NO_SINGLE_SYMBOL) {
    set_single_symbol_table(
        symbol_entries != nullptr ? symbol_entries[single] : make_entry(single, 0),
        SMALL_TABLE_BITS, table);
    return 1;
  }
  return build_decode_table(n, lengths, SMALL_TABLE_BITS, table, symbol_entries);
}

// Reads the literal/length lengths with the length-code table and builds
// the literal/length table. Returns 1, or 0 for a list that cannot be
// decoded.
int read_symbol_lengths(BitReader& b, BlockTables& t) {
  refill_checked(b);
  const uint32_t k = take(b, SYMBOL_COUNT_BITS);
  if (k == 0) {
    const uint32_t sym = take(b, SYMBOL_COUNT_BITS);
    if (sym >= SYMBOL_COUNT) return 0;
    std::memset(t.symbol_lengths, 0, SYMBOL_COUNT);
    set_single_symbol_table(make_entry(sym, 0), SYMBOL_TABLE_BITS, t.symbols);
    return 1;
  }
  if (k > SYMBOL_COUNT) return 0;

  // Lengths [0, i) are defined; a zero run may pass k but not the alphabet.
  uint32_t i = 0;
  while (i < k) {
    refill_checked(b);
    const uint32_t e = lookup_entry(t.length_codes, SMALL_TABLE_BITS, b.buf);
    if (e == EMPTY_ENTRY) return 0;
    consume(b, entry_bits(e));
    const uint32_t code = entry_symbol(e);
    if (code <= 2) {
      uint32_t zeros = 1;
      if (code == 1) zeros = take(b, SHORT_ZERO_RUN_BITS) + SHORT_ZERO_RUN_MIN;
      if (code == 2) zeros = take(b, LONG_ZERO_RUN_BITS) + LONG_ZERO_RUN_MIN;
      if (zeros > SYMBOL_COUNT - i) return 0;
      while (zeros-- > 0) t.symbol_lengths[i++] = 0;
    } else {
      t.symbol_lengths[i++] = static_cast<uint8_t>(code - 2);
    }
  }
  // The symbols from i on have no code: the table is built from the first
  // i lengths only, which is cheaper for a block that uses few symbols.
  const uint32_t sent = i;
  for (; i < SYMBOL_COUNT; ++i) t.symbol_lengths[i] = 0;
  return build_decode_table(sent, t.symbol_lengths, SYMBOL_TABLE_BITS, t.symbols);
}

}  // namespace

int read_block_header(BitReader& bits, BlockTables& tables, uint32_t* symbol_count) {
  refill_checked(bits);
  *symbol_count = take(bits, BLOCK_SYMBOLS_BITS);
  uint32_t single = NO_SINGLE_SYMBOL;
  if (!read_small_lengths(bits, LENGTH_CODE_COUNT, LENGTH_CODE_COUNT_BITS,
                          LENGTH_CODE_ZERO_RUN_INDEX, tables.length_code_lengths, &single) ||
      !build_small_table(LENGTH_CODE_COUNT, tables.length_code_lengths, single, nullptr,
                         tables.length_codes) ||
      !read_symbol_lengths(bits, tables) ||
      !read_small_lengths(bits, DISTANCE_CLASS_COUNT, DISTANCE_COUNT_BITS, NO_ZERO_RUN,
                          tables.distance_lengths, &single)) {
    return 0;
  }
  // Both distance tables from the one list: classes for the plain loop,
  // bases and extra bits for the fast one.
  return build_small_table(DISTANCE_CLASS_COUNT, tables.distance_lengths, single, nullptr,
                           tables.distances) &&
         build_small_table(DISTANCE_CLASS_COUNT, tables.distance_lengths, single,
                           DISTANCE_ENTRIES.e, tables.fast_distances);
}
