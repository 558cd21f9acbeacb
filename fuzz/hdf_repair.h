// Repairs for fuzzed HDF images, so that mutated images get past the
// header and block checksums to what lies behind them. Shared by the fuzz
// targets that read HDF files.
#ifndef FUZZ_HDF_REPAIR_H_
#define FUZZ_HDF_REPAIR_H_

#include <cstdint>

#include "hdf/byte_order.h"
#include "hdf/checksum.h"

// Sets the data length to the image's size and recomputes the header
// checksum.
inline void repair_header(uint8_t* image, uint32_t length) {
  if (length < 2) return;
  uint32_t header_length = get_u16_be(image);
  if ((header_length != 12 && header_length != 18) || length < header_length + 2) return;
  put_u32_be(image + header_length - 2, length - header_length - 2);
  crc16_set(0);
  put_u16_be(image + 2, crc16_update(image + 4, header_length - 2));
}

// Recomputes the checksum of every block that lies inside the image.
inline void repair_block_checksums(uint8_t* image, uint32_t length) {
  if (length < 2) return;
  uint32_t header_length = get_u16_be(image);
  if (header_length != 12 && header_length != 18) return;
  for (uint64_t position = header_length + 2; position + 12 <= length;) {
    uint32_t next_offset = get_u16_be(image + position);
    if (next_offset < 10 || position + next_offset + 2 > length) return;
    crc16_set(0);
    put_u16_be(image + position + 2, crc16_update(image + position + 4, next_offset - 2));
    position += next_offset + 2;
  }
}

#endif  // FUZZ_HDF_REPAIR_H_
