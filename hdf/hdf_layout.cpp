#include "hdf/hdf_layout.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "codec/codec.h"
#include "hdf/byte_order.h"
#include "hdf/checksum.h"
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

std::string hex(uint64_t value, int digits) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value));
  return text;
}

std::string number(uint64_t value) { return std::to_string(value); }

}  // namespace

HdfLayoutResult walk_hdf_layout(HdfFile& file, const HdfSource& source,
                                const HdfLayoutVisitor& visit, bool expand) {
  HdfLayoutResult r;
  const auto fail = [&](uint64_t offset, std::string reason) {
    r.status = HdfReadStatus::Illegal;
    r.fail_offset = offset;
    r.reason = std::move(reason);
    return r;
  };
  if (source.length > MAX_HDF_FILE_SIZE) {
    return fail(0, "the file is " + number(source.length) +
                       " bytes long, more than any HDF file can be");
  }
  ReadBuffer w;
  start_read_buffer(w, source.length);
  const auto short_read = [&](uint64_t offset, std::string reason) {
    if (w.read_error) {
      r.status = HdfReadStatus::ReadError;
      r.fail_offset = w.fetched;
      r.reason = "the file cannot be read";
      return r;
    }
    return fail(offset, std::move(reason));
  };

  HdfHeader& h = file.header;
  if (!need(w, source, 4)) return short_read(0, "the file ends inside its header");
  h.header_length = get_u16_be(w.data.get() + HDR_HEADER_LENGTH);
  h.header_checksum = get_u16_be(w.data.get() + HDR_HEADER_CHECKSUM);
  if (h.header_length != HEADER_LENGTH_SHORT && h.header_length != HEADER_LENGTH_LONG) {
    drain(w, source);
    file.file_crc32 = w.crc;
    return fail(0, "the header length is " + number(static_cast<uint32_t>(h.header_length)) +
                       ", not 12 or 18");
  }
  const size_t head = static_cast<size_t>(h.header_length) + 2;
  if (!need(w, source, head)) return short_read(0, "the file ends inside its header");
  const uint16_t computed = parse_header_fields(h, w.data.get(), source.length);
  const uint64_t declared = static_cast<uint64_t>(static_cast<uint32_t>(h.data_length)) + head;
  r.header_read = true;
  if (!h.header_checksum_ok) {
    drain(w, source);
    file.file_crc32 = w.crc;
    return fail(0, "the header checksum " + hex(static_cast<uint32_t>(h.header_checksum), 4) +
                       " does not match its fields (" + hex(computed, 4) + ")");
  }
  if (visit.header && !visit.header(file)) {
    r.status = HdfReadStatus::Stopped;
    return r;
  }
  skip(w, head);

  // With a length that disagrees, the blocks are walked only as far as both
  // the file and its header reach.
  const uint64_t limit = std::min<uint64_t>(declared, source.length);
  const auto length_failure = [&](uint64_t offset) {
    drain(w, source);
    file.file_crc32 = w.crc;
    return fail(offset, "the file is " + number(source.length) + " bytes long, its header says " +
                            number(declared));
  };
  // Set only as far as each block writes it: pages never written stay
  // untouched.
  std::unique_ptr<uint8_t[]> expanded;
  while (w.offset_of_begin < limit) {
    const uint64_t at = w.offset_of_begin;
    const auto which = [&] { return "block " + number(r.blocks + 1) + " at " + hex(at, 8); };
    if (limit - at < BLOCK_HEADER_SIZE) {
      if (!h.length_ok) return length_failure(at);
      return fail(at, which() + ": the file ends inside its block header");
    }
    if (!need(w, source, BLOCK_HEADER_SIZE)) {
      return short_read(at, which() + ": the file ends inside its block header");
    }
    const uint8_t* p = w.data.get() + w.begin;
    HdfBlock block;
    parse_block_header(p, static_cast<uint32_t>(at), block);
    if (block.next_offset < NEXT_OFFSET_BASE) {
      return fail(at, which() + ": next offset " + number(static_cast<uint32_t>(block.next_offset)) +
                          " is below 10");
    }
    const size_t size = static_cast<size_t>(block.next_offset) + 2;
    const uint32_t length = static_cast<uint32_t>(block.block_length);
    const bool compressed =
        block_reads_as_compressed(block.flag, block.next_offset, block.block_length) != 0;
    const size_t view = compressed ? size : std::max<size_t>(size, BLOCK_HEADER_SIZE + length);
    if (view > limit - at) {
      if (!h.length_ok) return length_failure(at);
      return fail(at, which() + (view > size ? ": its plain copy of " + number(length) +
                                                 " bytes runs past the end of the file"
                                           : ": it runs past the end of the file"));
    }
    if (!need(w, source, view)) return short_read(at, which() + ": the file ends inside it");
    p = w.data.get() + w.begin;
    crc16_set(0);
    const uint16_t block_crc =
        crc16_update(p + BLK_CHECKED_FROM, static_cast<uint32_t>(block.next_offset) - 2);
    block.checksum_ok = block_crc == block.block_checksum ? 1 : 0;
    block.compressed = compressed ? 1 : 0;
    const uint8_t* payload = p + BLOCK_HEADER_SIZE;
    const uint8_t* data = nullptr;
    if (expand) {
      data = payload;
      if (compressed && length != 0) {
        if (!expanded) expanded.reset(new uint8_t[LARGEST_BLOCK_LENGTH]);
        if (!decompress_block(payload, static_cast<uint32_t>(size - BLOCK_HEADER_SIZE),
                              expanded.get(), length)) {
          return fail(at, which() + ": its compressed payload cannot be expanded");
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
    skip(w, size);
  }
  if (!h.length_ok) return length_failure(w.offset_of_begin);
  file.file_crc32 = w.crc;
  return r;
}
