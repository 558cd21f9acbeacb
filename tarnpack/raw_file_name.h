// Names of raw block image files: "hdfbin-<type>-<position>.raw", the block
// type in decimal and the memory position of the first byte in lower-case
// hexadecimal of at least six digits (hdfbin-3-010000.raw). Unpack writes
// them; pack reads them back through the pattern "hdfbin-%d-%x.raw".
#ifndef TARNPACK_RAW_FILE_NAME_H_
#define TARNPACK_RAW_FILE_NAME_H_

#include <cstdint>
#include <string>

// "hdfbin-%d-%06x.raw".
std::string raw_block_file_name(int32_t block_type, uint32_t position);

// The name of the n-th run of one type that starts at one position within
// an unpack job: the plain name for n = 1, "hdfbin-%d-%06x-<n>.raw" after.
std::string numbered_raw_file_name(int32_t block_type, uint32_t position, int n);

// Reads a raw block image file name: the name begins with the lower-case
// "hdfbin-", a decimal block type, a dash and a hexadecimal memory
// position; what follows the position is not examined. Returns 1 and sets
// both numbers when the name counts; a block type outside 0..255 or a
// position above 32 bits does not count.
int scan_raw_file_name(const std::string& name, int32_t* block_type, uint32_t* memory_position);

#endif  // TARNPACK_RAW_FILE_NAME_H_
