// Quiltor: joins address-named segment files into one raw image.
#include <csignal>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "imagebuilder/quiltor.h"

int main(int argc, char** argv) {
#ifdef SIGXFSZ
  // A file-size limit then fails the write ("Disk full") instead of killing
  // the run before it can remove its unfinished output.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::string module_name = "Quiltor";
  if (argc > 0 && argv[0][0] != '\0') {
    module_name = std::filesystem::path(argv[0]).filename().string();
  }
  std::error_code ec;
  std::string cwd = std::filesystem::current_path(ec).string();
  if (ec) cwd = ".";
  return run_quiltor(args, module_name, cwd, std::cout, std::cerr, std::cin);
}
