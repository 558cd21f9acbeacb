// The limited runs themselves: a program that lies where the user nobody
// cannot go still runs as nobody, a run that cannot be set up says why, a
// run past its deadline is killed with its program, and the peak memory is
// the program's, not the test's.
#include "testsupport/restricted_run.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/test_support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::RunLimits;
using testsupport::RunResult;
using testsupport::ScopedTempDir;

RunLimits as_nobody() {
  RunLimits limits;
  limits.unprivileged = true;
  return limits;
}

// A copy of the shell in a folder only its owner may enter, as a build in
// root's home folder (mode 0700) is.
fs::path closed_copy_of_sh(const ScopedTempDir& dir) {
  fs::create_directory(dir / "closed");
  fs::copy_file("/bin/sh", dir / "closed" / "sh");
  fs::permissions(dir / "closed", fs::perms::owner_all);
  return dir / "closed" / "sh";
}

TEST(LimitedRun, ProgramInAFolderNobodyCannotEnterRunsAsNobody) {
  if (!testsupport::running_as_root()) GTEST_SKIP() << "dropping rights needs root";
  ScopedTempDir dir;
  const fs::path sh = closed_copy_of_sh(dir);
  fs::create_directory(dir / "work");
  fs::permissions(dir / "work", fs::perms::all);
  const RunResult r =
      testsupport::run_program_limited(sh, {"-c", "id -u; cd ../closed 2>/dev/null || echo shut"}, dir / "work",
                                       as_nobody());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "65534\nshut\n");
}

TEST(LimitedRun, RunThatCannotBeSetUpSaysWhy) {
  ScopedTempDir dir;
  const fs::path missing = dir / "no such folder";
  try {
    testsupport::run_program_limited("/bin/sh", {"-c", "exit 0"}, missing, RunLimits{});
    FAIL() << "a run in a missing folder started";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "cannot start /bin/sh: cannot enter its working folder " +
                                         missing.string() + ": " + std::strerror(ENOENT));
  }
  try {
    testsupport::run_program_limited(dir / "no program", {}, dir.path(), RunLimits{});
    FAIL() << "a missing program started";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()),
              "cannot open " + (dir / "no program").string() + ": " + std::strerror(ENOENT));
  }
}

TEST(LimitedRun, RunPastItsDeadlineIsKilledWithItsProgram) {
  ScopedTempDir dir;
  RunLimits limits;
  limits.timeout_seconds = 1;
  // The program writes its own process id, then waits far longer than
  // the deadline.
  const RunResult r =
      testsupport::run_program_limited("/bin/sh", {"-c", "echo $$ > pid; exec sleep 60"}, dir.path(), limits);
  EXPECT_EQ(r.term_signal, SIGKILL);
  const pid_t program = std::stoi(testsupport::read_text(dir / "pid"));
  // Killed with the helper it was started from; it may take a moment to go.
  bool gone = false;
  for (int i = 0; i < 500 && !gone; ++i) {
    gone = kill(program, 0) != 0 && errno == ESRCH;
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone) << "the program " << program << " still runs";
}

TEST(LimitedRun, PeakMemoryIsTheProgramsOwn) {
  ScopedTempDir dir;
  // The test holds 64 MiB of its own, every page touched, while the program
  // runs.
  std::vector<char> held(64u << 20);
  for (size_t i = 0; i < held.size(); i += 4096) held[i] = 1;
  const RunResult r = testsupport::run_program_limited("/bin/sh", {"-c", "exit 3"}, dir.path(), RunLimits{});
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_GT(r.peak_rss_kib, 0);
  EXPECT_LT(r.peak_rss_kib, 16 * 1024);
  EXPECT_EQ(held[4096], 1);
}

TEST(LimitedRun, ProgramEndedByASignalShowsThatSignal) {
  ScopedTempDir dir;
  const RunResult r = testsupport::run_program_limited("/bin/sh", {"-c", "kill -TERM $$"}, dir.path(), RunLimits{});
  EXPECT_EQ(r.term_signal, SIGTERM);
  EXPECT_EQ(r.exit_code, -1);
}

}  // namespace
