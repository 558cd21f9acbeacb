/*
 * Prepares the console and interrupt handlers, then returns tool_main's result through
 * finish_console.
 */
#include "fileio/console.h"
#include "tarnpack/tool.h"
#include "fileio/file_policy.h"

int main(int argc, char** argv) {
  set_binary_console();
  install_interrupt_handlers("tarnpack");
  return finish_console(tool_main(console_arguments(argc, argv)));
}
