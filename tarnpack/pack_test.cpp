/*
 * Tests of the pack and compress commands and of the helpers they rest on. Most tests plant raw
 * block image files in a temporary directory, run the tool there through the test support helpers,
 * and check its output, exit code and directory contents. Successful HDF files are read back with
 * read_hdf and reduced to block shapes, so the expected layout can be written as a short list. The
 * remaining tests call find_raw_image, compare_raw_images, scan_raw_file_name and crc32_combine
 * directly on hand-built values.
 */
#include "hdf/crc32_combine.h"
#include "tarnpack/pack.h"
#include "tarnpack/raw_file_name.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "codec/codec.h"
#include "hdf/checksum.h"
#include "hdf/hdf_test_builder.h"
#include "tarnpack/tarnpack_test_support.h"

namespace {

using hdftest::Bytes;
using namespace tarnpacktest;
using testsupport::list_dir;
using testsupport::read_file;
using testsupport::ScopedTempDir;
using testsupport::write_file;

// Only the type, position and length of a block, so that whole layouts compare with one EXPECT_EQ.
// Flags, checksums and data are checked separately where a test needs them.
struct BlockShape {
  int type;
  uint32_t position;
  int length;
  bool operator==(const BlockShape& o) const {
    return type == o.type && position == o.position && length == o.length;
  }
};

// Lets gtest print a mismatched shape. The position is printed in hex to match the raw file names,
// and the stream is switched back to decimal for the length.
std::ostream& operator<<(std::ostream& os, const BlockShape& b) {
  return os << "{type " << b.type << ", 0x" << std::hex << b.position << std::dec << ", "
            << b.length << "}";
}

// Keeps the file order of the blocks, so a comparison also checks the order in which pack wrote
// them.
std::vector<BlockShape> shapes(const HdfImage& f) {
  std::vector<BlockShape> out;
  for (const auto& b : f.blocks) out.push_back({b.block_type, b.memory_position, b.block_length});
  return out;
}

// Runs pack in `dir` and checks that it succeeded.
HdfImage pack(const ScopedTempDir& dir, std::vector<std::string> args) {
  // The command goes first and the target name last, so `args` holds only the options. Every call
  // therefore writes new.hdf, and a test that packs again has to remove it first.
  args.insert(args.begin(), "p");
  args.push_back("new");
  auto r = tarnpack(dir, args);
  EXPECT_EQ(r.out, BANNER + CREATED);
  EXPECT_EQ(r.exit_code, 0);
  // A successful pack also writes the listing report beside the file.
  EXPECT_TRUE(std::filesystem::exists(dir / "new.nfo"));
  return read_hdf(dir / "new.hdf");
}

TEST(TarnpackPack, SingleImageGivesTheExampleFile) {
  ScopedTempDir dir;
  write_file(dir / "hdfbin-1-010000.raw", Bytes{0xDE, 0xAD, 0xBE, 0xEF});
  auto r = tarnpack(dir, {"p", "x"});
  EXPECT_EQ(r.out, BANNER + CREATED);
  EXPECT_EQ(r.exit_code, 0);
  // Four bytes at 0x10000 give exactly the shared example file: one plain block after the header,
  // 36 bytes in all.
  EXPECT_EQ(read_file(dir / "x.hdf"), hdftest::example_file());
  std::string report = testsupport::read_text(dir / "x.nfo");
  EXPECT_NE(report.find("CRC-32           : 0x2620AD9D\r\n"), std::string::npos);
  EXPECT_NE(report.find("Block Type       : 1 (plain)\r\n"), std::string::npos);
  // Nothing else is left in the directory, so no temporary file survives a successful pack.
  EXPECT_EQ(list_dir(dir.path()),
            (std::vector<std::string>{"hdfbin-1-010000.raw", "x.hdf", "x.nfo"}));
}

TEST(TarnpackPack, TypeZeroOnlyWhenSelected) {
  ScopedTempDir dir;
  write_file(dir / "hdfbin-3-010000.raw", Bytes(5, 3));
  write_file(dir / "hdfbin-1-000000.raw", Bytes(6, 1));
  write_file(dir / "hdfbin-0-000000.raw", Bytes(7, 0));
  // Without -t the type 0 image is skipped. The other two images come out by ascending type,
  // whatever their names or positions.
  EXPECT_EQ(shapes(pack(dir, {})), (std::vector<BlockShape>{{1, 0, 6}, {3, 0x10000, 5}}));
  std::filesystem::remove(dir / "new.hdf");
  // With -t=0,3 exactly the named images go in, in the order the -t item names them, and the type
  // 1 image is left out.
  EXPECT_EQ(shapes(pack(dir, {"-t=0,3"})), (std::vector<BlockShape>{{0, 0, 7}, {3, 0x10000, 5}}));
}

// Type 0 is the only type present but is never packed without a -t. The file still gets written,
// with zero blocks and zero data length.
TEST(TarnpackPack, OnlyTypeZeroImagesGiveHeaderOnlyFile) {
  ScopedTempDir dir;
  write_file(dir / "hdfbin-0-000000.raw", Bytes(7, 0));
  HdfImage f = pack(dir, {});
  EXPECT_TRUE(f.blocks.empty());
  EXPECT_EQ(f.header.data_length, 0);
  EXPECT_EQ(f.header.number_of_blocks, 0);
}

TEST(TarnpackPack, ImagesAreCutIntoBlocks) {
  ScopedTempDir dir;
  Bytes image = testsupport::random_bytes(0x10000, 9);
  write_file(dir / "hdfbin-1-000000.raw", image);
  HdfImage f = pack(dir, {});
  // 0x10000 = 65536 bytes at the default maximum of 32758 give two full blocks and a remainder of
  // 65536 - 2*32758 = 20. The blocks start at positions 0, 0x7FF6 and 0xFFEC.
  EXPECT_EQ(shapes(f), (std::vector<BlockShape>{{1, 0, 32758}, {1, 0x7FF6, 32758}, {1, 0xFFEC, 20}}));
  for (const auto& b : f.blocks) {
    EXPECT_EQ(b.flag, 0x00);
    EXPECT_EQ(b.compressed, 0);
    // In every block the next-offset field is the data length plus 10, and the CRC-16 of each
    // plain block checks out.
    EXPECT_EQ(b.next_offset, b.block_length + 10);
    EXPECT_EQ(b.checksum_ok, 1);
    EXPECT_EQ(b.data, Bytes(image.begin() + b.memory_position,
                            image.begin() + b.memory_position + b.block_length));
  }
  // The second block starts after the 20-byte header and the first block's 32770 bytes, which are
  // its 32758 data bytes plus 12 bytes of block header.
  EXPECT_EQ(f.blocks[1].file_position, 20u + 32770u);

  std::filesystem::remove(dir / "new.hdf");
  f = pack(dir, {"-s=4096", "-t=1"});
  // -s=4096 before -t=1 gives 65536 / 4096 = 16 full blocks at positions i * 4096.
  ASSERT_EQ(f.blocks.size(), 16u);
  for (size_t i = 0; i < 16; ++i) {
    EXPECT_EQ(f.blocks[i].block_length, 4096);
    EXPECT_EQ(f.blocks[i].memory_position, i * 4096);
  }
  // -f and -s without a -t that follows them change nothing.
  std::filesystem::remove(dir / "new.hdf");
  f = pack(dir, {"-s=4096", "-f=7"});
  EXPECT_EQ(f.blocks.size(), 3u);
  EXPECT_EQ(f.blocks[0].flag, 0);
}

TEST(TarnpackPack, ModelTypeAndSystemIds) {
  ScopedTempDir dir;
  write_file(dir / "hdfbin-2-000100.raw", Bytes{1, 2, 3});
  HdfImage f = pack(dir, {"-m=1", "-id=abcd"});
  EXPECT_EQ(f.header.header_length, 12);
  EXPECT_EQ(f.header.model_type, 1);
  EXPECT_EQ(f.header.system_id1_high, 0xABCD);
  // With -m=1 the header is 14 bytes and the single 3-byte block takes 3 + 12 = 15.
  EXPECT_EQ(read_file(dir / "new.hdf").size(), 14u + 15u);
  EXPECT_NE(testsupport::read_text(dir / "new.nfo").find("System ID        : (ABCD)\r\n"),
            std::string::npos);

  std::filesystem::remove(dir / "new.hdf");
  f = pack(dir, {"-m=2", "-id1=1234.5678", "-id2=9abc.def0"});
  // -m=2 with two system IDs gives a header length field of 18, against 12 for -m=1.
  EXPECT_EQ(f.header.header_length, 18);
  EXPECT_EQ(f.header.model_type, 2);
  EXPECT_EQ(f.header.system_id1_high, 0x1234);
  EXPECT_EQ(f.header.system_id1_low, 0x5678);
  EXPECT_EQ(f.header.system_id2_high, 0x9ABC);
  EXPECT_EQ(f.header.system_id2_low, 0xDEF0);
}

// -f=128 with pack stores the bytes plain under the flag 0x80, as asked; a
// reader takes such a block for compressed.
TEST(TarnpackPack, UserFlagIsStoredAsGiven) {
  ScopedTempDir dir;
  write_file(dir / "hdfbin-1-000000.raw", Bytes{9, 8, 7});
  write_file(dir / "hdfbin-2-000000.raw", Bytes{6});
  // Each -f applies to the -t item that follows it, so block 1 gets flag 128 and block 2 gets flag
  // 5.
  auto r = tarnpack(dir, {"p", "-f=128", "-t=1", "-f=5", "-t=2", "new"});
  EXPECT_EQ(r.out, BANNER + CREATED);
  Bytes file = read_file(dir / "new.hdf");
  // The size is a 20-byte header, then 3 + 12 bytes for the first block and 1 + 12 bytes for the
  // second.
  ASSERT_EQ(file.size(), 20u + 15u + 13u);
  EXPECT_EQ(file[24], 0x80);  // flag of the first block
  // The data is still the raw bytes: under pack, flag 0x80 does not run the encoder.
  EXPECT_EQ(Bytes(file.begin() + 32, file.begin() + 35), (Bytes{9, 8, 7}));
  // The second block starts at 35, and its flag sits 4 bytes in, the same as the first block's at
  // 20 + 4.
  EXPECT_EQ(file[35 + 4], 0x05);
  crc16_set(0);
  // The CRC-16 covers the 11 bytes from the flag through the end of the data, 24..34, and is
  // stored big-endian at 22..23.
  EXPECT_EQ(crc16_update(file.data() + 24, 11), (file[22] << 8) | file[23]);
}

TEST(TarnpackPack, FailuresWriteNoFile) {
  struct Case {
    const char* what;
    std::vector<std::string> raw_names;
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      {"empty directory", {}, {"p", "new"}, NO_BINS},
      {"no name counts",
       {"HDFBIN-1-000000.RAW", "hdfbin-1-000000.bin", "hdfbin-x-0.raw", "hdfbin-256-0.raw",
        "hdfbin--1-0.raw", "hdfbin-1-.raw", "xhdfbin-1-0.raw", "hdfbin-1-100000000.raw"},
       {"p", "new"},
       NO_BINS},
      {"compress, empty directory", {}, {"c", "new"}, NO_BINS},
      {"type not present", {"hdfbin-1-000000.raw"}, {"p", "-t=2", "new"}, SELECTION_NOT_FOUND},
      {"position not present", {"hdfbin-1-000000.raw"}, {"p", "-t=1#10000", "new"}, SELECTION_NOT_FOUND},
      {"second selection missing", {"hdfbin-1-000000.raw"}, {"p", "-t=1,1#1", "new"}, SELECTION_NOT_FOUND},
  };
  for (const auto& c : cases) {
    ScopedTempDir dir;
    for (const auto& name : c.raw_names) write_file(dir / name, Bytes{1, 2});
    auto r = tarnpack(dir, c.args);
    EXPECT_EQ(r.out, BANNER + c.out) << c.what;
    EXPECT_EQ(r.exit_code, EXIT_254) << c.what;
    EXPECT_FALSE(std::filesystem::exists(dir / "new.hdf")) << c.what;
    // The directory holds only the planted files, so a failure leaves neither a partial HDF file
    // nor a report behind.
    EXPECT_EQ(list_dir(dir.path()).size(), c.raw_names.size()) << c.what;
  }
}

// A block's memory position is 32 bits: an image whose position plus length
// passes 4 GiB would wrap its last bytes round to address 0. It is refused,
// naming the file, before anything is written; an image that ends exactly
// at 4 GiB is packed.
TEST(TarnpackPack, ImagePastTheMemoryEndIsRefused) {
  const std::string past =
      "Error: bin file (hdfbin-1-fffffff0.raw) ends past memory position ffffffff! exiting...\r\n";
  for (const char* command : {"p", "c"}) {
    ScopedTempDir dir;
    // 0xfffffff0 + 100 passes 0x100000000, so this image would wrap round. The type 2 image is
    // fine on its own.
    write_file(dir / "hdfbin-1-fffffff0.raw", Bytes(100, 0x42));
    write_file(dir / "hdfbin-2-000000.raw", Bytes{1});
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{command, "new"}, {command, "-t=2,1", "new"}}) {
      const auto r = tarnpack(dir, args);
      EXPECT_EQ(r.out, BANNER + past) << command;
      EXPECT_EQ(r.exit_code, EXIT_254) << command;
      EXPECT_EQ(list_dir(dir.path()),
                (std::vector<std::string>{"hdfbin-1-fffffff0.raw", "hdfbin-2-000000.raw"}));
    }
    // Ending at the last position is fine; a wrapping image left out is too.
    write_file(dir / "hdfbin-1-fffffff0.raw", Bytes(16, 0x42));
    // This image would wrap, but as type 0 without a -t it is never selected, and only selected
    // images are checked.
    write_file(dir / "hdfbin-0-ffffffff.raw", Bytes(2, 0x42));
    EXPECT_EQ(tarnpack(dir, {command, "new"}).out, BANNER + CREATED) << command;
  }
}

