/*
 * Applies the acceptance rules to a file's header and to one block at a time, pulling into the
 * ReadBuffer only the bytes each rule needs. Each check compares the declared sizes with the
 * file's length before reading, so a layout that breaks a rule reports Illegal with its fault and
 * offset. A shortfall found while reading becomes ReadError when the read itself failed.
 */
#include "hdf/hdf_check.h"

#include "hdf/byte_order.h"
#include "hdf/checksum.h"

namespace {

HdfCheck illegal(HdfFault fault, uint64_t offset) {
  return {HdfReadStatus::Illegal, fault, offset};
}

// The buffer could not be given `n` bytes although the file's length said
// they were there: a read failed, or the file ended early (it was cut while
// it was read), which breaks `fault` at `offset`.
HdfCheck not_read(const ReadBuffer& in, HdfFault fault, uint64_t offset) {
  // in.fetched tells how far reading got, not where a rule broke.
  if (in.read_error) return {HdfReadStatus::ReadError, HdfFault::None, in.fetched};
  return illegal(fault, offset);
}

}  // namespace

HdfCheck check_header(ReadBuffer& in, const HdfSource& source, HdfHeader& h,
                      uint16_t& computed) {
  // Zeroed first, so an early return leaves no stale checksum.
  computed = 0;
  // Checked before any read, so an oversized file is refused without fetching its bytes.
  if (source.length > MAX_HDF_FILE_SIZE) return illegal(HdfFault::FileTooLong, 0);
  if (!need(in, source, 4)) return not_read(in, HdfFault::HeaderCutShort, 0);
  const uint8_t* p = in.data.get() + in.begin;
  h.header_length = get_u16_be(p + HDR_HEADER_LENGTH);
  h.header_checksum = get_u16_be(p + HDR_HEADER_CHECKSUM);
  if (h.header_length != HEADER_LENGTH_SHORT && h.header_length != HEADER_LENGTH_LONG) {
    return illegal(HdfFault::HeaderLength, 0);
  }
  // The first 4 bytes gave the header length; only now is it known how many bytes the whole header
  // takes.
  if (!need(in, source, static_cast<size_t>(h.header_length) + 2)) {
    return not_read(in, HdfFault::HeaderCutShort, 0);
  }
  computed = parse_header_fields(h, in.data.get() + in.begin, source.length);
  if (!h.header_checksum_ok) return illegal(HdfFault::HeaderChecksum, 0);
  if (!h.length_ok) return illegal(HdfFault::FileLength, 0);
  return {};
}

HdfCheck check_block(ReadBuffer& in, const HdfSource& source, uint64_t end, HdfBlock& block) {
  const uint64_t at = in.offset_of_begin;
  // Clamped at zero when the position is at or past `end`, so the subtraction cannot wrap.
  const uint64_t room = end > at ? end - at : 0;
  if (room < BLOCK_HEADER_SIZE) return illegal(HdfFault::BlockHeaderCutShort, at);
  if (!need(in, source, BLOCK_HEADER_SIZE)) return not_read(in, HdfFault::BlockHeaderCutShort, at);
  parse_block_header(in.data.get() + in.begin, static_cast<uint32_t>(at), block);
  // The block covers next offset + 2 bytes; its fields alone take 12.
  if (block.next_offset < NEXT_OFFSET_BASE) return illegal(HdfFault::NextOffsetTooSmall, at);
  block.compressed = block_reads_as_compressed(block.flag, block.next_offset, block.block_length);
  const size_t size = block_size(block);
  const size_t view =
      block_view_size(block.compressed != 0, static_cast<uint32_t>(block.next_offset),
                      static_cast<uint32_t>(block.block_length));
  if (view > room) {
    // Only a plain block's view can exceed its size, so view > size means the copy, not the stored
    // bytes, overruns. For example, next offset 105 with block length 100 reads as plain and gives
    // size 107 but view 112.
    return illegal(view > size ? HdfFault::PlainCopyPastEnd : HdfFault::BlockPastEnd, at);
  }
  if (!need(in, source, view)) return not_read(in, HdfFault::BlockCutShort, at);
  crc16_set(0);
  // Sums next_offset - 2 bytes from offset 4, ending exactly at the block's last byte.
  const uint16_t computed = crc16_update(in.data.get() + in.begin + BLK_CHECKED_FROM,
                                         static_cast<uint32_t>(block.next_offset) - 2);
  block.checksum_ok = computed == block.block_checksum ? 1 : 0;
  return {};
}
