// The operating system's side of the launcher: where the program lies and
// how a script is started. One implementation per system (platform_posix.cpp
// on Linux); the window layer puts them into a LauncherPlatform.
#ifndef KNOBSET_PLATFORM_SERVICES_H_
#define KNOBSET_PLATFORM_SERVICES_H_

#include <string>

// Folder of the running program file, without a trailing separator (except
// for the root folder). Throws std::system_error when it cannot be found.
std::string native_program_folder();

// Starts the script at `path` with the system shell, given the path as one
// argument (it is never parsed as a command line), detached from the
// launcher, in the launcher's current directory, and returns without
// waiting. Returns "" once the script is running, else the system's text
// for what went wrong (for a missing file "No such file or directory").
// Leaves no child process of the caller behind.
std::string native_start_script(const std::string& path);

#endif  // KNOBSET_PLATFORM_SERVICES_H_
