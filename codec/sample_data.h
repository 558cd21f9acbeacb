// Test helper: generated block payloads of the kinds firmware images hold,
// deterministic for a given size and seed.
#ifndef CODEC_SAMPLE_DATA_H_
#define CODEC_SAMPLE_DATA_H_

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "testsupport/test_support.h"

namespace sample_data {

using testsupport::Bytes;

// Words and line ends, now and then with a stray capital letter.
inline Bytes text_like(size_t size, uint32_t seed) {
  static const char* words[] = {"the ",   "block ", "of ",     "receiver ", "data ",
                                "image ", "\r\n",   "header ", "0x00 ",     "segment "};
  Bytes out;
  if (size == 0) return out;
  Bytes r = testsupport::random_bytes(size, seed);
  for (size_t i = 0; out.size() < size; i++) {
    std::string w = words[r[i % size] % 10];
    if (r[(i * 7) % size] < 16) w += static_cast<char>('A' + r[(i * 13) % size] % 26);
    out.insert(out.end(), w.begin(), w.end());
  }
  out.resize(size);
  return out;
}

// Four-byte instruction words from a few opcodes with varying operands, and
// now and then a copy of an earlier stretch (up to 9000 bytes back).
inline Bytes code_like(size_t size, uint32_t seed) {
  Bytes out;
  if (size == 0) return out;
  Bytes r = testsupport::random_bytes(size * 2 + 16, seed);
  size_t k = 0;
  while (out.size() < size) {
    if (k + 4 > r.size()) k = 0;
    uint8_t op = r[k++];
    if (op < 20 && out.size() > 300) {
      size_t from = out.size() - 1 - (r[k] | r[k + 1] << 8) % std::min<size_t>(out.size(), 9000);
      size_t len = 3 + r[k + 2] % 300;
      k += 3;
      for (size_t j = 0; j < len; j++) out.push_back(out[from + j]);
    } else {
      out.push_back(static_cast<uint8_t>(0x20 + op % 8));
      out.push_back(r[k++] & 0x1F);
      out.push_back(0);
      out.push_back(r[k] % 4 == 0 ? r[k + 1] : 0x10);
      k++;
    }
  }
  out.resize(size);
  return out;
}

// Bytes from a small alphabet with a skewed distribution: few matches of
// any length, but Huffman codes shorter than 8 bits.
inline Bytes skewed(size_t size, uint32_t seed) {
  Bytes r = testsupport::random_bytes(size, seed);
  for (auto& b : r) b = static_cast<uint8_t>((b & (b >> 3)) % 23);
  return r;
}

// Stretches of zeros, text, code, skewed bytes and plain noise in turn.
inline Bytes mixed(size_t size, uint32_t seed) {
  Bytes out;
  Bytes r = testsupport::random_bytes(64, seed);
  for (size_t part = 0; out.size() < size; part++) {
    size_t len = 200 + (r[part % 64] << 4);
    Bytes piece;
    switch (part % 5) {
      case 0:
        piece.assign(len, 0);
        break;
      case 1:
        piece = text_like(len, seed + static_cast<uint32_t>(part));
        break;
      case 2:
        piece = code_like(len, seed + static_cast<uint32_t>(part));
        break;
      case 3:
        piece = skewed(len, seed + static_cast<uint32_t>(part));
        break;
      default:
        piece = testsupport::random_bytes(len / 4, seed + static_cast<uint32_t>(part));
        break;
    }
    out.insert(out.end(), piece.begin(), piece.end());
  }
  out.resize(size);
  return out;
}

struct Kind {
  const char* name;
  Bytes (*make)(size_t size, uint32_t seed);
};

inline Bytes zeros(size_t size, uint32_t) { return Bytes(size, 0); }
inline Bytes one_value(size_t size, uint32_t seed) {
  return Bytes(size, static_cast<uint8_t>(0x41 + seed % 50));
}

// The kinds that compress, for round trips and the independent extractor.
inline const std::vector<Kind>& compressible_kinds() {
  static const std::vector<Kind> kinds = {
      {"zeros", zeros},    {"one_value", one_value}, {"text", text_like},
      {"code", code_like}, {"skewed", skewed},       {"mixed", mixed},
  };
  return kinds;
}

}  // namespace sample_data

#endif  // CODEC_SAMPLE_DATA_H_
