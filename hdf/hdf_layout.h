// The layout of an HDF file without expanding it: the header and, for each
// block, its fields and whether its stored bytes match its checksum. For
// the memory map and for the first look that diff takes at both files.
//
// The walk makes the same checks as read_hdf (hdf.h) except, unless asked,
// that of expanding each compressed payload; where a check fails it says
// where in the file and why, and the blocks before that point have been
// handed on. A file whose total length disagrees with its header is still
// walked as far as both agree, so that a file cut short shows every block
// that arrived whole.
#ifndef HDF_HDF_LAYOUT_H_
#define HDF_HDF_LAYOUT_H_

#include <cstdint>
#include <functional>
#include <string>

#include "hdf/hdf.h"

struct HdfLayoutVisitor {
  // Once the header has been read and its checksum matches, before any
  // block. Returning 0 stops the walk (Stopped).
  std::function<int(const HdfFile& file)> header;
  // Each block in file order. `payload` is its stored payload (next offset
  // - 10 bytes); `data` its expanded bytes when the walk expands, else null.
  // Returning 0 stops the walk.
  std::function<int(const HdfBlock& block, const uint8_t* payload, const uint8_t* data)> block;
};

struct HdfLayoutResult {
  HdfReadStatus status = HdfReadStatus::Ok;
  // Illegal: where the file fails its checks (a file offset) and why, in a
  // sentence for the user. ReadError: where the read failed.
  uint64_t fail_offset = 0;
  std::string reason;
  uint64_t blocks = 0;           // blocks handed on
  uint64_t checksum_errors = 0;  // of those, blocks whose checksum does not match
  bool header_read = false;      // the header's fields are in the file record
};

// Walks the file `source` delivers. Fills `file`'s header fields and, when
// every byte was read (Ok, or Illegal with a length that disagrees with
// the header), its CRC-32. With `expand` every compressed payload is
// expanded in file order, as list does, and one that cannot be is where the
// file fails. Memory stays one read buffer and one expansion buffer.
HdfLayoutResult walk_hdf_layout(HdfFile& file, const HdfSource& source,
                                const HdfLayoutVisitor& visit, bool expand);

#endif  // HDF_HDF_LAYOUT_H_
