// Running a program under conditions that make its file operations fail:
// without the rights of the super-user, with a cap on the size of the files
// it writes, or in a small file system that fills up.
#ifndef TESTSUPPORT_RESTRICTED_RUN_H_
#define TESTSUPPORT_RESTRICTED_RUN_H_

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/test_support.h"

namespace testsupport {

struct RunLimits {
  // Run as the unprivileged user "nobody" (uid and gid 65534) when the test
  // runs as root, so that permission bits apply to the program; an ordinary
  // user is subject to them already. The test makes the directories the
  // program needs accessible to that user.
  bool unprivileged = false;
  // When not 0, the largest file size in bytes the program may write
  // (RLIMIT_FSIZE); a write beyond it fails with EFBIG instead of ending
  // the program, as a write to a full disk fails.
  uint64_t file_size_limit = 0;
  // With a file size limit: the program's SIGXFSZ is ignored (as if the
  // program did so) unless this is false, when it keeps the default action
  // that a shell's `ulimit -f` leaves, ending the program unless the
  // program ignores the signal itself.
  bool ignore_file_size_signal = true;
  // When not 0, the largest address space in bytes (RLIMIT_AS), as
  // `ulimit -v` sets it: allocations beyond it fail.
  uint64_t address_space_limit = 0;
  // Start the program at the same addresses on every run, without the
  // randomised layout, so that its peak resident memory is the same from
  // run to run: the kernel maps a program's library pages in aligned
  // windows around each page it touches, and where a randomised layout puts
  // a library decides how many of its pages become resident (up to a few
  // hundred KiB apart). A system that refuses fails the run's start.
  bool fixed_layout = false;
  // When not 0, the program is killed after this many seconds (its result
  // then shows SIGKILL), so that a program that hangs fails the test
  // instead of stopping the test run.
  unsigned timeout_seconds = 0;
  // When not empty, the program's standard output or standard error goes
  // to this file (opened for writing, as a shell's `> file` would) instead
  // of being collected; "/dev/full" makes every write to it fail.
  std::string stdout_file;
  std::string stderr_file;
};

// As run_program, with `limits` applied to the program only. The result's
// peak_rss_kib is the program's own: it is started from a small helper
// process, not forked from the test, whose resident pages the kernel would
// count into the program's peak.
RunResult run_program_limited(const std::filesystem::path& program,
                              const std::vector<std::string>& args,
                              const std::filesystem::path& cwd, const RunLimits& limits,
                              const std::string& input = "");

// Whether the tests run with the rights of the super-user.
bool running_as_root();

// Two-user tests: files that another user plants in a folder everyone may
// write to. They need root, who alone can make files for another user;
// as anyone else these helpers fail and the tests skip.

// The other user: "nobody" (uid and gid 65534).
constexpr unsigned OTHER_USER = 65534;
// A third user, the other user's neighbour, who owns a file elsewhere.
constexpr unsigned NEIGHBOUR_USER = 65533;

// Makes `dir` a shared folder as /tmp is: everyone may write to it, only
// an entry's owner may remove it (mode 1777).
void make_shared_folder(const std::filesystem::path& dir);

// Gives `path` to user and group `uid`; a link itself, not what it leads to.
void give_to(const std::filesystem::path& path, unsigned uid);

// A small tmpfs file system of `size_kib` KiB mounted on a fresh directory,
// unmounted and removed when the object goes away. Mounting needs the
// super-user's rights; mounted() tells whether it worked and why not.
class ScopedTmpfs {
 public:
  explicit ScopedTmpfs(unsigned size_kib);
  ~ScopedTmpfs();
  ScopedTmpfs(const ScopedTmpfs&) = delete;
  ScopedTmpfs& operator=(const ScopedTmpfs&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& failure() const { return failure_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  bool mounted_ = false;
  std::string failure_;
};

}  // namespace testsupport

#endif  // TESTSUPPORT_RESTRICTED_RUN_H_
