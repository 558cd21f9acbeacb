#include "container/raw_listing.h"

#include <filesystem>
#include <system_error>

#include "fileio/dir_search.h"

int list_raw_files(const std::string& directory, std::vector<RawListing>& entries) {
  namespace fs = std::filesystem;
  entries.clear();
  // The system's own rules for names: letters in either case on Windows.
  std::vector<std::string> names;
  if (!search_directory(directory + PATH_SEPARATOR + "*.raw", &names)) return 0;
  for (const std::string& name : names) {
    // Names are taken relative to the working directory when the directory
    // is that one, so no long path is ever built.
    const fs::path path = directory == "." ? fs::path(name) : fs::path(directory) / name;
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec) {
      // Not even its kind can be had (a dangling link, no permission): it
      // is listed, and reading it fails in its turn.
      entries.push_back({name, 0});
      continue;
    }
    // Only regular files hold raw images: a directory cannot be read, and a
    // pipe or device would block or never end.
    if (status.type() != fs::file_type::regular) continue;
    const uintmax_t size = fs::file_size(path, ec);
    entries.push_back({name, ec ? 0 : static_cast<uint64_t>(size)});
  }
  return 1;
}
