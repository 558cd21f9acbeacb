// The reader expanding blocks on several threads must hand on exactly what
// it hands on with one: the same blocks with the same bytes, in the same
// order, on the caller's thread, ending with the same status and leaving
// the decoder's window as expanding in order leaves it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "codec/codec.h"
#include "codec/decoder_internal.h"
#include "codec/sample_data.h"
#include "codec/test_bit_writer.h"
#include "hdf/hdf.h"
#include "hdf/hdf_image.h"
#include "hdf/hdf_reader.h"
#include "hdf/hdf_test_builder.h"
#include "hdf/hdf_test_streams.h"

namespace {

using hdftest::Bytes;
using hdftest::hdf_bytes;
using hdftest::plain_block;
using hdftest::TestBlock;
using hdftest::TestHeader;
using hdftest::encoded_block;
using hdftest::reach_back_block;

// A compressed block whose stream cannot be decoded.
TestBlock undecodable_block(uint32_t position) {
  TestBlock b = plain_block(1, position, Bytes(4, 0xFF));
  b.flag = FLAG_COMPRESSED;
  b.block_length = 5000;
  return b;
}

struct Seen {
  int header_calls = 0;
  std::vector<std::string> blocks;  // fields of each block handed on
  std::vector<Bytes> data;
  bool other_thread = false;
};

struct Outcome {
  HdfReadStatus status;
  uint32_t crc32;
  Seen seen;
  Bytes window;
};

// Reads `image` on `threads` threads from a fixed window, expanding ahead
// from the first compressed block of `shortest_ahead` bytes or more; the
// visitor stops the reading at block `stop_at` (counted from 0) when it is
// not negative.
Outcome read_image(const Bytes& image, int threads, int stop_at, uint32_t shortest_ahead = 0) {
  for (uint32_t i = 0; i < WINDOW_SIZE; ++i) default_window[i] = static_cast<uint8_t>(i * 7 + 1);
  size_t offset = 0;
  HdfSource source;
  source.length = image.size();
  source.read = [&](uint8_t* out, size_t n) -> long {
    // Small pieces, so that blocks straddle the reader's refills.
    n = std::min<size_t>({n, image.size() - offset, 5000});
    std::memcpy(out, image.data() + offset, n);
    offset += n;
    return static_cast<long>(n);
  };
  Outcome o;
  const std::thread::id caller = std::this_thread::get_id();
  HdfVisitor visit;
  visit.header = [&](const HdfFile&) {
    ++o.seen.header_calls;
    return 1;
  };
  visit.block = [&](const HdfBlock& b, const uint8_t* data) {
    if (std::this_thread::get_id() != caller) o.seen.other_thread = true;
    o.seen.blocks.push_back(std::to_string(b.file_position) + " " + std::to_string(b.flag) + " " +
                            std::to_string(b.block_type) + " " + std::to_string(b.block_length) +
                            " " + std::to_string(b.memory_position) + " " +
                            std::to_string(b.checksum_ok) + " " + std::to_string(b.compressed));
    o.seen.data.emplace_back(data, data + b.block_length);
    return static_cast<int>(o.seen.blocks.size()) - 1 == stop_at ? 0 : 1;
  };
  HdfFile file;
  o.status = read_hdf(file, source, visit, threads, shortest_ahead);
  o.crc32 = file.file_crc32;
  o.window.assign(default_window, default_window + WINDOW_SIZE);
  return o;
}

TEST(DecodeAhead, HandsOnWhatTheReaderHandsOnWithOneThread) {
  const auto& kinds = sample_data::compressible_kinds();
  // Long and short encoder blocks, blocks reaching back into the previous
  // ones, plain blocks, empty compressed blocks, and one with a wrong
  // checksum: enough of them that the slots go round several times.
  std::vector<TestBlock> blocks;
  Bytes first = sample_data::mixed(20000, 1);
  first[16383] = 0x7E;  // what a match 1 back from the next block copies
  blocks.push_back(encoded_block(0, first));
  blocks.push_back(reach_back_block(20000, 200));
  for (uint32_t i = 0; i < 40; ++i) {
    const uint32_t size = i % 3 == 0 ? 30000 : 500 + 97 * i;
    blocks.push_back(encoded_block(0x10000 * (i + 1), kinds[i % kinds.size()].make(size, i)));
    if (i % 7 == 3) blocks.push_back(reach_back_block(0x10000 * (i + 1) + size, 3 + i));
    if (i % 11 == 5) blocks.push_back(plain_block(2, 0x800000 + i, Bytes(100 + i, 0x3C)));
    if (i % 13 == 6) {
      TestBlock empty = plain_block(1, 0x900000 + i, {});
      empty.flag = FLAG_COMPRESSED;
      blocks.push_back(empty);
    }
  }
  blocks[5].checksum = 0x1234;
  const Bytes good = hdf_bytes(TestHeader{}, blocks);

  // The same file cut off inside its last block (the block's length says
  // more than is left), and with an undecodable block in the middle.
  std::vector<TestBlock> cut = blocks;
  cut.back().next_offset = static_cast<uint16_t>(cut.back().payload.size() + 10 + 100);
  std::vector<TestBlock> damaged = blocks;
  damaged.insert(damaged.begin() + 20, undecodable_block(0xA00000));

  struct Case {
    const char* name;
    Bytes image;
    int stop_at;
    HdfReadStatus status;
  };
  const Case cases[] = {
      {"whole file", good, -1, HdfReadStatus::Ok},
      {"stopped by the visitor", good, 17, HdfReadStatus::Stopped},
      {"stopped at the first block", good, 0, HdfReadStatus::Stopped},
      {"last block runs past the end", hdf_bytes(TestHeader{}, cut), -1, HdfReadStatus::Illegal},
      {"undecodable block", hdf_bytes(TestHeader{}, damaged), -1, HdfReadStatus::Illegal},
  };
  for (const Case& c : cases) {
    const Outcome in_order = read_image(c.image, 1, c.stop_at);
    ASSERT_EQ(in_order.status, c.status) << c.name;
    ASSERT_EQ(in_order.seen.header_calls, 1) << c.name;
    if (c.status == HdfReadStatus::Ok) {
      ASSERT_EQ(in_order.seen.blocks.size(), blocks.size());
      // The block after the first copied its byte 16383, through the window.
      EXPECT_EQ(in_order.seen.data[1], Bytes(200, 0x7E));
    }
    for (int threads : {2, 3, 4, 8}) {
      const Outcome ahead = read_image(c.image, threads, c.stop_at);
      const std::string where = std::string(c.name) + ", " + std::to_string(threads) + " threads";
      EXPECT_EQ(ahead.status, in_order.status) << where;
      EXPECT_EQ(ahead.crc32, in_order.crc32) << where;
      EXPECT_EQ(ahead.seen.header_calls, 1) << where;
      EXPECT_EQ(ahead.seen.blocks, in_order.seen.blocks) << where;
      EXPECT_TRUE(ahead.seen.data == in_order.seen.data) << where;
      EXPECT_FALSE(ahead.seen.other_thread) << where;
      // What the process-wide decoder keeps for a later file.
      EXPECT_TRUE(ahead.window == in_order.window) << where;
    }
    // Expanding ahead started late, at the first block of 30000 bytes
    // (the third), or never, as for a file of short blocks: the blocks
    // before are expanded in order, and the window carries on from them.
    for (uint32_t shortest : {30000u, 0xFFFFu}) {
      const Outcome late = read_image(c.image, 2, c.stop_at, shortest);
      const std::string where = std::string(c.name) + ", from " + std::to_string(shortest);
      EXPECT_EQ(late.status, in_order.status) << where;
      EXPECT_EQ(late.crc32, in_order.crc32) << where;
      EXPECT_EQ(late.seen.blocks, in_order.seen.blocks) << where;
      EXPECT_TRUE(late.seen.data == in_order.seen.data) << where;
      EXPECT_TRUE(late.window == in_order.window) << where;
    }
  }
}

}  // namespace

