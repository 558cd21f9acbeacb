// The file policy as both console programs rely on it, on every platform: a
// target is either left exactly as it was or holds the complete new
// content, a new file never replaces another, and no output replaces an
// input of the same job. Links, modes and special files: on POSIX systems
// also file_policy_posix_test.cpp.
#include "fileio/file_policy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifdef _WIN32
#include <process.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "fileio/file_policy_test_support.h"

namespace {

using namespace fileio_test;

long process_id() {
#ifdef _WIN32
  return static_cast<long>(_getpid());
#else
  return static_cast<long>(getpid());
#endif
}

TEST_F(FilePolicy, TargetChangesOnlyWhenCompleteAndKeepsItsMode) {
  ScopedTempDir dir;
  const fs::path target = dir / "image.raw";
  write_file(target, std::string("old"));
#ifndef _WIN32
  const auto mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  fs::permissions(target, mode);
#endif
  OutputFile out;
  ASSERT_EQ(open_output(out, target.string(), OutputMode::Replace, 16), 1);
  ASSERT_EQ(write_text(out, "new content, longer than the buffer"), 1);
  ASSERT_EQ(write_output_at(out, 0, "N", 1), 1);
  // Until the commit the old file is untouched; the new bytes sit beside it.
  EXPECT_EQ(read_text(target), "old");
  EXPECT_EQ(list_dir(dir.path()).size(), 2u);
  ASSERT_EQ(commit_output(out), 1);
  EXPECT_EQ(read_text(target), "New content, longer than the buffer");
#ifndef _WIN32
  EXPECT_EQ(fs::status(target).permissions(), mode);
#endif
  EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"image.raw"});
  // A later job's output never committed leaves the target as it was and
  // nothing beside it.
  forget_protected_files();
  {
    OutputFile unfinished;
    ASSERT_EQ(open_output(unfinished, target.string(), OutputMode::Replace), 1);
    write_text(unfinished, "never committed");
  }
  EXPECT_EQ(read_text(target), "New content, longer than the buffer");
  EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"image.raw"});
}

// Temporary names are random: names squatted in advance after the pattern
// of the process id and a counter stop nothing.
TEST_F(FilePolicy, SquattedTemporaryNamesDoNotStopTheJob) {
  ScopedTempDir dir;
  install_interrupt_handlers("tarnpack");
  const long pid = process_id();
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
#ifndef _WIN32
  // A dangling link takes the name as well.
  ASSERT_EQ(symlink("nowhere", (dir / "link.hdf").c_str()), 0);
  OutputFile again;
  EXPECT_EQ(open_output(again, (dir / "link.hdf").string(), OutputMode::CreateNew), 0);
  EXPECT_EQ(again.failure, FileFailure::Exists);
#endif
}

TEST_F(FilePolicy, NoOutputReplacesAnInputOrEarlierOutputOfTheJob) {
  ScopedTempDir dir;
  write_file(dir / "fw.hdf", std::string("input"));
  std::vector<std::string> names_of_the_input = {"fw.hdf"};
#ifndef _WIN32
  // A link to the input most likely means that file.
  ASSERT_EQ(symlink("fw.hdf", (dir / "fw.nfo").c_str()), 0);
  names_of_the_input.push_back("fw.nfo");
#endif
  InputFile in;
  ASSERT_EQ(open_input(in, (dir / "fw.hdf").string()), 1);
  for (const std::string& name : names_of_the_input) {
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
  fs::create_directory(dir / "dir");
  struct Case {
    std::string path;
    FileFailure failure;
  };
  std::vector<Case> cases = {
      {(dir / "dir").string(), FileFailure::AccessDenied},
      {(dir / "missing").string(), FileFailure::NotFound},
      {(dir / "no-dir" / "x").string(), FileFailure::InvalidName},
  };
#ifndef _WIN32
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  cases.push_back({(dir / "fifo").string(), FileFailure::AccessDenied});
  cases.push_back({"/dev/zero", FileFailure::AccessDenied});
#endif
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
