// Quiltor: joins address-named segment files into one raw image.
#include <csignal>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "imagebuilder/arguments.h"
#include "imagebuilder/console.h"
#include "imagebuilder/quiltor.h"

int main(int argc, char** argv) {
  set_binary_console();
#ifdef SIGXFSZ
  // A file-size limit then fails the write ("Disk full") instead of killing
  // the run before it can remove its unfinished output.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  std::vector<std::string> args = program_arguments(argc, argv);
  std::string module_name = "Quiltor";
  if (argc > 0 && argv[0][0] != '\0') {
    module_name = std::filesystem::path(argv[0]).filename().string();
  }
  return run_quiltor(args, module_name, working_directory(), std::cout, std::cerr, std::cin);
}
