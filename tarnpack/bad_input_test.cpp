// What Tarnpack gives for damaged HDF files, damaged compressed payloads and
// file operations that fail: the real program in a scratch directory, exact
// console bytes, exit codes as the shell sees them, and the files left
// behind. Every output file is written under a scratch name beside its
// target and renamed into place when complete, so a failed write never
// leaves a half-written file under the target's name, nor a scratch file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/damaged_headers.h"
#include "codec/test_bit_writer.h"
#include "hdf/hdf_test_builder.h"
#include "tarnpack/tarnpack_test_support.h"
#include "testsupport/restricted_run.h"
#include "testsupport/test_support.h"

namespace {

namespace fs = std::filesystem;
using hdftest::plain_block;
using hdftest::TestBlock;
using hdftest::TestHeader;
using tarnpacktest::BANNER;
using tarnpacktest::cannot_open;
using tarnpacktest::cannot_read_bin;
using tarnpacktest::cannot_write_bin;
using tarnpacktest::cannot_write_hdf;
using tarnpacktest::cannot_write_report;
using tarnpacktest::EXIT_251;
using tarnpacktest::EXIT_254;
using tarnpacktest::ILLEGAL_FORMAT;
using tarnpacktest::UNPACKED;
using testsupport::Bytes;
using testsupport::list_dir;
using testsupport::read_file;
using testsupport::read_text;
using testsupport::RunLimits;
using testsupport::RunResult;
using testsupport::ScopedTempDir;
using testsupport::ScopedTmpfs;
using testsupport::write_file;

RunResult tarnpack(const fs::path& dir, const std::vector<std::string>& args,
                   const RunLimits& limits = {}) {
  return testsupport::run_program_limited(TARNPACK_PATH, args, dir, limits);
}

// The program run as the unprivileged user when the tests run as root.
RunLimits as_nobody() {
  RunLimits limits;
  limits.unprivileged = true;
  return limits;
}

// Lets the unprivileged user into a scratch directory.
void open_up(const fs::path& dir) {
  fs::permissions(dir, fs::perms::all);
}

// --- Damaged files ---------------------------------------------------------

Bytes file_with(const std::vector<TestBlock>& blocks) { return hdftest::hdf_bytes(TestHeader{}, blocks); }

struct DamagedFile {
  const char* what;
  Bytes image;
};

std::vector<DamagedFile> damaged_files() {
  const Bytes example = hdftest::example_file();
  Bytes appended = example;
  appended.push_back(0);
  Bytes header_length_16 = example;
  header_length_16[1] = 16;
  TestHeader bad_header_checksum;
  bad_header_checksum.checksum = 0xBEEF;

  // A block that claims 6 bytes more than the file holds; the data length
  // of the header agrees with the file, so only the block walk can tell.
  TestBlock past_end = plain_block(1, 0x10000, {1, 2, 3, 4});
  past_end.next_offset = 4 + 10 + 6;
  // Next offset 8: the block would end inside its own block header.
  TestBlock low_offset = plain_block(1, 0, {1, 2});
  low_offset.next_offset = 8;
  // A plain block (next offset not below its block length) whose 8 bytes
  // of block length reach 4 bytes past the end of the file.
  TestBlock copy_past_end = plain_block(1, 0, {1, 2, 3, 4});
  copy_past_end.block_length = 8;

  return {
      {"empty file", {}},
      {"shorter than its header", {0x00, 0x12, 0x5C}},
      {"cut after the header", Bytes(example.begin(), example.begin() + 20)},
      {"one byte missing", Bytes(example.begin(), example.end() - 1)},
      {"one byte appended", appended},
      {"header length 16", header_length_16},
      {"header checksum error", hdftest::hdf_bytes(bad_header_checksum, {plain_block(1, 0, {1})})},
      {"block running past the end", file_with({past_end})},
      {"next offset below 10", file_with({low_offset})},
      {"plain block copying past the end", file_with({copy_past_end})},
  };
}

TEST(TarnpackBadInput, DamagedFilesAreIllegal) {
  for (const DamagedFile& f : damaged_files()) {
    for (const char* command : {"l", "u"}) {
      ScopedTempDir dir;
      write_file(dir / "fw.hdf", f.image);
      RunResult r = tarnpack(dir.path(), {command, "fw"});
      EXPECT_EQ(r.out, BANNER + ILLEGAL_FORMAT) << f.what << ", " << command;
      EXPECT_EQ(r.exit_code, EXIT_251) << f.what << ", " << command;
      // Neither a report nor a raw file.
      EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"fw.hdf"}) << f.what;
    }
  }
}

