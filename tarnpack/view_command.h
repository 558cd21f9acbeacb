// Tarnpack's map and diff commands: what they read, write and print, and
// their exit codes. The other commands stay in tool.cpp.
//
//   map [-j] [-x] fw[.hdf] [other[.hdf]]   fw.html (fw.json with -j)
//   diff [-j] old[.hdf] new[.hdf]          differences on the console
//                                          (new.diff.json with -j)
// With "-j -" the JSON goes to standard output alone, and the banner and
// every message to standard error.
#ifndef TARNPACK_VIEW_COMMAND_H_
#define TARNPACK_VIEW_COMMAND_H_

#include <string>
#include <vector>

// Whether `word` (any case) names map or diff.
bool is_view_command(const std::string& word);

// Runs map or diff for the arguments after the program name, the banner
// first, and returns the exit code. diff: 0 same memory
// content, 1 differs; both: 251 a file fails its checks, 254 a file cannot
// be read or written, 253 an illegal option, 252 a file name missing.
int run_view_command(const std::vector<std::string>& args, const std::string& banner);

// Whether standard output carries map's or diff's JSON ("-j -"), so that
// nothing else may be written to it.
bool standard_output_carries_json();

#endif  // TARNPACK_VIEW_COMMAND_H_
