// HDF download files in memory, and the reader that checks and expands them.
//
// File layout (all fields big-endian):
//   header   header length (12 or 18: bytes after this field), header
//            checksum (CRC-16/ARC of the header bytes from offset 4), model
//            type, then
//              length 12: system id, number of blocks, data length (32 bits)
//              length 18: number of blocks, system id 1 high/low, system id 2
//                         high/low, data length (32 bits)
//   blocks   back to back up to the end of the file. Each block:
//            next offset (bytes of the block after this field: 10 + stored
//            payload length), block checksum (CRC-16/ARC of the block bytes
//            from offset 4), flag (0x80: compressed), block type (one byte),
//            block length (bytes after expansion), memory position (32 bits),
//            stored payload.
// Data length is the sum of all block sizes; a valid file is exactly header
// length + 2 + data length bytes long.
#ifndef CONTAINER_HDF_H_
#define CONTAINER_HDF_H_

#include <cstdint>
#include <string>
#include <vector>

constexpr int HEADER_LENGTH_SHORT = 12;  // model type 1: one system id
constexpr int HEADER_LENGTH_LONG = 18;   // model types 2, 3: two system ids
constexpr int BLOCK_HEADER_SIZE = 12;    // next offset .. memory position
constexpr int FLAG_COMPRESSED = 0x80;

struct HdfHeader {
  int32_t header_length = 0;
  int32_t header_checksum = 0;  // as stored (or as computed by pack)
  int32_t model_type = 0;
  int32_t system_id1_high = 0;  // the single system id of a 12-byte header
  int32_t system_id1_low = 0;
  int32_t system_id2_high = 0;
  int32_t system_id2_low = 0;
  int32_t number_of_blocks = 0;
  int32_t data_length = 0;
  int32_t header_checksum_ok = 0;  // computed checksum equals the stored one
  int32_t length_ok = 0;           // file length = header length + 2 + data length
};

struct HdfBlock {
  int32_t next_offset = 0;
  int32_t block_checksum = 0;  // as stored (or as computed by pack)
  int32_t block_type = 0;
  int32_t flag = 0;
  int32_t block_length = 0;
  uint32_t memory_position = 0;
  int32_t checksum_ok = 0;
  int32_t compressed = 0;     // 1 if the payload went through the codec
  uint32_t file_position = 0;  // offset of the block's next offset field
  // A block read from a file: the expanded payload (block length bytes).
  // A block made by pack: the stored payload (next offset - 10 bytes).
  std::vector<uint8_t> data;
};

struct HdfFile {
  HdfHeader header;
  std::string file_name;  // kept whole, whatever its length
  uint32_t file_crc32 = 0;
  std::vector<HdfBlock> blocks;  // in file order
};

// Checks and reads the complete file image `image` of `length` bytes into
// `file`: its CRC-32, header fields and check flags, and every block with its
// expanded payload. Returns 1 if the file is accepted, 0 if not; on 0 the
// header fields, CRC-32 and the blocks read before the failure stay in `file`.
// A file is rejected when its header length is not 12 or 18, its header
// checksum or total length does not match, or a block does not fit: a block
// header past the end, a next offset below 10, a block running past the end,
// a plain block whose copy would run past the end, or a compressed payload
// that cannot be expanded. A block checksum mismatch is only recorded.
// Nothing is ever read outside image[0, length).
int parse_hdf_image(HdfFile& file, const uint8_t* image, uint32_t length);

// Reads and checks the header. Returns 1 only if the header length is 12 or
// 18 and both the header checksum and the file length match; the two check
// flags are stored whenever the header length is known and the header fits.
int parse_hdf_header(HdfFile& file, const uint8_t* image, uint32_t length);

// Reads the block at `position` of the image into `block` (fields, checksum
// flag, expanded data). Returns 1 if its payload could be obtained, 0 if the
// block does not fit in the image or cannot be expanded.
int parse_hdf_block(HdfBlock& block, const uint8_t* image, uint32_t length, uint32_t position);

// Releases every block and its data.
void release_hdf_blocks(HdfFile& file);

// Whether the reader takes a block with these fields for compressed: always
// with flag 0x80, and with any other flag while the next offset is below the
// block length.
int block_reads_as_compressed(int32_t flag, int32_t next_offset, int32_t block_length);

#endif  // CONTAINER_HDF_H_
