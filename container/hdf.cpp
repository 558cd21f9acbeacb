#include "container/hdf.h"

#include "codec/codec.h"
#include "container/byte_order.h"
#include "container/checksum.h"

int block_reads_as_compressed(int32_t flag, int32_t next_offset, int32_t block_length) {
  return (flag == FLAG_COMPRESSED || next_offset < block_length) ? 1 : 0;
}

int parse_hdf_header(HdfFile& file, const uint8_t* image, uint32_t length) {
  HdfHeader& h = file.header;
  if (length < 4) return 0;
  h.header_length = get_u16_be(image);
  h.header_checksum = get_u16_be(image + 2);
  if (h.header_length != HEADER_LENGTH_SHORT && h.header_length != HEADER_LENGTH_LONG) return 0;
  const uint32_t header_size = static_cast<uint32_t>(h.header_length) + 2;
  if (length < header_size) return 0;

  if (h.header_length == HEADER_LENGTH_SHORT) {
    h.model_type = get_u16_be(image + 4);
    h.system_id1_high = get_u16_be(image + 6);
    h.number_of_blocks = get_u16_be(image + 8);
    h.data_length = static_cast<int32_t>(get_u32_be(image + 10));
  } else {
    h.model_type = get_u16_be(image + 4);
    h.number_of_blocks = get_u16_be(image + 6);
    h.system_id1_high = get_u16_be(image + 8);
    h.system_id1_low = get_u16_be(image + 10);
    h.system_id2_high = get_u16_be(image + 12);
    h.system_id2_low = get_u16_be(image + 14);
    h.data_length = static_cast<int32_t>(get_u32_be(image + 16));
  }

  crc16_set(0);
  uint16_t computed = crc16_update(image + 4, static_cast<uint32_t>(h.header_length) - 2);
  h.header_checksum_ok = computed == h.header_checksum ? 1 : 0;
  // Data length is an unsigned 32-bit field; compare in 64 bits so that no
  // value can wrap into a match.
  uint64_t expected = static_cast<uint64_t>(static_cast<uint32_t>(h.data_length)) + header_size;
  h.length_ok = expected == length ? 1 : 0;
  return (h.header_checksum_ok && h.length_ok) ? 1 : 0;
}

int parse_hdf_block(HdfBlock& block, const uint8_t* image, uint32_t length, uint32_t position) {
  // The twelve bytes of block header must lie inside the image.
  if (position > length || length - position < BLOCK_HEADER_SIZE) return 0;
  const uint8_t* p = image + position;
  const uint32_t room = length - position;  // bytes from the block to the end

  block.next_offset = get_u16_be(p);
  block.block_checksum = get_u16_be(p + 2);
  block.flag = p[4];
  block.block_type = p[5];
  block.block_length = get_u16_be(p + 6);
  block.memory_position = get_u32_be(p + 8);
  block.file_position = position;

  // The block covers next offset + 2 bytes; its fields alone take 12.
  if (block.next_offset < BLOCK_HEADER_SIZE - 2) return 0;
  if (static_cast<uint32_t>(block.next_offset) + 2 > room) return 0;

  crc16_set(0);
  uint16_t computed = crc16_update(p + 4, static_cast<uint32_t>(block.next_offset) - 2);
  block.checksum_ok = computed == block.block_checksum ? 1 : 0;

  const uint32_t block_length = static_cast<uint32_t>(block.block_length);
  if (!block_reads_as_compressed(block.flag, block.next_offset, block.block_length)) {
    // A plain block copies block length bytes from offset 12. When the next
    // offset is less than block length + 10 the copy reaches into the bytes
    // that follow the payload; it must still end inside the image.
    block.compressed = 0;
    if (BLOCK_HEADER_SIZE + block_length > room) return 0;
    block.data.assign(p + BLOCK_HEADER_SIZE, p + BLOCK_HEADER_SIZE + block_length);
    return 1;
  }

  block.compressed = 1;
  block.data.assign(block_length, 0);
  if (block_length == 0) return 1;
  const uint32_t stored = static_cast<uint32_t>(block.next_offset) + 2 - BLOCK_HEADER_SIZE;
  if (!decompress_block(p + BLOCK_HEADER_SIZE, stored, block.data.data(), block_length)) {
    block.data.clear();
    block.data.shrink_to_fit();
    return 0;
  }
  return 1;
}

int parse_hdf_image(HdfFile& file, const uint8_t* image, uint32_t length) {
  crc32_set(0);
  file.file_crc32 = crc32_update(image, length);

  if (!parse_hdf_header(file, image, length)) return 0;

  uint32_t position = static_cast<uint32_t>(file.header.header_length) + 2;
  while (position < length) {
    file.blocks.emplace_back();
    if (!parse_hdf_block(file.blocks.back(), image, length, position)) {
      file.blocks.pop_back();
      return 0;
    }
    position += static_cast<uint32_t>(file.blocks.back().next_offset) + 2;
  }
  return 1;
}

void release_hdf_blocks(HdfFile& file) {
  file.blocks.clear();
  file.blocks.shrink_to_fit();
}
