// Decode tables for canonical prefix codes whose code lengths (0 to 16 bits
// per symbol) arrive in the stream.
//
// A table of root width b starts with 2^b packed entries indexed by the next
// b bits of the stream. An entry holds a symbol together with the number of
// bits its code takes, so a code of up to b bits is decoded with one access.
// The codes longer than b bits that share their first b bits continue in a
// subtable stored behind the root entries: the root entry names its offset
// and index width w (the longest such code minus b), and the subtable entry
// indexed by the next w bits holds the symbol and its full code length.
//
// A table built from a list of zero lengths only holds no code at all: every
// root entry is EMPTY_ENTRY, and a decoder that meets it ends the call.
#ifndef CODEC_DECODE_TABLE_H_
#define CODEC_DECODE_TABLE_H_

#include <cstdint>

#include "codec/format.h"

// Entry layout: code length (or subtable index width) in bits 0-7, symbol
// (or subtable offset) in bits 16-29, SUBTABLE_ENTRY for a subtable link.
// The length needs no extraction before a shift (no length reaches 64), and
// in the literal/length table every entry below LITERAL_ENTRY_LIMIT is a
// literal, so one compare tells a literal from a match, a link or an empty
// table.
constexpr uint32_t ENTRY_SYMBOL_SHIFT = 16;
constexpr uint32_t SUBTABLE_ENTRY = 1u << 31;
// Takes the subtable path, where the decoders tell it apart.
constexpr uint32_t EMPTY_ENTRY = SUBTABLE_ENTRY | (1u << 30);
constexpr uint32_t LITERAL_ENTRY_LIMIT = static_cast<uint32_t>(LITERAL_COUNT)
                                         << ENTRY_SYMBOL_SHIFT;

constexpr uint32_t make_entry(uint32_t symbol, uint32_t bits) {
  return symbol << ENTRY_SYMBOL_SHIFT | bits;
}
constexpr uint32_t entry_symbol(uint32_t e) { return (e >> ENTRY_SYMBOL_SHIFT) & 0x3FFF; }
constexpr uint32_t entry_bits(uint32_t e) { return e & 0xFF; }

// Entries a table of `n` symbols with root width `b` may need for any
// complete code of up to MAX_CODE_LENGTH bits: the root entries and the
// subtables. A subtable of index width w comes from a complete subtree of
// depth w, which has at least w + 1 leaves, so at most ceil(n / (w + 1))
// subtables of the widest width 16 - b fit (narrower ones use fewer entries
// per symbol).
constexpr uint32_t decode_table_capacity(uint32_t n, uint32_t b) {
  return (1u << b) +
         ((n + MAX_CODE_LENGTH - b) / (MAX_CODE_LENGTH - b + 1)) * (1u << (MAX_CODE_LENGTH - b));
}

// Builds the entries for the n code lengths at `lengths`, assigning
// canonical codes: within one length the symbols take consecutive codes in
// increasing symbol order, and all codes of one length lie, left-aligned,
// above those of every shorter length. The entry of symbol s with a code of
// L bits is make_entry(s, L), or symbol_entries[s] + L when symbol_entries
// is given (a table whose entries carry more than the symbol; bits 0-7 of
// symbol_entries[s] plus L must stay below 64, and bits 30-31 clear).
// The lengths are untrusted. Returns 1 when they form a complete prefix code
// and when every length is 0 (then every root entry is EMPTY_ENTRY); returns
// 0 and writes nothing when any length is above 16 or the code is over-full
// or incomplete.
// REQUIRES: 1 <= n <= SYMBOL_COUNT, 1 <= b <= 15, `entries` holds
// decode_table_capacity(n, b) entries.
int build_decode_table(uint32_t n, const uint8_t* lengths, uint32_t b, uint32_t* entries,
                       const uint32_t* symbol_entries = nullptr);

// Fills the root entries with one entry, a symbol coded with no bits
// (make_entry(symbol, 0), or the symbol's entry in a table that carries
// more).
void set_single_symbol_table(uint32_t entry, uint32_t b, uint32_t* entries);

// The entry for the code at the top of `bits` (the next 64 stream bits, of
// which at least the code's length are valid): a symbol entry, or
// EMPTY_ENTRY. Subtable links are followed.
inline uint32_t lookup_entry(const uint32_t* entries, uint32_t b, uint64_t bits) {
  uint32_t e = entries[bits >> (64 - b)];
  if ((e & SUBTABLE_ENTRY) != 0 && e != EMPTY_ENTRY) {
    e = entries[entry_symbol(e) + ((bits << b) >> (64 - entry_bits(e)))];
  }
  return e;
}

#endif  // CODEC_DECODE_TABLE_H_
