// The launcher's window, HOoO, as plain data: its caption and client area,
// each control's stored name, kind, caption, place, tab index and click
// action, and the colours and fonts of the buttons and the label. Both front
// ends (Qt Widgets and native Win32) build the window from this table, and
// their tests check the real window against it. Nothing here depends on a
// windowing library.
//
// Places are in twips (1/1440 inch) from the top-left corner of the client
// area; at 96 dots per inch one pixel is 15 twips. Texts are UTF-8.
#ifndef KNOBSET_KNOBSET_LAYOUT_H_
#define KNOBSET_KNOBSET_LAYOUT_H_

#include <cstdint>

constexpr int TWIPS_PER_PIXEL = 15;

// A place in the client area: left, top, width and height.
struct HoooRect {
  int left, top, width, height;
};

// A twip place in pixels at 96 dots per inch. Every place in this file is a
// whole number of pixels (checked below), so nothing is rounded.
constexpr HoooRect in_pixels(HoooRect twips) {
  return HoooRect{twips.left / TWIPS_PER_PIXEL, twips.top / TWIPS_PER_PIXEL,
                  twips.width / TWIPS_PER_PIXEL, twips.height / TWIPS_PER_PIXEL};
}

struct HoooColour {
  int red, green, blue;
};

// The colour as the platform's 32-bit value: blue, green and red in bits
// 23-16, 15-8 and 7-0.
constexpr std::uint32_t colour_value(HoooColour c) {
  return static_cast<std::uint32_t>(c.blue) << 16 | static_cast<std::uint32_t>(c.green) << 8 |
         static_cast<std::uint32_t>(c.red);
}

// A font: face name, size in hundredths of a point, weight (400 is normal)
// and character set (178 is Arabic).
struct HoooFont {
  const char* face;
  int centipoints;
  int weight;
  int charset;
};

// The font's character height in pixels at 96 dots per inch, rounded to
// the nearest pixel (8.25 pt is 11 pixels, 20.25 pt is 27).
constexpr int font_pixel_height(HoooFont f) { return (f.centipoints * 96 + 3600) / 7200; }

// ------------------------------------------------------------ the window

constexpr const char* HOOO_NAME = "HOoO";
constexpr const char* HOOO_CAPTION = "Barpoint 1.0 Beta";
constexpr int HOOO_CLIENT_WIDTH_TWIPS = 4320;
constexpr int HOOO_CLIENT_HEIGHT_TWIPS = 3540;
constexpr int HOOO_CLIENT_WIDTH = HOOO_CLIENT_WIDTH_TWIPS / TWIPS_PER_PIXEL;
constexpr int HOOO_CLIENT_HEIGHT = HOOO_CLIENT_HEIGHT_TWIPS / TWIPS_PER_PIXEL;
constexpr HoooFont HOOO_FONT = {"Arabic Transparent", 825, 400, 178};
// Shows through the transparent colour of the background picture.
constexpr HoooColour HOOO_COLOUR = {255, 244, 190};

// All seven buttons share their colour and font.
constexpr HoooColour BUTTON_COLOUR = {128, 128, 255};
constexpr HoooFont BUTTON_FONT = {"MS Sans Serif", 825, 400, 178};

// The label: red text, "the satellite" in Arabic.
constexpr HoooColour LABEL_COLOUR = {255, 0, 0};
constexpr HoooFont LABEL_FONT = {"Arial", 2025, 400, 178};
constexpr const char* LABEL1_CAPTION =
    "\xD8\xA7\xD9\x84\xD9\x82\xD9\x85\xD8\xB1\x20"
    "\xD8\xA7\xD9\x84\xD8\xB5\xD9\x86\xD8\xA7\xD8\xB9\xD9\x8A";

// ---------------------------------------------------------- the controls

enum HoooControlKind { PUSH_BUTTON, TEXT_LABEL };

// What a click on a control does: a script number 1 to 6 starts that
// script; these two values do not.
constexpr int ENDS_PROGRAM = 0;
constexpr int NO_ACTION = -1;

struct HoooControl {
  const char* name;  // the control's stored name
  HoooControlKind kind;
  const char* caption;
  HoooRect twips;
  int tab_index;  // position in the keyboard focus order
  int script;     // 1 to 6, ENDS_PROGRAM or NO_ACTION
};

// In tab order. The label comes last and takes no focus.
constexpr HoooControl HOOO_CONTROLS[] = {
    {"cmdstandard", PUSH_BUTTON, "STANDARD", {120, 2880, 1215, 495}, 0, 6},
    {"cmddown", PUSH_BUTTON, "DOWN", {1560, 2280, 1215, 495}, 1, 2},
    {"cmdup", PUSH_BUTTON, "UP", {1560, 840, 1215, 495}, 2, 1},
    {"cmdmiddle", PUSH_BUTTON, "MIDDLE", {1560, 1560, 1215, 495}, 3, 3},
    {"cmdleft", PUSH_BUTTON, "LEFT", {120, 1560, 1215, 495}, 4, 4},
    {"cmdright", PUSH_BUTTON, "RIGHT", {3000, 1560, 1215, 495}, 5, 5},
    {"cmdexit", PUSH_BUTTON, "EXIT", {3000, 2880, 1215, 495}, 6, ENDS_PROGRAM},
    {"Label1", TEXT_LABEL, LABEL1_CAPTION, {840, 120, 2415, 495}, 7, NO_ACTION},
};
constexpr int HOOO_CONTROL_COUNT = sizeof HOOO_CONTROLS / sizeof HOOO_CONTROLS[0];

// The table's own consistency: whole pixels, tab indexes in table order,
// the label last with no action, each script started by one button.
constexpr bool whole_pixels(HoooRect r) {
  return r.left % TWIPS_PER_PIXEL == 0 && r.top % TWIPS_PER_PIXEL == 0 &&
         r.width % TWIPS_PER_PIXEL == 0 && r.height % TWIPS_PER_PIXEL == 0;
}
constexpr bool hooo_controls_consistent() {
  if (HOOO_CLIENT_WIDTH_TWIPS % TWIPS_PER_PIXEL != 0 ||
      HOOO_CLIENT_HEIGHT_TWIPS % TWIPS_PER_PIXEL != 0)
    return false;
  int scripts_seen = 0;
  for (int i = 0; i < HOOO_CONTROL_COUNT; ++i) {
    const HoooControl& c = HOOO_CONTROLS[i];
    if (!whole_pixels(c.twips) || c.tab_index != i) return false;
    if ((c.kind == TEXT_LABEL) != (c.script == NO_ACTION)) return false;
    if (c.script < NO_ACTION || c.script > 6) return false;
    if (c.script > 0) {
      if (scripts_seen & (1 << c.script)) return false;
      scripts_seen |= 1 << c.script;
    }
  }
  return scripts_seen == 0x7E && HOOO_CONTROLS[HOOO_CONTROL_COUNT - 1].kind == TEXT_LABEL;
}
static_assert(hooo_controls_consistent(), "the window's control table");

constexpr int count_buttons() {
  int n = 0;
  for (const HoooControl& c : HOOO_CONTROLS) n += c.kind == PUSH_BUTTON;
  return n;
}
constexpr int HOOO_BUTTON_COUNT = count_buttons();

#endif  // KNOBSET_KNOBSET_LAYOUT_H_
