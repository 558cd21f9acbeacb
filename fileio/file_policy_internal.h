// Shared by the portable part of the file policy (file_policy.cpp) and its
// platform parts (file_policy_posix.cpp, file_policy_win32.cpp).
#ifndef FILEIO_FILE_POLICY_INTERNAL_H_
#define FILEIO_FILE_POLICY_INTERNAL_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "fileio/file_policy.h"

// Records the first failure of an input or output; returns 0.
template <typename File>
int fail(File& file, FileFailure failure, int err) {
  if (file.failure == FileFailure::None) {
    file.failure = failure;
    file.error = err;
  }
  return 0;
}

// Whether `id` is an input or an earlier output of this job.
bool is_protected(const FileIdentity& id);

// Writes the buffered bytes out. Returns 1, or 0 once anything has failed.
int flush_output(OutputFile& file);

// Temporary files tried before a job gives up: with random names, a
// second clash already means something else is wrong.
constexpr int TEMPORARY_NAME_ATTEMPTS = 100;

// A fresh temporary file name: `prefix`, 16 random letters and digits (80
// bits, from the system's random source), ".tmp". Returns 1, or 0 when the
// system gives no random bytes.
int random_temporary_name(const std::string& prefix, std::string& name);

// Platform parts.
// Fills `size` bytes from the system's random source. Returns 1 or 0.
int system_random_bytes(uint8_t* data, size_t size);
// Opens the temporary file again if it was suspended. Returns 1 or 0.
int ensure_output_open(OutputFile& file);
// Writes `size` bytes at `offset` of the temporary file. Returns 1 or 0.
int write_output_bytes_at(OutputFile& file, const uint8_t* data, size_t size, uint64_t offset);
// Closes the temporary file's handle, if open.
void close_output_handle(OutputFile& file);
// What a new job needs of the platform afresh (the umask on POSIX).
void start_job_platform();

#endif  // FILEIO_FILE_POLICY_INTERNAL_H_
