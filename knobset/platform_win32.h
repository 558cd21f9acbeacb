// Text and error helpers of the launcher's Windows side. The launcher keeps
// its texts in UTF-8; the system's wide-character calls take UTF-16.
#ifndef KNOBSET_PLATFORM_WIN32_H_
#define KNOBSET_PLATFORM_WIN32_H_

#include <windows.h>

#include <string>

// UTF-8 to UTF-16 and back. Invalid sequences become U+FFFD.
std::wstring widen_utf8(const std::string& text);
std::string narrow_utf8(const std::wstring& text);

// The system's description of a Win32 error code, in UTF-8, without the
// line end that the system puts after it.
std::string windows_error_text(DWORD error);

// The Win32 error code for a failure result (0 to 32) of ShellExecuteW, as
// also left in SHELLEXECUTEINFOW::hInstApp by ShellExecuteExW.
DWORD shell_execute_error(INT_PTR result);

#endif  // KNOBSET_PLATFORM_WIN32_H_
