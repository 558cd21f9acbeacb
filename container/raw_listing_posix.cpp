#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include "container/raw_listing.h"

int list_raw_files(const std::string& directory, std::vector<std::string>& names) {
  names.clear();
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return 0;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (fnmatch("*.raw", name.c_str(), 0) != 0) continue;
    struct stat st;
    const std::string path = directory + "/" + name;
    // Only regular files hold raw images: a directory cannot be read, and a
    // pipe or device would block or never end.
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) continue;
    names.push_back(name);
  }
  closedir(dir);
  return 1;
}
