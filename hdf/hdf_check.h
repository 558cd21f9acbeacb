// The rules that accept an HDF file's header and each of its blocks, written
// once for both readers: read_hdf (hdf_reader.h: list and unpack) and the
// header walk (hdf_layout.h: map and diff). Each check takes what it needs
// through the reader's buffer and returns a status: the rule a file breaks
// and the file offset where it breaks it. The library words nothing; the
// program turns a status into its message.
#ifndef HDF_HDF_CHECK_H_
#define HDF_HDF_CHECK_H_

#include <cstdint>

#include "hdf/hdf.h"
#include "hdf/read_buffer.h"

// The rule a file breaks.
enum class HdfFault {
  None,
  FileTooLong,          // longer than any header can describe (MAX_HDF_FILE_SIZE)
  HeaderCutShort,       // the file ends inside its header
  HeaderLength,         // a header length other than 12 or 18
  HeaderChecksum,       // the header checksum does not match the header's fields
  FileLength,           // the file is not header length + 2 + data length bytes long
  BlockHeaderCutShort,  // the file ends inside a block's 12 header bytes
  NextOffsetTooSmall,   // a next offset below 10: the block ends inside its own fields
  BlockPastEnd,         // a block runs past the end of the file
  PlainCopyPastEnd,     // a plain block's copy of block length bytes runs past the end
  BlockCutShort,        // the file ended inside a block while it was read
  PayloadNotExpanded,   // a compressed payload that cannot be expanded
};

// A check's outcome. Illegal: `fault` is the rule broken and `offset` where
// (0 for the header, else the first byte of the block). ReadError: a read
// failed after `offset` bytes of the file.
struct HdfCheck {
  HdfReadStatus status = HdfReadStatus::Ok;
  HdfFault fault = HdfFault::None;
  uint64_t offset = 0;
};

// Reads the header at the start of the file into `h` and checks it: the
// file no longer than any header describes, a header length of 12 or 18,
// the header checksum, then the file's length (HeaderChecksum is told before
// FileLength; both flags are set in `h` whenever its fields were read).
// Sets `computed` to the checksum the fields give. The header's bytes stay
// in `in`, from its position.
HdfCheck check_header(ReadBuffer& in, const HdfSource& source, HdfHeader& h,
                      uint16_t& computed);

// Reads the block at `in`'s position into `block` (its fields, whether it
// reads as compressed, whether its checksum matches) and checks that it can
// be read: its 12 header bytes, a next offset of at least 10, and the block
// and a plain block's copy ending at or before file offset `end` (the file's
// length; for a walk of a file whose length disagrees with its header, as
// far as both reach). A checksum that does not match is recorded, not
// refused. On Ok the block's view (block_view_size) is in `in` from its
// position.
HdfCheck check_block(ReadBuffer& in, const HdfSource& source, uint64_t end, HdfBlock& block);

#endif  // HDF_HDF_CHECK_H_
