// Appending n zero bytes to a message multiplies the CRC register by x^(8n)
// modulo the polynomial: a linear map over GF(2), kept as a 32x32 bit
// matrix (one 32-bit column per input bit). The map for 2^k zero bits is
// the square of the one for 2^(k-1), so the register of A is carried past
// the length of B in O(log n) squarings; the register of B, computed from a
// zero start, is then added (XOR). The pre- and post-inversion of the
// CRC-32 cancel out in this sum.
#include "hdf/crc32_combine.h"

namespace {

constexpr uint32_t REFLECTED_POLYNOMIAL = 0xEDB88320u;

uint32_t times(const uint32_t* matrix, uint32_t vector) {
  uint32_t sum = 0;
  for (int i = 0; vector != 0; ++i, vector >>= 1) {
    if (vector & 1) sum ^= matrix[i];
  }
  return sum;
}

void square(uint32_t* result, const uint32_t* matrix) {
  for (int i = 0; i < 32; ++i) result[i] = times(matrix, matrix[i]);
}

}  // namespace

uint32_t crc32_combine(uint32_t crc_a, uint32_t crc_b, uint64_t length_b) {
  if (length_b == 0) return crc_a;
  // The map for one zero bit: a shift right, and the polynomial when the bit
  // shifted out was 1.
  uint32_t odd[32];
  odd[0] = REFLECTED_POLYNOMIAL;
  for (int i = 1; i < 32; ++i) odd[i] = 1u << (i - 1);
  uint32_t even[32];
  square(even, odd);  // two zero bits
  square(odd, even);  // four zero bits
  // Each pass squares once more: first for one zero byte (8 bits), then 2,
  // 4, ... bytes, applied where length_b has a bit set.
  for (;;) {
    square(even, odd);
    if (length_b & 1) crc_a = times(even, crc_a);
    length_b >>= 1;
    if (length_b == 0) break;
    square(odd, even);
    if (length_b & 1) crc_a = times(odd, crc_a);
    length_b >>= 1;
    if (length_b == 0) break;
  }
  return crc_a ^ crc_b;
}
