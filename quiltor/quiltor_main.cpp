// Quiltor: joins address-named segment files into one raw image.
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "fileio/file_policy.h"
#include "quiltor/arguments.h"
#include "fileio/console.h"
#include "quiltor/quiltor.h"

int main(int argc, char** argv) {
  set_binary_console();
  std::vector<std::string> args = program_arguments(argc, argv);
  std::string module_name = "Quiltor";
  if (argc > 0 && argv[0][0] != '\0') {
    module_name = std::filesystem::path(argv[0]).filename().string();
  }
  // Only a run that writes needs the handlers: Ctrl-C at the usage text's
  // wait for Enter ends the program at once, as it always did (the console
  // gets its code page back first, fileio/console.h).
  if (args.size() >= ARGUMENTS_NEEDED) install_interrupt_handlers("quiltor");
  try {
    const int code = run_quiltor(args, module_name, ".", std::cout, std::cerr, std::cin);
    return finish_quiltor_console(code, console_failures(), module_name, std::cout, std::cerr);
  } catch (const JobInterrupted& stop) {
    end_by_signal(stop.signal_number);
  }
}
