// Text from a file or a command line, made safe to stand in a web page or
// in a JSON string: names and reasons can never add markup, script or
// structure, and bytes that are not UTF-8 show as their code instead of
// making the output invalid.
#ifndef TARNPACK_TEXT_ESCAPE_H_
#define TARNPACK_TEXT_ESCAPE_H_

#include <string>

// For element content and quoted attribute values: & < > " ' as character
// references, control characters but the line feed and bytes that are not
// UTF-8 as &#xNN;.
std::string html_text(const std::string& text);

// A JSON string with its quotes: " \ and control characters escaped, "<"
// as \u003c, bytes that are not UTF-8 as \u00NN (the byte's own value).
std::string json_string(const std::string& text);

// "0x" and at least `digits` (at most 16) upper-case hexadecimal digits.
std::string hex_text(unsigned long long value, int digits);

// Numbers appended to text by hand rather than by formatted output, the
// same characters as printf's: at least `digits` (at most 16) upper-case
// hexadecimal digits ("%0*llX"), and a signed decimal ("%lld"). Reports and
// pages write thousands of them.
void append_hex(std::string& text, unsigned long long value, int digits);
void append_decimal(std::string& text, long long value);

#endif  // TARNPACK_TEXT_ESCAPE_H_
