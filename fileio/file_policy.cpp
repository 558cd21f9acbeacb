// The parts of the file policy that are the same on every platform: the
// files a job must not replace, opening inputs, checking and creating
// outputs, buffered writing, committing and abandoning, and reading and
// comparing whole files. The platform parts (file_policy_internal.h) only
// make the system calls.
#include <cstring>
#include <utility>
#include <vector>

#include "fileio/file_policy.h"
#include "fileio/file_policy_internal.h"
#include "fileio/paths.h"

namespace {

// The inputs and committed outputs of this job.
std::vector<FileIdentity> protected_files;

// First part of every temporary file's name.
std::string temp_prefix = ".output-";

}  // namespace

FileFailure failure_of(int err, const std::string& path) {
  for (const ErrorKind& kind : ERROR_KINDS) {
    for (size_t i = 0; i < sizeof kind.errors / sizeof kind.errors[0] && kind.errors[i] != 0; ++i) {
      if (kind.errors[i] != err) continue;
      // A missing file in an existing folder, or a missing folder.
      if (kind.failure == FileFailure::NotFound && !is_folder(parent_of(path))) {
        return FileFailure::InvalidName;
      }
      return kind.failure;
    }
  }
  return FileFailure::Other;
}

int same_file(const FileIdentity& a, const FileIdentity& b) {
  return a.known && b.known && a.device == b.device && a.inode == b.inode ? 1 : 0;
}

bool is_protected(const FileIdentity& id) {
  for (const FileIdentity& p : protected_files) {
    if (same_file(p, id)) return true;
  }
  return false;
}

void protect_file(const FileIdentity& id) {
  if (id.known && !is_protected(id)) protected_files.push_back(id);
}

void forget_protected_files() {
  protected_files.clear();
  start_job_platform();
}

long read_input_fully(InputFile& file, uint8_t* data, size_t size) {
  // Bytes [0, got) are read.
  size_t got = 0;
  while (got < size) {
    const long n = read_input(file, data + got, size - got);
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<long>(got);
}

int same_content(const std::string& path_a, const std::string& path_b) {
  InputFile a, b;
  if (!open_input(a, path_a) || !open_input(b, path_b)) return 0;
  if (a.size != b.size) return 0;
  std::vector<uint8_t> x(65536), y(65536);
  for (;;) {
    const long na = read_input_fully(a, x.data(), x.size());
    const long nb = read_input_fully(b, y.data(), y.size());
    if (na < 0 || nb < 0 || na != nb) return 0;
    if (na == 0) return 1;
    if (std::memcmp(x.data(), y.data(), static_cast<size_t>(na)) != 0) return 0;
  }
}

// ---- Inputs ---------------------------------------------------------------

InputFile::~InputFile() { close_input(*this); }

int open_input(InputFile& file, const std::string& path) {
  close_input(file);
  file.failure = FileFailure::None;
  file.error = 0;
  if (!open_regular_file(file, path)) return 0;
  protect_file(file.id);
  return 1;
}

void close_input(InputFile& file) { close_handle(file.handle); }

// ---- Outputs --------------------------------------------------------------

OutputFile::~OutputFile() { abandon_output(*this); }

namespace {

// A fresh temporary file name in `folder`: the program's prefix, 16 random
// letters and digits (80 bits, from the system's random source), ".tmp".
// Returns 0, or the error number when the system gives no random bytes.
int random_temporary_name(const std::string& folder, std::string& path) {
  // 32 symbols, so each random byte gives one symbol from its low 5 bits.
  static const char SYMBOLS[] = "abcdefghijklmnopqrstuvwxyz234567";
  static_assert(sizeof SYMBOLS - 1 == 32, "five bits per symbol");
  uint8_t bytes[16];
  const int err = system_random_bytes(bytes, sizeof bytes);
  if (err != 0) return err;
  std::string name = temp_prefix;
  for (uint8_t b : bytes) name += SYMBOLS[b & 31];
  name += ".tmp";
  path = path_in_folder(folder, name);
  return 0;
}

// Creates the temporary file in `folder` under a name nobody can guess, so
// that names squatted by another user in a shared folder cannot stop the
// job. The name is short whatever the target's length, so a target name of
// the longest length the system allows still works; it ends in ".tmp", so
// it never looks like a raw block image file or a segment.
int create_temporary(OutputFile& file, const std::string& folder) {
  for (int attempt = 0;; ++attempt) {
    std::string temp;
    int err = random_temporary_name(folder, temp);
    if (err != 0) return fail(file, FileFailure::Other, err);
    err = create_new_file(file, temp);
    if (err == 0) {
      file.temp_path = temp;
      return 1;
    }
    if (err != NAME_TAKEN_ERROR || attempt >= TEMPORARY_NAME_ATTEMPTS) {
      return fail_system(file, err, file.target.empty() ? temp : file.target);
    }
  }
}

// Checks `path` as a target of `mode` and fills in file.target and
// file.final_mode. Returns 1, or 0 with the failure set.
int check_target(OutputFile& file, const std::string& path, OutputMode mode) {
  file.target = path;
  const int free = target_is_free(file, mode);
  if (free != 0) return free > 0 ? 1 : 0;
  // An input of the job, or a link to one, is told as such before any other
  // reason: a link the user made to an input most likely means that file.
  FileIdentity there;
  if (identity_of_path(path, there) && is_protected(there)) {
    return fail(file, FileFailure::WouldReplaceInput, 0);
  }
  // Anything of that name, a link that leads nowhere included, takes it.
  if (mode == OutputMode::CreateNew) return fail(file, FileFailure::Exists, NAME_TAKEN_ERROR);
  return may_replace(file);
}

}  // namespace

int open_output(OutputFile& file, const std::string& path, OutputMode mode, size_t buffer_size) {
  abandon_output(file);
  file = OutputFile();
  file.mode = mode;
  if (!check_target(file, path, mode)) return 0;
  // Beside the name given, never beside what a link there leads to.
  if (!create_temporary(file, parent_of(path))) return 0;
  if (buffer_size != 0) file.buffer.resize(buffer_size);
  return 1;
}

int open_output_in_directory(OutputFile& file, const std::string& directory, OutputMode mode) {
  abandon_output(file);
  file = OutputFile();
  file.mode = mode;
  return create_temporary(file, directory);
}

int retarget_output(OutputFile& file, const std::string& path) {
  if (file.failure != FileFailure::None) return 0;
  return check_target(file, path, file.mode);
}

OutputFile::OutputFile(OutputFile&& other) noexcept { *this = std::move(other); }

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    abandon_output(*this);
    target = std::move(other.target);
    temp_path = std::move(other.temp_path);
    temp_id = other.temp_id;
    handle = other.handle;
    mode = other.mode;
    final_mode = other.final_mode;
    size = other.size;
    buffer = std::move(other.buffer);
    buffered = other.buffered;
    failure = other.failure;
    error = other.error;
    other.temp_path.clear();
    other.handle = -1;
    other.buffered = 0;
  }
  return *this;
}

