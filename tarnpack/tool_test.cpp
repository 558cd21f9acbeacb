// The Tarnpack program run as a user runs it: exact console bytes and exit
// status for every failure and the command-line edge cases.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "tarnpack/command_line_cases.h"
#include "hdf/hdf_test_builder.h"
#include "tarnpack/tarnpack_test_support.h"

namespace {

using hdftest::Bytes;
using namespace tarnpacktest;
using testsupport::list_dir;
using testsupport::read_text;
using testsupport::ScopedTempDir;
using testsupport::write_file;

// What a user sees for one row of the grammar table, run in an empty
// directory: a command line that cannot be used gives its message and the
// usage text; one that can reaches the job, which finds no HDF file to read
// or no raw image to pack.
struct Expected {
  std::string out;  // after the banner
  int status;
};

Expected expected_for(const CommandLineCase& c) {
  switch (c.status) {
    case CommandLineStatus::TooFewArguments:
      return {PARSE_ERROR + USAGE, EXIT_255};
    case CommandLineStatus::UnknownCommand:
      return {unknown_command(c.detail) + USAGE, EXIT_254};
    case CommandLineStatus::IllegalOption:
      return {illegal_option(c.detail) + USAGE, EXIT_253};
    case CommandLineStatus::NoFileName:
      return {NO_FILE_NAME + USAGE, EXIT_252};
    case CommandLineStatus::Ok:
      break;
  }
  const char command = static_cast<char>(std::tolower(static_cast<unsigned char>(c.args[0][0])));
  if (command == 'p' || command == 'c') return {NO_BINS, EXIT_254};
  return {cannot_open(c.detail), EXIT_254};
}

// Command-line failures need no files; each row runs in an empty directory.
TEST(TarnpackCommandLine, FailuresPrintMessageUsageAndExitCode) {
  for (const auto& c : command_line_cases()) {
    const Expected e = expected_for(c);
    ScopedTempDir dir;
    auto r = tarnpack(dir, c.args);
    EXPECT_EQ(r.out, BANNER + e.out) << c.what;
    EXPECT_EQ(r.exit_code, e.status) << c.what;
    EXPECT_EQ(r.err, "") << c.what;
    EXPECT_TRUE(list_dir(dir.path()).empty()) << c.what;
  }
}

// Asking for help is a command line of one argument: the specified message
// and usage text on standard output, exit 255; standard error says where
// the manual is. Other single arguments, and help with more, get no such line.
TEST(TarnpackCommandLine, HelpWordsAlsoSayWhereTheManualIs) {
  const struct {
    std::vector<std::string> args;
    std::string out;  // after the banner
    int status;
    bool hint;
  } cases[] = {
      {{"help"}, PARSE_ERROR + USAGE, EXIT_255, true},
      {{"--help"}, PARSE_ERROR + USAGE, EXIT_255, true},
      {{"-h"}, PARSE_ERROR + USAGE, EXIT_255, true},
      {{"HELP"}, PARSE_ERROR + USAGE, EXIT_255, true},
      {{"-H"}, PARSE_ERROR + USAGE, EXIT_255, true},
      {{}, PARSE_ERROR + USAGE, EXIT_255, false},
      {{"l"}, PARSE_ERROR + USAGE, EXIT_255, false},
      {{"-help"}, PARSE_ERROR + USAGE, EXIT_255, false},
      {{"help", "fw"}, unknown_command("help") + USAGE, EXIT_254, false},
      {{"l", "-h"}, illegal_option("-h") + USAGE, EXIT_253, false},
  };
  for (const auto& c : cases) {
    const std::string what = c.args.empty() ? "(none)" : c.args[0];
    ScopedTempDir dir;
    const auto r = tarnpack(dir, c.args);
    EXPECT_EQ(r.out, BANNER + c.out) << what;
    EXPECT_EQ(r.err, c.hint ? MANUAL_HINT.here() : "") << what;
    EXPECT_EQ(r.exit_code, c.status) << what;
    EXPECT_TRUE(list_dir(dir.path()).empty()) << what;
  }
}

// 251 characters plus ".hdf" is the longest name most file systems allow.
TEST(TarnpackCommandLine, LongFileNameIsUsedWhole) {
  ScopedTempDir dir;
  std::string name(251, 'f');
  write_file(dir / (name + ".hdf"), hdftest::example_file());
  auto r = tarnpack(dir, {"l", name});
  EXPECT_EQ(r.out, BANNER);
  EXPECT_EQ(r.exit_code, 0);
  std::string report = read_text(dir / (name + ".nfo"));
  EXPECT_NE(report.find("HDF Filename     : " + name + ".hdf\r\n"), std::string::npos);
}

TEST(TarnpackList, ExampleFileGivesBannerAndReport) {
  ScopedTempDir dir;
  write_file(dir / "x.hdf", hdftest::example_file());
  auto r = tarnpack(dir, {"LIST", "x", "-t=3"});
  EXPECT_EQ(r.out, BANNER);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(read_text(dir / "x.nfo"), hdftest::EXAMPLE_REPORT);
  EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"x.hdf", "x.nfo"}));
}

