/*
 * Points a BitReader at the input, copies the input's last bytes into a zero-padded tail when one
 * is given, and fills the bit buffer before the first read.
 */
#include "codec/bit_reader.h"

void bit_reader_start(BitReader& r, const uint8_t* input, uint32_t length, InputTail* tail) {
  r = BitReader{};
  r.in = input;
  r.end = input + length;
  if (tail != nullptr) {
    std::memset(tail->bytes, 0, sizeof tail->bytes);
    // Input byte end - k becomes tail byte TAIL_COPY - k.
    const uint32_t kept = length < TAIL_COPY ? length : TAIL_COPY;
    if (kept > 0) std::memcpy(tail->bytes + TAIL_COPY - kept, input + length - kept, kept);
    r.tail = tail->bytes;
    // An input shorter than 8 bytes is read from the tail copy from the very start.
    bit_reader_use_tail(r);
  }
  refill_checked(r);
}
