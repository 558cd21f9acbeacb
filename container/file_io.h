// Whole-file reads and writes. A file is written under a temporary name in
// its own directory and renamed into place only when every byte is on disk,
// so a half-written file never appears under the final name.
#ifndef CONTAINER_FILE_IO_H_
#define CONTAINER_FILE_IO_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class ReadStatus { Ok, CannotOpen, CannotRead };

// Reads the whole content of the regular file `path` into `data`. CannotOpen
// when there is no such file or it cannot be opened (a directory counts as
// one that cannot be opened); CannotRead when reading fails part way.
ReadStatus read_whole_file(const std::string& path, std::vector<uint8_t>& data);

// Creates or replaces `path` with the `size` bytes at `data`. Returns 1 on
// success; 0 when the file could not be written completely, in which case
// `path` is left as it was and no temporary file remains.
int write_whole_file(const std::string& path, const uint8_t* data, size_t size);

// Whether anything (file, directory, other entry) exists under `path`.
bool path_exists(const std::string& path);

#endif  // CONTAINER_FILE_IO_H_
