/*
 * Prints only the banner line and returns 0, reading no arguments.
 */
#include <cstdio>

int tool_main(int, char**) {
  std::fputs("\r\nTarnpack v1.10 by Velmoor coded by Oskid\r\n", stdout);
  return 0;
}
