#include "fileio/paths.h"

#include <cstdlib>

namespace {

#ifdef _WIN32
constexpr bool DRIVE_LETTERS = true;
#else
constexpr bool DRIVE_LETTERS = false;
#endif

// Length of the drive part ("C:") that begins `path`, or 0.
size_t drive_length(const std::string& path) {
  if (!DRIVE_LETTERS || path.size() < 2 || path[1] != ':') return 0;
  const char c = path[0];
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ? 2 : 0;
}

// Where the name part of `path` begins: after the last separator, or after
// a drive part; 0 when there is no folder part.
size_t name_start(const std::string& path) {
  for (size_t i = path.size(); i > 0; --i) {
    if (is_path_separator(path[i - 1])) return i;
  }
  return drive_length(path);
}

}  // namespace

bool is_path_separator(char c) { return c == '/' || (DRIVE_LETTERS && c == '\\'); }

std::string parent_of(const std::string& path) {
  const size_t start = name_start(path);
  if (start == 0) return ".";
  // The separator that ends the folder part goes, unless the folder is a
  // root: nothing before it but a drive part.
  const size_t drive = drive_length(path);
  if (start == drive) return path.substr(0, drive);
  if (start == drive + 1) return path.substr(0, start);
  return path.substr(0, start - 1);
}

std::string base_name(const std::string& path) { return path.substr(name_start(path)); }

std::string directory_prefix(const std::string& folder) {
  if (!folder.empty() && is_path_separator(folder.back())) return folder;
  return folder + PATH_SEPARATOR;
}

std::string path_in_folder(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder == ".") return name;
  if (drive_length(folder) == folder.size()) return folder + name;
  return directory_prefix(folder) + name;
}

std::string temporary_folder() {
#ifdef _WIN32
  for (const char* name : {"TEMP", "TMP"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return ".";
#else
  const char* value = std::getenv("TMPDIR");
  if (value != nullptr && value[0] == '/') return value;
  return "/tmp";
#endif
}
