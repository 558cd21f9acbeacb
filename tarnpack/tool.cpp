#include "tarnpack/tool.h"

#include <cstdint>
#include <cstdio>
#include <new>
#include <limits>
#include <string>
#include <vector>

#include "hdf/hdf.h"
#include "hdf/hdf_reader.h"
#include "tarnpack/job_threads.h"
#include "tarnpack/options.h"
#include "tarnpack/pack.h"
#include "tarnpack/repack.h"
#include "tarnpack/report.h"
#include "tarnpack/unpack.h"
#include "tarnpack/view_command.h"
#include "fileio/console.h"
#include "fileio/file_policy.h"

namespace {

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

// Where the manual is, for those who ask for help with help, --help or -h.
#ifdef _WIN32
const char MANUAL_HINT[] = "The manual: doc\\Tarnpack.html in the folder of Tarnpack.exe\r\n";
#else
const char MANUAL_HINT[] = "The manual: man Tarnpack (in the sources: man -l man/Tarnpack.1)\r\n";
#endif

const char REPACK_USAGE[] =
    "\r\nUsage: Tarnpack repack old[.hdf] new[.hdf]\r\n"
    "\nrepack         pack the bins in the current dir to a new hdf laid out like the\r\n"
    "               old one: its header, its blocks in its order, every block whose\r\n"
    "               bytes did not change copied unchanged.\r\n"
    "\n";

void say(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// Notes for those who script the tools: what the console would not show
// otherwise goes to standard error, so standard output stays as it is.
void note(const std::string& text) {
  std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stderr);
}

// A memory position as a -t item writes it: lower-case hexadecimal.
std::string position_item_text(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(value));
  return text;
}

// A message with one text inserted where "%s" stands; names are inserted
// whole, whatever their length.
std::string with_text(const char* before, const std::string& text, const char* after) {
  return std::string(before) + text + after;
}

// A command line that cannot be used: the message, then the usage text; the
// caller returns `code` to main.
int fail_with_usage(const std::string& message, int code) {
  say(message);
  say(USAGE);
  return code;
}

// help, --help and -h, in any case: a command line of one argument like
// any other, which also says where the manual is.
bool asks_for_help(const std::string& word) {
  std::string w = word;
  for (char& c : w) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return w == "help" || w == "--help" || w == "-h";
}

int unknown_command(const std::string& word) {
  return fail_with_usage(
      with_text("Error: unknown command (", word, "), check usage! exiting...\r\n"),
      EXIT_UNKNOWN_COMMAND);
}

int fail(const std::string& message, int code) {
  say(message);
  return code;
}

int report_error(const HdfFile& file) {
  return fail(with_text("Error: unable to write report file (", report_file_name(file.file_name),
                        ")! exiting...\r\n"),
              EXIT_FILE_ERROR);
}

int report_clash(const std::string& name) {
  return fail(with_text("Error: report file (", name,
                        ") would replace the HDF file. use another name! exiting...\r\n"),
              EXIT_FILE_ERROR);
}

int bin_file_clash(const std::string& name) {
  return fail(with_text("Error: bin file (", name,
                        ") would replace the HDF file. use another name! exiting...\r\n"),
              EXIT_FILE_ERROR);
}

int cannot_open(const HdfFile& file) {
  return fail(with_text("Error: unable to open HDF file (", file.file_name,
                        "). check filename! exiting...\r\n"),
              EXIT_FILE_ERROR);
}

int cannot_write_bin(const std::string& name) {
  return fail(with_text("Error: unable to write bin file (", name, ")! exiting...\r\n"),
              EXIT_FILE_ERROR);
}

