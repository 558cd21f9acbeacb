// Scratch directories and program runs on Windows.
#include "testsupport/test_support.h"

#include <windows.h>

#include <random>
#include <stdexcept>

namespace testsupport {
namespace fs = std::filesystem;

ScopedTempDir::ScopedTempDir() {
  // The process id and a running count keep every name of this process new:
  // a directory just removed may still be held by a program that ran in it.
  static unsigned count = 0;
  std::random_device seed;
  std::mt19937 pick(seed());
  const fs::path base = fs::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = base / ("toolkit-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                                 std::to_string(++count) + "-" + std::to_string(pick() % 100000u));
    // CreateDirectoryW fails when the name is taken, so the directory is ours.
    if (CreateDirectoryW(candidate.c_str(), nullptr)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a scratch directory");
}

namespace {

// One argument quoted so that the child's C runtime splits it back out
// unchanged: backslashes are literal except before a double quote.
std::wstring quote_argument(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') out.append(backslashes * 2 + 1, L'\\');
    else out.append(backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, L'\\');
  out.push_back(L'"');
  return out;
}

// An unnamed-looking scratch file: created in the temporary directory,
// inheritable, and deleted by the system when its last handle closes.
HANDLE scratch_file() {
  static unsigned counter = 0;
  std::random_device seed;
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path name = fs::temp_directory_path() /
                    ("toolkit-run-" + std::to_string(seed()) + "-" + std::to_string(++counter));
    HANDLE h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                           CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                           nullptr);
    if (h != INVALID_HANDLE_VALUE) return h;
  }
  throw std::runtime_error("cannot create a scratch file");
}

void rewind(HANDLE h) {
  LARGE_INTEGER zero{};
  SetFilePointerEx(h, zero, nullptr, FILE_BEGIN);
}

std::string slurp_handle(HANDLE h) {
  std::string s;
  rewind(h);
  char buf[65536];
  DWORD n = 0;
  while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) s.append(buf, n);
  return s;
}

struct OwnedHandle {
  HANDLE h;
  ~OwnedHandle() { CloseHandle(h); }
};

}  // namespace

RunResult run_program(const fs::path& program, const std::vector<std::string>& args,
                      const fs::path& cwd, const std::string& input) {
  OwnedHandle in{scratch_file()}, out{scratch_file()}, err{scratch_file()};
  DWORD written = 0;
  if (!input.empty() &&
      (!WriteFile(in.h, input.data(), static_cast<DWORD>(input.size()), &written, nullptr) ||
       written != input.size()))
    throw std::runtime_error("cannot stage standard input");
  rewind(in.h);

  const fs::path prog = fs::absolute(program);
  std::wstring command_line = quote_argument(prog.wstring());
  // Arguments are UTF-8, as the test sources are.
  for (const std::string& a : args) command_line += L" " + quote_argument(fs::u8path(a).wstring());

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in.h;
  startup.hStdOutput = out.h;
  startup.hStdError = err.h;
  PROCESS_INFORMATION process{};
  const fs::path dir = fs::absolute(cwd);
  if (!CreateProcessW(prog.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                      CREATE_NO_WINDOW, nullptr, dir.c_str(), &startup, &process))
    throw std::runtime_error("cannot start " + prog.string());
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);

  RunResult result;
  // A process ended by an exception (access violation and the like) exits
  // with its status code, 0xC0000000 and up: not a normal end.
  // Otherwise Windows keeps all 32 bits of the exit code (exit(-2) is
  // 0xFFFFFFFE); the low 8 bits are what a POSIX parent sees, and what the
  // tests compare.
  const bool exception_status = (code & 0xF0000000u) == 0xC0000000u;
  result.exit_code = exception_status ? -1 : static_cast<int>(code & 0xFFu);
  result.out = slurp_handle(out.h);
  result.err = slurp_handle(err.h);
  return result;
}

bool host_programs_runnable() { return false; }

}  // namespace testsupport
