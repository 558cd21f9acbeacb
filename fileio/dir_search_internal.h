// What the folder listing (dir_search.cpp) asks of each platform
// (dir_search_posix.cpp, dir_search_win32.cpp).
#ifndef FILEIO_DIR_SEARCH_INTERNAL_H_
#define FILEIO_DIR_SEARCH_INTERNAL_H_

#include <string>
#include <vector>

// A name in the form in which the platform compares names (the letter-case
// rule of wildcard_match): the bytes as they are on POSIX systems, the
// UTF-16 characters in upper case on Windows.
#ifdef _WIN32
using FoldedName = std::wstring;
#else
using FoldedName = std::string;
#endif
FoldedName folded_name(const std::string& name);

// Every name in `folder` ("." for the working folder), "." and ".." as the
// system gives them, in any order. Returns 1, or 0 when the folder cannot
// be listed.
int list_folder(const std::string& folder, std::vector<std::string>* names);

#endif  // FILEIO_DIR_SEARCH_INTERNAL_H_
