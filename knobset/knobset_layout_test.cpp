// The window's table itself, pinned against what the window must show. The
// front ends' tests check that each real window shows what the table says;
// these tests catch a wrong entry in the table. Built into the tests of both
// front ends.
#include "knobset/knobset_layout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace {

const HoooControl* find_control(const std::string& name) {
  for (const HoooControl& c : HOOO_CONTROLS)
    if (name == c.name) return &c;
  return nullptr;
}

bool same_rect(HoooRect a, HoooRect b) {
  return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height;
}

// Decodes UTF-8 of one to three bytes a character, enough for the label.
std::vector<char32_t> code_points(const std::string& text) {
  std::vector<char32_t> out;
  for (size_t i = 0; i < text.size();) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : 2;
    char32_t c = extra == 0 ? b : extra == 1 ? b & 0x1F : b & 0x0F;
    for (int k = 1; k <= extra && i + k < text.size(); ++k)
      c = c << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out.push_back(c);
    i += 1 + extra;
  }
  return out;
}

TEST(HoooLayout, WindowCaptionAndClientArea) {
  EXPECT_STREQ(HOOO_NAME, "HOoO");
  EXPECT_STREQ(HOOO_CAPTION, "Barpoint 1.0 Beta");
  EXPECT_EQ(HOOO_CLIENT_WIDTH_TWIPS, 4320);
  EXPECT_EQ(HOOO_CLIENT_HEIGHT_TWIPS, 3540);
  EXPECT_EQ(HOOO_CLIENT_WIDTH, 288);
  EXPECT_EQ(HOOO_CLIENT_HEIGHT, 236);
  EXPECT_STREQ(HOOO_FONT.face, "Arabic Transparent");
  EXPECT_EQ(HOOO_FONT.centipoints, 825);
  EXPECT_EQ(HOOO_FONT.weight, 400);
  EXPECT_EQ(HOOO_FONT.charset, 178);
}

// Tab from STANDARD walks DOWN, UP, MIDDLE, LEFT, RIGHT, EXIT; the label
// comes last and is the only text label.
TEST(HoooLayout, ControlsInTabOrder) {
  std::vector<std::string> names;
  for (const HoooControl& c : HOOO_CONTROLS) names.push_back(c.name);
  EXPECT_EQ(names, (std::vector<std::string>{"cmdstandard", "cmddown", "cmdup", "cmdmiddle",
                                             "cmdleft", "cmdright", "cmdexit", "Label1"}));
  for (int i = 0; i < HOOO_CONTROL_COUNT; ++i) {
    EXPECT_EQ(HOOO_CONTROLS[i].tab_index, i) << HOOO_CONTROLS[i].name;
    EXPECT_EQ(HOOO_CONTROLS[i].kind, i < 7 ? PUSH_BUTTON : TEXT_LABEL) << HOOO_CONTROLS[i].name;
  }
  EXPECT_EQ(HOOO_BUTTON_COUNT, 7);
}

// UP starts 1.bat, DOWN 2.bat, MIDDLE 3.bat, LEFT 4.bat, RIGHT 5.bat,
// STANDARD 6.bat; EXIT ends the program and the label does nothing.
TEST(HoooLayout, CaptionsAndWhatEachClickDoes) {
  std::map<std::string, int> action;
  for (const HoooControl& c : HOOO_CONTROLS)
    if (c.kind == PUSH_BUTTON) action[c.caption] = c.script;
  EXPECT_EQ(action, (std::map<std::string, int>{{"UP", 1},
                                                {"DOWN", 2},
                                                {"MIDDLE", 3},
                                                {"LEFT", 4},
                                                {"RIGHT", 5},
                                                {"STANDARD", 6},
                                                {"EXIT", ENDS_PROGRAM}}));
  const HoooControl* label = find_control("Label1");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->script, NO_ACTION);
  // Each button's name is "cmd" and its caption in lower case.
  for (const HoooControl& c : HOOO_CONTROLS) {
    if (c.kind != PUSH_BUTTON) continue;
    std::string lower = c.caption;
    for (char& ch : lower) ch = static_cast<char>(ch - 'A' + 'a');
    EXPECT_EQ(std::string(c.name), "cmd" + lower);
  }
}

