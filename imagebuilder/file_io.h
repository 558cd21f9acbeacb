// Which matches of the segment pattern are segment files. One
// implementation per platform (file_io_posix.cpp); reading the segments and
// writing the image follow the programs' shared file policy
// (fileio/file_policy.h).
#ifndef IMAGEBUILDER_FILE_IO_H_
#define IMAGEBUILDER_FILE_IO_H_

#include <string>

// Returns 1 when `path` names a plain file (after following links), else 0.
// Directories, pipes, devices and sockets are not plain files; matches that
// are none are passed over, not reported.
int plain_file_exists(const std::string& path);

#endif  // IMAGEBUILDER_FILE_IO_H_
