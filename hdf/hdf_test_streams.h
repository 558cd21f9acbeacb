// Test helper: compressed blocks for HDF files built in tests, as the
// encoder writes them and as it never does (a stream that reaches back into
// the blocks before it), for the tests of the reader and of diff.
#ifndef HDF_HDF_TEST_STREAMS_H_
#define HDF_HDF_TEST_STREAMS_H_

#include <gtest/gtest.h>

#include <cstdint>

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

}  // namespace hdftest

#endif  // HDF_HDF_TEST_STREAMS_H_
