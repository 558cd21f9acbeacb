// The file policy's platform part on Windows: CreateFileW with sharing for
// reading and writing, GetFileInformationByHandle for identities (volume
// serial number and file index, so names that differ only in letter case or
// in trailing dots and blanks are seen to be one file), MoveFileExW for the
// rename, and a console control handler for interruption. Names are UTF-8
// and go to the wide-character calls (fileio/win32_names.h), as the
// programs get their arguments. Links are not followed on Windows: the name
// is replaced as it stands.
// rand_s: the C runtime's access to the system's random source.
#define _CRT_RAND_S
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <string>

#include "fileio/file_policy.h"
#include "fileio/file_policy_internal.h"
#include "fileio/win32_names.h"

// create_new_file returns this value for both words Windows uses for a taken name, so callers need
// only one comparison.
const int NAME_TAKEN_ERROR = ERROR_FILE_EXISTS;
const int INVALID_CALL_ERROR = ERROR_INVALID_PARAMETER;

namespace {

// ReadFile and WriteFile take a DWORD count, so each call asks for at most 1 GiB and the size_t
// count always fits the cast. A 3 GiB write in write_all_at becomes three calls.
constexpr DWORD MAX_CHUNK = 1u << 30;

// Stays 0 until on_console_event sets it to 2; interrupt_signal reports it as it stands.
volatile LONG stop_signal = 0;

// Handles are kept as intptr_t in the file records, with -1 meaning none.
HANDLE as_handle(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

// On failure returns 0 and leaves `id` untouched, including its known flag.
int identity_of_handle(HANDLE h, FileIdentity& id) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return 0;
  id.device = info.dwVolumeSerialNumber;
  // The two 32-bit halves of the file index make one number. For example, high 1 and low 2 give
  // 0x100000002.
  id.inode = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  id.known = 1;
  return 1;
}

template <typename File>
int fail_last(File& file, const std::string& path) {
  // GetLastError must be read before any other system call can overwrite it.
  return fail_system(file, static_cast<int>(GetLastError()), path);
}

HANDLE open_for_writing(const std::string& path, DWORD disposition) {
  // Sharing reading, writing and deletion lets other handles keep using the file while this one
  // writes to it.
  return CreateFileW(wide_name(path).c_str(), GENERIC_WRITE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

BOOL WINAPI on_console_event(DWORD event) {
  // TRUE keeps the default handler, which would end the process at once, from running. The
  // compare-exchange sets 2 only from 0, so a later event changes nothing. Any other event returns
  // FALSE and goes on to the next handler.
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
    InterlockedCompareExchange(&stop_signal, 2, 0);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

// A sharing or lock violation counts as denied access, and a missing folder on the way counts as
// an invalid name rather than not found.
const ErrorKind ERROR_KINDS[ERROR_KIND_COUNT] = {
    {FileFailure::NotFound, {ERROR_FILE_NOT_FOUND}},
    {FileFailure::InvalidName,
     {ERROR_PATH_NOT_FOUND, ERROR_INVALID_NAME, ERROR_BAD_PATHNAME, ERROR_INVALID_DRIVE,
      ERROR_FILENAME_EXCED_RANGE, ERROR_DIRECTORY, ERROR_BAD_NETPATH}},
    {FileFailure::TooManyOpen, {ERROR_TOO_MANY_OPEN_FILES}},
    {FileFailure::AccessDenied,
     {ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION, ERROR_WRITE_PROTECT}},
    {FileFailure::DiskFull, {ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL}},
    {FileFailure::Exists, {ERROR_FILE_EXISTS, ERROR_ALREADY_EXISTS}},
};

bool is_folder(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(wide_name(path).c_str());
  // A name whose attributes cannot be read, such as a missing one, is not a folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

int same_file_name(const std::string& a, const std::string& b) {
  // Windows drops trailing dots and blanks from a name's last part and
  // compares letters without regard to case.
  auto trimmed = [](const std::string& s) {
    // Only the end of the whole string is trimmed, which is the last part. For example, "Fw.HDF. "
    // becomes "Fw.HDF", equal to "fw.hdf" when case is ignored.
    size_t n = s.size();
    while (n > 0 && (s[n - 1] == '.' || s[n - 1] == ' ')) --n;
    return s.substr(0, n);
  };
  const std::wstring x = wide_name(trimmed(a)), y = wide_name(trimmed(b));
  if (x.size() != y.size()) return 0;
  return CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, x.data(), static_cast<int>(x.size()),
                        y.data(), static_cast<int>(y.size())) == CSTR_EQUAL
             ? 1
             : 0;
}

int name_taken(const std::string& path) {
  std::error_code ec;
  // symlink_status does not follow a link, so a dangling link still takes the name. An error
  // reading the status gives 0, as a missing name does.
  const std::filesystem::file_status st =
      std::filesystem::symlink_status(std::filesystem::path(wide_name(path)), ec);
  return !ec && st.type() != std::filesystem::file_type::not_found ? 1 : 0;
}

int identity_of_path(const std::string& path, FileIdentity& id) {
  // Access 0 asks only for attributes. FILE_FLAG_BACKUP_SEMANTICS lets folders be opened as well,
  // so they have identities too.
  HANDLE h = CreateFileW(wide_name(path).c_str(), 0,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 0;
  const int ok = identity_of_handle(h, id);
  CloseHandle(h);
  return ok;
}

// Windows needs nothing prepared when a job starts.
void start_job_platform() {}

int system_random_bytes(uint8_t* data, size_t size) {
  // Each rand_s call gives four bytes, and the last chunk may be shorter. For example, size 10
  // copies 4, 4 and then 2 bytes.
  for (size_t i = 0; i < size; i += sizeof(unsigned int)) {
    unsigned int r = 0;
    if (rand_s(&r) != 0) return ERROR_GEN_FAILURE;
    const size_t n = size - i < sizeof r ? size - i : sizeof r;
    std::memcpy(data + i, &r, n);
  }
  return 0;
}

void close_handle(intptr_t& handle) {
  // Resetting to -1 makes a second call do nothing.
  if (handle >= 0) CloseHandle(as_handle(handle));
  handle = -1;
}

// ---- Inputs ---------------------------------------------------------------

int open_regular_file(InputFile& file, const std::string& path) {
  HANDLE h = CreateFileW(wide_name(path).c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return fail_last(file, path);
  LARGE_INTEGER length;
  // Only disk files pass, so pipes, consoles and devices are refused. A folder has already failed
  // in CreateFileW, which is called without backup semantics.
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileSizeEx(h, &length)) {
    CloseHandle(h);
    return fail(file, FileFailure::AccessDenied, ERROR_ACCESS_DENIED);
  }
  file.handle = reinterpret_cast<intptr_t>(h);
  file.size = static_cast<uint64_t>(length.QuadPart);
  // A failed identity is ignored, so the input opens even without one.
  identity_of_handle(h, file.id);
  return 1;
}

long read_input(InputFile& file, uint8_t* data, size_t size) {
  const DWORD want = static_cast<DWORD>(size < MAX_CHUNK ? size : MAX_CHUNK);
  DWORD n = 0;
  if (!ReadFile(as_handle(file.handle), data, want, &n, nullptr)) {
    fail_last(file, std::string());
    return -1;
  }
  // check_interrupted runs only after a successful read.
  check_interrupted();
  return static_cast<long>(n);
}

long read_input_at(InputFile& file, uint64_t offset, uint8_t* data, size_t size) {
  const DWORD want = static_cast<DWORD>(size < MAX_CHUNK ? size : MAX_CHUNK);
  OVERLAPPED at;
  std::memset(&at, 0, sizeof at);
  // For example, offset 0x100000010 gives Offset 0x10 and OffsetHigh 1. ERROR_HANDLE_EOF at or
  // past the end gives 0, not an error.
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD n = 0;
  if (!ReadFile(as_handle(file.handle), data, want, &n, &at)) {
    if (GetLastError() == ERROR_HANDLE_EOF) return 0;
    fail_last(file, std::string());
    return -1;
  }
  return static_cast<long>(n);
}

// ---- Outputs --------------------------------------------------------------

int target_is_free(OutputFile& file, OutputMode) {
  // The mode is ignored. Any failure to read attributes counts as free, not only a missing name.
  return GetFileAttributesW(wide_name(file.target).c_str()) == INVALID_FILE_ATTRIBUTES ? 1 : 0;
}

int may_replace(OutputFile& file) {
  const DWORD attributes = GetFileAttributesW(wide_name(file.target).c_str());
  // Folders and read-only files are refused. A missing target passes.
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))) {
    return fail(file, FileFailure::AccessDenied, ERROR_ACCESS_DENIED);
  }
  return 1;
}

// CREATE_NEW never opens an existing entry.
int create_new_file(OutputFile& file, const std::string& path) {
  // Unlike its neighbours, this returns 0 on success and an error number otherwise.
  HANDLE h = open_for_writing(path, CREATE_NEW);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // Either word for a taken name counts as one.
    return static_cast<int>(error == ERROR_ALREADY_EXISTS ? ERROR_FILE_EXISTS : error);
  }
  file.handle = reinterpret_cast<intptr_t>(h);
  identity_of_handle(h, file.temp_id);
  return 0;
}

int ensure_output_open(OutputFile& file) {
  // A suspended output reopens its temporary file with OPEN_EXISTING, so it is never created
  // again. No seek is needed, because every write gives its own offset.
  if (file.handle >= 0) return 1;
  HANDLE h = open_for_writing(file.temp_path, OPEN_EXISTING);
  if (h == INVALID_HANDLE_VALUE) return fail_last(file, file.temp_path);
  file.handle = reinterpret_cast<intptr_t>(h);
  return 1;
}

int write_all_at(intptr_t handle, const uint8_t* data, size_t size, uint64_t offset) {
  // Bytes [0, done) are written.
  size_t done = 0;
  while (done < size) {
    const DWORD want = static_cast<DWORD>(size - done < MAX_CHUNK ? size - done : MAX_CHUNK);
    OVERLAPPED at;
    std::memset(&at, 0, sizeof at);
    const uint64_t where = offset + done;
    at.Offset = static_cast<DWORD>(where);
    at.OffsetHigh = static_cast<DWORD>(where >> 32);
    DWORD n = 0;
    if (!WriteFile(as_handle(handle), data + done, want, &n, &at)) {
      return static_cast<int>(GetLastError());
    }
    // A write that takes no bytes would loop forever, so it counts as a full disk.
    if (n == 0) return ERROR_DISK_FULL;
    done += n;
  }
  return 0;
}

// The identity is taken from the new name once it is in place.
void finish_temporary(OutputFile& file, FileIdentity&) { close_handle(file.handle); }

int rename_into_place(OutputFile& file) {
  // For CreateNew, flags 0 make an existing target fail, and the error table turns that into
  // Exists.
  const DWORD flags = file.mode == OutputMode::Replace ? MOVEFILE_REPLACE_EXISTING : 0;
  if (MoveFileExW(wide_name(file.temp_path).c_str(), wide_name(file.target).c_str(), flags)) {
    return 1;
  }
  return fail_last(file, file.target);
}

// The result is ignored.
void remove_file(const std::string& path) { DeleteFileW(wide_name(path).c_str()); }

// ---- Interruption ---------------------------------------------------------

void install_stop_handlers() { SetConsoleCtrlHandler(on_console_event, TRUE); }

int interrupt_signal() { return static_cast<int>(stop_signal); }

// The event is ignored; every interruption exits with STATUS_CONTROL_C_EXIT.
void end_by_signal(int) {
  // exit, not ExitProcess: the handlers registered with atexit (the
  // console's code page) still run.
  std::exit(static_cast<int>(STATUS_CONTROL_C_EXIT));
}
