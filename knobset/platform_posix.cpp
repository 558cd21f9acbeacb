// Program folder and script start on POSIX systems.
//
// A script runs as "/bin/sh <path>": the path is one element of the argument
// vector, so blanks, quotes, "$" or ";" in the program's folder mean nothing
// to any shell. The script must outlive the launcher and must not turn into
// a zombie while the launcher runs, and the launcher keeps no list of what
// it started; so the start is a double fork: an intermediate child spawns
// the shell in a session of its own and exits at once, the launcher reaps
// the intermediate child, and the shell is adopted by the system. Whether the
// shell could be started comes back as the intermediate child's exit status.
#include "knobset/launcher.h"
#include "knobset/platform_services.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

extern char** environ;

const char SCRIPT_PATH_SEPARATOR = '/';

namespace {

const char SHELL[] = "/bin/sh";

std::string error_text(int error) {
  return std::generic_category().message(error);
}

// The file must exist, be readable and be a regular file; the shell started
// later reports nothing back, so these failures are found here. A FIFO, a
// device or a socket is refused by its type before it is opened: opening a
// FIFO for reading waits for a writer, and the window would hang with it.
// The open itself does not wait either (O_NONBLOCK), so an entry that turns
// into a FIFO between the two looks is refused by the second check.
int check_script(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (!S_ISREG(st.st_mode)) return EACCES;
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  int error = 0;
  if (fstat(fd, &st) != 0)
    error = errno;
  else if (S_ISDIR(st.st_mode))
    error = EISDIR;
  else if (!S_ISREG(st.st_mode))
    error = EACCES;
  close(fd);
  return error;
}

}  // namespace

std::string native_user_script_folder() {
  const char* home = getenv("HOME");
  if (home != nullptr && home[0] == '/')
    return user_script_folder_from(getenv("XDG_CONFIG_HOME"), home);
  // Without HOME the home folder is the one the password database names.
  std::vector<char> buffer(16384);
  struct passwd entry;
  struct passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
    return user_script_folder_from(getenv("XDG_CONFIG_HOME"), nullptr);
  return user_script_folder_from(getenv("XDG_CONFIG_HOME"), found->pw_dir);
}

std::string native_program_folder() {
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
  return exe.parent_path().string();
}

std::string native_start_script(const std::string& path) {
  if (int error = check_script(path)) return error_text(error);

  // Everything the children use is prepared here: between fork and exec
  // only async-signal-safe calls are made.
  std::string arg0 = "sh";
  std::string end_of_options = "--";
  std::string script = path;
  char* argv[] = {arg0.data(), end_of_options.data(), script.data(), nullptr};

  posix_spawnattr_t attr;
  if (int error = posix_spawnattr_init(&attr)) return error_text(error);
  // The script starts with default signal handling and nothing blocked,
  // whatever the window toolkit set up for the launcher.
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK |
                                      POSIX_SPAWN_SETSID);

  pid_t child = fork();
  if (child < 0) {
    int error = errno;
    posix_spawnattr_destroy(&attr);
    return error_text(error);
  }
  if (child == 0) {
    pid_t shell;
    int error = posix_spawn(&shell, SHELL, nullptr, &attr, argv, environ);
    _exit(error > 0 && error < 256 ? error : (error ? EIO : 0));
  }
  posix_spawnattr_destroy(&attr);

  int status = 0;
  pid_t waited;
  do {
    waited = waitpid(child, &status, 0);
  } while (waited < 0 && errno == EINTR);
  // With SIGCHLD ignored the system reaps the child itself and its status is
  // lost (ECHILD); the shell was started all the same as far as we know.
  if (waited < 0) return errno == ECHILD ? std::string() : error_text(errno);
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
    return error_text(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return error_text(EINTR);
  return std::string();
}