// List and unpack: the file streams past once; its report and the raw
// files (for unpack) are written to temporary files as it goes, and renamed
// into place only once the whole file has been read and accepted.
int run_read_command(const CommandLine& cl, HdfFile& file, bool unpacking) {
  InputFile in;
  if (!open_input(in, file.file_name)) return cannot_open(file);
  // A report that is the HDF file itself (l x.nfo, or a link to it) would
  // replace it.
  const std::string report_name = report_file_name(file.file_name);
  FileIdentity report_id;
  if (identity_of_path(report_name, report_id) && same_file(report_id, in.id)) {
    return report_clash(report_name);
  }

  // The order of the messages stays that of a job done step by step: an
  // illegal file is told before a report or raw file that cannot be written.
  ReportWriter report;
  int report_ok = start_report(report, file);
  UnpackJob job;
  if (unpacking) start_unpack(job, cl.options);
  int unpack_ok = 1;

  HdfSource source;
  source.length = in.size;
  source.read = [&](uint8_t* data, size_t n) { return read_input(in, data, n); };
  HdfVisitor visit;
  visit.header = [&](const HdfFile& f) {
    if (report_ok) report_ok = report_header(report, f);
    return 1;
  };
  long checksum_errors = 0;
  visit.block = [&](const HdfBlock& block, const uint8_t* data) {
    check_interrupted();
    if (!block.checksum_ok) ++checksum_errors;
    if (report_ok) report_ok = report_block(report, block);
    if (unpacking && unpack_ok) unpack_ok = unpack_block(job, block, data);
    return 1;
  };
  switch (read_hdf(file, source, visit, expand_thread_count(in.size),
                   expand_ahead_shortest_block())) {
    case HdfReadStatus::Ok:
    case HdfReadStatus::Stopped:
      break;
    case HdfReadStatus::ReadError:
      return cannot_open(file);
    case HdfReadStatus::Illegal:
      return fail("Error: illegal file format! exiting...\r\n", EXIT_ILLEGAL_FORMAT);
  }
  close_input(in);
  if (!report_ok) {
    if (report.out.failure == FileFailure::WouldReplaceInput) return report_clash(report_name);
    return report_error(file);
  }

  UnpackResult planned;
  if (unpacking) {
    planned = plan_unpack(job);
    if (planned.status == UnpackStatus::WouldReplaceInput) return bin_file_clash(planned.file_name);
  }
  check_interrupted();
  if (!finish_report(report, file.file_crc32)) {
    if (report.out.failure == FileFailure::WouldReplaceInput) return report_clash(report_name);
    return report_error(file);
  }
  if (checksum_errors != 0) {
    note(std::to_string(checksum_errors) + " block(s) with a checksum error, see " + report_name +
         "\r\n");
  }
  if (!unpacking) return EXIT_OK;
  if (planned.status == UnpackStatus::CannotWrite) return cannot_write_bin(planned.file_name);

  const UnpackResult unpacked = commit_unpack(job);
  switch (unpacked.status) {
    case UnpackStatus::NothingOfType:
      return fail("Error: no bin file of type (" + std::to_string(unpacked.block_type) +
                      ") found in this dir. exiting...\r\n",
                  EXIT_NOTHING_SELECTED);
    case UnpackStatus::WouldReplaceInput:
      return bin_file_clash(unpacked.file_name);
    case UnpackStatus::CannotWrite:
      return cannot_write_bin(unpacked.file_name);
    case UnpackStatus::Ok:
      break;
  }
  say("Info: bin file(s) successfully created!\r\n");
  return EXIT_OK;
}

int already_exists(const HdfFile& file) {
  return fail(with_text("Error: HDF file (", file.file_name,
                        ") does already exist. use another name or remove it first! "
                        "exiting...\r\n"),
              EXIT_FILE_ERROR);
}

// Pack and compress (`compress` 1): a new file from the raw files of the
// current directory, then its report.
int run_pack_command(const CommandLine& cl, HdfFile& file, int compress) {
  if (name_taken(file.file_name)) return already_exists(file);
  // A report named like the new file would replace it: told before anything
  // is written, where the names alone show it.
  const std::string report_name = report_file_name(file.file_name);
  if (same_file_name(report_name, file.file_name)) return report_clash(report_name);
  InputFile written;
  const int threads = compress ? compress_thread_count() : 1;
  const PackResult packed = run_pack(file, cl.options, compress, threads, written);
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
    case PackStatus::PastMemoryEnd:
      return fail(with_text("Error: bin file (", packed.file_name,
                            ") ends past memory position ffffffff! exiting...\r\n"),
                  EXIT_FILE_ERROR);
    case PackStatus::AlreadyExists:
      return already_exists(file);
    case PackStatus::CannotWrite:
    case PackStatus::CannotWriteReport:
    case PackStatus::ReportWouldReplace:
      return fail(with_text("Error: unable to write HDF file (", packed.file_name,
                            ")! exiting...\r\n"),
                  EXIT_FILE_ERROR);
    case PackStatus::Ok:
      break;
  }
  say("Info: hdf file successfully created!\r\n");
  if (packed.type0_left_out != 0) {
    note(std::to_string(packed.type0_left_out) +
         " bin file(s) of block type 0 left out: name them with -t to pack them\r\n");
  }
  for (const ImageLeftOut& image : packed.left_out) {
    const std::string head = "bin file (" + image.file_name + ") of block type " +
                             std::to_string(image.block_type) + " left out: ";
    if (image.same_place.empty()) {
      note(head + "name it with -t=" + std::to_string(image.block_type) + "#" +
           position_item_text(image.memory_position) + " to pack it\r\n");
    } else {
      note(head + "bin file (" + image.same_place +
           ") has the same position, and -t names only one of them\r\n");
    }
  }
  for (const std::string& setting : cl.settings_unused) {
    note(setting + " changes nothing: no -t item follows it\r\n");
  }
  const PackResult reported = write_pack_report(file, written, compress);
  if (reported.status == PackStatus::ReportWouldReplace) return report_clash(reported.file_name);
  if (reported.status != PackStatus::Ok) return report_error(file);
  return EXIT_OK;
}

