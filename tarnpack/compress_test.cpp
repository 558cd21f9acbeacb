// The compress command: blocks through the encoder, read back by the reader,
// unpacked again, and checked against an independent -lh5- decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "codec/codec.h"
#include "codec/sample_data.h"
#include "hdf/checksum.h"
#include "hdf/hdf.h"
#include "hdf/hdf_test_builder.h"
#include "tarnpack/tarnpack_test_support.h"

namespace {

using hdftest::Bytes;
using namespace tarnpacktest;
using sample_data::code_like;
using sample_data::text_like;
using testsupport::list_dir;
using testsupport::read_file;
using testsupport::ScopedTempDir;
using testsupport::write_file;

// Stored payload of every block of an HDF file image, in file order.
std::vector<Bytes> stored_payloads(const Bytes& image) {
  std::vector<Bytes> out;
  size_t pos = static_cast<size_t>(((image[0] << 8) | image[1]) + 2);
  while (pos + 12 <= image.size()) {
    size_t next = static_cast<size_t>((image[pos] << 8) | image[pos + 1]);
    out.emplace_back(image.begin() + static_cast<long>(pos) + 12,
                     image.begin() + static_cast<long>(pos + next + 2));
    pos += next + 2;
  }
  return out;
}

Bytes join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Run with a build whose encoder cannot obtain its work memory: the job
// stops with its message before anything is written.
TEST(TarnpackCompress, NoEncoderMemoryStopsBeforeWriting) {
  ScopedTempDir dir;
  write_file(dir / "hdfbin-1-000000.raw", text_like(1000, 1));
  auto r = testsupport::run_program(TARNPACK_NO_ENCODER_MEMORY_PATH, {"c", "new"}, dir.path());
  EXPECT_EQ(r.out, BANNER + tarnpacktest::NO_ENCODER_MEMORY);
  EXPECT_EQ(r.exit_code, EXIT_254);
  EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"hdfbin-1-000000.raw"});
  // Pack needs no encoder and still works in that build.
  r = testsupport::run_program(TARNPACK_NO_ENCODER_MEMORY_PATH, {"p", "new"}, dir.path());
  EXPECT_EQ(r.out, BANNER + CREATED);
  EXPECT_EQ(r.exit_code, 0);
}

class TarnpackCompressWithEncoder : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(encoder_ready(), 1); }
};

// Blocks that compress carry flag 0x80 and are listed "compressed"; blocks
// that do not (random bytes, fewer than 7 bytes) are stored plain with flag
// 0x00 and listed "plain". Every block reads back to the source bytes.
TEST_F(TarnpackCompressWithEncoder, EveryBlockReadsBackToItsSource) {
  ScopedTempDir dir;
  std::map<std::string, Bytes> images = {
      {"hdfbin-1-000000.raw", text_like(70000, 1)},
      {"hdfbin-2-100000.raw", testsupport::random_bytes(40000, 2)},
      {"hdfbin-3-200000.raw", Bytes(32758, 0)},
      {"hdfbin-4-300000.raw", Bytes{1, 2, 3, 4, 5}},
      {"hdfbin-5-400000.raw", code_like(50000, 3)},
  };
  for (const auto& [name, data] : images) write_file(dir / name, data);
  auto r = tarnpack(dir, {"c", "new"});
  ASSERT_EQ(r.out, BANNER + CREATED);
  EXPECT_EQ(r.exit_code, 0);
  HdfImage f = read_hdf(dir / "new.hdf");
  std::string report = testsupport::read_text(dir / "new.nfo");
  int compressed = 0, plain = 0;
  for (const HdfImageBlock& b : f.blocks) {
    if (b.compressed) {
      ++compressed;
      EXPECT_EQ(b.flag, 0x80);
      EXPECT_LE(b.next_offset - 10, b.block_length);
    } else {
      ++plain;
      EXPECT_EQ(b.flag, 0x00);
      EXPECT_EQ(b.next_offset, b.block_length + 10);
    }
    EXPECT_EQ(b.checksum_ok, 1);
    // The reader's expansion equals the source bytes at that position.
    char name[40];
    std::snprintf(name, sizeof name, "hdfbin-%d-%06x.raw", b.block_type,
                  b.memory_position & 0xFFF00000u);
    const Bytes& src = images.at(name);
    const size_t offset = b.memory_position & 0xFFFFFu;
    EXPECT_EQ(b.data, Bytes(src.begin() + static_cast<long>(offset),
                            src.begin() + static_cast<long>(offset) + b.block_length));
  }
  // Text, zeros and code compress; random bytes and 5 bytes do not.
  EXPECT_EQ(f.blocks.size(), 3u + 2u + 1u + 1u + 2u);
  EXPECT_GE(compressed, 6);
  EXPECT_GE(plain, 2);
  for (const HdfImageBlock& b : f.blocks) {
    if (b.block_type == 2 || b.block_type == 4) {
      EXPECT_EQ(b.compressed, 0);
    } else if (b.block_type == 1 || b.block_type == 3) {
      EXPECT_EQ(b.compressed, 1);
    }
  }
  size_t words_compressed = 0, words_plain = 0;
  for (size_t p = 0; (p = report.find(" (compressed)\r\n", p)) != std::string::npos; ++p) {
    ++words_compressed;
  }
  for (size_t p = 0; (p = report.find(" (plain)\r\n", p)) != std::string::npos; ++p) ++words_plain;
  EXPECT_EQ(words_compressed, static_cast<size_t>(compressed));
  EXPECT_EQ(words_plain, static_cast<size_t>(plain));

  ScopedTempDir out;
  auto u = tarnpack(out, {"u", (dir / "new.hdf").string()});
  EXPECT_EQ(u.out, BANNER + UNPACKED);
  EXPECT_EQ(raw_files(out.path()), images);
}

