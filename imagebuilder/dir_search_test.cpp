/*
 * Checks the rules the program's inputs share on every platform. Wildcards match a whole name,
 * with '*' for any run and '?' for exactly one character. A search looks in the directory part of
 * its pattern. A command line splits at spaces and control characters, with quotes joining. A
 * start address is one to eight hex digits.
 */
#include "fileio/dir_search.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "imagebuilder/quiltor.h"
#include "testsupport/test_support.h"

namespace {

using testsupport::ScopedTempDir;
using testsupport::write_file;

struct MatchCase {
  const char* pattern;
  const char* name;
  int expected;
};

TEST(WildcardMatch, FollowsStarAndQuestionMark) {
  // Each row gives 1 for a match and 0 for none. The last row sets many stars against a long name
  // that never reaches an 'x'.
  const MatchCase cases[] = {
      {"93*.bin", "93000000.bin", 1},
      {"93*.bin", "93.bin", 1},           // '*' may stand for nothing
      {"93*.bin", "9300000.bin.bak", 0},  // the whole name must match
      {"93*.bin", "x93000000.bin", 0},
      {"9?000000.bin", "93000000.bin", 1},
      {"9?000000.bin", "9000000.bin", 0},  // '?' is exactly one character
      {"*", "", 1},
      {"*", ".hidden", 1},  // hidden names are admitted
      {"", "", 1},
      {"", "a", 0},
      {"?", "", 0},
      {"*.*", "noextension", 0},
      {"*.*", "a.b.c", 1},
      {"*a*b*c", "xaxbxbxc", 1},  // needs backtracking past a 'b'
      {"*a*b*c", "xaxbxbxd", 0},
      {"a**b", "ab", 1},
      {"*?", "", 0},
      {"*?", "x", 1},
      {"**********x", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaay", 0},
  };
  for (const MatchCase& c : cases) {
    EXPECT_EQ(wildcard_match(c.pattern, c.name), c.expected)
        << "pattern '" << c.pattern << "' name '" << c.name << "'";
  }
}

TEST(SearchDirectory, SearchesTheDirectoryPartOfThePattern) {
  ScopedTempDir dir;
  std::filesystem::create_directory(dir / "sub");
  write_file(dir / "sub" / "93000000.bin", "a");
  write_file(dir / "93000010.bin", "b");
  std::vector<std::string> names;
  // Only "sub" is searched, so 93000010.bin at the top level is not listed.
  ASSERT_EQ(search_directory(directory_prefix(dir.path().string()) + "sub/93*", &names), 1);
  EXPECT_EQ(names, (std::vector<std::string>{"93000000.bin"}));
}

TEST(SearchDirectory, MissingDirectoryGivesNoMatches) {
  ScopedTempDir dir;
  // names starts with a stale entry, to show that a search finding nothing clears it and returns
  // 0.
  std::vector<std::string> names{"stale"};
  EXPECT_EQ(search_directory(directory_prefix(dir.path().string()) + "missing/*", &names), 0);
  EXPECT_TRUE(names.empty());
}

// Quotes group text without being kept, a backslash stays a plain character, and an unclosed quote
// runs to the end of the line.
TEST(SplitCommandLine, SeparatesAtControlCharactersAndSpaces) {
  struct Case {
    std::string line;
    std::vector<std::string> args;
  } cases[] = {
      {"Quiltor 93*.bin hdfbin-3-010000.raw", {"Quiltor", "93*.bin", "hdfbin-3-010000.raw"}},
      {"  a\tb\r\nc\x01"
       "d  ",
       {"a", "b", "c", "d"}},  // every code up to 32 separates
      {"\"my dir\\9*.bin\" out.raw", {"my dir\\9*.bin", "out.raw"}},
      {"a\"b c\"d e", {"ab cd", "e"}},  // quotes join mid-argument
      {"\"\" x", {"", "x"}},            // an empty quoted argument
      {"\"open to the end", {"open to the end"}},
      {"", {}},
      {"   ", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(split_command_line(c.line), c.args) << c.line;
}

// Nine digits overflow 32 bits, and any prefix, sign or leading space is refused.
TEST(ParseStartAddress, TakesOneToEightHexDigitsInEitherCase) {
  struct Case {
    const char* text;
    int ok;
    uint32_t value;
  } cases[] = {
      {"93A00000", 1, 0x93A00000u},
      {"93a00000", 1, 0x93A00000u},
      {"FFFFFFFF", 1, 0xFFFFFFFFu},
      {"00000000", 1, 0},
      {"1", 1, 1},
      {"", 0, 0},
      {"123456789", 0, 0},  // nine digits do not fit
      {"image", 0, 0},
      {"0x10", 0, 0},
      {" 10", 0, 0},
      {"-1", 0, 0},
      {"+1", 0, 0},
  };
  for (const auto& c : cases) {
    // v starts as a marker, and the value is checked only where the parse is expected to succeed.
    uint32_t v = 0xDEADBEEF;
    EXPECT_EQ(parse_start_address(c.text, &v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

}  // namespace
