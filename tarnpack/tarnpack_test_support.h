// Test helpers for Tarnpack: the console texts and exit statuses a user sees,
// written out here once for every container test; running the program the
// way a user runs it; reading back the HDF and raw files it writes.
//
// The texts are the tests' own copy, not the program's: a test that compared
// the program's output with the program's constants could not see a change.
#ifndef TARNPACK_TARNPACK_TEST_SUPPORT_H_
#define TARNPACK_TARNPACK_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "hdf/hdf_image.h"
#include "hdf/hdf_test_builder.h"
#include "testsupport/test_support.h"

namespace tarnpacktest {

inline const std::string BANNER = "\r\nTarnpack v1.10 by Velmoor coded by Oskid\r\n";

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

// Standard error's one line after help, --help or -h (the usage text goes
// to standard output as for any single argument).
inline const testsupport::PerPlatform<std::string> MANUAL_HINT = {
    "The manual: man Tarnpack (in the sources: man -l man/Tarnpack.1)\r\n",
    "The manual: doc\\Tarnpack.html in the folder of Tarnpack.exe\r\n"};

// The last line of a job that succeeded.
inline const std::string CREATED = "Info: hdf file successfully created!\r\n";  // pack, compress
inline const std::string UNPACKED = "Info: bin file(s) successfully created!\r\n";  // unpack
// The last line for an HDF file that fails its checks.
inline const std::string ILLEGAL_FORMAT = "Error: illegal file format! exiting...\r\n";
// Pack or compress in a directory without a raw block image.
inline const std::string NO_BINS =
    "Error: no valid bin files found in this dir, unable to create hdf file! exiting...\r\n";
// A command line that cannot be used (the usage text follows each).
inline const std::string PARSE_ERROR = "Error: unable to parse command line! exiting...\r\n";
inline const std::string NO_FILE_NAME =
    "Error: can't find any filenames in the command line, check usage! exiting...\r\n";
inline std::string unknown_command(const std::string& word) {
  return "Error: unknown command (" + word + "), check usage! exiting...\r\n";
}
inline std::string illegal_option(const std::string& option) {
  return "Error: illegal command line option (" + option + "), check usage! exiting...\r\n";
}
// A -t selection that finds nothing: pack and compress; unpack, by type.
inline const std::string SELECTION_NOT_FOUND =
    "Error: unable to find bin file, check '-t' option! exiting...\r\n";
inline std::string nothing_of_type(int block_type) {
  return "Error: no bin file of type (" + std::to_string(block_type) +
         ") found in this dir. exiting...\r\n";
}
// Memory that cannot be had: for the encoder, and for anything else.
inline const std::string NO_ENCODER_MEMORY = "Error: not enough memory to compress! exiting...\r\n";
inline const std::string NO_MEMORY = "Error: not enough memory! exiting...\r\n";
// File errors, each with the name it shows.
inline std::string cannot_open(const std::string& hdf_name) {
  return "Error: unable to open HDF file (" + hdf_name + "). check filename! exiting...\r\n";
}
inline std::string cannot_read_bin(const std::string& raw_name) {
  return "Error: unable to read bin file (" + raw_name + ")! exiting...\r\n";
}
inline std::string cannot_write_bin(const std::string& raw_name) {
  return "Error: unable to write bin file (" + raw_name + ")! exiting...\r\n";
}
inline std::string cannot_write_hdf(const std::string& hdf_name) {
  return "Error: unable to write HDF file (" + hdf_name + ")! exiting...\r\n";
}
inline std::string cannot_write_report(const std::string& report_name) {
  return "Error: unable to write report file (" + report_name + ")! exiting...\r\n";
}
inline std::string already_exists(const std::string& hdf_name) {
  return "Error: HDF file (" + hdf_name +
         ") does already exist. use another name or remove it first! exiting...\r\n";
}
// `what` is "report" or "bin": an output that would replace the HDF file.
inline std::string would_replace(const std::string& what, const std::string& name) {
  return "Error: " + what + " file (" + name +
         ") would replace the HDF file. use another name! exiting...\r\n";
}

// Exit statuses as the shell sees them.
constexpr int EXIT_255 = 255;  // -1
constexpr int EXIT_254 = 254;  // -2
constexpr int EXIT_253 = 253;  // -3
constexpr int EXIT_252 = 252;  // -4
constexpr int EXIT_251 = 251;  // -5

inline testsupport::RunResult tarnpack(const testsupport::ScopedTempDir& dir,
                                       const std::vector<std::string>& args) {
  return testsupport::run_program(TARNPACK_PATH, args, dir.path());
}

// Reads the HDF file at `path` with the container's reader; a file the
// reader does not accept fails the test that asked.
inline HdfImage read_hdf(const std::filesystem::path& path) {
  HdfImage f;
  EXPECT_EQ(hdftest::parse_copy(f, testsupport::read_file(path)), 1) << path;
  return f;
}

// Bitwise CRC-32 (reflected 0xEDB88320, all-ones start, complemented) of
// bytes a test pins, kept apart from the checksum module so that a pin does
// not lean on the code it guards.
inline uint32_t pin_crc32(const uint8_t* data, size_t size) {
  uint32_t reg = 0xFFFFFFFFu;
  for (size_t k = 0; k < size; ++k) {
    reg ^= data[k];
    for (int i = 0; i < 8; ++i) reg = (reg & 1u) ? (reg >> 1) ^ 0xEDB88320u : reg >> 1;
  }
  return ~reg;
}
inline uint32_t pin_crc32(const testsupport::Bytes& data) { return pin_crc32(data.data(), data.size()); }

// Every raw block image (name ending in ".raw") in `dir`, by name.
inline std::map<std::string, testsupport::Bytes> raw_files(const std::filesystem::path& dir) {
  std::map<std::string, testsupport::Bytes> out;
  for (const auto& name : testsupport::list_dir(dir)) {
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".raw") == 0) {
      out[name] = testsupport::read_file(dir / name);
    }
  }
  return out;
}

}  // namespace tarnpacktest

#endif  // TARNPACK_TARNPACK_TEST_SUPPORT_H_
