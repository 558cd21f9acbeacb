// The file policy's parts: what is the same on every platform lives in
// file_policy.cpp, over the small platform parts declared here and kept in
// file_policy_posix.cpp and file_policy_win32.cpp. Error numbers are the
// system's own: errno values on POSIX systems, GetLastError values on
// Windows.
#ifndef FILEIO_FILE_POLICY_INTERNAL_H_
#define FILEIO_FILE_POLICY_INTERNAL_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "fileio/file_policy.h"

// Sorts a system error number into the kinds the programs tell apart
// (ERROR_KINDS; any other is Other). `path` is the name the failed call was
// given: a name that is not found is NotFound in an existing folder and
// InvalidName where its folder is missing too.
FileFailure failure_of(int err, const std::string& path);

// Records the first failure of an input or output; returns 0.
template <typename File>
int fail(File& file, FileFailure failure, int err) {
  if (file.failure == FileFailure::None) {
    file.failure = failure;
    file.error = err;
  }
  return 0;
}

// Records the system error `err` of a call on `path`; returns 0.
template <typename File>
int fail_system(File& file, int err, const std::string& path) {
  return fail(file, failure_of(err, path), err);
}

// Whether `id` is an input or an earlier output of this job.
bool is_protected(const FileIdentity& id);

// Writes the buffered bytes out. Returns 1, or 0 once anything has failed.
int flush_output(OutputFile& file);

// Temporary files tried before a job gives up: with random names, a
// second clash already means something else is wrong.
constexpr int TEMPORARY_NAME_ATTEMPTS = 100;

// ---- Platform parts --------------------------------------------------------

// The system's error numbers for a name that is taken and for a call that
// makes no sense (a commit without a temporary file).
extern const int NAME_TAKEN_ERROR;
extern const int INVALID_CALL_ERROR;

// The system's error numbers of each kind of failure the programs tell
// apart, ended by 0 (which is no error on either platform).
struct ErrorKind {
  FileFailure failure;
  int errors[8];
};
constexpr size_t ERROR_KIND_COUNT = 6;
extern const ErrorKind ERROR_KINDS[ERROR_KIND_COUNT];

// Whether `path` is a folder.
bool is_folder(const std::string& path);

// Fills `size` bytes from the system's random source. Returns 0, or the
// error number when it gives none.
int system_random_bytes(uint8_t* data, size_t size);

// What a new job needs of the platform afresh (the umask on POSIX).
void start_job_platform();

// Closes an open handle or descriptor and sets it to -1; leaves -1 alone.
void close_handle(intptr_t& handle);

// Opens the regular file `path` for reading without blocking on anything
// else, filling file.handle, file.size and file.id. Returns 1, or 0 with
// the failure recorded.
int open_regular_file(InputFile& file, const std::string& path);

// Whether the target file.target is free: 1 when no entry has its name
// (file.final_mode set for a new file), 0 when one has, -1 when that cannot
// be told or the name cannot be written as `mode` asks (failure recorded).
int target_is_free(OutputFile& file, OutputMode mode);

// Checks that the existing entry file.target may be replaced and sets
// file.final_mode. Returns 1, or 0 with the failure recorded.
int may_replace(OutputFile& file);

// Creates the new file `path`, never opening an existing entry or a link,
// and fills file.handle and file.temp_id. Returns 0, or the error number.
int create_new_file(OutputFile& file, const std::string& path);

// Opens the temporary file again if it was suspended. Returns 1 or 0.
int ensure_output_open(OutputFile& file);

// Writes all `size` bytes at `offset` through `handle`. Returns 0, or the
// error number.
int write_all_at(intptr_t handle, const uint8_t* data, size_t size, uint64_t offset);

// Gives the complete temporary file its final mode and closes it; `made`
// receives its identity where the handle tells it. Failures are recorded.
void finish_temporary(OutputFile& file, FileIdentity& made);

// Renames the temporary file onto its target as file.mode asks: replacing
// a regular file, or only where no entry has the name, in one step with
// that check. Returns 1, or 0 with the failure recorded.
int rename_into_place(OutputFile& file);

// Removes the file `path`, if it is there.
void remove_file(const std::string& path);

// Installs the platform's handlers that ask a job to stop.
void install_stop_handlers();

#endif  // FILEIO_FILE_POLICY_INTERNAL_H_
