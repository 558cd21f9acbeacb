// Numbers as text, written by hand rather than by formatted output but with
// the characters printf gives: reports, pages and JSON files write
// thousands of them. Tarnpack's one home of hexadecimal text.
#ifndef TARNPACK_NUMBER_TEXT_H_
#define TARNPACK_NUMBER_TEXT_H_

#include <string>

// "0x" and at least `digits` (at most 16) upper-case hexadecimal digits.
std::string hex_text(unsigned long long value, int digits);

// Appended to `text`: at least `digits` (at most 16) upper-case hexadecimal
// digits ("%0*llX"), and a signed decimal ("%lld").
void append_hex(std::string& text, unsigned long long value, int digits);
void append_decimal(std::string& text, long long value);

#endif  // TARNPACK_NUMBER_TEXT_H_
