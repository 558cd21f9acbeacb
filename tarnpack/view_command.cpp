#include "tarnpack/view_command.h"

#include <cstdio>
#include <new>

#include "tarnpack/diff_json.h"
#include "tarnpack/diff_text.h"
#include "tarnpack/hdf_diff.h"
#include "tarnpack/map_json.h"
#include "tarnpack/map_page.h"
#include "tarnpack/memory_map.h"
#include "tarnpack/report.h"
#include "tarnpack/tool.h"
#include "fileio/file_policy.h"

namespace {

const char VIEW_USAGE[] =
    "\r\nUsage: Tarnpack map [options] filename[.hdf] [other[.hdf]]\r\n"
    "       Tarnpack diff [options] old[.hdf] new[.hdf]\r\n"
    "\nmap            draw the memory map of the hdf in a 'filename.html' page;\r\n"
    "               with a second hdf, mark what differs from it.\r\n"
    "diff           compare what two hdfs put into the receiver's memory.\r\n"
    "\nAvailable options are:\r\n"
    "-j             write JSON instead: 'filename.json' (map), 'new.diff.json' (diff).\r\n"
    "-j -           write the JSON to standard output alone, for a pipe (jq); the\r\n"
    "               banner and the messages then go to standard error.\r\n"
    "-x             map: expand every compressed block as a check, as 'list' does.\r\n"
    "\nExit codes of diff: 0 same memory content, 1 differs, 251 illegal file.\r\n"
    "\n";

constexpr int EXIT_DIFFERS = 1;

// Where the banner and the messages go: standard output, or standard error
// while standard output carries the JSON alone.
std::FILE* messages = stdout;

void say(const std::string& text) { std::fwrite(text.data(), 1, text.size(), messages); }

// The name the messages give standard output in place of a file name.
const char STANDARD_OUTPUT[] = "standard output";

// The JSON goes to standard output: "-" and "-j" both stand on the command
// line, in any order. Told from the whole line before anything is printed,
// so that even a line with an illegal option leaves standard output to the
// JSON.
bool json_to_standard_output(const std::vector<std::string>& args) {
  bool json = false, dash = false;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "-") dash = true;
    if (args[i] == "-j" || args[i] == "-J") json = true;
  }
  return json && dash;
}

const ByteWriter standard_output = [](const char* data, size_t size) {
  return std::fwrite(data, 1, size, stdout) == size ? 1 : 0;
};

// Standard output took every byte of the JSON. When it did not (a closed
// pipe, a full disk), the caller returns at once: the program's end says
// so on standard error (finish_console), with no message of success first.
bool standard_output_took_all() { return std::fflush(stdout) == 0 && !std::ferror(stdout); }

int fail(const std::string& message, int code) {
  say(message);
  return code;
}

int fail_with_usage(const std::string& message, int code) {
  say(message);
  say(VIEW_USAGE);
  return code;
}

std::string lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

int cannot_open(const std::string& name) {
  return fail("Error: unable to open HDF file (" + name + "). check filename! exiting...\r\n",
              EXIT_FILE_ERROR);
}

// The message and exit code for a comparison that failed, or 0.
int diff_failure(const DiffFailure& failed) {
  switch (failed.status) {
    case DiffStatus::Ok:
      return 0;
    case DiffStatus::CannotRead:
      return cannot_open(failed.file_name);
    case DiffStatus::Illegal:
      return fail("Error: illegal file format (" + failed.file_name + ")! exiting...\r\n",
                  EXIT_ILLEGAL_FORMAT);
    case DiffStatus::TooManyBlocks:
      return fail("Error: HDF file (" + failed.file_name +
                      ") has too many blocks to compare! exiting...\r\n",
                  EXIT_FILE_ERROR);
  }
  return EXIT_FILE_ERROR;
}

struct ViewLine {
  bool map = false;
  bool json = false;
  bool to_standard_output = false;  // -j -
  bool expand = false;
  std::vector<std::string> names;
};

HdfSource source_of(InputFile& in) {
  HdfSource source;
  source.length = in.size;
  source.read = [&in](uint8_t* data, size_t n) { return read_input(in, data, n); };
  return source;
}

// Writes `map` to its page or JSON file, or its JSON to standard output.
// Returns 0 or the exit code of the failure; sets `written` to the name.
int write_map(const MemoryMap& map, const ViewLine& line, std::string& written) {
  const bool json = line.json;
  if (line.to_standard_output) {
    written = STANDARD_OUTPUT;
    write_map_json(standard_output, map);
    return standard_output_took_all() ? 0 : EXIT_FILE_ERROR;
  }
  written = file_stem(map.file.file_name) + (json ? ".json" : ".html");
  OutputFile out;
  int ok = open_output(out, written, OutputMode::Replace, 64 * 1024);
  if (ok) ok = json ? write_map_json(out, map) : write_map_page(out, map);
  if (ok) ok = commit_output(out);
  if (ok) return 0;
  if (out.failure == FileFailure::WouldReplaceInput) {
    return fail("Error: map file (" + written +
                    ") would replace the HDF file. use another name! exiting...\r\n",
                EXIT_FILE_ERROR);
  }
  return fail("Error: unable to write map file (" + written + ")! exiting...\r\n",
              EXIT_FILE_ERROR);
}

