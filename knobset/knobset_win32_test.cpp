// The Win32 launcher: its window and controls, the keyboard order, what the
// buttons start, the message box of a failed start, the system services and
// the resources of Knobset.exe, which is also run as a user runs it.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "knobset/knobset_win32.h"
#include "knobset/platform_services.h"
#include "knobset/platform_win32.h"
#include "testsupport/test_support.h"

namespace fs = std::filesystem;
using testsupport::ScopedTempDir;

namespace {

// A platform that records instead of starting or showing anything.
struct Recorded {
  // The folder the recording platform reports as the program's folder, with a blank in it. The
  // tests expect each started path to be this folder, a backslash, the script's number and ".bat".
  std::string folder = "C:\\Program Files\\Knob Set";
  // Returned by every start. The failure test sets it to a system text and expects exactly one
  // message, then clears it so that the next click starts normally.
  std::string start_error;  // what start_script reports
  // Every path handed to the start callback, in call order, including starts that then report an
  // error.
  std::vector<std::string> started;
  std::vector<std::string> messages;
} recorded;

// Each callback only reads or appends to the global recorded, so a test can check every start and
// message after the clicks.
LauncherPlatform recording_platform() {
  return LauncherPlatform{
      [] { return recorded.folder; },
      [](const std::string& path) {
        // The path is recorded before the error is returned, so a failed start still appears in
        // started.
        recorded.started.push_back(path);
        return recorded.start_error;
      },
      [](const std::string& text) { recorded.messages.push_back(text); }};
}

// Ends every window of a test and takes the quit request that closing HOoO
// posts, so that the next test's message boxes do not see it.
void drain_messages() {
  // Used after a test's windows are destroyed and after a message box is closed, so that nothing
  // queued leaks into the next test.
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    // PeekMessageW also returns WM_QUIT, so it is removed here and not dispatched. Left in the
    // queue, it would make the next test's modal message box return at once.
    if (message.message == WM_QUIT) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

class HoooTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // recorded is a namespace-wide global shared by all tests, so each test starts from a fresh
    // copy.
    recorded = Recorded();
    // platform_ is a member so that it outlives the window, as create_hooo_window requires.
    platform_ = recording_platform();
    // The window is created but not shown; tests that need the focus call show_hooo_window
    // themselves.
    window_ = create_hooo_window(GetModuleHandleW(nullptr), platform_);
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override {
    // The exit test has already destroyed the window, so it is only destroyed here while it still
    // exists.
    if (IsWindow(window_)) DestroyWindow(window_);
    // Takes the quit request that destroying HOoO posts.
    drain_messages();
  }
  // Finds a control by its table name through its control id. Returns nullptr for a name that is
  // not in HOOO_CONTROLS.
  HWND control(const char* name) const {
    for (int i = 0; i < HOOO_CONTROL_COUNT; ++i)
      if (std::string(HOOO_CONTROLS[i].name) == name)
        return GetDlgItem(window_, hooo_control_id(i));
    return nullptr;
  }
  LauncherPlatform platform_{};
  HWND window_ = nullptr;
};

// Text longer than 255 characters is cut off, and a window without text gives an empty string.
std::wstring window_text(HWND window) {
  wchar_t text[256] = L"";
  GetWindowTextW(window, text, 256);
  return text;
}

std::wstring class_name(HWND window) {
  wchar_t name[256] = L"";
  GetClassNameW(window, name, 256);
  return name;
}

// GetWindowRect gives screen coordinates. MapWindowPoints from the desktop (nullptr) converts both
// corners of the RECT, as two POINTs, into the parent's client coordinates, which are the
// coordinates the table's pixel rectangles use.
RECT rect_in_parent(HWND control) {
  RECT r;
  GetWindowRect(control, &r);
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// If WM_GETFONT returns no handle, GetObjectW fails and the zero-initialised font is returned, so
// the later comparisons fail visibly.
LOGFONTW font_of(HWND control) {
  LOGFONTW font{};
  HFONT handle = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
  GetObjectW(handle, sizeof font, &font);
  return font;
}

// Builds the keydown that the message loop would pass on for the focused control. A failed ASSERT
// here ends only this helper, not the calling test.
void press_tab(HWND window) {
  MSG message{};
  message.hwnd = GetFocus();
  message.message = WM_KEYDOWN;
  message.wParam = VK_TAB;
  // The Shift state is read from the thread's keyboard state, which is why the focus test sets
  // VK_SHIFT before calling this.
  ASSERT_TRUE(translate_hooo_message(window, &message));
}

// Turns width and height into exclusive right and bottom edges, for example left 10 and width 50
// give right 60.
RECT pixel_rect(const HoooControl& c) {
  const HoooRect p = in_pixels(c.twips);
  return RECT{p.left, p.top, p.left + p.width, p.top + p.height};
}

// Polls `done` for up to a minute; for things another process does.
template <typename Predicate>
bool wait_for(Predicate done) {
  // 600 polls of 100 ms give the one-minute limit.
  for (int i = 0; i < 600; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // One last check after the final sleep, so a condition met during that sleep still counts.
  return done();
}

// The window shows what its table says: knobset_layout_test.cpp pins the
// table itself.
TEST_F(HoooTest, HasItsCaptionClientAreaAndControls) {
  EXPECT_EQ(class_name(window_), widen_utf8(HOOO_NAME));
  EXPECT_EQ(window_text(window_), widen_utf8(HOOO_CAPTION));
  RECT client;
  GetClientRect(window_, &client);
  // The client area alone is compared, so the frame and caption bar sizes of the system do not
  // matter.
  EXPECT_EQ(client.right - client.left, HOOO_CLIENT_WIDTH);
  EXPECT_EQ(client.bottom - client.top, HOOO_CLIENT_HEIGHT);

  // Counts only direct children, so any extra window created beside the table's controls makes the
  // count differ.
  int children = 0;
  for (HWND child = GetWindow(window_, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    ++children;
  EXPECT_EQ(children, HOOO_CONTROL_COUNT);

  for (const HoooControl& c : HOOO_CONTROLS) {
    SCOPED_TRACE(c.name);
    HWND item = control(c.name);
    ASSERT_NE(item, nullptr);
    // A push button is expected in the Button class and anything else in the Static class.
    const bool button = c.kind == PUSH_BUTTON;
    EXPECT_EQ(class_name(item), button ? L"Button" : L"Static");
    EXPECT_EQ(window_text(item), widen_utf8(c.caption));
    const RECT r = rect_in_parent(item), expected = pixel_rect(c);
    EXPECT_EQ(r.left, expected.left);
    EXPECT_EQ(r.top, expected.top);
    EXPECT_EQ(r.right, expected.right);
    EXPECT_EQ(r.bottom, expected.bottom);
    const LONG style = GetWindowLongW(item, GWL_STYLE);
    const HoooFont& table_font = button ? BUTTON_FONT : LABEL_FONT;
    const LOGFONTW font = font_of(item);
    EXPECT_EQ(narrow_utf8(font.lfFaceName), table_font.face);
    // A negative lfHeight gives the character height in pixels rather than the cell height, which
    // is why the table height is compared negated.
    EXPECT_EQ(font.lfHeight, -font_pixel_height(table_font));
    EXPECT_EQ(font.lfWeight, table_font.weight);
    EXPECT_EQ(font.lfCharSet, table_font.charset);
    if (button) {
      // BS_OWNERDRAW is a button type value, not a single flag bit, so the type bits are masked
      // first.
      EXPECT_EQ(style & BS_TYPEMASK, BS_OWNERDRAW);
      EXPECT_TRUE(style & WS_TABSTOP);
    } else {
      // The label takes no focus, and its Arabic caption reads right to left.
      EXPECT_FALSE(style & WS_TABSTOP);
      EXPECT_TRUE(GetWindowLongW(item, GWL_EXSTYLE) & WS_EX_RTLREADING);
      EXPECT_EQ(window_text(item).size(), 13u);
    }
  }
}

// The focus starts on the first button of the table (cmdstandard); Tab walks
// the buttons in table order and comes back to it.
TEST_F(HoooTest, FocusStartsOnStandardAndTabWalksTheButtonsInOrder) {
  show_hooo_window(window_, SW_SHOWNORMAL);
  // The loop below takes the first HOOO_BUTTON_COUNT table entries to be the buttons, in tab
  // order.
  const int buttons = HOOO_BUTTON_COUNT;
  ASSERT_GE(buttons, 2);
  EXPECT_EQ(GetFocus(), control(HOOO_CONTROLS[0].name));
  // i runs from 1 to buttons, and i % buttons turns the last step into index 0. With seven buttons
  // the seventh Tab lands on cmdstandard again.
  for (int i = 1; i <= buttons; ++i) {
    const char* name = HOOO_CONTROLS[i % buttons].name;
    SCOPED_TRACE(name);
    press_tab(window_);
    EXPECT_EQ(GetFocus(), control(name));
  }
  // Shift+Tab goes the other way: from the first button back to the last,
  // then the one before it (EXIT, then RIGHT).
  BYTE keys[256];
  // The thread's keyboard state is changed so that the window's handling sees Shift as held. 0x80
  // is the key-down bit.
  ASSERT_TRUE(GetKeyboardState(keys));
  keys[VK_SHIFT] = 0x80;
  SetKeyboardState(keys);
  press_tab(window_);
  EXPECT_EQ(GetFocus(), control(HOOO_CONTROLS[buttons - 1].name));
  press_tab(window_);
  EXPECT_EQ(GetFocus(), control(HOOO_CONTROLS[buttons - 2].name));
  // Shift is released again so that later tests do not see it held.
  keys[VK_SHIFT] = 0;
  SetKeyboardState(keys);
}

TEST_F(HoooTest, EnterAndEscapeClickNothing) {
  show_hooo_window(window_, SW_SHOWNORMAL);
  for (WPARAM key : {VK_RETURN, VK_ESCAPE}) {
    MSG message{};
    message.hwnd = GetFocus();
    message.message = WM_KEYDOWN;
    message.wParam = key;
    // The result is not checked. The test only requires that neither key starts a script or closes
    // the window.
    translate_hooo_message(window_, &message);
  }
  EXPECT_TRUE(recorded.started.empty());
  EXPECT_TRUE(IsWindow(window_));
}

// Each script button of the table starts its script, in the order clicked;
// a second click on DOWN starts 2.bat again.
TEST_F(HoooTest, EachButtonStartsItsScriptFromTheProgramFolder) {
  show_hooo_window(window_, SW_SHOWNORMAL);
  const std::string folder = recorded.folder;
  std::vector<std::string> expected;
  for (const HoooControl& c : HOOO_CONTROLS) {
    // Skips the label and the button that ends the program, leaving the six script buttons.
    if (c.kind != PUSH_BUTTON || c.script == ENDS_PROGRAM) continue;
    // BM_CLICK is sent synchronously, so the start is recorded before SendMessageW returns.
    SendMessageW(control(c.name), BM_CLICK, 0, 0);
    expected.push_back(folder + "\\" + std::to_string(c.script) + ".bat");
  }
  SendMessageW(control("cmddown"), BM_CLICK, 0, 0);
  expected.push_back(folder + "\\2.bat");
  // Six script buttons plus the second click on DOWN make seven starts.
  EXPECT_EQ(expected.size(), 7u);
  EXPECT_EQ(recorded.started, expected);
  EXPECT_TRUE(recorded.messages.empty());
}

TEST_F(HoooTest, FailedStartShowsOneMessageAndTheWindowGoesOn) {
  show_hooo_window(window_, SW_SHOWNORMAL);
  recorded.start_error = "The system cannot find the file specified.";
  // While start_error is set, a start is still recorded but reports its error as one message.
  SendMessageW(control("cmdmiddle"), BM_CLICK, 0, 0);
  ASSERT_EQ(recorded.messages.size(), 1u);
  EXPECT_EQ(recorded.messages[0], "The system cannot find the file specified.");
  // Cleared so that the next click succeeds and adds no message.
  recorded.start_error.clear();
  SendMessageW(control("cmdup"), BM_CLICK, 0, 0);
  EXPECT_EQ(recorded.started.back(), recorded.folder + "\\1.bat");
  EXPECT_EQ(recorded.messages.size(), 1u);
  EXPECT_TRUE(IsWindow(window_));
}

TEST_F(HoooTest, ExitEndsTheProgramWithoutStartingAnything) {
  show_hooo_window(window_, SW_SHOWNORMAL);
  // Exit destroys the window before SendMessageW returns, and posts the quit request.
  SendMessageW(control("cmdexit"), BM_CLICK, 0, 0);
  EXPECT_FALSE(IsWindow(window_));
  MSG quit;
  // Only WM_QUIT is looked for, and its wParam is the exit code the loop would return.
  ASSERT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(quit.wParam, 0u);
  EXPECT_TRUE(recorded.started.empty());
}

// Paints the window and its controls into a bitmap the way printing does,
// and looks at the pixels: the background picture, the button colour and the
// red label text must all be there. The picture is also written out as
// hooo.bmp beside the test program, for a look by eye.
TEST_F(HoooTest, PaintsPictureButtonColourAndRedLabel) {
  show_hooo_window(window_, SW_SHOWNORMAL);
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = HOOO_CLIENT_WIDTH;
  info.bmiHeader.biHeight = -HOOO_CLIENT_HEIGHT;  // top-down rows
  info.bmiHeader.biPlanes = 1;
  // 32-bit BI_RGB rows have no padding, and each pixel reads as a uint32 of the form 0x00RRGGBB,
  // which is the form the rgb lambda below builds.
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(bitmap, nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  // Without PRF_CHILDREN only the background and the window's own client area are painted, so each
  // child is painted by the loop below.
  SendMessageW(window_, WM_PRINT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
  // Each control paints itself into a bitmap of its own size, which is then
  // copied to its place, in the same order as on screen.
  for (HWND child = GetWindow(window_, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    const RECT r = rect_in_parent(child);
    HDC child_dc = CreateCompatibleDC(screen);
    HBITMAP child_bitmap = CreateCompatibleBitmap(screen, r.right - r.left, r.bottom - r.top);
    HGDIOBJ child_old = SelectObject(child_dc, child_bitmap);
    // Each child paints at its own origin and is then copied to its place in the parent. Children
    // are taken in z-order, as on screen.
    SendMessageW(child, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(child_dc), PRF_CLIENT);
    BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, child_dc, 0, 0, SRCCOPY);
    SelectObject(child_dc, child_old);
    DeleteObject(child_bitmap);
    DeleteDC(child_dc);
  }
  // GDI may batch drawing, so it is flushed before the DIB bits are read directly.
  GdiFlush();
  const auto* pixels = static_cast<const uint32_t*>(bits);
  // The top byte is masked off so that only the colour takes part in comparisons. Index y * width
  // + x is valid because the rows are top-down and unpadded.
  auto at = [&](int x, int y) { return pixels[y * HOOO_CLIENT_WIDTH + x] & 0xFFFFFFu; };
  auto rgb = [](int r, int g, int b) { return static_cast<uint32_t>(r << 16 | g << 8 | b); };
  // Counts the pixels of exactly that colour in the half-open rectangle.
  auto count = [&](const RECT& r, uint32_t colour) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += at(x, y) == colour;
    return n;
  };

  auto colour = [&](HoooColour c) { return rgb(c.red, c.green, c.blue); };
  for (const HoooControl& c : HOOO_CONTROLS) {
    SCOPED_TRACE(c.name);
    if (c.kind == TEXT_LABEL) {
      // Label1: red text over the picture.
      EXPECT_GT(count(pixel_rect(c), colour(LABEL_COLOUR)), 50);
    } else {
      // Every button face shows the button colour somewhere around its
      // picture.
      EXPECT_GT(count(pixel_rect(c), colour(BUTTON_COLOUR)), 0);
    }
  }
  // The picture covers the client area: the strip left of the buttons is
  // not one flat colour.
  const uint32_t corner = at(0, 0);
  int differing = 0;
  for (int y = 0; y < HOOO_CLIENT_HEIGHT; ++y)
    for (int x = 0; x < 8; ++x) differing += at(x, y) != corner;
  EXPECT_GT(differing, 0);

  // hooo.bmp: the file header, then the bitmap as painted.
  const DWORD image_bytes = HOOO_CLIENT_WIDTH * HOOO_CLIENT_HEIGHT * 4;
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;
  // The pixels follow the two headers directly, because a 32-bit BI_RGB bitmap has no colour
  // table.
  file.bfOffBits = sizeof file + sizeof info.bmiHeader;
  file.bfSize = file.bfOffBits + image_bytes;
  // The headers are written byte for byte as they lie in memory.
  std::string out(reinterpret_cast<const char*>(&file), sizeof file);
  out.append(reinterpret_cast<const char*>(&info.bmiHeader), sizeof info.bmiHeader);
  out.append(static_cast<const char*>(bits), image_bytes);
  testsupport::write_file(fs::path(KNOBSET_TEST_BINARY_DIR) / "hooo.bmp", out);

  // The old bitmap is selected back first, so that the DIB section is no longer selected when it
  // is deleted.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
}

TEST(PlatformWin32, ProgramFolderIsTheFolderOfTheRunningProgram) {
  const std::string folder = native_program_folder();
  // fs::equivalent compares the files themselves, so differences in case or path spelling do not
  // matter.
  EXPECT_TRUE(fs::equivalent(fs::u8path(folder), fs::path(KNOBSET_TEST_BINARY_DIR)));
  // The folder has no trailing backslash, which is why the launcher paths have "\\" added before
  // the script name.
  EXPECT_NE(folder.back(), '\\');
}

TEST(PlatformWin32, StartsAScriptInTheCurrentDirectoryWithoutWaiting) {
  // One folder holds the script and the other is the current directory, so the output file shows
  // which folder the script ran in.
  ScopedTempDir scripts, current;
  // Blanks in the folder need no quotes: the path is the file to open.
  const fs::path folder = scripts.path() / "Knob Set";
  fs::create_directory(folder);
  // The script writes started.txt to its current directory, not to its own folder.
  testsupport::write_file(folder / "1.bat", std::string("@echo started>started.txt\r\n"));
  const fs::path before = fs::current_path();
  fs::current_path(current.path());
  // Started while current.path() is the current directory, which the new process takes over.
  const std::string error = native_start_script((folder / "1.bat").u8string());
  // Restored straight away so that later tests see the test program's own current directory.
  fs::current_path(before);
  EXPECT_EQ(error, "");
  // Polled, because the start returns without waiting for the script.
  EXPECT_TRUE(wait_for([&] { return fs::exists(current.path() / "started.txt"); }));
  EXPECT_FALSE(fs::exists(folder / "started.txt"));
}

TEST(PlatformWin32, MissingScriptGivesTheSystemsFileNotFoundText) {
  ScopedTempDir scripts;
  // The temporary folder is empty, so 3.bat does not exist.
  const std::string error = native_start_script((scripts.path() / "3.bat").u8string());
  EXPECT_EQ(error, windows_error_text(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(error.empty());
  EXPECT_NE(error.back(), '\n');
}

TEST(PlatformWin32, ShellResultsMapToSystemErrors) {
  EXPECT_EQ(shell_execute_error(SE_ERR_FNF), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(shell_execute_error(SE_ERR_PNF), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(shell_execute_error(SE_ERR_NOASSOC), static_cast<DWORD>(ERROR_NO_ASSOCIATION));
  // A ShellExecute result of 0 is mapped to the out-of-memory error.
  EXPECT_EQ(shell_execute_error(0), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
}

TEST(PlatformWin32, Utf8RoundTrips) {
  const std::string text = "C:\\Sch\xC3\xB6n\\\xD8\xA7\xD9\x84\xD9\x82\xD9\x85\xD8\xB1";
  EXPECT_EQ(widen_utf8(text), L"C:\\Sch\u00F6n\\\u0627\u0644\u0642\u0645\u0631");
  // Narrowing the widened text must give back the same bytes.
  EXPECT_EQ(narrow_utf8(widen_utf8(text)), text);
}

// What a message box of this thread showed before a timer closed it.
struct SeenBox {
  bool seen = false;
  std::wstring title, text;
  bool ok = false, cancel = false;
  bool has_icon = false;
} seen_box;

BOOL CALLBACK note_box(HWND window, LPARAM) {
  // Message boxes use the dialog class "#32770". Returning TRUE goes on to the next window of the
  // thread.
  if (class_name(window) != L"#32770" || !IsWindowVisible(window)) return TRUE;
  seen_box.seen = true;
  seen_box.title = window_text(window);
  wchar_t text[512] = L"";
  // Reads the box's message text, the same item that the Knobset.exe test reads.
  GetDlgItemTextW(window, 0xFFFF, text, 512);
  seen_box.text = text;
  auto shown = [&](int id) {
    HWND item = GetDlgItem(window, id);
    return item != nullptr && IsWindowVisible(item);
  };
  seen_box.ok = shown(IDOK);
  // A Cancel, Yes or No button all count as a second button, so only a box with a lone OK passes.
  seen_box.cancel = shown(IDCANCEL) || shown(IDYES) || shown(IDNO);
  // The icon of a message box is a static control with id 0x0440.
  seen_box.has_icon = shown(0x0440) && SendDlgItemMessageW(window, 0x0440, STM_GETICON, 0, 0);
  // Closes the box with OK. Returning FALSE stops the enumeration after the first box.
  PostMessageW(window, WM_COMMAND, IDOK, 0);
  return FALSE;
}

// Runs from the message box's own modal loop while run_script is blocked in it. The timer keeps
// firing every 200 ms until a box has been seen.
void CALLBACK close_box(HWND, UINT, UINT_PTR timer, DWORD) {
  EnumThreadWindows(GetCurrentThreadId(), note_box, 0);
  if (seen_box.seen) KillTimer(nullptr, timer);
}

TEST(LauncherMessage, MissingScriptShowsOneBoxTitledKnobsetWithOneOkButton) {
  seen_box = SeenBox();
  // A thread timer without a window, so its callback is dispatched by any message loop of this
  // thread, including the box's.
  UINT_PTR timer = SetTimer(nullptr, 0, 200, close_box);
  ASSERT_NE(timer, 0u);
  // The real services: the test program's folder holds no 3.bat.
  ASSERT_FALSE(fs::exists(fs::path(KNOBSET_TEST_BINARY_DIR) / "3.bat"));
  const LauncherPlatform platform = knobset_platform();
  // Returns only after the timer callback has closed the box.
  run_script(platform, 3);
  KillTimer(nullptr, timer);
  // Takes any timer or quit message left over from the box.
  drain_messages();
  ASSERT_TRUE(seen_box.seen);
  EXPECT_EQ(seen_box.title, L"Knobset");
  EXPECT_EQ(narrow_utf8(seen_box.text), windows_error_text(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(seen_box.ok);
  EXPECT_FALSE(seen_box.cancel);
  EXPECT_FALSE(seen_box.has_icon);
}

// Knobset.exe itself, from a folder of its own, run from another folder.
class KnobsetProgram : public ::testing::Test {
 protected:
  static fs::path program() { return fs::path(KNOBSET_EXE); }
  // How the window is found among the process's windows.
  const std::wstring hooo_class = widen_utf8(HOOO_NAME);
  const std::wstring hooo_caption = widen_utf8(HOOO_CAPTION);
};

struct FoundWindow {
  DWORD process;
  const wchar_t* class_name;
  const wchar_t* title;
  HWND found;
};

// Stops the enumeration of top-level windows at the first visible match of process, class and
// caption.
BOOL CALLBACK find_process_window(HWND window, LPARAM data) {
  auto* f = reinterpret_cast<FoundWindow*>(data);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process == f->process && class_name(window) == f->class_name &&
      window_text(window) == f->title && IsWindowVisible(window)) {
    f->found = window;
    return FALSE;
  }
  return TRUE;
}

HWND process_window(DWORD process, const wchar_t* cls, const wchar_t* title) {
  FoundWindow f{process, cls, title, nullptr};
  EnumWindows(find_process_window, reinterpret_cast<LPARAM>(&f));
  return f.found;
}

HWND child_with_text(HWND parent, const wchar_t* text) {
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    if (window_text(child) == text) return child;
  return nullptr;
}

TEST_F(KnobsetProgram, OpensItsWindowStartsScriptsReportsAMissingOneAndEnds) {
  ScopedTempDir home, current;
  const fs::path folder = home.path() / "Knob Set";
  fs::create_directory(folder);
  // A copy in a fresh folder, so that 1.bat is present and 3.bat is absent beside the program.
  fs::copy_file(program(), folder / "Knobset.exe");
  testsupport::write_file(folder / "1.bat", std::string("@echo up>up.txt\r\n"));

  // The path contains a blank, so it is quoted. CreateProcessW may write to the command-line
  // buffer, so a writable string is passed.
  std::wstring command_line = L"\"" + (folder / "Knobset.exe").wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW((folder / "Knobset.exe").c_str(), command_line.data(), nullptr,
                             nullptr, FALSE, 0, nullptr, current.path().c_str(), &startup,
                             &process));
  // The thread handle is not needed.
  CloseHandle(process.hThread);
  // On any early ASSERT return, the launcher is ended with code 99 if it still runs, and the
  // handle is closed.
  struct Ender {
    HANDLE process;
    ~Ender() {
      if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) TerminateProcess(process, 99);
      CloseHandle(process);
    }
  } ender{process.hProcess};

  HWND window = nullptr;
  ASSERT_TRUE(wait_for([&] {
    return (window = process_window(process.dwProcessId, hooo_class.c_str(),
                                    hooo_caption.c_str())) != nullptr;
  }));
  RECT client;
  GetClientRect(window, &client);
  // The client rectangle starts at 0,0, so right and bottom are its width and height.
  EXPECT_EQ(client.right, HOOO_CLIENT_WIDTH);
  EXPECT_EQ(client.bottom, HOOO_CLIENT_HEIGHT);
  HWND up = child_with_text(window, L"UP");
  HWND middle = child_with_text(window, L"MIDDLE");
  HWND exit = child_with_text(window, L"EXIT");
  ASSERT_TRUE(up && middle && exit);

  // No 3.bat beside the program: one box with the system's text.
  PostMessageW(middle, BM_CLICK, 0, 0);
  HWND box = nullptr;
  ASSERT_TRUE(wait_for([&] {
    return (box = process_window(process.dwProcessId, L"#32770", L"Knobset")) != nullptr;
  }));
  wchar_t text[512] = L"";
  GetDlgItemTextW(box, 0xFFFF, text, 512);
  EXPECT_EQ(narrow_utf8(text), windows_error_text(ERROR_FILE_NOT_FOUND));
  // Closes the box as if OK had been clicked.
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(wait_for([&] { return !IsWindow(box); }));

  // The window goes on: UP runs 1.bat from the program's folder, in the
  // launcher's current directory.
  PostMessageW(up, BM_CLICK, 0, 0);
  EXPECT_TRUE(wait_for([&] { return fs::exists(current.path() / "up.txt"); }));
  // 1.bat writes to the launcher's current directory, so nothing may appear beside the script.
  EXPECT_FALSE(fs::exists(folder / "up.txt"));

  PostMessageW(exit, BM_CLICK, 0, 0);
  // Exit must end the process within a minute, with exit code 0.
  ASSERT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  EXPECT_EQ(code, 0u);
}

// Closing the window, its only one, ends the program as EXIT does.
TEST_F(KnobsetProgram, ClosingTheWindowEndsTheProgram) {
  ScopedTempDir home;
  fs::copy_file(program(), home / "Knobset.exe");
  std::wstring command_line = L"\"" + (home / "Knobset.exe").wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW((home / "Knobset.exe").c_str(), command_line.data(), nullptr,
                             nullptr, FALSE, 0, nullptr, home.path().c_str(), &startup,
                             &process));
  CloseHandle(process.hThread);
  HWND window = nullptr;
  // Not asserted at once, so that the process is still ended and its handle closed on failure.
  const bool shown = wait_for([&] {
    return (window = process_window(process.dwProcessId, hooo_class.c_str(),
                                    hooo_caption.c_str())) != nullptr;
  });
  if (shown) PostMessageW(window, WM_CLOSE, 0, 0);
  const bool ended = shown && WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0;
  // Code 99 marks a forced end, so a hung launcher also fails the exit-code check.
  if (!ended) TerminateProcess(process.hProcess, 99);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  ASSERT_TRUE(shown);
  ASSERT_TRUE(ended);
  EXPECT_EQ(code, 0u);
}

// The first 14 bytes of this struct match one entry of an icon group directory: the DWORD falls at
// offset 8 and the id at 12.
struct IconDirEntry {
  BYTE width, height, colours, reserved;
  WORD planes, bit_count;
  DWORD bytes;
  WORD id;
};

// Names may be integer ids, which stay usable only while the module is loaded, so groups[0] is
// used before FreeLibrary.
BOOL CALLBACK collect_name(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR data) {
  reinterpret_cast<std::vector<LPWSTR>*>(data)->push_back(name);
  return TRUE;
}

TEST_F(KnobsetProgram, CarriesItsIconGroupPicturesAndVersionInformation) {
  // Loaded only as data, so none of the program's code runs.
  HMODULE file = LoadLibraryExW(program().c_str(), nullptr,
                                LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(file, nullptr);
  std::vector<LPWSTR> groups;
  EnumResourceNamesW(file, MAKEINTRESOURCEW(14), collect_name,  // RT_GROUP_ICON
                     reinterpret_cast<LONG_PTR>(&groups));
  ASSERT_EQ(groups.size(), 1u);
  HRSRC group = FindResourceW(file, groups[0], MAKEINTRESOURCEW(14));
  ASSERT_NE(group, nullptr);
  const auto* dir = static_cast<const BYTE*>(LockResource(LoadResource(file, group)));
  ASSERT_NE(dir, nullptr);
  WORD count;
  // The entry count follows the two reserved and type words. memcpy avoids an unaligned read.
  memcpy(&count, dir + 4, 2);
  ASSERT_EQ(count, 3);
  // 32 x 32 in 2 colours, 32 x 32 in 16 colours, 16 x 16 in 16 colours.
  const int expected[3][4] = {{32, 32, 2, 1}, {32, 32, 16, 4}, {16, 16, 16, 4}};
  for (int i = 0; i < 3; ++i) {
    IconDirEntry e;
    // The header is 6 bytes and each entry 14, so the third entry starts at 6 + 28 = 34.
    memcpy(&e, dir + 6 + 14 * i, 14);
    EXPECT_EQ(e.width, expected[i][0]);
    EXPECT_EQ(e.height, expected[i][1]);
    EXPECT_EQ(e.colours, expected[i][2]);
    EXPECT_EQ(e.bit_count, expected[i][3]);
  }
  // The pictures: PNG data of 290 x 276 and 312 x 400 pixels.
  const struct {
    int id, width, height;
  } pictures[] = {{101, 290, 276}, {102, 312, 400}};
  for (const auto& p : pictures) {
    HRSRC r = FindResourceW(file, MAKEINTRESOURCEW(p.id), MAKEINTRESOURCEW(10));  // RT_RCDATA
    ASSERT_NE(r, nullptr);
    const auto* png = static_cast<const BYTE*>(LockResource(LoadResource(file, r)));
    // 24 bytes are needed to reach the height at bytes 20 to 23.
    ASSERT_GE(SizeofResource(file, r), 24u);
    EXPECT_EQ(memcmp(png, "\x89PNG\r\n\x1a\n", 8), 0);
    // The width is big-endian at offset 16, after the 8-byte signature, the 4-byte chunk length
    // and the 4-byte chunk type.
    EXPECT_EQ(png[16] << 24 | png[17] << 16 | png[18] << 8 | png[19], p.width);
    EXPECT_EQ(png[20] << 24 | png[21] << 16 | png[22] << 8 | png[23], p.height);
  }
  FreeLibrary(file);

  const std::wstring name = program().wstring();
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(name.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::vector<BYTE> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(name.c_str(), 0, size, block.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // The root path "\\" gives the fixed version block.
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0u);
  // None of the flags that the mask marks as valid may be set.
  EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask, 0u);
  EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS__WINDOWS32));
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
  WORD* translation = nullptr;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                             reinterpret_cast<void**>(&translation), &length));
  // One language and code page pair of two WORDs, 4 bytes.
  ASSERT_EQ(length, 4u);
  EXPECT_EQ(translation[0], 0x0409);
  EXPECT_EQ(translation[1], 0x04B0);
  auto value = [&](const wchar_t* key) -> std::wstring {
    wchar_t* text = nullptr;
    UINT chars = 0;
    // The string table is addressed by the language and code page checked above, as eight hex
    // digits.
    std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + key;
    if (!VerQueryValueW(block.data(), path.c_str(), reinterpret_cast<void**>(&text), &chars))
      return L"(none)";
    return text;
  };
  EXPECT_EQ(value(L"FileVersion"), L"1.00");
  EXPECT_EQ(value(L"ProductVersion"), L"1.00");
  EXPECT_EQ(value(L"ProductName"), L"Knobset");
  EXPECT_EQ(value(L"InternalName"), L"Knobset");
  EXPECT_EQ(value(L"OriginalFilename"), L"Knobset.exe");
  for (const wchar_t* absent : {L"CompanyName", L"FileDescription", L"LegalCopyright"})
    EXPECT_EQ(value(absent), L"(none)") << narrow_utf8(absent);
}

}  // namespace
