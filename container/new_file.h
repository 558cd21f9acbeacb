// Creating a file that must not exist yet. One implementation per platform.
#ifndef CONTAINER_NEW_FILE_H_
#define CONTAINER_NEW_FILE_H_

#include <cstdio>
#include <filesystem>

// Creates `path` and opens it for writing bytes unchanged. Fails (nullptr)
// when anything of that name exists already, so no other file is ever
// reused or truncated, or when the file cannot be created. The name goes to
// the system as the path holds it (wide characters on Windows), so the file
// is the one that later operations on the same path find.
std::FILE* create_new_file(const std::filesystem::path& path);

#endif  // CONTAINER_NEW_FILE_H_