// A block checksum error is recorded, not rejected: the listing shows it,
// and unpack writes the block's bytes like any other.
TEST(TarnpackBadInput, BlockChecksumErrorIsListedAndStillUnpacked) {
  TestBlock b = plain_block(1, 0x10000, {0xDE, 0xAD, 0xBE, 0xEF});
  b.checksum = 0x1234;
  ScopedTempDir dir;
  write_file(dir / "fw.hdf", file_with({b}));
  RunResult r = tarnpack(dir.path(), {"u", "fw"});
  EXPECT_EQ(r.out, BANNER + UNPACKED);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(read_text(dir / "fw.nfo").find("Block Checksum   : 0x1234 (crc error)\r\n"), std::string::npos);
  EXPECT_EQ(read_file(dir / "hdfbin-1-010000.raw"), (Bytes{0xDE, 0xAD, 0xBE, 0xEF}));
}

// --- Damaged compressed payloads --------------------------------------------

// A block with flag 0x80 whose payload is `stream` followed by junk, said to
// expand to as many bytes as the stream's symbol count.
Bytes file_with_stream(const TestBitWriter& w) {
  Bytes payload = w.bytes();
  payload.insert(payload.end(), 16, 0xA5);
  TestBlock b = plain_block(1, 0, payload);
  b.flag = 0x80;
  b.block_length = damaged_headers::SYMBOL_COUNT_SENT;
  return file_with({b});
}

// Every block header the decoder refuses makes the file illegal.
TEST(TarnpackBadInput, DamagedCompressedPayloadsAreIllegal) {
  for (const damaged_headers::DamagedHeader& row : damaged_headers::rows()) {
    const Bytes image = file_with_stream(damaged_headers::stream_of(row));
    for (const char* command : {"l", "u"}) {
      ScopedTempDir dir;
      write_file(dir / "fw.hdf", image);
      RunResult r = tarnpack(dir.path(), {command, "fw"});
      EXPECT_EQ(r.out, BANNER + ILLEGAL_FORMAT) << row.why << ", " << command;
      EXPECT_EQ(r.exit_code, EXIT_251) << row.why << ", " << command;
      EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"fw.hdf"}) << row.why;
    }
  }
}

// The compressed stream has no length of its own: a payload cut short reads
// as zero bits, which decode as a block of 0x00 bytes. Only the block
// checksum can tell, and a checksum error is listed, not rejected.
TEST(TarnpackBadInput, CompressedPayloadCutShortReadsAsZeroBits) {
  TestBlock b = plain_block(1, 0, {});
  b.flag = 0x80;
  b.block_length = 50;
  ScopedTempDir dir;
  write_file(dir / "fw.hdf", file_with({b}));
  RunResult r = tarnpack(dir.path(), {"u", "fw"});
  EXPECT_EQ(r.out, BANNER + UNPACKED);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(read_file(dir / "hdfbin-1-000000.raw"), Bytes(50, 0));
}

// --- Files that cannot be read -----------------------------------------------

TEST(TarnpackBadInput, HdfFileThatCannotBeReadIsNotOpened) {
  ScopedTempDir dir;
  open_up(dir.path());
  write_file(dir / "fw.hdf", hdftest::example_file());
  fs::permissions(dir / "fw.hdf", fs::perms::none);
  fs::create_directory(dir / "dir.hdf");
  for (const std::string name : {"fw.hdf", "dir.hdf", "missing.hdf"}) {
    RunResult r = tarnpack(dir.path(), {"l", name}, as_nobody());
    EXPECT_EQ(r.out, BANNER + cannot_open(name)) << name;
    EXPECT_EQ(r.exit_code, EXIT_254) << name;
  }
  EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"dir.hdf", "fw.hdf"}));
}

