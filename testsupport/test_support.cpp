// Helpers that work alike on every platform. Making the scratch directory
// and running a program live in test_support_posix.cpp and
// test_support_win32.cpp.
#include "testsupport/test_support.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "testsupport/xorshift.h"

namespace testsupport {
namespace fs = std::filesystem;

// Every call in the destructor takes `ec`, so a failure stops the walk or leaves entries behind
// rather than throwing out of a destructor.
ScopedTempDir::~ScopedTempDir() {
  std::error_code ec;
  // Tests may leave read-only entries behind; make them removable first.
  for (auto it = fs::recursive_directory_iterator(path_, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Adding the owner's read, write and search bits lets remove_all enter a directory and delete
    // its entries even if a test left it unwritable.
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(path_, ec);
}

void write_file(const fs::path& path, const Bytes& data) {
  // A failed open leaves the stream failed and the write does nothing, so the one check below
  // covers opening and writing alike.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()),
            static_cast<std::streamsize>(data.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void write_file(const fs::path& path, const std::string& text) {
  write_file(path, Bytes(text.begin(), text.end()));
}

// The whole file is returned as raw bytes, so an empty file gives an empty result.
Bytes read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string read_text(const fs::path& path) {
  Bytes b = read_file(path);
  return std::string(b.begin(), b.end());
}

std::vector<std::string> list_dir(const fs::path& dir) {
  // The names are sorted so that tests can compare them regardless of the directory's own order; a
  // missing directory throws from directory_iterator.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

Bytes random_bytes(size_t size, uint32_t seed) {
  // Bytes are drawn one call at a time from a generator seeded with `seed`, so equal size and seed
  // always give equal bytes.
  Bytes out(size);
  Xorshift32 rng(seed);
  for (auto& b : out) b = rng.next_byte();
  return out;
}

}  // namespace testsupport
