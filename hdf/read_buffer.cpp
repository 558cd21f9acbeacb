/*
 * Keeps a reused buffer filled from the source on demand. need() first slides the unread bytes to
 * the front, then reads pieces until n bytes are available. Each piece is folded into the running
 * CRC-32, so the checksum covers exactly the bytes fetched.
 */
#include "hdf/read_buffer.h"

#include <cstring>

#include "hdf/checksum.h"

void start_read_buffer(ReadBuffer& in, uint64_t file_length) {
  // A 10-byte file gets an 11-byte buffer. Any file of READ_PIECE bytes or more gets READ_PIECE.
  in.capacity = file_length < READ_PIECE ? static_cast<size_t>(file_length) + 1 : READ_PIECE;
  in.data.reset(new uint8_t[in.capacity]);
}

bool need(ReadBuffer& in, const HdfSource& source, size_t n) {
  if (in.end - in.begin >= n) return true;
  if (in.begin != 0) {
    std::memmove(in.data.get(), in.data.get() + in.begin, in.end - in.begin);
    in.end -= in.begin;
    in.begin = 0;
  }
  while (in.end < n && in.fetched < source.length) {
    size_t want = in.capacity - in.end;
    // The read stops at the length the source declares, so fetched never passes source.length.
    if (want > source.length - in.fetched) want = static_cast<size_t>(source.length - in.fetched);
    const long got = source.read(in.data.get() + in.end, want);
    if (got < 0) {
      in.read_error = true;
      return false;
    }
    if (got == 0) return false;  // shorter than its length said
    // The CRC-32 is restarted from in.crc before each piece, so it runs on across calls and
    // pieces.
    crc32_set(in.crc);
    in.crc = crc32_update(in.data.get() + in.end, static_cast<uint32_t>(got));
    in.end += static_cast<size_t>(got);
    in.fetched += static_cast<uint64_t>(got);
  }
  return in.end >= n;
}
