// Quiltor joins segment files, each named after the memory address of its
// first byte in eight hexadecimal digits (93A00000.bin), into one raw image
// that runs from the lowest start address to the highest end address. Gaps
// are 0x00; where segments overlap, a warning names the pair and the segment
// with the higher start address supplies the shared bytes.
#ifndef QUILTOR_QUILTOR_H_
#define QUILTOR_QUILTOR_H_

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

// Exit codes of a run.
constexpr int EXIT_DONE = 0;      // image written, or usage shown
constexpr int EXIT_REPORTED = 1;  // the error report went to standard error
constexpr int EXIT_NO_RANGE = 2;  // "ERROR: Address range!": nothing written

// Fewer arguments than this show the usage text and wait for one line.
constexpr size_t ARGUMENTS_NEEDED = 2;

// Runs Quiltor once. `args` are the command-line arguments after the program
// name: the segment pattern and the output name. More arguments have no
// effect, except that the image then only takes a name that no file has: a
// shell that expanded an unquoted pattern passes segments there. For the
// same reason an existing file whose name is a segment's (is_segment_name)
// is never replaced. The image
// never replaces a file the run read (by file identity, so a link to a
// segment counts too). `module_name` is the program's file name, shown in
// the error report. Every name is taken relative to `directory`, also one
// that starts with a separator; the program passes ".", so that no name
// grows by the working directory's path. Console lines go to `out`, the
// error report to `err`; after the usage text one line is read from `in`.
// Files are read and written as fileio/file_policy.h describes. Returns the
// exit code; never ends the process. Throws JobInterrupted when the run was
// asked to stop (check_interrupted), after removing its unfinished image.
int run_quiltor(const std::vector<std::string>& args, const std::string& module_name,
                const std::string& directory, std::ostream& out, std::ostream& err,
                std::istream& in);

// Ends a run's console. `failures` is what console_failures()
// (fileio/console.h) found after the run. When standard output lost bytes,
// the error report goes to `err` with the text "Cannot write to standard
// output" and the code position 00000004; when standard error did, `out`
// gets "ERROR: Cannot write to standard error!". Either way the run has
// failed: returns EXIT_REPORTED, else `code` unchanged.
int finish_quiltor_console(int code, int failures, const std::string& module_name,
                           std::ostream& out, std::ostream& err);

// Splits a whole command line into arguments: they are separated by white
// space (any character with a code of 32 or less); a double-quoted stretch,
// spaces included, belongs to one argument and the quotes are dropped. A
// quote without its closing partner runs to the end of the line.
std::vector<std::string> split_command_line(const std::string& line);

// Whether the last part of `path` is named like a segment: eight
// hexadecimal digits and ".bin", letters in either case. Returns 1 or 0.
int is_segment_name(const std::string& path);

// Reads a start address: 1 to 8 hexadecimal digits, letters in either case,
// nothing else. Returns 1 and stores the value, or 0.
int parse_start_address(const std::string& text, uint32_t* value);

#endif  // QUILTOR_QUILTOR_H_
