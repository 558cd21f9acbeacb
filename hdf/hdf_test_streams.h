// Test helper: compressed blocks for HDF files built in tests, as the
// encoder writes them and as it never does (a stream that reaches back into
// the blocks before it), for the tests of the reader and of diff.
#ifndef HDF_HDF_TEST_STREAMS_H_
#define HDF_HDF_TEST_STREAMS_H_

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "codec/codec.h"
#include "codec/test_bit_writer.h"
#include "hdf/hdf.h"
#include "hdf/hdf_test_builder.h"

namespace hdftest {

// A compressed block of `plain`, as the encoder writes it (it never reaches
// before the block's start).
inline TestBlock encoded_block(uint32_t position, const Bytes& plain) {
  Bytes packed(plain.size());
  const uint32_t n =
      compress_block(plain.data(), static_cast<uint32_t>(plain.size()), packed.data());
  EXPECT_NE(n, 0u) << "sample data must compress";
  packed.resize(n);
  TestBlock b;
  b.flag = FLAG_COMPRESSED;
  b.block_type = 1;
  b.memory_position = position;
  b.block_length = static_cast<uint16_t>(plain.size());
  b.force_block_length = true;
  b.payload = packed;
  return b;
}

// A compressed block of `length` (3 to 256) bytes made of one match of the
// byte before the block: its bytes are whatever the blocks before it left
// at window index 8191.
inline TestBlock reach_back_block(uint32_t position, uint32_t length) {
  TestBitWriter w;
  put_single_symbol_block_header(w, 1, 256 + length - 3, 0);  // a match, 1 back
  TestBlock b;
  b.flag = FLAG_COMPRESSED;
  b.block_type = 1;
  b.memory_position = position;
  b.block_length = static_cast<uint16_t>(length);
  b.force_block_length = true;
  b.payload = w.bytes();
  return b;
}


// Files whose compressed streams reach back across blocks, as Tarnpack's
// encoder never writes them: the first block is literals; every block after
// it is one chain of matches of `match_length` bytes, each `distance` bytes
// back in the decoder's window, so that its first `distance` bytes come from
// the blocks before it.
// The tables hold one symbol each, so a match costs only the extra bits of
// its distance. Blocks are `block_length` bytes long and lie back to back
// from `base` in memory, in file order or (descending) in the reverse.
struct ReachBackLayout {
  uint32_t blocks = 100;
  uint32_t block_length = 32758;
  uint32_t match_length = 7;  // 3 to 256
  uint32_t distance = 4102;   // 1 to 8192
  bool descending = false;
  uint32_t base = 0;
  uint8_t block_type = 1;
};

// The first block's bytes: no byte repeats at the distance of a match.
inline uint8_t reach_back_literal(uint32_t i) {
  return static_cast<uint8_t>(i * 131u + (i >> 7));
}

// The bytes the file's blocks expand to, in file order. Each call of the
// decoder writes its bytes from window index 0, so a match at the start of
// a block reads the window index `distance` before it, which holds the byte
// that the block before left at that index.
inline Bytes reach_back_stream(const ReachBackLayout& l) {
  constexpr uint32_t W = DECODER_WINDOW_BYTES;
  Bytes s;
  Bytes window(W, 0), out(l.block_length);
  for (uint32_t k = 0; k < l.blocks; ++k) {
    for (uint32_t i = 0; i < l.block_length; ++i) {
      out[i] = k == 0               ? reach_back_literal(i)
               : i >= l.distance ? out[i - l.distance]
                                 : window[i + W - l.distance];
    }
    for (uint32_t q = l.block_length > W ? l.block_length - W : 0; q < l.block_length; ++q) {
      window[q % W] = out[q];
    }
    s.insert(s.end(), out.begin(), out.end());
  }
  return s;
}

// The memory position of the file's block `k`.
inline uint32_t reach_back_position(const ReachBackLayout& l, uint32_t k) {
  return l.base + (l.descending ? l.blocks - 1 - k : k) * l.block_length;
}

inline std::vector<TestBlock> reach_back_blocks(const ReachBackLayout& l) {
  std::vector<TestBlock> out;
  for (uint32_t k = 0; k < l.blocks; ++k) {
    TestBitWriter w;
    if (k == 0) {
      // Literals: symbols 0 and 1 take 8 bits, the others 9 (code symbol + 2).
      put_full_block_header(w, l.block_length);
      for (uint32_t i = 0; i < l.block_length; ++i) {
        const uint32_t v = reach_back_literal(i);
        if (v < 2) {
          w.put(v, 8);
        } else {
          w.put(v + 2, 9);
        }
      }
    } else {
      // The distance's value is distance - 1; its class c holds values from
      // 2^(c-1) with c - 1 extra bits (class 0: value 0, class 1: value 1).
      const uint32_t value = l.distance - 1;
      uint32_t cls = 0;
      while ((value >> cls) != 0) ++cls;
      const uint32_t matches = (l.block_length + l.match_length - 1) / l.match_length;
      put_single_symbol_block_header(w, matches, 256 + l.match_length - 3, cls);
      for (uint32_t m = 0; m < matches; ++m) {
        if (cls >= 2) w.put(value - (1u << (cls - 1)), cls - 1);
      }
    }
    TestBlock b;
    b.flag = FLAG_COMPRESSED;
    b.block_type = l.block_type;
    b.memory_position = reach_back_position(l, k);
    b.block_length = static_cast<uint16_t>(l.block_length);
    b.force_block_length = true;
    b.payload = w.bytes();
    out.push_back(b);
  }
  return out;
}

// The same memory as plain blocks of the same lengths and positions, in
// ascending memory order: what pack makes of the file's unpacked runs.
inline std::vector<TestBlock> reach_back_plain_blocks(const ReachBackLayout& l) {
  const Bytes s = reach_back_stream(l);
  std::vector<TestBlock> out;
  for (uint32_t j = 0; j < l.blocks; ++j) {
    const uint32_t k = l.descending ? l.blocks - 1 - j : j;  // the file's block at this place
    const auto from = s.begin() + static_cast<std::ptrdiff_t>(k) * l.block_length;
    out.push_back(plain_block(l.block_type, reach_back_position(l, k),
                              Bytes(from, from + l.block_length)));
  }
  return out;
}

}  // namespace hdftest

#endif  // HDF_HDF_TEST_STREAMS_H_
