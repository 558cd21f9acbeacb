// The parts of the file policy that are the same on every platform: the
// files a job must not replace, buffered writing, and reading and comparing
// whole files.
#include <cstring>
#include <utility>
#include <vector>

#include "fileio/file_policy.h"
#include "fileio/file_policy_internal.h"

namespace {

// The inputs and committed outputs of this job.
std::vector<FileIdentity> protected_files;

}  // namespace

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

int random_temporary_name(const std::string& prefix, std::string& name) {
  // 32 symbols, so each random byte gives one symbol from its low 5 bits.
  static const char SYMBOLS[] = "abcdefghijklmnopqrstuvwxyz234567";
  static_assert(sizeof SYMBOLS - 1 == 32, "five bits per symbol");
  uint8_t bytes[16];
  if (!system_random_bytes(bytes, sizeof bytes)) return 0;
  name = prefix;
  for (uint8_t b : bytes) name += SYMBOLS[b & 31];
  name += ".tmp";
  return 1;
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
  close_output_handle(file);
}
