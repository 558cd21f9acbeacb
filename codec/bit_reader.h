// Bit reader for compressed block payloads, most significant bit first.
//
// The stream is the input bytes followed by an endless run of zero bits, so
// a truncated payload reads as zeros and no byte past the given length is
// ever fetched. Bits sit at the top of a 64-bit buffer: `count` valid bits,
// and below them zero bits or already the next bits of the stream.
//
// Two ways to top the buffer up: refill_checked() fetches one byte at a time
// and never reads past the input; the decoder's fast loop loads 8 bytes at
// once while at least 8 are left (see bit_reader_load8). Near the end of the
// input the reader can move into a zero-padded copy of the last input bytes
// (InputTail), which reads exactly like the input followed by zero bits, so
// that 8-byte loads keep working to the end of the stream.
#ifndef CODEC_BIT_READER_H_
#define CODEC_BIT_READER_H_

#include <cstdint>
#include <cstring>

// Valid bits the buffer holds at least after a refill.
constexpr uint32_t REFILL_BITS = 56;

// The last TAIL_COPY input bytes followed by TAIL_ZEROS zero bytes.
constexpr uint32_t TAIL_COPY = 16;
constexpr uint32_t TAIL_ZEROS = 32;
struct InputTail {
  uint8_t bytes[TAIL_COPY + TAIL_ZEROS];
};

struct BitReader {
  uint64_t buf = 0;              // next bits, the next one in bit 63
  uint32_t count = 0;            // valid bits at the top of buf
  const uint8_t* in = nullptr;   // next input byte to fetch
  const uint8_t* end = nullptr;  // end of the input (or of the tail copy)
  uint8_t* tail = nullptr;       // tail copy not yet in use, or null
};

// Starts reading `length` bytes at `input` (null allowed when `length` is
// 0) and fills the buffer. With `tail` given, the last input bytes are
// copied into it for bit_reader_use_tail, and a short input is read from the
// copy from the start.
void bit_reader_start(BitReader& r, const uint8_t* input, uint32_t length, InputTail* tail);

// Moves the reader into the tail copy once fewer than 8 input bytes are
// left; the bits it reads do not change.
inline void bit_reader_use_tail(BitReader& r) {
  if (r.tail != nullptr && r.end - r.in < 8) {
    r.in = r.tail + (TAIL_COPY - static_cast<uint32_t>(r.end - r.in));
    r.end = r.tail + TAIL_COPY + TAIL_ZEROS;
    r.tail = nullptr;
  }
}

inline uint64_t load_be64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return __builtin_bswap64(v);
}

// Tops the buffer up to at least REFILL_BITS valid bits, one byte at a time.
inline void refill_checked(BitReader& r) {
  while (r.count < REFILL_BITS) {
    const uint64_t byte = r.in < r.end ? *r.in++ : 0;
    r.buf |= byte << (REFILL_BITS - r.count);
    r.count += 8;
  }
}

// Input bytes one bit_reader_load8 moves on at most: (63 - count) / 8.
constexpr uint32_t MAX_REFILL_BYTES = 7;

// The 8-byte refill of the fast loop, without a branch: afterwards 56 to 63
// bits are valid. REQUIRES: at least 8 bytes left at r.in.
// Only the low 8 bits of `count` are read: the fast loop takes whole table
// entries off it, whose code length sits in their low bits.
inline void bit_reader_load8(uint64_t& buf, uint32_t& count, const uint8_t*& in) {
  buf |= load_be64(in) >> (count & 63);
  in += 7 - ((count >> 3) & 7);
  count |= REFILL_BITS;
}

// The next 16 bits of the stream.
inline uint32_t peek16(const BitReader& r) { return static_cast<uint32_t>(r.buf >> 48); }

// Drops the next `n` bits. REQUIRES: n <= r.count.
inline void consume(BitReader& r, uint32_t n) {
  r.buf <<= n;
  r.count -= n;
}

// Returns the next `n` bits as a number (0 when n is 0) and consumes them.
// REQUIRES: n <= 16 and n <= r.count.
inline uint32_t take(BitReader& r, uint32_t n) {
  const uint32_t v = static_cast<uint32_t>((r.buf >> 1) >> (63 - n));
  consume(r, n);
  return v;
}

#endif  // CODEC_BIT_READER_H_
