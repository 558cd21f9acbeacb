/*
 * Converts names between UTF-8 and UTF-16 in two passes each: a first call with no buffer asks for
 * the converted size, and a second converts into a string resized to it; an empty or failed input
 * gives an empty string.
 */
#include "fileio/win32_names.h"

#include <windows.h>

std::wstring wide_name(const std::string& utf8) {
  std::wstring wide;
  if (utf8.empty()) return wide;
  const int size = static_cast<int>(utf8.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  if (length <= 0) return wide;
  wide.resize(static_cast<size_t>(length));
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
  return wide;
}

std::string utf8_name(const wchar_t* wide, int length) {
  std::string utf8;
  if (wide == nullptr || length == 0) return utf8;
  // With a length of -1, the size counted here includes the terminator.
  int size = WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return utf8;
  utf8.resize(static_cast<size_t>(size));
  WideCharToMultiByte(CP_UTF8, 0, wide, length, utf8.data(), size, nullptr, nullptr);
  // A length of -1 converts the terminator too.
  if (length == -1 && !utf8.empty() && utf8.back() == '\0') utf8.pop_back();
  return utf8;
}
