// Path names taken apart and put together, one table for every platform:
// each row says what POSIX systems and what Windows make of a name.
#include "fileio/paths.h"

#include <gtest/gtest.h>

#include "testsupport/test_support.h"

namespace {

using Text = testsupport::PerPlatform<const char*>;

TEST(Paths, ParentAndBaseName) {
  const struct {
    const char* path;
    Text parent, base;
  } cases[] = {
      {"name", {".", "."}, {"name", "name"}},
      {"dir/name", {"dir", "dir"}, {"name", "name"}},
      {"a/b/name", {"a/b", "a/b"}, {"name", "name"}},
      {"/name", {"/", "/"}, {"name", "name"}},
      {"dir/", {"dir", "dir"}, {"", ""}},
      {"", {".", "."}, {"", ""}},
      {"./name", {".", "."}, {"name", "name"}},
      // A backslash and a drive's colon separate on Windows only.
      {"dir\\name", {".", "dir"}, {"dir\\name", "name"}},
      {"\\name", {".", "\\"}, {"\\name", "name"}},
      {"a\\b/name", {"a\\b", "a\\b"}, {"name", "name"}},
      {"C:\\name", {".", "C:\\"}, {"C:\\name", "name"}},
      {"C:/dir/name", {"C:/dir", "C:/dir"}, {"name", "name"}},
      {"C:name", {".", "C:"}, {"C:name", "name"}},
      {"C:", {".", "C:"}, {"C:", ""}},
      {"1:name", {".", "."}, {"1:name", "1:name"}},  // no drive letter
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parent_of(c.path), c.parent.here()) << c.path;
    EXPECT_EQ(base_name(c.path), c.base.here()) << c.path;
  }
}

TEST(Paths, NamesPutIntoFolders) {
  const struct {
    const char* folder;
    Text path;  // of the name "x.tmp" in the folder
  } cases[] = {
      {".", {"x.tmp", "x.tmp"}},  // the working folder: the bare name
      {"", {"x.tmp", "x.tmp"}},
      {"dir", {"dir/x.tmp", "dir\\x.tmp"}},
      {"/", {"/x.tmp", "/x.tmp"}},
      {"dir/", {"dir/x.tmp", "dir/x.tmp"}},
      {"C:\\", {"C:\\/x.tmp", "C:\\x.tmp"}},
      {"C:", {"C:/x.tmp", "C:x.tmp"}},  // beside "C:name", in drive C's folder
  };
  for (const auto& c : cases) {
    EXPECT_EQ(path_in_folder(c.folder, "x.tmp"), c.path.here()) << c.folder;
  }
  // Every name in the folder a name lies in comes back to that folder.
  for (const char* path : {"dir/name", "/name", "name", "a/b/c"}) {
    EXPECT_EQ(parent_of(path_in_folder(parent_of(path), "x")), parent_of(path)) << path;
  }
}

TEST(Paths, DirectoryPrefixAppendsOneSeparator) {
  const std::string sep(1, PATH_SEPARATOR);
  EXPECT_EQ(PATH_SEPARATOR, (testsupport::PerPlatform<char>{'/', '\\'}.here()));
  EXPECT_EQ(directory_prefix("work"), "work" + sep);
  EXPECT_EQ(directory_prefix("/tmp/work"), "/tmp/work" + sep);
  EXPECT_EQ(directory_prefix("/tmp/work/"), "/tmp/work/");
  EXPECT_EQ(directory_prefix("/"), "/");
  EXPECT_EQ(directory_prefix("C:\\work"), (Text{"C:\\work/", "C:\\work\\"}.here()));
  EXPECT_EQ(directory_prefix("C:\\"), (Text{"C:\\/", "C:\\"}.here()));
}

}  // namespace
