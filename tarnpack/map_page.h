// The memory map as a self-contained web page: inline styles and an inline
// picture; no script, nothing fetched, a content security policy that
// forbids both. (Its JSON file for scripts: map_json.h.)
#ifndef TARNPACK_MAP_PAGE_H_
#define TARNPACK_MAP_PAGE_H_

#include <string>

#include "tarnpack/memory_map.h"
#include "fileio/file_policy.h"

// Writes the page to `out` (open, uncommitted). Returns 1, or 0 once a
// write failed.
int write_map_page(OutputFile& out, const MemoryMap& map);

#endif  // TARNPACK_MAP_PAGE_H_
