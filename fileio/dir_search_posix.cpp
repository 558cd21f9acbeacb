// The folder listing's platform part on POSIX systems: readdir, names
// compared byte for byte, the status of what a name leads to for an
// entry's kind. Names are walked part by part (fileio/path_walk_posix.h),
// so a link another user planted in a folder everyone may write to is not
// followed to list a folder or to tell an entry's kind.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "fileio/dir_search.h"
#include "fileio/dir_search_internal.h"
#include "fileio/path_walk_posix.h"

FoldedName folded_name(const std::string& name) { return name; }

int list_folder(const std::string& folder, std::vector<std::string>* names) {
  int fd;
  if (walk_open(folder, O_RDONLY | O_DIRECTORY | O_NONBLOCK, &fd) != 0) return 0;
  DIR* d = fdopendir(fd);
  if (d == nullptr) {
    close(fd);
    return 0;
  }
  while (const dirent* e = readdir(d)) names->push_back(e->d_name);
  closedir(d);
  return 1;
}

EntryKind entry_kind(const std::string& path, uint64_t* size) {
  if (size != nullptr) *size = 0;
  HeldFd fd;
  struct stat st;
  const int err = walk_open(path, O_PATH, fd.receive());
  if (err != 0 || fstat(fd.get(), &st) != 0) {
    // Nothing of that name is no entry at all; anything else that is there
    // (a link that leads nowhere, or one that is not followed) is one whose
    // kind cannot be had.
    if (err != ENOENT && err != ENOTDIR) return EntryKind::Unknown;
    HeldFd folder;
    std::string name;
    const bool there = walk_to_folder_of(path, folder.receive(), &name) == 0 &&
                       fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    return there ? EntryKind::Unknown : EntryKind::NotAFile;
  }
  if (!S_ISREG(st.st_mode)) return EntryKind::NotAFile;
  if (size != nullptr) *size = static_cast<uint64_t>(st.st_size);
  return EntryKind::File;
}