TEST(TarnpackPack, RawFileNamesFollowThePattern) {
  ScopedTempDir dir;
  write_file(dir / "hdfbin-1-10000.raw", Bytes{1});
  write_file(dir / "hdfbin-2-0A0000.raw", Bytes{2});
  // The position may have fewer than six hex digits, digits in either case, and a trailing "-..."
  // part before .raw.
  write_file(dir / "hdfbin-3-00ff-old.raw", Bytes{3});
  write_file(dir / "HDFBIN-4-000000.raw", Bytes{4});
  // A folder that carries a matching name is passed over.
  std::filesystem::create_directory(dir / "hdfbin-5-000000.raw");
  EXPECT_EQ(shapes(pack(dir, {})),
            (std::vector<BlockShape>{{1, 0x10000, 1}, {2, 0xA0000, 1}, {3, 0xFF, 1}}));
}

// Positions compare as unsigned numbers, so images at 0x80000000 and above
// sort after those near 0 and are found by the search.
TEST(TarnpackPack, HighMemoryPositionsSortAndAreFound) {
  ScopedTempDir dir;
  write_file(dir / "hdfbin-1-f0000000.raw", Bytes{3});
  write_file(dir / "hdfbin-1-000010.raw", Bytes{1});
  write_file(dir / "hdfbin-1-90000000.raw", Bytes{2});
  write_file(dir / "hdfbin-1-7ffffff0.raw", Bytes{4});
  EXPECT_EQ(shapes(pack(dir, {})), (std::vector<BlockShape>{{1, 0x10, 1},
                                                            {1, 0x7FFFFFF0, 1},
                                                            {1, 0x90000000, 1},
                                                            {1, 0xF0000000, 1}}));
  std::filesystem::remove(dir / "new.hdf");
  // ffffffff is a position like any other: with no image there, -t=1#ffffffff
  // (or #-1) finds none instead of silently packing another image.
  for (const char* item : {"-t=1#ffffffff", "-t=1#-1"}) {
    const auto r = tarnpack(dir, {"p", item, "new"});
    EXPECT_EQ(r.out, BANNER + "Error: unable to find bin file, check '-t' option! exiting...\r\n")
        << item;
    EXPECT_FALSE(std::filesystem::exists(dir / "new.hdf")) << item;
  }
  write_file(dir / "hdfbin-1-ffffffff.raw", Bytes{5});
  EXPECT_EQ(shapes(pack(dir, {"-t=1#ffffffff"})), (std::vector<BlockShape>{{1, 0xFFFFFFFF, 1}}));
  std::filesystem::remove(dir / "new.hdf");
  std::filesystem::remove(dir / "hdfbin-1-ffffffff.raw");
  // Named selections keep command-line order even where that runs against the sorted order.
  EXPECT_EQ(shapes(pack(dir, {"-t=1#f0000000,1#10,1#90000000,1#7ffffff0"})),
            (std::vector<BlockShape>{{1, 0xF0000000, 1},
                                     {1, 0x10, 1},
                                     {1, 0x90000000, 1},
                                     {1, 0x7FFFFFF0, 1}}));
}

