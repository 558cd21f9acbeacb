#include "container/new_file.h"

std::FILE* create_new_file(const std::filesystem::path& path) {
  // "x": exclusive creation, failing when the name exists.
  return std::fopen(path.c_str(), "wbx");
}