int run_map(const ViewLine& line) {
  MemoryMap map;
  map.file.file_name = line.names[0];
  InputFile in;
  if (!open_input(in, map.file.file_name)) return cannot_open(map.file.file_name);
  const HdfSource source = source_of(in);
  const HdfLayoutResult walked = build_memory_map(map, source, line.expand);
  if (walked.status == HdfReadStatus::ReadError) return cannot_open(map.file.file_name);
  close_input(in);

  if (line.names.size() == 2 && walked.status == HdfReadStatus::Ok) {
    // Drawn against another file: the differences in memory content.
    DiffResult diff;
    const DiffFailure failed = diff_hdf_files(line.names[1], map.file.file_name, diff);
    const int code = diff_failure(failed);
    if (code != 0) return code;
    map_add_comparison(map, diff, line.names[1]);
  }
  std::string written;
  const int code = write_map(map, line, written);
  if (code != 0) return code;
  if (walked.status == HdfReadStatus::Illegal) {
    say("Info: memory map (" + written + ") shows the file up to where it fails its checks.\r\n");
    return fail("Error: illegal file format! exiting...\r\n", EXIT_ILLEGAL_FORMAT);
  }
  say("Info: memory map (" + written + ") successfully created!\r\n");
  return EXIT_OK;
}

int run_diff(const ViewLine& line) {
  DiffResult diff;
  const DiffFailure failed = diff_hdf_files(line.names[0], line.names[1], diff);
  const int code = diff_failure(failed);
  if (code != 0) return code;
  if (line.to_standard_output) {
    write_diff_json(standard_output, diff);
    if (!standard_output_took_all()) return EXIT_FILE_ERROR;
    say(std::string("Info: differences (") + STANDARD_OUTPUT + ") successfully written!\r\n");
  } else if (line.json) {
    const std::string name = file_stem(line.names[1]) + ".diff.json";
    OutputFile out;
    int ok = open_output(out, name, OutputMode::Replace, 64 * 1024);
    if (ok) ok = write_diff_json(out, diff);
    if (ok) ok = commit_output(out);
    if (!ok) {
      if (out.failure == FileFailure::WouldReplaceInput) {
        return fail("Error: diff file (" + name +
                        ") would replace the HDF file. use another name! exiting...\r\n",
                    EXIT_FILE_ERROR);
      }
      return fail("Error: unable to write diff file (" + name + ")! exiting...\r\n",
                  EXIT_FILE_ERROR);
    }
    say("Info: differences (" + name + ") successfully written!\r\n");
  } else {
    say(format_diff_text(diff));
  }
  return diff_differs(diff) ? EXIT_DIFFERS : EXIT_OK;
}

}  // namespace

bool is_view_command(const std::string& word) {
  const std::string w = lower(word);
  return w == "map" || w == "diff";
}

bool standard_output_carries_json() { return messages == stderr; }

int run_view_command(const std::vector<std::string>& args, const std::string& banner) {
  ViewLine line;
  line.to_standard_output = json_to_standard_output(args);
  messages = line.to_standard_output ? stderr : stdout;
  say(banner);
  line.map = lower(args[0]) == "map";
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!arg.empty() && arg[0] == '-') {
      const std::string text = lower(arg);
      if (text == "-j") {
        line.json = true;
      } else if (text == "-" && line.to_standard_output) {
        // With -j: the JSON to standard output (json_to_standard_output).
      } else if (text == "-x" && line.map) {
        line.expand = true;
      } else {
        return fail_with_usage(
            "Error: illegal command line option (" + text + "), check usage! exiting...\r\n",
            EXIT_ILLEGAL_OPTION);
      }
      continue;
    }
    // The name rule of every command: a name without any "." gets ".hdf".
    line.names.push_back(arg.find('.') == std::string::npos ? arg + ".hdf" : arg);
  }
  const size_t wanted = line.map ? 1 : 2;
  if (line.names.size() < wanted) {
    return fail_with_usage(
        line.names.empty()
            ? "Error: can't find any filenames in the command line, check usage! exiting...\r\n"
            : "Error: diff needs two filenames, check usage! exiting...\r\n",
        EXIT_NO_FILE_NAME);
  }
  if (line.names.size() > 2) {
    return fail_with_usage("Error: unable to parse command line! exiting...\r\n",
                           EXIT_BAD_COMMAND_LINE);
  }
  try {
    return line.map ? run_map(line) : run_diff(line);
  } catch (const std::bad_alloc&) {
    return fail("Error: not enough memory! exiting...\r\n", EXIT_FILE_ERROR);
  } catch (const JobInterrupted& stop) {
    end_by_signal(stop.signal_number);
  }
}
