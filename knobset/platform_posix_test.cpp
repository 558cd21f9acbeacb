/*
 * Tests the POSIX services against the real system: the test binary's own folder, real shell
 * scripts started in temporary folders, the error texts for scripts that cannot start, and the
 * user's script folder taken from the environment or the password database. Started scripts run
 * detached, so the tests wait for the marker files the scripts write, using wait_for_file and
 * wait_for_entries. Because a script runs in the launcher's current directory, CurrentDirectory
 * moves the test into the folder where the markers should appear.
 */
#include "knobset/platform_services.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "knobset/launcher.h"
#include "knobset/script_test_support.h"
#include "testsupport/test_support.h"

namespace fs = std::filesystem;
using launchertest::AWKWARD_FOLDER;
using launchertest::CurrentDirectory;
using launchertest::wait_for_entries;
using launchertest::wait_for_file;
using launchertest::write_marker_script;
using testsupport::list_dir;
using testsupport::read_text;
using testsupport::ScopedTempDir;
using testsupport::write_file;

namespace {

TEST(ProgramFolder, IsTheFolderOfTheRunningProgramFile) {
  // fs::equivalent compares the folders as files, so different spellings of the same folder still
  // match.
  EXPECT_TRUE(fs::equivalent(native_program_folder(), LAUNCHER_TEST_BINARY_DIR))
      << native_program_folder();
  EXPECT_NE(native_program_folder().back(), '/');
}

TEST(StartScript, RunsTheScriptInTheCurrentDirectoryWithoutParsingItsPath) {
  ScopedTempDir temp;
  fs::path folder = temp / AWKWARD_FOLDER;
  fs::path work = temp / "work";
  fs::create_directories(folder);
  fs::create_directories(work);
  write_marker_script(folder, 4);

  // The script lies in one folder and runs from "work"; its pwd marker proves where it ran.
  CurrentDirectory cd(work);
  EXPECT_EQ(native_start_script(script_path(folder.string(), 4)), "");
  ASSERT_TRUE(wait_for_file(work / "script-4"));
  EXPECT_EQ(read_text(work / "script-4"), fs::canonical(work).string() + "\n");
  ASSERT_EQ(wait_for_entries(work, "instance-4-", 1), 1);
  // Only the script's own markers: nothing that a shell parsing the path
  // would have made.
  for (const std::string& name : list_dir(work))
    EXPECT_TRUE(name == "script-4" || name.rfind("instance-4-", 0) == 0) << name;
  EXPECT_EQ(list_dir(temp.path()), (std::vector<std::string>{AWKWARD_FOLDER, "work"}));
}

// Each run writes instance-2-<its pid>, so two running shells leave two different files.
TEST(StartScript, TwoStartsRunTwoInstances) {
  ScopedTempDir temp;
  write_marker_script(temp.path(), 2);
  CurrentDirectory cd(temp.path());
  EXPECT_EQ(native_start_script(script_path(temp.path().string(), 2)), "");
  EXPECT_EQ(native_start_script(script_path(temp.path().string(), 2)), "");
  EXPECT_EQ(wait_for_entries(temp.path(), "instance-2-", 2), 2);
}

TEST(StartScript, LeavesNoChildProcessBehind) {
  ScopedTempDir temp;
  write_file(temp / "1.bat", std::string("exit 0\n"));
  ASSERT_EQ(native_start_script((temp / "1.bat").string()), "");
  // The intermediate child is already reaped and the shell is not ours.
  int status;
  // waitpid on any child with WNOHANG gives -1 and ECHILD only when the process has no child at
  // all; a running or unreaped one would give 0 or its pid.
  EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(StartScript, ScriptRunsInASessionOfItsOwn) {
  ScopedTempDir temp;
  // The shell records the process id and session id of itself.
  write_file(temp / "5.bat",
             std::string("read -r stat < /proc/$$/stat\n"
                         "echo \"$$ $stat\" > session.tmp && mv session.tmp session\n"));
  CurrentDirectory cd(temp.path());
  ASSERT_EQ(native_start_script((temp / "5.bat").string()), "");
  ASSERT_TRUE(wait_for_file(temp / "session"));
  // "<pid> <pid> (sh) <state> <ppid> <pgrp> <session> ..."
  std::istringstream in(read_text(temp / "session"));
  std::string pid, pid_again, comm, state, ppid, pgrp, session;
  in >> pid >> pid_again >> comm >> state >> ppid >> pgrp >> session;
  // A session id equal to the shell's own pid makes the shell the leader of a new session, which
  // must differ from the test's session.
  EXPECT_EQ(session, pid);
  EXPECT_NE(std::to_string(getsid(0)), session);
}

TEST(StartScript, ReportsWhatKeepsTheScriptFromStarting) {
  ScopedTempDir temp;
  fs::create_directories(temp / "3.bat");
  struct Case {
    fs::path path;
    const char* error;
  };
  // A missing parent folder fails at stat with ENOENT as well; the directory 3.bat gives EISDIR.
  const Case cases[] = {
      {temp / "1.bat", "No such file or directory"},
      {temp / "missing" / "1.bat", "No such file or directory"},
      {temp / "3.bat", "Is a directory"},
  };
  for (const Case& c : cases) EXPECT_EQ(native_start_script(c.path.string()), c.error) << c.path;
}

TEST(StartScript, RefusesAFifoOrADeviceWithoutWaitingForAWriter) {
  // Opening a FIFO for reading would wait for a writer and freeze the
  // window; anything but a regular file gets the ordinary error at once.
  ScopedTempDir temp;
  ASSERT_EQ(mkfifo((temp / "3.bat").c_str(), 0644), 0);
  fs::create_symlink("/dev/null", temp / "2.bat");
  // Both are refused by type before any open: the FIFO and the character device that /dev/null's
  // symlink leads to are not regular files, so EACCES.
  EXPECT_EQ(native_start_script((temp / "3.bat").string()), "Permission denied");
  EXPECT_EQ(native_start_script((temp / "2.bat").string()), "Permission denied");
}

TEST(StartScript, MissingScriptBoxOfAFifoIsTheOrdinaryOne) {
  ScopedTempDir temp;
  ASSERT_EQ(mkfifo((temp / "3.bat").c_str(), 0644), 0);
  // Captureless lambdas are needed to convert to the platform's function pointers, so the state
  // they use lives in static locals.
  static std::string folder;
  static std::vector<std::string> messages;
  folder = temp.path().string();
  messages.clear();
  LauncherPlatform platform{[] { return folder; }, native_start_script,
                            [](const std::string& text) { messages.push_back(text); }};
  // The temporary folder is not a system folder, so the user's folder is never asked and the box
  // carries only the error text, with no path line.
  run_script(platform, 3);
  EXPECT_EQ(messages, std::vector<std::string>{"Permission denied"});
}

// Sets an environment variable, or unsets it for nullptr, until the object
// goes away.
class ScopedEnv {
 public:
  // The old value is copied at once, because a later setenv may invalidate the pointer that getenv
  // returned.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (had_)
      setenv(name_, old_.c_str(), 1);
    else
      unsetenv(name_);
  }
  // A copy would restore the variable twice, the second time over a newer value.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass string literals.
  const char* name_;
  bool had_ = false;
  std::string old_;
};

TEST(UserScriptFolder, FollowsTheEnvironmentAndFallsBackToThePasswordEntry) {
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", "/srv/cfg");
    ScopedEnv home("HOME", "/home/someone");
    EXPECT_EQ(native_user_script_folder(), "/srv/cfg/knobset");
  }
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
    ScopedEnv home("HOME", "/home/someone");
    EXPECT_EQ(native_user_script_folder(), "/home/someone/.config/knobset");
  }
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
    ScopedEnv home("HOME", nullptr);
    // Worked case: both variables unset, so the expected folder is the password entry's home for
    // this uid plus "/.config/knobset".
    struct passwd* entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(native_user_script_folder(), std::string(entry->pw_dir) + "/.config/knobset");
  }
}

