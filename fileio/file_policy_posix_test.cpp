// The file policy on POSIX systems: the mode a new or replaced file gets,
// links replaced, never written through, and links another user planted in
// a folder everyone may write to, never followed in any part of a name.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fileio/dir_search.h"
#include "fileio/file_policy.h"
#include "fileio/file_policy_test_support.h"
#include "testsupport/restricted_run.h"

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

// Links in every part of a name, by the rule that a link in a folder
// everyone may write to and only owners may remove from (mode 1777) leads on
// only when it is the caller's or the folder's owner's. The other user's
// link in such a folder, standing for a folder on the way to a root-only
// file, stops every way of reaching that file: reading it, writing beside
// it, listing its folder, telling its kind or whether it is there. The same
// link is followed in a folder of hers, and in a folder everyone may write
// to without the sticky bit (there she could replace any name anyway); a
// link of root's is followed, unless it leads on through hers.
TEST_F(FilePolicy, PlantedLinksAreNotFollowedInAnyPartOfAName) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to plant links as another user";
  using testsupport::give_to;
  using testsupport::OTHER_USER;
  ScopedTempDir base;
  const fs::path secret_folder = base / "root-only";
  fs::create_directory(secret_folder);
  fs::permissions(secret_folder, fs::perms::owner_all);
  write_file(secret_folder / "secret.hdf", std::string("root's secret"));
  fs::permissions(secret_folder / "secret.hdf", fs::perms::owner_read | fs::perms::owner_write);
  const fs::path shared = base / "shared";
  testsupport::make_shared_folder(shared);
  const fs::path hers = base / "hers";  // her own folder, also mode 1777
  testsupport::make_shared_folder(hers);
  give_to(hers, OTHER_USER);
  const fs::path open = base / "open";  // everyone may write, no sticky bit
  fs::create_directory(open);
  fs::permissions(open, fs::perms::all);
  auto plant = [](const fs::path& link, const fs::path& to, unsigned owner) {
    fs::create_symlink(to, link);
    give_to(link, owner);
  };
  plant(shared / "theirs", secret_folder, OTHER_USER);
  plant(shared / "mine", secret_folder, 0);
  plant(shared / "mine-via-theirs", "theirs", 0);      // root's, on through hers
  plant(shared / "mine-up-via-theirs", "theirs/../root-only", 0);
  plant(hers / "theirs", secret_folder, OTHER_USER);
  plant(open / "theirs", secret_folder, OTHER_USER);
  plant(shared / "loop", "loop", 0);
  plant(open / "to-shared", shared, OTHER_USER);      // followed, then hers in shared
  const struct Case {
    fs::path folder;  // stands for the root-only folder
    bool followed;
    FileFailure refusal;
  } cases[] = {
      {shared / "theirs", false, FileFailure::AccessDenied},
      {shared / "theirs" / "..", false, FileFailure::AccessDenied},
      {shared / "mine-via-theirs", false, FileFailure::AccessDenied},
      {shared / "mine-up-via-theirs", false, FileFailure::AccessDenied},
      {open / "to-shared" / "theirs", false, FileFailure::AccessDenied},
      {shared / "loop", false, FileFailure::Other},
      {shared / "mine", true, FileFailure::None},
      {hers / "theirs", true, FileFailure::None},
      {open / "theirs", true, FileFailure::None},
      {secret_folder, true, FileFailure::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder.string());
    const std::string secret = (c.folder / "secret.hdf").string();
    InputFile in;
    EXPECT_EQ(open_input(in, secret), c.followed ? 1 : 0);
    EXPECT_EQ(in.failure, c.refusal);
    FileIdentity id;
    EXPECT_EQ(identity_of_path(secret, id), c.followed ? 1 : 0);
    EXPECT_EQ(name_taken(secret), c.followed ? 1 : 0);
    EXPECT_EQ(entry_kind(secret, nullptr), c.followed ? EntryKind::File : EntryKind::Unknown);
    std::vector<std::string> names;
    EXPECT_EQ(search_directory((c.folder / "*.hdf").string(), &names), c.followed ? 1 : 0);
    EXPECT_EQ(names, c.followed ? std::vector<std::string>{"secret.hdf"} : std::vector<std::string>{});
    OutputFile out;
    EXPECT_EQ(open_output(out, (c.folder / "secret.nfo").string(), OutputMode::Replace), c.followed ? 1 : 0);
    EXPECT_EQ(out.failure, c.refusal);
    OutputFile made;
    EXPECT_EQ(open_output(made, (c.folder / "new.hdf").string(), OutputMode::CreateNew), c.followed ? 1 : 0);
  }
  // Nothing was written in the root-only folder: the outputs were abandoned
  // where they were allowed, and never made where they were not.
  EXPECT_EQ(list_dir(secret_folder), std::vector<std::string>{"secret.hdf"});
  EXPECT_EQ(read_text(secret_folder / "secret.hdf"), "root's secret");
}

}  // namespace
