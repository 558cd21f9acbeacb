// The launcher's window, HOoO, as a native Win32 window: a background
// picture, the title label Label1 and seven owner-drawn buttons in a cross.
// Six buttons call run_script with their script number; cmdexit ends the
// program.
#ifndef LAUNCHER_KNOBSET_WIN32_H_
#define LAUNCHER_KNOBSET_WIN32_H_

#include <windows.h>

#include <string>

#include "launcher/launcher.h"

// Window class, caption and client area (pixels at 96 dots per inch).
constexpr const wchar_t* HOOO_CLASS = L"HOoO";
constexpr const wchar_t* HOOO_CAPTION = L"Barpoint 1.0 Beta";
constexpr int HOOO_CLIENT_WIDTH = 288;
constexpr int HOOO_CLIENT_HEIGHT = 236;

// Colours as COLORREF values (blue, green, red in bits 23-16, 15-8, 7-0).
constexpr COLORREF BUTTON_COLOUR = RGB(128, 128, 255);
constexpr COLORREF LABEL_COLOUR = RGB(255, 0, 0);
// Shows through the transparent colour of the background picture.
constexpr COLORREF WINDOW_COLOUR = RGB(255, 244, 190);
static_assert(BUTTON_COLOUR == 0x00FF8080, "button colour value");
static_assert(LABEL_COLOUR == 0x000000FF, "label colour value");

// One control of the window: stored name, control id, caption, place in the
// client area and what a click does (script number 1 to 6, 0 for ending the
// program, -1 for none). The buttons come in tab order, the label last.
struct HoooControl {
  const char* name;
  int id;
  const wchar_t* caption;
  int left, top, width, height;
  int script;
};

// The label's caption: "the satellite" in Arabic.
constexpr const wchar_t* LABEL1_CAPTION =
    L"\u0627\u0644\u0642\u0645\u0631 \u0627\u0644\u0635\u0646\u0627\u0639\u064A";

// Control ids stay clear of IDOK (1) and IDCANCEL (2), which the dialog
// keyboard handling sends for Enter and Escape: no button is the default or
// the cancel button.
constexpr HoooControl HOOO_CONTROLS[] = {
    {"cmdstandard", 101, L"STANDARD", 8, 192, 81, 33, 6},
    {"cmddown", 102, L"DOWN", 104, 152, 81, 33, 2},
    {"cmdup", 103, L"UP", 104, 56, 81, 33, 1},
    {"cmdmiddle", 104, L"MIDDLE", 104, 104, 81, 33, 3},
    {"cmdleft", 105, L"LEFT", 8, 104, 81, 33, 4},
    {"cmdright", 106, L"RIGHT", 200, 104, 81, 33, 5},
    {"cmdexit", 107, L"EXIT", 200, 192, 81, 33, 0},
    {"Label1", 108, LABEL1_CAPTION, 56, 8, 161, 33, -1},
};
constexpr int HOOO_BUTTON_COUNT = 7;
static_assert(sizeof HOOO_CONTROLS / sizeof HOOO_CONTROLS[0] == HOOO_BUTTON_COUNT + 1,
              "seven buttons and the label");
static_assert(HOOO_CONTROLS[2].script == 1 && HOOO_CONTROLS[0].script == 6,
              "UP starts 1.bat, STANDARD 6.bat");

// Modal message box of a failed start: `text` (UTF-8), titled
// APPLICATION_TITLE, style 0 (one OK button, no icon), owned by the
// launcher's window while it exists. Returns when the user closes it.
void show_launcher_message(const std::string& text);

// The platform services of this system with the message box above.
LauncherPlatform knobset_platform();

// Registers the window class (once) and builds HOoO with its controls; each
// script button calls run_script(platform, n). `platform` must outlive the
// window. The window is not shown yet; show it with show_hooo_window.
// Returns nullptr when the window cannot be created.
HWND create_hooo_window(HINSTANCE instance, const LauncherPlatform& platform);

// Shows the window with `show` (a show-window value) and puts the keyboard
// focus on cmdstandard, the first button in tab order.
void show_hooo_window(HWND window, int show);

// Gives `message` to the window's keyboard handling (Tab, Shift+Tab, the
// arrow keys and Space on a button). Returns true when it was handled and
// must not be dispatched.
bool translate_hooo_message(HWND window, MSG* message);

// Runs the message loop until the window is closed; returns the exit code.
int run_hooo_message_loop(HWND window);

#endif  // LAUNCHER_KNOBSET_WIN32_H_
