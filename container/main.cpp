/*
 * Readies the console, then returns tool_main's result as the exit status.
 */
#include "container/console.h"
#include "container/tool.h"

int main(int argc, char** argv) {
  set_binary_console();
  return tool_main(argc, argv);
}
