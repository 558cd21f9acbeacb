// Windows hands a program its command line as one text; the C runtime's own
// splitting treats a backslash before a quote as an escape, which the
// program's rules do not, so the line is split here.
#include <windows.h>

#include "fileio/win32_names.h"
#include "quiltor/arguments.h"
#include "quiltor/quiltor.h"

std::vector<std::string> program_arguments(int, char**) {
  // Taken wide and held as UTF-8, so that every name a user can type
  // arrives whole (fileio/win32_names.h).
  std::vector<std::string> words = split_command_line(utf8_name(GetCommandLineW()));
  // The first word is the program's own name.
  if (!words.empty()) words.erase(words.begin());
  return words;
}
