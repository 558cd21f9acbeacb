// Fuzzes Tarnpack's command-line parsing: the command word, every option
// and the file name, as parse_command_line sees them.
//
// Input: the arguments after the program name, separated by zero bytes (at
// most 64 of them).
//
// Whatever the arguments, the parser must return one of its results and
// leave only values in range: a model type of 1 to 3, and selections whose
// flag is auto or a byte, whose maximum block size lies in 1..32758 and
// whose memory position is any or a 32-bit address. A parse that succeeds
// names a command and takes the last argument that is not an option as the
// file name, with ".hdf" added when it holds no ".".
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "tarnpack/options.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      if (args.size() == 64) break;
      args.emplace_back();
    } else {
      args.back().push_back(static_cast<char>(data[i]));
    }
  }
  if (size == 0) args.clear();

  CommandLine line = parse_command_line(args);
  const ToolOptions& o = line.options;
  FUZZ_CHECK(o.model_type >= 1 && o.model_type <= 3, "the model type stays 1..3");
  for (const BlockSelection& s : o.selections) {
    FUZZ_CHECK(s.flag >= -1 && s.flag <= 255, "a selection's flag is auto or a byte");
    FUZZ_CHECK(s.max_block_size >= 1 && s.max_block_size <= static_cast<int32_t>(MAX_BLOCK_SIZE),
               "a selection's maximum block size is 1..32758");
    FUZZ_CHECK(s.memory_position >= -1 && s.memory_position <= 0xFFFFFFFFll,
               "a selection's memory position is any or a 32-bit address");
  }

  if (args.size() < 2) {
    FUZZ_CHECK(line.status == CommandLineStatus::TooFewArguments, "fewer than two arguments are refused");
    return 0;
  }
  std::string word = args[0];
  std::transform(word.begin(), word.end(), word.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  static const char* const WORDS[] = {"u", "unpack", "p", "pack", "c", "compress", "l", "list"};
  bool known = std::find(std::begin(WORDS), std::end(WORDS), word) != std::end(WORDS);
  FUZZ_CHECK(known == (line.status != CommandLineStatus::UnknownCommand),
             "exactly the eight command words are known");

  if (line.status == CommandLineStatus::Ok || line.status == CommandLineStatus::NoFileName) {
    // The walk reached the end: the file name is the last plain argument.
    const std::string* last = nullptr;
    for (size_t i = 1; i < args.size(); ++i)
      if (args[i].empty() || args[i][0] != '-') last = &args[i];
    FUZZ_CHECK((last != nullptr) == (line.status == CommandLineStatus::Ok),
               "a command line without a plain argument has no file name");
    if (last != nullptr) {
      std::string expected = *last;
      if (expected.find('.') == std::string::npos) expected += ".hdf";
      FUZZ_CHECK(line.file_name == expected, "the last plain argument is the file name");
      FUZZ_CHECK(line.command != ToolCommand::None, "a parsed command line names its command");
    }
  }
  if (line.status == CommandLineStatus::IllegalOption)
    FUZZ_CHECK(!line.offending.empty() && line.offending[0] == '-', "an illegal option is shown with its dash");
  // A -f or -s said to change nothing is one of pack's or compress's, and
  // no -t item follows it: an argument that follows it gives no selection.
  const bool packing = line.command == ToolCommand::Pack || line.command == ToolCommand::Compress;
  FUZZ_CHECK(line.settings_unused.empty() || packing, "only pack and compress set -f and -s");
  for (const std::string& setting : line.settings_unused) {
    FUZZ_CHECK(setting.size() >= 2 && setting[0] == '-' && (setting[1] == 'f' || setting[1] == 's'),
               "a setting said to change nothing is a -f or -s");
  }
  if (!line.settings_unused.empty() &&
      (line.status == CommandLineStatus::Ok || line.status == CommandLineStatus::NoFileName)) {
    size_t after = 0;  // the argument after the last unused setting
    for (size_t i = 1; i < args.size(); ++i) {
      std::string lowered = args[i];
      std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      if (lowered == line.settings_unused.back()) after = i + 1;
    }
    const std::vector<std::string> shortened(args.begin(), args.begin() + static_cast<long>(after));
    FUZZ_CHECK(parse_command_line(shortened).options.selections.size() ==
                   line.options.selections.size(),
               "no -t item follows a setting said to change nothing");
  }
  return 0;
}
