// Quiltor run as a user runs it: the real program in a scratch directory,
// with exact console bytes, exit codes and files left behind.
#include "quiltor/quiltor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "quiltor/quiltor_test_support.h"
#include "testsupport/test_support.h"

namespace {

using namespace quiltor_test;

// An entry of the scratch directory before the run.
struct Entry {
  // Path relative to the scratch directory; a '/' in it puts the entry in a subdirectory, which
  // make_entries creates before writing.
  std::string name;
  // Contents written for a file entry; ignored when directory is set.
  Bytes data;
  bool directory = false;
};
// The data is left empty because make_entries never writes anything for a directory entry.
Entry dir_entry(const std::string& name) { return Entry{name, {}, true}; }

// One row of the CasesTable test: the scratch directory to build, the arguments to pass, and
// everything the run must leave. The loop prepends BANNER, so `out` holds only the console text
// after it.
struct ProgramCase {
  const char* what;
  std::vector<Entry> entries;
  std::vector<std::string> args;
  std::string out;  // after the banner
  std::string err;
  // The table uses 0 for a finished run, 1 for a reported error and 2 for the runs that print
  // NO_RANGE.
  int exit_code;
  // May name a subdirectory, as in "sub/out.raw"; then that directory must already be one of the
  // entries, because expected_names adds only image names without a separator.
  std::string image_name;  // file expected to hold `image` afterwards; empty: no new file
  // Compared only when image_name is non-empty.
  Bytes image;
};

// Entries are made in table order. A file's parent directories are created first, so
// "sub/93000000.bin" needs no separate dir_entry("sub").
void make_entries(const fs::path& dir, const std::vector<Entry>& entries) {
  for (const Entry& e : entries) {
    if (e.directory) {
      // create_directories does not fail when the directory already exists, so repeated or nested
      // directory entries are harmless.
      fs::create_directories(dir / e.name);
    } else {
      // For a top-level name the parent is the scratch directory itself, which already exists.
      fs::create_directories((dir / e.name).parent_path());
      write_file(dir / e.name, e.data);
    }
  }
}

// Names in the directory after a run: the entries plus the image, nothing else.
std::vector<std::string> expected_names(const ProgramCase& c) {
  // The list is compared for exact equality with list_dir, so any extra file the run leaves
  // behind, such as a partial output on a refused run, fails the row.
  std::vector<std::string> names;
  for (const Entry& e : c.entries) {
    // Keeps only the first path component: "sub/93000000.bin" gives "sub". With no '/', find
    // returns npos and substr takes the whole name.
    std::string top = e.name.substr(0, e.name.find('/'));
    // Several entries under one directory must count as a single top-level name.
    if (std::find(names.begin(), names.end(), top) == names.end()) names.push_back(top);
  }
  // An image name already among the entries, such as an out.raw that the run replaces, is not
  // added a second time.
  if (!c.image_name.empty() && c.image_name.find('/') == std::string::npos &&
      std::find(names.begin(), names.end(), c.image_name) == names.end()) {
    names.push_back(c.image_name);
  }
  // Sorted because it is compared element by element with list_dir's result, so both must come in
  // the same order.
  std::sort(names.begin(), names.end());
  return names;
}

// Each row runs the real program in a fresh scratch directory with "\n" as its input, then checks
// the console output after the banner, stderr, the exit code, the set of top-level names, the
// image's bytes and that every other file is unchanged.
TEST(QuiltorProgram, CasesTable) {
  // Shared contents: most rows put s16 at 93000000 and t16 at 93000010 or 93000020, so each
  // expected image can be written as a concatenation of these.
  const Bytes s16 = seq(16, 0x40);
  const Bytes t16 = seq(16, 0x80);
  const Bytes big = seq(256, 0);
  // Worked layouts: 93000000 and 93000020 with 16 bytes each cover 0x00–0x0F and 0x20–0x2F,
  // leaving a 16-byte zero gap, giving 48 bytes. For the overlap row, 93000010 starts at 0x10,
  // before the first segment's end at 0x20, so it warns and its 32 bytes cover 0x10–0x2F. FFFFFFF0
  // with 15 bytes ends exactly at FFFFFFFF, while 16 bytes would pass it and give no range.
  const ProgramCase cases[] = {
      {"no argument shows the usage", {{"93000000.bin", s16}}, {}, USAGE, "", 0, "", {}},
      {"one argument shows the usage", {{"93000000.bin", s16}}, {"93*.bin"}, USAGE, "", 0, "", {}},
      {"a third argument has no effect",
       {{"93000000.bin", s16}},
       {"93*.bin", "out.raw", "extra.raw"},
       "",
       "",
       0,
       "out.raw",
       s16},
      {"with more than two arguments a new output is still made",
       {{"93000000.bin", s16}},
       {"93000000.bin", "out.raw", "extra.raw"},
       "",
       "",
       0,
       "out.raw",
       s16},
      // An unquoted pattern that a shell expanded: the second argument is a
      // segment, which stays as it was.
      {"with more than two arguments an existing output is refused",
       {{"93000000.bin", s16}, {"93000020.bin", t16}},
       {"93000000.bin", "93000020.bin", "hdfbin-3-010000.raw"},
       "",
       io_report("00000003",
                 "Output file 93000020.bin exists and more than two arguments were given: quote "
                 "the segment pattern, as in '93*.bin'."),
       1,
       "",
       {}},
      {"with more than two arguments an earlier image stays",
       {{"93000000.bin", s16}, {"out.raw", fill(8, 0x99)}},
       {"93*.bin", "out.raw", "extra.raw"},
       "",
       io_report("00000003",
                 "Output file out.raw exists and more than two arguments were given: quote the "
                 "segment pattern, as in '93*.bin'."),
       1,
       "",
       {}},
      // A pattern that the shell expanded to exactly two segments, and the
      // output's name forgotten: the second segment stays as it was.
      {"two arguments: an existing file named like a segment is refused",
       {{"00000000.bin", s16}, {"00000010.bin", t16}},
       {"00000000.bin", "00000010.bin"},
       "",
       io_report("00000003",
                 "Output file 00000010.bin exists and is named like a segment: quote the "
                 "segment pattern, as in '93*.bin'."),
       1,
       "",
       {}},
      {"two arguments: a segment-like name in either case is refused",
       {{"93000000.bin", s16}, {"9300a0F0.BIN", t16}},
       {"93000000.bin", "9300a0F0.BIN"},
       "",
       io_report("00000003",
                 "Output file 9300a0F0.BIN exists and is named like a segment: quote the "
                 "segment pattern, as in '93*.bin'."),
       1,
       "",
       {}},
      {"two arguments: a new file named like a segment is made",
       {{"93000000.bin", s16}},
       {"93*.bin", "A0000000.bin"},
       "",
       "",
       0,
       "A0000000.bin",
       s16},
      {"two arguments: a name near a segment's is replaced as any",
       {{"93000000.bin", s16}, {"9300000.bin", t16}},
       {"93000000.bin", "9300000.bin"},
       "",
       "",
       0,
       "9300000.bin",
       s16},
      {"the output may not be one of the segments",
       {{"93000000.bin", s16}, {"93000020.bin", t16}},
       {"93*.bin", "93000020.bin"},
       "",
       io_report("00000003", "Output file 93000020.bin is one of the segments."),
       1,
       "",
       {}},
      // Names count from the working directory, also one that starts with a
      // separator.
      {"a leading separator counts from the working directory",
       {{"93000000.bin", s16}, dir_entry("abs")},
       {"93*.bin", "/abs/out.raw"},
       "",
       "",
       0,
       "abs/out.raw",
       s16},
      {"a leading separator into a missing directory is an invalid name",
       {{"93000000.bin", s16}},
       {"93*.bin", "/abs/out.raw"},
       "",
       io_report("00000003", "Invalid filename."),
       1,
       "",
       {}},
      {"a pattern that matches nothing",
       {{"93000000.bin", s16}},
       {"94*.bin", "out.raw"},
       NO_RANGE,
       "",
       2,
       "",
       {}},
      {"one segment is the image",
       {{"93000000.bin", s16}},
       {"93*.bin", "hdfbin-3-010000.raw"},
       "",
       "",
       0,
       "hdfbin-3-010000.raw",
       s16},
      {"a gap is filled with zero bytes",
       {{"93000000.bin", s16}, {"93000020.bin", t16}},
       {"93*.bin", "out.raw"},
       "",
       "",
       0,
       "out.raw",
       cat({s16, fill(16, 0), t16})},
      {"touching segments draw no warning",
       {{"93000010.bin", t16}, {"93000000.bin", s16}},
       {"93*.bin", "out.raw"},
       "",
       "",
       0,
       "out.raw",
       cat({s16, t16})},
      {"an overlap draws one warning and the higher start wins",
       {{"93000000.bin", fill(32, 0x11)}, {"93000010.bin", fill(32, 0x22)}},
       {"93*.bin", "out.raw"},
       "WARNING: 93000010.bin overlapping 93000000.bin\r\n",
       "",
       0,
       "out.raw",
       cat({fill(16, 0x11), fill(32, 0x22)})},
      {"a large segment with two inside draws a warning for each",
       {{"93000020.bin", t16}, {"93000000.bin", big}, {"93000010.bin", s16}},
       {"93*.bin", "out.raw"},
       "WARNING: 93000010.bin overlapping 93000000.bin\r\n"
       "WARNING: 93000020.bin overlapping 93000000.bin\r\n",
       "",
       0,
       "out.raw",
       cat({Bytes(big.begin(), big.begin() + 16), s16, t16, Bytes(big.begin() + 48, big.end())})},
      {"a lone empty segment at 00000000 gives no range",
       {{"00000000.bin", {}}},
       {"*.bin", "out.raw"},
       NO_RANGE,
       "",
       2,
       "",
       {}},
      {"a lone empty segment at FFFFFFFF gives no range",
       {{"FFFFFFFF.bin", {}}},
       {"*.bin", "out.raw"},
       NO_RANGE,
       "",
       2,
       "",
       {}},
      {"a lone empty segment elsewhere gives an empty image",
       {{"93000000.bin", {}}},
       {"*.bin", "out.raw"},
       "",
       "",
       0,
       "out.raw",
       {}},
      {"a matching directory is skipped",
       {{"93000000.bin", s16}, dir_entry("93000010.bin")},
       {"93*.bin", "out.raw"},
       "",
       "",
       0,
       "out.raw",
       s16},
      {"only directories give no range",
       {dir_entry("93000000.bin")},
       {"93*", "out.raw"},
       NO_RANGE,
       "",
       2,
       "",
       {}},
      {"a match without its .bin counterpart is not found",
       {{"93000000.dat", s16}},
       {"93*.*", "out.raw"},
       "",
       io_report("00000002", "File not found."),
       1,
       "",
       {}},
      {"a name that isn't hexadecimal is refused",
       {{"93000000.bin", s16}, {"image.bin", s16}},
       {"*.bin", "out.raw"},
       "",
       report("ConversionError", "00000001", "'$0image' is not a valid integer value."),
       1,
       "",
       {}},
      {"nine digits are refused",
       {{"930000000.bin", s16}},
       {"*.bin", "out.raw"},
       "",
       report("ConversionError", "00000001", "'$0930000000' is not a valid integer value."),
       1,
       "",
       {}},
      {"a hidden .bin has an empty start text",
       {{".bin", s16}},
       {"*", "out.raw"},
       "",
       report("ConversionError", "00000001", "'$0' is not a valid integer value."),
       1,
       "",
       {}},
      {"lower-case and short names count by their value",
       {{"9300000a.bin", s16}, {"93000000.bin", fill(10, 0xEE)}},
       {"*.bin", "out.raw"},
       "",
       "",
       0,
       "out.raw",
       cat({fill(10, 0xEE), s16})},
      {"short names count by their value",
       {{"10.bin", s16}, {"8.bin", fill(8, 0xEE)}},
       {"*.bin", "out.raw"},
       "",
       "",
       0,
       "out.raw",
       cat({fill(8, 0xEE), s16})},
      {"an existing output is replaced by a shorter image",
       {{"93000000.bin", s16}, {"out.raw", fill(100, 0x55)}},
       {"93*.bin", "out.raw"},
       "",
       "",
       0,
       "out.raw",
       s16},
      {"an output in an existing subdirectory",
       {{"93000000.bin", s16}, dir_entry("sub")},
       {"93*.bin", "sub/out.raw"},
       "",
       "",
       0,
       "sub/out.raw",
       s16},
      {"an output in a missing subdirectory",
       {{"93000000.bin", s16}},
       {"93*.bin", "nodir/out.raw"},
       "",
       io_report("00000003", "Invalid filename."),
       1,
       "",
       {}},
      {"an absolute output name is taken below the working directory",
       {{"93000000.bin", s16}},
       {"93*.bin", "/nonexistent-top/out.raw"},
       "",
       io_report("00000003", "Invalid filename."),
       1,
       "",
       {}},
      {"a counterpart longer than the matched file is read only as far as measured",
       {{"93000000.dat", s16},
        {"93000000.bin", fill(16, 0x77)},
        {"93000010.dat", t16},
        {"93000010.bin", fill(4096, 0x99)}},
       {"*.dat", "out.raw"},
       "",
       "",
       0,
       "out.raw",
       cat({fill(16, 0x77), fill(16, 0x99)})},
      {"a counterpart shorter than the matched file",
       {{"93000000.dat", fill(32, 1)}, {"93000000.bin", s16}},
       {"*.dat", "out.raw"},
       "",
       io_report("00000002", "Read beyond end of file."),
       1,
       "",
       {}},
      {"a counterpart that is a directory",
       {{"93000000.dat", s16}, dir_entry("93000000.bin")},
       {"*.dat", "out.raw"},
       "",
       io_report("00000002", "File access denied."),
       1,
       "",
       {}},
      {"the same segment under two extensions counts once",
       {{"93000000.dat", s16}, {"93000000.bin", s16}},
       {"93*", "out.raw"},
       "",
       "",
       0,
       "out.raw",
       s16},
      {"two extensions with different lengths draw a warning",
       {{"93000000.dat", fill(8, 0)}, {"93000000.bin", s16}},
       {"93*", "out.raw"},
       "WARNING: 93000000.bin overlapping 93000000.bin\r\n",
       "",
       0,
       "out.raw",
       s16},
      {"a segment ending at FFFFFFFF",
       {{"FFFFFFF0.bin", seq(15, 1)}},
       {"*.bin", "out.raw"},
       "",
       "",
       0,
       "out.raw",
       seq(15, 1)},
      {"a segment ending above FFFFFFFF gives no range",
       {{"FFFFFFF0.bin", s16}},
       {"*.bin", "out.raw"},
       NO_RANGE,
       "",
       2,
       "",
       {}},
      {"a segment far above FFFFFFFF gives no range after its warnings",
       {{"FFFFFF00.bin", fill(0x200, 3)}, {"FFFFFF10.bin", s16}},
       {"FF*.bin", "out.raw"},
       "WARNING: FFFFFF10.bin overlapping FFFFFF00.bin\r\n" + NO_RANGE,
       "",
       2,
       "",
       {}},
      {"a directory part of the pattern searches there but reads here",
       {{"sub/93000000.bin", fill(16, 0xAA)}, {"sub/93000010.bin", t16}, {"93000000.bin", s16}},
       {"sub/93*.bin", "out.raw"},
       "",
       "",
       0,
       "out.raw",
       s16},
  };
  for (const ProgramCase& c : cases) {
    // Tags every failure in this iteration with the row's description.
    SCOPED_TRACE(c.what);
    // A new directory per row, so files made or refused by one row cannot affect the next.
    ScopedTempDir dir;
    make_entries(dir.path(), c.entries);
    // Usage waits for one line of input, as UsageReadsExactlyOneLine checks, so the single newline
    // lets the usage rows finish instead of blocking.
    RunResult r = run_program(PROGRAM, c.args, dir.path(), "\n");
    // The banner is expected on every run, including usage, warnings and refused runs.
    EXPECT_EQ(r.out, BANNER + c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(list_dir(dir.path()), expected_names(c));
    // Rows that expect no new file skip this check, and the listing check above already proves no
    // such file appeared.
    if (!c.image_name.empty()) {
      EXPECT_EQ(read_file(dir / c.image_name), c.image);
    }
    // Every other file is left as it was.
    for (const Entry& e : c.entries) {
      // The image is skipped because some rows overwrite an entry with it, for example an existing
      // out.raw; directories have no data to compare.
      if (e.directory || e.name == c.image_name) continue;
      // Streaming the name identifies which file changed when a row fails.
      EXPECT_EQ(read_file(dir / e.name), e.data) << e.name;
    }
  }
}

// The usage text waits for one line of input and takes no more than that.
TEST(QuiltorRun, UsageReadsExactlyOneLine) {
  // Two lines, so the stream shows afterwards exactly how much run_quiltor consumed.
  std::istringstream in("first line\nsecond line\n");
  std::ostringstream out, err;
  // A single argument gives the usage, so the nonexistent directory is never read and nothing goes
  // to err.
  EXPECT_EQ(run_quiltor({"93*.bin"}, "Quiltor", "/nonexistent", out, err, in), EXIT_DONE);
  EXPECT_EQ(out.str(), BANNER + USAGE);
  EXPECT_EQ(err.str(), "");
  std::string rest;
  // If run_quiltor had read beyond the first newline, this would not yield "second line".
  std::getline(in, rest);
  EXPECT_EQ(rest, "second line");
}

// Calls run_quiltor directly, with the working directory passed as a string instead of changing
// the process's directory.
TEST(QuiltorRun, RunsInProcessAgainstAGivenDirectory) {
  ScopedTempDir dir;
  write_file(dir / "93000000.bin", fill(4, 1));
  // The first segment covers offsets 0–3 and this one starts at 2, so it warns and, with the
  // higher start winning, the image is 1,1 followed by its four 2s: six bytes.
  write_file(dir / "93000002.bin", fill(4, 2));
  std::istringstream in;
  std::ostringstream out, err;
  // The empty input stream is enough here because two arguments produce no usage prompt.
  EXPECT_EQ(run_quiltor({"93*.bin", "img.raw"}, "q", dir.path().string(), out, err, in), EXIT_DONE);
  EXPECT_EQ(out.str(), BANNER + "WARNING: 93000002.bin overlapping 93000000.bin\r\n");
  EXPECT_EQ(read_file(dir / "img.raw"), (Bytes{1, 1, 2, 2, 2, 2}));

  // The module name given is the one the report shows.
  std::ostringstream out2, err2;
  // The missing directory makes the output name invalid, and the report carries the module name
  // "q" passed in.
  EXPECT_EQ(run_quiltor({"93*.bin", "missing/img.raw"}, "q", dir.path().string(), out2, err2, in),
            EXIT_REPORTED);
  EXPECT_EQ(err2.str(),
            "Exception InputOutputError in module q at 00000003.\r\nInvalid filename.\r\n\r\n");
}

// A directory in the output's place is refused with "File access denied." and is left as a
// directory instead of being replaced.
TEST(QuiltorOutput, OutputNamingADirectoryIsDenied) {
  ScopedTempDir dir;
  write_file(dir / "93000000.bin", fill(16, 0x31));
  fs::create_directory(dir / "out.raw");
  RunResult r = run_program(PROGRAM, {"93*.bin", "out.raw"}, dir.path());
  EXPECT_EQ(r.err, io_report("00000003", "File access denied."));
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(fs::is_directory(dir / "out.raw"));
}

// The command line as Quiltor splits it on Windows, where it gets one text.
TEST(SplitCommandLine, SeparatesAtControlCharactersAndSpaces) {
  // Each line is one whole command-line text, and args is the exact list it must split into.
  struct Case {
    std::string line;
    std::vector<std::string> args;
  } cases[] = {
      {"Quiltor 93*.bin hdfbin-3-010000.raw", {"Quiltor", "93*.bin", "hdfbin-3-010000.raw"}},
      {"  a\tb\r\nc\x01"
       "d  ",
       {"a", "b", "c", "d"}},  // every code up to 32 separates
      {"\"my dir\\9*.bin\" out.raw", {"my dir\\9*.bin", "out.raw"}},
      {"a\"b c\"d e", {"ab cd", "e"}},  // quotes join mid-argument
      {"\"\" x", {"", "x"}},            // an empty quoted argument
      {"\"open to the end", {"open to the end"}},
      {"", {}},
      {"   ", {}},
  };
  // Streaming the line shows which input failed; the control-character case is split into two
  // literals so that "d" is not read as a further hex digit of \x01.
  for (const Case& c : cases) EXPECT_EQ(split_command_line(c.line), c.args) << c.line;
}

// parse_start_address returns 1 when it accepts the text and 0 when it rejects it, and writes the
// value through the pointer.
TEST(ParseStartAddress, TakesOneToEightHexDigitsInEitherCase) {
  struct Case {
    const char* text;
    int ok;
    uint32_t value;
  } cases[] = {
      {"93A00000", 1, 0x93A00000u},
      {"93a00000", 1, 0x93A00000u},
      {"FFFFFFFF", 1, 0xFFFFFFFFu},
      {"00000000", 1, 0},
      {"1", 1, 1},
      {"", 0, 0},
      {"123456789", 0, 0},  // nine digits do not fit
      {"image", 0, 0},
      {"0x10", 0, 0},
      {" 10", 0, 0},
      {"-1", 0, 0},
      {"+1", 0, 0},
  };
  for (const auto& c : cases) {
    // A non-zero starting value, so a success that left v untouched could not pass as the value 0;
    // v is not checked on rejected texts.
    uint32_t v = 0xDEADBEEF;
    EXPECT_EQ(parse_start_address(c.text, &v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

// A larger image with many segments in shuffled directory order comes out
// the same as laid out by hand.
TEST(QuiltorProgram, ManySegmentsAssembleByAddress) {
  ScopedTempDir dir;
  // 64 pages of 0x1000 bytes, zero-filled, later cut to the real end.
  Bytes expected(0x40000, 0);
  for (uint32_t i = 0; i < 64; ++i) {
    // 37 shares no factor with 64, so (i*37)%64 takes each page 0–63 exactly once: i=0 gives 0,
    // i=1 gives 37, i=2 gives 10. The files are therefore written out of address order.
    uint32_t offset = ((i * 37) % 64) * 0x1000;
    // Lengths run from 0x800 to 0x800+63*16 = 0xBF0, all below 0x1000, so no two segments overlap
    // and no warning is expected; seed i+1 makes each segment's bytes different.
    Bytes data = testsupport::random_bytes(0x800 + i * 16, i + 1);
    char name[16];
    // Eight upper-case hex digits of the segment's address, as the program reads start addresses
    // from file names.
    std::snprintf(name, sizeof name, "%08X.bin", 0x93000000u + offset);
    write_file(dir / name, data);
    std::copy(data.begin(), data.end(), expected.begin() + offset);
  }
  // Offsets are a permutation of the 64 pages and no segment fills its
  // page; the image ends with the highest end address.
  size_t highest = 0;
  for (uint32_t i = 0; i < 64; ++i) {
    // Page 63 is reached at i=19, since 19*37 = 703 = 10*64+63, so the highest end is
    // 0x3F000+0x800+19*16 = 0x3F930. Every lower page ends below 0x3F000.
    size_t end = ((i * 37) % 64) * 0x1000 + 0x800 + i * 16;
    if (end > highest) highest = end;
  }
  // The image stops at the last segment's end, with no padding to a full page.
  expected.resize(highest);
  RunResult r = run_program(PROGRAM, {"93*.bin", "out.raw"}, dir.path());
  // Banner only: any warning line here would mean a false overlap was reported.
  EXPECT_EQ(r.out, BANNER);
  // Streaming err shows the program's report if the run failed.
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_file(dir / "out.raw"), expected);
}

}  // namespace

namespace {

// Seeded random sets of overlapping segments, against a plain model: lay the
// segments out by ascending start, later ones over earlier ones, and warn
// for every pair where the later one starts before the earlier one ends.
TEST(QuiltorProgram, RandomOverlapsMatchTheLayoutModel) {
  // Eight fixed seeds keep the test repeatable while covering different overlap patterns.
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE(seed);
    ScopedTempDir dir;
    // 64 bytes give 32 pairs: the even byte picks the start, the odd byte the length.
    Bytes pick = testsupport::random_bytes(64, seed);
    std::map<uint32_t, Bytes> segments;  // start -> contents, unique starts
    for (size_t i = 0; i + 1 < pick.size(); i += 2) {
      // Starts fall on multiples of 8 from 0x9F000000 up to 0x9F0007F8, so segments of up to 63
      // bytes often overlap several neighbours.
      uint32_t start = 0x9F000000u + pick[i] * 8u;
      // A repeated start replaces the earlier contents in the map, which keeps starts unique;
      // lengths run 0–63, so empty segments occur too.
      segments[start] = testsupport::random_bytes(pick[i + 1] % 64, seed * 100 + pick[i]);
    }
    // The map is never empty here, since each of the 32 pairs inserts or replaces an entry.
    uint32_t lowest = segments.begin()->first;
    size_t highest = 0;
    // The image begins at the lowest start and ends at the furthest end, which need not belong to
    // the highest start.
    for (const auto& s : segments) highest = std::max(highest, s.first - lowest + s.second.size());
    Bytes expected(highest, 0);
    std::string warnings;
    // The map iterates by ascending start, so copying in this order lets each higher start
    // overwrite the earlier bytes it overlaps, as the model requires.
    for (auto i = segments.begin(); i != segments.end(); ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "%08X.bin", i->first);
      write_file(dir / name, i->second);
      std::copy(i->second.begin(), i->second.end(), expected.begin() + (i->first - lowest));
      for (auto j = std::next(i); j != segments.end(); ++j) {
        // Every earlier segment still running at j's start warns, not only the nearest. Warnings
        // are grouped by the earlier segment: starts 0 (20 bytes), 8 (10 bytes) and 16 give "8
        // overlapping 0", "16 overlapping 0", then "16 overlapping 8".
        if (j->first < i->first + i->second.size()) {
          char line[64];
          std::snprintf(line, sizeof line, "WARNING: %08X.bin overlapping %08X.bin\r\n", j->first,
                        i->first);
          warnings += line;
        }
      }
    }
    // The pattern matches every segment written here, since all starts begin with 9F.
    RunResult r = run_program(PROGRAM, {"9F*.bin", "hdfbin-1-000000.raw"}, dir.path());
    // The exact warning text and order must match the model's string.
    EXPECT_EQ(r.out, BANNER + warnings);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(read_file(dir / "hdfbin-1-000000.raw"), expected);
  }
}

}  // namespace
