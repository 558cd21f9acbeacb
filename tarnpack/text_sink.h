// Text on its way out in pieces: a page or a JSON file is handed to its
// byte writer (an output file, or standard output) as it is made, about
// 64 KiB at a time, never held whole.
#ifndef TARNPACK_TEXT_SINK_H_
#define TARNPACK_TEXT_SINK_H_

#include <charconv>
#include <cstddef>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>

#include "tarnpack/byte_writer.h"

struct TextSink {
  explicit TextSink(ByteWriter writer) : put(std::move(writer)) {}

  ByteWriter put;    // where the text goes
  std::string text;  // made and not yet written
  int ok = 1;        // 0 once a write failed; what follows is dropped

  TextSink& append(const char* p, size_t n);
  TextSink& operator<<(const std::string& s) { return append(s.data(), s.size()); }
  TextSink& operator<<(const char* s) { return append(s, std::strlen(s)); }
  // Integers in decimal, as printf writes them.
  template <typename T, typename = std::enable_if_t<std::is_integral_v<T>>>
  TextSink& operator<<(T value) {
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return append(digits, static_cast<size_t>(end - digits));
  }
  // Writes what is made. Returns `ok`.
  int flush();
};

#endif  // TARNPACK_TEXT_SINK_H_
