// What Quiltor gives for a disk that fills up while the image is written:
// the real program on a small tmpfs that cannot hold the image.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/restricted_run.h"
#include "testsupport/test_support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Bytes;
using testsupport::list_dir;
using testsupport::read_file;
using testsupport::run_program;
using testsupport::RunResult;
using testsupport::ScopedTmpfs;
using testsupport::write_file;

const std::string BANNER =
    "\r\n"
    "Quiltor - 1.0 [11/06/2003]\r\n"
    "Coded by Brannoc!\r\n"
    "https://quiltor.example.org/\r\n"
    "\r\n";

// The image is written to a scratch file beside the output and renamed over
// it only when complete. On a disk that fills up part way, the run reports
// "Disk full", removes its scratch file, and the earlier image stays whole.
TEST(QuiltorBadInput, FullDiskKeepsTheEarlierImage) {
  // 96 KiB: room for the 40000-byte segment, the 20000-byte earlier image and
  // the new image, but not for all three at once.
  ScopedTmpfs disk(96);
  if (!disk.mounted()) GTEST_SKIP() << disk.failure();
  Bytes segment = testsupport::random_bytes(40000, 7);
  write_file(disk.path() / "93000000.bin", segment);
  write_file(disk.path() / "out.raw", Bytes(20000, 0x99));

  RunResult r = run_program(QUILTOR_PROGRAM, {"93*.bin", "out.raw"}, disk.path());
  EXPECT_EQ(r.out, BANNER);
  EXPECT_EQ(r.err, "Exception InputOutputError in module Quiltor at 00000003.\r\nDisk full.\r\n\r\n");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(read_file(disk.path() / "out.raw"), Bytes(20000, 0x99));
  EXPECT_EQ(list_dir(disk.path()), (std::vector<std::string>{"93000000.bin", "out.raw"}));

  // With the earlier image gone there is room, and the same run succeeds.
  fs::remove(disk.path() / "out.raw");
  r = run_program(QUILTOR_PROGRAM, {"93*.bin", "out.raw"}, disk.path());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_file(disk.path() / "out.raw"), segment);
}

