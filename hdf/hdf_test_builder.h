// Test helper: builds HDF file images field by field, with correct checksums
// unless a test overrides them, so that tests can damage one field at a time;
// the example file and its report, a compressed sample, and reading an image
// back.
#ifndef HDF_HDF_TEST_BUILDER_H_
#define HDF_HDF_TEST_BUILDER_H_

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hdf/byte_order.h"
#include "hdf/checksum.h"
#include "hdf/hdf_image.h"

namespace hdftest {

using Bytes = std::vector<uint8_t>;

struct TestBlock {
  uint8_t flag = 0x00;
  uint8_t block_type = 1;
  uint16_t block_length = 0;            // defaults to the payload size when 0 and not forced
  bool force_block_length = false;      // keep block_length even if 0
  uint32_t memory_position = 0;
  Bytes payload;                        // stored payload
  std::optional<uint16_t> next_offset;  // default: payload size + 10
  std::optional<uint16_t> checksum;     // default: the correct CRC-16
};

// A plain block of `data` at `position`.
inline TestBlock plain_block(uint8_t type, uint32_t position, const Bytes& data) {
  TestBlock b;
  b.block_type = type;
  b.memory_position = position;
  b.payload = data;
  b.block_length = static_cast<uint16_t>(data.size());
  b.force_block_length = true;
  return b;
}

inline Bytes block_bytes(const TestBlock& b) {
  uint16_t length = b.force_block_length || b.block_length != 0
                        ? b.block_length
                        : static_cast<uint16_t>(b.payload.size());
  uint16_t next = b.next_offset ? *b.next_offset : static_cast<uint16_t>(b.payload.size() + 10);
  Bytes out(12 + b.payload.size());
  put_u16_be(&out[0], next);
  out[4] = b.flag;
  out[5] = b.block_type;
  put_u16_be(&out[6], length);
  put_u32_be(&out[8], b.memory_position);
  std::copy(b.payload.begin(), b.payload.end(), out.begin() + 12);
  uint16_t crc = 0;
  if (b.checksum) {
    crc = *b.checksum;
  } else {
    // Checksum over the bytes from offset 4 that the next offset covers,
    // as far as they exist in this block.
    size_t covered = next >= 2 ? next - 2u : 0u;
    if (covered > out.size() - 4) covered = out.size() - 4;
    crc16_set(0);
    crc = crc16_update(out.data() + 4, static_cast<uint32_t>(covered));
  }
  put_u16_be(&out[2], crc);
  return out;
}

struct TestHeader {
  uint16_t header_length = 18;
  uint16_t model_type = 3;
  uint16_t system_id1_high = 0x0000, system_id1_low = 0x0000;
  uint16_t system_id2_high = 0xFFFF, system_id2_low = 0xFFFF;
  std::optional<uint16_t> number_of_blocks;  // default: the number of blocks
  std::optional<uint32_t> data_length;       // default: bytes of all blocks
  std::optional<uint16_t> checksum;          // default: the correct CRC-16
};

inline Bytes hdf_bytes(const TestHeader& h, const std::vector<TestBlock>& blocks) {
  Bytes data;
  for (const auto& b : blocks) {
    Bytes bb = block_bytes(b);
    data.insert(data.end(), bb.begin(), bb.end());
  }
  uint16_t count = h.number_of_blocks ? *h.number_of_blocks : static_cast<uint16_t>(blocks.size());
  uint32_t data_length = h.data_length ? *h.data_length : static_cast<uint32_t>(data.size());
  Bytes out(h.header_length == 12 ? 14 : 20);
  put_u16_be(&out[0], h.header_length);
  put_u16_be(&out[4], h.model_type);
  if (h.header_length == 12) {
    put_u16_be(&out[6], h.system_id1_high);
    put_u16_be(&out[8], count);
    put_u32_be(&out[10], data_length);
  } else {
    put_u16_be(&out[6], count);
    put_u16_be(&out[8], h.system_id1_high);
    put_u16_be(&out[10], h.system_id1_low);
    put_u16_be(&out[12], h.system_id2_high);
    put_u16_be(&out[14], h.system_id2_low);
    put_u32_be(&out[16], data_length);
  }
  crc16_set(0);
  uint16_t crc = crc16_update(out.data() + 4, static_cast<uint32_t>(out.size() - 4));
  put_u16_be(&out[2], h.checksum ? *h.checksum : crc);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// The 36-byte example file: model type 3, default system ids, one plain
// block of type 1 holding DE AD BE EF for memory position 0x10000.
inline Bytes example_file() {
  return {0x00, 0x12, 0x5C, 0x00, 0x00, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
          0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x10, 0x00, 0x0E, 0x19, 0xBD,
          0x00, 0x01, 0x00, 0x04, 0x00, 0x01, 0x00, 0x00, 0xDE, 0xAD, 0xBE, 0xEF};
}

// The report of example_file() named x.hdf, as list writes it to x.nfo.
inline const std::string EXAMPLE_REPORT =
    "HDF Information File\r\n"
    "--------------------\r\n"
    "\n"
    "HDF Filename     : x.hdf\r\n"
    "CRC-32           : 0x2620AD9D\r\n"
    "\r\n"
    "Header length    : 18 Bytes\r\n"
    "Header Checksum  : 0x5C00 (ok)\r\n"
    "Model Type       : 3 (OAK Model)\r\n"
    "System ID (1)    : (0000.0000)\r\n"
    "System ID (2)    : (FFFF.FFFF)\r\n"
    "Number of Blocks : 1\r\n"
    "Data Length      : 16 Bytes (ok)\r\n"
    "\r\n"
    "Block (1) found at Position 0x00000014.\r\n"
    "Next Offset      : 14\r\n"
    "Block Checksum   : 0x19BD (ok)\r\n"
    "Block Type       : 1 (plain)\r\n"
    "Block length     : 4 Bytes\r\n"
    "Memory Position  : 0x010000\r\n";

// 80 bytes of text and their -lh5- compressed stream (39 bytes), taken from
// an archive made by an independent archiver (jlha-utils).
inline const std::string LH5_SAMPLE_TEXT =
    "HELLO HELLO HELLO HELLO HELLO WORLD, HELLO AGAIN AND AGAIN AND AGAIN AND AGAIN.\n";
inline const Bytes LH5_SAMPLE_STREAM = {
    0x00, 0x1a, 0x42, 0x72, 0x89, 0x46, 0x33, 0xbc, 0x01, 0x74, 0x23, 0xbf, 0xc1,
    0x4a, 0x83, 0xc5, 0x0b, 0x0d, 0xc9, 0x8b, 0x6c, 0x4a, 0x00, 0x27, 0x32, 0x4d,
    0xaf, 0x8f, 0x2f, 0x66, 0x1b, 0xb8, 0x30, 0x35, 0x4a, 0x2a, 0x3f, 0x2e, 0x80};

// Parses a copy of exactly `image.size()` bytes, so that any read past the
// end lands outside the allocation (and is caught by the address sanitizer).
inline int parse_copy(HdfImage& file, const Bytes& image, int threads = 1) {
  Bytes copy(image);
  return parse_hdf_image(file, copy.empty() ? nullptr : copy.data(),
                         static_cast<uint32_t>(copy.size()), threads);
}

}  // namespace hdftest

#endif  // HDF_HDF_TEST_BUILDER_H_
