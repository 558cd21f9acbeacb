/*
 * Tests for the command-line parser: command words, a shared table of argument cases, file-name
 * rules, numbers read from the leading part of an option, how pending -f and -s values attach to
 * later -t items, long selection lists, split_list, and the scan helpers. Most tests go through
 * parse, which calls parse_command_line, and check the status and fields of the CommandLine it
 * returns. The scan tests instead call scan_hex and scan_decimal directly on C strings and check
 * both the value read and how far the pointer moved.
 */
#include "tarnpack/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarnpack/command_line_cases.h"
#include "tarnpack/scan.h"

namespace {

CommandLine parse(const std::vector<std::string>& args) { return parse_command_line(args); }

TEST(CommandWord, AcceptsExactlyTheEightWordsInAnyCase) {
  // The None rows show that only whole words match after lower-casing: prefixes such as "unp" and
  // longer words such as "packs" are rejected, and so is the empty word.
  const std::pair<const char*, ToolCommand> cases[] = {
      {"u", ToolCommand::Unpack},    {"UNPACK", ToolCommand::Unpack},
      {"p", ToolCommand::Pack},      {"Pack", ToolCommand::Pack},
      {"c", ToolCommand::Compress},  {"compress", ToolCommand::Compress},
      {"L", ToolCommand::List},      {"LIST", ToolCommand::List},
      {"unp", ToolCommand::None},    {"lis", ToolCommand::None},
      {"compres", ToolCommand::None}, {"packs", ToolCommand::None},
      {"", ToolCommand::None},       {"x", ToolCommand::None},
  };
  for (const auto& c : cases) {
    // A copy is needed because parse_command_word lower-cases its argument in place.
    std::string word = c.first;
    EXPECT_EQ(parse_command_word(word), c.second) << c.first;
  }
}

// Every row of the grammar table: the outcome, the file name the job uses,
// the offending argument as the message shows it.
TEST(CommandLineParse, GrammarTable) {
  for (const auto& c : tarnpacktest::command_line_cases()) {
    CommandLine cl = parse(c.args);
    EXPECT_EQ(cl.status, c.status) << c.what;
    // Only Ok and the two rejection statuses carry a detail worth comparing; for the other
    // statuses the status alone is checked.
    switch (c.status) {
      case CommandLineStatus::Ok:
        EXPECT_EQ(cl.file_name, c.detail) << c.what;
        break;
      case CommandLineStatus::UnknownCommand:
      case CommandLineStatus::IllegalOption:
        EXPECT_EQ(cl.offending, c.detail) << c.what;
        break;
      default:
        break;
    }
  }
}

TEST(CommandLineParse, FileNameRules) {
  // Options after the name still count.
  CommandLine after = parse({"l", "fw", "-t=3"});
  ASSERT_EQ(after.options.selections.size(), 1u);
  EXPECT_EQ(after.options.selections[0].block_type, 3);
  // A long name is kept whole.
  std::string long_name(500, 'a');
  // The name has no ".", so ".hdf" is appended to all 500 characters.
  EXPECT_EQ(parse({"l", long_name}).file_name, long_name + ".hdf");
}

TEST(CommandLineParse, FormattedInputReadsLeadingFieldsOnly) {
  // scan_setting reads 12 and never looks at "abc".
  CommandLine cl = parse({"p", "-f=12abc", "-t=1", "n"});
  ASSERT_EQ(cl.status, CommandLineStatus::Ok);
  EXPECT_EQ(cl.options.selections.at(0).flag, 12);

  // "id=12345" has no digit after "id", so it is read as the single id; width 4 takes "1234" and
  // leaves the "5".
  cl = parse({"p", "-m=1", "-id=12345", "n"});
  ASSERT_EQ(cl.status, CommandLineStatus::Ok);
  EXPECT_EQ(cl.options.model_type, 1);
  EXPECT_EQ(cl.options.system_id1_high, 0x1234);

  // After lower-casing, "id1" reads 0012 and then only four digits of the low part (3456); "a.b"
  // gives 0xA and 0xB.
  cl = parse({"p", "-m=2xyz", "-ID1=0012.3456789", "-id2=a.b", "n"});
  ASSERT_EQ(cl.status, CommandLineStatus::Ok);
  EXPECT_EQ(cl.options.model_type, 2);
  EXPECT_EQ(cl.options.system_id1_high, 0x0012);
  EXPECT_EQ(cl.options.system_id1_low, 0x3456);
  EXPECT_EQ(cl.options.system_id2_high, 0x000A);
  EXPECT_EQ(cl.options.system_id2_low, 0x000B);

  // -id is accepted only once the model type is 1.
  EXPECT_EQ(parse({"p", "-id=1234", "-m=1", "n"}).status, CommandLineStatus::IllegalOption);
  // With width 4, "0x12" is consumed whole as the prefix and two digits, giving 0x12.
  cl = parse({"p", "-m=1", "-id=0x12", "n"});
  EXPECT_EQ(cl.options.system_id1_high, 0x12);
}

TEST(CommandLineParse, SelectionsTakePendingFlagAndBlockSize) {
  // Trace: -f=7 goes to items 1 and 2; -f=* resets the flag to -1 for item 3, which also takes
  // 4096; -s=* restores 32758 for item 4; the last -f=9 follows no -t and sets nothing.
  CommandLine cl = parse({"p", "-f=7", "-t=1,2", "-f=*", "-s=4096", "-t=3#1A000", "-s=*",
                          "-t=4#0", "-f=9", "n"});
  ASSERT_EQ(cl.status, CommandLineStatus::Ok);
  const auto& s = cl.options.selections;
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(s[0].block_type, 1);
  EXPECT_EQ(s[0].flag, 7);
  EXPECT_EQ(s[0].memory_position, -1);
  EXPECT_EQ(s[1].block_type, 2);
  EXPECT_EQ(s[1].flag, 7);
  EXPECT_EQ(s[1].max_block_size, 32758);
  EXPECT_EQ(s[2].block_type, 3);
  EXPECT_EQ(s[2].flag, -1);
  EXPECT_EQ(s[2].max_block_size, 4096);
  EXPECT_EQ(s[2].memory_position, 0x1A000);
  EXPECT_EQ(s[3].memory_position, 0);
  EXPECT_EQ(s[3].max_block_size, 32758);
  // FFFFFFFF is the last memory position, not "any"; "-1" reads as FFFFFFFF.
  cl = parse({"u", "-t=1#FFFFFFFF,2#-1,3#fffffffe", "n"});
  ASSERT_EQ(cl.options.selections.size(), 3u);
  EXPECT_EQ(cl.options.selections[0].memory_position, 0xFFFFFFFFll);
  EXPECT_EQ(cl.options.selections[1].memory_position, 0xFFFFFFFFll);
  EXPECT_EQ(cl.options.selections[2].memory_position, 0xFFFFFFFEll);
}

TEST(CommandLineParse, KeepsEverySelectionBeyondOneHundred) {
  std::string list = "-t=";
  // Taking i % 256 keeps every type within 0..255. The second -t adds items 150 and 151.
  for (int i = 0; i < 150; ++i) list += (i ? "," : "") + std::to_string(i % 256);
  CommandLine cl = parse({"u", list, "-t=7,8", "n"});
  ASSERT_EQ(cl.status, CommandLineStatus::Ok);
  ASSERT_EQ(cl.options.selections.size(), 152u);
  EXPECT_EQ(cl.options.selections[100].block_type, 100);
  EXPECT_EQ(cl.options.selections[149].block_type, 149);
  EXPECT_EQ(cl.options.selections[151].block_type, 8);
}

TEST(SplitList, CutsAtEverySeparator) {
  EXPECT_EQ(split_list("", ','), std::vector<std::string>{""});
  EXPECT_EQ(split_list("1", ','), std::vector<std::string>{"1"});
  EXPECT_EQ(split_list("1,,2", ','), (std::vector<std::string>{"1", "", "2"}));
  EXPECT_EQ(split_list("1,", ','), (std::vector<std::string>{"1", ""}));
}

TEST(Scan, NumbersLikeFormattedInput) {
  struct Case {
    const char* text;
    int width;
    int ok;
    uint32_t value;
    int fits;
    size_t consumed;
  };
  // Width 0 sets no digit limit. "0xg" consumes only the "0", because no hex digit follows the
  // "x". "-1" wraps to 0xFFFFFFFF. Nine digits still succeed but clear fits.
  const Case hex_cases[] = {
      {"1234", 0, 1, 0x1234, 1, 4},       {"12345", 4, 1, 0x1234, 1, 4},
      {"0x10000.raw", 0, 1, 0x10000, 1, 7}, {"0xg", 0, 1, 0, 1, 1},
      {"-1", 0, 1, 0xFFFFFFFF, 1, 2},     {" ab", 0, 1, 0xAB, 1, 3},
      {"100000000", 0, 1, 0, 0, 9},       {"ffffffff", 0, 1, 0xFFFFFFFF, 1, 8},
      {".raw", 0, 0, 0, 0, 0},            {"", 0, 0, 0, 0, 0},
      {"-", 0, 0, 0, 0, 0},               {"0x12", 4, 1, 0x12, 1, 4},
  };
  for (const auto& c : hex_cases) {
    const char* p = c.text;
    uint32_t v = 0;
    int fits = 0;
    ASSERT_EQ(scan_hex(&p, &v, &fits, c.width), c.ok) << c.text;
    EXPECT_EQ(static_cast<size_t>(p - c.text), c.consumed) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
      EXPECT_EQ(fits, c.fits) << c.text;
    }
  }
  const char* p = "-17x";
  int64_t d;
  ASSERT_EQ(scan_decimal(&p, &d), 1);
  EXPECT_EQ(d, -17);
  EXPECT_EQ(*p, 'x');
  p = "+";
  EXPECT_EQ(scan_decimal(&p, &d), 0);
  // The scan still succeeds on this overflowing text; only the later range checks reject the
  // value.
  p = "99999999999999999999999";
  ASSERT_EQ(scan_decimal(&p, &d), 1);
  EXPECT_GT(d, 255);
  p = "12";
  ASSERT_EQ(scan_decimal(&p, &d, 1), 1);  // width 1: exactly one digit
  EXPECT_EQ(d, 1);
}

}  // namespace
