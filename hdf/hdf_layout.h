// The layout of an HDF file without expanding it: the header and, for each
// block, its fields and whether its stored bytes match its checksum. For
// the memory map and for the first look that diff takes at both files.
//
// The walk makes the checks of hdf_check.h, as read_hdf (hdf_reader.h)
// makes them, and, when asked, that of expanding each compressed payload;
// where a check fails it says where in the file and which rule, and the
// blocks before that point have been handed on. A file whose total length
// disagrees with its header is still walked as far as both agree, so that a
// file cut short shows every block that arrived whole.
#ifndef HDF_HDF_LAYOUT_H_
#define HDF_HDF_LAYOUT_H_

#include <cstdint>
#include <functional>

#include "hdf/hdf.h"
#include "hdf/hdf_check.h"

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
  // Illegal: the rule the file breaks and the file offset where it fails;
  // ReadError: the bytes read before the read that failed.
  HdfFault fault = HdfFault::None;
  uint64_t fail_offset = 0;
  // A block's fault: the fields of the block that fails, as far as they
  // were read (its number is blocks + 1).
  HdfBlock failed_block;
  uint16_t computed_header_checksum = 0;  // what the header's fields give
  uint64_t blocks = 0;           // blocks handed on
  uint64_t checksum_errors = 0;  // of those, blocks whose checksum does not match
  bool header_read = false;      // the header's fields are in the file record
};

// Walks the file `source` delivers. Fills `file`'s header fields and its
// CRC-32 when every byte was read: on Ok, and when the file fails on its
// header's length or checksum or on a length that disagrees with its
// header (the rest of the file is then read for the CRC-32 alone). With `expand` every compressed payload is
// expanded in file order, as list does, and one that cannot be is where the
// file fails. Memory stays one read buffer and one expansion buffer.
HdfLayoutResult walk_hdf_layout(HdfFile& file, const HdfSource& source,
                                const HdfLayoutVisitor& visit, bool expand);

#endif  // HDF_HDF_LAYOUT_H_
