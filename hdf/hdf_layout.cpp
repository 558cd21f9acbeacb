#include "hdf/hdf_layout.h"

#include <algorithm>
#include <memory>

#include "codec/codec.h"
#include "hdf/read_buffer.h"

namespace {

// Reads what is left of the file into the CRC-32, so that a damaged file's
// checksum can still be compared with a published one.
void drain(ReadBuffer& w, const HdfSource& source) {
  while (!w.read_error && w.fetched < source.length) {
    w.begin = w.end = 0;
    if (!need(w, source, std::min<uint64_t>(w.capacity, source.length - w.fetched))) break;
  }
}

}  // namespace

HdfLayoutResult walk_hdf_layout(HdfFile& file, const HdfSource& source,
                                const HdfLayoutVisitor& visit, bool expand) {
  HdfLayoutResult r;
  const auto stop = [&](const HdfCheck& check) {
    r.status = check.status;
    r.fault = check.fault;
    r.fail_offset = check.offset;
    return r;
  };
  ReadBuffer w;
  start_read_buffer(w, source.length);
  // A file that fails on its header's own bytes, or whose length disagrees
  // with them, is read to its end for its CRC-32.
  const auto stop_whole = [&](const HdfCheck& check) {
    drain(w, source);
    file.file_crc32 = w.crc;
    return stop(check);
  };

  HdfHeader& h = file.header;
  const HdfCheck header = check_header(w, source, h, r.computed_header_checksum);
  r.header_read = header.status == HdfReadStatus::Ok || header.fault == HdfFault::HeaderChecksum ||
                  header.fault == HdfFault::FileLength;
  if (header.fault == HdfFault::HeaderLength || header.fault == HdfFault::HeaderChecksum) {
    return stop_whole(header);
  }
  if (header.status != HdfReadStatus::Ok && header.fault != HdfFault::FileLength) {
    return stop(header);
  }
  if (visit.header && !visit.header(file)) {
    r.status = HdfReadStatus::Stopped;
    return r;
  }
  const size_t head = static_cast<size_t>(h.header_length) + 2;
  skip(w, head);

  // With a length that disagrees, the blocks are walked only as far as both
  // the file and its header reach; the first block that does not fit in
  // that stretch is where the disagreement shows.
  const uint64_t declared = static_cast<uint64_t>(static_cast<uint32_t>(h.data_length)) + head;
  const uint64_t limit = std::min<uint64_t>(declared, source.length);
  const auto length_failure = [&](uint64_t offset) {
    return stop_whole({HdfReadStatus::Illegal, HdfFault::FileLength, offset});
  };
  // Set only as far as each block writes it: pages never written stay
  // untouched.
  std::unique_ptr<uint8_t[]> expanded;
  while (w.offset_of_begin < limit) {
    const uint64_t at = w.offset_of_begin;
    HdfBlock block;
    const HdfCheck checked = check_block(w, source, limit, block);
    if (checked.status != HdfReadStatus::Ok) {
      const bool past_limit = checked.fault == HdfFault::BlockPastEnd ||
                              checked.fault == HdfFault::PlainCopyPastEnd ||
                              (checked.fault == HdfFault::BlockHeaderCutShort &&
                               limit - at < BLOCK_HEADER_SIZE);
      if (past_limit && !h.length_ok) return length_failure(at);
      r.failed_block = block;
      return stop(checked);
    }
    const uint8_t* payload = w.data.get() + w.begin + BLOCK_HEADER_SIZE;
    const uint32_t stored = static_cast<uint32_t>(block_size(block) - BLOCK_HEADER_SIZE);
    const uint32_t length = static_cast<uint32_t>(block.block_length);
    const uint8_t* data = nullptr;
    if (expand) {
      data = payload;
      if (block.compressed && length != 0) {
        if (!expanded) expanded.reset(new uint8_t[LARGEST_BLOCK_LENGTH]);
        if (!decompress_block(payload, stored, expanded.get(), length)) {
          r.failed_block = block;
          return stop({HdfReadStatus::Illegal, HdfFault::PayloadNotExpanded, at});
        }
        data = expanded.get();
      }
    }
    ++r.blocks;
    if (!block.checksum_ok) ++r.checksum_errors;
    if (visit.block && !visit.block(block, payload, data)) {
      r.status = HdfReadStatus::Stopped;
      return r;
    }
    skip(w, block_size(block));
  }
  if (!h.length_ok) return length_failure(w.offset_of_begin);
  file.file_crc32 = w.crc;
  return r;
}
