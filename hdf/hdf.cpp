/*
 * Reads and writes the fixed fields of HDF headers and blocks and computes their CRC-16 checksums.
 * Parsing fills an HdfHeader or HdfBlock from big-endian bytes and records whether the stored
 * checksum and the file length agree; serializing writes the same offsets back. Each checksum
 * begins with crc16_set(0) and then feeds its bytes in the order they lie in the file.
 */
#include "hdf/hdf.h"

#include "hdf/byte_order.h"
#include "hdf/checksum.h"

uint16_t parse_header_fields(HdfHeader& h, const uint8_t* p, uint64_t length) {
  // A header length of 12 selects the short layout; any other value takes the long layout, so a
  // caller must already have limited it to 12 or 18.
  if (h.header_length == HEADER_LENGTH_SHORT) {
    h.model_type = get_u16_be(p + HDR_MODEL_TYPE);
    h.system_id1_high = get_u16_be(p + HDR12_SYSTEM_ID);
    h.number_of_blocks = get_u16_be(p + HDR12_NUMBER_OF_BLOCKS);
    h.data_length = static_cast<int32_t>(get_u32_be(p + HDR12_DATA_LENGTH));
  } else {
    h.model_type = get_u16_be(p + HDR_MODEL_TYPE);
    h.number_of_blocks = get_u16_be(p + HDR18_NUMBER_OF_BLOCKS);
    h.system_id1_high = get_u16_be(p + HDR18_SYSTEM_ID1_HIGH);
    h.system_id1_low = get_u16_be(p + HDR18_SYSTEM_ID1_LOW);
    h.system_id2_high = get_u16_be(p + HDR18_SYSTEM_ID2_HIGH);
    h.system_id2_low = get_u16_be(p + HDR18_SYSTEM_ID2_LOW);
    h.data_length = static_cast<int32_t>(get_u32_be(p + HDR18_DATA_LENGTH));
  }
  // The summed span starts at the model type and runs header_length - 2 bytes to the header's end:
  // 10 bytes of a 14-byte short header, 16 of a 20-byte long one.
  crc16_set(0);
  const uint16_t computed = crc16_update(p + HDR_CHECKED_FROM,
                                         static_cast<uint32_t>(h.header_length) - 2);
  h.header_checksum_ok = computed == h.header_checksum ? 1 : 0;
  // Data length is an unsigned 32-bit field; compared in 64 bits so that no
  // value can wrap into a match.
  const uint64_t expected = static_cast<uint64_t>(static_cast<uint32_t>(h.data_length)) +
                            static_cast<uint64_t>(h.header_length) + 2;
  // For example, a long header with data length 1000 matches only a file of 1000 + 18 + 2 = 1020
  // bytes.
  h.length_ok = expected == length ? 1 : 0;
  return computed;
}

void parse_block_header(const uint8_t* p, uint32_t file_position, HdfBlock& block) {
  block.next_offset = get_u16_be(p + BLK_NEXT_OFFSET);
  block.block_checksum = get_u16_be(p + BLK_CHECKSUM);
  block.flag = p[BLK_FLAG];
  block.block_type = p[BLK_TYPE];
  block.block_length = get_u16_be(p + BLK_LENGTH);
  block.memory_position = get_u32_be(p + BLK_MEMORY_POSITION);
  block.file_position = file_position;
}

int block_reads_as_compressed(int32_t flag, int32_t next_offset, int32_t block_length) {
  // A flag other than 0x80 still reads as compressed when fewer bytes are stored than the block
  // expands to. With flag 0 and block length 500, next offset 110 (100 stored bytes) reads as
  // compressed, while next offset 510 reads as plain.
  return (flag == FLAG_COMPRESSED || next_offset < block_length) ? 1 : 0;
}

int header_size(const HdfHeader& header) {
  // Any header length other than 12 is sized as the long form.
  return header.header_length == HEADER_LENGTH_SHORT ? HEADER_LENGTH_SHORT + 2
                                                     : HEADER_LENGTH_LONG + 2;
}

uint16_t compute_header_checksum(HdfHeader& h) {
  // The checksum of the serialised bytes from offset 4, fed field by field.
  uint8_t bytes[MAX_HEADER_SIZE];
  // Serializing first makes the checksum cover the very bytes a writer emits. The checksum field
  // at offset 2 lies outside the summed span, so its old value does not change the result.
  serialize_header(h, bytes);
  crc16_set(0);
  const uint16_t checksum = crc16_update(bytes + HDR_CHECKED_FROM,
                                         static_cast<uint32_t>(header_size(h) - HDR_CHECKED_FROM));
  h.header_checksum = checksum;
  return checksum;
}

uint16_t compute_block_checksum(const HdfBlock& b, const uint8_t* payload, uint32_t size) {
  crc16_set(0);
  // The fields go in the order they lie from offset 4, followed by `size` payload bytes, the span
  // that check_block sums straight from the file.
  crc16_update_u8(static_cast<uint32_t>(b.flag));
  crc16_update_u8(static_cast<uint32_t>(b.block_type));
  crc16_update_u16(static_cast<uint32_t>(b.block_length));
  crc16_update_u32(b.memory_position);
  return crc16_update(payload, size);
}

void serialize_header(const HdfHeader& h, uint8_t* out) {
  put_u16_be(out + HDR_HEADER_LENGTH, static_cast<uint32_t>(h.header_length));
  put_u16_be(out + HDR_HEADER_CHECKSUM, static_cast<uint32_t>(h.header_checksum));
  put_u16_be(out + HDR_MODEL_TYPE, static_cast<uint32_t>(h.model_type));
  if (h.header_length == HEADER_LENGTH_SHORT) {
    put_u16_be(out + HDR12_SYSTEM_ID, static_cast<uint32_t>(h.system_id1_high));
    put_u16_be(out + HDR12_NUMBER_OF_BLOCKS, static_cast<uint32_t>(h.number_of_blocks));
    put_u32_be(out + HDR12_DATA_LENGTH, static_cast<uint32_t>(h.data_length));
  } else {
    put_u16_be(out + HDR18_NUMBER_OF_BLOCKS, static_cast<uint32_t>(h.number_of_blocks));
    put_u16_be(out + HDR18_SYSTEM_ID1_HIGH, static_cast<uint32_t>(h.system_id1_high));
    put_u16_be(out + HDR18_SYSTEM_ID1_LOW, static_cast<uint32_t>(h.system_id1_low));
    put_u16_be(out + HDR18_SYSTEM_ID2_HIGH, static_cast<uint32_t>(h.system_id2_high));
    put_u16_be(out + HDR18_SYSTEM_ID2_LOW, static_cast<uint32_t>(h.system_id2_low));
    put_u32_be(out + HDR18_DATA_LENGTH, static_cast<uint32_t>(h.data_length));
  }
}

void serialize_block_header(const HdfBlock& b, uint8_t* out) {
  put_u16_be(out + BLK_NEXT_OFFSET, static_cast<uint32_t>(b.next_offset));
  put_u16_be(out + BLK_CHECKSUM, static_cast<uint32_t>(b.block_checksum));
  // The casts keep only the low 8 bits of flag and block type.
  out[BLK_FLAG] = static_cast<uint8_t>(b.flag);
  out[BLK_TYPE] = static_cast<uint8_t>(b.block_type);
  put_u16_be(out + BLK_LENGTH, static_cast<uint32_t>(b.block_length));
  put_u32_be(out + BLK_MEMORY_POSITION, b.memory_position);
}
