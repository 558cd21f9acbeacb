#include "fileio/console.h"

// POSIX streams never translate line ends.
void set_binary_console() {}
