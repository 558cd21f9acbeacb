// Which matches are segment files, on Windows.
#include <windows.h>

#include <string>

#include "fileio/win32_names.h"
#include "imagebuilder/file_io.h"

int plain_file_exists(const std::string& path) {
  // A failed lookup gives INVALID_FILE_ATTRIBUTES and so 0. Any entry that exists and is not a
  // directory gives 1.
  const DWORD attributes = GetFileAttributesW(wide_name(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) ? 1
                                                                                           : 0;
}
