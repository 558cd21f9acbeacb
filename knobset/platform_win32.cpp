// Program folder and script start on Windows.
//
// A script is started the way the desktop opens a file: ShellExecuteExW with
// the verb "open", the script's full path as the file, no parameters, no
// working directory (so it runs in the launcher's current directory) and
// show-window value 1 (SW_SHOWNORMAL), so its console opens in a normal
// window that takes the focus. The path is handed over as the file to open,
// never pasted into a command line, so blanks in the program's folder need
// no quotes. The shell returns at once; nothing waits for the script.
#include "knobset/platform_win32.h"

#include <shellapi.h>

#include <system_error>

#include "knobset/launcher.h"
#include "knobset/platform_services.h"

const char SCRIPT_PATH_SEPARATOR = '\\';

std::wstring widen_utf8(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring out(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, out.data(), length);
  return out;
}

std::string narrow_utf8(const std::wstring& text) {
  if (text.empty()) return std::string();
  const int size = static_cast<int>(text.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), length, nullptr, nullptr);
  return out;
}

std::string windows_error_text(DWORD error) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text;
  if (length != 0 && buffer != nullptr) text.assign(buffer, length);
  LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
    text.pop_back();
  // A code the system has no text for is still reported, never as success.
  if (text.empty()) return "Error " + std::to_string(error);
  return narrow_utf8(text);
}

DWORD shell_execute_error(INT_PTR result) {
  switch (result) {
    case 0:
      return ERROR_NOT_ENOUGH_MEMORY;
    case SE_ERR_SHARE:
      return ERROR_SHARING_VIOLATION;
    case SE_ERR_ASSOCINCOMPLETE:
    case SE_ERR_NOASSOC:
      return ERROR_NO_ASSOCIATION;
    case SE_ERR_DDETIMEOUT:
    case SE_ERR_DDEFAIL:
    case SE_ERR_DDEBUSY:
      return ERROR_DDE_FAIL;
    case SE_ERR_DLLNOTFOUND:
      return ERROR_DLL_NOT_FOUND;
    default:
      // The remaining results below 32 are Win32 error codes themselves:
      // 2 file not found, 3 path not found, 5 access denied, 8 out of
      // memory, 11 bad format.
      return static_cast<DWORD>(result);
  }
}

// Windows programs keep their scripts beside them, wherever they lie.
std::string native_user_script_folder() { return std::string(); }

std::string native_program_folder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0)
      throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                              "GetModuleFileNameW");
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    // The name was cut to the buffer; try again with a larger one.
    path.resize(path.size() * 2);
  }
  // Cut at the last separator. The root folder keeps its separator ("C:\"),
  // any other folder loses it.
  const size_t cut = path.find_last_of(L"\\/");
  if (cut == std::wstring::npos) return std::string();
  const bool root = cut == 0 || (cut == 2 && path[1] == L':');
  path.resize(root ? cut + 1 : cut);
  return narrow_utf8(path);
}

std::string native_start_script(const std::string& path) {
  const std::wstring file = widen_utf8(path);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // The launcher shows the one message box of a failed start itself; the
  // shell must not show one of its own.
  info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  info.lpVerb = L"open";
  info.lpFile = file.c_str();
  info.nShow = SW_SHOWNORMAL;
  SetLastError(ERROR_SUCCESS);
  if (ShellExecuteExW(&info)) return std::string();
  DWORD error = GetLastError();
  if (error == ERROR_SUCCESS)
    error = shell_execute_error(reinterpret_cast<INT_PTR>(info.hInstApp));
  return windows_error_text(error);
}
