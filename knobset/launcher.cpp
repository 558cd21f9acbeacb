#include "knobset/launcher.h"

#include <exception>
#include <system_error>

std::string script_path(const std::string& folder, int n) {
  return folder + SCRIPT_PATH_SEPARATOR + std::to_string(n) + ".bat";
}

namespace {

const char* const SYSTEM_PROGRAM_FOLDERS[] = {
    "/bin",       "/sbin",          "/usr/bin",        "/usr/sbin",
    "/usr/games", "/usr/local/bin", "/usr/local/sbin", "/usr/local/games"};

// An absolute path: the relative values that the variables may hold are
// ignored, as a relative configuration folder would depend on where the
// launcher was started from.
bool absolute(const char* path) { return path != nullptr && path[0] == '/'; }

}  // namespace

std::string user_script_folder_from(const char* xdg_config_home, const char* home) {
  if (absolute(xdg_config_home)) return std::string(xdg_config_home) + "/knobset";
  if (absolute(home)) return std::string(home) + "/.config/knobset";
  return std::string();
}

bool is_system_program_folder(const std::string& folder) {
  for (const char* system_folder : SYSTEM_PROGRAM_FOLDERS)
    if (folder == system_folder) return true;
  return false;
}

namespace {

// The user's folder when the program lies in a system folder and the user
// has one, else "".
std::string user_folder_for(const LauncherPlatform& platform, const std::string& program_folder) {
  if (!is_system_program_folder(program_folder) || platform.user_script_folder == nullptr)
    return std::string();
  return platform.user_script_folder();
}

}  // namespace

std::string script_folder(const LauncherPlatform& platform) {
  std::string program_folder = platform.program_folder();
  std::string user_folder = user_folder_for(platform, program_folder);
  return user_folder.empty() ? program_folder : user_folder;
}

void run_script(const LauncherPlatform& platform, int n) {
  // Any failure from here on, whether finding the script's folder or
  // starting the script, ends in the one message box below; nothing is
  // retried and the window goes on as before.
  std::string error;
  std::string path;
  bool from_user_folder = false;
  try {
    std::string program_folder = platform.program_folder();
    std::string user_folder = user_folder_for(platform, program_folder);
    from_user_folder = !user_folder.empty();
    path = script_path(from_user_folder ? user_folder : program_folder, n);
    error = platform.start_script(path);
  } catch (const std::system_error& e) {
    error = e.code().message();
  } catch (const std::exception& e) {
    error = e.what();
  }
  if (error.empty()) return;
  // Beside the program the place is plain to see; a script from the user's
  // folder names where it was looked for.
  if (from_user_folder && !path.empty()) error += "\n" + path;
  platform.show_message(error);
}