// A cross of equal buttons: UP, MIDDLE and DOWN in the middle column, LEFT,
// MIDDLE and RIGHT in the middle row, STANDARD below LEFT, EXIT below
// RIGHT; the label above the cross.
TEST(HoooLayout, ButtonsFormACrossBelowTheLabel) {
  for (const HoooControl& c : HOOO_CONTROLS) {
    if (c.kind != PUSH_BUTTON) continue;
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.twips.width, 1215);
    EXPECT_EQ(c.twips.height, 495);
    EXPECT_EQ(in_pixels(c.twips).width, 81);
    EXPECT_EQ(in_pixels(c.twips).height, 33);
  }
  const std::map<std::string, std::pair<int, int>> places = {
      {"cmdstandard", {120, 2880}}, {"cmddown", {1560, 2280}},  {"cmdup", {1560, 840}},
      {"cmdmiddle", {1560, 1560}},  {"cmdleft", {120, 1560}},   {"cmdright", {3000, 1560}},
      {"cmdexit", {3000, 2880}}};
  for (const auto& [name, place] : places) {
    const HoooControl* c = find_control(name);
    ASSERT_NE(c, nullptr) << name;
    EXPECT_EQ(c->twips.left, place.first) << name;
    EXPECT_EQ(c->twips.top, place.second) << name;
  }
  const HoooControl* label = find_control("Label1");
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(same_rect(label->twips, HoooRect{840, 120, 2415, 495}));
}

// One pixel is 15 twips: a few places in the pixels the window shows.
TEST(HoooLayout, PlacesInPixels) {
  struct Case {
    const char* name;
    HoooRect pixels;
  };
  const Case cases[] = {{"cmdstandard", {8, 192, 81, 33}},
                        {"cmdup", {104, 56, 81, 33}},
                        {"cmdright", {200, 104, 81, 33}},
                        {"Label1", {56, 8, 161, 33}}};
  for (const Case& e : cases) {
    const HoooControl* c = find_control(e.name);
    ASSERT_NE(c, nullptr) << e.name;
    const HoooRect p = in_pixels(c->twips);
    EXPECT_TRUE(same_rect(p, e.pixels))
        << e.name << ": " << p.left << "," << p.top << " " << p.width << "x" << p.height;
  }
}

TEST(HoooLayout, ButtonColourAndFont) {
  EXPECT_EQ(BUTTON_COLOUR.red, 128);
  EXPECT_EQ(BUTTON_COLOUR.green, 128);
  EXPECT_EQ(BUTTON_COLOUR.blue, 255);
  EXPECT_EQ(colour_value(BUTTON_COLOUR), 0x00FF8080u);
  EXPECT_STREQ(BUTTON_FONT.face, "MS Sans Serif");
  EXPECT_EQ(BUTTON_FONT.centipoints, 825);
  EXPECT_EQ(BUTTON_FONT.weight, 400);
  EXPECT_EQ(BUTTON_FONT.charset, 178);
  EXPECT_EQ(font_pixel_height(BUTTON_FONT), 11);
}

TEST(HoooLayout, LabelCaptionColourAndFont) {
  const HoooControl* label = find_control("Label1");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(code_points(label->caption),
            (std::vector<char32_t>{0x0627, 0x0644, 0x0642, 0x0645, 0x0631, 0x0020, 0x0627,
                                   0x0644, 0x0635, 0x0646, 0x0627, 0x0639, 0x064A}));
  EXPECT_EQ(std::string(label->caption), std::string(LABEL1_CAPTION));
  EXPECT_EQ(colour_value(LABEL_COLOUR), 0x000000FFu);
  EXPECT_EQ(LABEL_COLOUR.red, 255);
  EXPECT_STREQ(LABEL_FONT.face, "Arial");
  EXPECT_EQ(LABEL_FONT.centipoints, 2025);
  EXPECT_EQ(LABEL_FONT.weight, 400);
  EXPECT_EQ(LABEL_FONT.charset, 178);
  EXPECT_EQ(font_pixel_height(LABEL_FONT), 27);
}

}  // namespace
