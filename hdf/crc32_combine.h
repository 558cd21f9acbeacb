// Joining two CRC-32/ISO-HDLC values: the CRC-32 of A followed by B from the
// CRC-32 of A, the CRC-32 of B and the length of B. Pack takes the CRC-32
// of the blocks as they go out and writes the header, which comes first in
// the file, last.
#ifndef HDF_CRC32_COMBINE_H_
#define HDF_CRC32_COMBINE_H_

#include <cstdint>

uint32_t crc32_combine(uint32_t crc_a, uint32_t crc_b, uint64_t length_b);

#endif  // HDF_CRC32_COMBINE_H_
