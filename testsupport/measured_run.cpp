// measured_run PROGRAM_FD REPORT_FD ARGV0 ARGS...
//
// Starts the program open on descriptor PROGRAM_FD with the arguments
// ARGV0 ARGS..., waits for it and writes its own peak resident memory to
// descriptor REPORT_FD ("peak KIB\n"), then ends as the program ended: with
// its exit code, or by the signal that ended it.
//
// The tests start programs through this small process because the kernel
// counts into a process's peak memory the pages it held before exec: a test
// process that forks and execs the program directly passes on its own
// resident pages (the test's heap, its copies of the files it compares),
// which then show as the program's peak and vary from run to run. Forked
// from this process, which uses only the C library, the program starts from
// a few pages, and the peak is its own.
//
// Starting from a descriptor, not a path, lets a user without rights start a
// program that lies where that user cannot go (a build in root's home
// folder): the test opened it with its own rights.
//
// If the program cannot be started, "exec ERRNO\n" goes to REPORT_FD and the
// exit code is 127. This process uses no C++ library, so that its own pages
// stay few.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

int descriptor(const char* text) {
  char* end = nullptr;
  const long value = strtol(text, &end, 10);
  return end != text && *end == '\0' && value >= 0 && value < 65536 ? static_cast<int>(value) : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 125;
  const int program_fd = descriptor(argv[1]);
  const int report_fd = descriptor(argv[2]);
  if (program_fd < 0 || report_fd < 0) return 125;
  // Neither descriptor goes on to the program.
  if (fcntl(program_fd, F_SETFD, FD_CLOEXEC) != 0 || fcntl(report_fd, F_SETFD, FD_CLOEXEC) != 0) return 125;

  const pid_t self = getpid();
  const pid_t child = fork();
  if (child < 0) {
    dprintf(report_fd, "fork %d\n", errno);
    return 126;
  }
  if (child == 0) {
    // Killed with this process, so that a test that kills a run that takes
    // too long leaves no program behind.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != self) _exit(127);
    fexecve(program_fd, argv + 3, environ);
    dprintf(report_fd, "exec %d\n", errno);
    _exit(127);
  }
  close(program_fd);

  int status = 0;
  struct rusage usage {};
  while (wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      dprintf(report_fd, "wait %d\n", errno);
      return 126;
    }
  }
  dprintf(report_fd, "peak %ld\n", usage.ru_maxrss);
  if (WIFEXITED(status)) return WEXITSTATUS(status);

  // Ended by a signal: end the same way, without a core file of this
  // process.
  const int signal_number = WTERMSIG(status);
  struct rlimit no_core = {0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  signal(signal_number, SIG_DFL);
  sigset_t just_that;
  sigemptyset(&just_that);
  sigaddset(&just_that, signal_number);
  sigprocmask(SIG_UNBLOCK, &just_that, nullptr);
  raise(signal_number);
  return 128 + signal_number;
}
