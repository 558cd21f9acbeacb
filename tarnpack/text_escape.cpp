#include "tarnpack/text_escape.h"

#include <cstdio>

namespace {

// The length of the valid UTF-8 sequence at text[i], or 0 when the byte
// there does not begin one (overlong forms, surrogates and values past
// U+10FFFF are not valid).
size_t utf8_length(const std::string& text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char c = byte(i);
  size_t n;
  unsigned long value;
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    value = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    value = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    value = c & 0x07;
  } else {
    return 0;
  }
  if (i + n > text.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    value = value << 6 | (byte(i + k) & 0x3F);
  }
  if ((n == 3 && (value < 0x800 || (value >= 0xD800 && value <= 0xDFFF))) ||
      (n == 4 && (value < 0x10000 || value > 0x10FFFF))) {
    return 0;
  }
  return n;
}

}  // namespace

namespace {

// Whether `c` can stand as it is in element content and in a quoted
// attribute value: printable ASCII but for the five that markup uses, and
// the line feed (a tooltip's line break).
bool plain_html(unsigned char c) {
  return (c >= 0x20 && c < 0x7F && c != '&' && c != '<' && c != '>' && c != '"' && c != '\'') ||
         c == '\n';
}

}  // namespace

std::string html_text(const std::string& text) {
  // Most texts (numbers, file names of raw images) need nothing done.
  size_t i = 0;
  while (i < text.size() && plain_html(static_cast<unsigned char>(text[i]))) ++i;
  if (i == text.size()) return text;
  std::string out(text, 0, i);
  out.reserve(text.size() + 16);
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const size_t n = utf8_length(text, i);
    char ref[16];
    if (n == 0 || (c < 0x20 && c != '\n') || c == 0x7F) {
      std::snprintf(ref, sizeof ref, "&#x%02X;", c);
      out += ref;
      ++i;
      continue;
    }
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out.append(text, i, n);
    }
    i += n;
  }
  return out;
}

std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const size_t n = utf8_length(text, i);
    char esc[16];
    if (n == 0 || c < 0x20 || c == 0x7F || c == '<' || c == '>' || c == '&') {
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
      ++i;
      continue;
    }
    if (c == '"' || c == '\\') out += '\\';
    out.append(text, i, n);
    i += n;
  }
  out += '"';
  return out;
}
