// The file policy as both console programs rely on it: a target is either
// left exactly as it was or holds the complete new content, its mode is
// kept within limits, links are replaced and never written through, a new
// file never replaces another, and no output replaces an input of the same job.
#include "fileio/file_policy.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/test_support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::list_dir;
using testsupport::read_text;
using testsupport::ScopedTempDir;
using testsupport::write_file;

// Each test is a job of its own.
class FilePolicy : public ::testing::Test {
 protected:
  void SetUp() override { forget_protected_files(); }
};

fs::perms mode_of(const fs::path& p) { return fs::status(p).permissions(); }

int write_text(OutputFile& out, const std::string& text) {
  return write_output(out, text.data(), text.size());
}

TEST_F(FilePolicy, TargetChangesOnlyWhenCompleteAndKeepsItsMode) {
  ScopedTempDir dir;
  const fs::path target = dir / "image.raw";
  write_file(target, std::string("old"));
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  OutputFile out;
  ASSERT_EQ(open_output(out, target.string(), OutputMode::Replace, 16), 1);
  ASSERT_EQ(write_text(out, "new content, longer than the buffer"), 1);
  ASSERT_EQ(write_output_at(out, 0, "N", 1), 1);
  // Until the commit the old file is untouched; the new bytes sit beside it.
  EXPECT_EQ(read_text(target), "old");
  EXPECT_EQ(list_dir(dir.path()).size(), 2u);
  ASSERT_EQ(commit_output(out), 1);
  EXPECT_EQ(read_text(target), "New content, longer than the buffer");
  EXPECT_EQ(mode_of(target), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"image.raw"});
}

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

// Temporary names are random: names squatted in advance after the pattern
// of the process id and a counter stop nothing.
TEST_F(FilePolicy, SquattedTemporaryNamesDoNotStopTheJob) {
  ScopedTempDir dir;
  install_interrupt_handlers("tarnpack");
  const long pid = static_cast<long>(getpid());
  for (int i = 0; i < 1002; ++i) {
    write_file(dir / (".tarnpack-" + std::to_string(pid) + "-" + std::to_string(i) + ".tmp"),
               std::string());
  }
  std::vector<std::string> names;
  for (int i = 0; i < 3; ++i) {
    OutputFile out;
    const std::string target = "fw" + std::to_string(i) + ".nfo";
    ASSERT_EQ(open_output(out, (dir / target).string(), OutputMode::Replace), 1);
    const std::string temp = fs::path(out.temp_path).filename().string();
    EXPECT_EQ(temp.find(std::to_string(pid)), std::string::npos) << temp;
    EXPECT_EQ(temp.size(), std::string(".tarnpack-").size() + 16 + 4) << temp;
    names.push_back(temp);
    ASSERT_EQ(commit_output(out), 1);
  }
  EXPECT_NE(names[0], names[1]);
  EXPECT_NE(names[1], names[2]);
}

TEST_F(FilePolicy, NewFileNeverReplacesOneThatAppearedMeanwhile) {
  ScopedTempDir dir;
  const fs::path target = dir / "new.hdf";
  OutputFile out;
  ASSERT_EQ(open_output(out, target.string(), OutputMode::CreateNew), 1);
  write_text(out, "mine");
  write_file(target, std::string("another job's"));
  EXPECT_EQ(commit_output(out), 0);
  EXPECT_EQ(out.failure, FileFailure::Exists);
  EXPECT_EQ(read_text(target), "another job's");
  EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"new.hdf"});
  // A dangling link takes the name as well.
  ASSERT_EQ(symlink("nowhere", (dir / "link.hdf").c_str()), 0);
  OutputFile again;
  EXPECT_EQ(open_output(again, (dir / "link.hdf").string(), OutputMode::CreateNew), 0);
  EXPECT_EQ(again.failure, FileFailure::Exists);
}

TEST_F(FilePolicy, NoOutputReplacesAnInputOrEarlierOutputOfTheJob) {
  ScopedTempDir dir;
  write_file(dir / "fw.hdf", std::string("input"));
  ASSERT_EQ(symlink("fw.hdf", (dir / "fw.nfo").c_str()), 0);
  InputFile in;
  ASSERT_EQ(open_input(in, (dir / "fw.hdf").string()), 1);
  for (const char* name : {"fw.hdf", "fw.nfo"}) {
    OutputFile out;
    EXPECT_EQ(open_output(out, (dir / name).string(), OutputMode::Replace), 0) << name;
    EXPECT_EQ(out.failure, FileFailure::WouldReplaceInput) << name;
  }
  // Named only after its content is known: checked when it is named.
  OutputFile late;
  ASSERT_EQ(open_output_in_directory(late, dir.path().string(), OutputMode::Replace), 1);
  write_text(late, "x");
  EXPECT_EQ(retarget_output(late, (dir / "fw.hdf").string()), 0);
  EXPECT_EQ(late.failure, FileFailure::WouldReplaceInput);
  // An output once committed is protected too.
  OutputFile first, second;
  ASSERT_EQ(open_output(first, (dir / "out.raw").string(), OutputMode::Replace), 1);
  ASSERT_EQ(commit_output(first), 1);
  EXPECT_EQ(open_output(second, (dir / "out.raw").string(), OutputMode::Replace), 0);
  EXPECT_EQ(read_text(dir / "fw.hdf"), "input");
}

TEST_F(FilePolicy, OnlyRegularFilesAreReadAndNothingBlocks) {
  ScopedTempDir dir;
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  fs::create_directory(dir / "dir");
  struct Case {
    std::string path;
    FileFailure failure;
  } cases[] = {
      {(dir / "fifo").string(), FileFailure::AccessDenied},
      {(dir / "dir").string(), FileFailure::AccessDenied},
      {"/dev/zero", FileFailure::AccessDenied},
      {(dir / "missing").string(), FileFailure::NotFound},
      {(dir / "no-dir" / "x").string(), FileFailure::InvalidName},
  };
  for (const Case& c : cases) {
    InputFile in;
    EXPECT_EQ(open_input(in, c.path), 0) << c.path;
    EXPECT_EQ(in.failure, c.failure) << c.path;
  }
}

TEST_F(FilePolicy, SuspendedOutputsGoOnAndContentsCompare) {
  ScopedTempDir dir;
  OutputFile a, b;
  ASSERT_EQ(open_output_in_directory(a, dir.path().string(), OutputMode::Replace), 1);
  ASSERT_EQ(open_output_in_directory(b, dir.path().string(), OutputMode::Replace), 1);
  write_text(a, "abc");
  suspend_output(a);
  write_text(b, "abcdef");
  write_text(a, "def");  // opens the temporary file again
  EXPECT_EQ(same_content(a.temp_path, b.temp_path), 1);
  write_text(b, "g");
  EXPECT_EQ(same_content(a.temp_path, b.temp_path), 0);
  ASSERT_EQ(retarget_output(a, (dir / "a.raw").string()), 1);
  ASSERT_EQ(commit_output(a), 1);
  EXPECT_EQ(read_text(dir / "a.raw"), "abcdef");
}

}  // namespace
