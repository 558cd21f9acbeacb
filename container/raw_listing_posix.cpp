#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include "container/raw_listing.h"

int list_raw_files(const std::string& directory, std::vector<RawListing>& entries) {
  entries.clear();
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return 0;
  const int dir_fd = dirfd(dir);
  while (const dirent* entry = readdir(dir)) {
    if (fnmatch("*.raw", entry->d_name, 0) != 0) continue;
    // Names are taken relative to the directory itself, so no path is ever
    // built from it, whatever its length.
    struct stat st;
    if (fstatat(dir_fd, entry->d_name, &st, 0) != 0) {
      // Not even its size can be had (a dangling link, no permission): it
      // is listed, and reading it fails in its turn.
      entries.push_back({entry->d_name, 0});
      continue;
    }
    // Only regular files hold raw images: a directory cannot be read, and a
    // pipe or device would block or never end.
    if (!S_ISREG(st.st_mode)) continue;
    entries.push_back({entry->d_name, static_cast<uint64_t>(st.st_size)});
  }
  closedir(dir);
  return 1;
}
