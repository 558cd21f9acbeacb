// Text from a file or a command line, made safe to stand in a web page or
// in a JSON string: names and reasons can never add markup, script or
// structure, and bytes that are not UTF-8 show as their code instead of
// making the output invalid.
#ifndef TARNPACK_TEXT_ESCAPE_H_
#define TARNPACK_TEXT_ESCAPE_H_

#include <string>

// For element content and quoted attribute values: & < > " ' as character
// references; control characters but the line feed, DEL and bytes that are
// not UTF-8 as &#xNN; (the byte's own value).
std::string html_text(const std::string& text);

// A JSON string with its quotes: " and \ after a backslash; < > & (so that
// the text cannot close a script or markup it is pasted into), control
// characters, DEL and bytes that are not UTF-8 as \u00NN (the byte's own
// value, so a reader sees the character of that code).
std::string json_string(const std::string& text);

#endif  // TARNPACK_TEXT_ESCAPE_H_