TEST(TarnpackBadInput, RawFileThatCannotBeReadStopsThePack) {
  ScopedTempDir dir;
  open_up(dir.path());
  write_file(dir / "hdfbin-1-000000.raw", Bytes{1, 2, 3});
  write_file(dir / "hdfbin-2-000000.raw", Bytes{4, 5, 6});
  fs::permissions(dir / "hdfbin-2-000000.raw", fs::perms::none);
  RunResult r = tarnpack(dir.path(), {"p", "new"}, as_nobody());
  EXPECT_EQ(r.out, BANNER + cannot_read_bin("hdfbin-2-000000.raw"));
  EXPECT_EQ(r.exit_code, EXIT_254);
  EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"hdfbin-1-000000.raw", "hdfbin-2-000000.raw"}));
}

// --- Files that cannot be written ---------------------------------------------

TEST(TarnpackBadInput, ReadOnlyDirectoryGetsNoFile) {
  // Unpack: the report is written first and cannot be.
  {
    ScopedTempDir dir;
    write_file(dir / "fw.hdf", hdftest::example_file());
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    RunResult r = tarnpack(dir.path(), {"u", "fw"}, as_nobody());
    EXPECT_EQ(r.out, BANNER + cannot_write_report("fw.nfo"));
    EXPECT_EQ(r.exit_code, EXIT_254);
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"fw.hdf"});
  }
  // Pack: the HDF file cannot be created.
  {
    ScopedTempDir dir;
    write_file(dir / "hdfbin-1-010000.raw", Bytes{0xDE, 0xAD, 0xBE, 0xEF});
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    RunResult r = tarnpack(dir.path(), {"p", "new"}, as_nobody());
    EXPECT_EQ(r.out, BANNER + cannot_write_hdf("new.hdf"));
    EXPECT_EQ(r.exit_code, EXIT_254);
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"hdfbin-1-010000.raw"});
  }
}

// A write that fails part way (here: a file size cap of 1000 bytes) leaves
// the earlier file of that name whole and no scratch file behind, for each
// kind of output file.
TEST(TarnpackBadInput, FailedWriteKeepsTheEarlierFile) {
  const Bytes big(5000, 0x5A);
  const Bytes old(10, 0x01);
  RunLimits cap;
  cap.file_size_limit = 1000;
  // The report (list).
  {
    ScopedTempDir dir;
    // 50 blocks make a report of several thousand bytes.
    std::vector<TestBlock> blocks;
    for (uint32_t i = 0; i < 50; ++i) blocks.push_back(plain_block(1, i * 0x100, {1}));
    write_file(dir / "fw.hdf", file_with(blocks));
    write_file(dir / "fw.nfo", old);
    RunResult r = tarnpack(dir.path(), {"l", "fw"}, cap);
    EXPECT_EQ(r.out, BANNER + cannot_write_report("fw.nfo"));
    EXPECT_EQ(r.exit_code, EXIT_254);
    EXPECT_EQ(read_file(dir / "fw.nfo"), old);
    EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"fw.hdf", "fw.nfo"}));
  }
  // A raw block file (unpack).
  {
    ScopedTempDir dir;
    write_file(dir / "fw.hdf", file_with({plain_block(1, 0, big)}));
    write_file(dir / "hdfbin-1-000000.raw", old);
    RunResult r = tarnpack(dir.path(), {"u", "fw"}, cap);
    EXPECT_EQ(r.out, BANNER + cannot_write_bin("hdfbin-1-000000.raw"));
    EXPECT_EQ(r.exit_code, EXIT_254);
    EXPECT_EQ(read_file(dir / "hdfbin-1-000000.raw"), old);
    EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"fw.hdf", "fw.nfo", "hdfbin-1-000000.raw"}));
  }
  // The HDF file (pack): no file of the target name appears.
  {
    ScopedTempDir dir;
    write_file(dir / "hdfbin-1-000000.raw", big);
    RunResult r = tarnpack(dir.path(), {"p", "new"}, cap);
    EXPECT_EQ(r.out, BANNER + cannot_write_hdf("new.hdf"));
    EXPECT_EQ(r.exit_code, EXIT_254);
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"hdfbin-1-000000.raw"});
  }
}

