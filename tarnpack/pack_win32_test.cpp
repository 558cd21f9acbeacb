// Pack and unpack on Windows: the "*.raw" listing with Windows' letter case,
// a raw block image that another program holds locked, files replaced.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "hdf/hdf_test_builder.h"
#include "tarnpack/tarnpack_test_support.h"

namespace {

using hdftest::Bytes;
using namespace tarnpacktest;
using testsupport::list_dir;
using testsupport::read_file;
using testsupport::ScopedTempDir;
using testsupport::write_file;

// The listing matches "*.raw" in either letter case, as Windows names do; the
// name itself must still begin with the lower-case "hdfbin-".
TEST(TarnpackPackWindows, ExtensionMatchesInEitherCase) {
  ScopedTempDir dir;
  write_file(dir / "hdfbin-1-010000.RAW", Bytes{0xDE, 0xAD, 0xBE, 0xEF});
  write_file(dir / "HDFBIN-2-000000.raw", Bytes{1});
  auto r = tarnpack(dir, {"p", "new"});
  EXPECT_EQ(r.out, BANNER + CREATED);
  EXPECT_EQ(r.exit_code, 0);
  // The one image of type 1 at 0x10000, stored plain: the 36-byte file.
  const Bytes image = read_file(dir / "new.hdf");
  ASSERT_EQ(image.size(), 36u);
  EXPECT_EQ(Bytes(image.end() - 4, image.end()), (Bytes{0xDE, 0xAD, 0xBE, 0xEF}));
}

TEST(TarnpackPackWindows, RawFileLockedByAnotherProgramIsAnError) {
  ScopedTempDir dir;
  write_file(dir / "hdfbin-1-000000.raw", Bytes{1});
  write_file(dir / "hdfbin-2-000000.raw", Bytes{2});
  HANDLE locked = CreateFileW((dir / "hdfbin-2-000000.raw").c_str(), GENERIC_READ, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(locked, INVALID_HANDLE_VALUE);
  auto r = tarnpack(dir, {"p", "new"});
  CloseHandle(locked);
  EXPECT_EQ(r.out, BANNER + cannot_read_bin("hdfbin-2-000000.raw"));
  EXPECT_EQ(r.exit_code, EXIT_254);
  EXPECT_FALSE(std::filesystem::exists(dir / "new.hdf"));
}

// A name outside ASCII (in the system's code page) is written under that
// name, with its report beside it, and read back.
TEST(TarnpackPackWindows, NameOutsideAsciiIsWrittenAndListed) {
  ScopedTempDir dir;
  write_file(dir / "hdfbin-1-010000.raw", Bytes{0xDE, 0xAD, 0xBE, 0xEF});
  auto r = tarnpack(dir, {"p", "Z\xC3\xB6ne"});
  EXPECT_EQ(r.out, BANNER + CREATED);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"Z\xC3\xB6ne.hdf", "Z\xC3\xB6ne.nfo",
                                                            "hdfbin-1-010000.raw"}));
  auto l = tarnpack(dir, {"l", "Z\xC3\xB6ne"});
  EXPECT_EQ(l.out, BANNER);
  EXPECT_EQ(l.exit_code, 0);
}

// A name outside the system's code page (Japanese on a Western system)
// arrives whole, as the user typed it: compressed to, listed, unpacked, and
// shown in a message and in the report in UTF-8.
TEST(TarnpackPackWindows, NameOutsideTheCodePageWorks) {
  const std::string name = "\xE6\x97\xA5\xE6\x9C\xAC";  // "Japan" in two ideographs
  ScopedTempDir dir;
  write_file(dir / "hdfbin-1-010000.raw", Bytes{0xDE, 0xAD, 0xBE, 0xEF});
  auto r = tarnpack(dir, {"c", name});
  EXPECT_EQ(r.out, BANNER + CREATED);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(list_dir(dir.path()),
            (std::vector<std::string>{"hdfbin-1-010000.raw", name + ".hdf", name + ".nfo"}));
  const std::string report = testsupport::read_text(dir.path() / std::filesystem::u8path(name + ".nfo"));
  EXPECT_NE(report.find(name + ".hdf"), std::string::npos);
  r = tarnpack(dir, {"l", name + ".hdf"});
  EXPECT_EQ(r.out, BANNER);
  EXPECT_EQ(r.exit_code, 0);
  std::filesystem::remove(dir / "hdfbin-1-010000.raw");
  r = tarnpack(dir, {"u", name});
  EXPECT_EQ(r.out, BANNER + UNPACKED);
  EXPECT_EQ(read_file(dir / "hdfbin-1-010000.raw"), (Bytes{0xDE, 0xAD, 0xBE, 0xEF}));
  r = tarnpack(dir, {"l", name + "x"});
  EXPECT_EQ(r.out, BANNER + cannot_open(name + "x.hdf"));
  EXPECT_EQ(r.exit_code, EXIT_254);
}

// Unpacking again over the files of an earlier unpack replaces them, and
// leaves no temporary file behind.
TEST(TarnpackUnpackWindows, ReplacesEarlierFiles) {
  ScopedTempDir dir;
  write_file(dir / "hdfbin-1-010000.raw", Bytes{0xDE, 0xAD, 0xBE, 0xEF});
  ASSERT_EQ(tarnpack(dir, {"p", "fw"}).exit_code, 0);
  ScopedTempDir out;
  std::filesystem::copy_file(dir / "fw.hdf", out / "fw.hdf");
  write_file(out / "hdfbin-1-010000.raw", Bytes(100, 0x55));
  auto r = tarnpack(out, {"u", "fw"});
  EXPECT_EQ(r.out, BANNER + UNPACKED);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(read_file(out / "hdfbin-1-010000.raw"), (Bytes{0xDE, 0xAD, 0xBE, 0xEF}));
  EXPECT_EQ(list_dir(out.path()),
            (std::vector<std::string>{"fw.hdf", "fw.nfo", "hdfbin-1-010000.raw"}));
}

// Windows takes names without regard to letter case and drops trailing dots
// and blanks: a report whose name differs from the HDF file's only so is the
// HDF file itself, and is refused before anything is written.
TEST(TarnpackReportWindows, ReportThatIsTheHdfFileByAnotherSpellingIsRefused) {
  const Bytes example = hdftest::example_file();
  struct Case {
    const char* command;
    const char* name;      // as typed
    const char* on_disk;   // the HDF file present before the run, if any
    const char* report;    // the report name the message shows
  } cases[] = {
      {"l", "X.NFO", "X.NFO", "X.nfo"},
      {"l", "y.nfo.", "y.nfo", "y.nfo"},
      {"p", "new.NFO", nullptr, "new.nfo"},
  };
  for (const Case& c : cases) {
    ScopedTempDir dir;
    if (c.on_disk != nullptr) write_file(dir / c.on_disk, example);
    write_file(dir / "hdfbin-1-010000.raw", Bytes{0xDE, 0xAD, 0xBE, 0xEF});
    auto r = tarnpack(dir, {c.command, c.name});
    EXPECT_EQ(r.out, BANNER + would_replace("report", c.report)) << c.name;
    EXPECT_EQ(r.exit_code, EXIT_254) << c.name;
    if (c.on_disk != nullptr) {
      EXPECT_EQ(read_file(dir / c.on_disk), example) << c.name;
      EXPECT_EQ(list_dir(dir.path()).size(), 2u) << c.name;
    } else {
      EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"hdfbin-1-010000.raw"}) << c.name;
    }
  }
}

}  // namespace
