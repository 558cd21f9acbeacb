// Pack on POSIX systems: a raw block image name that cannot be read.
#include <gtest/gtest.h>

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
  EXPECT_EQ(r.out, BANNER + "Error: unable to read bin file (hdfbin-2-000000.raw)! exiting...\r\n");
  EXPECT_EQ(r.exit_code, EXIT_254);
  EXPECT_FALSE(std::filesystem::exists(dir / "new.hdf"));
}

}  // namespace
