// Bit reader for compressed block payloads: a plain most-significant-bit-first
// reader that always shows the next 16 bits of the stream. The stream is the
// input bytes followed by an endless run of zero bits, so a truncated payload
// reads as zeros and no byte past the given length is ever fetched.
//
// There is one reader per process; a decode runs to completion before the
// next one starts (not reentrant).
#ifndef CODEC_BIT_READER_H_
#define CODEC_BIT_READER_H_

#include <cstdint>

struct BitReader {
  uint16_t bit_window;     // next 16 unread bits; the next bit is bit 15
  uint8_t pending_byte;    // last byte fetched from the input
  uint32_t pending_count;  // low bits of pending_byte not yet in bit_window
  const uint8_t* input_cursor;  // next input byte to fetch
  uint32_t input_left;          // input bytes not yet fetched
};

// The process-wide reader. Decoders read `bit_reader.bit_window` directly to
// look symbols up; only the functions below change it.
extern BitReader bit_reader;

// Starts reading `length` bytes at `input`; afterwards bit_window holds the
// first 16 bits of the stream. `input` may be null when `length` is 0.
void bit_reader_start(const uint8_t* input, uint32_t length);

// Drops the top `n` bits of bit_window and shifts in the next `n` bits.
// REQUIRES: n <= 16.
void refill_bits(uint32_t n);

// Returns the top `n` bits of bit_window as a number (0 when n is 0) and
// consumes them. REQUIRES: n <= 16.
uint32_t take_bits(uint32_t n);

#endif  // CODEC_BIT_READER_H_
