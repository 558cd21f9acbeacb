// Number fields read the way formatted input reads them, for the option
// grammar and the raw block image file names:
//   decimal (%d): leading white space skipped, an optional sign, then digits;
//   hex (%x):     leading white space skipped, an optional sign, an optional
//                 "0x", then hexadecimal digits of either case;
// a width limits the characters taken after the white space (sign and "0x"
// included). Reading stops at the first character that does not fit; what
// follows is left to the caller. The cursor advances only on success.
#ifndef TARNPACK_SCAN_H_
#define TARNPACK_SCAN_H_

#include <cstdint>

// Reads a decimal number at *cursor. Returns 1 and sets *value (saturated at
// the int64 range) on success, 0 if no digit could be read.
int scan_decimal(const char** cursor, int64_t* value, int width = 0);

// Reads a hexadecimal number at *cursor. Returns 1 on success, 0 if no digit
// could be read. *value is the number as a 32-bit field receives it (a minus
// sign negates modulo 2^32); *fits is 0 when the digits name a number above
// 0xFFFFFFFF, which no 32-bit field can hold.
int scan_hex(const char** cursor, uint32_t* value, int* fits, int width = 0);

// Matches one literal character at *cursor; advances and returns 1 if equal.
int scan_literal(const char** cursor, char c);

#endif  // TARNPACK_SCAN_H_
