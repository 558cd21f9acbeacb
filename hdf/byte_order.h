// Big-endian fields of the HDF format: every 16-bit and 32-bit value in a file
// is stored most significant byte first.
#ifndef HDF_BYTE_ORDER_H_
#define HDF_BYTE_ORDER_H_

#include <cstdint>

// Stores the low 16 bits of `value` at p[0..1], high byte first.
inline void put_u16_be(uint8_t* p, uint32_t value) {
  p[0] = static_cast<uint8_t>(value >> 8);
  p[1] = static_cast<uint8_t>(value);
}

// Stores `value` at p[0..3], high byte first.
inline void put_u32_be(uint8_t* p, uint32_t value) {
  p[0] = static_cast<uint8_t>(value >> 24);
  p[1] = static_cast<uint8_t>(value >> 16);
  p[2] = static_cast<uint8_t>(value >> 8);
  p[3] = static_cast<uint8_t>(value);
}

inline uint16_t get_u16_be(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

inline uint32_t get_u32_be(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
}

#endif  // HDF_BYTE_ORDER_H_
