// The rules that accept a file, through both readers that use them: read_hdf
// (list and unpack) and the header walk (map and diff). Each damaged file is
// refused by both, for the same rule at the same offset; the walk goes on
// past a length that disagrees with the header as far as both reach.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "codec/damaged_headers.h"
#include "hdf/hdf.h"
#include "hdf/hdf_check.h"
#include "hdf/hdf_layout.h"
#include "hdf/hdf_reader.h"
#include "hdf/hdf_test_builder.h"

namespace {

using hdftest::Bytes;
using hdftest::TestBlock;
using hdftest::TestHeader;
using hdftest::hdf_bytes;
using hdftest::plain_block;

// The bytes of `image`, handed out as a file delivers them, at most seven
// at a time. With `fail_at` the read that would deliver that offset fails;
// with `ends_at` the file ends there although its length says more (it was
// cut while it was read).
struct ImageSource {
  const Bytes& image;
  size_t fail_at = SIZE_MAX;
  size_t ends_at = SIZE_MAX;
  size_t offset = 0;

  HdfSource source() {
    HdfSource s;
    s.length = image.size();
    s.read = [this](uint8_t* data, size_t n) -> long {
      n = std::min<size_t>(n, 7);
      if (offset <= fail_at && fail_at < offset + n) return -1;
      const size_t end = std::min(image.size(), ends_at);
      if (n > end - offset) n = end - offset;
      if (n != 0) std::memcpy(data, image.data() + offset, n);
      offset += n;
      return static_cast<long>(n);
    };
    return s;
  }
};

HdfReadStatus read_status(const Bytes& image, size_t fail_at = SIZE_MAX,
                          size_t ends_at = SIZE_MAX) {
  ImageSource in{image, fail_at, ends_at};
  HdfFile file;
  return read_hdf(file, in.source(), HdfVisitor{});
}

HdfLayoutResult walk(const Bytes& image, bool expand, size_t fail_at = SIZE_MAX,
                     size_t ends_at = SIZE_MAX) {
  ImageSource in{image, fail_at, ends_at};
  HdfFile file;
  return walk_hdf_layout(file, in.source(), HdfLayoutVisitor{}, expand);
}

// A compressed block whose payload the decoder refuses though its checksum
// matches.
TestBlock unexpandable_block(uint32_t position) {
  const auto& row = damaged_headers::rows().front();
  Bytes payload = damaged_headers::stream_of(row).bytes();
  payload.insert(payload.end(), 16, 0xA5);
  TestBlock b = plain_block(1, position, payload);
  b.flag = FLAG_COMPRESSED;
  b.block_length = damaged_headers::SYMBOL_COUNT_SENT;
  return b;
}

struct Case {
  const char* name;
  Bytes image;
  HdfFault fault;        // what read_hdf and the walk refuse the file for
  uint64_t offset;       // and where
  uint64_t blocks;       // blocks the walk hands on before
  HdfFault walk_fault;   // the walk's, where it goes on past a length that disagrees
  uint64_t walk_offset;
};

std::vector<Case> damaged_files() {
  const Bytes two = hdf_bytes(TestHeader{}, {plain_block(1, 0, {1, 2, 3}), plain_block(2, 8, {4})});
  // Blocks at 20 (15 bytes) and 35 (13 bytes); 48 bytes in all.
  Bytes header16 = two;
  header16[1] = 16;
  TestHeader bad_sum;
  bad_sum.checksum = 0xBEEF;
  Bytes appended = two;
  appended.push_back(0);
  TestBlock short_next = plain_block(2, 8, {4});
  short_next.next_offset = 4;
  TestBlock long_next = plain_block(2, 8, {4});
  long_next.next_offset = 14;  // 16 bytes where 13 stand
  TestBlock wide_copy = plain_block(2, 8, {4, 5});
  wide_copy.block_length = 12;  // a plain copy of 12 bytes from 2 stored
  TestHeader tail;
  tail.data_length = 15 + 5;
  Bytes tail_bytes = hdf_bytes(tail, {plain_block(1, 0, {1, 2, 3})});
  tail_bytes.insert(tail_bytes.end(), 5, 0);
  const auto whole = [](const char* name, Bytes image, HdfFault fault, uint64_t offset,
                        uint64_t blocks) {
    return Case{name, std::move(image), fault, offset, blocks, fault, offset};
  };
  return {
      whole("no byte at all", {}, HdfFault::HeaderCutShort, 0, 0),
      whole("three bytes", {0x00, 0x12, 0x5C}, HdfFault::HeaderCutShort, 0, 0),
      whole("a header longer than the file", Bytes(two.begin(), two.begin() + 10),
            HdfFault::HeaderCutShort, 0, 0),
      whole("header length 16", header16, HdfFault::HeaderLength, 0, 0),
      whole("a header checksum that does not match",
            hdf_bytes(bad_sum, {plain_block(1, 0, {1})}), HdfFault::HeaderChecksum, 0, 0),
      {"a byte appended", appended, HdfFault::FileLength, 0, 2, HdfFault::FileLength, 48},
      {"cut short inside the second block", Bytes(two.begin(), two.end() - 3),
       HdfFault::FileLength, 0, 1, HdfFault::FileLength, 35},
      whole("a block header cut short", tail_bytes, HdfFault::BlockHeaderCutShort, 35, 1),
      whole("next offset 4",
            hdf_bytes(TestHeader{}, {plain_block(1, 0, {1, 2, 3}), short_next}),
            HdfFault::NextOffsetTooSmall, 35, 1),
      whole("a next offset past the end",
            hdf_bytes(TestHeader{}, {plain_block(1, 0, {1, 2, 3}), long_next}),
            HdfFault::BlockPastEnd, 35, 1),
      whole("a plain copy past the end",
            hdf_bytes(TestHeader{}, {plain_block(1, 0, {1, 2, 3}), wide_copy}),
            HdfFault::PlainCopyPastEnd, 35, 1),
  };
}

TEST(HdfChecks, DamagedFilesAreRefusedByBothReadersForTheSameRule) {
  for (const Case& c : damaged_files()) {
    EXPECT_EQ(read_status(c.image), HdfReadStatus::Illegal) << c.name;
    for (bool expand : {false, true}) {
      const HdfLayoutResult r = walk(c.image, expand);
      EXPECT_EQ(r.status, HdfReadStatus::Illegal) << c.name;
      EXPECT_EQ(r.fault, c.walk_fault) << c.name;
      EXPECT_EQ(r.fail_offset, c.walk_offset) << c.name;
      EXPECT_EQ(r.blocks, c.blocks) << c.name;
    }
    // The check itself, as read_hdf meets it: the header's rule, then the
    // first block's that fails.
    ImageSource in{c.image};
    const HdfSource source = in.source();
    ReadBuffer buffer;
    start_read_buffer(buffer, source.length);
    HdfHeader h;
    uint16_t computed = 0;
    HdfCheck check = check_header(buffer, source, h, computed);
    if (check.status == HdfReadStatus::Ok) {
      skip(buffer, static_cast<size_t>(h.header_length) + 2);
      while (check.status == HdfReadStatus::Ok && buffer.offset_of_begin < source.length) {
        HdfBlock block;
        check = check_block(buffer, source, source.length, block);
        if (check.status == HdfReadStatus::Ok) skip(buffer, block_size(block));
      }
    }
    EXPECT_EQ(check.status, HdfReadStatus::Illegal) << c.name;
    EXPECT_EQ(check.fault, c.fault) << c.name;
    EXPECT_EQ(check.offset, c.offset) << c.name;
  }
}

TEST(HdfChecks, AcceptedFilesPassBothReaders) {
  TestBlock crc_error = plain_block(2, 8, {4});
  crc_error.checksum = 0x1234;
  TestHeader short_header;
  short_header.header_length = 12;
  short_header.model_type = 1;
  TestBlock flagged = plain_block(2, 8, {4, 5, 6});
  flagged.flag = 0x7F;  // plain with another flag: its next offset covers its length
  const std::vector<std::pair<const char*, Bytes>> files = {
      {"the example file", hdftest::example_file()},
      {"a header alone", hdf_bytes(TestHeader{}, {})},
      {"a 12-byte header", hdf_bytes(short_header, {plain_block(1, 0, {1})})},
      {"a checksum error, only recorded",
       hdf_bytes(TestHeader{}, {plain_block(1, 0, {1, 2, 3}), crc_error})},
      {"an empty block", hdf_bytes(TestHeader{}, {plain_block(1, 0, {})})},
      {"another flag", hdf_bytes(TestHeader{}, {flagged})},
  };
  for (const auto& [name, image] : files) {
    EXPECT_EQ(read_status(image), HdfReadStatus::Ok) << name;
    const HdfLayoutResult r = walk(image, true);
    EXPECT_EQ(r.status, HdfReadStatus::Ok) << name;
    EXPECT_EQ(r.fault, HdfFault::None) << name;
  }
  EXPECT_EQ(walk(files[3].second, false).checksum_errors, 1u);
}

// A payload the decoder refuses: found when payloads are expanded (list,
// map -x), not by the walk over block headers alone.
TEST(HdfChecks, PayloadThatDoesNotExpandFailsWhereItIsExpanded) {
  const Bytes image = hdf_bytes(TestHeader{}, {plain_block(1, 0, {1, 2, 3}), unexpandable_block(8)});
  EXPECT_EQ(read_status(image), HdfReadStatus::Illegal);
  EXPECT_EQ(walk(image, false).status, HdfReadStatus::Ok);
  const HdfLayoutResult expanded = walk(image, true);
  EXPECT_EQ(expanded.status, HdfReadStatus::Illegal);
  EXPECT_EQ(expanded.fault, HdfFault::PayloadNotExpanded);
  EXPECT_EQ(expanded.fail_offset, 35u);
  EXPECT_EQ(expanded.blocks, 1u);
}

// A read that fails is a read error, wherever it happens, not a damaged
// file; a file that ends before its length while it is read is damaged
// where it ends.
TEST(HdfChecks, ReadsThatFailAndFilesThatEndEarly) {
  const Bytes image =
      hdf_bytes(TestHeader{}, {plain_block(1, 0, Bytes(100, 1)), plain_block(2, 8, {4})});
  // Blocks at 20 (112 bytes) and 132 (13 bytes).
  for (size_t fail_at : {size_t{0}, size_t{10}, size_t{25}, size_t{133}}) {
    EXPECT_EQ(read_status(image, fail_at), HdfReadStatus::ReadError) << fail_at;
    EXPECT_EQ(walk(image, false, fail_at).status, HdfReadStatus::ReadError) << fail_at;
  }
  struct Early {
    size_t ends_at;
    HdfFault fault;
    uint64_t offset;
  };
  for (const Early& e : {Early{2, HdfFault::HeaderCutShort, 0},
                         Early{40, HdfFault::BlockCutShort, 20},
                         Early{136, HdfFault::BlockHeaderCutShort, 132}}) {
    EXPECT_EQ(read_status(image, SIZE_MAX, e.ends_at), HdfReadStatus::Illegal) << e.ends_at;
    const HdfLayoutResult r = walk(image, false, SIZE_MAX, e.ends_at);
    EXPECT_EQ(r.status, HdfReadStatus::Illegal) << e.ends_at;
    EXPECT_EQ(r.fault, e.fault) << e.ends_at;
    EXPECT_EQ(r.fail_offset, e.offset) << e.ends_at;
  }
}

}  // namespace
