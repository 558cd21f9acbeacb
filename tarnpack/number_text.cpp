/*
 * Formats numbers as hexadecimal or decimal text in small stack buffers, then copies or appends
 * them once. hex_text and append_hex share hex_digits_before, which fills a buffer from its end so
 * the digits need no reversing.
 */
#include "tarnpack/number_text.h"

#include <charconv>

namespace {

// Writes the digits of `value` (at least `digits`, at most 16) backwards
// from `end`; returns where they begin.
char* hex_digits_before(char* end, unsigned long long value, int digits) {
  char* p = end;
  // Sixteen digits is what the callers' buffers hold, enough for any 64-bit value.
  if (digits > 16) digits = 16;
  do {
    *--p = "0123456789ABCDEF"[value & 0xF];
    value >>= 4;
    --digits;
  } while (value != 0 || digits > 0);
  return p;
}

}  // namespace

std::string hex_text(unsigned long long value, int digits) {
  // Two characters for "0x" before up to 16 digits.
  char text[2 + 16];
  char* const end = text + sizeof text;
  char* p = hex_digits_before(end, value, digits);
  *--p = 'x';
  *--p = '0';
  return std::string(p, end);
}

void append_hex(std::string& text, unsigned long long value, int digits) {
  char digits_text[16];
  char* const end = digits_text + sizeof digits_text;
  const char* const p = hex_digits_before(end, value, digits);
  text.append(p, static_cast<size_t>(end - p));
}

void append_decimal(std::string& text, long long value) {
  char digits_text[24];
  // Twenty-four characters hold any 64-bit long long, whose longest text is 20 characters with its
  // sign.
  const auto end = std::to_chars(digits_text, digits_text + sizeof digits_text, value).ptr;
  text.append(digits_text, static_cast<size_t>(end - digits_text));
}
