#include "testsupport/restricted_run.h"
#include "testsupport/posix_run.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/personality.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace testsupport {
namespace fs = std::filesystem;

namespace {

constexpr uid_t NOBODY = 65534;

// The steps the started process takes before the program runs; a step that
// fails is reported to the test as its number and errno.
enum SetupStep : int {
  STEP_STREAMS,
  STEP_OUTPUT_FILE,
  STEP_WORKING_FOLDER,
  STEP_FILE_SIZE_LIMIT,
  STEP_ADDRESS_SPACE_LIMIT,
  STEP_FIXED_LAYOUT,
  STEP_DROP_RIGHTS,
  STEP_DESCRIPTORS,
  STEP_START_HELPER,
};

struct SetupFailure {
  int step;
  int error;
};

// Reads what the pipe end `fd` holds until its writers are gone, then
// closes it.
std::string drain(int fd) {
  std::string text;
  char buffer[256];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
      text.append(buffer, static_cast<size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  close(fd);
  return text;
}

std::string error_text(int error) { return std::strerror(error); }

}  // namespace

bool running_as_root() { return geteuid() == 0; }

RunResult run_program_limited(const fs::path& program, const std::vector<std::string>& args,
                              const fs::path& cwd, const RunLimits& limits,
                              const std::string& input) {
  const std::string prog = fs::absolute(program).string();
  const std::string dir = cwd.string();
  const bool drop_rights = limits.unprivileged && running_as_root();
  const std::string as_whom = drop_rights ? " as the user nobody" : "";

  // The program and the small process it is started from (measured_run.cpp)
  // are opened here, with the test's rights, and started from these
  // descriptors: the user nobody can then run them wherever the build lies,
  // also in a folder closed to others such as root's home folder.
  const int program_fd = open(prog.c_str(), O_RDONLY | O_CLOEXEC);
  if (program_fd < 0) throw std::runtime_error("cannot open " + prog + ": " + error_text(errno));
  const int helper_fd = open(TESTSUPPORT_MEASURED_RUN, O_RDONLY | O_CLOEXEC);
  if (helper_fd < 0) {
    const int error = errno;
    close(program_fd);
    throw std::runtime_error(std::string("cannot open the test helper ") + TESTSUPPORT_MEASURED_RUN +
                             ": " + error_text(error));
  }
  // setup: why the started process could not start the helper; report: the
  // helper's account of the program (its peak memory, or why it did not
  // start).
  int setup[2], report[2];
  if (pipe2(setup, O_CLOEXEC) != 0 || pipe2(report, O_CLOEXEC) != 0) {
    throw std::runtime_error("cannot make a pipe: " + error_text(errno));
  }
  ScratchStreams streams = open_scratch_streams(input);

  // Everything the child needs is prepared before the fork: after it, the
  // child makes only system calls.
  std::vector<std::string> argv_store = {"measured_run", std::to_string(program_fd),
                                         std::to_string(report[1]), prog};
  argv_store.insert(argv_store.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_store) argv.push_back(a.data());
  argv.push_back(nullptr);
  const char* stdout_name = limits.stdout_file.empty() ? nullptr : limits.stdout_file.c_str();
  const char* stderr_name = limits.stderr_file.empty() ? nullptr : limits.stderr_file.c_str();

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed: " + error_text(errno));
  if (pid == 0) {
    const auto fail = [&](SetupStep step) {
      const SetupFailure failure = {step, errno};
      if (write(setup[1], &failure, sizeof failure) < 0) {
        // Nothing more to say: the test then reports an unexplained start.
      }
      _exit(126);
    };
    if (dup2(streams.in, 0) < 0 || dup2(streams.out, 1) < 0 || dup2(streams.err, 2) < 0) {
      fail(STEP_STREAMS);
    }
    for (int fd : {1, 2}) {
      const char* name = fd == 1 ? stdout_name : stderr_name;
      if (name == nullptr) continue;
      const int to = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0666);
      if (to < 0 || dup2(to, fd) < 0) fail(STEP_OUTPUT_FILE);
      close(to);
    }
    if (chdir(dir.c_str()) != 0) fail(STEP_WORKING_FOLDER);
    if (limits.file_size_limit != 0) {
      struct sigaction action {};
      action.sa_handler = limits.ignore_file_size_signal ? SIG_IGN : SIG_DFL;
      sigaction(SIGXFSZ, &action, nullptr);
      struct rlimit cap = {limits.file_size_limit, limits.file_size_limit};
      if (setrlimit(RLIMIT_FSIZE, &cap) != 0) fail(STEP_FILE_SIZE_LIMIT);
    }
    if (limits.address_space_limit != 0) {
      struct rlimit cap = {limits.address_space_limit, limits.address_space_limit};
      if (setrlimit(RLIMIT_AS, &cap) != 0) fail(STEP_ADDRESS_SPACE_LIMIT);
    }
    if (limits.fixed_layout) {
      const int persona = personality(0xffffffff);
      if (persona == -1 || personality(static_cast<unsigned long>(persona) | ADDR_NO_RANDOMIZE) == -1) {
        fail(STEP_FIXED_LAYOUT);
      }
    }
    if (drop_rights) {
      if (setgroups(0, nullptr) != 0 || setgid(NOBODY) != 0 || setuid(NOBODY) != 0) {
        fail(STEP_DROP_RIGHTS);
      }
    }
    // The helper keeps the program's descriptor and the report's end.
    if (fcntl(program_fd, F_SETFD, 0) != 0 || fcntl(report[1], F_SETFD, 0) != 0) {
      fail(STEP_DESCRIPTORS);
    }
    fexecve(helper_fd, argv.data(), environ);
    fail(STEP_START_HELPER);
  }
  close(setup[1]);
  close(report[1]);
  close(program_fd);
  close(helper_fd);
  bool timed_out = false;
  if (limits.timeout_seconds != 0) {
    // Polls for the end, leaving the child to be collected by finish_run; a
    // program still running at the deadline is killed (with the helper,
    // which takes the program with it).
    const unsigned ticks = limits.timeout_seconds * 100;
    for (unsigned tick = 0;; ++tick) {
      siginfo_t info{};
      waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
      if (info.si_pid == pid) break;
      if (tick == ticks) {
        kill(pid, SIGKILL);
        timed_out = true;
        break;
      }
      usleep(10000);
    }
  }
  RunResult result = finish_run(pid, streams);
  const std::string setup_report = drain(setup[0]);
  const std::string helper_report = drain(report[0]);

