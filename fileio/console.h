// Standard output and standard error carry the program's bytes unchanged:
// it writes its own "\r\n" line ends. One implementation per platform.
#ifndef FILEIO_CONSOLE_H_
#define FILEIO_CONSOLE_H_

#include <string>
#include <vector>

// Called first thing in main, before anything is written. On Windows a
// console window also shows the programs' UTF-8 bytes as such, until the
// program ends, whichever way it ends (Ctrl-C included): the console's
// code page is then what it was before.
void set_binary_console();

// The program's arguments after its name: on POSIX systems as the system
// gives them; on Windows from the wide-character command line, as UTF-8
// (fileio/win32_names.h), so that a name outside the code page arrives
// whole.
std::vector<std::string> console_arguments(int argc, char** argv);

// A console stream that lost bytes: standard output or standard error.
constexpr int CONSOLE_OUTPUT_FAILED = 1;
constexpr int CONSOLE_ERROR_FAILED = 2;

// Flushes standard output and standard error and tells which of them failed
// to take a byte written so far (a full disk, a closed pipe, /dev/full): a
// combination of the two flags above, 0 when both took everything. A run
// whose console failed has failed, as a run whose file failed has.
int console_failures();

#endif  // FILEIO_CONSOLE_H_