// The superuser reads every file, so as root the start is tried in a child
// process that has become the unprivileged user "nobody"; the folder lets
// everyone pass, so only the script's own mode can refuse it.
TEST(StartScript, ReportsAnUnreadableScript) {
  ScopedTempDir temp;
  // Mode 0711 on the folder lets others pass through it but not list it, so only the script's own
  // mode can deny the read.
  fs::permissions(temp.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  write_file(temp / "1.bat", std::string("exit 0\n"));
  fs::permissions(temp / "1.bat", fs::perms::none);
  const std::string script = (temp / "1.bat").string();
  if (geteuid() != 0) {
    EXPECT_EQ(native_start_script(script), "Permission denied");
    return;
  }
  const passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr) << "no user nobody to run as";
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipe_ends[0]);
    // Supplementary groups and then the group are dropped before the user id, since after setuid
    // the process can no longer change them; exit 2 marks a failed drop.
    if (setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) _exit(2);
    std::string text = native_start_script(script);
    // Exit 0 only when the whole result text reached the pipe, 3 otherwise, so a short write is
    // not taken as an empty result.
    _exit(write(pipe_ends[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 3);
  }
  // The parent closes its write end, so the read loop ends at end of file once the child exits.
  close(pipe_ends[1]);
  std::string text;
  char buffer[256];
  ssize_t got;
  while ((got = read(pipe_ends[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
  close(pipe_ends[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child as nobody ended with " << status;
  EXPECT_EQ(text, "Permission denied");
}

}  // namespace