// The same on a disk that really fills up (a 64 KiB tmpfs).
TEST(TarnpackBadInput, FullDiskKeepsTheEarlierFile) {
  ScopedTmpfs disk(64);
  if (!disk.mounted()) GTEST_SKIP() << disk.failure();
  const Bytes big = testsupport::random_bytes(30000, 3);
  // Unpack: the HDF file (30 KiB) and the 30 KiB raw file do not fit
  // together with the earlier 10 KiB raw file.
  write_file(disk.path() / "fw.hdf", file_with({plain_block(1, 0, big)}));
  write_file(disk.path() / "hdfbin-1-000000.raw", Bytes(10000, 0x01));
  RunResult r = tarnpack(disk.path(), {"u", "fw"});
  EXPECT_EQ(r.out, BANNER + cannot_write_bin("hdfbin-1-000000.raw"));
  EXPECT_EQ(r.exit_code, EXIT_254);
  EXPECT_EQ(read_file(disk.path() / "hdfbin-1-000000.raw"), Bytes(10000, 0x01));
  EXPECT_EQ(list_dir(disk.path()), (std::vector<std::string>{"fw.hdf", "fw.nfo", "hdfbin-1-000000.raw"}));

  // Pack: the raw images fill the disk, so the new file does not fit.
  fs::remove(disk.path() / "fw.hdf");
  fs::remove(disk.path() / "fw.nfo");
  fs::remove(disk.path() / "hdfbin-1-000000.raw");
  write_file(disk.path() / "hdfbin-1-000000.raw", big);
  write_file(disk.path() / "hdfbin-2-000000.raw", Bytes(20000, 0x02));
  r = tarnpack(disk.path(), {"p", "new"});
  EXPECT_EQ(r.out, BANNER + cannot_write_hdf("new.hdf"));
  EXPECT_EQ(r.exit_code, EXIT_254);
  EXPECT_EQ(list_dir(disk.path()), (std::vector<std::string>{"hdfbin-1-000000.raw", "hdfbin-2-000000.raw"}));
}

