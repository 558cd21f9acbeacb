// The launcher's window, HOoO, on Qt Widgets: a background picture, the
// title label Label1 and seven buttons in a cross. Six buttons call
// run_script with their script number; cmdexit ends the program.
#ifndef LAUNCHER_KNOBSET_WINDOW_H_
#define LAUNCHER_KNOBSET_WINDOW_H_

#include <QWidget>

#include <memory>
#include <string>

#include "launcher/launcher.h"

class QApplication;

// Size of the window's client area, in device-independent pixels.
constexpr int HOOO_CLIENT_WIDTH = 288;
constexpr int HOOO_CLIENT_HEIGHT = 236;

// One button of the window: its stored name, caption, place and what its
// click does (script number 1 to 6, or 0 for ending the program). Listed in
// tab order.
struct KnobsetButton {
  const char* name;
  const char* caption;
  int left, top, width, height;
  int script;
};
constexpr KnobsetButton KNOBSET_BUTTONS[] = {
    {"cmdstandard", "STANDARD", 8, 192, 81, 33, 6},
    {"cmddown", "DOWN", 104, 152, 81, 33, 2},
    {"cmdup", "UP", 104, 56, 81, 33, 1},
    {"cmdmiddle", "MIDDLE", 104, 104, 81, 33, 3},
    {"cmdleft", "LEFT", 8, 104, 81, 33, 4},
    {"cmdright", "RIGHT", 200, 104, 81, 33, 5},
    {"cmdexit", "EXIT", 200, 192, 81, 33, 0},
};
static_assert(sizeof KNOBSET_BUTTONS / sizeof KNOBSET_BUTTONS[0] == 7,
              "seven buttons");

// Modal message box of a failed start: titled APPLICATION_TITLE, `text` as
// plain text, one OK button, no icon. Returns when the user closes it.
void show_launcher_message(const std::string& text);

// The platform services of this system with the message box above.
LauncherPlatform knobset_platform();

// Application-wide settings: the application's name and window icon.
void set_up_knobset_application(QApplication& app);

// Builds the window HOoO; each script button calls run_script(platform, n).
// The window is not shown yet; once shown, the focus is on cmdstandard.
std::unique_ptr<QWidget> create_hooo_window(const LauncherPlatform& platform);

#endif  // LAUNCHER_KNOBSET_WINDOW_H_
