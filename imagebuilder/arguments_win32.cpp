// Windows hands a program its command line as one text; the C runtime's own
// splitting treats a backslash before a quote as an escape, which the
// program's rules do not, so the line is split here.
#include <windows.h>

#include "imagebuilder/arguments.h"
#include "imagebuilder/quiltor.h"

std::vector<std::string> program_arguments(int, char**) {
  std::vector<std::string> words = split_command_line(GetCommandLineA());
  // The first word is the program's own name.
  if (!words.empty()) words.erase(words.begin());
  return words;
}

std::string working_directory() {
  const DWORD length = GetCurrentDirectoryA(0, nullptr);
  if (length == 0) return ".";
  std::string cwd(length, '\0');
  const DWORD written = GetCurrentDirectoryA(length, cwd.data());
  if (written == 0 || written >= length) return ".";
  cwd.resize(written);
  return cwd;
}