TEST(TarnpackList, ReportNameComesFromTheFilesOwnName) {
  ScopedTempDir dir;
  std::filesystem::create_directory(dir / "dir.x");
  std::filesystem::create_directory(dir / "sub");
  write_file(dir / "fw.v2.hdf", hdftest::example_file());
  write_file(dir / "dir.x" / "fw.hdf", hdftest::example_file());
  write_file(dir / "sub" / "up.hdf", hdftest::example_file());
  EXPECT_EQ(tarnpack(dir, {"l", "fw.v2.hdf"}).exit_code, 0);
  EXPECT_TRUE(std::filesystem::exists(dir / "fw.nfo"));
  EXPECT_EQ(tarnpack(dir, {"l", "dir.x/fw.hdf"}).exit_code, 0);
  EXPECT_TRUE(std::filesystem::exists(dir / "dir.x" / "fw.nfo"));
  ScopedTempDir other;
  std::filesystem::create_directory(other / "work");
  write_file(other / "up.hdf", hdftest::example_file());
  auto r = testsupport::run_program(TARNPACK_PATH, {"l", "../up.hdf"}, other / "work");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(std::filesystem::exists(other / "up.nfo"));
  EXPECT_TRUE(list_dir(other / "work").empty());
}

// Files the reader rejects: the message, exit status 251 and no report.
TEST(TarnpackList, RejectedFilesEndWithIllegalFormat) {
  Bytes appended = hdftest::example_file();
  appended.push_back(0);
  Bytes missing = hdftest::example_file();
  missing.pop_back();
  Bytes length16 = hdftest::example_file();
  length16[1] = 16;
  hdftest::TestBlock low = hdftest::plain_block(1, 0, {1, 2});
  low.next_offset = 8;
  hdftest::TestBlock undecodable = hdftest::plain_block(1, 0, Bytes(4, 0));
  undecodable.flag = 0x80;
  undecodable.block_length = 100;
  hdftest::TestHeader bad_checksum;
  bad_checksum.checksum = 0xBEEF;
  const std::pair<const char*, Bytes> cases[] = {
      {"one byte appended", appended},
      {"one byte missing", missing},
      {"header length 16", length16},
      {"header checksum", hdftest::hdf_bytes(bad_checksum, {})},
      {"empty file", Bytes{}},
      {"three bytes", Bytes{0x00, 0x12, 0x00}},
      {"next offset below 10", hdftest::hdf_bytes(hdftest::TestHeader{}, {low})},
  };
  for (const auto& c : cases) {
    ScopedTempDir dir;
    write_file(dir / "bad.hdf", c.second);
    for (const char* command : {"l", "u"}) {
      auto r = tarnpack(dir, {command, "bad"});
      EXPECT_EQ(r.out, BANNER + ILLEGAL_FORMAT) << c.first;
      EXPECT_EQ(r.exit_code, EXIT_251) << c.first;
      EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"bad.hdf"}) << c.first;
    }
  }
}

std::string list_report(const Bytes& image) {
  ScopedTempDir dir;
  write_file(dir / "r.hdf", image);
  auto r = tarnpack(dir, {"l", "r.hdf"});
  EXPECT_EQ(r.out, BANNER);
  EXPECT_EQ(r.exit_code, 0);
  return read_text(dir / "r.nfo");
}

