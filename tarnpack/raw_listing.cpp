#include "tarnpack/raw_listing.h"

#include "fileio/dir_search.h"

int list_raw_files(const std::string& directory, std::vector<RawListing>& entries) {
  entries.clear();
  std::vector<std::string> names;
  if (!search_directory(path_in_folder(directory, "*.raw"), &names)) return 0;
  for (const std::string& name : names) {
    // Names are taken relative to the working directory when the directory
    // is that one, so no long path is ever built.
    uint64_t size = 0;
    const EntryKind kind = entry_kind(path_in_folder(directory, name), &size);
    // Only regular files hold raw images: a folder cannot be read, and a
    // pipe or device would block or never end. An entry whose kind cannot
    // be had (a dangling link) is listed, and reading it fails in its turn.
    if (kind == EntryKind::NotAFile) continue;
    entries.push_back({name, size});
  }
  return 1;
}