// With a flag other than 0x80 a compressed block is read back as compressed
// only while its next offset is below its block length; a block whose
// payload saves fewer bytes is stored plain so that it reads back right.
TEST_F(TarnpackCompressWithEncoder, OtherFlagKeepsOnlyBlocksTheReaderExpands) {
  // Find an input whose compressed payload saves 1 to 10 bytes: a
  // compressible head before random bytes, grown until the saving fits.
  Bytes small_saving;
  uint32_t small_n = 0;
  Bytes out(COMPRESS_OUTPUT_SIZE);
  for (size_t head = 0; head < 2000 && small_saving.empty(); ++head) {
    Bytes candidate = join({text_like(head, 7), testsupport::random_bytes(3000, 8)});
    uint32_t n =
        compress_block(candidate.data(), static_cast<uint32_t>(candidate.size()), out.data());
    if (n != 0 && n < candidate.size() && n + 10 >= candidate.size()) {
      small_saving = candidate;
      small_n = n;
    }
  }
  ASSERT_FALSE(small_saving.empty()) << "no input with a saving of 10 bytes or fewer found";
  ASSERT_LT(small_n, small_saving.size());

  ScopedTempDir dir;
  const Bytes text = text_like(20000, 9);
  write_file(dir / "hdfbin-1-000000.raw", text);
  write_file(dir / "hdfbin-2-000000.raw", small_saving);
  auto r = tarnpack(dir, {"c", "-f=0", "-t=1,2", "new"});
  ASSERT_EQ(r.out, BANNER + CREATED);
  HdfImage f = read_hdf(dir / "new.hdf");
  ASSERT_EQ(f.blocks.size(), 2u);
  EXPECT_EQ(f.blocks[0].flag, 0x00);
  EXPECT_EQ(f.blocks[0].compressed, 1);
  EXPECT_LT(f.blocks[0].next_offset, f.blocks[0].block_length);
  EXPECT_EQ(f.blocks[0].data, text);
  EXPECT_EQ(f.blocks[1].flag, 0x00);
  EXPECT_EQ(f.blocks[1].compressed, 0);
  EXPECT_EQ(f.blocks[1].data, small_saving);
  std::string report = testsupport::read_text(dir / "new.nfo");
  EXPECT_NE(report.find("Block Type       : 1 (compressed/flag ignored)\r\n"), std::string::npos);
  EXPECT_NE(report.find("Block Type       : 2 (plain)\r\n"), std::string::npos);
}