TEST(TarnpackList, HeaderOnlyFilesAreListed) {
  hdftest::TestHeader h12;
  h12.header_length = 12;
  h12.model_type = 1;
  std::string report = list_report(hdftest::hdf_bytes(h12, {}));
  EXPECT_NE(report.find("Header length    : 12 Bytes\r\n"), std::string::npos);
  EXPECT_NE(report.find("Model Type       : 1 (non SuperSet Model)\r\nSystem ID        : (0000)\r\n"
                        "Number of Blocks : 0\r\nData Length      : 0 Bytes (ok)\r\n"),
            std::string::npos);
  EXPECT_EQ(report.find("Block ("), std::string::npos);
  report = list_report(hdftest::hdf_bytes(hdftest::TestHeader{}, {}));
  EXPECT_NE(report.find("Header length    : 18 Bytes\r\n"), std::string::npos);
  EXPECT_EQ(report.find("Block ("), std::string::npos);
}

TEST(TarnpackList, ReportShowsFieldsAsStored) {
  hdftest::TestHeader h;
  h.model_type = 5;
  h.number_of_blocks = 9;
  hdftest::TestBlock bad = hdftest::plain_block(2, 0x20000, {1, 2, 3});
  bad.checksum = 0x1111;
  std::string report =
      list_report(hdftest::hdf_bytes(h, {bad, hdftest::plain_block(1, 0x300, {})}));
  EXPECT_NE(report.find("Model Type       : 5 (unknown Model)\r\n"), std::string::npos);
  EXPECT_NE(report.find("Number of Blocks : 9\r\n"), std::string::npos);
  EXPECT_NE(report.find("Block (1) found at Position 0x00000014.\r\nNext Offset      : 13\r\n"
                        "Block Checksum   : 0x1111 (crc error)\r\nBlock Type       : 2 (plain)\r\n"
                        "Block length     : 3 Bytes\r\nMemory Position  : 0x020000\r\n"),
            std::string::npos);
  EXPECT_NE(report.find("Block (2) found at Position 0x00000023.\r\nNext Offset      : 10\r\n"),
            std::string::npos);
  EXPECT_NE(report.find("Block length     : 0 Bytes\r\nMemory Position  : 0x000300\r\n"),
            std::string::npos);
}

// A block with flag 0 whose next offset is below its block length goes
// through the decoder and is listed "compressed/flag ignored".
TEST(TarnpackList, FlagIgnoredBlockGoesThroughDecoder) {
  const std::string& text = hdftest::LH5_SAMPLE_TEXT;
  hdftest::TestBlock b;
  b.flag = 0x00;
  b.block_type = 4;
  b.block_length = static_cast<uint16_t>(text.size());
  b.payload = hdftest::LH5_SAMPLE_STREAM;
  Bytes image = hdftest::hdf_bytes(hdftest::TestHeader{}, {b});
  std::string report = list_report(image);
  EXPECT_NE(report.find("Next Offset      : 49\r\n"), std::string::npos);
  EXPECT_NE(report.find("Block Type       : 4 (compressed/flag ignored)\r\n"), std::string::npos);
  // Unpacked, the block gives the text it was made from.
  ScopedTempDir dir;
  write_file(dir / "c.hdf", image);
  auto r = tarnpack(dir, {"u", "c.hdf"});
  EXPECT_EQ(r.out, BANNER + UNPACKED);
  EXPECT_EQ(read_text(dir / "hdfbin-4-000000.raw"), text);
}

TEST(TarnpackList, ReportThatCannotBeWrittenIsAnError) {
  ScopedTempDir dir;
  write_file(dir / "x.hdf", hdftest::example_file());
  std::filesystem::create_directory(dir / "x.nfo");  // the name is taken by a directory
  auto r = tarnpack(dir, {"l", "x.hdf"});
  EXPECT_EQ(r.out, BANNER + cannot_write_report("x.nfo"));
  EXPECT_EQ(r.exit_code, EXIT_254);
  EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"x.hdf", "x.nfo"}));
}

