// Quiltor on Windows, run as a user runs it: file attributes, files that
// another program holds open, patterns in either case, the command line.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "quiltor/quiltor_test_support.h"
#include "testsupport/test_support.h"

namespace {

using namespace quiltor_test;

void set_read_only(const fs::path& file) {
  ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
}

// The directory search matches letters in either case, as Windows does.
TEST(QuiltorWindows, PatternMatchesNamesInEitherCase) {
  ScopedTempDir dir;
  write_file(dir / "93000000.bin", fill(16, 0x31));
  write_file(dir / "93000010.BIN", fill(16, 0x32));
  RunResult r = run_program(PROGRAM, {"93*.Bin", "out.raw"}, dir.path());
  EXPECT_EQ(r.out, BANNER);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(read_file(dir / "out.raw"), cat({fill(16, 0x31), fill(16, 0x32)}));
}

// An output name outside the system's code page (Japanese on a Western
// system) is written as typed.
TEST(QuiltorWindows, OutputNameOutsideTheCodePageWorks) {
  const std::string name = "\xE6\x97\xA5\xE6\x9C\xAC.raw";  // "Japan" in two ideographs
  ScopedTempDir dir;
  write_file(dir / "93000000.bin", fill(16, 0x31));
  RunResult r = run_program(PROGRAM, {"93*.bin", name}, dir.path());
  EXPECT_EQ(r.out, BANNER);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"93000000.bin", name}));
  EXPECT_EQ(read_file(dir.path() / fs::u8path(name)), fill(16, 0x31));
}

// Segments are only read, so a read-only segment is joined.
TEST(QuiltorWindows, ReadOnlySegmentIsJoined) {
  ScopedTempDir dir;
  write_file(dir / "93000000.bin", fill(16, 0x31));
  set_read_only(dir / "93000000.bin");
  RunResult r = run_program(PROGRAM, {"93*.bin", "out.raw"}, dir.path());
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(read_file(dir / "out.raw"), fill(16, 0x31));
}

TEST(QuiltorWindows, ReadOnlyOutputIsDeniedAndKept) {
  ScopedTempDir dir;
  write_file(dir / "93000000.bin", fill(16, 0x31));
  write_file(dir / "out.raw", fill(40, 0x99));
  set_read_only(dir / "out.raw");
  RunResult r = run_program(PROGRAM, {"93*.bin", "out.raw"}, dir.path());
  EXPECT_EQ(r.out, BANNER);
  EXPECT_EQ(r.err, io_report("00000003", "File access denied."));
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(read_file(dir / "out.raw"), fill(40, 0x99));
  EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"93000000.bin", "out.raw"}));
}

// A segment that another program holds open for reading and writing is
// still read (both sides share); one held open without sharing is denied.
TEST(QuiltorWindows, SegmentsOpenElsewhereAreSharedUnlessLocked) {
  ScopedTempDir dir;
  write_file(dir / "93000000.bin", fill(16, 0x31));
  const std::wstring segment = (dir / "93000000.bin").wstring();
  HANDLE shared = CreateFileW(segment.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                              nullptr);
  ASSERT_NE(shared, INVALID_HANDLE_VALUE);
  RunResult r = run_program(PROGRAM, {"93*.bin", "out.raw"}, dir.path());
  CloseHandle(shared);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(read_file(dir / "out.raw"), fill(16, 0x31));

  HANDLE locked =
      CreateFileW(segment.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(locked, INVALID_HANDLE_VALUE);
  r = run_program(PROGRAM, {"93*.bin", "second.raw"}, dir.path());
  CloseHandle(locked);
  EXPECT_EQ(r.err, io_report("00000001", "File access denied."));
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_FALSE(fs::exists(dir / "second.raw"));
}

// Backslashes name directories in the pattern and the output, also in
// arguments with blanks.
TEST(QuiltorWindows, BackslashesSeparateDirectories) {
  ScopedTempDir dir;
  fs::create_directory(dir / "my segments");
  write_file(dir / "my segments" / "93000000.bin", fill(16, 0xAA));
  write_file(dir / "93000000.bin", fill(16, 0x31));
  fs::create_directory(dir / "out dir");
  RunResult r =
      run_program(PROGRAM, {"my segments\\93*.bin", "out dir\\out.raw"}, dir.path());
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_code, 0);
  // Found there, read here: the match counts by its bare name.
  EXPECT_EQ(read_file(dir / "out dir" / "out.raw"), fill(16, 0x31));
}

// A working directory and an output name outside ASCII (in the system's
// code page) are used as they are.
TEST(QuiltorWindows, NamesOutsideAsciiAreUsed) {
  ScopedTempDir top;
  const fs::path dir = top.path() / fs::u8path("Z\xC3\xB6ne");
  fs::create_directory(dir);
  write_file(dir / "93000000.bin", fill(16, 0x31));
  RunResult r = run_program(PROGRAM, {"93*.bin", "\xC3\x9C.raw"}, dir);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(read_file(dir / fs::u8path("\xC3\x9C.raw")), fill(16, 0x31));
}

}  // namespace
