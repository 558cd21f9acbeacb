// Tarnpack's command line: the command word, the options and the file name.
//
// Grammar (after the command word, in any order; the text of an option is
// lower-cased first, so options and hexadecimal digits may be written in
// either case):
//   -m=n               model type 1..3                    (pack, compress)
//   -t=n[,n[#a]..]     block types and memory positions   (all commands)
//   -f=nn | -f=*       flag for the following -t items    (pack, compress)
//   -s=n  | -s=*       max. block size for following -t   (pack, compress)
//   -id=nnnn           system id of a model type 1 file   (pack, compress)
//   -id1=nnnn.nnnn, -id2=nnnn.nnnn  system ids 1 and 2    (pack, compress)
// A command that does not use an option accepts it, whatever follows its
// first letter, and ignores it. Any other first letter is illegal.
#ifndef TARNPACK_OPTIONS_H_
#define TARNPACK_OPTIONS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "codec/codec.h"

enum class ToolCommand { None = -1, Unpack = 1, Pack = 2, Compress = 3, List = 4 };

// One item of a -t list.
struct BlockSelection {
  int32_t block_type = 0;                         // 0..255
  int64_t memory_position = -1;                   // 0..0xFFFFFFFF, or -1 for any
  int32_t flag = -1;                              // 0..255, or -1 for auto
  int32_t max_block_size = MAX_BLOCK_SIZE;        // 1..32758
};

struct ToolOptions {
  int32_t model_type = 3;
  // Every item of every -t option, in command-line order.
  std::vector<BlockSelection> selections;
  uint16_t system_id1_high = 0x0000, system_id1_low = 0x0000;
  uint16_t system_id2_high = 0xFFFF, system_id2_low = 0xFFFF;
  // Values that each following -t item takes; set by -f and -s, never reset
  // by a -t.
  int32_t pending_flag = -1;
  int32_t pending_max_block_size = MAX_BLOCK_SIZE;
};

void set_default_options(ToolOptions& options);

// Lower-cases `word` in place and returns the command it names ("u",
// "unpack", "p", "pack", "c", "compress", "l", "list"), or None.
ToolCommand parse_command_word(std::string& word);

// Parses one option; `text` is the argument without its leading dash and is
// lower-cased in place first. Returns 0 if accepted, -1 if illegal.
int parse_option(std::string& text, ToolCommand command, ToolOptions& options);

// Cuts `text` at every `separator` into parts; an empty text gives one empty
// part. Every part is kept.
std::vector<std::string> split_list(const std::string& text, char separator);

enum class CommandLineStatus { Ok, TooFewArguments, UnknownCommand, IllegalOption, NoFileName };

struct CommandLine {
  CommandLineStatus status = CommandLineStatus::Ok;
  ToolCommand command = ToolCommand::None;
  std::string file_name;  // with ".hdf" appended when it had no "." at all
  ToolOptions options;
  // The lower-cased command word (UnknownCommand) or the lower-cased illegal
  // argument with its dash (IllegalOption).
  std::string offending;
  // Pack and compress: every -f and -s (lower-cased, with its dash) that no
  // -t item follows, so that it sets nothing, in command-line order.
  std::vector<std::string> settings_unused;
};

// Parses the arguments that follow the program name. Never prints, never
// ends the process. The walk stops at the first illegal option.
CommandLine parse_command_line(const std::vector<std::string>& args);

#endif  // TARNPACK_OPTIONS_H_
