// Directory search for POSIX systems: readdir plus a case-sensitive
// wildcard match.
#include <dirent.h>

#include <algorithm>

#include "fileio/dir_search.h"

const char PATH_SEPARATOR = '/';

std::string directory_prefix(const std::string& cwd) {
  if (!cwd.empty() && cwd.back() == PATH_SEPARATOR) return cwd;
  return cwd + PATH_SEPARATOR;
}

int wildcard_match(const std::string& pattern, const std::string& name) {
  // Greedy match with one backtrack point: the position after the latest
  // '*' in the pattern and the name position it was last tried against.
  // Earlier stars never need revisiting, so the work is at most
  // pattern length times name length, whatever the pattern holds.
  size_t p = 0, n = 0;
  size_t star_p = std::string::npos, star_n = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star_p = ++p;
      star_n = n;
    } else if (star_p != std::string::npos) {
      // Let the latest '*' swallow one more character and retry.
      p = star_p;
      n = ++star_n;
    } else {
      return 0;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size() ? 1 : 0;
}

int search_directory(const std::string& path_pattern, std::vector<std::string>* names) {
  names->clear();
  size_t cut = path_pattern.rfind(PATH_SEPARATOR);
  std::string dir, pattern;
  if (cut == std::string::npos) {
    dir = ".";
    pattern = path_pattern;
  } else {
    dir = cut == 0 ? std::string(1, PATH_SEPARATOR) : path_pattern.substr(0, cut);
    pattern = path_pattern.substr(cut + 1);
  }
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return 0;
  while (const dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (wildcard_match(pattern, name)) names->push_back(name);
  }
  closedir(d);
  std::sort(names->begin(), names->end());
  return 1;
}
