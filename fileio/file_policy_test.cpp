// The file policy as both console programs rely on it: a target is either
// left exactly as it was or holds the complete new content, its mode is
// kept, links lead to the file that is replaced, a new file never replaces
// another, and no output replaces an input of the same job.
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

TEST_F(FilePolicy, LinksLeadToTheFileThatIsReplaced) {
  ScopedTempDir dir;
  fs::create_directory(dir / "elsewhere");
  write_file(dir / "elsewhere" / "real.raw", std::string("old"));
  ASSERT_EQ(symlink("elsewhere/real.raw", (dir / "link.raw").c_str()), 0);
  ASSERT_EQ(symlink("elsewhere/missing.raw", (dir / "dangling.raw").c_str()), 0);
  OutputFile out;
  ASSERT_EQ(open_output(out, (dir / "link.raw").string(), OutputMode::Replace), 1);
  write_text(out, "new");
  ASSERT_EQ(commit_output(out), 1);
  EXPECT_TRUE(fs::is_symlink(dir / "link.raw"));
  EXPECT_EQ(read_text(dir / "elsewhere" / "real.raw"), "new");
  // A link that leads nowhere is refused, not followed to a new file.
  OutputFile nowhere;
  EXPECT_EQ(open_output(nowhere, (dir / "dangling.raw").string(), OutputMode::Replace), 0);
  EXPECT_EQ(nowhere.failure, FileFailure::NotFound);
  EXPECT_FALSE(fs::exists(dir / "elsewhere" / "missing.raw"));
  // Only regular files are replaced.
  fs::create_directory(dir / "dir.raw");
  OutputFile onto_dir;
  EXPECT_EQ(open_output(onto_dir, (dir / "dir.raw").string(), OutputMode::Replace), 0);
  EXPECT_EQ(onto_dir.failure, FileFailure::AccessDenied);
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
