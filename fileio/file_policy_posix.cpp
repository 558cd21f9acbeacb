// The file policy on POSIX systems: open(2) with O_NONBLOCK for inputs,
// O_EXCL temporary files, rename(2) and renameat2(RENAME_NOREPLACE) for
// outputs, sigaction(2) for interruption.
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "fileio/file_policy.h"
#include "fileio/file_policy_internal.h"

namespace {

// Largest count handed to one read or write call.
constexpr size_t MAX_CHUNK = 1u << 30;

volatile sig_atomic_t stop_signal = 0;

// First part of every temporary file's name.
std::string temp_prefix = ".output-";

FileIdentity identity_of(const struct stat& st) {
  FileIdentity id;
  id.device = static_cast<uint64_t>(st.st_dev);
  id.inode = static_cast<uint64_t>(st.st_ino);
  id.known = 1;
  return id;
}

std::string parent_of(const std::string& path) {
  const size_t cut = path.rfind('/');
  if (cut == std::string::npos) return ".";
  if (cut == 0) return "/";
  return path.substr(0, cut);
}

bool is_directory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Sorts a failed call's error number into the kinds the programs tell apart.
FileFailure failure_of(int err, const std::string& path) {
  switch (err) {
    case ENOENT:
      // A missing file in an existing directory, or a missing directory.
      return is_directory(parent_of(path)) ? FileFailure::NotFound : FileFailure::InvalidName;
    case ENOTDIR:
    case ENAMETOOLONG:
      return FileFailure::InvalidName;
    case EMFILE:
    case ENFILE:
      return FileFailure::TooManyOpen;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return FileFailure::AccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return FileFailure::DiskFull;
    case EEXIST:
      return FileFailure::Exists;
    default:
      return FileFailure::Other;
  }
}

template <typename File>
int fail_errno(File& file, int err, const std::string& path) {
  return fail(file, failure_of(err, path), err);
}

// The process's umask, read when a job starts (the call that reads it also
// sets it, so it is set straight back).
mode_t read_umask() {
  const mode_t mask = umask(022);
  umask(mask);
  return mask;
}
mode_t job_umask = read_umask();
mode_t process_umask() { return job_umask; }

// Writes all `size` bytes at `offset`. Returns 0 or an error number.
int write_all_at(int fd, const uint8_t* data, size_t size, uint64_t offset) {
  // Bytes [0, done) are written.
  size_t done = 0;
  while (done < size) {
    const size_t want = size - done < MAX_CHUNK ? size - done : MAX_CHUNK;
    const ssize_t n = pwrite(fd, data + done, want, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) {
      check_interrupted();
      continue;
    }
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;
    done += static_cast<size_t>(n);
  }
  return 0;
}

void close_handle(intptr_t& handle) {
  if (handle >= 0) close(static_cast<int>(handle));
  handle = -1;
}

void on_stop_signal(int signal_number) {
  if (stop_signal == 0) stop_signal = signal_number;
}

}  // namespace

int same_file_name(const std::string& a, const std::string& b) { return a == b ? 1 : 0; }

int identity_of_path(const std::string& path, FileIdentity& id) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return 0;
  id = identity_of(st);
  return 1;
}

void start_job_platform() { job_umask = read_umask(); }