TEST(TarnpackPack, MoreThanOneHundredImages) {
  ScopedTempDir dir;
  std::vector<BlockShape> expect;
  for (uint32_t i = 0; i < 130; ++i) {
    char name[40];
    // Image i gets type 1 + i % 3, position i * 0x100 and length 1 + i % 5. The 130 images are
    // spread over three types.
    std::snprintf(name, sizeof name, "hdfbin-%u-%06x.raw", 1 + i % 3, i * 0x100);
    write_file(dir / name, Bytes(1 + i % 5, static_cast<uint8_t>(i)));
  }
  // The expected order is type first, then position. Within one type, positions rise with i.
  for (int type = 1; type <= 3; ++type) {
    for (uint32_t i = 0; i < 130; ++i) {
      if (static_cast<int>(1 + i % 3) == type) {
        expect.push_back({type, i * 0x100, static_cast<int>(1 + i % 5)});
      }
    }
  }
  EXPECT_EQ(shapes(pack(dir, {})), expect);
}

TEST(TarnpackPack, HdfFileThatCannotBeWrittenIsAnError) {
  ScopedTempDir dir;
  write_file(dir / "hdfbin-1-000000.raw", Bytes{1});
  // The folder "missing" does not exist, so the file cannot be created there.
  auto r = tarnpack(dir, {"p", "missing/new.hdf"});
  EXPECT_EQ(r.out, BANNER + cannot_write_hdf("missing/new.hdf"));
  EXPECT_EQ(r.exit_code, EXIT_254);
  EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"hdfbin-1-000000.raw"});
}

