#include "container/file_io.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>

#include "container/large_pages.h"
#include "container/new_file.h"

namespace fs = std::filesystem;

ReadStatus read_whole_file(const std::string& path, std::vector<uint8_t>& data) {
  std::error_code ec;
  if (fs::is_directory(fs::path(path), ec)) return ReadStatus::CannotOpen;
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return ReadStatus::CannotOpen;
  // Read to the end rather than trusting a size taken beforehand, so that a
  // file that changes length meanwhile is still read consistently. The size
  // the file system reports only sizes the buffer, so that a file of the
  // expected length is read straight into place in one pass, without
  // copies or regrowth; one spare byte shows whether it grew meanwhile.
  std::error_code size_ec;
  const uintmax_t hint = fs::file_size(fs::path(path), size_ec);
  const size_t first = size_ec || hint >= SIZE_MAX / 2 ? 65536 : static_cast<size_t>(hint) + 1;
  if (data.capacity() < first) {
    // A fresh buffer, which may ask for large pages before it is written.
    std::vector<uint8_t>().swap(data);
    data.reserve(first);
    advise_large_pages(data.data(), data.capacity());
  }
  data.clear();
  data.resize(first);
  size_t have = 0;  // bytes [0, have) of data are read
  for (;;) {
    have += std::fread(data.data() + have, 1, data.size() - have, in);
    if (have < data.size()) break;  // end of file (or an error, checked below)
    data.resize(data.size() * 2);
  }
  data.resize(have);
  bool failed = std::ferror(in) != 0;
  std::fclose(in);
  return failed ? ReadStatus::CannotRead : ReadStatus::Ok;
}

namespace {

// A fresh name in the directory of `target` that did not exist a moment ago;
// the file is created exclusively so that no other file is ever reused or
// truncated. The name does not grow with the target's name, so a target
// name of the longest length the file system allows still works, and it
// ends in ".tmp", so it never looks like a raw block image file.
std::FILE* create_temporary(const fs::path& target, fs::path& temp_path) {
  std::random_device seed;
  std::mt19937 gen(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, ".tarnpack-%08x.tmp", static_cast<unsigned>(gen()));
    temp_path = target.parent_path() / name;
    std::FILE* out = create_new_file(temp_path);
    if (out != nullptr) return out;
    std::error_code ec;
    if (!fs::exists(temp_path, ec)) return nullptr;  // not a name clash: give up
  }
  return nullptr;
}

}  // namespace

int open_output_file(OutputFile& file, const std::string& path, size_t buffer_size) {
  file.path = path;
  file.out = create_temporary(fs::path(path), file.temp_path);
  file.ok = file.out != nullptr;
  if (!file.ok) return 0;
  if (buffer_size != 0) {
    file.buffer.resize(buffer_size);
    std::setvbuf(file.out, file.buffer.data(), _IOFBF, file.buffer.size());
  }
  return 1;
}

void write_output_file(OutputFile& file, const uint8_t* data, size_t size) {
  if (!file.ok || size == 0) return;
  file.ok = std::fwrite(data, 1, size, file.out) == size;
}

int commit_output_file(OutputFile& file) {
  if (file.out == nullptr) return 0;
  bool ok = file.ok;
  ok = (std::fflush(file.out) == 0) && ok;
  ok = (std::fclose(file.out) == 0) && ok;
  file.out = nullptr;
  std::error_code ec;
  if (ok) {
    fs::rename(file.temp_path, fs::path(file.path), ec);
    ok = !ec;
  }
  if (!ok) fs::remove(file.temp_path, ec);
  file.ok = ok;
  return ok ? 1 : 0;
}

int write_whole_file(const std::string& path, const uint8_t* data, size_t size) {
  OutputFile file;
  if (!open_output_file(file, path, 0)) return 0;
  write_output_file(file, data, size);
  return commit_output_file(file);
}

bool path_exists(const std::string& path) {
  std::error_code ec;
  return fs::symlink_status(fs::path(path), ec).type() != fs::file_type::not_found && !ec;
}
