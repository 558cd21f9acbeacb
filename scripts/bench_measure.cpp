// Runs one command and reports its wall time, CPU time and peak memory.
//
//   bench_measure DIR STDOUT_FILE PROGRAM [ARGUMENTS...]
//
// Starts PROGRAM with its arguments as an argument vector (no shell) in the
// working directory DIR, with standard input from /dev/null, standard output
// to STDOUT_FILE (created or truncated) and standard error to /dev/null.
// Prints one line to standard output:
//
//   <wall seconds> <user seconds> <system seconds> <peak RSS KiB> <exit code>
//
// Wall time runs from just before the fork to just after the child has been
// reaped; CPU times and peak resident set size are the child's own, from
// wait4(). Exit code is 128 + signal number when the child was killed.
// Used by scripts/bench.sh; built by it with the system compiler.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

double seconds(const timeval& tv) {
  return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
}

double elapsed(const timespec& a, const timespec& b) {
  return static_cast<double>(b.tv_sec - a.tv_sec) +
         static_cast<double>(b.tv_nsec - a.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s DIR STDOUT_FILE PROGRAM [ARGUMENTS...]\n",
                 argv[0]);
    return 2;
  }
  const char* dir = argv[1];
  const char* out_path = argv[2];

  timespec start{};
  timespec end{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  pid_t pid = fork();
  if (pid < 0) {
    std::perror("fork");
    return 2;
  }
  if (pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    int out = open(out_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0 || err < 0 || chdir(dir) != 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    close(in);
    close(out);
    close(err);
    execvp(argv[3], argv + 3);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::perror("wait4");
      return 2;
    }
  }
  clock_gettime(CLOCK_MONOTONIC, &end);
  int code = WIFEXITED(status) ? WEXITSTATUS(status)
                               : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  std::printf("%.6f %.6f %.6f %ld %d\n", elapsed(start, end),
              seconds(usage.ru_utime), seconds(usage.ru_stime), usage.ru_maxrss,
              code);
  return 0;
}
