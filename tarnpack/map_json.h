// The memory map as a JSON file for scripts: the layout "tarnpack-map"
// (docs/map-and-diff.md).
#ifndef TARNPACK_MAP_JSON_H_
#define TARNPACK_MAP_JSON_H_

#include "fileio/file_policy.h"
#include "tarnpack/byte_writer.h"
#include "tarnpack/memory_map.h"

// The layout's version: raised by a change that breaks a reader.
constexpr int MAP_JSON_VERSION = 2;

// Writes `map` to `out` (open, uncommitted) or through `put`. Returns 1, or
// 0 once a write failed.
int write_map_json(OutputFile& out, const MemoryMap& map);
int write_map_json(const ByteWriter& put, const MemoryMap& map);

#endif  // TARNPACK_MAP_JSON_H_
