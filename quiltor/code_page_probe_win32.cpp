// A test helper run on a console of its own: does the program it starts
// give the console its code page back, whichever way it ends?
//
//   quiltor_code_page_probe PROGRAM enter|ctrl-c
//
// Sets the console's output code page to 437, starts PROGRAM without
// arguments (Quiltor then shows its usage text and waits for Enter, its
// standard input a pipe that stays open), waits until the program has
// switched the console to UTF-8, and then ends the wait: with Enter, or
// with Ctrl-C sent to the console, as a user at the keyboard would (wine
// delivers no Ctrl-Break sent this way). The helper itself takes those events and goes on. Its exit code is
// the console's output code page once the program has ended: 437 when the
// program gave it back. Failures of the helper's own steps give the small
// codes below, none of them a code page.
#include <windows.h>

#include <string>

namespace {

constexpr int PROBE_BAD_ARGUMENTS = 1;
constexpr int PROBE_CANNOT_START = 2;
constexpr int PROBE_NEVER_SWITCHED = 3;
constexpr int PROBE_NEVER_ENDED = 4;
constexpr int PROBE_NO_CONSOLE = 5;

constexpr UINT START_CODE_PAGE = 437;
// Each wait of the helper is bounded: 30 seconds in steps of 10 ms.
constexpr int WAIT_STEPS = 3000;

// The helper stays: only the program it started is to end.
BOOL WINAPI keep_running(DWORD) { return TRUE; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return PROBE_BAD_ARGUMENTS;
  const std::string how = argv[2];
  if (how != "enter" && how != "ctrl-c") return PROBE_BAD_ARGUMENTS;
  if (!SetConsoleOutputCP(START_CODE_PAGE) || GetConsoleOutputCP() != START_CODE_PAGE) {
    return PROBE_NO_CONSOLE;
  }
  SetConsoleCtrlHandler(keep_running, TRUE);

  // The program's standard input: a pipe whose writing end the helper holds.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE input_read, input_write;
  if (!CreatePipe(&input_read, &input_write, &inherit, 0)) return PROBE_CANNOT_START;
  SetHandleInformation(input_write, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = input_read;
  // Its output goes to the console, as for a user at the keyboard.
  HANDLE console = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                               nullptr);
  if (console == INVALID_HANDLE_VALUE) return PROBE_NO_CONSOLE;
  start.hStdOutput = console;
  start.hStdError = console;
  std::string command = "\"" + std::string(argv[1]) + "\"";
  PROCESS_INFORMATION child;
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start,
                      &child)) {
    return PROBE_CANNOT_START;
  }
  CloseHandle(input_read);
  CloseHandle(console);
  CloseHandle(child.hThread);

  int step = 0;
  while (GetConsoleOutputCP() != CP_UTF8) {
    if (++step > WAIT_STEPS || WaitForSingleObject(child.hProcess, 10) == WAIT_OBJECT_0) {
      TerminateProcess(child.hProcess, 1);
      return PROBE_NEVER_SWITCHED;
    }
  }
  if (how == "enter") {
    DWORD written;
    WriteFile(input_write, "\r\n", 2, &written, nullptr);
  } else {
    GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
  }
  if (WaitForSingleObject(child.hProcess, WAIT_STEPS * 10) != WAIT_OBJECT_0) {
    TerminateProcess(child.hProcess, 1);
    return PROBE_NEVER_ENDED;
  }
  CloseHandle(child.hProcess);
  CloseHandle(input_write);
  return static_cast<int>(GetConsoleOutputCP());
}
