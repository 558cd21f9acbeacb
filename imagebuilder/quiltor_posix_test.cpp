// Quiltor on POSIX systems, run as a user runs it: file permissions, links,
// pipes and resource limits.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "imagebuilder/quiltor_test_support.h"
#include "testsupport/test_support.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILTOR_TEST_HAS_ASAN 1
#endif
#endif
#ifndef QUILTOR_TEST_HAS_ASAN
#define QUILTOR_TEST_HAS_ASAN 0
#endif

namespace {

namespace fs = std::filesystem;
using namespace quiltor_test;
using testsupport::list_dir;
using testsupport::read_file;
using testsupport::run_program;
using testsupport::RunResult;
using testsupport::ScopedTempDir;
using testsupport::write_file;

// Runs the program as an unprivileged user when the tests run as root, so
// that file permissions count.
RunResult run_unprivileged(const std::vector<std::string>& args, const fs::path& dir) {
  if (geteuid() != 0) return run_program(PROGRAM, args, dir);
  fs::permissions(dir, fs::perms::all);
  std::vector<std::string> full = {"--reuid=65534", "--regid=65534", "--clear-groups", "--",
                                   fs::absolute(PROGRAM).string()};
  full.insert(full.end(), args.begin(), args.end());
  return run_program("/usr/bin/setpriv", full, dir);
}

// Segments are only read, so protecting them against writing must not stop
// the run.
TEST(QuiltorPermissions, ReadOnlySegmentIsJoined) {
  ScopedTempDir dir;
  write_file(dir / "93000000.bin", fill(16, 0x31));
  fs::permissions(dir / "93000000.bin",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  RunResult r = run_unprivileged({"93*.bin", "out.raw"}, dir.path());
  EXPECT_EQ(r.out, BANNER);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(read_file(dir / "out.raw"), fill(16, 0x31));
}

TEST(QuiltorPermissions, UnreadableSegmentIsDenied) {
  ScopedTempDir dir;
  write_file(dir / "93000000.bin", fill(16, 0x31));
  fs::permissions(dir / "93000000.bin", fs::perms::none);
  RunResult r = run_unprivileged({"93*.bin", "out.raw"}, dir.path());
  EXPECT_EQ(r.out, BANNER);
  EXPECT_EQ(r.err, io_report("00000001", "File access denied."));
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_FALSE(fs::exists(dir / "out.raw"));
}

TEST(QuiltorPermissions, ReadOnlyOutputIsDeniedAndKept) {
  ScopedTempDir dir;
  write_file(dir / "93000000.bin", fill(16, 0x31));
  write_file(dir / "out.raw", fill(40, 0x99));
  fs::permissions(dir / "out.raw", fs::perms::owner_read | fs::perms::others_read);
  RunResult r = run_unprivileged({"93*.bin", "out.raw"}, dir.path());
  EXPECT_EQ(r.err, io_report("00000003", "File access denied."));
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(read_file(dir / "out.raw"), fill(40, 0x99));
  EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"93000000.bin", "out.raw"}));
}

TEST(QuiltorOutput, ReplacedFileKeepsItsPermissions) {
  ScopedTempDir dir;
  write_file(dir / "93000000.bin", fill(16, 0x31));
  write_file(dir / "out.raw", fill(40, 0x99));
  fs::permissions(dir / "out.raw", fs::perms::owner_read | fs::perms::owner_write |
                                       fs::perms::others_read | fs::perms::others_write);
  RunResult r = run_program(PROGRAM, {"93*.bin", "out.raw"}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_file(dir / "out.raw"), fill(16, 0x31));
  EXPECT_EQ(fs::status(dir / "out.raw").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read |
                fs::perms::others_write);
}

TEST(QuiltorOutput, LinkedOutputReplacesTheLinkedFile) {
  ScopedTempDir dir;
  fs::create_directory(dir / "images");
  write_file(dir / "images" / "real.raw", fill(40, 0x99));
  fs::create_symlink("images/real.raw", dir / "out.raw");
  write_file(dir / "93000000.bin", fill(16, 0x31));
  RunResult r = run_program(PROGRAM, {"93*.bin", "out.raw"}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(dir / "out.raw"));
  EXPECT_EQ(read_file(dir / "images" / "real.raw"), fill(16, 0x31));
  EXPECT_EQ(list_dir(dir / "images"), (std::vector<std::string>{"real.raw"}));
}

