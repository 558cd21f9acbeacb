// The file policy as the programs use it: placeholder, filled below.
#include <gtest/gtest.h>
