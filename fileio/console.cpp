// Whether the console took what the program wrote: the same on every
// platform, through the C streams both programs write with.
#include <cstdio>

#include "fileio/console.h"

int console_failures() {
  int failed = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) failed |= CONSOLE_OUTPUT_FAILED;
  if (std::fflush(stderr) != 0 || std::ferror(stderr)) failed |= CONSOLE_ERROR_FAILED;
  return failed;
}
