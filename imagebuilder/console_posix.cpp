#include "imagebuilder/console.h"

// POSIX streams never translate line ends.
void set_binary_console() {}
