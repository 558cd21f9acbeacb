// Unpack run as a user runs it: which raw block image files appear, with
// which bytes, and what the console shows.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "hdf/hdf_test_builder.h"
#include "tarnpack/tarnpack_test_support.h"

namespace {

using hdftest::Bytes;
using hdftest::plain_block;
using hdftest::TestBlock;
using namespace tarnpacktest;
using testsupport::list_dir;
using testsupport::read_file;
using testsupport::ScopedTempDir;

// Each block's bytes come from their own seed, so bytes from different blocks can be told apart in
// the expected files.
Bytes pattern(size_t n, uint32_t seed) { return testsupport::random_bytes(n, seed); }

// The expected file of a run that continues: the earlier block's bytes, then the later block's, in
// that order.
Bytes concat(const Bytes& a, const Bytes& b) {
  Bytes out(a);
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

// Unpacks an HDF file of `blocks` in a fresh directory; returns the raw
// files that appeared (name -> bytes) and checks the console.
std::map<std::string, Bytes> unpack(const std::vector<TestBlock>& blocks,
                                    const std::vector<std::string>& options,
                                    const std::string& expect_out = UNPACKED, int expect_status = 0) {
  // A fresh directory for each call, so the listing holds only what this one unpack wrote.
  ScopedTempDir dir;
  testsupport::write_file(dir / "fw.hdf", hdftest::hdf_bytes(hdftest::TestHeader{}, blocks));
  // "fw" has no ".", so the tool reads it as "fw.hdf".
  std::vector<std::string> args = {"u", "fw"};
  args.insert(args.end(), options.begin(), options.end());
  auto r = tarnpack(dir, args);
  EXPECT_EQ(r.out, BANNER + expect_out);
  EXPECT_EQ(r.exit_code, expect_status);
  std::map<std::string, Bytes> files;
  for (const auto& name : list_dir(dir.path())) {
    // The input and its .nfo file are passed over; every other entry counts as a raw block file.
    if (name == "fw.hdf") continue;
    if (name == "fw.nfo") continue;
    files[name] = read_file(dir / name);
  }
  // The .nfo file is expected in every call, including those that end with a failure exit code.
  EXPECT_TRUE(std::filesystem::exists(dir / "fw.nfo"));
  return files;
}

// A and B are each 0x8000 bytes long, so a block of A at 0x0 ends exactly where a block at 0x8000
// begins.
const Bytes A = pattern(0x8000, 1), B = pattern(0x8000, 2), C = pattern(0x1000, 3);

std::vector<TestBlock> first_example() {
  // A at 0x0 ends at 0x8000, where B starts, so they form one run; B ends at 0x10000, short of C
  // at 0x20000, so C starts a second run.
  return {plain_block(1, 0x0, A), plain_block(1, 0x8000, B), plain_block(1, 0x20000, C)};
}

TEST(TarnpackUnpack, RunsThatContinueBecomeOneFile) {
  auto files = unpack(first_example(), {});
  EXPECT_EQ(files, (std::map<std::string, Bytes>{{"hdfbin-1-000000.raw", concat(A, B)},
                                                 {"hdfbin-1-020000.raw", C}}));
  // Every block here is of type 1, so selecting that type gives the same two files.
  EXPECT_EQ(unpack(first_example(), {"-t=1"}), files);
}

TEST(TarnpackUnpack, SelectionWithPositionStartsAtThatBlock) {
  // The position after "#" is hex: "20000" is 0x20000, where only C's run starts.
  EXPECT_EQ(unpack(first_example(), {"-t=1#20000"}),
            (std::map<std::string, Bytes>{{"hdfbin-1-020000.raw", C}}));
  // The second block is not followed by a block at 0x10000, so only its
  // bytes are gathered.
  EXPECT_EQ(unpack(first_example(), {"-T=1#8000"}),
            (std::map<std::string, Bytes>{{"hdfbin-1-008000.raw", B}}));
}

TEST(TarnpackUnpack, BlockGoingBackStartsItsOwnRun) {
  // A ends at 0x8000, where C starts, yet C does not join A's run: B already began a newer run of
  // type 1, and only the latest run of a type takes blocks.
  auto files = unpack({plain_block(1, 0x0, A), plain_block(1, 0x10000, B),
                       plain_block(1, 0x8000, C)},
                      {});
  EXPECT_EQ(files, (std::map<std::string, Bytes>{{"hdfbin-1-000000.raw", A},
                                                 {"hdfbin-1-010000.raw", B},
                                                 {"hdfbin-1-008000.raw", C}}));
}

TEST(TarnpackUnpack, OtherTypesInBetweenDoNotBreakARun) {
  Bytes t2a = pattern(100, 4), t2b = pattern(50, 5);
  // t2a is 100 bytes long, so t2b at position 100 (decimal) continues it even though blocks of
  // types 0 and 1 stand in between.
  auto files = unpack({plain_block(1, 0x0, A), plain_block(2, 0x0, t2a), plain_block(0, 0x5, {7}),
                       plain_block(1, 0x8000, B), plain_block(2, 100, t2b)},
                      {});
  EXPECT_EQ(files, (std::map<std::string, Bytes>{{"hdfbin-1-000000.raw", concat(A, B)},
                                                 {"hdfbin-2-000000.raw", concat(t2a, t2b)},
                                                 {"hdfbin-0-000005.raw", Bytes{7}}}));
}

// Selections work in command-line order: what comes before a selection that
// finds nothing is written, what comes after is not.
TEST(TarnpackUnpack, SelectionOrderAndNothingFound) {
  std::vector<TestBlock> blocks = {plain_block(1, 0x0, A), plain_block(2, 0x100, C)};
  const std::string none4 = nothing_of_type(4);
  // Type 2's file is written first; type 4 then finds nothing, so writing stops before type 1 and
  // the exit code is 253.
  EXPECT_EQ(unpack(blocks, {"-t=2,4,1"}, none4, EXIT_253),
            (std::map<std::string, Bytes>{{"hdfbin-2-000100.raw", C}}));
  // Separate -t options keep their command-line order, just as a list within one option does.
  EXPECT_EQ(unpack(blocks, {"-t=1", "-t=4", "-t=2"}, none4, EXIT_253),
            (std::map<std::string, Bytes>{{"hdfbin-1-000000.raw", A}}));
  EXPECT_EQ(unpack(blocks, {"-t=4"}, none4, EXIT_253), (std::map<std::string, Bytes>{}));
  EXPECT_EQ(unpack(blocks, {"-t=2,1"}),
            (std::map<std::string, Bytes>{{"hdfbin-2-000100.raw", C}, {"hdfbin-1-000000.raw", A}}));
  // A position that no block of the type starts at finds nothing.
  EXPECT_EQ(unpack(blocks, {"-t=1#10"},
                   nothing_of_type(1), EXIT_253),
            (std::map<std::string, Bytes>{}));
}

TEST(TarnpackUnpack, BlocksOfLengthZero) {
  // Positions traced: 0x100 plus 0 bytes is 0x100, plus 2 is 0x102, plus 0 is still 0x102, then 1
  // byte more, so all four blocks make one run.
  auto files = unpack({plain_block(3, 0x100, {}), plain_block(3, 0x100, {1, 2}),
                       plain_block(3, 0x102, {}), plain_block(3, 0x102, {3})},
                      {});
  EXPECT_EQ(files, (std::map<std::string, Bytes>{{"hdfbin-3-000100.raw", Bytes{1, 2, 3}}}));
  // A single empty block still gives a file, of length zero.
  files = unpack({plain_block(3, 0x100, {})}, {});
  EXPECT_EQ(files, (std::map<std::string, Bytes>{{"hdfbin-3-000100.raw", Bytes{}}}));
}

TEST(TarnpackUnpack, BlockWithChecksumErrorIsStillUnpacked) {
  TestBlock bad = plain_block(1, 0x10000, {0xDE, 0xAD});
  // The block's bytes are written as they stand, whatever the stored checksum says.
  bad.checksum = 0x4242;
  EXPECT_EQ(unpack({bad}, {}),
            (std::map<std::string, Bytes>{{"hdfbin-1-010000.raw", Bytes{0xDE, 0xAD}}}));
}

TEST(TarnpackUnpack, FileWithoutBlocksWritesNothing) {
  EXPECT_EQ(unpack({}, {}), (std::map<std::string, Bytes>{}));
}

TEST(TarnpackUnpack, WideMemoryPositionsTakeMoreDigits) {
  // Names use at least six hex digits and more as needed: 0x1000000 takes seven and 0xFFFFFFF0
  // takes eight.
  EXPECT_EQ(unpack({plain_block(255, 0x1000000, {1}), plain_block(9, 0xFFFFFFF0, {2})}, {}),
            (std::map<std::string, Bytes>{{"hdfbin-255-1000000.raw", Bytes{1}},
                                          {"hdfbin-9-fffffff0.raw", Bytes{2}}}));
}

// -t=1#ffffffff names the last memory position, not "any": only the run
// there is unpacked.
TEST(TarnpackUnpack, LastMemoryPositionIsAPositionLikeAnyOther) {
  // The block at 0x0 is of the same type but is left out: only the position named after "#" is
  // taken.
  EXPECT_EQ(unpack({plain_block(1, 0x0, {1}), plain_block(1, 0xFFFFFFFF, {2})}, {"-t=1#ffffffff"}),
            (std::map<std::string, Bytes>{{"hdfbin-1-ffffffff.raw", Bytes{2}}}));
}

// Two runs of one type that start at the same position: the later one gets
// a numbered name instead of silently replacing the earlier.
TEST(TarnpackUnpack, RunsAtTheSamePositionKeepBothImages) {
  // Three runs of one type start at 0x10000 with different bytes; the second and third get "-2"
  // and "-3" in the order they were written.
  auto files = unpack({plain_block(1, 0x10000, {1, 2}), plain_block(1, 0x10000, {3, 4}),
                       plain_block(1, 0x10000, {5})},
                      {});
  EXPECT_EQ(files, (std::map<std::string, Bytes>{{"hdfbin-1-010000.raw", Bytes{1, 2}},
                                                 {"hdfbin-1-010000-2.raw", Bytes{3, 4}},
                                                 {"hdfbin-1-010000-3.raw", Bytes{5}}}));
  // The same bytes twice, or one run selected twice, give one file.
  EXPECT_EQ(unpack({plain_block(1, 0x10000, {1, 2}), plain_block(1, 0x10000, {1, 2})}, {}),
            (std::map<std::string, Bytes>{{"hdfbin-1-010000.raw", Bytes{1, 2}}}));
  // Both selections pick the same run, and that run still gives a single file.
  EXPECT_EQ(unpack({plain_block(1, 0x10000, {1, 2})}, {"-t=1,1#10000"}),
            (std::map<std::string, Bytes>{{"hdfbin-1-010000.raw", Bytes{1, 2}}}));
}

TEST(TarnpackUnpack, MoreThanOneHundredRuns) {
  std::vector<TestBlock> blocks;
  std::map<std::string, Bytes> expect;
  // Each block holds 2 bytes and the next starts 0x10 later, so none continues another and there
  // are 150 separate runs.
  for (uint32_t i = 0; i < 150; ++i) {
    Bytes data = {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)};
    blocks.push_back(plain_block(1, i * 0x10, data));
    char name[40];
    // The expected name uses the six-digit hex form, matching names such as hdfbin-1-000000.raw.
    std::snprintf(name, sizeof name, "hdfbin-1-%06x.raw", i * 0x10);
    expect[name] = data;
  }
  EXPECT_EQ(unpack(blocks, {}), expect);
}

TEST(TarnpackUnpack, RawFileThatCannotBeWrittenIsAnError) {
  ScopedTempDir dir;
  testsupport::write_file(
      dir / "fw.hdf",
      hdftest::hdf_bytes(hdftest::TestHeader{}, {plain_block(1, 0, {1}), plain_block(2, 0, {2})}));
  // A directory stands where type 2's file must go, so that file cannot be written.
  std::filesystem::create_directory(dir / "hdfbin-2-000000.raw");
  auto r = tarnpack(dir, {"u", "fw.hdf"});
  EXPECT_EQ(r.out, BANNER + cannot_write_bin("hdfbin-2-000000.raw"));
  // Type 1's file comes before the failure and stays, and the directory is left in place rather
  // than replaced.
  EXPECT_EQ(r.exit_code, EXIT_254);
  EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"fw.hdf", "fw.nfo",
                                                            "hdfbin-1-000000.raw",
                                                            "hdfbin-2-000000.raw"}));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "hdfbin-2-000000.raw"));
}

}  // namespace
