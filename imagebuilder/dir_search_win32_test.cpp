// The directory search on Windows: the system's search, letters in either
// case, every kind of entry, "\" ending the prefix.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "fileio/dir_search.h"
#include "testsupport/test_support.h"

namespace {

using testsupport::ScopedTempDir;
using testsupport::write_file;

TEST(WildcardMatch, LettersMatchWithoutRegardToCase) {
  // Unlike POSIX, case is ignored, both in the extension and in the letters before the star.
  EXPECT_EQ(wildcard_match("93*.bin", "93000000.BIN"), 1);
  EXPECT_EQ(wildcard_match("93a*.BIN", "93A00000.bin"), 1);
  EXPECT_EQ(wildcard_match("93a*.bin", "93B00000.bin"), 0);
}

TEST(DirectoryPrefix, AppendsOneBackslash) {
  EXPECT_EQ(directory_prefix("C:\\work"), "C:\\work\\");
  EXPECT_EQ(directory_prefix("C:\\work\\"), "C:\\work\\");
  // A drive root already ends in a backslash, so nothing is added.
  EXPECT_EQ(directory_prefix("C:\\"), "C:\\");
}

TEST(SearchDirectory, AdmitsEveryKindOfEntryInEitherCase) {
  ScopedTempDir dir;
  const struct {
    const char* name;
    DWORD attributes;
  } files[] = {
      {"93000000.bin", FILE_ATTRIBUTE_NORMAL},   {"93000010.BIN", FILE_ATTRIBUTE_ARCHIVE},
      {"93000020.bin", FILE_ATTRIBUTE_READONLY}, {"93000030.bin", FILE_ATTRIBUTE_HIDDEN},
      {"93000040.bin", FILE_ATTRIBUTE_SYSTEM},   {"94000000.bin", FILE_ATTRIBUTE_NORMAL},
  };
  for (const auto& f : files) {
    write_file(dir / f.name, "x");
    // Each file gets one attribute, to show that archive, read-only, hidden and system files are
    // all listed.
    ASSERT_TRUE(SetFileAttributesW((dir / f.name).c_str(), f.attributes));
  }
  std::filesystem::create_directory(dir / "93dir.bin");
  // Names keep the case they were made with and come sorted. 94000000.bin is the only entry left
  // out.
  const std::vector<std::string> expected = {"93000000.bin", "93000010.BIN", "93000020.bin",
                                             "93000030.bin", "93000040.bin", "93dir.bin"};
  // Both spellings of the extension give the same list.
  for (const char* pattern : {"93*.bin", "93*.BIN"}) {
    std::vector<std::string> names;
    ASSERT_EQ(search_directory(directory_prefix(dir.path().string()) + pattern, &names), 1);
    EXPECT_EQ(names, expected) << pattern;
  }
  // Attributes go back to normal so that the temporary directory can be removed, since read-only
  // files resist deletion.
  for (const auto& f : files) SetFileAttributesW((dir / f.name).c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
