// The file policy on POSIX systems: the mode a new or replaced file gets,
// and links replaced, never written through.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fileio/file_policy.h"
#include "fileio/file_policy_test_support.h"

namespace {

using namespace fileio_test;

fs::perms mode_of(const fs::path& p) { return fs::status(p).permissions(); }

TEST_F(FilePolicy, NewFileGetsTheUsualModeAndAnAbandonedOneLeavesNothing) {
  ScopedTempDir dir;
  const mode_t old_mask = umask(027);
  forget_protected_files();  // a job started under this umask
  {
    OutputFile out;
    ASSERT_EQ(open_output(out, (dir / "a.nfo").string(), OutputMode::Replace), 1);
    write_text(out, "x");
    ASSERT_EQ(commit_output(out), 1);
  }
  EXPECT_EQ(mode_of(dir / "a.nfo"), fs::perms::owner_read | fs::perms::owner_write |
                                        fs::perms::group_read);
  {
    OutputFile out;
    ASSERT_EQ(open_output(out, (dir / "b.nfo").string(), OutputMode::Replace), 1);
    write_text(out, "never committed");
  }
  umask(old_mask);
  EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"a.nfo"});
}

// The name is replaced, never what it leads to: a symbolic link, live or
// dangling, becomes the new file and its file stays as it was; a hard link
// loses this name only.
TEST_F(FilePolicy, LinksAreReplacedNeverWrittenThrough) {
  ScopedTempDir dir;
  fs::create_directory(dir / "elsewhere");
  write_file(dir / "elsewhere" / "real.raw", std::string("old"));
  fs::permissions(dir / "elsewhere" / "real.raw", fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_EQ(symlink("elsewhere/real.raw", (dir / "link.raw").c_str()), 0);
  ASSERT_EQ(symlink("elsewhere/missing.raw", (dir / "dangling.raw").c_str()), 0);
  ASSERT_EQ(link((dir / "elsewhere" / "real.raw").c_str(), (dir / "hard.raw").c_str()), 0);
  for (const char* name : {"link.raw", "dangling.raw", "hard.raw"}) {
    OutputFile out;
    ASSERT_EQ(open_output(out, (dir / name).string(), OutputMode::Replace), 1) << name;
    write_text(out, name);
    ASSERT_EQ(commit_output(out), 1) << name;
    EXPECT_FALSE(fs::is_symlink(dir / name)) << name;
    EXPECT_EQ(read_text(dir / name), name);
  }
  EXPECT_EQ(read_text(dir / "elsewhere" / "real.raw"), "old");
  EXPECT_EQ(mode_of(dir / "elsewhere" / "real.raw"), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_FALSE(fs::exists(dir / "elsewhere" / "missing.raw"));
  EXPECT_EQ(list_dir(dir / "elsewhere"), std::vector<std::string>{"real.raw"});
  // Only regular files are replaced.
  fs::create_directory(dir / "dir.raw");
  OutputFile onto_dir;
  EXPECT_EQ(open_output(onto_dir, (dir / "dir.raw").string(), OutputMode::Replace), 0);
  EXPECT_EQ(onto_dir.failure, FileFailure::AccessDenied);
}

// A replaced file keeps at most its read, write and execute bits, and only
// when the caller owns it; a file with no write bit is kept, also from root.
TEST_F(FilePolicy, ReplacedModesNeverGrantMore) {
  ScopedTempDir dir;
  const mode_t old_mask = umask(022);
  forget_protected_files();
  struct Case {
    const char* name;
    mode_t mode;
    bool other_owner;  // given to another user first (needs root)
    int replaced;
    mode_t expected;  // mode after the replacement
  } cases[] = {
      {"setid.raw", 06777, false, 1, 0777},    // set-id and sticky bits dropped
      {"exec.raw", 0750, false, 1, 0750},      // own bits kept
      {"theirs.raw", 06777, true, 1, 0644},    // another owner's: a new file's mode
      {"open.nfo", 0666, true, 1, 0644},       // not world-writable for root's report
      {"readonly.nfo", 0444, true, 0, 0444},   // read-only: kept
      {"mine-ro.nfo", 0400, false, 0, 0400},
  };
  for (const Case& c : cases) {
    if (c.other_owner && geteuid() != 0) {
      continue;
    }
    const fs::path p = dir / c.name;
    write_file(p, std::string("old"));
    if (c.other_owner) {
      ASSERT_EQ(chown(p.c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(chmod(p.c_str(), c.mode), 0);
    OutputFile out;
    const int opened = open_output(out, p.string(), OutputMode::Replace);
    EXPECT_EQ(opened && write_text(out, "new") && commit_output(out), c.replaced) << c.name;
    struct stat st;
    ASSERT_EQ(stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.expected) << c.name;
    EXPECT_EQ(read_text(p), c.replaced ? "new" : "old") << c.name;
    if (c.replaced) {
      EXPECT_EQ(st.st_uid, geteuid()) << c.name;
    }
  }
  umask(old_mask);
  if (geteuid() != 0) GTEST_SKIP() << "another owner's files need root to plant; own files checked";
}

}  // namespace
