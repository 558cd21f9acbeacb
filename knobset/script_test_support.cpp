/*
 * Helpers for tests that start real scripts: a marker script that records where it ran and leaves
 * one file per running instance, and two pollers that wait, within a fixed bound, for such files
 * to appear.
 */
#include "knobset/script_test_support.h"

#include <chrono>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace launchertest {

namespace {
// Generous bound on how long a started script may take on a loaded machine.
constexpr auto PATIENCE = std::chrono::seconds(60);
constexpr auto POLL = std::chrono::milliseconds(20);
}  // namespace

void write_marker_script(const fs::path& folder, int n) {
  std::ofstream out(folder / (std::to_string(n) + ".bat"), std::ios::binary);
  // The pwd output goes to a temporary file and is renamed into place, so a waiter never sees
  // script-n half written; ": > instance-n-$$" creates an empty file named after the shell's pid,
  // so every instance leaves its own file.
  out << "pwd > script-" << n << ".tmp && mv script-" << n << ".tmp script-" << n << "\n"
      << ": > instance-" << n << "-$$\n";
}

bool wait_for_file(const fs::path& path) {
  const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
  std::error_code ec;
  // The error_code overloads keep a file that is still missing from throwing; an empty file counts
  // as not ready yet.
  while (!(fs::exists(path, ec) && fs::file_size(path, ec) > 0)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(POLL);
  }
  return true;
}

// Returns the number found, which may fall short of count once the deadline has passed, so callers
// compare it with what they expected; rfind with position 0 tests for the prefix.
int wait_for_entries(const fs::path& dir, const std::string& prefix, int count) {
  const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
  for (;;) {
    int found = 0;
    for (const auto& entry : fs::directory_iterator(dir))
      if (entry.path().filename().string().rfind(prefix, 0) == 0) ++found;
    if (found >= count || std::chrono::steady_clock::now() > deadline) return found;
    std::this_thread::sleep_for(POLL);
  }
}

}  // namespace launchertest