// A firmware-sized input: several MB of mixed data in several raw images,
// compressed and unpacked again, gives back every byte.
TEST_F(TarnpackCompressWithEncoder, FirmwareSizedRoundTrip) {
  ScopedTempDir dir;
  std::map<std::string, Bytes> images = {
      {"hdfbin-1-000000.raw",
       join({code_like(1500000, 11), text_like(400000, 12), Bytes(100000, 0xFF),
             testsupport::random_bytes(200000, 13), code_like(300000, 14)})},
      {"hdfbin-2-800000.raw", join({text_like(600000, 15), testsupport::random_bytes(50000, 16)})},
      {"hdfbin-3-80000000.raw", join({Bytes(8448, 0x55), code_like(700001, 17)})},
      {"hdfbin-7-001000.raw", Bytes{0x42}},
  };
  for (const auto& [name, data] : images) write_file(dir / name, data);
  auto r = tarnpack(dir, {"c", "fw"});
  ASSERT_EQ(r.out, BANNER + CREATED);
  size_t source = 0;
  for (const auto& [name, data] : images) source += data.size();
  EXPECT_LT(read_file(dir / "fw.hdf").size(), source);

  ScopedTempDir out;
  auto u = tarnpack(out, {"u", (dir / "fw.hdf").string()});
  EXPECT_EQ(u.out, BANNER + UNPACKED);
  EXPECT_EQ(u.exit_code, 0);
  EXPECT_EQ(raw_files(out.path()), images);
}

// Every compressed block of a file made by "Tarnpack c", wrapped in a minimal
// LZH member (level-0 header, method -lh5-), extracts with an independent
// archiver to the block's original bytes.
TEST_F(TarnpackCompressWithEncoder, BlocksExtractWithIndependentArchiver) {
  if (!testsupport::host_programs_runnable()) GTEST_SKIP() << "lhasa cannot run on this system";
  const std::filesystem::path lhasa = "/usr/bin/lhasa";
  if (!std::filesystem::exists(lhasa)) GTEST_SKIP() << "lhasa is not installed";
  ScopedTempDir dir;
  const Bytes source =
      join({text_like(50000, 21), code_like(40000, 22), Bytes(9000, 0), text_like(8448, 23)});
  write_file(dir / "hdfbin-1-000000.raw", source);
  auto r = tarnpack(dir, {"c", "x"});
  ASSERT_EQ(r.out, BANNER + CREATED);
  const Bytes image = read_file(dir / "x.hdf");
  HdfImage f = read_hdf(dir / "x.hdf");
  const std::vector<Bytes> payloads = stored_payloads(image);
  ASSERT_EQ(payloads.size(), f.blocks.size());
  int checked = 0;
  for (size_t i = 0; i < f.blocks.size(); ++i) {
    const HdfImageBlock& b = f.blocks[i];
    if (!b.compressed) continue;
    const Bytes original(source.begin() + b.memory_position,
                         source.begin() + b.memory_position + b.block_length);
    const std::string name = "block.bin";
    Bytes body = {'-', 'l', 'h', '5', '-'};
    auto le32 = [&body](uint32_t v) {
      for (int k = 0; k < 4; ++k) body.push_back(static_cast<uint8_t>(v >> (8 * k)));
    };
    le32(static_cast<uint32_t>(payloads[i].size()));  // packed size
    le32(static_cast<uint32_t>(original.size()));     // original size
    le32(0);                                          // time stamp
    body.push_back(0x20);                             // attribute
    body.push_back(0x00);                             // header level 0
    body.push_back(static_cast<uint8_t>(name.size()));
    body.insert(body.end(), name.begin(), name.end());
    crc16_set(0);
    uint16_t crc = crc16_update(original.data(), static_cast<uint32_t>(original.size()));
    body.push_back(static_cast<uint8_t>(crc));
    body.push_back(static_cast<uint8_t>(crc >> 8));
    uint8_t sum = 0;
    for (uint8_t c : body) sum = static_cast<uint8_t>(sum + c);
    Bytes archive(2 + body.size());
    archive[0] = static_cast<uint8_t>(body.size());
    archive[1] = sum;
    std::copy(body.begin(), body.end(), archive.begin() + 2);
    archive.insert(archive.end(), payloads[i].begin(), payloads[i].end());
    archive.push_back(0x00);  // end of archive

    ScopedTempDir x;
    write_file(x / "m.lzh", archive);
    auto e = testsupport::run_program(lhasa, {"xq", "m.lzh"}, x.path());
    EXPECT_EQ(e.exit_code, 0) << "block " << i << ": " << e.out << e.err;
    ASSERT_TRUE(std::filesystem::exists(x / name)) << "block " << i;
    EXPECT_EQ(read_file(x / name), original) << "block " << i;
    ++checked;
  }
  EXPECT_GE(checked, 3);
}

}  // namespace
