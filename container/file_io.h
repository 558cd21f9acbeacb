// Whole-file reads and writes. A file is written under a temporary name in
// its own directory and renamed into place only when every byte is on disk,
// so a half-written file never appears under the final name.
#ifndef CONTAINER_FILE_IO_H_
#define CONTAINER_FILE_IO_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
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

// A file written piece by piece under a temporary name in the directory of
// its final name, renamed into place by commit_output_file only when every
// piece was written.
struct OutputFile {
  std::FILE* out = nullptr;
  std::filesystem::path temp_path;  // as the system made it
  std::string path;
  std::vector<char> buffer;  // stdio buffer, so that small pieces go out together
  bool ok = false;
};

// Creates the temporary file for `path`, written through a buffer of
// `buffer_size` bytes (0: the standard one). Many small pieces want a large
// buffer, so that they leave in few system calls. Returns 1, or 0 when the
// file cannot be created (nothing is left behind then).
int open_output_file(OutputFile& file, const std::string& path, size_t buffer_size);

// Appends `size` bytes. After a failed write the later pieces are dropped
// and commit_output_file reports the failure.
void write_output_file(OutputFile& file, const uint8_t* data, size_t size);

// Closes the file and renames it to its final name. Returns 1 on success; 0
// when any step failed, in which case the final name is left as it was and
// no temporary file remains.
int commit_output_file(OutputFile& file);

// Whether anything (file, directory, other entry) exists under `path`.
bool path_exists(const std::string& path);

#endif  // CONTAINER_FILE_IO_H_
