/*
 * Gives the words after the program's name, and the current directory, or "." when that cannot be
 * read.
 */
#include "imagebuilder/arguments.h"

#include <filesystem>

std::vector<std::string> program_arguments(int argc, char** argv) {
  if (argc < 1) return {};
  return std::vector<std::string>(argv + 1, argv + argc);
}

std::string working_directory() {
  std::error_code ec;
  std::string cwd = std::filesystem::current_path(ec).string();
  return ec ? std::string(".") : cwd;
}
