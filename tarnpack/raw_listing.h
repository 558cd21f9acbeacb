// Raw block image candidates in a directory: the entries that the wildcard
// "*.raw" matches, sorted by name, as the folder listing admits them
// (fileio/dir_search.h): regular files with their size, and entries whose
// kind cannot be had (a dangling link) with size 0, so that reading them
// fails with a message; folders, pipes and devices are passed over.
#ifndef TARNPACK_RAW_LISTING_H_
#define TARNPACK_RAW_LISTING_H_

#include <cstdint>
#include <string>
#include <vector>

struct RawListing {
  std::string name;
  uint64_t size = 0;
};

// Returns 1 and fills `entries` on success, 0 if the directory cannot be read.
int list_raw_files(const std::string& directory, std::vector<RawListing>& entries);

#endif  // TARNPACK_RAW_LISTING_H_
