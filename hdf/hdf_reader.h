// The reader behind list and unpack: it checks an HDF file and expands every
// block's payload as the file streams past, and hands the header and each
// block on to a visitor.
#ifndef HDF_HDF_READER_H_
#define HDF_HDF_READER_H_

#include <cstdint>
#include <functional>

#include "hdf/hdf.h"

// What the reader hands on as it goes. `header` is called once the header
// is accepted, before any block; `block` for each block in file order with
// its expanded payload (block length bytes, valid during the call). A
// callback returning 0 stops the reading (HdfReadStatus::Stopped).
struct HdfVisitor {
  std::function<int(const HdfFile& file)> header;
  std::function<int(const HdfBlock& block, const uint8_t* data)> block;
};

// Reads, checks and expands the file that `source` delivers, in pieces
// through one reused buffer and one reused expansion buffer, so the memory
// taken does not grow with the file or with what its blocks claim; each
// block is handed on and forgotten. Fills `file`'s header fields and, on
// Ok, its CRC-32 (taken over every byte).
// Illegal: the file breaks one of the rules of hdf_check.h (checked by
// check_header and check_block, as the walk of hdf_layout.h checks them),
// or a compressed payload cannot be expanded. A block checksum mismatch is
// only recorded.
// With `threads` above 1 the compressed payloads are expanded on that many
// threads (the caller's among them; decode_ahead.h) while the blocks are
// still handed on in file order, with the same bytes, results and visitor
// calls as on one; `source` and `visit` are called on the caller's thread
// only, and every thread started is joined before this returns or unwinds.
// Expanding ahead starts at the first compressed block, not the file's
// last, of at least `shortest_ahead` bytes (a program's policy); the blocks
// before it are expanded in order.
// Shared state: expanding advances the process-wide decoder window
// (codec/codec.h), from which the next file's blocks continue, and the
// checks use the process-wide CRC-16 and CRC-32 states (checksum.h), set
// afresh before each use, so callbacks may use the checksums. So read_hdf
// is not reentrant: one read at a time in a process, no decompress_block
// call while it runs (callbacks included), and no checksum call on another
// thread.
HdfReadStatus read_hdf(HdfFile& file, const HdfSource& source, const HdfVisitor& visit,
                       int threads = 1, uint32_t shortest_ahead = 0);

#endif  // HDF_HDF_READER_H_
