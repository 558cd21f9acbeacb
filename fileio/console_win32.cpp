// In the Windows C runtime's default text mode every "\n" written goes out
// as "\r\n", so "\r\n" would become "\r\r\n": both streams go to binary.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>

#include "fileio/console.h"
#include "fileio/win32_names.h"

namespace {

// The console's output code page before the program set UTF-8; 0 when it
// was left alone.
UINT earlier_output_code_page = 0;

void restore_output_code_page() {
  if (earlier_output_code_page != 0) SetConsoleOutputCP(earlier_output_code_page);
}

// Ctrl-C, Ctrl-Break or a closing console window that no handler of the
// program takes (Quiltor waiting for Enter after its usage text): the
// system's default handler then ends the process at once, past the exit
// hooks, so the code page goes back here first. A handler installed later,
// as the jobs' stop handler, is asked before this one; where it takes the
// event, the program ends through exit() and the hook above.
BOOL WINAPI restore_before_default_handler(DWORD) {
  restore_output_code_page();
  return FALSE;  // on to the default handler, which ends the process
}

}  // namespace

void set_binary_console() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  // Names are UTF-8 (fileio/win32_names.h); a console window shows them as
  // such while the program runs, and gets its own code page back after, on
  // every way out: the end of main or exit(), and Ctrl-C or Ctrl-Break that
  // ends the program through the system's default handler.
  const UINT now = GetConsoleOutputCP();
  if (now != 0 && now != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
    earlier_output_code_page = now;
    std::atexit(restore_output_code_page);
    SetConsoleCtrlHandler(restore_before_default_handler, TRUE);
  }
}

std::vector<std::string> console_arguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) {
    // No memory for the wide arguments: the C runtime's own, as they came.
    if (argc < 1) return {};
    return std::vector<std::string>(argv + 1, argv + argc);
  }
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(utf8_name(wide[i]));
  LocalFree(wide);
  return args;
}
