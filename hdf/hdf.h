// HDF download files: the format, its records, reading and checking the
// fields of a header and a block, and the pieces the pack writer puts a file
// together with. The checks that accept a file are in hdf_check.h, the
// reader behind list and unpack in hdf_reader.h, the walk behind map and
// diff in hdf_layout.h.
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
#ifndef HDF_HDF_H_
#define HDF_HDF_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

constexpr int HEADER_LENGTH_SHORT = 12;  // model type 1: one system id
constexpr int HEADER_LENGTH_LONG = 18;   // model types 2, 3: two system ids
constexpr int FLAG_COMPRESSED = 0x80;

// Header field offsets. Both forms begin alike; the rest differs.
constexpr int HDR_HEADER_LENGTH = 0;
constexpr int HDR_HEADER_CHECKSUM = 2;
constexpr int HDR_MODEL_TYPE = 4;
constexpr int HDR_CHECKED_FROM = 4;  // the header checksum covers the bytes from here
constexpr int HDR12_SYSTEM_ID = 6;
constexpr int HDR12_NUMBER_OF_BLOCKS = 8;
constexpr int HDR12_DATA_LENGTH = 10;
constexpr int HDR18_NUMBER_OF_BLOCKS = 6;
constexpr int HDR18_SYSTEM_ID1_HIGH = 8;
constexpr int HDR18_SYSTEM_ID1_LOW = 10;
constexpr int HDR18_SYSTEM_ID2_HIGH = 12;
constexpr int HDR18_SYSTEM_ID2_LOW = 14;
constexpr int HDR18_DATA_LENGTH = 16;
constexpr int MAX_HEADER_SIZE = HEADER_LENGTH_LONG + 2;

// Block field offsets; the stored payload follows the block header.
constexpr int BLK_NEXT_OFFSET = 0;
constexpr int BLK_CHECKSUM = 2;
constexpr int BLK_FLAG = 4;
constexpr int BLK_CHECKED_FROM = 4;  // the block checksum covers the bytes from here
constexpr int BLK_TYPE = 5;
constexpr int BLK_LENGTH = 6;
constexpr int BLK_MEMORY_POSITION = 8;
constexpr int BLOCK_HEADER_SIZE = 12;
// Next offset counts the block's bytes after its own field: the ten header
// bytes after it plus the stored payload.
constexpr int NEXT_OFFSET_BASE = BLOCK_HEADER_SIZE - 2;

// The largest block the reader takes. Block length and next offset are
// 16-bit fields: a block expands to at most 65535 bytes and stores at most
// 65535 - 10. (The largest that pack writes is MAX_BLOCK_SIZE, 32758.)
constexpr uint32_t LARGEST_BLOCK_LENGTH = 0xFFFF;
constexpr uint32_t LARGEST_STORED_PAYLOAD = 0xFFFF - NEXT_OFFSET_BASE;

// The largest file any header can describe: the long header and a data
// length of 2^32 - 1. Anything longer is not an HDF file.
constexpr uint64_t MAX_HDF_FILE_SIZE = MAX_HEADER_SIZE + 0xFFFFFFFFull;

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
  int32_t compressed = 0;      // 1 if the payload went through the codec
  uint32_t file_position = 0;  // offset of the block's next offset field
};

struct HdfFile {
  HdfHeader header;
  std::string file_name;  // kept whole, whatever its length
  uint32_t file_crc32 = 0;
};

// ---- Reading --------------------------------------------------------------

// The bytes of a file, in order: `read` fills up to n bytes and returns the
// number given, 0 at the end, -1 on an error. `length` is the size the file
// had when it was opened.
struct HdfSource {
  std::function<long(uint8_t* data, size_t n)> read;
  uint64_t length = 0;
};

// How a reading ends: Ok, Illegal (the file fails its checks), ReadError (a
// read failed) or Stopped (a visitor asked to stop).
enum class HdfReadStatus { Ok, Illegal, ReadError, Stopped };

// Reads the fields of the header at `p` (its header length already in `h`)
// into `h` and checks them against a file of `length` bytes: sets
// `header_checksum_ok` and `length_ok`. Returns the CRC-16 computed over the
// checked fields.
uint16_t parse_header_fields(HdfHeader& h, const uint8_t* p, uint64_t length);

// Reads the fields of the 12-byte block header at `p` into `block`, which
// lies at `file_position` of its file.
void parse_block_header(const uint8_t* p, uint32_t file_position, HdfBlock& block);

// Whether the reader takes a block with these fields for compressed: always
// with flag 0x80, and with any other flag while the next offset is below the
// block length.
int block_reads_as_compressed(int32_t flag, int32_t next_offset, int32_t block_length);

// The bytes a block takes in the file: its next offset field and the next
// offset bytes after it.
inline size_t block_size(const HdfBlock& block) {
  return static_cast<size_t>(static_cast<uint32_t>(block.next_offset)) + 2;
}

// The bytes from a block's first byte that reading it takes: its size; for
// a plain block whose copy of block length bytes from offset 12 reaches
// past its stored payload (a next offset below block length + 10), as far
// as the copy reaches.
inline size_t block_view_size(bool compressed, uint32_t next_offset, uint32_t block_length) {
  const size_t size = static_cast<size_t>(next_offset) + 2;
  const size_t copy = static_cast<size_t>(BLOCK_HEADER_SIZE) + block_length;
  return compressed || copy <= size ? size : copy;
}

// ---- Writing --------------------------------------------------------------

// Header bytes: 14 for a header length of 12, 20 for one of 18.
int header_size(const HdfHeader& header);

// Computes the header checksum from the header fields and stores it.
uint16_t compute_header_checksum(HdfHeader& header);

// Computes a block's checksum from its fields and its stored payload.
uint16_t compute_block_checksum(const HdfBlock& block, const uint8_t* payload, uint32_t size);

// Writes the header's header_size() bytes to `out`.
void serialize_header(const HdfHeader& header, uint8_t* out);

// Writes the 12 bytes of block header that precede the stored payload.
void serialize_block_header(const HdfBlock& block, uint8_t* out);

#endif  // HDF_HDF_H_
