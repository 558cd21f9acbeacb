// The tests' JSON reader takes exactly what is JSON: what the programs'
// JSON files must be, and what a test would miss if the reader were lenient.
#include "testsupport/json_document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testsupport::Json;
using testsupport::parse_json;

// One input for parse_json: a label for failure messages, the text, and whether it must be
// accepted.
struct Case {
  const char* name;
  std::string text;
  bool is_json;
};

// Each refused row covers one way text can fail to be JSON; the accepted rows show that the
// strictness costs no valid input, such as the same name in two separate objects.
TEST(JsonDocument, TakesJsonAndRefusesWhatIsNot) {
  const std::vector<Case> cases = {
      {"an object", "{\"a\": 1, \"b\": [true, null, \"x\"]}\n", true},
      {"escapes and UTF-8", "\"\\u003c\\u00ff\\\"\\\\ \xC3\xA9 \xF0\x9F\x98\x80\"", true},
      {"a surrogate pair", "\"\\ud83d\\ude00\"", true},
      {"a byte that is not UTF-8", "\"fw\xFF.hdf\"", false},
      {"a sequence cut short", "\"\xE2\x82\"", false},
      {"an overlong form", "\"\xC0\xAF\"", false},
      {"an encoded surrogate", "\"\xED\xA0\x80\"", false},
      {"a lone surrogate escape", "\"\\ud800\"", false},
      {"a control character in a string", "\"a\tb\"", false},
      {"an invalid escape", "\"\\x41\"", false},
      {"a trailing comma", "[1, 2,]", false},
      {"a comment", "{\"a\": 1 /* one */}", false},
      {"text after the value", "{} {}", false},
      {"a member named twice", "{\"a\": 1, \"a\": 2}", false},
      {"a member named twice, deeper", "[{\"b\": {\"a\": 1, \"a\": 1}}]", false},
      {"the same name in two objects", "[{\"a\": 1}, {\"a\": 2}]", true},
      {"a leading zero", "[01]", false},
  };
  for (const Case& c : cases) {
    Json value;
    std::string why;
    // EXPECT rather than ASSERT lets every row run; the name and reason in the message tell which
    // row failed and why.
    EXPECT_EQ(parse_json(c.text, value, &why), c.is_json) << c.name << ": " << why;
    // A refusal must say why, whether the parser threw or the duplicate-name check caught it.
    if (!c.is_json) {
      EXPECT_FALSE(why.empty()) << c.name;
    }
  }
}

// The names are out of alphabetical order, so the checks show that both the outer and the nested
// object keep their written order.
TEST(JsonDocument, KeepsMembersInTheirOrder) {
  Json value;
  ASSERT_TRUE(parse_json("{\"z\": 1, \"a\": {\"y\": 2, \"b\": 3}, \"m\": \"\\u00e9\"}", value));
  EXPECT_EQ(testsupport::member_names(value), (std::vector<std::string>{"z", "a", "m"}));
  EXPECT_EQ(testsupport::member_names(value.at("a")), (std::vector<std::string>{"y", "b"}));
  EXPECT_EQ(value.at("m"), "\xC3\xA9");
}

}  // namespace
