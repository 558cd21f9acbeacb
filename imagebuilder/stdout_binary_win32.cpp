// Windows: the program writes its own "\r\n" line ends, so standard output
// and standard error must pass bytes through unchanged. In the C runtime's
// default text mode every "\n" would go out as "\r\n", and "\r\n" as
// "\r\r\n". Linked into the program itself, so the switch happens before
// main and before anything is written.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace {

int set_binary_standard_output() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  return 1;
}

const int standard_output_is_binary = set_binary_standard_output();

}  // namespace
