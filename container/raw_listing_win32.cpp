// Raw block image candidates on Windows: the system's own directory search
// with the wildcard "*.raw", so the names match as the system matches them
// (letters in either case). Directories are left out.
#include <windows.h>

#include "container/raw_listing.h"

int list_raw_files(const std::string& directory, std::vector<RawListing>& entries) {
  entries.clear();
  std::string pattern = directory;
  if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/') pattern += '\\';
  pattern += "*.raw";
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileExA(pattern.c_str(), FindExInfoBasic, &entry,
                                   FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    // No match at all is an empty listing, not an unreadable directory.
    return GetLastError() == ERROR_FILE_NOT_FOUND ? 1 : 0;
  }
  do {
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    entries.push_back({entry.cFileName, (static_cast<uint64_t>(entry.nFileSizeHigh) << 32) |
                                            entry.nFileSizeLow});
  } while (FindNextFileA(search, &entry));
  const DWORD error = GetLastError();
  FindClose(search);
  return error == ERROR_NO_MORE_FILES ? 1 : 0;
}
