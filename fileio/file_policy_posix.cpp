// The file policy's platform part on POSIX systems: open(2) with O_NONBLOCK
// for inputs, O_EXCL temporary files, rename(2) and
// renameat2(RENAME_NOREPLACE) for outputs, sigaction(2) for interruption.
// Every name is walked part by part (fileio/path_walk_posix.h), so a link
// planted by another user in a folder everyone may write to is never
// followed, in whatever part of a name it stands; the calls act on the
// folder the walk opened and the last part of the name.
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "fileio/file_policy.h"
#include "fileio/file_policy_internal.h"
#include "fileio/path_walk_posix.h"
#include "fileio/paths.h"

const int NAME_TAKEN_ERROR = EEXIST;
const int INVALID_CALL_ERROR = EINVAL;

namespace {

// Largest count handed to one read or write call.
constexpr size_t MAX_CHUNK = 1u << 30;

volatile sig_atomic_t stop_signal = 0;

FileIdentity identity_of(const struct stat& st) {
  FileIdentity id;
  id.device = static_cast<uint64_t>(st.st_dev);
  id.inode = static_cast<uint64_t>(st.st_ino);
  id.known = 1;
  return id;
}

// The process's umask, read when a job starts (the call that reads it also
// sets it, so it is set straight back).
mode_t read_umask() {
  const mode_t mask = umask(022);
  umask(mask);
  return mask;
}
mode_t job_umask = read_umask();

// The mode of a new file: 0666 less the umask.
mode_t new_file_mode() { return 0666 & ~job_umask; }

void on_stop_signal(int signal_number) {
  if (stop_signal == 0) stop_signal = signal_number;
}

}  // namespace

const ErrorKind ERROR_KINDS[ERROR_KIND_COUNT] = {
    {FileFailure::NotFound, {ENOENT}},
    {FileFailure::InvalidName, {ENOTDIR, ENAMETOOLONG}},
    {FileFailure::TooManyOpen, {EMFILE, ENFILE}},
    {FileFailure::AccessDenied, {EACCES, EPERM, EROFS, EISDIR, ETXTBSY}},
    {FileFailure::DiskFull, {ENOSPC, EDQUOT, EFBIG}},
    {FileFailure::Exists, {EEXIST}},
};

bool is_folder(const std::string& path) {
  HeldFd fd;
  struct stat st;
  return walk_open(path, O_PATH, fd.receive()) == 0 && fstat(fd.get(), &st) == 0 &&
         S_ISDIR(st.st_mode);
}

int same_file_name(const std::string& a, const std::string& b) { return a == b ? 1 : 0; }

int identity_of_path(const std::string& path, FileIdentity& id) {
  HeldFd fd;
  struct stat st;
  if (walk_open(path, O_PATH, fd.receive()) != 0 || fstat(fd.get(), &st) != 0) return 0;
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
    if (n < 0) return errno;
    if (n == 0) return EIO;
    got += static_cast<size_t>(n);
  }
  return 0;
}

void close_handle(intptr_t& handle) {
  if (handle >= 0) close(static_cast<int>(handle));
  handle = -1;
}

// ---- Inputs ---------------------------------------------------------------

namespace {

// Reads up to `size` bytes, at `offset` when it is not null. Returns the
// number read, or -1 on an error (recorded).
long read_some(InputFile& file, uint8_t* data, size_t size, const uint64_t* offset) {
  if (size > MAX_CHUNK) size = MAX_CHUNK;
  const int fd = static_cast<int>(file.handle);
  for (;;) {
    const ssize_t n = offset == nullptr ? read(fd, data, size)
                                        : pread(fd, data, size, static_cast<off_t>(*offset));
    if (n >= 0) return static_cast<long>(n);
    if (errno == EINTR) {
      check_interrupted();
      continue;
    }
    fail(file, FileFailure::Other, errno);
    return -1;
  }
}

}  // namespace

int open_regular_file(InputFile& file, const std::string& path) {
  // O_NONBLOCK: opening a FIFO or a device must not wait for a partner. A
  // link another user planted in a shared folder, in any part of the name,
  // is refused (EACCES) by the walk.
  int fd;
  const int walked = walk_open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY, &fd);
  if (walked != 0) return fail_system(file, walked, path);
  struct stat st;
  if (fstat(fd, &st) != 0) {
    const int err = errno;
    close(fd);
    return fail_system(file, err, path);
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    return fail(file, FileFailure::AccessDenied, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  }
  // Reads from a regular file never wait anyway; clear the flag all the same.
  const int status_flags = fcntl(fd, F_GETFL);
  if (status_flags >= 0) fcntl(fd, F_SETFL, status_flags & ~O_NONBLOCK);
  file.handle = fd;
  file.size = static_cast<uint64_t>(st.st_size);
  file.id = identity_of(st);
  return 1;
}

long read_input(InputFile& file, uint8_t* data, size_t size) {
  return read_some(file, data, size, nullptr);
}

long read_input_at(InputFile& file, uint64_t offset, uint8_t* data, size_t size) {
  return read_some(file, data, size, &offset);
}

// ---- Outputs --------------------------------------------------------------

// The name is what gets replaced, never what it leads to: the new file is
// made beside the name and renamed onto it, so a symbolic link is replaced
// by the file and the file it led to is neither opened nor changed; a hard
// link loses this name only, the file's other names keep the old bytes. In a
// folder others may write to (as /tmp) the name may be another user's: a
// link planted to make a run as root replace a file elsewhere, or a file
// with set-id bits waiting for new bytes. So the new file keeps at most the
// read, write and execute bits of the file it replaces, and only of a file
// the caller owns; any other replaced entry leaves the mode of a new file.

