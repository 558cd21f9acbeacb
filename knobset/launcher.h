// The launcher's own logic, apart from any window code: which button starts
// which script, how the script's path is formed and what a failed start
// shows. The windowing layer (Qt on Linux, Win32 on Windows) supplies the
// platform services and wires each button's click to run_script(n).
#ifndef KNOBSET_LAUNCHER_H_
#define KNOBSET_LAUNCHER_H_

#include <string>

// The user's own folder for the scripts, from the values of the environment
// variables XDG_CONFIG_HOME and HOME (null when unset): "$XDG_CONFIG_HOME/
// knobset" when that variable holds an absolute path, else
// "$HOME/.config/knobset" when HOME holds one, else "".
std::string user_script_folder_from(const char* xdg_config_home, const char* home);

// The user's own folder for the scripts on this system (see
// user_script_folder_from; the home folder falls back to the user's entry in
// the password database), or "" where there is none: Windows programs keep
// their scripts beside them. Defined per platform.
std::string native_user_script_folder();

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
  // The user's own folder for the scripts, "" for none. Asked only when the
  // program lies in a system folder.
  std::string (*user_script_folder)() = native_user_script_folder;
};

// True for the folders that system packages and "make install" put programs
// into: /bin, /sbin, /usr/bin, /usr/sbin, /usr/games, /usr/local/bin,
// /usr/local/sbin and /usr/local/games (a trailing separator does not
// count). No user should put scripts there.
bool is_system_program_folder(const std::string& folder);

// Where the launcher takes its scripts from: the program's folder, or the
// user's own folder when the program lies in a system folder and the user
// has one. A program anywhere else (a build folder, a portable copy) always
// takes its scripts from beside it.
std::string script_folder(const LauncherPlatform& platform);

// The directory separator the script path is formed with.
extern const char SCRIPT_PATH_SEPARATOR;

// Application title, shown as the message box title.
constexpr const char* APPLICATION_TITLE = "Knobset";

// Path of script `n`: the program's folder, the separator, the digit n and
// ".bat". Nothing is inserted or removed between the parts.
std::string script_path(const std::string& folder, int n);

// Starts script `n` (1 to 6) from script_folder(); on failure shows one
// message box with the platform's error description and returns. A script
// taken from the user's folder that cannot be started names its path on a
// second line, so the user learns where to put it. Keeps no state.
void run_script(const LauncherPlatform& platform, int n);

#endif  // KNOBSET_LAUNCHER_H_
