/*
 * Reads one number or literal at a C-string cursor as formatted input does: white space is
 * skipped, then a sign and digits are taken while the width allows. Each reader works on a local
 * copy of the cursor and stores it back only on success, so a failed read leaves the caller's
 * position unchanged.
 */
#include "tarnpack/scan.h"

#include <limits>

namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Characters still allowed by `width` after `used` were taken (0 = no limit).
bool room(int width, int used) { return width == 0 || used < width; }

}  // namespace

int scan_literal(const char** cursor, char c) {
  // A '\0' literal never matches, so the cursor cannot step past the string's terminator.
  if (**cursor != c || c == '\0') return 0;
  ++*cursor;
  return 1;
}

int scan_decimal(const char** cursor, int64_t* value, int width) {
  const char* p = *cursor;
  while (is_space(*p)) ++p;
  int used = 0;
  bool negative = false;
  if ((*p == '+' || *p == '-') && room(width, used)) {
    negative = *p == '-';
    ++p;
    ++used;
  }
  const int64_t limit = std::numeric_limits<int64_t>::max();
  int64_t magnitude = 0;
  int digits = 0;
  while (*p >= '0' && *p <= '9' && room(width, used)) {
    int d = *p - '0';
    // Clamps instead of overflowing: with magnitude 922337203685477580 and d = 8, (limit - 8) / 10
    // is 922337203685477579, so the result stays at limit. A negative result is then -limit, never
    // INT64_MIN.
    magnitude = magnitude > (limit - d) / 10 ? limit : magnitude * 10 + d;
    ++p;
    ++used;
    ++digits;
  }
  // A sign alone reads nothing and returns 0.
  if (digits == 0) return 0;
  *value = negative ? -magnitude : magnitude;
  *cursor = p;
  return 1;
}

int scan_hex(const char** cursor, uint32_t* value, int* fits, int width) {
  const char* p = *cursor;
  while (is_space(*p)) ++p;
  int used = 0;
  bool negative = false;
  if ((*p == '+' || *p == '-') && room(width, used)) {
    negative = *p == '-';
    ++p;
    ++used;
  }
  // "0x" counts as a prefix only when a hexadecimal digit follows within the
  // width; otherwise the "0" is the number.
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && hex_digit(p[2]) >= 0 &&
      room(width, used + 2)) {
    p += 2;
    used += 2;
  }
  uint64_t magnitude = 0;
  bool big = false;
  int digits = 0;
  while (hex_digit(*p) >= 0 && room(width, used)) {
    magnitude = (magnitude << 4) | static_cast<uint64_t>(hex_digit(*p));
    // Only the low 32 bits are kept, so the shift never overflows. "100000000" yields 0 with fits
    // 0.
    if (magnitude > 0xFFFFFFFFull) {
      big = true;
      magnitude &= 0xFFFFFFFFull;
    }
    ++p;
    ++used;
    ++digits;
  }
  if (digits == 0) return 0;
  uint32_t v = static_cast<uint32_t>(magnitude);
  *value = negative ? static_cast<uint32_t>(0u - v) : v;
  *fits = big ? 0 : 1;
  *cursor = p;
  return 1;
}
