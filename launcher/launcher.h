// The launcher's own logic, apart from any window code: which button starts
// which script, how the script's path is formed and what a failed start
// shows. The windowing layer (Qt on Linux, Win32 on Windows) supplies the
// platform services and wires each button's click to run_script(n).
#ifndef LAUNCHER_LAUNCHER_H_
#define LAUNCHER_LAUNCHER_H_

#include <string>

// Services the launcher needs from its platform.
struct LauncherPlatform {
  // Folder that holds the running program file, as a text path. Throws
  // std::system_error when the platform cannot tell it.
  std::string (*program_folder)();
  // Starts the script at `path` through the platform's shell, detached, in
  // the launcher's current directory, without waiting for it. Returns an
  // empty text on success, else the platform's description of the error.
  std::string (*start_script)(const std::string& path);
  // Modal message box with `text`, titled with the application title,
  // one OK button and no icon.
  void (*show_message)(const std::string& text);
};

// The directory separator the script path is formed with.
extern const char SCRIPT_PATH_SEPARATOR;

// Application title, shown as the message box title.
constexpr const char* APPLICATION_TITLE = "Knobset";

// Path of script `n`: the program's folder, the separator, the digit n and
// ".bat". Nothing is inserted or removed between the parts.
std::string script_path(const std::string& folder, int n);

// Starts script `n` (1 to 6); on failure shows one message box with the
// platform's error description and returns. Keeps no state.
void run_script(const LauncherPlatform& platform, int n);

#endif  // LAUNCHER_LAUNCHER_H_
