// The folder listing of both console programs: the entries of a folder whose
// names match a wildcard pattern (Quiltor's segment pattern, Tarnpack's
// "*.raw" for pack), and what kind of entry each listed name is. One matcher
// and one listing for every platform (dir_search.cpp); the platform parts
// (dir_search_posix.cpp, dir_search_win32.cpp) only read a folder, compare
// letters by the platform's rule and tell an entry's kind.
//
// What the listing does with each kind of entry, the same in both programs:
// - a regular file, or a link to one: listed, and read as the job's input;
// - a folder, a FIFO, a socket or a device, or a link to one: passed over
//   without a message, as it holds no bytes to take (and a FIFO would block
//   the job); so is a name with no entry at all (Quiltor looks for each
//   match's name in the working folder, where it need not be);
// - an entry whose kind cannot be had, above all a dangling link (also a
//   link that leads to itself, or one the caller may not look behind):
//   kept, so that reading it fails and the job stops with the reason. A
//   name that matches was most likely meant: a link whose file has gone
//   would otherwise leave a hole in the image or a missing part in the HDF
//   file without a word.
#ifndef FILEIO_DIR_SEARCH_H_
#define FILEIO_DIR_SEARCH_H_

#include <cstdint>
#include <string>
#include <vector>

#include "fileio/paths.h"

// Returns 1 when `name` matches `pattern` as a whole, else 0. In the pattern
// '*' stands for any run of characters (also none) and '?' for exactly one
// character; every other character stands for itself. A leading '.' gets no
// special treatment: '*' matches hidden names too.
// Letter case, as each platform's file system tells names apart:
// - POSIX systems: bytes match exactly ("93a*" does not match "93A00000"),
//   and '?' stands for one byte;
// - Windows: letters match without regard to case ("93a*.BIN" matches
//   "93A00000.bin"), by the system's upper-case mapping with no regard to
//   the language, and '?' stands for one UTF-16 character.
// Work is at most pattern length times name length, whatever the pattern.
int wildcard_match(const std::string& pattern, const std::string& name);

// Lists the entries of the folder part of `path_pattern` (see parent_of;
// "." when it has none) whose names match the part after it (base_name,
// see wildcard_match). Every kind of entry is admitted: hidden names,
// folders, links; "." and ".." are left out. `names` receives the bare
// names, sorted by their bytes, so the result does not depend on the order
// the file system keeps. Returns 1 when the folder could be listed (also
// with no match), and 0 with `names` empty when it could not (it doesn't
// exist, access refused).
int search_directory(const std::string& path_pattern, std::vector<std::string>* names);

// The kind of a listed entry, as the programs treat it (see above).
enum class EntryKind {
  File,      // a regular file, links followed: read it
  NotAFile,  // nothing of that name, or a folder, FIFO, socket or device,
             // links followed: pass it over
  Unknown,   // an entry whose kind cannot be had (a dangling link): read it,
             // and report the failure
};

// The kind of the entry `path` leads to, links followed. For a File,
// `size` (when not null) receives its length in bytes; else it is 0.
EntryKind entry_kind(const std::string& path, uint64_t* size);

#endif  // FILEIO_DIR_SEARCH_H_