int system_random_bytes(uint8_t* data, size_t size) {
  // Bytes [0, got) are filled.
  size_t got = 0;
  while (got < size) {
    const ssize_t n = getrandom(data + got, size - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 0;
    got += static_cast<size_t>(n);
  }
  return 1;
}

// ---- Inputs ---------------------------------------------------------------

InputFile::~InputFile() { close_input(*this); }

int open_input(InputFile& file, const std::string& path) {
  close_input(file);
  file.failure = FileFailure::None;
  file.error = 0;
  // O_NONBLOCK: opening a FIFO or a device must not wait for a partner.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return fail_errno(file, errno, path);
  struct stat st;
  if (fstat(fd, &st) != 0) {
    const int err = errno;
    close(fd);
    return fail_errno(file, err, path);
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    return fail(file, FileFailure::AccessDenied, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  }
  // Reads from a regular file never wait anyway; clear the flag all the same.
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  file.handle = fd;
  file.size = static_cast<uint64_t>(st.st_size);
  file.id = identity_of(st);
  protect_file(file.id);
  return 1;
}

long read_input(InputFile& file, uint8_t* data, size_t size) {
  if (size > MAX_CHUNK) size = MAX_CHUNK;
  for (;;) {
    const ssize_t n = read(static_cast<int>(file.handle), data, size);
    if (n >= 0) return static_cast<long>(n);
    if (errno == EINTR) {
      check_interrupted();
      continue;
    }
    fail(file, FileFailure::Other, errno);
    return -1;
  }
}

long read_input_at(InputFile& file, uint64_t offset, uint8_t* data, size_t size) {
  if (size > MAX_CHUNK) size = MAX_CHUNK;
  for (;;) {
    const ssize_t n = pread(static_cast<int>(file.handle), data, size, static_cast<off_t>(offset));
    if (n >= 0) return static_cast<long>(n);
    if (errno == EINTR) {
      check_interrupted();
      continue;
    }
    fail(file, FileFailure::Other, errno);
    return -1;
  }
}

void close_input(InputFile& file) { close_handle(file.handle); }

// ---- Outputs --------------------------------------------------------------

int ensure_output_open(OutputFile& file) {
  if (file.handle >= 0) return 1;
  // The temporary file is opened again only if it is still the one made:
  // in a folder others may write to, its name could meanwhile lead
  // elsewhere.
  const int fd = open(file.temp_path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return fail_errno(file, errno, file.temp_path);
  struct stat st;
  if (fstat(fd, &st) != 0 || !same_file(identity_of(st), file.temp_id)) {
    close(fd);
    return fail(file, FileFailure::Other, EIO);
  }
  file.handle = fd;
  return 1;
}

int write_output_bytes_at(OutputFile& file, const uint8_t* data, size_t size, uint64_t offset) {
  if (!ensure_output_open(file)) return 0;
  const int err = write_all_at(static_cast<int>(file.handle), data, size, offset);
  return err == 0 ? 1 : fail_errno(file, err, file.target);
}

void close_output_handle(OutputFile& file) { close_handle(file.handle); }

OutputFile::~OutputFile() { abandon_output(*this); }

namespace {

// Checks `path` as a target of `mode` and fills in file.target and
// file.final_mode. Returns 1, or 0 with the failure set.
//
// The name is what gets replaced, never what it leads to: the new file is
// made beside the name and renamed onto it, so a symbolic link is replaced
// by the file and the file it led to is neither opened nor changed; a hard
// link loses this name only, the file's other names keep the old bytes. In a
// folder others may write to (as /tmp) the name may be another user's: a
// link planted to make a run as root replace a file elsewhere, or a file
// with set-id bits waiting for new bytes. So the new file keeps at most the
// read, write and execute bits of the file it replaces, and only of a file
// the caller owns; any other replaced entry leaves the mode of a new file.
int check_target(OutputFile& file, const std::string& path, OutputMode mode) {
  file.target = path;
  const mode_t new_file_mode = 0666 & ~process_umask();
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) return fail_errno(file, errno, path);
    if (mode == OutputMode::Replace && !is_directory(parent_of(path))) {
      return fail_errno(file, ENOENT, path);
    }
    file.final_mode = new_file_mode;
    return 1;
  }
  // An input of the job, or a link to one, is told as such; a link the user
  // made to an input most likely means that file.
  FileIdentity there;
  if (identity_of_path(path, there) && is_protected(there)) {
    return fail(file, FileFailure::WouldReplaceInput, 0);
  }
  // Anything of that name, a link that leads nowhere included, takes it.
  if (mode == OutputMode::CreateNew) return fail(file, FileFailure::Exists, EEXIST);
  if (S_ISLNK(st.st_mode)) {
    file.final_mode = new_file_mode;
    return 1;
  }
  if (!S_ISREG(st.st_mode)) {
    return fail(file, FileFailure::AccessDenied, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  }
  // A read-only file (no write bit for anyone) is kept, also from root,
  // whom access(2) would let write it.
  if ((st.st_mode & 0222) == 0) return fail(file, FileFailure::AccessDenied, EACCES);
  if (access(path.c_str(), W_OK) != 0) return fail_errno(file, errno, path);
  file.final_mode = st.st_uid == geteuid() ? (st.st_mode & 0777) : new_file_mode;
  return 1;
}

// Creates the temporary file in `dir` ("" for the working directory) under
// a name nobody can guess, so that names squatted by another user in a
// shared folder cannot stop the job. The name is short whatever the
// target's length, so a target name of the longest length the system allows
// still works; it ends in ".tmp", so it never looks like a raw block image
// file or a segment. O_EXCL: an entry of that name, a link included, is
// never opened.
int create_temporary(OutputFile& file, const std::string& dir) {
  const std::string stem = dir.empty() ? std::string() : dir + "/";
  for (int attempt = 0;; ++attempt) {
    std::string name;
    if (!random_temporary_name(temp_prefix, name)) {
      return fail(file, FileFailure::Other, errno != 0 ? errno : EIO);
    }
    const std::string temp = stem + name;
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      struct stat st;
      if (fstat(fd, &st) != 0) {
        const int err = errno;
        close(fd);
        unlink(temp.c_str());
        return fail_errno(file, err, temp);
      }
      file.temp_path = temp;
      file.temp_id = identity_of(st);
      file.handle = fd;
      return 1;
    }
    if (errno != EEXIST || attempt >= TEMPORARY_NAME_ATTEMPTS) {
      return fail_errno(file, errno, file.target.empty() ? temp : file.target);
    }
  }
}

}  // namespace

int open_output(OutputFile& file, const std::string& path, OutputMode mode, size_t buffer_size) {
  abandon_output(file);
  file = OutputFile();
  file.mode = mode;
  if (!check_target(file, path, mode)) return 0;
  // Beside the name given, never beside what a link there leads to.
  const std::string dir = path.find('/') == std::string::npos ? std::string() : parent_of(path);
  if (!create_temporary(file, dir)) return 0;
  if (buffer_size != 0) file.buffer.resize(buffer_size);
  return 1;
}

int open_output_in_directory(OutputFile& file, const std::string& directory, OutputMode mode) {
  abandon_output(file);
  file = OutputFile();
  file.mode = mode;
  return create_temporary(file, directory == "." ? std::string() : directory);
}

int retarget_output(OutputFile& file, const std::string& path) {
  if (file.failure != FileFailure::None) return 0;
  return check_target(file, path, file.mode);
}

int commit_output(OutputFile& file) {
  if (file.temp_path.empty()) return fail(file, FileFailure::Other, EINVAL);
  flush_output(file);
  FileIdentity made;
  if (file.failure == FileFailure::None) {
    // The mode is set through a descriptor of the file made, never by a
    // name that might lead elsewhere by now.
    struct stat st;
    if (ensure_output_open(file)) {
      const int fd = static_cast<int>(file.handle);
      if (fchmod(fd, file.final_mode) == 0 && fstat(fd, &st) == 0) {
        made = identity_of(st);
      } else {
        fail_errno(file, errno, file.target);
      }
    }
  }
  if (file.handle >= 0 && close(static_cast<int>(file.handle)) != 0 && errno != EINTR) {
    fail_errno(file, errno, file.target);
  }
  file.handle = -1;
  FileIdentity there;
  if (file.failure == FileFailure::None && identity_of_path(file.target, there) &&
      is_protected(there)) {
    fail(file, FileFailure::WouldReplaceInput, 0);
  }
  if (file.failure == FileFailure::None) {
    if (file.mode == OutputMode::Replace) {
      if (rename(file.temp_path.c_str(), file.target.c_str()) != 0) {
        fail_errno(file, errno, file.target);
      }
    } else {
      // The check for a free name and the rename are one step.
      if (renameat2(AT_FDCWD, file.temp_path.c_str(), AT_FDCWD, file.target.c_str(),
                    RENAME_NOREPLACE) != 0) {
        if (errno == EINVAL || errno == ENOSYS) {
          // A file system without that rename: link(2) fails on a taken name too.
          if (link(file.temp_path.c_str(), file.target.c_str()) != 0) {
            fail_errno(file, errno, file.target);
          } else {
            unlink(file.temp_path.c_str());
          }
        } else {
          fail_errno(file, errno, file.target);
        }
      }
    }
  }
  if (file.failure != FileFailure::None) {
    abandon_output(file);
    return 0;
  }
  file.temp_path.clear();
  protect_file(made);
  return 1;
}

void abandon_output(OutputFile& file) {
  close_handle(file.handle);
  if (!file.temp_path.empty()) unlink(file.temp_path.c_str());
  file.temp_path.clear();
  file.buffered = 0;
}

// ---- Interruption ---------------------------------------------------------

void install_interrupt_handlers(const char* program) {
  temp_prefix = std::string(".") + program + "-";
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a call that waits returns, and the loop around it checks
  // the flag.
  action.sa_handler = on_stop_signal;
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
  action.sa_handler = SIG_IGN;
  for (int s : {SIGXFSZ, SIGPIPE}) sigaction(s, &action, nullptr);
}

int interrupt_signal() { return stop_signal; }

void check_interrupted() {
  if (stop_signal != 0) throw JobInterrupted{stop_signal};
}

void end_by_signal(int signal_number) {
  std::fflush(stdout);
  std::fflush(stderr);
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal_number);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal_number);
  _exit(128 + signal_number);
}
