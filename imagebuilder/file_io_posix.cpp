// Which matches are segment files, on POSIX systems.
#include <sys/stat.h>

#include <string>

#include "imagebuilder/file_io.h"

int plain_file_exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? 1 : 0;
}
