// The folder listing and its wildcard matcher, the same on every platform
// over the platform parts of dir_search_internal.h.
#include "fileio/dir_search.h"

#include <algorithm>
#include <utility>

#include "fileio/dir_search_internal.h"

namespace {

// Greedy match with one backtrack point: the position after the latest '*'
// in the pattern and the name position it was last tried against. Earlier
// stars never need revisiting, so the work is at most pattern length times
// name length, whatever the pattern holds.
int match_whole(const FoldedName& pattern, const FoldedName& name) {
  size_t p = 0, n = 0;
  size_t star_p = FoldedName::npos, star_n = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star_p = ++p;
      star_n = n;
    } else if (star_p != FoldedName::npos) {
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

}  // namespace

int wildcard_match(const std::string& pattern, const std::string& name) {
  return match_whole(folded_name(pattern), folded_name(name));
}

int search_directory(const std::string& path_pattern, std::vector<std::string>* names) {
  names->clear();
  std::vector<std::string> all;
  if (!list_folder(parent_of(path_pattern), &all)) return 0;
  const FoldedName pattern = folded_name(base_name(path_pattern));
  for (std::string& name : all) {
    if (name == "." || name == "..") continue;
    if (match_whole(pattern, folded_name(name))) names->push_back(std::move(name));
  }
  std::sort(names->begin(), names->end());
  return 1;
}
