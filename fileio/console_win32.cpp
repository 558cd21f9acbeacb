// In the Windows C runtime's default text mode every "\n" written goes out
// as "\r\n", so "\r\n" would become "\r\r\n": both streams go to binary.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "fileio/console.h"

void set_binary_console() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}
