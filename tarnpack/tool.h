// Tarnpack's driver: banner, command line, the order of the work, every
// console message and every exit code.
#ifndef TARNPACK_TOOL_H_
#define TARNPACK_TOOL_H_

// Exit codes. The process exit status is the low 8 bits (-1 is 255).
constexpr int EXIT_OK = 0;
constexpr int EXIT_BAD_COMMAND_LINE = -1;  // fewer than two arguments
constexpr int EXIT_UNKNOWN_COMMAND = -2;   // also every file error
constexpr int EXIT_FILE_ERROR = -2;
constexpr int EXIT_ILLEGAL_OPTION = -3;  // also an unpack selection that finds nothing
constexpr int EXIT_NOTHING_SELECTED = -3;
constexpr int EXIT_NO_FILE_NAME = -4;
constexpr int EXIT_ILLEGAL_FORMAT = -5;  // the HDF file fails its checks

#include <string>
#include <vector>

// Runs one job for the arguments `args` (those after the program's name),
// writes every message to standard output and returns the exit code for
// main to return.
int tool_main(const std::vector<std::string>& args);

// Ends the run's console: when standard output or standard error lost
// bytes, says so on the other stream and turns a `code` that is no error
// (0, or the outcome of diff: 1 when the files differ) into EXIT_FILE_ERROR;
// an error's code (negative) stays. Returns the exit code for main.
int finish_console(int code);

#endif  // TARNPACK_TOOL_H_
