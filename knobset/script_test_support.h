// Helpers for the launcher's tests: scripts that leave marker files, a
// current directory for the duration of a test, and waiting for a marker.
#ifndef KNOBSET_SCRIPT_TEST_SUPPORT_H_
#define KNOBSET_SCRIPT_TEST_SUPPORT_H_

#include <filesystem>
#include <string>

namespace launchertest {

// A folder name with blanks and characters that mean something to a shell;
// a launcher that let a shell parse the script path would create files
// named "injected" or "substituted", or fail to find the script.
constexpr const char* AWKWARD_FOLDER =
    "scripts with blanks; touch injected $(touch substituted) `touch tick` 'q\" $HOME &";

// Makes the current directory `dir` until the object goes away.
class CurrentDirectory {
 public:
  explicit CurrentDirectory(const std::filesystem::path& dir)
      : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~CurrentDirectory() { std::filesystem::current_path(saved_); }
  CurrentDirectory(const CurrentDirectory&) = delete;
  CurrentDirectory& operator=(const CurrentDirectory&) = delete;

 private:
  std::filesystem::path saved_;
};

// Writes script `n`.bat into `folder`. When run, it writes its working
// directory into "script-<n>" in that directory and leaves an empty file
// "instance-<n>-<process id>".
void write_marker_script(const std::filesystem::path& folder, int n);

// Waits until `path` exists and is not empty (a script writes its markers
// and exits on its own; the wait only bounds a broken run). Returns whether
// it appeared.
bool wait_for_file(const std::filesystem::path& path);

// Waits until `dir` holds at least `count` entries whose names start with
// `prefix`; returns how many there are.
int wait_for_entries(const std::filesystem::path& dir, const std::string& prefix, int count);

}  // namespace launchertest

#endif  // KNOBSET_SCRIPT_TEST_SUPPORT_H_