std::string lower_word(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

std::string bytes_text(uint64_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

// The one line that says what repack did.
std::string repack_summary(const RepackResult& r) {
  std::string line = "Info: " + std::to_string(r.kept) + " block(s) kept byte for byte, " +
                     std::to_string(r.stored_again) + " stored again";
  if (r.added != 0) line += ", " + std::to_string(r.added) + " added";
  if (r.left_out != 0) line += ", " + std::to_string(r.left_out) + " left out";
  if (r.changed.empty()) return line + "; every bin file as long as its run.\r\n";
  for (size_t i = 0; i < r.changed.size(); ++i) {
    const RunLengthChange& c = r.changed[i];
    line += i == 0 ? "; " : ", ";
    if (c.new_size == 0) {
      line += c.name + " is empty: its run is left out";
    } else {
      line += c.name + (c.new_size > c.old_size ? " grew by " : " shrank by ") +
              bytes_text(c.new_size > c.old_size ? c.new_size - c.old_size
                                                 : c.old_size - c.new_size);
    }
  }
  return line + ".\r\n";
}

// repack old new: a new file laid out like the old one from the raw files
// of the current directory, then its report.
int run_repack_command(const std::vector<std::string>& args) {
  std::vector<std::string> names;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!arg.empty() && arg[0] == '-') {
      // The layout comes from the old file: no option applies.
      say(with_text("Error: illegal command line option (", lower_word(arg),
                    "), check usage! exiting...\r\n"));
      say(REPACK_USAGE);
      return EXIT_ILLEGAL_OPTION;
    }
    // The name rule of every command: a name without any "." gets ".hdf".
    names.push_back(arg.find('.') == std::string::npos ? arg + ".hdf" : arg);
  }
  if (names.size() < 2) {
    say(names.empty()
            ? "Error: can't find any filenames in the command line, check usage! exiting...\r\n"
            : "Error: repack needs two filenames, check usage! exiting...\r\n");
    say(REPACK_USAGE);
    return EXIT_NO_FILE_NAME;
  }
  if (names.size() > 2) {
    say("Error: unable to parse command line! exiting...\r\n");
    say(REPACK_USAGE);
    return EXIT_BAD_COMMAND_LINE;
  }
  HdfFile file;
  file.file_name = names[1];
  if (name_taken(file.file_name)) return already_exists(file);
  const std::string report_name = report_file_name(file.file_name);
  if (same_file_name(report_name, file.file_name)) return report_clash(report_name);
  InputFile written;
  const RepackResult r = run_repack(names[0], file, compress_thread_count(), written);
  switch (r.status) {
    case RepackStatus::CannotOpenOld:
      return fail(with_text("Error: unable to open HDF file (", names[0],
                            "). check filename! exiting...\r\n"),
                  EXIT_FILE_ERROR);
    case RepackStatus::Illegal:
      return fail("Error: illegal file format! exiting...\r\n", EXIT_ILLEGAL_FORMAT);
    case RepackStatus::OldChanged:
      return fail(with_text("Error: HDF file (", names[0],
                            ") changed while being read! exiting...\r\n"),
                  EXIT_FILE_ERROR);
    case RepackStatus::MissingRaw:
      return fail(with_text("Error: bin file (", r.file_name,
                            ") of the old hdf is missing. use 'p' or 'c' with -t for a new "
                            "layout! exiting...\r\n"),
                  EXIT_FILE_ERROR);
    case RepackStatus::ExtraRaw:
      return fail(with_text("Error: bin file (", r.file_name,
                            ") has no run in the old hdf. use 'p' or 'c' with -t for a new "
                            "layout! exiting...\r\n"),
                  EXIT_FILE_ERROR);
    case RepackStatus::CannotReadRaw:
      return fail(with_text("Error: unable to read bin file (", r.file_name, ")! exiting...\r\n"),
                  EXIT_FILE_ERROR);
    case RepackStatus::PastMemoryEnd:
      return fail(with_text("Error: bin file (", r.file_name,
                            ") grows past memory position ffffffff! exiting...\r\n"),
                  EXIT_FILE_ERROR);
    case RepackStatus::TooLarge:
      return fail("Error: bin files too large for one hdf file! exiting...\r\n",
                  EXIT_FILE_ERROR);
    case RepackStatus::EncoderUnavailable:
      return fail("Error: not enough memory to compress! exiting...\r\n", EXIT_FILE_ERROR);
    case RepackStatus::AlreadyExists:
      return already_exists(file);
    case RepackStatus::CannotWrite:
      return fail(with_text("Error: unable to write HDF file (", file.file_name,
                            ")! exiting...\r\n"),
                  EXIT_FILE_ERROR);
    case RepackStatus::Ok:
      break;
  }
  if ((r.true_block_count & 0xFFFF) != r.stored_block_count) {
    say("Info: the old hdf says " + std::to_string(r.stored_block_count) + " block(s), it holds " +
        std::to_string(r.true_block_count) + ": the new one says what it holds.\r\n");
  }
  if (r.checksum_errors != 0) {
    say("Info: " + std::to_string(r.checksum_errors) +
        " block(s) of the old hdf fail their checksum: stored again from the bin files.\r\n");
  }
  say("Info: hdf file successfully created!\r\n");
  say(repack_summary(r));
  const PackResult reported = write_pack_report(file, written, 1);
  if (reported.status == PackStatus::ReportWouldReplace) return report_clash(reported.file_name);
  if (reported.status != PackStatus::Ok) return report_error(file);
  return EXIT_OK;
}

}  // namespace