TEST(TarnpackList, ReportNeverReplacesTheHdfFile) {
  ScopedTempDir dir;
  write_file(dir / "x.nfo", hdftest::example_file());
  auto r = tarnpack(dir, {"l", "x.nfo"});
  EXPECT_EQ(r.out, BANNER + would_replace("report", "x.nfo"));
  EXPECT_EQ(r.exit_code, EXIT_254);
  EXPECT_EQ(testsupport::read_file(dir / "x.nfo"), hdftest::example_file());
}

TEST(TarnpackPack, RefusesExistingTarget) {
  ScopedTempDir dir;
  write_file(dir / "new.hdf", std::string("keep"));
  write_file(dir / "hdfbin-1-000000.raw", std::string("data"));
  for (const char* command : {"p", "compress"}) {
    auto r = tarnpack(dir, {command, "new"});
    EXPECT_EQ(r.out, BANNER + already_exists("new.hdf"));
    EXPECT_EQ(r.exit_code, EXIT_254);
    EXPECT_EQ(read_text(dir / "new.hdf"), "keep");
  }
}

// Standard error carries what the console would not show otherwise, for
// those who script the tools; standard output stays as it is.
TEST(TarnpackNotes, StandardErrorTellsWhatTheConsoleDoesNot) {
  hdftest::TestBlock bad1 = hdftest::plain_block(1, 0x10000, {0xDE, 0xAD});
  bad1.checksum = 0x4242;
  hdftest::TestBlock bad2 = hdftest::plain_block(2, 0x0, {1});
  bad2.checksum = 0x4242;
  const Bytes two_bad =
      hdftest::hdf_bytes(hdftest::TestHeader{}, {bad1, hdftest::plain_block(1, 0x0, {5}), bad2});
  struct Case {
    const char* what;
    std::vector<std::string> args;
    bool damaged;   // the HDF file holds two blocks with a checksum error
    bool type0;     // a raw image of block type 0 lies in the directory
    std::string out;
    std::string err;
  } cases[] = {
      {"list", {"l", "fw"}, true, false, BANNER,
       "2 block(s) with a checksum error, see fw.nfo\r\n"},
      {"unpack", {"u", "fw"}, true, false, BANNER + UNPACKED,
       "2 block(s) with a checksum error, see fw.nfo\r\n"},
      {"list, no error", {"l", "fw"}, false, false, BANNER, ""},
      {"pack", {"p", "new"}, false, true, BANNER + CREATED,
       "1 bin file(s) of block type 0 left out: name them with -t to pack them\r\n"},
      {"compress", {"c", "new"}, false, true,
       BANNER + CREATED,
       "1 bin file(s) of block type 0 left out: name them with -t to pack them\r\n"},
      {"pack with -t", {"p", "-t=1", "new"}, false, true,
       BANNER + CREATED, ""},
  };
  for (const Case& c : cases) {
    ScopedTempDir dir;
    write_file(dir / "fw.hdf", c.damaged ? two_bad : hdftest::example_file());
    write_file(dir / "hdfbin-1-000000.raw", Bytes{1, 2, 3});
    if (c.type0) write_file(dir / "hdfbin-0-000000.raw", Bytes{0});
    const auto r = tarnpack(dir, c.args);
    EXPECT_EQ(r.out, c.out) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
    EXPECT_EQ(r.exit_code, 0) << c.what;
  }
}

