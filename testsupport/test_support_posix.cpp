// Scratch directories and program runs on POSIX systems.
#include "testsupport/test_support.h"
#include "testsupport/posix_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <cerrno>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

// Passed to posix_spawn so the program inherits the test's environment.
extern char** environ;

namespace testsupport {
namespace fs = std::filesystem;

ScopedTempDir::ScopedTempDir() {
  std::string templ = (fs::temp_directory_path() / "toolkit-test-XXXXXX").string();
  // mkdtemp rewrites the XXXXXX in `templ` in place and creates the directory with mode 0700.
  if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

namespace {

std::string slurp_fd(int fd) {
  std::string s;
  // Rewinds first: the child wrote through a duplicate that shares this descriptor's offset, which
  // is left at the end of its output.
  lseek(fd, 0, SEEK_SET);
  char buf[65536];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
  return s;
}

int scratch_fd() {
  char name[] = "/tmp/toolkit-run-XXXXXX";
  int fd = mkstemp(name);
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  // Unlinked at once, so the file has no name and vanishes when its last descriptor closes.
  unlink(name);
  return fd;
}

}  // namespace

ScratchStreams open_scratch_streams(const std::string& input) {
  ScratchStreams s;
  s.in = scratch_fd();
  s.out = scratch_fd();
  s.err = scratch_fd();
  if (!input.empty() && write(s.in, input.data(), input.size()) != static_cast<ssize_t>(input.size()))
    throw std::runtime_error("cannot stage standard input");
  // The child's standard input starts at offset 0; with empty input it reads end-of-file at once.
  lseek(s.in, 0, SEEK_SET);
  return s;
}

RunResult finish_run(pid_t pid, ScratchStreams& streams) {
  int status = 0;
  struct rusage usage {};
  // Retries only when interrupted by a signal; the rusage gives the child's peak resident size
  // (KiB on Linux).
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  RunResult result;
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.term_signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  result.peak_rss_kib = usage.ru_maxrss;
  result.out = slurp_fd(streams.out);
  result.err = slurp_fd(streams.err);
  close(streams.in);
  close(streams.out);
  close(streams.err);
  // Leaves every descriptor at -1 so the caller holds none that are already closed.
  streams = ScratchStreams();
  return result;
}

RunResult run_program(const fs::path& program, const std::vector<std::string>& args,
                      const fs::path& cwd, const std::string& input) {
  ScratchStreams streams = open_scratch_streams(input);

  std::string prog = fs::absolute(program).string();
  std::vector<std::string> argv_store;
  argv_store.push_back(prog);
  argv_store.insert(argv_store.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_store) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, streams.in, 0);
  posix_spawn_file_actions_adddup2(&actions, streams.out, 1);
  posix_spawn_file_actions_adddup2(&actions, streams.err, 2);
  // The dup2 steps and the chdir happen in the child before the program is executed, leaving the
  // test's own descriptors and directory untouched.
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());

  pid_t pid;
  int rc = posix_spawn(&pid, prog.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + prog);

  return finish_run(pid, streams);
}

bool host_programs_runnable() { return true; }

}  // namespace testsupport
