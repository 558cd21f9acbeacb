// Whole-file access for Windows. Segment files are opened for reading with
// sharing for reading and writing, so other programs may keep them open
// meanwhile; nothing is locked.
#include <windows.h>

#include <string>

#include "imagebuilder/file_io.h"

namespace {

// Largest count handed to one ReadFile or WriteFile call (a DWORD count).
constexpr uint64_t MAX_CHUNK = 1u << 30;

int fail(FileFault* fault, FileFaultKind kind, int sys_error) {
  fault->kind = kind;
  fault->sys_error = sys_error;
  return 0;
}

// Sorts a failed call's error code into the kinds the report tells apart.
int fail_error(FileFault* fault, DWORD error) {
  const int code = static_cast<int>(error);
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return fail(fault, FAULT_NOT_FOUND, code);
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
    case ERROR_BAD_NETPATH:
      return fail(fault, FAULT_INVALID_NAME, code);
    case ERROR_TOO_MANY_OPEN_FILES:
      return fail(fault, FAULT_TOO_MANY_OPEN, code);
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return fail(fault, FAULT_ACCESS_DENIED, code);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return fail(fault, FAULT_DISK_FULL, code);
    default:
      return fail(fault, FAULT_IO, code);
  }
}

std::string parent_of(const std::string& path) {
  const size_t cut = path.find_last_of("\\/");
  if (cut == std::string::npos) return ".";
  if (cut == 0 || (cut == 2 && path[1] == ':')) return path.substr(0, cut + 1);
  return path.substr(0, cut);
}

// Opens a plain file for reading only. Directories and devices are refused.
int open_plain_for_reading(const std::string& path, HANDLE* file, FileFault* fault) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return fail_error(fault, GetLastError());
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    return fail(fault, FAULT_ACCESS_DENIED, ERROR_ACCESS_DENIED);
  }
  *file = h;
  return 1;
}

int close_checked(HANDLE file, FileFault* fault) {
  if (!CloseHandle(file)) return fail_error(fault, GetLastError());
  return 1;
}

}  // namespace

int plain_file_exists(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) ? 1
                                                                                           : 0;
}

int measure_file(const std::string& path, uint64_t* size, FileFault* fault) {
  HANDLE file = INVALID_HANDLE_VALUE;
  if (!open_plain_for_reading(path, &file, fault)) return 0;
  LARGE_INTEGER length;
  if (!GetFileSizeEx(file, &length)) {
    const DWORD error = GetLastError();
    CloseHandle(file);
    return fail_error(fault, error);
  }
  *size = static_cast<uint64_t>(length.QuadPart);
  return close_checked(file, fault);
}

int read_file_prefix(const std::string& path, uint8_t* dest, uint64_t size, FileFault* fault) {
  HANDLE file = INVALID_HANDLE_VALUE;
  if (!open_plain_for_reading(path, &file, fault)) return 0;
  // Bytes [0, got) of dest hold the file's first got bytes.
  uint64_t got = 0;
  while (got < size) {
    const DWORD want = static_cast<DWORD>(size - got < MAX_CHUNK ? size - got : MAX_CHUNK);
    DWORD n = 0;
    if (!ReadFile(file, dest + got, want, &n, nullptr)) {
      const DWORD error = GetLastError();
      CloseHandle(file);
      return fail_error(fault, error);
    }
    if (n == 0) {
      CloseHandle(file);
      return fail(fault, FAULT_READ_SHORT, 0);
    }
    got += n;
  }
  return close_checked(file, fault);
}

int write_file_replacing(const std::string& path, const uint8_t* data, uint64_t size,
                         FileFault* fault) {
  // An existing file that may not be written to, or a directory, is refused
  // before anything is written.
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)))
    return fail(fault, FAULT_ACCESS_DENIED, ERROR_ACCESS_DENIED);

  const std::string dir = parent_of(path);
  const std::string separator = dir.back() == '\\' || dir.back() == '/' ? "" : "\\";
  std::string temp;
  HANDLE file = INVALID_HANDLE_VALUE;
  for (unsigned attempt = 0; file == INVALID_HANDLE_VALUE; ++attempt) {
    temp = dir + separator + ".quiltor-" + std::to_string(GetCurrentProcessId()) + "-" +
           std::to_string(attempt) + ".tmp";
    file = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (error != ERROR_FILE_EXISTS || attempt >= 1000) return fail_error(fault, error);
    }
  }

  DWORD error = ERROR_SUCCESS;
  bool short_write = false;
  // Bytes [0, done) of data are in the new file.
  uint64_t done = 0;
  while (done < size) {
    const DWORD want = static_cast<DWORD>(size - done < MAX_CHUNK ? size - done : MAX_CHUNK);
    DWORD n = 0;
    if (!WriteFile(file, data + done, want, &n, nullptr)) {
      error = GetLastError();
      break;
    }
    if (n == 0) {
      short_write = true;
      break;
    }
    done += n;
  }
  if (error == ERROR_SUCCESS && !short_write && !FlushFileBuffers(file)) error = GetLastError();
  if (!CloseHandle(file) && error == ERROR_SUCCESS && !short_write) error = GetLastError();
  if (error == ERROR_SUCCESS && !short_write &&
      !MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    error = GetLastError();
  if (error == ERROR_SUCCESS && !short_write) return 1;

  DeleteFileA(temp.c_str());
  if (short_write) return fail(fault, FAULT_DISK_FULL, 0);
  return fail_error(fault, error);
}
