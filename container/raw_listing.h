// Names of the raw block image candidates in a directory: the entries that
// the wildcard "*.raw" matches, directories left out, in the order the
// directory gives them.
#ifndef CONTAINER_RAW_LISTING_H_
#define CONTAINER_RAW_LISTING_H_

#include <string>
#include <vector>

// Returns 1 and fills `names` on success, 0 if the directory cannot be read.
int list_raw_files(const std::string& directory, std::vector<std::string>& names);

#endif  // CONTAINER_RAW_LISTING_H_