// Quiltor run as root in a folder everyone may write to (mode 1777, as
// /tmp), where another user planted the image's name first: as a link to a
// root-only file, then as her set-uid file of mode 6777. The image replaces
// the name; the root-only file stays as it was, and the image gets a new
// file's mode, never hers. Planting files as another user needs root.
TEST(QuiltorSharedFolder, PlantedImageNameIsReplacedWithoutItsLinkOrMode) {
  if (!testsupport::running_as_root()) {
    GTEST_SKIP() << "needs root to plant files as another user in a shared folder";
  }
  testsupport::ScopedTempDir base;
  const fs::path shared = base / "shared";
  testsupport::make_shared_folder(shared);
  fs::create_directory(base / "root-only");
  const fs::path secret = base / "root-only" / "secret";
  write_file(secret, std::string("root's secret"));
  fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
  const Bytes segment = testsupport::random_bytes(64, 5);
  write_file(shared / "93000000.bin", segment);
  testsupport::give_to(shared / "93000000.bin", testsupport::OTHER_USER);
  const mode_t mask = umask(022);
  umask(mask);
  const unsigned new_file_mode = 0666 & ~mask;

  const fs::path image = shared / "hdfbin-3-010000.raw";
  fs::create_symlink(secret, image);
  testsupport::give_to(image, testsupport::OTHER_USER);
  RunResult r = run_program(QUILTOR_PROGRAM, {"93*.bin", "hdfbin-3-010000.raw"}, shared);
  EXPECT_EQ(r.out, BANNER);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(testsupport::read_text(secret), "root's secret");
  struct stat st;
  ASSERT_EQ(stat(secret.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  ASSERT_EQ(lstat(image.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_mode & 07777, new_file_mode);
  EXPECT_EQ(read_file(image), segment);

  fs::remove(image);
  write_file(image, std::string("her program"));
  testsupport::give_to(image, testsupport::OTHER_USER);
  ASSERT_EQ(chmod(image.c_str(), 06777), 0);
  r = run_program(QUILTOR_PROGRAM, {"93*.bin", "hdfbin-3-010000.raw"}, shared);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  ASSERT_EQ(lstat(image.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_mode & 07777, new_file_mode);
  EXPECT_EQ(read_file(image), segment);
}

// A console that does not take the program's bytes is a failure: the
// error report tells a full standard output, a line on standard output a
// full standard error (which only an error report would have needed).
TEST(QuiltorBadInput, FailingConsoleIsAFailure) {
  testsupport::ScopedTempDir dir;
  write_file(dir / "93000000.bin", Bytes(16, 0x31));
  write_file(dir / "image.bin", Bytes(4, 0x32));
  const std::string module = fs::path(QUILTOR_PROGRAM).filename().string();
  struct Case {
    const char* what;
    std::vector<std::string> args;
    bool stdout_full;  // else standard error is full
    std::string shown;  // on the stream that still works
  } cases[] = {
      {"image written > /dev/full", {"93*.bin", "out.raw"}, true,
       "Exception InputOutputError in module " + module +
           " at 00000004.\r\nCannot write to standard output.\r\n\r\n"},
      {"no range > /dev/full", {"A*.bin", "out.raw"}, true,
       "Exception InputOutputError in module " + module +
           " at 00000004.\r\nCannot write to standard output.\r\n\r\n"},
      {"error report 2> /dev/full", {"*.bin", "out.raw"}, false,
       BANNER + "ERROR: Cannot write to standard error!\r\n"},
  };
  for (const Case& c : cases) {
    testsupport::RunLimits limits;
    (c.stdout_full ? limits.stdout_file : limits.stderr_file) = "/dev/full";
    const RunResult r = testsupport::run_program_limited(QUILTOR_PROGRAM, c.args, dir.path(), limits);
    EXPECT_EQ(c.stdout_full ? r.err : r.out, c.shown) << c.what;
    EXPECT_EQ(r.exit_code, 1) << c.what;
  }
  // The image itself was written by the first run.
  EXPECT_EQ(read_file(dir / "out.raw"), Bytes(16, 0x31));
}

// Her link as a segment, leading to a file only root may read: root's run
// does not follow it, so those bytes never reach an image she can read.
TEST(QuiltorSharedFolder, PlantedLinkIsNotReadAsASegment) {
  if (!testsupport::running_as_root()) {
    GTEST_SKIP() << "needs root to plant files as another user in a shared folder";
  }
  testsupport::ScopedTempDir base;
  const fs::path shared = base / "shared";
  testsupport::make_shared_folder(shared);
  fs::create_directory(base / "root-only");
  const fs::path secret = base / "root-only" / "secret";
  write_file(secret, std::string("root's secret"));
  fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink(secret, shared / "93000000.bin");
  testsupport::give_to(shared / "93000000.bin", testsupport::OTHER_USER);
  const RunResult r = run_program(QUILTOR_PROGRAM, {"93*.bin", "out.raw"}, shared);
  EXPECT_EQ(r.out, BANNER);
  EXPECT_EQ(r.err, "Exception InputOutputError in module " +
                       fs::path(QUILTOR_PROGRAM).filename().string() +
                       " at 00000001.\r\nFile access denied.\r\n\r\n");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_FALSE(fs::exists(shared / "out.raw"));
}

// Her link in the middle of a name: `d` in the shared folder leads to a
// folder only root may enter. Root's run does not follow it, neither to
// write the image there nor to list the segments there: an image named
// through it is denied, and her pattern through it finds nothing, as in a
// folder that cannot be listed (the segments are then read by their bare
// names in the working folder, so a listing through her link would tell her
// which names the root-only folder holds). Root's own link to the folder is
// followed.
TEST(QuiltorSharedFolder, PlantedLinkInAnyPartOfANameIsNotFollowed) {
  if (!testsupport::running_as_root()) {
    GTEST_SKIP() << "needs root to plant files as another user in a shared folder";
  }
  testsupport::ScopedTempDir base;
  const fs::path shared = base / "shared";
  testsupport::make_shared_folder(shared);
  const fs::path secret_folder = base / "root-only";
  fs::create_directory(secret_folder);
  write_file(secret_folder / "93000000.bin", std::string("root's secret"));
  fs::permissions(secret_folder / "93000000.bin", fs::perms::owner_read | fs::perms::owner_write);
  fs::permissions(secret_folder, fs::perms::owner_all);
  fs::create_symlink(secret_folder, shared / "d");
  testsupport::give_to(shared / "d", testsupport::OTHER_USER);
  for (const char* name : {"93000000.bin", "94000000.bin"}) {
    write_file(shared / name, Bytes(4, 0x94));
    testsupport::give_to(shared / name, testsupport::OTHER_USER);
  }
  const std::string module = fs::path(QUILTOR_PROGRAM).filename().string();
  const std::vector<std::string> hers = {"93000000.bin", "94000000.bin", "d"};

  RunResult r = run_program(QUILTOR_PROGRAM, {"94*.bin", "d/out.raw"}, shared);
  EXPECT_EQ(r.out, BANNER);
  EXPECT_EQ(r.err, "Exception InputOutputError in module " + module +
                       " at 00000003.\r\nFile access denied.\r\n\r\n");
  EXPECT_EQ(r.exit_code, 1);
  r = run_program(QUILTOR_PROGRAM, {"94*.bin", "d/../d/out.raw"}, shared);
  EXPECT_EQ(r.err, "Exception InputOutputError in module " + module +
                       " at 00000003.\r\nFile access denied.\r\n\r\n");
  EXPECT_EQ(r.exit_code, 1);
  r = run_program(QUILTOR_PROGRAM, {"d/93*.bin", "out.raw"}, shared);
  EXPECT_EQ(r.out, BANNER + "ERROR: Address range!\r\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(list_dir(shared), hers);
  EXPECT_EQ(list_dir(secret_folder), std::vector<std::string>{"93000000.bin"});

  // Root's own link to the folder is root's to follow.
  fs::create_symlink(secret_folder, shared / "mine");
  r = run_program(QUILTOR_PROGRAM, {"94*.bin", "mine/out.raw"}, shared);
  EXPECT_EQ(r.out, BANNER);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_file(secret_folder / "out.raw"), Bytes(4, 0x94));
}

}  // namespace