// A write that runs out of room reports "Disk full", removes its unfinished
// file and leaves the earlier image of that name as it was.
TEST(QuiltorOutput, DiskFullKeepsTheEarlierImage) {
  ScopedTempDir dir;
  write_file(dir / "93000000.bin", fill(20000, 0x31));
  write_file(dir / "out.raw", fill(100, 0x99));
  RunResult r = run_program(
      "/usr/bin/prlimit",
      {"--fsize=8192", "--", fs::absolute(PROGRAM).string(), "93*.bin", "out.raw"}, dir.path());
  EXPECT_EQ(r.out, BANNER);
  EXPECT_EQ(r.err, io_report("00000003", "Disk full."));
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(read_file(dir / "out.raw"), fill(100, 0x99));
  EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"93000000.bin", "out.raw"}));
}

// Two tiny segments far apart ask for a 2 GiB image; with too little address
// space for it the run reports "Out of memory" and writes nothing.
TEST(QuiltorMemory, ImageThatCannotBeAllocatedIsReported) {
#if defined(__SANITIZE_ADDRESS__) || QUILTOR_TEST_HAS_ASAN
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit allows";
#endif
  ScopedTempDir dir;
  write_file(dir / "00000000.bin", fill(16, 1));
  write_file(dir / "7FFFFFF0.bin", fill(16, 2));
  RunResult r = run_program(
      "/usr/bin/prlimit",
      {"--as=1073741824", "--", fs::absolute(PROGRAM).string(), "*.bin", "out.raw"}, dir.path());
  EXPECT_EQ(r.out, BANNER);
  EXPECT_EQ(r.err, report("MemoryError", "00000002", "Out of memory."));
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_FALSE(fs::exists(dir / "out.raw"));
}

// Pipes, sockets and devices are no segments: a matching pipe is skipped
// instead of stalling the run, and a pipe in a counterpart's place is denied.
TEST(QuiltorSpecialFiles, PipesAreNoSegments) {
  ScopedTempDir dir;
  write_file(dir / "93000000.bin", fill(16, 0x31));
  ASSERT_EQ(mkfifo((dir / "93000010.bin").c_str(), 0666), 0);
  RunResult r = run_program(PROGRAM, {"93*.bin", "out.raw"}, dir.path());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_file(dir / "out.raw"), fill(16, 0x31));

  ScopedTempDir dir2;
  write_file(dir2 / "93000000.dat", fill(16, 0x31));
  ASSERT_EQ(mkfifo((dir2 / "93000000.bin").c_str(), 0666), 0);
  r = run_program(PROGRAM, {"*.dat", "out.raw"}, dir2.path());
  EXPECT_EQ(r.err, io_report("00000002", "File access denied."));
  EXPECT_EQ(r.exit_code, 1);
}

// Where the file system tells letter cases apart, names that differ only in
// case are one entry: the one the sorted search finds first.
TEST(QuiltorProgram, NamesThatDifferOnlyInCaseAreOneEntry) {
  ScopedTempDir dir;
  write_file(dir / "93a00000.bin", fill(2, 0xAB));
  write_file(dir / "93A00000.bin", fill(2, 0xCD));
  RunResult r = run_program(PROGRAM, {"*.bin", "out.raw"}, dir.path());
  EXPECT_EQ(r.out, BANNER);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(read_file(dir / "out.raw"), fill(2, 0xCD));
  EXPECT_EQ(read_file(dir / "93a00000.bin"), fill(2, 0xAB));
}

// Any other system error is reported with its number: here a counterpart
// that is a link to itself (ELOOP).
TEST(QuiltorSpecialFiles, OtherSystemErrorsShowTheirNumber) {
  ScopedTempDir dir;
  write_file(dir / "93000000.dat", fill(16, 0x31));
  fs::create_symlink("93000000.bin", dir / "93000000.bin");
  RunResult r = run_program(PROGRAM, {"*.dat", "out.raw"}, dir.path());
  EXPECT_EQ(r.err, io_report("00000002", "I/O error " + std::to_string(ELOOP) + "."));
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_FALSE(fs::exists(dir / "out.raw"));
}

}  // namespace
