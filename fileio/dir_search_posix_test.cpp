// The folder listing on POSIX systems: hidden names and links are listed,
// and each kind of entry is told apart as both programs treat it.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "fileio/dir_search.h"
#include "testsupport/test_support.h"

namespace {

using testsupport::ScopedTempDir;
using testsupport::write_file;

// Hidden names and links are listed like any other entry. "93*" leaves out ".93hidden.bin", since
// a leading '.' is just a character the pattern must match, while ".*" finds that name alone.
TEST(SearchDirectory, ListsHiddenNamesAndLinks) {
  ScopedTempDir dir;
  write_file(dir / "93000010.bin", "b");
  write_file(dir / "93000000.bin", "a");
  write_file(dir / ".93hidden.bin", "h");
  std::filesystem::create_symlink("93000000.bin", dir / "93link.bin");
  // A link to a name that does not exist is still listed, because search_directory does not look
  // at what a link leads to.
  std::filesystem::create_symlink("nowhere", dir / "93dangling.bin");
  std::vector<std::string> names;
  ASSERT_EQ(search_directory(directory_prefix(dir.path().string()) + "93*", &names), 1);
  // The names are sorted by their bytes: '0' sorts before 'd' and 'l', so both ".bin" files come
  // first and the dangling link comes before the working one.
  EXPECT_EQ(names, (std::vector<std::string>{"93000000.bin", "93000010.bin", "93dangling.bin",
                                             "93link.bin"}));
  ASSERT_EQ(search_directory(directory_prefix(dir.path().string()) + ".*", &names), 1);
  EXPECT_EQ(names, (std::vector<std::string>{".93hidden.bin"}));
}

TEST(EntryKind, LinksAreFollowedAndWhatCannotBeFollowedIsKept) {
  ScopedTempDir dir;
  write_file(dir / "file.bin", "abc");
  std::filesystem::create_directory(dir / "folder");
  ASSERT_EQ(mkfifo((dir / "fifo.bin").c_str(), 0600), 0);
  std::filesystem::create_symlink("file.bin", dir / "to-file.bin");
  std::filesystem::create_symlink("folder", dir / "to-folder.bin");
  std::filesystem::create_symlink("fifo.bin", dir / "to-fifo.bin");
  std::filesystem::create_symlink("nowhere.bin", dir / "dangling.bin");
  // A link that names itself cannot be followed. It is expected as Unknown, to be read and to
  // fail, not passed over.
  std::filesystem::create_symlink("loop.bin", dir / "loop.bin");
  struct Case {
    const char* name;
    EntryKind kind;
    uint64_t size;
  } cases[] = {
      {"file.bin", EntryKind::File, 3},
      {"to-file.bin", EntryKind::File, 3},
      {"folder", EntryKind::NotAFile, 0},
      {"to-folder.bin", EntryKind::NotAFile, 0},
      {"fifo.bin", EntryKind::NotAFile, 0},
      {"to-fifo.bin", EntryKind::NotAFile, 0},
      {"/dev/null", EntryKind::NotAFile, 0},
      {"dangling.bin", EntryKind::Unknown, 0},
      {"loop.bin", EntryKind::Unknown, 0},
  };
  for (const Case& c : cases) {
    // "/dev/null" is a device outside the temporary folder, so its absolute name is used as it
    // stands; every other name is joined to the folder.
    const std::string path = c.name[0] == '/' ? c.name : (dir / c.name).string();
    // The size starts at 99, so each check shows that entry_kind writes 0 for every kind that is
    // not a File.
    uint64_t size = 99;
    EXPECT_EQ(entry_kind(path, &size), c.kind) << c.name;
    EXPECT_EQ(size, c.size) << c.name;
  }
}

}  // namespace
