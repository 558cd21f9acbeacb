#include "fileio/console.h"

// POSIX streams never translate line ends.
void set_binary_console() {}

std::vector<std::string> console_arguments(int argc, char** argv) {
  if (argc < 1) return {};
  return std::vector<std::string>(argv + 1, argv + argc);
}
