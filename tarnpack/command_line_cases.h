// Test table: Tarnpack's command-line grammar, one row per case. The parser's
// tests (options_test.cpp) check each row's outcome on parse_command_line;
// the program's tests (tool_test.cpp) run the program with the same
// arguments and check the console text and exit status that outcome gives.
#ifndef TARNPACK_COMMAND_LINE_CASES_H_
#define TARNPACK_COMMAND_LINE_CASES_H_

#include <string>
#include <vector>

#include "tarnpack/options.h"

namespace tarnpacktest {

struct CommandLineCase {
  const char* what;
  std::vector<std::string> args;  // after the program name
  CommandLineStatus status;
  // Ok: the file name the job uses. UnknownCommand, IllegalOption: the
  // offending argument as the message shows it (lower-cased). Otherwise "".
  std::string detail;
};

inline const std::vector<CommandLineCase>& command_line_cases() {
  using S = CommandLineStatus;
  static const std::vector<CommandLineCase> cases = {
      // Too few arguments and unknown command words.
      {"no arguments", {}, S::TooFewArguments, ""},
      {"command word alone", {"l"}, S::TooFewArguments, ""},
      {"unknown command lower-cased", {"COMPRES", "fw"}, S::UnknownCommand, "compres"},
      {"prefix is not a command", {"unp", "fw"}, S::UnknownCommand, "unp"},
      {"longer than a command", {"packs", "fw"}, S::UnknownCommand, "packs"},

      // The file name: ".hdf" added when it has no dot at all; the last one
      // counts; options may follow it.
      {"list: name without dot", {"l", "fw"}, S::Ok, "fw.hdf"},
      {"unpack: name with dot", {"UNPACK", "fw.bin"}, S::Ok, "fw.bin"},
      {"last file name counts", {"l", "a", "b"}, S::Ok, "b.hdf"},
      {"options after the name", {"l", "fw", "-t=3"}, S::Ok, "fw.hdf"},
      {"dotted directory", {"l", "../fw"}, S::Ok, "../fw"},
      {"no file name", {"l", "-t=3"}, S::NoFileName, ""},

      // The walk stops at the first illegal option, before any file name.
      {"illegal option lower-cased", {"p", "-M=9", "fw"}, S::IllegalOption, "-m=9"},
      {"walk stops at the first illegal option", {"p", "-M=9", "-q", "name"}, S::IllegalOption,
       "-m=9"},
      {"walk stops before a later illegal one", {"l", "-q", "-t="}, S::IllegalOption, "-q"},
      {"dash alone", {"l", "-"}, S::IllegalOption, "-"},
      {"unknown letter", {"l", "-x", "fw"}, S::IllegalOption, "-x"},

      // A command that does not use an option accepts it, whatever follows
      // its first letter.
      {"list accepts -m unused", {"l", "-m=9", "name"}, S::Ok, "name.hdf"},
      {"unpack accepts -f unused", {"u", "-f=abc", "name"}, S::Ok, "name.hdf"},
      {"list accepts -s unused", {"l", "-s=0", "name"}, S::Ok, "name.hdf"},
      {"unpack accepts -id unused", {"u", "-id=zz", "name"}, S::Ok, "name.hdf"},
      {"list accepts -i... unused", {"l", "-iXYZ", "name"}, S::Ok, "name.hdf"},
      {"unused options accepted by list", {"l", "-m=9", "-f=abc", "-s=0", "-id=zz", "-t", "-tx"},
       S::NoFileName, ""},
      {"unused options accepted by unpack", {"u", "-m=9", "-f=abc", "-i"}, S::NoFileName, ""},
      {"list: -t with no '='", {"l", "-t", "name"}, S::Ok, "name.hdf"},
      {"list: -t with another letter", {"l", "-tx", "name"}, S::Ok, "name.hdf"},
      {"pack: -t with another letter", {"p", "-TX=1", "name"}, S::Ok, "name.hdf"},

      // -m: model type 1..3 (pack, compress).
      {"-m=1", {"p", "-m=1", "name"}, S::Ok, "name.hdf"},
      {"-m=3", {"p", "-m=3", "name"}, S::Ok, "name.hdf"},
      {"-m=0", {"c", "-m=0", "name"}, S::IllegalOption, "-m=0"},
      {"-m=9", {"p", "-m=9", "name"}, S::IllegalOption, "-m=9"},

      // -f: flag 0..255 or * (pack, compress).
      {"flag 255", {"p", "-f=255", "name"}, S::Ok, "name.hdf"},
      {"flag *", {"p", "-f=*", "name"}, S::Ok, "name.hdf"},
      {"flag above 255", {"c", "-f=256", "fw"}, S::IllegalOption, "-f=256"},
      {"flag -1", {"p", "-f=-1", "name"}, S::IllegalOption, "-f=-1"},
      {"flag **", {"p", "-f=**", "name"}, S::IllegalOption, "-f=**"},
      {"flag not a number", {"p", "fw", "-f=abc"}, S::IllegalOption, "-f=abc"},
      {"flag without value", {"p", "-f", "name"}, S::IllegalOption, "-f"},

      // -s: max. block size 1..32758 or * (pack, compress).
      {"block size 1", {"p", "-s=1", "name"}, S::Ok, "name.hdf"},
      {"block size 32758", {"p", "-s=32758", "name"}, S::Ok, "name.hdf"},
      {"block size *", {"p", "-s=*", "name"}, S::Ok, "name.hdf"},
      {"block size 0", {"p", "-s=0", "fw"}, S::IllegalOption, "-s=0"},
      {"block size 32759", {"p", "-s=32759", "fw"}, S::IllegalOption, "-s=32759"},

      // -id once the model type is 1; -id1 and -id2 with a dot (pack, compress).
      {"-id before -m=1", {"p", "-id=1234", "-m=1", "fw"}, S::IllegalOption, "-id=1234"},
      {"-id1 without dot", {"p", "-id1=1234", "fw"}, S::IllegalOption, "-id1=1234"},
      {"-id3", {"p", "-ID3=1234.5678", "fw"}, S::IllegalOption, "-id3=1234.5678"},
      {"-i alone", {"p", "-i", "name"}, S::IllegalOption, "-i"},
      {"-id1 with dot", {"p", "-id1=1234.5678", "name"}, S::Ok, "name.hdf"},
      {"-id2 in either case", {"p", "-id2=ABCD.ef01", "name"}, S::Ok, "name.hdf"},

      // -t: block types 0..255, each with an optional position below 2^32
      // (every command).
      {"empty -t list", {"l", "-t=", "fw"}, S::IllegalOption, "-t="},
      {"empty -t item", {"u", "-t=1,,2", "fw"}, S::IllegalOption, "-t=1,,2"},
      {"-t list ending in a comma", {"l", "-t=1,", "name"}, S::IllegalOption, "-t=1,"},
      {"-t type not a number", {"u", "-t=x", "name"}, S::IllegalOption, "-t=x"},
      {"-t type above 255", {"u", "-t=256", "fw"}, S::IllegalOption, "-t=256"},
      {"-t negative type", {"p", "-t=-1", "fw"}, S::IllegalOption, "-t=-1"},
      {"-t type 255", {"u", "-t=255", "name"}, S::Ok, "name.hdf"},
      {"-t empty position", {"u", "-t=1#", "name"}, S::Ok, "name.hdf"},
      {"-t position not a number", {"u", "-t=1#zz", "name"}, S::Ok, "name.hdf"},
      {"-t position ffffffff", {"u", "-t=1#ffffffff", "name"}, S::Ok, "name.hdf"},
      {"-t position over 32 bits", {"u", "-t=1#100000000", "fw"}, S::IllegalOption,
       "-t=1#100000000"},
  };
  return cases;
}

}  // namespace tarnpacktest

#endif  // TARNPACK_COMMAND_LINE_CASES_H_
