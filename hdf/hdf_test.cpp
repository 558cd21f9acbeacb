/*
 * Tests the streaming reader through HdfImage, which keeps every block with its expanded bytes.
 * Each test builds an image with the test builder, reads it with parse_copy (1 accepted, 0
 * refused) and checks the header fields, the block fields and the blocks kept. The tests cover
 * accepted files, refused headers, truncations, blocks that do not fit and undecodable payloads,
 * and when a block counts as compressed.
 */
#include "hdf/hdf.h"
#include "hdf/hdf_image.h"

#include <gtest/gtest.h>

#include <string>

#include "hdf/hdf_test_builder.h"

namespace {

using hdftest::Bytes;
using hdftest::hdf_bytes;
using hdftest::LH5_SAMPLE_STREAM;
using hdftest::LH5_SAMPLE_TEXT;
using hdftest::parse_copy;
using hdftest::plain_block;
using hdftest::TestBlock;
using hdftest::TestHeader;


TEST(HdfReader, ReadsExampleFile) {
  HdfImage f;
  ASSERT_EQ(parse_copy(f, hdftest::example_file()), 1);
  EXPECT_EQ(f.file_crc32, 0x2620AD9Du);
  EXPECT_EQ(f.header.header_length, 18);
  EXPECT_EQ(f.header.header_checksum, 0x5C00);
  EXPECT_EQ(f.header.model_type, 3);
  EXPECT_EQ(f.header.number_of_blocks, 1);
  EXPECT_EQ(f.header.system_id1_high, 0);
  EXPECT_EQ(f.header.system_id1_low, 0);
  EXPECT_EQ(f.header.system_id2_high, 0xFFFF);
  EXPECT_EQ(f.header.system_id2_low, 0xFFFF);
  EXPECT_EQ(f.header.data_length, 16);
  EXPECT_EQ(f.header.header_checksum_ok, 1);
  EXPECT_EQ(f.header.length_ok, 1);
  ASSERT_EQ(f.blocks.size(), 1u);
  const HdfImageBlock& b = f.blocks[0];
  // Next offset 14 is 10 plus the 4 payload bytes; the block takes next offset + 2 = 16 bytes,
  // which matches data length 16, and it starts at header length 18 + 2 = 20.
  EXPECT_EQ(b.next_offset, 14);
  EXPECT_EQ(b.block_checksum, 0x19BD);
  EXPECT_EQ(b.checksum_ok, 1);
  EXPECT_EQ(b.flag, 0);
  EXPECT_EQ(b.block_type, 1);
  EXPECT_EQ(b.block_length, 4);
  EXPECT_EQ(b.memory_position, 0x10000u);
  EXPECT_EQ(b.compressed, 0);
  EXPECT_EQ(b.file_position, 20u);
  EXPECT_EQ(b.data, (Bytes{0xDE, 0xAD, 0xBE, 0xEF}));
  release_hdf_blocks(f);
  EXPECT_TRUE(f.blocks.empty());
}

TEST(HdfReader, ReadsShortHeaderFields) {
  TestHeader h;
  h.header_length = 12;
  h.model_type = 1;
  h.system_id1_high = 0x1234;
  Bytes image = hdf_bytes(h, {plain_block(2, 0x8000, {1, 2, 3})});
  HdfImage f;
  ASSERT_EQ(parse_copy(f, image), 1);
  EXPECT_EQ(f.header.header_length, 12);
  EXPECT_EQ(f.header.model_type, 1);
  EXPECT_EQ(f.header.system_id1_high, 0x1234);
  EXPECT_EQ(f.header.number_of_blocks, 1);
  EXPECT_EQ(f.header.data_length, 15);
  ASSERT_EQ(f.blocks.size(), 1u);
  // With a 12-byte header the first block starts at 12 + 2 = 14; its 3 payload bytes give next
  // offset 13 and data length 13 + 2 = 15.
  EXPECT_EQ(f.blocks[0].file_position, 14u);
  EXPECT_EQ(f.blocks[0].memory_position, 0x8000u);
}

TEST(HdfReader, HeaderOnlyFilesAreAcceptedWithoutBlocks) {
  for (uint16_t hl : {12, 18}) {
    TestHeader h;
    h.header_length = hl;
    Bytes image = hdf_bytes(h, {});
    // A header alone is header length + 2 bytes, so both header lengths are accepted with data
    // length 0.
    ASSERT_EQ(image.size(), hl + 2u);
    HdfImage f;
    EXPECT_EQ(parse_copy(f, image), 1) << hl;
    EXPECT_TRUE(f.blocks.empty());
    EXPECT_EQ(f.header.data_length, 0);
  }
}

// One extra byte makes the total length disagree; the checksum still matches, and the file is
// refused before any block is handed on.
TEST(HdfReader, RejectsLengthMismatchBeforeReadingBlocks) {
  Bytes longer = hdftest::example_file();
  longer.push_back(0);
  HdfImage f;
  EXPECT_EQ(parse_copy(f, longer), 0);
  EXPECT_EQ(f.header.length_ok, 0);
  EXPECT_EQ(f.header.header_checksum_ok, 1);
  EXPECT_TRUE(f.blocks.empty());
}

// 16 is neither 12 nor 18. The test expects both flags to stay 0, so neither comparison has set
// them.
TEST(HdfReader, RejectsOtherHeaderLengthsWithoutSettingFlags) {
  Bytes image = hdftest::example_file();
  image[1] = 16;  // header length 16
  HdfImage f;
  EXPECT_EQ(parse_copy(f, image), 0);
  EXPECT_EQ(f.header.header_length, 16);
  EXPECT_EQ(f.header.header_checksum_ok, 0);
  EXPECT_EQ(f.header.length_ok, 0);
}

// A bad header checksum still leaves length_ok at 1, and no block is handed on.
TEST(HdfReader, RejectsHeaderChecksumMismatch) {
  TestHeader h;
  h.checksum = 0x1234;
  HdfImage f;
  EXPECT_EQ(parse_copy(f, hdf_bytes(h, {plain_block(1, 0, {9})})), 0);
  EXPECT_EQ(f.header.header_checksum_ok, 0);
  EXPECT_EQ(f.header.length_ok, 1);
  EXPECT_TRUE(f.blocks.empty());
}

// Every truncation of a valid two-block file is rejected, and none reads
// outside the bytes it was given.
TEST(HdfReader, RejectsEveryTruncation) {
  // Blocks of 17 and 14 bytes after the 20-byte header make 51 bytes; each prefix from 0 to 50
  // bytes must be refused.
  Bytes image = hdf_bytes(TestHeader{}, {plain_block(1, 0, {1, 2, 3, 4, 5}),
                                         plain_block(2, 0x100, {6, 7})});
  for (size_t n = 0; n < image.size(); ++n) {
    HdfImage f;
    EXPECT_EQ(parse_copy(f, Bytes(image.begin(), image.begin() + static_cast<long>(n))), 0) << n;
  }
  HdfImage f;
  EXPECT_EQ(parse_copy(f, image), 1);
  EXPECT_EQ(f.blocks.size(), 2u);
}

// Checksum 0 does not match, yet the file is accepted with the block's bytes intact and only
// checksum_ok cleared.
TEST(HdfReader, BlockChecksumMismatchIsOnlyRecorded) {
  TestBlock bad = plain_block(1, 0x10000, {0xDE, 0xAD, 0xBE, 0xEF});
  bad.checksum = 0x0000;
  HdfImage f;
  ASSERT_EQ(parse_copy(f, hdf_bytes(TestHeader{}, {bad, plain_block(1, 0x10004, {1})})), 1);
  ASSERT_EQ(f.blocks.size(), 2u);
  EXPECT_EQ(f.blocks[0].checksum_ok, 0);
  EXPECT_EQ(f.blocks[0].data, (Bytes{0xDE, 0xAD, 0xBE, 0xEF}));
  EXPECT_EQ(f.blocks[1].checksum_ok, 1);
}

// The header claims 7 blocks while 2 follow; the count is read back unchanged and both blocks are
// kept.
TEST(HdfReader, NumberOfBlocksFieldIsNotCompared) {
  TestHeader h;
  h.number_of_blocks = 7;
  HdfImage f;
  ASSERT_EQ(parse_copy(f, hdf_bytes(h, {plain_block(1, 0, {1}), plain_block(1, 1, {2})})), 1);
  EXPECT_EQ(f.header.number_of_blocks, 7);
  EXPECT_EQ(f.blocks.size(), 2u);
}

TEST(HdfReader, PlainBlockOfLengthZeroGivesEmptyData) {
  HdfImage f;
  ASSERT_EQ(parse_copy(f, hdf_bytes(TestHeader{}, {plain_block(1, 0x20, {})})), 1);
  ASSERT_EQ(f.blocks.size(), 1u);
  // Next offset 10 is a block header with no payload.
  EXPECT_EQ(f.blocks[0].next_offset, 10);
  EXPECT_EQ(f.blocks[0].compressed, 0);
  EXPECT_TRUE(f.blocks[0].data.empty());
}

// A compressed block of length 0 needs no decoder call, since the reader expands only when the
// length is not 0.
TEST(HdfReader, CompressedBlockOfLengthZeroSucceedsAtOnce) {
  TestBlock b = plain_block(1, 0, {});
  b.flag = 0x80;
  HdfImage f;
  ASSERT_EQ(parse_copy(f, hdf_bytes(TestHeader{}, {b})), 1);
  EXPECT_EQ(f.blocks[0].compressed, 1);
  EXPECT_TRUE(f.blocks[0].data.empty());
}

// A plain block whose next offset lies between its block length and block
// length + 9 copies block length bytes, reaching into the bytes after its
// payload; that stays allowed while the copy ends inside the image.
TEST(HdfReader, PlainCopyMayReachIntoFollowingBytesInsideImage) {
  TestBlock short_payload;
  short_payload.block_type = 1;
  short_payload.block_length = 12;  // next offset 12: copies its 2 bytes and 10 of the next block
  short_payload.payload = {0xAA, 0xBB};
  HdfImage f;
  Bytes image = hdf_bytes(TestHeader{}, {short_payload, plain_block(1, 0x40, {})});
  ASSERT_EQ(parse_copy(f, image), 1);
  ASSERT_EQ(f.blocks.size(), 2u);
  EXPECT_EQ(f.blocks[0].compressed, 0);
  // The block starts at 20 and its payload at 32; its 12 copied bytes run to 44, past its own 2
  // bytes into the empty block at 34, which ends at 46.
  EXPECT_EQ(f.blocks[0].data, Bytes(image.begin() + 32, image.begin() + 44));
}

// Blocks that do not fit inside the image; the data length always agrees
// with the file size, so only the block checks can reject them.
TEST(HdfReader, RejectsBlocksThatDoNotFit) {
  struct Case {
    const char* what;
    TestBlock block;
  };
  // Each bad block follows a 13-byte block at 20, so it starts at 33: next offset 9 and 0 are
  // below 10, and 40 would need 42 bytes where 0 follow.
  TestBlock low = plain_block(1, 0, {1, 2});
  low.next_offset = 9;
  TestBlock zero = plain_block(1, 0, {});
  zero.next_offset = 0;
  TestBlock past = plain_block(1, 0, {1, 2, 3, 4});
  past.next_offset = 40;
  TestBlock copy_past;          // plain, since next offset 12 >= block length 12,
  copy_past.block_length = 12;  // but the copy needs 12 bytes and only 2 follow
  copy_past.force_block_length = true;
  copy_past.payload = {1, 2};
  copy_past.next_offset = 12;
  const Case cases[] = {
      {"next offset below 10", low},
      {"next offset 0", zero},
      {"block runs past the end", past},
      {"plain copy runs past the end", copy_past},
  };
  for (const auto& c : cases) {
    HdfImage f;
    // Only the first block is handed on before the refusal.
    EXPECT_EQ(parse_copy(f, hdf_bytes(TestHeader{}, {plain_block(2, 0, {7}), c.block})), 0)
        << c.what;
    // The block before the bad one stays in the chain.
    EXPECT_EQ(f.blocks.size(), 1u) << c.what;
  }
  // A block header cut short by the end of the file.
  Bytes image = hdf_bytes(TestHeader{}, {plain_block(1, 0, {1})});
  for (size_t extra = 1; extra < 12; ++extra) {
    Bytes longer = image;
    longer.insert(longer.end(), extra, 0x00);
    // The header is patched so that the bytes past the header (size − 20) agree and the CRC-16
    // over bytes 4 to 19 at offset 2 matches. Only the 1 to 11 trailing bytes at 33 are wrong, too
    // few for a 12-byte block header.
    longer[16] = 0;
    longer[17] = 0;
    put_u16_be(&longer[18], static_cast<uint16_t>(longer.size() - 20));
    crc16_set(0);
    put_u16_be(&longer[2], crc16_update(longer.data() + 4, 16));
    HdfImage f;
    EXPECT_EQ(parse_copy(f, longer), 0) << extra;
    EXPECT_EQ(f.blocks.size(), 1u);
  }
}

TEST(HdfReader, UndecodablePayloadRejectsFileAndKeepsEarlierBlocks) {
  // Four 0xFF bytes claiming 5000 expanded bytes are refused by the decoder, and the plain block
  // before it stays.
  TestBlock bad = plain_block(1, 0x100, Bytes(4, 0xFF));
  bad.flag = 0x80;
  bad.block_length = 5000;
  HdfImage f;
  EXPECT_EQ(parse_copy(f, hdf_bytes(TestHeader{}, {plain_block(1, 0, {1}), bad})), 0);
  EXPECT_EQ(f.blocks.size(), 1u);
}

// Flag 0x80 always goes through the decoder; any other flag does when the
// next offset is below the block length ("flag ignored").
TEST(HdfReader, ExpandsCompressedPayloads) {
  const Bytes text(LH5_SAMPLE_TEXT.begin(), LH5_SAMPLE_TEXT.end());
  for (uint8_t flag : {0x80, 0x00, 0x07}) {
    TestBlock b;
    b.flag = flag;
    b.block_type = 3;
    // For flags 0x00 and 0x07 the block counts as compressed only because its next offset, 10 +
    // stream size, is below this length.
    b.block_length = static_cast<uint16_t>(text.size());
    b.memory_position = 0x1000;
    b.payload = LH5_SAMPLE_STREAM;
    HdfImage f;
    ASSERT_EQ(parse_copy(f, hdf_bytes(TestHeader{}, {b})), 1) << int(flag);
    EXPECT_EQ(f.blocks[0].compressed, 1);
    EXPECT_EQ(f.blocks[0].data, text);
  }
}

TEST(HdfReader, BlockReadsAsCompressedRule) {
  // The arguments are flag, next offset and block length. 0x80 is compressed even at 100 over 10,
  // 10 < 11 is compressed, 11 = 11 is not, and 0x7F with 14 over 4 is plain.
  EXPECT_EQ(block_reads_as_compressed(0x80, 100, 10), 1);
  EXPECT_EQ(block_reads_as_compressed(0x00, 10, 11), 1);
  EXPECT_EQ(block_reads_as_compressed(0x00, 11, 11), 0);
  EXPECT_EQ(block_reads_as_compressed(0x7F, 14, 4), 0);
}

}  // namespace
