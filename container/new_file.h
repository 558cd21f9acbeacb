// Creating a file that must not exist yet. One implementation per platform.
#ifndef CONTAINER_NEW_FILE_H_
#define CONTAINER_NEW_FILE_H_

#include <cstdio>
#include <string>

// Creates `path` and opens it for writing bytes unchanged. Fails (nullptr)
// when anything of that name exists already, so no other file is ever
// reused or truncated, or when the file cannot be created.
std::FILE* create_new_file(const std::string& path);

#endif  // CONTAINER_NEW_FILE_H_
