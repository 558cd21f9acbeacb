// Names on Windows. The programs hold every name and argument as UTF-8 and
// hand names to the system's wide-character calls, so that every name a
// user can type works, whatever the code page of the system (an ANSI call
// turns 日本.hdf into ??.hdf on a Western one). Windows only.
#ifndef FILEIO_WIN32_NAMES_H_
#define FILEIO_WIN32_NAMES_H_

#include <string>

// UTF-8 to the system's UTF-16. Bytes that are no UTF-8 become U+FFFD.
std::wstring wide_name(const std::string& utf8);

// UTF-16 from the system to UTF-8; `length` characters, or up to the
// terminator when it is -1.
std::string utf8_name(const wchar_t* wide, int length = -1);

#endif  // FILEIO_WIN32_NAMES_H_