int finish_console(int code) {
  const int failed = console_failures();
  if (failed == 0) return code;
  // A run that could not show its outcome has not succeeded: told on the
  // stream that still works, if one does.
  if (!(failed & CONSOLE_ERROR_FAILED) && (failed & CONSOLE_OUTPUT_FAILED)) {
    std::fputs("Error: unable to write to standard output! exiting...\r\n", stderr);
  } else if (!(failed & CONSOLE_OUTPUT_FAILED) && !standard_output_carries_json()) {
    // Standard output that carries JSON for a pipe gets nothing else; the
    // exit code tells.
    say("Error: unable to write to standard error! exiting...\r\n");
  }
  std::fflush(stdout);
  std::fflush(stderr);
  // Error codes are negative. What is no error, success or an outcome a
  // script acts upon (diff's 1, "differs, listing written"), is not so when
  // the console lost bytes.
  return code >= 0 ? EXIT_FILE_ERROR : code;
}

int tool_main(const std::vector<std::string>& args) {
  // map and diff have a command line of their own (tarnpack/view_command.h),
  // which also decides where the banner goes.
  if (args.size() >= 2 && is_view_command(args[0])) return run_view_command(args, BANNER);
  say(BANNER);
  if (args.size() >= 2 && lower_word(args[0]) == "repack") {
    try {
      return run_repack_command(args);
    } catch (const std::bad_alloc&) {
      return fail("Error: not enough memory! exiting...\r\n", EXIT_FILE_ERROR);
    } catch (const JobInterrupted& stop) {
      end_by_signal(stop.signal_number);
    }
  }
  const CommandLine cl = parse_command_line(args);
  switch (cl.status) {
    case CommandLineStatus::TooFewArguments: {
      const int code = fail_with_usage("Error: unable to parse command line! exiting...\r\n",
                                       EXIT_BAD_COMMAND_LINE);
      if (args.size() == 1 && asks_for_help(args[0])) note(MANUAL_HINT);
      return code;
    }
    case CommandLineStatus::UnknownCommand:
      return unknown_command(cl.offending);
    case CommandLineStatus::IllegalOption:
      return fail_with_usage(with_text("Error: illegal command line option (", cl.offending,
                                       "), check usage! exiting...\r\n"),
                             EXIT_ILLEGAL_OPTION);
    case CommandLineStatus::NoFileName:
      return fail_with_usage(
          "Error: can't find any filenames in the command line, check usage! exiting...\r\n",
          EXIT_NO_FILE_NAME);
    case CommandLineStatus::Ok:
      break;
  }
  HdfFile file;
  file.file_name = cl.file_name;
  // Every output of the job is abandoned (its temporary file removed) as
  // these unwind: a job that runs out of memory or is asked to stop leaves
  // nothing behind.
  try {
    // Every command word has its case: a new one that has none does not
    // compile (-Werror=switch), so it cannot pass for another command.
    switch (cl.command) {
      case ToolCommand::List:
        return run_read_command(cl, file, false);
      case ToolCommand::Unpack:
        return run_read_command(cl, file, true);
      case ToolCommand::Pack:
        return run_pack_command(cl, file, 0);
      case ToolCommand::Compress:
        return run_pack_command(cl, file, 1);
      case ToolCommand::None:
        break;  // parse_command_line gives Ok only with a command word
    }
    return unknown_command(cl.offending);
  } catch (const std::bad_alloc&) {
    return fail("Error: not enough memory! exiting...\r\n", EXIT_FILE_ERROR);
  } catch (const JobInterrupted& stop) {
    end_by_signal(stop.signal_number);
  }
}
