// Whole-file access for Quiltor: measuring and reading segment files and
// writing the image. One implementation per platform (file_io_posix.cpp).
// Every function returns 1 on success and 0 on failure, with the kind of
// failure and the system's error number in a FileFault.
#ifndef IMAGEBUILDER_FILE_IO_H_
#define IMAGEBUILDER_FILE_IO_H_

#include <cstdint>
#include <string>

enum FileFaultKind {
  FAULT_NONE,
  FAULT_NOT_FOUND,      // the file doesn't exist
  FAULT_INVALID_NAME,   // the directory the file should be in doesn't exist
  FAULT_TOO_MANY_OPEN,  // no file handle left
  FAULT_ACCESS_DENIED,  // access refused, or not a plain file (a directory)
  FAULT_READ_SHORT,     // fewer bytes in the file than asked for
  FAULT_DISK_FULL,      // fewer bytes written than given: no space left
  FAULT_IO,             // any other system error; see `sys_error`
};

struct FileFault {
  FileFaultKind kind = FAULT_NONE;
  int sys_error = 0;  // the system's error number, 0 when there is none
};

// Returns 1 when `path` names a plain file (after following links), else 0.
// Directories, pipes, devices and sockets are not plain files.
int plain_file_exists(const std::string& path);

// Opens `path` for reading only and stores its length in bytes in `*size`.
int measure_file(const std::string& path, uint64_t* size, FileFault* fault);

// Opens `path` for reading only and reads its first `size` bytes into
// `dest`. Never stores more than `size` bytes, however long the file has
// grown; fails with FAULT_READ_SHORT when the file holds fewer.
// REQUIRES: `dest` has room for `size` bytes.
int read_file_prefix(const std::string& path, uint8_t* dest, uint64_t size, FileFault* fault);

// Writes `size` bytes from `data` as the file `path`, replacing any file of
// that name only once all bytes are written: they go to a new file beside
// it, which is then renamed over `path`. On failure that new file is
// removed and an earlier file `path` stays as it was. A replaced file keeps
// its permission bits; when `path` is a link to a file, the file the link
// points at is replaced. An existing `path` that may not be written to, or
// that is a directory, gives FAULT_ACCESS_DENIED.
int write_file_replacing(const std::string& path, const uint8_t* data, uint64_t size,
                         FileFault* fault);

#endif  // IMAGEBUILDER_FILE_IO_H_
