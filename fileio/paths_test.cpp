// Path names taken apart and put together, one table for every platform:
// each row says what POSIX systems and what Windows make of a name.
#include "fileio/paths.h"

#include <gtest/gtest.h>

namespace {

#ifdef _WIN32
constexpr bool WINDOWS = true;
#else
constexpr bool WINDOWS = false;
#endif

TEST(Paths, ParentAndBaseName) {
  struct Case {
    const char* path;
    const char* parent_posix;
    const char* base_posix;
    const char* parent_windows;
    const char* base_windows;
  } cases[] = {
      {"name", ".", "name", ".", "name"},
      {"dir/name", "dir", "name", "dir", "name"},
      {"a/b/name", "a/b", "name", "a/b", "name"},
      {"/name", "/", "name", "/", "name"},
      {"dir/", "dir", "", "dir", ""},
      {"", ".", "", ".", ""},
      {"./name", ".", "name", ".", "name"},
      // A backslash and a drive's colon separate on Windows only.
      {"dir\\name", ".", "dir\\name", "dir", "name"},
      {"\\name", ".", "\\name", "\\", "name"},
      {"a\\b/name", "a\\b", "name", "a\\b", "name"},
      {"C:\\name", ".", "C:\\name", "C:\\", "name"},
      {"C:/dir/name", "C:/dir", "name", "C:/dir", "name"},
      {"C:name", ".", "C:name", "C:", "name"},
      {"C:", ".", "C:", "C:", ""},
      {"1:name", ".", "1:name", ".", "1:name"},  // no drive letter
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parent_of(c.path), WINDOWS ? c.parent_windows : c.parent_posix) << c.path;
    EXPECT_EQ(base_name(c.path), WINDOWS ? c.base_windows : c.base_posix) << c.path;
  }
}

TEST(Paths, NamesPutIntoFolders) {
  struct Case {
    const char* folder;
    const char* name;
    const char* posix;
    const char* windows;
  } cases[] = {
      {".", "x.tmp", "x.tmp", "x.tmp"},  // the working folder: the bare name
      {"", "x.tmp", "x.tmp", "x.tmp"},
      {"dir", "x.tmp", "dir/x.tmp", "dir\\x.tmp"},
      {"/", "x.tmp", "/x.tmp", "/x.tmp"},
      {"dir/", "x.tmp", "dir/x.tmp", "dir/x.tmp"},
      {"C:\\", "x.tmp", "C:\\/x.tmp", "C:\\x.tmp"},
      {"C:", "x.tmp", "C:/x.tmp", "C:x.tmp"},  // beside "C:name", in drive C's folder
  };
  for (const auto& c : cases) {
    EXPECT_EQ(path_in_folder(c.folder, c.name), WINDOWS ? c.windows : c.posix) << c.folder;
  }
  // Every name in the folder a name lies in comes back to that folder.
  for (const char* path : {"dir/name", "/name", "name", "a/b/c"}) {
    EXPECT_EQ(parent_of(path_in_folder(parent_of(path), "x")), parent_of(path)) << path;
  }
}

TEST(Paths, DirectoryPrefixAppendsOneSeparator) {
  const std::string sep(1, PATH_SEPARATOR);
  EXPECT_EQ(PATH_SEPARATOR, WINDOWS ? '\\' : '/');
  EXPECT_EQ(directory_prefix("work"), "work" + sep);
  EXPECT_EQ(directory_prefix("/tmp/work"), "/tmp/work" + sep);
  EXPECT_EQ(directory_prefix("/tmp/work/"), "/tmp/work/");
  EXPECT_EQ(directory_prefix("/"), "/");
  EXPECT_EQ(directory_prefix("C:\\work"), WINDOWS ? "C:\\work\\" : "C:\\work/");
  EXPECT_EQ(directory_prefix("C:\\"), WINDOWS ? "C:\\" : "C:\\/");
}

}  // namespace
