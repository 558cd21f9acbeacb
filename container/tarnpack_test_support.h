// Test helper for running the Tarnpack program the way a user runs it.
#ifndef CONTAINER_TARNPACK_TEST_SUPPORT_H_
#define CONTAINER_TARNPACK_TEST_SUPPORT_H_

#include <string>
#include <vector>

#include "testsupport/test_support.h"

namespace tarnpacktest {

// Tests compare the program's whole output with these strings, so this must match the program's
// banner byte for byte, CR LF line ends included.
inline const std::string BANNER = "\r\nTarnpack v1.10 by Velmoor coded by Oskid\r\n";

// Printed by the program after each command-line error message; the blank lines end in a bare "\n"
// while the others end in "\r\n", and the tests expect exactly those bytes.
inline const std::string USAGE =
    "\r\nUsage: Tarnpack command [options] filename[.hdf] [more options]\r\n"
    "\nAvailable commands are:\r\n"
    "u[npack]       unpack the hdf and extract the bins.\r\n"
    "p[ack]         pack the bins in the current dir to a hdf.\r\n"
    "c[ompress]     same as 'pack', but compress all blocks in the hdf.\r\n"
    "l[ist]         detailed infos about this hdf in a 'filename.nfo' text file.\r\n"
    "\nAvailable options are:\r\n"
    "-m=n           set the model type for the hdf to be packed (3=OAK model).\r\n"
    "-t=n[,n[#a]..] specify block-type(s) and order for the hdf to be used (all).\r\n"
    "-f=nn          set block-flag  for the next -t option (*=auto).\r\n"
    "-s=n           set max. block size in bytes for the next -t option (*=32758).\r\n"
    "-id=nnnn       set the system id for a 'model type 1 hdf' to be packed (0002).\r\n"
    "-id1=nnnn.nnnn same as above, but for model types 2/3 (0000.0000).\r\n"
    "-id2=nnnn.nnnn same as above, but for system id-2 (FFFF.FFFF).\r\n"
    "\nLamer-Hint: \r\n"
    " if you use the 'pack' or 'compress' command without the -t option,\r\n"
    " the block-type-0 bin(s) will be EXCLUDED from the hdf to be packed!\r\n"
    " this is no bug, but a safety feature ;-)\r\n"
    "\n";

// Exit statuses as the shell sees them.
constexpr int EXIT_255 = 255;  // -1
// The shell sees a negative return value reduced modulo 256, so the program's -2 arrives as 254
// and -5 as 251.
constexpr int EXIT_254 = 254;  // -2
constexpr int EXIT_253 = 253;  // -3
constexpr int EXIT_252 = 252;  // -4
constexpr int EXIT_251 = 251;  // -5

// The tests look for the program's output files inside `dir`, such as "new.hdf", so the program is
// run with that directory as its working directory.
inline testsupport::RunResult tarnpack(const testsupport::ScopedTempDir& dir,
                                       const std::vector<std::string>& args) {
  return testsupport::run_program(TARNPACK_PATH, args, dir.path());
}

}  // namespace tarnpacktest

#endif  // CONTAINER_TARNPACK_TEST_SUPPORT_H_
