// diff's JSON file: the layout "tarnpack-diff" (docs/map-and-diff.md); and
// the members a range that differs and a header field that differs have in
// both JSON layouts, map's and diff's, written once.
#ifndef TARNPACK_DIFF_JSON_H_
#define TARNPACK_DIFF_JSON_H_

#include <vector>

#include "fileio/file_policy.h"
#include "tarnpack/byte_writer.h"
#include "tarnpack/hdf_diff.h"
#include "tarnpack/json_writer.h"

// The layout's version: raised by a change that breaks a reader.
constexpr int DIFF_JSON_VERSION = 2;

// Writes `result` to `out` (open, uncommitted) or through `put`. Returns 1,
// or 0 once a write failed.
int write_diff_json(OutputFile& out, const DiffResult& result);
int write_diff_json(const ByteWriter& put, const DiffResult& result);

// The members of a range that differs, in an open object: "type", "kind"
// (range_kind_word), "start", "end" (exclusive), "differing".
void write_range_members(JsonWriter& json, const DiffRange& range);

// The member "header_differences": an array of {"field", "old", "new"}.
void write_header_differences(JsonWriter& json, const std::vector<HeaderDifference>& header);

// The member "packing_differences": an array of {"what", "old", "new"}.
void write_packing_differences(JsonWriter& json, const std::vector<PackingDifference>& packing);

#endif  // TARNPACK_DIFF_JSON_H_
