// Block decoder, plain loop: expands an -lh5- compressed payload one symbol
// and one byte at a time. It is the reference that the fast path in
// decoder_fast.cpp (which provides decompress_block) is tested against.
//
// The payload is a bare bit stream (most significant bit of each byte first,
// multi-bit fields most significant bit first) made of blocks, as many as it
// takes to produce the requested number of bytes. A block is a header (see
// block_header.h) and then its symbols: literal/length codes; a match code
// (256..509, match length code - 253) is followed at once by its distance
// class d and d - 1 extra bits when d >= 2.
//
// Output is produced in runs of at most 8192 bytes through the window, which
// doubles as the match history: every run but the last fills the whole
// window from index 0, so an index at or above the current position still
// holds the byte produced 8192 positions earlier. A match may straddle two
// runs (copy_left carries it over) and may reach back into the bytes of an
// earlier call, since the window is never cleared.
//
// The stream is untrusted. Every table a block header sends is checked
// before use, and a header that cannot be decoded ends the call with 0. A
// table sent as a list of zero lengths is accepted but empty; looking a
// symbol up in it ends the call with 0 too, so symbols are only ever looked
// up in complete codes built from this call's stream. Missing input reads as
// zero bits, which decode as blocks of single symbol 0, so the output is
// always completed and the loop always ends.
#include <cstring>

#include "codec/codec.h"
#include "codec/decoder_internal.h"

DecoderContext default_decoder;

namespace {

// Copies up to `count - r` bytes of the pending match into the window from
// index r on; returns the new r.
uint32_t copy_match(DecoderContext& d, uint32_t r, uint32_t count) {
  while (d.copy_left > 0 && r < count) {
    d.window[r++] = d.window[d.copy_source];
    d.copy_source = (d.copy_source + 1) % WINDOW_SIZE;
    --d.copy_left;
  }
  return r;
}

// Next symbol of a table, or EMPTY_ENTRY for an empty one.
uint32_t decode_from(BitReader& b, const uint32_t* table, uint32_t root) {
  refill_checked(b);
  const uint32_t e = lookup_entry(table, root, b.buf);
  if (e == EMPTY_ENTRY) return e;
  consume(b, entry_bits(e));
  return entry_symbol(e);
}

// Next literal/length symbol; reads a block header first when the current
// block has no symbols left. Sets the failure flag when that header cannot
// be decoded or the literal/length table is empty.
uint32_t decode_symbol(DecoderContext& d) {
  if (d.symbols_left == 0) {
    uint32_t count = 0;
    // A literal/length table that cannot be decoded also ends the call:
    // decoding on with the previous block's table would turn the damage
    // silently into wrong bytes.
    if (!read_block_header(d.bits, d.tables, &count)) {
      d.failed = true;
      return 0;
    }
    d.symbols_left = static_cast<int32_t>(count);
  }
  const uint32_t s = decode_from(d.bits, d.tables.symbols, SYMBOL_TABLE_BITS);
  if (s == EMPTY_ENTRY) {
    d.failed = true;
    return 0;
  }
  // A count of 0 stays negative: the call goes on with this block's codes.
  // It is not decreased further, so it cannot wrap however long the output.
  if (d.symbols_left >= 0) --d.symbols_left;
  return s;
}

// Next distance value, 0 to 8191 (the match starts value + 1 bytes back).
// Sets the failure flag when the distance table is empty.
uint32_t decode_distance(DecoderContext& d) {
  const uint32_t c = decode_from(d.bits, d.tables.distances, SMALL_TABLE_BITS);
  if (c == EMPTY_ENTRY) {
    d.failed = true;
    return 0;
  }
  if (c == 0) return 0;
  return (1u << (c - 1)) + take(d.bits, c - 1);
}

// Writes window indices 0 to count - 1, finishing first any match left over
// from the previous run; `done` is the number of bytes of the call before
// this run. Returns 1, or 0 when the call fails (the window then holds a
// partial run). REQUIRES: 1 <= count <= WINDOW_SIZE.
int decode_run(DecoderContext& d, uint32_t done, uint32_t count) {
  uint32_t r = copy_match(d, 0, count);
  while (r < count) {
    const uint32_t s = decode_symbol(d);
    if (d.failed) return 0;
    if (s < LITERAL_COUNT) {
      d.window[r++] = static_cast<uint8_t>(s);
    } else {
      const uint32_t distance = decode_distance(d);
      if (d.failed) return 0;
      if (distance + 1 > done + r) d.reached_back = true;
      d.copy_left = static_cast<int32_t>(s - MATCH_SYMBOL_OFFSET);
      d.copy_source = (r + WINDOW_SIZE - distance - 1) % WINDOW_SIZE;
      r = copy_match(d, r, count);
    }
  }
  return 1;
}

}  // namespace

int decompress_block_reference_with(DecoderContext& d, const uint8_t* input,
                                    uint32_t input_length, uint8_t* output,
                                    uint32_t output_length) {
  bit_reader_start(d.bits, input, input_length, nullptr);
  d.symbols_left = 0;
  d.copy_left = 0;
  d.copy_source = 0;
  d.failed = false;
  d.reached_back = false;
  // Bytes [0, done) of the output are written.
  uint32_t done = 0;
  while (done < output_length) {
    const uint32_t left = output_length - done;
    const uint32_t run = left < WINDOW_SIZE ? left : WINDOW_SIZE;
    if (!decode_run(d, done, run)) return 0;
    std::memcpy(output + done, d.window, run);
    done += run;
  }
  return 1;
}

int decompress_block_reference(const uint8_t* input, uint32_t input_length, uint8_t* output,
                               uint32_t output_length) {
  return decompress_block_reference_with(default_decoder, input, input_length, output,
                                         output_length);
}
