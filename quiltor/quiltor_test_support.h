// What the Quiltor program tests share: the program, its fixed console
// texts and small byte helpers.
#ifndef QUILTOR_QUILTOR_TEST_SUPPORT_H_
#define QUILTOR_QUILTOR_TEST_SUPPORT_H_

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "testsupport/test_support.h"

namespace quiltor_test {

namespace fs = std::filesystem;
using testsupport::Bytes;
using testsupport::list_dir;
using testsupport::read_file;
using testsupport::run_program;
using testsupport::RunResult;
using testsupport::ScopedTempDir;
using testsupport::write_file;

// Path of the program under test, taken from the QUILTOR_PROGRAM macro, which the build has to
// define; MODULE below is derived from it.
inline const char* const PROGRAM = QUILTOR_PROGRAM;
// The program file's name, as the error report shows it.
inline const std::string MODULE = std::filesystem::path(PROGRAM).filename().string();

// Every console text uses CRLF line ends, because tests compare the output byte for byte.
inline const std::string BANNER =
    "\r\n"
    "Quiltor - 1.0 [11/06/2003]\r\n"
    "Coded by Brannoc!\r\n"
    "https://quiltor.example.org/\r\n"
    "\r\n";

inline const std::string USAGE =
    "ERROR: Not enough params!\r\n"
    "\r\n"
    "USAGE: Quiltor files output\r\n"
    "\r\n"
    "EXAMPLE: Quiltor 93*.bin hdfbin-3-010000.raw\r\n"
    "EXAMPLE: Quiltor 9F*.bin hdfbin-1-000000.raw\r\n";

inline const std::string NO_RANGE = "ERROR: Address range!\r\n";

// Position is pasted in as given, so report("InputOutputError", "00000003", "File access denied.")
// gives "Exception InputOutputError in module " + MODULE + " at 00000003.\r\nFile access
// denied.\r\n\r\n".
inline std::string report(const char* kind, const char* position, const std::string& text) {
  return std::string("Exception ") + kind + " in module " + MODULE + " at " + position +
         ".\r\n" + text + "\r\n\r\n";
}
inline std::string io_report(const char* position, const std::string& text) {
  return report("InputOutputError", position, text);
}

inline Bytes fill(size_t n, uint8_t value) { return Bytes(n, value); }
// Joins the parts in the order given; an empty list gives empty Bytes.
inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// The values wrap modulo 256 through the uint8_t cast, so seq(3, 0xFE) gives FE FF 00.
inline Bytes seq(size_t n, uint8_t first) {
  Bytes out(n);
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(first + i);
  return out;
}

}  // namespace quiltor_test

#endif  // QUILTOR_QUILTOR_TEST_SUPPORT_H_
