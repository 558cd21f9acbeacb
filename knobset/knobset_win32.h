// The launcher's window, HOoO, as a native Win32 window: a background
// picture, the title label Label1 and seven owner-drawn buttons in a cross,
// built from the window's table in knobset_layout.h. Six buttons call
// run_script with their script number; cmdexit ends the program.
#ifndef KNOBSET_KNOBSET_WIN32_H_
#define KNOBSET_KNOBSET_WIN32_H_

#include <windows.h>

#include <string>

#include "knobset/knobset_layout.h"
#include "knobset/launcher.h"

// Control ids, one per entry of HOOO_CONTROLS, in table order. They stay
// clear of IDOK (1) and IDCANCEL (2), which the dialog keyboard handling
// sends for Enter and Escape: no button is the default or the cancel button.
constexpr int FIRST_CONTROL_ID = 101;
constexpr int hooo_control_id(int index) { return FIRST_CONTROL_ID + index; }

// A colour of the window's table as a COLORREF.
constexpr COLORREF colorref(HoooColour c) { return RGB(c.red, c.green, c.blue); }
static_assert(colorref(BUTTON_COLOUR) == colour_value(BUTTON_COLOUR), "colour value layout");

// Modal message box of a failed start: `text` (UTF-8), titled
// APPLICATION_TITLE, style 0 (one OK button, no icon), owned by the
// launcher's window while it exists. Returns when the user closes it.
void show_launcher_message(const std::string& text);

// The platform services of this system with the message box above.
LauncherPlatform knobset_platform();

// Registers the window class HOOO_NAME (once) and builds HOoO with the
// controls of HOOO_CONTROLS, created in table order, which is the tab order:
// each has the control id hooo_control_id(its index) and the pixel form of
// its place; each script button calls run_script(platform, n). `platform`
// must outlive the window. The window is not shown yet; show it with
// show_hooo_window. Returns nullptr when the window cannot be created.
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

#endif  // KNOBSET_KNOBSET_WIN32_H_
