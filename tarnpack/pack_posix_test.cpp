// Pack on POSIX systems: raw block image names that are no readable files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "hdf/hdf_test_builder.h"
#include "tarnpack/tarnpack_test_support.h"

namespace {

namespace fs = std::filesystem;
using hdftest::Bytes;
using namespace tarnpacktest;
using testsupport::ScopedTempDir;
using testsupport::write_file;

// The folder listing's rule for entries that hold no raw image, the same as
// Quiltor's for segments: a folder, a FIFO (which would block the scan for
// ever) and a link to either are passed over without a word; a dangling
// link cannot be read, and stops the pack instead of leaving its image out.
TEST(TarnpackPack, MatchesThatHoldNoFileArePassedOverAndDanglingLinksReported) {
  struct Case {
    const char* what;
    void (*plant)(const fs::path& dir);  // makes the entry hdfbin-2-000000.raw
    std::string out;
    int exit_code;
  } cases[] = {
      {"a folder", [](const fs::path& d) { fs::create_directory(d / "hdfbin-2-000000.raw"); },
       BANNER + CREATED, 0},
      {"a FIFO",
       [](const fs::path& d) { ASSERT_EQ(mkfifo((d / "hdfbin-2-000000.raw").c_str(), 0600), 0); },
       BANNER + CREATED, 0},
      {"a link to a folder",
       [](const fs::path& d) {
         fs::create_directory(d / "elsewhere");
         fs::create_symlink("elsewhere", d / "hdfbin-2-000000.raw");
       },
       BANNER + CREATED, 0},
      {"a link to a FIFO",
       [](const fs::path& d) {
         ASSERT_EQ(mkfifo((d / "fifo").c_str(), 0600), 0);
         fs::create_symlink("fifo", d / "hdfbin-2-000000.raw");
       },
       BANNER + CREATED, 0},
      {"a dangling link",
       [](const fs::path& d) { fs::create_symlink("nowhere", d / "hdfbin-2-000000.raw"); },
       BANNER + cannot_read_bin("hdfbin-2-000000.raw"), EXIT_254},
      {"a link to itself",
       [](const fs::path& d) {
         fs::create_symlink("hdfbin-2-000000.raw", d / "hdfbin-2-000000.raw");
       },
       BANNER + cannot_read_bin("hdfbin-2-000000.raw"), EXIT_254},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempDir dir;
    write_file(dir / "hdfbin-1-010000.raw", Bytes{0xDE, 0xAD, 0xBE, 0xEF});
    c.plant(dir.path());
    auto r = tarnpack(dir, {"p", "new"});
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.exit_code, c.exit_code);
    if (c.exit_code == 0) {
      // The one image of type 1, stored plain: the 36-byte file.
      EXPECT_EQ(testsupport::read_file(dir / "new.hdf").size(), 36u);
    } else {
      EXPECT_FALSE(fs::exists(dir / "new.hdf"));
    }
  }
}

}  // namespace