// The files whose streams reach back across blocks, as the tests of diff
// and map use them: list reads them to the bytes the layout says, and every
// block after the first reaches before its own start.
TEST(ReachBackFiles, ExpandToTheirStreamAndReachBack) {
  for (const bool descending : {false, true}) {
    hdftest::ReachBackLayout l;
    l.blocks = 6;
    l.descending = descending;
    const Bytes image = hdftest::hdf_bytes(hdftest::TestHeader{}, hdftest::reach_back_blocks(l));
    decoder_window_reset();
    HdfImage f;
    ASSERT_EQ(hdftest::parse_copy(f, image), 1);
    ASSERT_EQ(f.blocks.size(), 6u);
    const Bytes stream = hdftest::reach_back_stream(l);
    DecoderContext* alone = decoder_context_create();
    for (uint32_t k = 0; k < 6; ++k) {
      const HdfImageBlock& b = f.blocks[k];
      EXPECT_EQ(b.memory_position, hdftest::reach_back_position(l, k));
      EXPECT_TRUE(std::equal(b.data.begin(), b.data.end(),
                             stream.begin() + static_cast<std::ptrdiff_t>(k) * l.block_length));
      const uint8_t* payload = image.data() + b.file_position + 12;
      Bytes out(l.block_length);
      EXPECT_EQ(decompress_block_ahead(alone, payload, static_cast<uint32_t>(b.next_offset - 10),
                                       out.data(), l.block_length),
                k == 0 ? 1 : 0)
          << k;
    }
    decoder_context_destroy(alone);
    // About 7 KB a block: 12 bits a match of 7 bytes.
    EXPECT_LT(f.blocks[1].next_offset, 7100);
  }
  decoder_window_reset();
}