namespace {

// The folder that holds the last part of a name, as the walk opened it,
// and that last part.
struct Place {
  HeldFd folder;
  std::string name;
};

int walk_place(const std::string& path, Place& place) {
  return walk_to_folder_of(path, place.folder.receive(), &place.name);
}

// The status of the entry `place` names itself, a link not followed.
int entry_status(const Place& place, struct stat* st) {
  return fstatat(place.folder.get(), place.name.c_str(), st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

}  // namespace

int target_is_free(OutputFile& file, OutputMode) {
  Place target;
  struct stat st;
  // A name that is not there is free only in a folder that is.
  int err = walk_place(file.target, target);
  if (err == 0) {
    err = entry_status(target, &st);
    if (err == 0) return 0;
    if (err == ENOENT) {
      file.final_mode = new_file_mode();
      return 1;
    }
  }
  fail_system(file, err, file.target);
  return -1;
}

int name_taken(const std::string& path) {
  Place place;
  struct stat st;
  return walk_place(path, place) == 0 && entry_status(place, &st) == 0 ? 1 : 0;
}

int may_replace(OutputFile& file) {
  Place target;
  struct stat st;
  int err = walk_place(file.target, target);
  if (err == 0) err = entry_status(target, &st);
  if (err != 0) return fail_system(file, err, file.target);
  if (S_ISLNK(st.st_mode)) {
    file.final_mode = new_file_mode();
    return 1;
  }
  if (!S_ISREG(st.st_mode)) {
    return fail(file, FileFailure::AccessDenied, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  }
  // A read-only file (no write bit for anyone) is kept, also from root,
  // whom access(2) would let write it.
  if ((st.st_mode & 0222) == 0) return fail(file, FileFailure::AccessDenied, EACCES);
  if (faccessat(target.folder.get(), target.name.c_str(), W_OK, 0) != 0) {
    return fail_system(file, errno, file.target);
  }
  file.final_mode = st.st_uid == geteuid() ? (st.st_mode & 0777) : new_file_mode();
  return 1;
}

// O_EXCL: an entry of that name, a link included, is never opened.
int create_new_file(OutputFile& file, const std::string& path) {
  Place place;
  const int walked = walk_place(path, place);
  if (walked != 0) return walked;
  const int fd = openat(place.folder.get(), place.name.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    const int err = errno;
    close(fd);
    unlinkat(place.folder.get(), place.name.c_str(), 0);
    return err;
  }
  file.temp_id = identity_of(st);
  file.handle = fd;
  return 0;
}

int ensure_output_open(OutputFile& file) {
  if (file.handle >= 0) return 1;
  // The temporary file is opened again only if it is still the one made:
  // in a folder others may write to, its name could meanwhile lead
  // elsewhere.
  int fd;
  const int err = walk_open(file.temp_path, O_WRONLY, &fd);
  if (err != 0) return fail_system(file, err, file.temp_path);
  struct stat st;
  if (fstat(fd, &st) != 0 || !same_file(identity_of(st), file.temp_id)) {
    close(fd);
    return fail(file, FileFailure::Other, EIO);
  }
  file.handle = fd;
  return 1;
}

int write_all_at(intptr_t handle, const uint8_t* data, size_t size, uint64_t offset) {
  const int fd = static_cast<int>(handle);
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

void finish_temporary(OutputFile& file, FileIdentity& made) {
  if (file.failure == FileFailure::None) {
    // The mode is set through a descriptor of the file made, never by a
    // name that might lead elsewhere by now.
    struct stat st;
    if (ensure_output_open(file)) {
      const int fd = static_cast<int>(file.handle);
      if (fchmod(fd, file.final_mode) == 0 && fstat(fd, &st) == 0) {
        made = identity_of(st);
      } else {
        fail_system(file, errno, file.target);
      }
    }
  }
  if (file.handle >= 0 && close(static_cast<int>(file.handle)) != 0 && errno != EINTR) {
    fail_system(file, errno, file.target);
  }
  file.handle = -1;
}

int rename_into_place(OutputFile& file) {
  Place temp, target;
  int err = walk_place(file.temp_path, temp);
  if (err != 0) return fail_system(file, err, file.temp_path);
  err = walk_place(file.target, target);
  if (err != 0) return fail_system(file, err, file.target);
  // Only the file made is renamed: the walk of its name must have come to
  // it again.
  struct stat st;
  if (entry_status(temp, &st) != 0 || !same_file(identity_of(st), file.temp_id)) {
    return fail(file, FileFailure::Other, EIO);
  }
  const int from = temp.folder.get(), to = target.folder.get();
  const char* from_name = temp.name.c_str();
  const char* to_name = target.name.c_str();
  if (file.mode == OutputMode::Replace) {
    return renameat(from, from_name, to, to_name) == 0 ? 1 : fail_system(file, errno, file.target);
  }
  // The check for a free name and the rename are one step.
  if (renameat2(from, from_name, to, to_name, RENAME_NOREPLACE) == 0) return 1;
  if (errno != EINVAL && errno != ENOSYS) return fail_system(file, errno, file.target);
  // A file system without that rename: link(2) fails on a taken name too.
  if (linkat(from, from_name, to, to_name, 0) != 0) return fail_system(file, errno, file.target);
  unlinkat(from, from_name, 0);
  return 1;
}

void remove_file(const std::string& path) {
  Place place;
  if (walk_place(path, place) == 0) unlinkat(place.folder.get(), place.name.c_str(), 0);
}

// ---- Interruption ---------------------------------------------------------

void install_stop_handlers() {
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
