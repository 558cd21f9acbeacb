#include "launcher/launcher.h"

#include <exception>
#include <system_error>

std::string script_path(const std::string& folder, int n) {
  return folder + SCRIPT_PATH_SEPARATOR + std::to_string(n) + ".bat";
}

void run_script(const LauncherPlatform& platform, int n) {
  // Any failure from here on, whether finding the program's folder or
  // starting the script, ends in the one message box below; nothing is
  // retried and the window goes on as before.
  std::string error;
  try {
    error = platform.start_script(script_path(platform.program_folder(), n));
  } catch (const std::system_error& e) {
    error = e.code().message();
  } catch (const std::exception& e) {
    error = e.what();
  }
  if (!error.empty()) platform.show_message(error);
}
