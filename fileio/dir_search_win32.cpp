// Directory search for Windows: the system's own search (FindFirstFile),
// which matches names without regard to letter case and admits every kind
// of entry asked for here; "\" separates directories. Names are UTF-8
// (fileio/win32_names.h).
#include <windows.h>

#include <algorithm>

#include "fileio/dir_search.h"
#include "fileio/win32_names.h"

const char PATH_SEPARATOR = '\\';

std::string directory_prefix(const std::string& cwd) {
  if (!cwd.empty() && cwd.back() == PATH_SEPARATOR) return cwd;
  return cwd + PATH_SEPARATOR;
}

namespace {

// The text in upper case as the file system compares names: each character
// through the system's upper-case mapping, with no regard to the language.
std::wstring upper_case(const std::string& text) {
  std::wstring wide;
  if (!text.empty()) {
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    wide.resize(static_cast<size_t>(length));
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    CharUpperBuffW(wide.data(), static_cast<DWORD>(wide.size()));
  }
  return wide;
}

}  // namespace

int wildcard_match(const std::string& pattern_text, const std::string& name_text) {
  const std::wstring pattern = upper_case(pattern_text);
  const std::wstring name = upper_case(name_text);
  // Greedy match with one backtrack point: the position after the latest
  // '*' in the pattern and the name position it was last tried against.
  size_t p = 0, n = 0;
  size_t star_p = std::wstring::npos, star_n = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == L'?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == L'*') {
      star_p = ++p;
      star_n = n;
    } else if (star_p != std::wstring::npos) {
      p = star_p;
      n = ++star_n;
    } else {
      return 0;
    }
  }
  while (p < pattern.size() && pattern[p] == L'*') ++p;
  return p == pattern.size() ? 1 : 0;
}

int search_directory(const std::string& path_pattern, std::vector<std::string>* names) {
  names->clear();
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileExW(wide_name(path_pattern).c_str(), FindExInfoBasic, &entry,
                                   FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    // A directory without a match is listed all the same; a missing
    // directory or a refused one is not.
    return GetLastError() == ERROR_FILE_NOT_FOUND ? 1 : 0;
  }
  do {
    const std::string name = utf8_name(entry.cFileName);
    if (name == "." || name == "..") continue;
    names->push_back(name);
  } while (FindNextFileW(search, &entry));
  const DWORD error = GetLastError();
  FindClose(search);
  if (error != ERROR_NO_MORE_FILES) {
    names->clear();
    return 0;
  }
  std::sort(names->begin(), names->end());
  return 1;
}