// What a pack or compress with -t leaves unused is said on standard error,
// one line each: a raw image of a type the items name that none of them
// packed, and a -f or -s that no -t item follows. What is packed stays as
// the items say: the blocks of the new file are checked with the notes.
TEST(TarnpackNotes, PackSaysWhatItsItemsLeaveUnused) {
  struct Block {
    int type;
    uint32_t position;
    int length;
    int flag;
  };
  const std::vector<std::string> two_type3 = {"hdfbin-1-000000.raw", "hdfbin-3-010000.raw",
                                              "hdfbin-3-200000.raw"};
  struct Case {
    const char* what;
    std::vector<std::string> raw_files;  // each 3 bytes long
    std::vector<std::string> args;
    std::string err;
    std::vector<Block> blocks;
  } cases[] = {
      {"a type with two images, named without a position",
       two_type3,
       {"c", "-t=1,3", "new"},
       "bin file (hdfbin-3-200000.raw) of block type 3 left out: "
       "name it with -t=3#200000 to pack it\r\n",
       {{1, 0x0, 3, 0x00}, {3, 0x10000, 3, 0x00}}},
      {"a type named with a position",
       two_type3,
       {"p", "-t=3#200000", "new"},
       "bin file (hdfbin-3-010000.raw) of block type 3 left out: "
       "name it with -t=3#10000 to pack it\r\n",
       {{3, 0x200000, 3, 0x00}}},
      {"each image named: nothing left out",
       two_type3,
       {"p", "-t=3#10000,3#200000", "new"},
       "",
       {{3, 0x10000, 3, 0x00}, {3, 0x200000, 3, 0x00}}},
      {"a type not named is the list's choice",
       two_type3,
       {"p", "-t=1", "new"},
       "",
       {{1, 0x0, 3, 0x00}}},
      {"one position spelt twice",
       {"hdfbin-3-10000.raw", "hdfbin-3-010000.raw"},
       {"p", "-t=3", "new"},
       "bin file (hdfbin-3-010000.raw) of block type 3 left out: bin file (hdfbin-3-10000.raw) "
       "has the same position, and -t names only one of them\r\n",
       {{3, 0x10000, 3, 0x00}}},
      {"-s after the last item",
       {"hdfbin-1-000000.raw"},
       {"p", "-t=1", "-S=2", "new"},
       "-s=2 changes nothing: no -t item follows it\r\n",
       {{1, 0x0, 3, 0x00}}},
      {"-f and -s without any -t",
       {"hdfbin-1-000000.raw"},
       {"c", "-f=7", "new", "-s=2"},
       "-f=7 changes nothing: no -t item follows it\r\n"
       "-s=2 changes nothing: no -t item follows it\r\n",
       {{1, 0x0, 3, 0x00}}},
      {"-f=* and -s=* after the last item",
       {"hdfbin-1-000000.raw"},
       {"p", "-f=7", "-s=2", "-t=1", "-f=*", "-s=*", "new"},
       "-f=* changes nothing: no -t item follows it\r\n"
       "-s=* changes nothing: no -t item follows it\r\n",
       {{1, 0x0, 2, 0x07}, {1, 0x2, 1, 0x07}}},
      {"settings that an item follows",
       {"hdfbin-1-000000.raw"},
       {"p", "-s=2", "-t", "-f=5", "-t=1", "new"},
       "",
       {{1, 0x0, 2, 0x05}, {1, 0x2, 1, 0x05}}},
  };
  for (const Case& c : cases) {
    ScopedTempDir dir;
    for (const std::string& name : c.raw_files) write_file(dir / name, Bytes{1, 2, 3});
    const auto r = tarnpack(dir, c.args);
    EXPECT_EQ(r.out, BANNER + CREATED) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
    EXPECT_EQ(r.exit_code, 0) << c.what;
    const HdfImage f = read_hdf(dir / "new.hdf");
    ASSERT_EQ(f.blocks.size(), c.blocks.size()) << c.what;
    for (size_t i = 0; i < c.blocks.size(); ++i) {
      EXPECT_EQ(f.blocks[i].block_type, c.blocks[i].type) << c.what << " block " << i;
      EXPECT_EQ(f.blocks[i].memory_position, c.blocks[i].position) << c.what << " block " << i;
      EXPECT_EQ(f.blocks[i].block_length, c.blocks[i].length) << c.what << " block " << i;
      EXPECT_EQ(f.blocks[i].flag, c.blocks[i].flag) << c.what << " block " << i;
    }
  }
}

// Unpack and list use no -f or -s: no note for them.
TEST(TarnpackNotes, SettingsThatOnlyPackUsesGetNoNoteElsewhere) {
  for (const char* command : {"u", "l"}) {
    ScopedTempDir dir;
    write_file(dir / "fw.hdf", hdftest::example_file());
    const auto r = tarnpack(dir, {command, "-t=1", "-s=2", "-f=7", "fw"});
    EXPECT_EQ(r.err, "") << command;
    EXPECT_EQ(r.exit_code, 0) << command;
  }
}

}  // namespace