TEST(TarnpackPack, ReportThatCannotBeWrittenFollowsTheCreatedFile) {
  ScopedTempDir dir;
  write_file(dir / "hdfbin-1-010000.raw", Bytes{0xDE, 0xAD, 0xBE, 0xEF});
  // A folder named like the report blocks it from being written. The HDF file is still complete,
  // but the exit code is 254.
  std::filesystem::create_directory(dir / "x.nfo");
  auto r = tarnpack(dir, {"p", "x.hdf"});
  EXPECT_EQ(r.out, BANNER + CREATED + cannot_write_report("x.nfo"));
  EXPECT_EQ(r.exit_code, EXIT_254);
  EXPECT_EQ(read_file(dir / "x.hdf"), hdftest::example_file());
}

TEST(TarnpackPack, ReportNeverReplacesTheNewFile) {
  ScopedTempDir dir;
  write_file(dir / "hdfbin-1-010000.raw", Bytes{1});
  // Here the target's name and its report's name are the same file. The clash is refused before
  // the HDF file is written, and nothing is created.
  auto r = tarnpack(dir, {"p", "new.nfo"});
  EXPECT_EQ(r.out, BANNER + would_replace("report", "new.nfo"));
  EXPECT_EQ(r.exit_code, EXIT_254);
  EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"hdfbin-1-010000.raw"});
}

