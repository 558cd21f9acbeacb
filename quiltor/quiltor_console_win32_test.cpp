// Quiltor's console on Windows: the output code page it sets to UTF-8 goes
// back to what it was on every way out. Run on a console of its own (a
// pseudo console, which a test can make without a window), through the
// helper quiltor_code_page_probe: it sets code page 437, starts Quiltor
// without arguments, waits until Quiltor has switched the console to UTF-8
// and waits for Enter after its usage text, then ends that wait.
//
// The pseudo console calls need the Windows 10 October 2018 headers.
#ifndef NTDDI_VERSION
#define NTDDI_VERSION 0x0A000006
#endif
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0A00
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs `command` on a new pseudo console, reading what it writes there so
// that it never waits on a full pipe. Returns its exit code, or -1 when it
// could not be run or did not end within a minute.
long run_on_own_console(std::string command) {
  SECURITY_ATTRIBUTES plain{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
  HANDLE console_in_read, console_in_write, console_out_read, console_out_write;
  if (!CreatePipe(&console_in_read, &console_in_write, &plain, 0)) return -1;
  if (!CreatePipe(&console_out_read, &console_out_write, &plain, 0)) return -1;
  HPCON console;
  if (FAILED(CreatePseudoConsole(COORD{80, 25}, console_in_read, console_out_write, 0, &console))) {
    return -1;
  }
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> list_bytes(size);
  auto list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_bytes.data());
  InitializeProcThreadAttributeList(list, 1, 0, &size);
  UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE, console, sizeof console,
                            nullptr, nullptr);
  STARTUPINFOEXA start{};
  start.StartupInfo.cb = sizeof start;
  // No standard handles of the test's: the program's are the console's.
  start.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  start.lpAttributeList = list;
  PROCESS_INFORMATION child;
  const BOOL started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE,
                                      EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                                      &start.StartupInfo, &child);
  DeleteProcThreadAttributeList(list);
  CloseHandle(console_in_read);
  CloseHandle(console_out_write);
  long code = -1;
  if (started) {
    CloseHandle(child.hThread);
    // A minute at most, in steps of 20 ms.
    for (int step = 0; step < 3000; ++step) {
      DWORD waiting = 0;
      if (PeekNamedPipe(console_out_read, nullptr, 0, nullptr, &waiting, nullptr) && waiting > 0) {
        std::vector<char> bytes(waiting);
        DWORD got;
        ReadFile(console_out_read, bytes.data(), waiting, &got, nullptr);
      }
      if (WaitForSingleObject(child.hProcess, 20) == WAIT_OBJECT_0) {
        DWORD exit_code;
        if (GetExitCodeProcess(child.hProcess, &exit_code)) code = static_cast<long>(exit_code);
        break;
      }
    }
    if (code < 0) TerminateProcess(child.hProcess, 1);
    CloseHandle(child.hProcess);
  }
  ClosePseudoConsole(console);
  CloseHandle(console_in_write);
  CloseHandle(console_out_read);
  return code;
}

// Enter ends the wait through the end of main; Ctrl-C ends Quiltor through
// the system's default handler, which skips the exit hooks (Ctrl-Break
// takes the same way, but wine does not deliver it to a test): the
// console's code page comes back on both ways.
TEST(QuiltorConsoleWindows, CodePageComesBackOnEveryWayOut) {
  for (const char* how : {"enter", "ctrl-c"}) {
    const std::string command =
        std::string("\"") + CODE_PAGE_PROBE + "\" \"" + QUILTOR_PROGRAM + "\" " + how;
    EXPECT_EQ(run_on_own_console(command), 437) << how;
  }
}

}  // namespace
