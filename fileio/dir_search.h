// Directory search with a wildcard pattern, as both console programs list
// directories (Quiltor's segment pattern, Tarnpack's "*.raw"), and the
// directory prefix that Quiltor puts in front of every name it is given.
// One implementation per platform (dir_search_posix.cpp,
// dir_search_win32.cpp); the programs themselves stay portable.
#ifndef FILEIO_DIR_SEARCH_H_
#define FILEIO_DIR_SEARCH_H_

#include <string>
#include <vector>

// Separator between a directory and a name on this platform.
extern const char PATH_SEPARATOR;

// Returns `cwd` with PATH_SEPARATOR appended unless it already ends in one
// (as the root directory does).
std::string directory_prefix(const std::string& cwd);

// Returns 1 when `name` matches `pattern` as a whole, else 0. In the pattern
// '*' stands for any run of characters (also none) and '?' for exactly one
// character; every other character stands for itself. On this platform
// letters must match in case, as the file system tells names apart by case.
// A leading '.' gets no special treatment: '*' matches hidden names too.
int wildcard_match(const std::string& pattern, const std::string& name);

// Lists the entries of the directory named by `path_pattern` up to its last
// separator whose names match the part after it (see wildcard_match). Every
// kind of entry is admitted: hidden names, directories, links; "." and ".."
// are left out. `names` receives the bare names, sorted by their bytes, so
// the result does not depend on the order the file system keeps.
// Returns 1 when the directory could be listed (also with no match), and 0
// with `names` empty when it could not (it doesn't exist, access refused).
int search_directory(const std::string& path_pattern, std::vector<std::string>* names);

#endif  // FILEIO_DIR_SEARCH_H_