// The header is written last, at its place; the CRC-32 of the whole file is
// joined from that of the header and that of the blocks as they went out.
TEST(Crc32Combine, JoinsTheChecksumsOfTwoParts) {
  const Bytes data = testsupport::random_bytes(70000, 11);
  crc32_set(0);
  const uint32_t whole = crc32_update(data.data(), static_cast<uint32_t>(data.size()));
  // The cuts include both empty halves (0 and the full size) and splits near 14, 20 and 4095
  // bytes. In every case the joined CRC must equal the CRC of the whole data.
  for (size_t cut : {size_t{0}, size_t{1}, size_t{14}, size_t{20}, size_t{4095}, size_t{69999},
                     data.size()}) {
    crc32_set(0);
    const uint32_t a = crc32_update(data.data(), static_cast<uint32_t>(cut));
    crc32_set(0);
    const uint32_t b =
        crc32_update(data.data() + cut, static_cast<uint32_t>(data.size() - cut));
    // The third argument is the length of the second part, the only length the join needs.
    EXPECT_EQ(crc32_combine(a, b, data.size() - cut), whole) << cut;
  }
}

// Pack, list and unpack give back the same bytes at the same positions;
// adjoining images of one type come back as one file.
TEST(TarnpackPack, RoundTripThroughListAndUnpack) {
  ScopedTempDir work;
  const std::filesystem::path src = work / "src", out = work / "out";
  std::filesystem::create_directory(src);
  std::filesystem::create_directory(out);
  std::map<std::string, Bytes> images = {
      {"hdfbin-1-000000.raw", testsupport::random_bytes(70000, 1)},
      {"hdfbin-3-200000.raw", testsupport::random_bytes(40000, 2)},
      {"hdfbin-3-400000.raw", Bytes{}},
      {"hdfbin-7-80000000.raw", testsupport::random_bytes(100, 3)},
      {"hdfbin-255-1000000.raw", testsupport::random_bytes(32758, 4)},
      {"hdfbin-9-001000.raw", testsupport::random_bytes(0x100, 5)},
      {"hdfbin-9-001100.raw", testsupport::random_bytes(0x80, 6)},
  };
  for (const auto& [name, data] : images) write_file(src / name, data);
  // The target lies one directory up, so the HDF file and its report do not land among the raw
  // files that unpack will write.
  auto r = testsupport::run_program(TARNPACK_PATH, {"p", "../rt.hdf"}, src);
  ASSERT_EQ(r.out, BANNER + CREATED);
  EXPECT_TRUE(std::filesystem::exists(work / "rt.nfo"));

  auto listed = testsupport::run_program(TARNPACK_PATH, {"l", "rt"}, work.path());
  // A listing that finds nothing wrong prints only the banner.
  EXPECT_EQ(listed.out, BANNER);
  EXPECT_EQ(listed.exit_code, 0);

  auto u = testsupport::run_program(TARNPACK_PATH, {"u", "../rt.hdf"}, out);
  EXPECT_EQ(u.out, BANNER + UNPACKED);
  EXPECT_EQ(u.exit_code, 0);
  std::map<std::string, Bytes> expect = images;
  expect.erase("hdfbin-3-400000.raw");  // an empty image makes no block
  // 0x1000 + 0x100 = 0x1100, where the second type 9 image begins. Unpack therefore writes both as
  // one 0x180-byte file under the lower name.
  Bytes joined = images["hdfbin-9-001000.raw"];
  joined.insert(joined.end(), images["hdfbin-9-001100.raw"].begin(),
                images["hdfbin-9-001100.raw"].end());
  expect["hdfbin-9-001000.raw"] = joined;
  expect.erase("hdfbin-9-001100.raw");
  EXPECT_EQ(raw_files(out), expect);
}

