// Names of files and folders as both console programs take them apart and
// put them together: the separator, the folder a name lies in, the name
// after its folder, and a folder ready to have a name appended. One set of
// rules, with the few differences of Windows stated here and nowhere else:
// - POSIX systems: '/' separates; every other byte belongs to a name.
// - Windows: '\' and '/' both separate, '\' is the one the programs write;
//   a drive letter and its colon ("C:") end a folder part as a separator
//   does ("C:name" is the name in drive C's current folder, "C:\name" the
//   one in its root).
#ifndef FILEIO_PATHS_H_
#define FILEIO_PATHS_H_

#include <string>

#ifdef _WIN32
inline constexpr char PATH_SEPARATOR = '\\';
#else
inline constexpr char PATH_SEPARATOR = '/';
#endif

// Whether `c` separates a folder from a name on this platform.
bool is_path_separator(char c);

// The folder in which the last part of `path` is looked up: everything
// before the last separator, kept whole where it is a root ("/" on POSIX
// systems; "\", "C:\" and "C:" on Windows); "." when `path` has no folder
// part. Examples (POSIX and Windows alike unless marked):
//   "name" -> "."          "dir/name" -> "dir"      "/name" -> "/"
//   "dir/" -> "dir"        "a/b/name" -> "a/b"      "" -> "."
//   Windows only: "dir\name" -> "dir", "\name" -> "\", "C:\name" -> "C:\",
//   "C:name" -> "C:", "C:" -> "C:". On POSIX systems '\' and ':' are
//   ordinary characters of a name: "dir\name" -> ".".
std::string parent_of(const std::string& path);

// The last part of `path`, after its folder part (see parent_of): the
// name itself, "" when `path` ends in a separator.
std::string base_name(const std::string& path);

// `folder` with PATH_SEPARATOR appended unless it already ends in a
// separator (as a root does): the prefix a name is appended to.
std::string directory_prefix(const std::string& folder);

// The path of `name` in `folder`, as parent_of gives folders: the bare name
// for "." or "", so no path is ever longer than needed; else the folder,
// a separator unless it already ends in one (or, on Windows, in a drive's
// colon), and the name.
std::string path_in_folder(const std::string& folder, const std::string& name);

// The folder for a job's own scratch files, which no user names: TMPDIR
// on POSIX systems (when it holds an absolute name), else /tmp; TEMP or TMP
// on Windows, else the current folder. Files there are made and read under
// the file policy like any other.
std::string temporary_folder();

#endif  // FILEIO_PATHS_H_
