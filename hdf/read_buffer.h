// The HDF file as it streams past its readers (the reader behind list and
// unpack, and the header walk behind map and diff): one reused buffer that
// holds the bytes read and not yet passed, and the file's CRC-32 over every
// byte read.

#ifndef HDF_READ_BUFFER_H_
#define HDF_READ_BUFFER_H_

#include <cstddef>
#include <cstdint>
#include <memory>

#include "hdf/hdf.h"

// The buffer's size, and the most read from the file per call. A block
// never needs more than its 12-byte header and its stored payload, or, when
// plain, its block length of bytes after the header (the copy may reach
// past the payload), so one piece always holds a whole block and the bytes
// of the one before it. No larger: every page of it is touched, and a fresh
// page costs more than the read calls a larger buffer would save.
constexpr size_t LARGEST_BLOCK_VIEW = BLOCK_HEADER_SIZE + LARGEST_BLOCK_LENGTH;
constexpr size_t READ_PIECE = 132 * 1024;
static_assert(LARGEST_STORED_PAYLOAD <= LARGEST_BLOCK_LENGTH, "a plain copy is the widest view");
static_assert(READ_PIECE >= 2 * LARGEST_BLOCK_VIEW, "a piece holds any block");

// The bytes of the file read so far and not yet passed, in a reused buffer
// ("window" names the decoder's history only). Bytes [begin, end) of
// `data` are the file's bytes from offset `offset_of_begin` on; `fetched`
// bytes of the file have been read, and the CRC-32 covers exactly them.
struct ReadBuffer {
  std::unique_ptr<uint8_t[]> data;  // `capacity` bytes, set only as read
  size_t capacity = 0;
  size_t begin = 0;
  size_t end = 0;
  uint64_t offset_of_begin = 0;
  uint64_t fetched = 0;
  uint32_t crc = 0;
  bool read_error = false;
};

// Gives `in` its buffer for a file of `file_length` bytes: READ_PIECE
// bytes, or a small file's length and one more.
void start_read_buffer(ReadBuffer& in, uint64_t file_length);

// Makes at least `n` bytes from the current position available. Returns
// false when the file (as long as its length says) ends first or a read
// fails (then `read_error` is set).
bool need(ReadBuffer& in, const HdfSource& source, size_t n);

// Passes `n` bytes that are available.
inline void skip(ReadBuffer& in, size_t n) {
  in.begin += n;
  in.offset_of_begin += n;
}

#endif  // HDF_READ_BUFFER_H_
