// Whole-file access for POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "imagebuilder/file_io.h"

namespace {

// Largest count handed to one read or write call; the kernel moves at most
// about 2 GiB per call anyway, so bigger transfers take a few calls.
constexpr uint64_t MAX_CHUNK = 1u << 30;

int fail(FileFault* fault, FileFaultKind kind, int sys_error) {
  fault->kind = kind;
  fault->sys_error = sys_error;
  return 0;
}

std::string parent_of(const std::string& path) {
  size_t cut = path.rfind('/');
  if (cut == std::string::npos) return ".";
  if (cut == 0) return "/";
  return path.substr(0, cut);
}

int is_directory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}

// Sorts a failed call's error number into the kinds the report tells apart.
int fail_errno(FileFault* fault, const std::string& path, int err) {
  switch (err) {
    case ENOENT:
      // A missing file in an existing directory, or a missing directory.
      return fail(fault, is_directory(parent_of(path)) ? FAULT_NOT_FOUND : FAULT_INVALID_NAME, err);
    case ENOTDIR:
    case ENAMETOOLONG:
      return fail(fault, FAULT_INVALID_NAME, err);
    case EMFILE:
    case ENFILE:
      return fail(fault, FAULT_TOO_MANY_OPEN, err);
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return fail(fault, FAULT_ACCESS_DENIED, err);
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return fail(fault, FAULT_DISK_FULL, err);
    default:
      return fail(fault, FAULT_IO, err);
  }
}

// Opens a plain file for reading only. O_NONBLOCK keeps a pipe that took a
// segment's name from stalling the open; such entries are refused below.
int open_plain_for_reading(const std::string& path, int* fd_out, struct stat* st,
                           FileFault* fault) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail_errno(fault, path, errno);
  if (fstat(fd, st) != 0) {
    int err = errno;
    close(fd);
    return fail_errno(fault, path, err);
  }
  if (!S_ISREG(st->st_mode)) {
    close(fd);
    return fail(fault, FAULT_ACCESS_DENIED, S_ISDIR(st->st_mode) ? EISDIR : EINVAL);
  }
  *fd_out = fd;
  return 1;
}

int close_checked(int fd, const std::string& path, FileFault* fault) {
  if (close(fd) != 0 && errno != EINTR) return fail_errno(fault, path, errno);
  return 1;
}

}  // namespace

int plain_file_exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? 1 : 0;
}

int measure_file(const std::string& path, uint64_t* size, FileFault* fault) {
  int fd;
  struct stat st;
  if (!open_plain_for_reading(path, &fd, &st, fault)) return 0;
  *size = static_cast<uint64_t>(st.st_size);
  return close_checked(fd, path, fault);
}

int read_file_prefix(const std::string& path, uint8_t* dest, uint64_t size, FileFault* fault) {
  int fd;
  struct stat st;
  if (!open_plain_for_reading(path, &fd, &st, fault)) return 0;
  // Bytes [0, got) of dest hold the file's first got bytes.
  uint64_t got = 0;
  while (got < size) {
    uint64_t want = size - got < MAX_CHUNK ? size - got : MAX_CHUNK;
    ssize_t n = read(fd, dest + got, static_cast<size_t>(want));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int err = errno;
      close(fd);
      if (n == 0) return fail(fault, FAULT_READ_SHORT, 0);
      return fail_errno(fault, path, err);
    }
    got += static_cast<uint64_t>(n);
  }
  return close_checked(fd, path, fault);
}

int write_file_replacing(const std::string& path, const uint8_t* data, uint64_t size,
                         FileFault* fault) {
  // A link to a file stands for that file: replace the file, keep the link.
  std::string target = path;
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = realpath(path.c_str(), nullptr)) {
      target = real;
      std::free(real);
    }
  }

  // An existing file keeps the protection its owner gave it.
  bool existed = false;
  mode_t mode = 0;
  if (stat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return fail(fault, FAULT_ACCESS_DENIED, EISDIR);
    if (access(target.c_str(), W_OK) != 0) return fail_errno(fault, target, errno);
    existed = true;
    mode = st.st_mode & 07777;
  }

  std::string dir = parent_of(target);
  std::string temp;
  int fd = -1;
  for (unsigned attempt = 0; fd < 0; ++attempt) {
    temp = dir + "/.quiltor-" + std::to_string(getpid()) + "-" + std::to_string(attempt) + ".tmp";
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && (errno != EEXIST || attempt >= 1000)) return fail_errno(fault, target, errno);
  }

  int err = 0;
  FileFaultKind kind = FAULT_NONE;
  if (existed) fchmod(fd, mode);  // best effort; the bytes matter more
  // Bytes [0, done) of data are in the new file.
  uint64_t done = 0;
  while (done < size) {
    uint64_t want = size - done < MAX_CHUNK ? size - done : MAX_CHUNK;
    ssize_t n = write(fd, data + done, static_cast<size_t>(want));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      err = errno;
      break;
    }
    if (n == 0) {
      kind = FAULT_DISK_FULL;
      break;
    }
    done += static_cast<uint64_t>(n);
  }
  if (err == 0 && kind == FAULT_NONE && fsync(fd) != 0 && errno != EINVAL) err = errno;
  if (close(fd) != 0 && err == 0 && kind == FAULT_NONE && errno != EINTR) err = errno;
  if (err == 0 && kind == FAULT_NONE && rename(temp.c_str(), target.c_str()) != 0) err = errno;
  if (err == 0 && kind == FAULT_NONE) return 1;

  unlink(temp.c_str());
  if (kind != FAULT_NONE) return fail(fault, kind, 0);
  return fail_errno(fault, target, err);
}
