#include "testsupport/restricted_run.h"
#include "testsupport/posix_run.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace testsupport {
namespace fs = std::filesystem;

namespace {

constexpr uid_t NOBODY = 65534;

}  // namespace

bool running_as_root() { return geteuid() == 0; }

RunResult run_program_limited(const fs::path& program, const std::vector<std::string>& args,
                              const fs::path& cwd, const RunLimits& limits,
                              const std::string& input) {
  ScratchStreams streams = open_scratch_streams(input);

  // Everything the child needs is prepared before the fork: after it, the
  // child makes only system calls.
  std::string prog = fs::absolute(program).string();
  std::string dir = cwd.string();
  std::vector<std::string> argv_store;
  argv_store.push_back(prog);
  argv_store.insert(argv_store.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_store) argv.push_back(a.data());
  argv.push_back(nullptr);
  bool drop_rights = limits.unprivileged && running_as_root();
  const char* stdout_name = limits.stdout_file.empty() ? nullptr : limits.stdout_file.c_str();
  const char* stderr_name = limits.stderr_file.empty() ? nullptr : limits.stderr_file.c_str();

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (dup2(streams.in, 0) < 0 || dup2(streams.out, 1) < 0 || dup2(streams.err, 2) < 0) _exit(126);
    for (int fd : {1, 2}) {
      const char* name = fd == 1 ? stdout_name : stderr_name;
      if (name == nullptr) continue;
      const int to = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0666);
      if (to < 0 || dup2(to, fd) < 0) _exit(126);
      close(to);
    }
    if (chdir(dir.c_str()) != 0) _exit(126);
    if (limits.file_size_limit != 0) {
      struct sigaction action {};
      action.sa_handler = limits.ignore_file_size_signal ? SIG_IGN : SIG_DFL;
      sigaction(SIGXFSZ, &action, nullptr);
      struct rlimit cap = {limits.file_size_limit, limits.file_size_limit};
      if (setrlimit(RLIMIT_FSIZE, &cap) != 0) _exit(126);
    }
    if (limits.address_space_limit != 0) {
      struct rlimit cap = {limits.address_space_limit, limits.address_space_limit};
      if (setrlimit(RLIMIT_AS, &cap) != 0) _exit(126);
    }
    if (drop_rights) {
      if (setgroups(0, nullptr) != 0 || setgid(NOBODY) != 0 || setuid(NOBODY) != 0) _exit(126);
    }
    execv(prog.c_str(), argv.data());
    _exit(127);
  }
  if (limits.timeout_seconds != 0) {
    // Polls for the end, leaving the child to be collected by finish_run; a
    // program still running at the deadline is killed.
    const unsigned ticks = limits.timeout_seconds * 100;
    for (unsigned tick = 0;; ++tick) {
      siginfo_t info{};
      waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
      if (info.si_pid == pid) break;
      if (tick == ticks) {
        kill(pid, SIGKILL);
        break;
      }
      usleep(10000);
    }
  }
  RunResult result = finish_run(pid, streams);
  if (result.exit_code == 126 || result.exit_code == 127)
    throw std::runtime_error("cannot start " + prog + " with its limits");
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
