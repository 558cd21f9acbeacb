// Block decoder internals, visible to the tests: the process-wide window and
// tables and the steps of decompress_block.
#ifndef CODEC_DECODER_INTERNAL_H_
#define CODEC_DECODER_INTERNAL_H_

#include <cstdint>

#include "codec/decode_table.h"
#include "codec/format.h"

// Lookup widths of the literal/length table and of the two small tables.
constexpr uint32_t SYMBOL_TABLE_BITS = 12;
constexpr uint32_t SMALL_TABLE_BITS = 8;
static_assert(SYMBOL_COUNT <= MAX_TABLE_SYMBOLS, "tree links cover it");
// Node numbers of the small tables stay below the literal/length ones.
static_assert(2 * LENGTH_CODE_COUNT - 1 <= SYMBOL_COUNT, "node ranges");

// Output history, zero at program start, never cleared: each call writes it
// from index 0 up, one run of at most WINDOW_SIZE bytes at a time.
extern uint8_t window[WINDOW_SIZE];

// Lengths and lookup entries of the literal/length table, and of the two
// small tables, which take turns in one pair of arrays: the length-code
// table is only needed until the literal/length lengths are read.
extern uint8_t symbol_lengths[SYMBOL_COUNT];
extern uint16_t symbol_lookup[1u << SYMBOL_TABLE_BITS];
extern uint8_t small_lengths[LENGTH_CODE_COUNT];
extern uint16_t small_lookup[1u << SMALL_TABLE_BITS];

// Starts a new stream: resets the bit reader and the block and match
// counters. The window and the tables keep their content.
void decoder_start(const uint8_t* input, uint32_t input_length);

// Writes window indices 0 to count - 1, finishing first any match left over
// from the previous run. Returns 1, or 0 when a block header held a code
// table that cannot be decoded (the window then holds a partial run).
// REQUIRES: 1 <= count <= WINDOW_SIZE.
int decode_run(uint32_t count);

// Next literal/length symbol; reads a block header first when the current
// block has no symbols left. Sets the failure flag and returns 0 when that
// header holds a table that cannot be decoded or the literal/length table is
// empty (sent as zero lengths only).
uint32_t decode_symbol();

// Next distance value, 0 to 8191 (the match starts value + 1 bytes back).
// Sets the failure flag and returns 0 when the distance table is empty.
uint32_t decode_distance();

// Reads a small-lengths list (length-code or distance lengths) of an
// alphabet of `n` symbols with a `width`-bit count into small_lengths and
// builds small_lookup. `zero_run_index` is the number of lengths after which
// a 2-bit zero run follows, or NO_ZERO_RUN. Returns 1, or 0 for a list that
// cannot be decoded. A list of zero lengths only is accepted as an empty
// table.
int read_small_lengths(uint32_t n, uint32_t width, uint32_t zero_run_index);

// Reads the literal/length lengths with the length-code table and builds the
// literal/length table. Returns 1, or 0 for a list that cannot be decoded.
int read_symbol_lengths();

// decompress_block done with the plain steps above, one symbol and one byte
// at a time: the reference that the fast path in decoder_fast.cpp must match
// in result, output and the window it leaves behind.
int decompress_block_reference(const uint8_t* input, uint32_t input_length,
                               uint8_t* output, uint32_t output_length);

#endif  // CODEC_DECODER_INTERNAL_H_