  if (setup_report.size() == sizeof(SetupFailure)) {
    SetupFailure failure{};
    std::memcpy(&failure, setup_report.data(), sizeof failure);
    static const char* const steps[] = {
        "cannot set its standard streams",
        "cannot open the file for its output",
        "cannot enter its working folder",
        "cannot set its file size limit",
        "cannot set its address space limit",
        "cannot turn off the randomised address layout (personality)",
        "cannot drop root's rights",
        "cannot pass on its descriptors",
        "cannot start the test helper",
    };
    std::string why = failure.step >= 0 && failure.step <= STEP_START_HELPER ? steps[failure.step]
                                                                              : "setup failed";
    if (failure.step == STEP_WORKING_FOLDER) why += " " + dir;
    throw std::runtime_error("cannot start " + prog + as_whom + ": " + why + ": " +
                             error_text(failure.error));
  }
  unsigned long peak = 0;
  int exec_error = 0;
  if (timed_out && result.term_signal == SIGKILL) {
    // Killed at the deadline, with the program: the result shows SIGKILL.
    return result;
  }
  if (std::sscanf(helper_report.c_str(), "peak %lu", &peak) == 1) {
    result.peak_rss_kib = static_cast<long>(peak);
  } else if (std::sscanf(helper_report.c_str(), "exec %d", &exec_error) == 1) {
    throw std::runtime_error("cannot start " + prog + as_whom + ": " + error_text(exec_error));
  } else if (result.exit_code == 126 || result.exit_code == 127) {
    // The helper did not get as far as starting the program: the limits
    // leave too little for it to be loaded.
    throw std::runtime_error("cannot start " + prog + as_whom + " with its limits (exit code " +
                             std::to_string(result.exit_code) + ", " +
                             (helper_report.empty() ? std::string("no report") : helper_report) + ")");
  } else {
    throw std::runtime_error("the test helper gave no report for " + prog + " (exit code " +
                             std::to_string(result.exit_code) + ", signal " +
                             std::to_string(result.term_signal) + ")");
  }
  // The program was started, but the loader could not map it and its
  // libraries under the limits (126 and 127 are no exit code of the
  // programs).
  if (result.exit_code == 126 || result.exit_code == 127) {
    throw std::runtime_error("cannot start " + prog + as_whom + " with its limits: " + result.err);
  }
  return result;
}

void make_shared_folder(const fs::path& dir) {
  fs::create_directories(dir);
  if (chmod(dir.c_str(), 01777) != 0) throw std::runtime_error("chmod failed: " + dir.string());
}

void give_to(const fs::path& path, unsigned uid) {
  if (lchown(path.c_str(), uid, uid) != 0) {
    throw std::runtime_error("cannot give " + path.string() + " to another user: " +
                             std::strerror(errno));
  }
}

ScopedTmpfs::ScopedTmpfs(unsigned size_kib) {
  std::string templ = (fs::temp_directory_path() / "toolkit-tmpfs-XXXXXX").string();
  if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
  std::string options = "size=" + std::to_string(size_kib) + "k,mode=0777";
  if (mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) == 0) {
    mounted_ = true;
  } else {
    failure_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
  }
}

ScopedTmpfs::~ScopedTmpfs() {
  if (mounted_) umount2(path_.c_str(), MNT_DETACH);
  std::error_code ec;
  fs::remove_all(path_, ec);
}

}  // namespace testsupport
