// The command-line arguments after the program's name, as this platform
// gives them to the file functions. One implementation per platform.
#ifndef QUILTOR_ARGUMENTS_H_
#define QUILTOR_ARGUMENTS_H_

#include <string>
#include <vector>

// On POSIX systems the arguments arrive split: argv[1..]. On Windows the
// program gets one command line, split here with split_command_line (white
// space separates, double quotes group, a backslash is an ordinary
// character), so that "C:\my dir\" stays one argument ending in "\".
std::vector<std::string> program_arguments(int argc, char** argv);

#endif  // QUILTOR_ARGUMENTS_H_