namespace {

// Writes `size` bytes at `offset` of the temporary file. Returns 1 or 0.
int write_output_bytes_at(OutputFile& file, const uint8_t* data, size_t size, uint64_t offset) {
  if (!ensure_output_open(file)) return 0;
  const int err = write_all_at(file.handle, data, size, offset);
  return err == 0 ? 1 : fail_system(file, err, file.target);
}

}  // namespace

int flush_output(OutputFile& file) {
  if (file.buffered == 0) return 1;
  const size_t n = file.buffered;
  file.buffered = 0;
  return write_output_bytes_at(file, file.buffer.data(), n, file.size - n);
}

int write_output(OutputFile& file, const void* data, size_t size) {
  if (file.failure != FileFailure::None || file.temp_path.empty()) return 0;
  if (size == 0) return 1;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  // Bytes [size - buffered, size) of the file are in the buffer.
  if (!file.buffer.empty() && size <= file.buffer.size() - file.buffered) {
    std::memcpy(file.buffer.data() + file.buffered, bytes, size);
    file.buffered += size;
    file.size += size;
    return 1;
  }
  if (!flush_output(file)) return 0;
  if (!file.buffer.empty() && size < file.buffer.size()) {
    std::memcpy(file.buffer.data(), bytes, size);
    file.buffered = size;
    file.size += size;
    return 1;
  }
  if (!write_output_bytes_at(file, bytes, size, file.size)) return 0;
  file.size += size;
  return 1;
}

int write_output_at(OutputFile& file, uint64_t offset, const void* data, size_t size) {
  if (file.failure != FileFailure::None || file.temp_path.empty()) return 0;
  if (!flush_output(file)) return 0;
  return write_output_bytes_at(file, static_cast<const uint8_t*>(data), size, offset);
}

void suspend_output(OutputFile& file) {
  flush_output(file);
  close_handle(file.handle);
}

int commit_output(OutputFile& file) {
  if (file.temp_path.empty()) return fail(file, FileFailure::Other, INVALID_CALL_ERROR);
  flush_output(file);
  FileIdentity made;
  finish_temporary(file, made);
  FileIdentity there;
  if (file.failure == FileFailure::None && identity_of_path(file.target, there) &&
      is_protected(there)) {
    fail(file, FileFailure::WouldReplaceInput, 0);
  }
  if (file.failure == FileFailure::None) rename_into_place(file);
  if (file.failure != FileFailure::None) {
    abandon_output(file);
    return 0;
  }
  file.temp_path.clear();
  // Where the handle did not tell the new file's identity, its name does.
  if (!made.known) identity_of_path(file.target, made);
  protect_file(made);
  return 1;
}

void abandon_output(OutputFile& file) {
  close_handle(file.handle);
  if (!file.temp_path.empty()) remove_file(file.temp_path);
  file.temp_path.clear();
  file.buffered = 0;
}

// ---- Interruption ---------------------------------------------------------

void install_interrupt_handlers(const char* program) {
  temp_prefix = std::string(".") + program + "-";
  install_stop_handlers();
}

void check_interrupted() {
  const int signal_number = interrupt_signal();
  if (signal_number != 0) throw JobInterrupted{signal_number};
}
