// The launcher's window, HOoO, on Qt Widgets: a background picture, the
// title label Label1 and seven buttons in a cross, built from the window's
// table in knobset_layout.h. Six buttons call run_script with their script
// number; cmdexit ends the program.
#ifndef KNOBSET_KNOBSET_WINDOW_H_
#define KNOBSET_KNOBSET_WINDOW_H_

#include <QWidget>

#include <memory>
#include <string>

#include "knobset/knobset_layout.h"
#include "knobset/launcher.h"

class QApplication;

// Modal message box of a failed start: titled APPLICATION_TITLE, `text` as
// plain text, one OK button, no icon. Returns when the user closes it.
void show_launcher_message(const std::string& text);

// The platform services of this system with the message box above.
LauncherPlatform knobset_platform();

// Application-wide settings: the application's name and window icon.
void set_up_knobset_application(QApplication& app);

// Builds the window HOoO from HOOO_CONTROLS: each control's object name is
// its stored name, its geometry the pixel form of its place; each script
// button calls run_script(platform, n). The window is not shown yet; once
// shown, the focus is on the first button in tab order, cmdstandard.
std::unique_ptr<QWidget> create_hooo_window(const LauncherPlatform& platform);

#endif  // KNOBSET_KNOBSET_WINDOW_H_
