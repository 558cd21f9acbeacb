// Standard output and standard error carry the program's bytes unchanged:
// it writes its own "\r\n" line ends. One implementation per platform.
#ifndef FILEIO_CONSOLE_H_
#define FILEIO_CONSOLE_H_

// Called first thing in main, before anything is written.
void set_binary_console();

#endif  // FILEIO_CONSOLE_H_
