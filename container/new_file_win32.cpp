// The Windows C runtime's fopen has no exclusive mode ("x" is ignored, and
// an existing file would be truncated), so the file is created with _wopen
// and _O_EXCL, then given a stream.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include "container/new_file.h"

std::FILE* create_new_file(const std::filesystem::path& path) {
  const int fd =
      _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (fd < 0) return nullptr;
  std::FILE* file = _fdopen(fd, "wb");
  if (file == nullptr) _close(fd);
  return file;
}
