// Writing a memory map: a self-contained web page (inline styles and an
// inline picture; no script, nothing fetched, a content security policy
// that forbids both) or a JSON document for scripts.
#ifndef TARNPACK_MAP_PAGE_H_
#define TARNPACK_MAP_PAGE_H_

#include <string>

#include "tarnpack/byte_writer.h"
#include "tarnpack/memory_map.h"
#include "fileio/file_policy.h"

// The page's or the JSON file's name: the report's name rule (cut at the
// first "." of the file's own name) with `extension` (".html", ".json").
std::string map_file_name(const std::string& hdf_file_name, const char* extension);

// Writes the page to `out` (open, uncommitted). Returns 1, or 0 once a
// write failed.
int write_map_page(OutputFile& out, const MemoryMap& map);

// The JSON layout "tarnpack-map" version 1 (docs/map-and-diff.md), to
// `out` or through `put`. Returns 1, or 0 once a write failed.
int write_map_json(OutputFile& out, const MemoryMap& map);
int write_map_json(const ByteWriter& put, const MemoryMap& map);

#endif  // TARNPACK_MAP_PAGE_H_
