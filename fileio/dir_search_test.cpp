// The folder listing on every platform: one wildcard matcher with the
// platform's letter-case rule, the folder part of a pattern, and the kind
// of each listed entry.
#include "fileio/dir_search.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testsupport/test_support.h"

namespace {

using testsupport::PerPlatform;
using testsupport::ScopedTempDir;
using testsupport::write_file;

TEST(WildcardMatch, FollowsStarAndQuestionMarkWithThePlatformsLetterCase) {
  struct Case {
    const char* pattern;
    const char* name;
    PerPlatform<int> matches;
  } cases[] = {
      {"93*.bin", "93000000.bin", {1, 1}},
      {"93*.bin", "93.bin", {1, 1}},           // '*' may stand for nothing
      {"93*.bin", "9300000.bin.bak", {0, 0}},  // the whole name must match
      {"93*.bin", "x93000000.bin", {0, 0}},
      {"9?000000.bin", "93000000.bin", {1, 1}},
      {"9?000000.bin", "9000000.bin", {0, 0}},  // '?' is exactly one character
      {"*", "", {1, 1}},
      {"*", ".hidden", {1, 1}},  // hidden names are admitted
      {"", "", {1, 1}},
      {"", "a", {0, 0}},
      {"?", "", {0, 0}},
      {"*.*", "noextension", {0, 0}},
      {"*.*", "a.b.c", {1, 1}},
      {"*a*b*c", "xaxbxbxc", {1, 1}},  // needs backtracking past a 'b'
      {"*a*b*c", "xaxbxbxd", {0, 0}},
      {"a**b", "ab", {1, 1}},
      {"*?", "", {0, 0}},
      {"*?", "x", {1, 1}},
      {"**********x", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaay", {0, 0}},
      // Letter case: exact on POSIX systems, either case on Windows.
      {"93*.bin", "93000000.BIN", {0, 1}},
      {"93a*.bin", "93A00000.bin", {0, 1}},
      {"93a*.BIN", "93A00000.bin", {0, 1}},
      {"93A*.bin", "93A00000.bin", {1, 1}},
      {"93a*.bin", "93B00000.bin", {0, 0}},
      {"*.raw", "hdfbin-1-010000.RAW", {0, 1}},
      {"\xC3\xA4*", "\xC3\x84.bin", {0, 1}},  // a-umlaut and A-umlaut, beyond ASCII
      // '?' is one byte on POSIX systems, one UTF-16 character on Windows.
      {"?.bin", "\xC3\xA4.bin", {0, 1}},
      {"??.bin", "\xC3\xA4.bin", {1, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wildcard_match(c.pattern, c.name), c.matches.here())
        << "pattern '" << c.pattern << "' name '" << c.name << "'";
  }
}

TEST(SearchDirectory, SearchesTheDirectoryPartOfThePattern) {
  ScopedTempDir dir;
  std::filesystem::create_directory(dir / "sub");
  write_file(dir / "sub" / "93000000.bin", "a");
  write_file(dir / "93000010.bin", "b");
  std::vector<std::string> names;
  ASSERT_EQ(search_directory(directory_prefix(dir.path().string()) + "sub/93*", &names), 1);
  EXPECT_EQ(names, (std::vector<std::string>{"93000000.bin"}));
  ASSERT_EQ(search_directory(directory_prefix(dir.path().string()) + "93*", &names), 1);
  EXPECT_EQ(names, (std::vector<std::string>{"93000010.bin"}));
}

TEST(SearchDirectory, MissingDirectoryGivesNoMatches) {
  ScopedTempDir dir;
  std::vector<std::string> names{"stale"};
  EXPECT_EQ(search_directory(directory_prefix(dir.path().string()) + "missing/*", &names), 0);
  EXPECT_TRUE(names.empty());
  // A folder that exists but holds no match is listed all the same.
  names = {"stale"};
  EXPECT_EQ(search_directory(directory_prefix(dir.path().string()) + "*.raw", &names), 1);
  EXPECT_TRUE(names.empty());
}

// Every match, a folder included, is listed sorted by its bytes, whatever
// order the file system keeps; the letter case of the pattern counts as the
// platform counts it.
TEST(SearchDirectory, ListsEveryMatchSortedWithThePlatformsLetterCase) {
  ScopedTempDir dir;
  for (const char* name : {"93000010.bin", "93000000.BIN", "94000000.bin", "a93.bin"}) {
    write_file(dir / name, "x");
  }
  std::filesystem::create_directory(dir / "93dir.bin");
  std::vector<std::string> names;
  ASSERT_EQ(search_directory(directory_prefix(dir.path().string()) + "93*.bin", &names), 1);
  const PerPlatform<std::vector<std::string>> expected = {
      {"93000010.bin", "93dir.bin"}, {"93000000.BIN", "93000010.bin", "93dir.bin"}};
  EXPECT_EQ(names, expected.here());
}

TEST(EntryKind, FilesAreReadAndFoldersPassedOver) {
  ScopedTempDir dir;
  write_file(dir / "93000000.bin", std::string(70000, 'x'));
  write_file(dir / "empty.bin", "");
  std::filesystem::create_directory(dir / "93dir.bin");
  uint64_t size = 1;
  EXPECT_EQ(entry_kind((dir / "93000000.bin").string(), &size), EntryKind::File);
  EXPECT_EQ(size, 70000u);
  EXPECT_EQ(entry_kind((dir / "empty.bin").string(), &size), EntryKind::File);
  EXPECT_EQ(size, 0u);
  size = 1;
  EXPECT_EQ(entry_kind((dir / "93dir.bin").string(), &size), EntryKind::NotAFile);
  EXPECT_EQ(size, 0u);
  // Nothing of that name (Quiltor looks for a match of another folder in
  // the working one) is passed over.
  EXPECT_EQ(entry_kind((dir / "gone.bin").string(), nullptr), EntryKind::NotAFile);
  EXPECT_EQ(entry_kind((dir / "no-dir" / "gone.bin").string(), nullptr), EntryKind::NotAFile);
}

}  // namespace
