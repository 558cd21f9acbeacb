// What Quiltor gives for a disk that fills up while the image is written:
// the real program on a small tmpfs that cannot hold the image.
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

}  // namespace