// Runs that unpack wrote under numbered names go back in, after the image
// with the plain name, at the same position.
TEST(TarnpackPack, NumberedNamesFromUnpackArePackedBack) {
  ScopedTempDir dir;
  // The numbered file is written first, so its place in the packed file comes from the sort and
  // not from the order of creation.
  write_file(dir / "hdfbin-1-010000-2.raw", Bytes{3, 4});
  write_file(dir / "hdfbin-1-010000.raw", Bytes{1, 2});
  HdfImage f = pack(dir, {});
  ASSERT_EQ(f.blocks.size(), 2u);
  EXPECT_EQ(f.blocks[0].data, (Bytes{1, 2}));
  EXPECT_EQ(f.blocks[1].data, (Bytes{3, 4}));
  EXPECT_EQ(f.blocks[1].memory_position, 0x10000u);
}

TEST(RawImageSearch, FindsLikeTheBinarySearchDescribes) {
  std::vector<RawImage> images;
  for (uint32_t pos : {0x0u, 0x1000u, 0x80000000u}) {
    RawImage i;
    i.block_type = 1;
    i.memory_position = pos;
    images.push_back(i);
  }
  RawImage t2;
  t2.block_type = 2;
  images.push_back(t2);
  BlockSelection any1;
  any1.block_type = 1;
  // Four elements: the first probe is index 1.
  EXPECT_EQ(find_raw_image(any1, images), 1);
  BlockSelection at;
  at.block_type = 1;
  for (long i = 0; i < 3; ++i) {
    at.memory_position = images[static_cast<size_t>(i)].memory_position;
    EXPECT_EQ(find_raw_image(at, images), i);
  }
  at.memory_position = 0x2000;
  // 0x2000 lies between two present positions of type 1 and matches neither.
  EXPECT_EQ(find_raw_image(at, images), -1);
  BlockSelection any2;
  any2.block_type = 2;
  // For type 2 the probes go 1, then 2, then 3, moving right because type 1 sorts below type 2.
  EXPECT_EQ(find_raw_image(any2, images), 3);
  BlockSelection any3;
  any3.block_type = 3;
  EXPECT_EQ(find_raw_image(any3, images), -1);
  EXPECT_EQ(find_raw_image(any1, {}), -1);
  // Two images of the only type: the lower one; three: the middle one.
  std::vector<RawImage> two(images.begin(), images.begin() + 2);
  // For indices 0..1 the midpoint is (0 + 1) / 2 = 0. For indices 0..2 it is (0 + 2) / 2 = 1.
  EXPECT_EQ(find_raw_image(any1, two), 0);
  std::vector<RawImage> three(images.begin(), images.begin() + 3);
  EXPECT_EQ(find_raw_image(any1, three), 1);
}