// A console that does not take the program's bytes is a failure, as a file
// that cannot be written is: standard output on a full device, or standard
// error when there is something to say on it (a checksum error). The other
// stream says so, and the job's files are written all the same. The same
// rule for map and diff: diff's outcome 1 ("differs", its listing on
// standard output) is no error, and turns into 254 like a success does; an
// error's own code stays.
TEST(TarnpackBadInput, FailingConsoleIsAFailure) {
  hdftest::TestBlock bad = plain_block(1, 0x10000, {0xDE, 0xAD});
  bad.checksum = 0x4242;
  const std::string stdout_lost = "Error: unable to write to standard output! exiting...\r\n";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    bool damaged;             // one block with a checksum error
    bool stdout_full;         // else standard error is full
    std::string out, err;     // of the stream that still works
    int exit_code;
    const char* written;      // a file the job writes all the same, or null
  } cases[] = {
      {"unpack > /dev/full", {"u", "fw"}, false, true, "", stdout_lost, EXIT_254, "fw.nfo"},
      {"list > /dev/full", {"l", "fw"}, false, true, "", stdout_lost, EXIT_254, "fw.nfo"},
      {"list of an illegal file > /dev/full", {"l", "bad"}, false, true, "", stdout_lost,
       EXIT_251, nullptr},
      {"list with a checksum error 2> /dev/full", {"l", "fw"}, true, false,
       BANNER + "Error: unable to write to standard error! exiting...\r\n", "", EXIT_254,
       "fw.nfo"},
      {"list without a note 2> /dev/full", {"l", "fw"}, false, false, BANNER, "", 0, "fw.nfo"},
      {"diff of files that differ > /dev/full", {"diff", "fw", "other"}, false, true, "",
       stdout_lost, EXIT_254, nullptr},
      {"diff of one content > /dev/full", {"diff", "fw", "fw"}, false, true, "", stdout_lost,
       EXIT_254, nullptr},
      {"diff -j > /dev/full", {"diff", "-j", "fw", "other"}, false, true, "", stdout_lost,
       EXIT_254, "other.diff.json"},
      {"diff of an illegal file > /dev/full", {"diff", "fw", "bad"}, false, true, "",
       stdout_lost, EXIT_251, nullptr},
      {"map > /dev/full", {"map", "fw"}, false, true, "", stdout_lost, EXIT_254, "fw.html"},
      {"map of two files > /dev/full", {"map", "-j", "fw", "other"}, false, true, "",
       stdout_lost, EXIT_254, "fw.json"},
      {"map of a missing file > /dev/full", {"map", "none"}, false, true, "", stdout_lost,
       EXIT_254, nullptr},
  };
  for (const Case& c : cases) {
    ScopedTempDir dir;
    write_file(dir / "fw.hdf", c.damaged ? hdftest::hdf_bytes(TestHeader{}, {bad})
                                         : hdftest::example_file());
    write_file(dir / "other.hdf", hdftest::hdf_bytes(TestHeader{}, {plain_block(1, 0x10000, {1})}));
    write_file(dir / "bad.hdf", std::string("not an HDF file"));
    RunLimits limits;
    (c.stdout_full ? limits.stdout_file : limits.stderr_file) = "/dev/full";
    const RunResult r = tarnpack(dir.path(), c.args, limits);
    EXPECT_EQ(c.stdout_full ? r.err : r.out, c.stdout_full ? c.err : c.out) << c.what;
    EXPECT_EQ(r.exit_code, c.exit_code) << c.what;
    if (c.written != nullptr) {
      EXPECT_TRUE(fs::exists(dir / c.written)) << c.what;
    }
  }
}

// map's and diff's JSON for a pipe ("-j -"), for files that are the same: a
// full standard output is a failure told on standard error; a full
// standard error leaves standard output to the JSON alone, and the exit
// code tells.
TEST(TarnpackBadInput, FailingConsoleLeavesPipedJsonAlone) {
  const Bytes file = hdftest::hdf_bytes(TestHeader{}, {plain_block(1, 0, {1, 2, 3})});
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> file_args;  // the same with -j alone
    const char* json_file;
  } cases[] = {
      {{"diff", "-j", "-", "old", "same"}, {"diff", "-j", "old", "same"}, "same.diff.json"},
      {{"map", "-j", "-", "same"}, {"map", "-j", "same"}, "same.json"},
  };
  for (const auto& c : cases) {
    ScopedTempDir dir;
    write_file(dir / "old.hdf", file);
    write_file(dir / "same.hdf", file);
    ASSERT_EQ(tarnpack(dir.path(), c.file_args).exit_code, 0) << c.args[0];
    const std::string json = read_text(dir / c.json_file);
    fs::remove(dir / c.json_file);

    RunLimits full_out;
    full_out.stdout_file = "/dev/full";
    RunResult r = tarnpack(dir.path(), c.args, full_out);
    EXPECT_EQ(r.err, BANNER + "Error: unable to write to standard output! exiting...\r\n")
        << c.args[0];
    EXPECT_EQ(r.exit_code, EXIT_254) << c.args[0];

    RunLimits full_err;
    full_err.stderr_file = "/dev/full";
    r = tarnpack(dir.path(), c.args, full_err);
    EXPECT_EQ(r.out, json) << c.args[0];
    EXPECT_EQ(r.exit_code, EXIT_254) << c.args[0];
    EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"old.hdf", "same.hdf"}))
        << c.args[0];
  }
}

}  // namespace
