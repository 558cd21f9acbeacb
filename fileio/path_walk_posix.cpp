// Names walked part by part (path_walk_posix.h): openat(2) with O_PATH and
// O_NOFOLLOW for every part, readlinkat(2) on a link's own descriptor.
#include "fileio/path_walk_posix.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "fileio/paths.h"

namespace {

// Links followed in one walk before it gives up, as the system does.
constexpr int MAX_LINKS = 40;

// The parts still to walk, the next one last. Empty parts and "." change
// nothing and are left out.
using Parts = std::vector<std::string>;

void push_parts(Parts& parts, const std::string& path) {
  // Parts of `path` from its end, so that its first part ends up last.
  size_t end = path.size();
  while (end > 0) {
    size_t start = path.rfind('/', end - 1);
    start = start == std::string::npos ? 0 : start + 1;
    if (end > start) {
      std::string part = path.substr(start, end - start);
      if (part != ".") parts.push_back(std::move(part));
    }
    if (start == 0) break;
    end = start - 1;
  }
}

// A folder of the walk: AT_FDCWD stands for the working folder, which the
// process holds anyway, and is never closed.
void close_folder(int dir) {
  if (dir >= 0) close(dir);
}

// The folder a name is walked from: "/" for an absolute one, else the
// working folder.
int open_start(const std::string& path, int* dir) {
  if (path.empty() || path[0] != '/') {
    *dir = AT_FDCWD;
    return 0;
  }
  *dir = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  return *dir < 0 ? errno : 0;
}

// Whether the link `link` (its own status) in the folder `dir` may be
// followed by the rule of path_walk_posix.h.
bool may_follow(int dir, const struct stat& link) {
  if (link.st_uid == geteuid()) return true;
  struct stat folder;
  if (fstatat(dir, "", &folder, AT_EMPTY_PATH) != 0) return false;
  const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
  return !shared || folder.st_uid == link.st_uid;
}

// Reads the link opened as `link` (O_PATH, not followed) in the folder
// `dir`, if the rule lets it be followed and the walk has links left.
// Returns 0 with its text in `target`, or an error number.
int read_link(int dir, int link, const struct stat& st, int& links, std::string* target) {
  if (++links > MAX_LINKS) return ELOOP;
  if (!may_follow(dir, st)) return EACCES;
  char text[PATH_MAX];
  // The empty name reads the link the descriptor holds, nothing looked up.
  const ssize_t n = readlinkat(link, "", text, sizeof text);
  if (n < 0) return errno;
  if (static_cast<size_t>(n) >= sizeof text) return ENAMETOOLONG;
  if (n == 0) return ENOENT;
  target->assign(text, static_cast<size_t>(n));
  return 0;
}

// Walks `parts` from the folder `*dir` (owned, replaced as the walk goes),
// each part a folder or a link that leads to one. Returns 0 with `*dir` the
// last folder, or an error number with `*dir` closed.
int walk_parts(int* dir, Parts& parts, int& links) {
  while (!parts.empty()) {
    const std::string part = std::move(parts.back());
    parts.pop_back();
    const int next = openat(*dir, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    int err = next < 0 ? errno : (fstat(next, &st) != 0 ? errno : 0);
    if (err == 0 && S_ISDIR(st.st_mode)) {
      close_folder(*dir);
      *dir = next;
      continue;
    }
    std::string target;
    if (err == 0) err = S_ISLNK(st.st_mode) ? read_link(*dir, next, st, links, &target) : ENOTDIR;
    if (next >= 0) close(next);
    if (err == 0 && target[0] == '/') {
      close_folder(*dir);
      err = open_start(target, dir);
      if (err != 0) return err;
    }
    if (err != 0) {
      close_folder(*dir);
      *dir = -1;
      return err;
    }
    push_parts(parts, target);
  }
  return 0;
}

// Opens the folder part of `path` from `*dir` (owned; "/" taken for an
// absolute path) and sets `name` to its last part.
int walk_folder_part(const std::string& path, int* dir, int& links, std::string* name) {
  if (!path.empty() && path[0] == '/') {
    close_folder(*dir);
    const int err = open_start(path, dir);
    if (err != 0) return err;
  }
  *name = base_name(path);
  if (name->empty()) *name = ".";
  Parts parts;
  push_parts(parts, parent_of(path));
  return walk_parts(dir, parts, links);
}

}  // namespace

HeldFd::~HeldFd() {
  if (fd_ >= 0) close(fd_);
}

int HeldFd::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

int walk_to_folder_of(const std::string& path, int* folder, std::string* name) {
  *folder = -1;
  if (path.empty()) return ENOENT;
  // From the working folder; walk_folder_part starts at "/" for an
  // absolute name.
  int dir = AT_FDCWD;
  int links = 0;
  const int err = walk_folder_part(path, &dir, links, name);
  if (err != 0) return err;
  *folder = dir;
  return 0;
}

int walk_open(const std::string& path, int flags, int* fd) {
  *fd = -1;
  std::string name;
  int dir;
  int err = walk_to_folder_of(path, &dir, &name);
  if (err != 0) return err;
  flags |= O_NOFOLLOW | O_CLOEXEC;
  int links = 0;
  for (;;) {
    // The last part, never followed by the system itself: a link there
    // fails to open (or, with O_PATH, opens as the link) and is walked here.
    const int opened = openat(dir, name.c_str(), flags);
    err = opened < 0 ? errno : 0;
    int link = -1;
    if (opened >= 0 && !(flags & O_PATH)) {
      close_folder(dir);
      *fd = opened;
      return 0;
    }
    struct stat st;
    if (opened >= 0) {
      if (fstat(opened, &st) != 0 || !S_ISLNK(st.st_mode)) {
        close_folder(dir);
        *fd = opened;
        return 0;
      }
      link = opened;
    } else {
      // What the flags make of a link is ELOOP, or ENOTDIR with
      // O_DIRECTORY; then the entry tells whether it is one.
      link = err == ELOOP || err == ENOTDIR
                 ? openat(dir, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC)
                 : -1;
      if (link < 0 || fstat(link, &st) != 0 || !S_ISLNK(st.st_mode)) {
        if (link >= 0) close(link);
        close_folder(dir);
        return err;
      }
    }
    std::string target;
    err = read_link(dir, link, st, links, &target);
    close(link);
    if (err == 0) err = walk_folder_part(target, &dir, links, &name);
    else close_folder(dir);
    if (err != 0) return err;
  }
}