TEST(RawImageSearch, CompareUsesNumbersNotDifferences) {
  RawImage low, high;
  low.block_type = high.block_type = 1;
  low.memory_position = 0x10;
  high.memory_position = 0xF0000000;
  // As an int, 0x10 - 0xF0000000 would come out positive. The comparison must use the unsigned
  // numbers, so `low` still sorts first.
  EXPECT_LT(compare_raw_images(low, high), 0);
  EXPECT_GT(compare_raw_images(high, low), 0);
  EXPECT_EQ(compare_raw_images(low, low), 0);
  RawImage other = low;
  other.block_type = 2;
  other.memory_position = 0;
  // The type decides before the position, so the highest position of type 1 still sorts before
  // position 0 of type 2.
  EXPECT_LT(compare_raw_images(high, other), 0);
}

TEST(RawImageSearch, ScanRawFileName) {
  struct Case {
    const char* name;
    int counts;
    int type;
    uint32_t position;
  };
  const Case cases[] = {
      {"hdfbin-1-010000.raw", 1, 1, 0x10000},  {"hdfbin-1-10000.raw", 1, 1, 0x10000},
      {"hdfbin-3-00FF.raw", 1, 3, 0xFF},       {"hdfbin-1-010000-2.raw", 1, 1, 0x10000},
      {"hdfbin-+2-1.raw", 1, 2, 1},            {"hdfbin-255-ffffffff.raw", 1, 255, 0xFFFFFFFF},
      {"hdfbin-256-0.raw", 0, 0, 0},           {"hdfbin--1-0.raw", 0, 0, 0},
      {"HDFBIN-1-0.raw", 0, 0, 0},             {"hdfbin-1.raw", 0, 0, 0},
      {"hdfbin-1-x.raw", 0, 0, 0},             {"hdfbin-1-100000000.raw", 0, 0, 0},
  };
  for (const auto& c : cases) {
    // Type and position start out as values the scan would never give. A name that counts must
    // overwrite both.
    int32_t type = -7;
    uint32_t pos = 7;
    EXPECT_EQ(scan_raw_file_name(c.name, &type, &pos), c.counts) << c.name;
    if (c.counts) {
      // For names that do not count, the outputs are not checked.
      EXPECT_EQ(type, c.type) << c.name;
      EXPECT_EQ(pos, c.position) << c.name;
    }
  }
}

}  // namespace
