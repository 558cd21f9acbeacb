// Pack on POSIX systems: raw block image names that are no readable files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "container/hdf_test_builder.h"
#include "container/tarnpack_test_support.h"

namespace {

using hdftest::Bytes;
using namespace tarnpacktest;
using testsupport::ScopedTempDir;
using testsupport::write_file;

TEST(TarnpackPack, RawFileThatCannotBeReadIsAnError) {
  ScopedTempDir dir;
  write_file(dir / "hdfbin-1-000000.raw", Bytes{1});
  std::filesystem::create_symlink("nowhere", dir / "hdfbin-2-000000.raw");
  auto r = tarnpack(dir, {"p", "new"});
  EXPECT_EQ(r.out, BANNER + cannot_read_bin("hdfbin-2-000000.raw"));
  EXPECT_EQ(r.exit_code, EXIT_254);
  EXPECT_FALSE(std::filesystem::exists(dir / "new.hdf"));
}

// A pipe of a matching name would block the scan for ever; it is passed
// over like a directory.
TEST(TarnpackPack, PipeOfAMatchingNameIsPassedOver) {
  ScopedTempDir dir;
  write_file(dir / "hdfbin-1-010000.raw", Bytes{0xDE, 0xAD, 0xBE, 0xEF});
  ASSERT_EQ(mkfifo((dir / "hdfbin-6-000000.raw").c_str(), 0600), 0);
  auto r = tarnpack(dir, {"p", "new"});
  EXPECT_EQ(r.out, BANNER + CREATED);
  EXPECT_EQ(r.exit_code, 0);
  // The one image of type 1, stored plain: the 36-byte file.
  EXPECT_EQ(testsupport::read_file(dir / "new.hdf").size(), 36u);
}

}  // namespace
