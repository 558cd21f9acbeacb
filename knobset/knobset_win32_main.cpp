// Knobset on Windows: shows HOoO and runs until it is closed.
#include <windows.h>

#include "knobset/knobset_win32.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
  static const LauncherPlatform platform = knobset_platform();
  HWND window = create_hooo_window(instance, platform);
  if (window == nullptr) return 1;
  show_hooo_window(window, show);
  return run_hooo_message_loop(window);
}
