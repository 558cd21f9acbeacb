/*
 * Builds raw block image names, the type in decimal and the position as at least six lower-case
 * hex digits, and parses names back into those two numbers.
 */
#include "tarnpack/raw_file_name.h"

#include <cstdio>

#include "tarnpack/scan.h"

std::string raw_block_file_name(int32_t block_type, uint32_t position) {
  return numbered_raw_file_name(block_type, position, 1);
}

std::string numbered_raw_file_name(int32_t block_type, uint32_t position, int n) {
  char name[80];
  if (n == 1) {
    // For example, type 3 at 0x10000 gives "hdfbin-3-010000.raw"; %06x pads but never truncates,
    // so 0x1234567 keeps seven digits.
    std::snprintf(name, sizeof name, "hdfbin-%d-%06x.raw", static_cast<int>(block_type),
                  static_cast<unsigned>(position));
  } else {
    std::snprintf(name, sizeof name, "hdfbin-%d-%06x-%d.raw", static_cast<int>(block_type),
                  static_cast<unsigned>(position), n);
  }
  return name;
}

int scan_raw_file_name(const std::string& name, int32_t* block_type, uint32_t* memory_position) {
  static const char PREFIX[] = "hdfbin-";
  // sizeof counts the terminating NUL, hence the minus one.
  if (name.compare(0, sizeof PREFIX - 1, PREFIX) != 0) return 0;
  const char* p = name.c_str() + sizeof PREFIX - 1;
  int64_t type;
  uint32_t position;
  int fits;
  if (!scan_decimal(&p, &type) || !scan_literal(&p, '-') || !scan_hex(&p, &position, &fits)) {
    return 0;
  }
  // "hdfbin-300-0.raw" fails here, since 300 exceeds 255.
  if (type < 0 || type > 255 || !fits) return 0;
  *block_type = static_cast<int32_t>(type);
  *memory_position = position;
  return 1;
}
