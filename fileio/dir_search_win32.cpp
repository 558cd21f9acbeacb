// The folder listing's platform part on Windows: the system's search over
// every name of a folder, letters compared in upper case as the file
// system compares names, the entry's attributes for its kind. Names are
// UTF-8 (fileio/win32_names.h).
#include <windows.h>

#include "fileio/dir_search.h"
#include "fileio/dir_search_internal.h"
#include "fileio/win32_names.h"

FoldedName folded_name(const std::string& name) {
  // Each character through the system's upper-case mapping, with no regard
  // to the language.
  std::wstring wide = wide_name(name);
  if (!wide.empty()) CharUpperBuffW(wide.data(), static_cast<DWORD>(wide.size()));
  return wide;
}

int list_folder(const std::string& folder, std::vector<std::string>* names) {
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileExW(wide_name(path_in_folder(folder, "*")).c_str(), FindExInfoBasic,
                                   &entry, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    // A folder without a single entry (a drive's root) is listed all the
    // same; a missing folder or a refused one is not.
    return GetLastError() == ERROR_FILE_NOT_FOUND ? 1 : 0;
  }
  do {
    names->push_back(utf8_name(entry.cFileName));
  } while (FindNextFileW(search, &entry));
  const DWORD error = GetLastError();
  FindClose(search);
  return error == ERROR_NO_MORE_FILES ? 1 : 0;
}

EntryKind entry_kind(const std::string& path, uint64_t* size) {
  if (size != nullptr) *size = 0;
  const std::wstring wide = wide_name(path);
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) {
    // Nothing of that name is no entry at all; an entry the system will not
    // describe is one whose kind cannot be had.
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? EntryKind::NotAFile
                                                                          : EntryKind::Unknown;
  }
  DWORD attributes = data.dwFileAttributes;
  uint64_t length = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    // A link: the attributes above are its own; those of what it leads to
    // count, as on POSIX systems.
    HANDLE h = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return EntryKind::Unknown;
    BY_HANDLE_FILE_INFORMATION info;
    const BOOL known = GetFileInformationByHandle(h, &info);
    CloseHandle(h);
    if (!known) return EntryKind::Unknown;
    attributes = info.dwFileAttributes;
    length = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  }
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) return EntryKind::NotAFile;
  if (size != nullptr) *size = length;
  return EntryKind::File;
}
