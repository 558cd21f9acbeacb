// The folder listing's platform part on POSIX systems: readdir, names
// compared byte for byte, stat(2) for an entry's kind.
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>

#include "fileio/dir_search.h"
#include "fileio/dir_search_internal.h"

FoldedName folded_name(const std::string& name) { return name; }

int list_folder(const std::string& folder, std::vector<std::string>* names) {
  DIR* d = opendir(folder.c_str());
  if (d == nullptr) return 0;
  while (const dirent* e = readdir(d)) names->push_back(e->d_name);
  closedir(d);
  return 1;
}

EntryKind entry_kind(const std::string& path, uint64_t* size) {
  if (size != nullptr) *size = 0;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    // Nothing of that name is no entry at all; anything else that is there
    // (a link that leads nowhere) is one whose kind cannot be had.
    const bool there = lstat(path.c_str(), &st) == 0 || (errno != ENOENT && errno != ENOTDIR);
    return there ? EntryKind::Unknown : EntryKind::NotAFile;
  }
  if (!S_ISREG(st.st_mode)) return EntryKind::NotAFile;
  if (size != nullptr) *size = static_cast<uint64_t>(st.st_size);
  return EntryKind::File;
}
