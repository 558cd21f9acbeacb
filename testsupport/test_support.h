// Test helpers: a scratch directory per test, whole-file read and write, and
// running a program with arguments in a directory, capturing its output.
#ifndef TESTSUPPORT_TEST_SUPPORT_H_
#define TESTSUPPORT_TEST_SUPPORT_H_

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

using Bytes = std::vector<uint8_t>;

// One expected result for each platform, where a table row states what
// POSIX systems and what Windows make of one input.
template <typename T>
struct PerPlatform {
  T posix;
  T windows;
  T here() const {
#ifdef _WIN32
    return windows;
#else
    return posix;
#endif
  }
};

// A fresh empty directory under the system's temporary directory, removed
// with everything in it when the object goes away.
class ScopedTempDir {
 public:
  ScopedTempDir();
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const {
    return path_ / name;
  }

 private:
  std::filesystem::path path_;
};

void write_file(const std::filesystem::path& path, const Bytes& data);
void write_file(const std::filesystem::path& path, const std::string& text);
Bytes read_file(const std::filesystem::path& path);
std::string read_text(const std::filesystem::path& path);
// Names of the entries of a directory, sorted.
std::vector<std::string> list_dir(const std::filesystem::path& dir);

struct RunResult {
  int exit_code = -1;  // 0..255, or -1 when the program did not exit normally
  int term_signal = 0;     // the signal that ended it, or 0
  long peak_rss_kib = 0;   // its peak resident memory (POSIX systems)
  std::string out;     // standard output, byte for byte
  std::string err;     // standard error, byte for byte
};

// Runs `program` with `args` (argv[1..]) in working directory `cwd`, with
// `input` on standard input, and waits for it. The program is started with
// an argument vector; nothing passes through a shell.
RunResult run_program(const std::filesystem::path& program,
                      const std::vector<std::string>& args,
                      const std::filesystem::path& cwd,
                      const std::string& input = "");

// Whether the tests can start the build machine's own programs, such as the
// independent archivers used as cross checks: true on POSIX systems; false
// in Windows test programs, which run on a Windows system of their own.
bool host_programs_runnable();

// Deterministic pseudo-random bytes for generated inputs: the top byte of
// each state of Xorshift32 (testsupport/xorshift.h) from `seed`.
Bytes random_bytes(size_t size, uint32_t seed);

}  // namespace testsupport

#endif  // TESTSUPPORT_TEST_SUPPORT_H_
