/*
 * Tests the launcher's own logic against a fake platform whose static members record every path
 * handed to start_script and every message box text, and let a test make program_folder throw or
 * start_script fail. The statics outlive each test, so the RunScript fixture resets them before
 * every test, and tests that loop over several program folders call reset again on each pass. The
 * tests cover how script_path joins its parts, how the user's folder is derived from environment
 * values, which folders count as system folders, and how run_script chooses its folder and reports
 * a failure.
 */
#include "knobset/launcher.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

namespace {

// A platform that records what the launcher asks of it.
struct FakePlatform {
  // What program_folder returns unless folder_fails is set.
  static std::string folder;
  // What the user_script_folder service returns; the empty text stands for no user folder.
  static std::string user_folder;
  // When true, program_folder throws a system_error for ENOENT; the test that sets it expects only
  // "No such file or directory" in the box, without the "readlink" prefix.
  static bool folder_fails;
  // Returned by every start_script call: empty means the start succeeded, any other text is the
  // error description.
  static std::string start_error;
  // Each path handed to start_script, in call order, failed starts included.
  static std::vector<std::string> started;
  static std::vector<std::string> messages;

  // The default program folder /opt/knobset is not a system folder, so scripts come from beside
  // the program; a user folder is still set, so tests that only change the folder to a system one
  // find it.
  static void reset() {
    folder = "/opt/knobset";
    user_folder = "/home/u/.config/knobset";
    folder_fails = false;
    start_error.clear();
    started.clear();
    messages.clear();
  }
  static std::string program_folder() {
    if (folder_fails) throw std::system_error(ENOENT, std::generic_category(), "readlink");
    return folder;
  }
  static std::string start_script(const std::string& path) {
    started.push_back(path);
    return start_error;
  }
  static void show_message(const std::string& text) { messages.push_back(text); }
  static std::string user_script_folder() { return user_folder; }
  // Static member functions convert to plain function pointers, which is why the fake's state must
  // be static rather than per object.
  static LauncherPlatform platform() {
    return LauncherPlatform{program_folder, start_script, show_message, user_script_folder};
  }
};
// Static data members need these definitions; their values come from reset.
std::string FakePlatform::folder;
std::string FakePlatform::user_folder;
bool FakePlatform::folder_fails;
std::string FakePlatform::start_error;
std::vector<std::string> FakePlatform::started;
std::vector<std::string> FakePlatform::messages;

class RunScript : public ::testing::Test {
 protected:
  void SetUp() override { FakePlatform::reset(); }
};

TEST(ScriptPath, JoinsFolderSeparatorDigitAndExtension) {
  struct Case {
    const char* folder;
    int n;
    const char* path;
  };
  // Each expected path is the folder, '/', the digit and ".bat" pasted together: "/" with 4 gives
  // "//4.bat" and "" with 1 gives "/1.bat".
  const Case cases[] = {
      {"/opt/knobset", 1, "/opt/knobset/1.bat"},
      {"/opt/knobset", 6, "/opt/knobset/6.bat"},
      // nothing is quoted or escaped
      {"/home/u/my tools", 3, "/home/u/my tools/3.bat"},
      {"/a;b/$HOME/'q\"", 2, "/a;b/$HOME/'q\"/2.bat"},
      // a folder that already ends in the separator gets a second one
      {"/", 4, "//4.bat"},
      {"/opt/knobset/", 5, "/opt/knobset//5.bat"},
      {"", 1, "/1.bat"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(script_path(c.folder, c.n), c.path) << c.folder << " " << c.n;
}

// The separator comes from platform_posix.cpp, so this holds only where that file is linked.
TEST(ScriptPath, SeparatorIsSlashOnThisSystem) { EXPECT_EQ(SCRIPT_PATH_SEPARATOR, '/'); }

TEST_F(RunScript, StartsTheNumberedScriptFromTheProgramFolderAndShowsNothing) {
  for (int n = 1; n <= 6; ++n) run_script(FakePlatform::platform(), n);
  EXPECT_EQ(FakePlatform::started,
            (std::vector<std::string>{"/opt/knobset/1.bat", "/opt/knobset/2.bat",
                                      "/opt/knobset/3.bat", "/opt/knobset/4.bat",
                                      "/opt/knobset/5.bat", "/opt/knobset/6.bat"}));
  EXPECT_TRUE(FakePlatform::messages.empty());
}

// A failed start must not leave anything behind that changes the next call: the second run starts
// normally and adds no second message.
TEST_F(RunScript, FailedStartShowsTheErrorTextOnceAndKeepsNoState) {
  FakePlatform::start_error = "No such file or directory";
  run_script(FakePlatform::platform(), 3);
  EXPECT_EQ(FakePlatform::started, std::vector<std::string>{"/opt/knobset/3.bat"});
  EXPECT_EQ(FakePlatform::messages, std::vector<std::string>{"No such file or directory"});

  // The next start is not affected by the failure before it.
  FakePlatform::start_error.clear();
  run_script(FakePlatform::platform(), 1);
  EXPECT_EQ(FakePlatform::started.back(), "/opt/knobset/1.bat");
  EXPECT_EQ(FakePlatform::messages.size(), 1u);
}

// With folder_fails set, the launcher has no folder to form a path from; started stays empty and
// the box shows the error code's text.
TEST_F(RunScript, UnknownProgramFolderIsReportedAndNothingStarts) {
  // Without the folder there is no script path; above all the launcher must
  // not fall back to a script at the top of the file system.
  FakePlatform::folder_fails = true;
  run_script(FakePlatform::platform(), 2);
  EXPECT_TRUE(FakePlatform::started.empty());
  EXPECT_EQ(FakePlatform::messages, std::vector<std::string>{"No such file or directory"});
}

// The launcher does not skip a start because the same script was started before.
TEST_F(RunScript, TwoRunsOfOneScriptStartItTwice) {
  run_script(FakePlatform::platform(), 2);
  run_script(FakePlatform::platform(), 2);
  EXPECT_EQ(FakePlatform::started,
            (std::vector<std::string>{"/opt/knobset/2.bat", "/opt/knobset/2.bat"}));
}

TEST(UserScriptFolder, ComesFromAnAbsoluteXdgConfigHomeElseFromHome) {
  struct Case {
    const char* xdg_config_home;
    const char* home;
    const char* folder;
  };
  // Worked case: "cfg" is relative, so it is ignored and HOME gives "/home/u/.config/knobset";
  // with HOME "home/u" also relative, the result is "".
  const Case cases[] = {
      {"/home/u/cfg", "/home/u", "/home/u/cfg/knobset"},
      {nullptr, "/home/u", "/home/u/.config/knobset"},
      // empty or relative values are not used
      {"", "/home/u", "/home/u/.config/knobset"},
      {"cfg", "/home/u", "/home/u/.config/knobset"},
      {"/cfg", nullptr, "/cfg/knobset"},
      {nullptr, "", ""},
      {nullptr, "home/u", ""},
      {nullptr, nullptr, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(user_script_folder_from(c.xdg_config_home, c.home), c.folder)
        << (c.xdg_config_home ? c.xdg_config_home : "(unset)") << " "
        << (c.home ? c.home : "(unset)");
}

TEST(SystemProgramFolder, IsOneOfTheFoldersPackagesInstallProgramsInto) {
  for (const char* folder : {"/bin", "/sbin", "/usr/bin", "/usr/sbin", "/usr/games",
                             "/usr/local/bin", "/usr/local/sbin", "/usr/local/games"})
    EXPECT_TRUE(is_system_program_folder(folder)) << folder;
  // Only exact matches count: "/usr/bin/" with its trailing separator, "/usr/binx" and
  // "/tmp/usr/bin" are all rejected.
  for (const char* folder : {"/opt/knobset", "/opt/knobset/bin", "/home/u/bin", "/usr/bin/",
                             "/usr/binx", "/usr", "/", "", "/tmp/usr/bin", "build/bin"})
    EXPECT_FALSE(is_system_program_folder(folder)) << folder;
}

TEST_F(RunScript, ProgramInASystemFolderTakesItsScriptsFromTheUsersFolder) {
  for (const char* folder : {"/usr/bin", "/usr/local/bin"}) {
    // The fixture resets only once per test, so each pass through the loop resets the fake again.
    FakePlatform::reset();
    FakePlatform::folder = folder;
    EXPECT_EQ(script_folder(FakePlatform::platform()), "/home/u/.config/knobset");
    run_script(FakePlatform::platform(), 5);
    EXPECT_EQ(FakePlatform::started, std::vector<std::string>{"/home/u/.config/knobset/5.bat"});
    EXPECT_TRUE(FakePlatform::messages.empty());
  }
}

TEST_F(RunScript, ProgramElsewhereKeepsItsScriptsBesideItWhateverTheUsersFolder) {
  // /usr/lib/knobset lies under /usr but is not in the list of system folders, so its scripts stay
  // beside it.
  for (const char* folder : {"/opt/knobset", "/home/u/knobset", "/usr/lib/knobset"}) {
    FakePlatform::reset();
    FakePlatform::folder = folder;
    EXPECT_EQ(script_folder(FakePlatform::platform()), folder);
    run_script(FakePlatform::platform(), 1);
    EXPECT_EQ(FakePlatform::started, std::vector<std::string>{std::string(folder) + "/1.bat"});
  }
}

// An empty user folder keeps the program folder, even for a program in /usr/bin.
TEST_F(RunScript, SystemFolderWithoutAUsersFolderKeepsTheProgramFolder) {
  FakePlatform::folder = "/usr/bin";
  FakePlatform::user_folder.clear();
  run_script(FakePlatform::platform(), 2);
  EXPECT_EQ(FakePlatform::started, std::vector<std::string>{"/usr/bin/2.bat"});
}

TEST_F(RunScript, MissingScriptInTheUsersFolderNamesWhereItWasLookedFor) {
  FakePlatform::folder = "/usr/bin";
  FakePlatform::start_error = "No such file or directory";
  run_script(FakePlatform::platform(), 3);
  // A script taken from the user's folder that fails to start gets the error text, a newline and
  // its full path.
  EXPECT_EQ(FakePlatform::messages,
            std::vector<std::string>{"No such file or directory\n/home/u/.config/knobset/3.bat"});
}

// The fourth member is given as nullptr, overriding the native default; the launcher must then
// keep the program folder rather than call through the null pointer.
TEST_F(RunScript, PlatformWithoutAUsersFolderServiceKeepsTheProgramFolder) {
  // A platform filled in with three services only.
  LauncherPlatform platform{FakePlatform::program_folder, FakePlatform::start_script,
                            FakePlatform::show_message, nullptr};
  FakePlatform::folder = "/usr/bin";
  run_script(platform, 4);
  EXPECT_EQ(FakePlatform::started, std::vector<std::string>{"/usr/bin/4.bat"});
}

}  // namespace
