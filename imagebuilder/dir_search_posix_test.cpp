// The directory search on POSIX systems: letters match in case, "/" ends
// the prefix, links and hidden names are listed.
#include <gtest/gtest.h>

#include <filesystem>

#include "fileio/dir_search.h"
#include "testsupport/test_support.h"

namespace {

using testsupport::ScopedTempDir;
using testsupport::write_file;

TEST(WildcardMatch, LettersMatchInCase) {
  // On POSIX, case matters: an uppercase extension or letter fails a lowercase pattern, and 0
  // means no match.
  EXPECT_EQ(wildcard_match("93*.bin", "93000000.BIN"), 0);
  EXPECT_EQ(wildcard_match("93a*.bin", "93A00000.bin"), 0);
  EXPECT_EQ(wildcard_match("93A*.bin", "93A00000.bin"), 1);
}

TEST(DirectoryPrefix, AppendsOneSeparator) {
  EXPECT_EQ(directory_prefix("/tmp/work"), "/tmp/work/");
  EXPECT_EQ(directory_prefix("/tmp/work/"), "/tmp/work/");
  // The root already ends in a separator, so none is added.
  EXPECT_EQ(directory_prefix("/"), "/");
}

TEST(SearchDirectory, ListsEveryKindOfMatchingEntrySorted) {
  ScopedTempDir dir;
  write_file(dir / "93000010.bin", "b");
  write_file(dir / "93000000.bin", "a");
  write_file(dir / ".93hidden.bin", "h");
  write_file(dir / "94000000.bin", "x");
  std::filesystem::create_directory(dir / "93dir.bin");
  // A directory and a link both count as matches, while 94000000.bin and the dot-named file fall
  // outside "93*".
  std::filesystem::create_symlink("93000000.bin", dir / "93link.bin");
  std::vector<std::string> names;
  ASSERT_EQ(search_directory(directory_prefix(dir.path().string()) + "93*", &names), 1);
  // The names come back sorted, not in the order they were written (93000010.bin was written
  // first).
  EXPECT_EQ(names,
            (std::vector<std::string>{"93000000.bin", "93000010.bin", "93dir.bin", "93link.bin"}));
  // A pattern that starts with a dot finds the hidden name.
  ASSERT_EQ(search_directory(directory_prefix(dir.path().string()) + ".*", &names), 1);
  EXPECT_EQ(names, (std::vector<std::string>{".93hidden.bin"}));
}

}  // namespace
