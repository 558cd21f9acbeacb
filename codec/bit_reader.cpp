#include "codec/bit_reader.h"

#include <cassert>

BitReader bit_reader = {};

void bit_reader_start(const uint8_t* input, uint32_t length) {
  bit_reader.input_cursor = input;
  bit_reader.input_left = length;
  bit_reader.bit_window = 0;
  bit_reader.pending_byte = 0;
  bit_reader.pending_count = 0;
  refill_bits(16);
}

void refill_bits(uint32_t n) {
  assert(n <= 16);
  BitReader& r = bit_reader;
  // Shift in 32 bits so that n = 16 empties the window without an
  // out-of-range shift of a 16-bit value.
  uint32_t window = (static_cast<uint32_t>(r.bit_window) << n) & 0xFFFFu;
  // Whole pending bytes go in first; each time the pending byte runs dry the
  // next input byte (or a zero byte past the end of the input) replaces it.
  while (n > r.pending_count) {
    n -= r.pending_count;
    window |= (static_cast<uint32_t>(r.pending_byte) << n) & 0xFFFFu;
    if (r.input_left > 0) {
      r.pending_byte = *r.input_cursor++;
      --r.input_left;
    } else {
      r.pending_byte = 0;
    }
    r.pending_count = 8;
  }
  r.pending_count -= n;
  window |= static_cast<uint32_t>(r.pending_byte) >> r.pending_count;
  r.bit_window = static_cast<uint16_t>(window);
}

uint32_t take_bits(uint32_t n) {
  assert(n <= 16);
  uint32_t bits = static_cast<uint32_t>(bit_reader.bit_window) >> (16 - n);
  refill_bits(n);
  return bits;
}
