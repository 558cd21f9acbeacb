/*
 * Command-line front end: prints the banner, parses the arguments, then sends pack and compress to
 * the packing path and unpack and list to the reading path, turning each status into a message on
 * standard output and an exit code. One HdfFile carries the file name in and the parsed or packed
 * blocks out, and its blocks are released once either path returns. The reading path writes the
 * listing report before any raw file, while the packing path writes it only after the HDF file
 * exists.
 */
#include "container/tool.h"

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "container/file_io.h"
#include "container/hdf.h"
#include "container/options.h"
#include "container/pack.h"
#include "container/report.h"
#include "container/unpack.h"

namespace {

// Printed first on every run, before the arguments are looked at, so every message, errors
// included, follows it.
const char BANNER[] = "\r\nTarnpack v1.10 by Velmoor coded by Oskid\r\n";

const char USAGE[] =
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

// Writes exactly text.size() bytes with no format processing, so a "%" in a file name is printed
// as it stands.
void say(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// A message with one text inserted where "%s" stands; names are inserted
// whole, whatever their length.
std::string with_text(const char* before, const std::string& text, const char* after) {
  return std::string(before) + text + after;
}

// Follows every command-line error with the usage text and hands back the code for tool_main to
// return.
int usage_and_exit(const std::string& message, int code) {
  say(message);
  say(USAGE);
  return code;
}

int fail(const std::string& message, int code) {
  say(message);
  return code;
}

// The message names the report file, not the HDF file; the HDF file, once written, stays in place.
int report_error(const HdfFile& file) {
  return fail(with_text("Error: unable to write report file (", report_file_name(file.file_name),
                        ")! exiting...\r\n"),
              EXIT_FILE_ERROR);
}

// A report named like the HDF file itself would replace the HDF file.
bool report_would_replace(const std::string& file_name) {
  // The report name keeps the part before the first "." and adds ".nfo", so an HDF file named
  // "fw.nfo" would get the report "fw.nfo", overwriting it.
  return report_file_name(file_name) == file_name;
}

int report_clash(const std::string& file_name) {
  return fail(with_text("Error: report file (", file_name,
                        ") would replace the HDF file. use another name! exiting...\r\n"),
              EXIT_FILE_ERROR);
}

// Reads the whole HDF image, parses it into `file`, writes the report, and only for unpack goes on
// to write the raw files.
int run_read_command(const CommandLine& cl, HdfFile& file) {
  std::vector<uint8_t> image;
  if (read_whole_file(file.file_name, image) != ReadStatus::Ok) {
    return fail(with_text("Error: unable to open HDF file (", file.file_name,
                          "). check filename! exiting...\r\n"),
                EXIT_FILE_ERROR);
  }
  // This is checked only after the file could be read, so a name that does not exist is reported
  // as missing and not as a clash.
  if (report_would_replace(file.file_name)) return report_clash(file.file_name);
  // No valid file is larger than a 32-bit data length allows.
  const bool parsed = image.size() <= std::numeric_limits<uint32_t>::max() &&
                      parse_hdf_image(file, image.data(), static_cast<uint32_t>(image.size()));
  // Swapping with an empty vector frees the image's memory now, which clear() would keep, before
  // the report and the raw images are built.
  std::vector<uint8_t>().swap(image);
  if (!parsed) return fail("Error: illegal file format! exiting...\r\n", EXIT_ILLEGAL_FORMAT);
  // A failed report stops the command before any raw file is written.
  if (!write_listing_report(file)) return report_error(file);
  if (cl.command == ToolCommand::List) return EXIT_OK;
  const UnpackResult unpacked = run_unpack(file, cl.options);
  switch (unpacked.status) {
    case UnpackStatus::NothingOfType:
      return fail("Error: no bin file of type (" + std::to_string(unpacked.block_type) +
                      ") found in this dir. exiting...\r\n",
                  EXIT_NOTHING_SELECTED);
    case UnpackStatus::CannotWrite:
      return fail(with_text("Error: unable to write bin file (", unpacked.file_name,
                            ")! exiting...\r\n"),
                  EXIT_FILE_ERROR);
    case UnpackStatus::Ok:
      break;
  }
  say("Info: bin file(s) successfully created!\r\n");
  return EXIT_OK;
}

// Refuses an existing name and a report name clash before anything is scanned or read, so a
// refused command writes nothing.
int run_pack_command(const CommandLine& cl, HdfFile& file) {
  if (path_exists(file.file_name)) {
    return fail(with_text("Error: HDF file (", file.file_name,
                          ") does already exist. use another name or remove it first! "
                          "exiting...\r\n"),
                EXIT_FILE_ERROR);
  }
  if (report_would_replace(file.file_name)) return report_clash(file.file_name);
  // Only the compress command asks run_pack to encode the blocks.
  const PackResult packed = run_pack(file, cl.options, cl.command == ToolCommand::Compress);
  switch (packed.status) {
    case PackStatus::NoRawFiles:
      return fail(
          "Error: no valid bin files found in this dir, unable to create hdf file! exiting...\r\n",
          EXIT_FILE_ERROR);
    case PackStatus::SelectionNotFound:
      return fail("Error: unable to find bin file, check '-t' option! exiting...\r\n",
                  EXIT_FILE_ERROR);
    case PackStatus::CannotReadRaw:
      return fail(with_text("Error: unable to read bin file (", packed.file_name,
                            ")! exiting...\r\n"),
                  EXIT_FILE_ERROR);
    case PackStatus::EncoderUnavailable:
      return fail("Error: not enough memory to compress! exiting...\r\n", EXIT_FILE_ERROR);
    case PackStatus::TooLarge:
      return fail("Error: bin files too large for one hdf file! exiting...\r\n",
                  EXIT_FILE_ERROR);
    case PackStatus::CannotWrite:
      return fail(with_text("Error: unable to write HDF file (", packed.file_name,
                            ")! exiting...\r\n"),
                  EXIT_FILE_ERROR);
    case PackStatus::Ok:
      break;
  }
  // The success message comes before the report is written, so a report failure prints both
  // messages, and the HDF file stays with a failing exit code.
  say("Info: hdf file successfully created!\r\n");
  if (!write_listing_report(file)) return report_error(file);
  return EXIT_OK;
}

}  // namespace

int tool_main(int argc, char** argv) {
  say(BANNER);
  std::vector<std::string> args;
  // argv[0] is left out; the parser sees only the user's arguments.
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  const CommandLine cl = parse_command_line(args);
  switch (cl.status) {
    case CommandLineStatus::TooFewArguments:
      return usage_and_exit("Error: unable to parse command line! exiting...\r\n",
                            EXIT_BAD_COMMAND_LINE);
    case CommandLineStatus::UnknownCommand:
      return usage_and_exit(
          with_text("Error: unknown command (", cl.offending, "), check usage! exiting...\r\n"),
          EXIT_UNKNOWN_COMMAND);
    case CommandLineStatus::IllegalOption:
      return usage_and_exit(with_text("Error: illegal command line option (", cl.offending,
                                      "), check usage! exiting...\r\n"),
                            EXIT_ILLEGAL_OPTION);
    case CommandLineStatus::NoFileName:
      return usage_and_exit(
          "Error: can't find any filenames in the command line, check usage! exiting...\r\n",
          EXIT_NO_FILE_NAME);
    case CommandLineStatus::Ok:
      break;
  }
  // Both paths take the name from `file`: the pack path writes it, the read path opens it.
  HdfFile file;
  file.file_name = cl.file_name;
  int code = (cl.command == ToolCommand::Pack || cl.command == ToolCommand::Compress)
                 ? run_pack_command(cl, file)
                 : run_read_command(cl, file);
  // Runs on every return of either path, the failing ones included, before the exit code is handed
  // back.
  release_hdf_blocks(file);
  return code;
}
