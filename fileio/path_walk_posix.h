// Names walked part by part on POSIX systems, for the file policy and the
// folder listing.
//
// The programs run as root in folders others may write to (as /tmp). A link
// that another user planted there could lead a name through a folder only
// root may enter, in any part of the name, not just the last: root would
// then read a file only root may read, or write where that user reads. So
// no name is handed to the system whole. Each part is opened on its own,
// relative to the folder opened before it and without following a link
// (O_NOFOLLOW), and a link met on the way is read through its own handle
// and walked in its place only when the rule below allows it. Every check is
// made on what was opened, never on a name looked up again later, so
// nothing can be swapped in between.
//
// The rule for links, the one the system itself keeps where its
// protected_symlinks setting is on (and kept here also where it is off): a
// link in a folder that everyone may write to and only owners may remove
// from (mode 1777) is followed only when its owner is the caller or the
// folder's owner. Any other link is followed as the system would follow it.
// A refused link gives EACCES, as the system's own refusal does.
//
// Folders are held as O_PATH descriptors: they give no right to read, and
// every call made relative to one checks the caller's rights as a walk of
// the whole name would.
#ifndef FILEIO_PATH_WALK_POSIX_H_
#define FILEIO_PATH_WALK_POSIX_H_

#include <string>

// Opens the folder in which the last part of `path` is looked up (see
// parent_of), every link on the way walked by the rule above, and gives that
// last part in `name` ("." where `path` ends in a separator, so that it
// names the folder itself). `folder` receives an O_PATH descriptor for the
// caller to close, or AT_FDCWD for the working folder (which is not to be
// closed; HeldFd knows). Returns 0, or the system's error number.
int walk_to_folder_of(const std::string& path, int* folder, std::string* name);

// Opens what `path` leads to with the open(2) `flags` (O_CLOEXEC and
// O_NOFOLLOW are added), every link on the way and in the last part walked
// by the rule above. With O_PATH in `flags`, what is opened is never a link.
// `fd` receives the descriptor. Returns 0, or the system's error number.
int walk_open(const std::string& path, int flags, int* fd);

// A descriptor that is closed when it goes away (AT_FDCWD, -1 and other
// negative values are not closed).
class HeldFd {
 public:
  HeldFd() = default;
  ~HeldFd();
  HeldFd(const HeldFd&) = delete;
  HeldFd& operator=(const HeldFd&) = delete;
  int* receive() { return &fd_; }
  int get() const { return fd_; }
  // Hands the descriptor over; the caller closes it.
  int release();

 private:
  int fd_ = -1;
};

#endif  // FILEIO_PATH_WALK_POSIX_H_
