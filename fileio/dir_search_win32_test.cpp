// The folder listing on Windows: entries of every attribute are listed.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "fileio/dir_search.h"
#include "testsupport/test_support.h"

namespace {

using testsupport::ScopedTempDir;
using testsupport::write_file;

// Each of five attributes is set on its own file. All five files must be listed, and entry_kind
// must call each one a File, because only the directory and device attributes make an entry
// NotAFile.
TEST(SearchDirectory, AdmitsEntriesOfEveryAttribute) {
  ScopedTempDir dir;
  const struct {
    const char* name;
    DWORD attributes;
  } files[] = {
      {"93000000.bin", FILE_ATTRIBUTE_NORMAL},   {"93000010.bin", FILE_ATTRIBUTE_ARCHIVE},
      {"93000020.bin", FILE_ATTRIBUTE_READONLY}, {"93000030.bin", FILE_ATTRIBUTE_HIDDEN},
      {"93000040.bin", FILE_ATTRIBUTE_SYSTEM},
  };
  for (const auto& f : files) {
    write_file(dir / f.name, "x");
    // The attribute must really be set before the listing, or the test would prove nothing about
    // it.
    ASSERT_TRUE(SetFileAttributesW((dir / f.name).c_str(), f.attributes));
  }
  std::vector<std::string> names;
  ASSERT_EQ(search_directory(directory_prefix(dir.path().string()) + "93*.bin", &names), 1);
  EXPECT_EQ(names, (std::vector<std::string>{"93000000.bin", "93000010.bin", "93000020.bin",
                                             "93000030.bin", "93000040.bin"}));
  for (const auto& f : files) {
    EXPECT_EQ(entry_kind((dir / f.name).string(), nullptr), EntryKind::File) << f.name;
    // Each file gets normal attributes back once checked, since a read-only file on Windows
    // refuses deletion when the folder is removed.
    SetFileAttributesW((dir / f.name).c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

}  // namespace
