// Comparing two HDF files by what they put into the receiver's memory: for
// each block type, the bytes each file's blocks write at each address (a
// later block over an earlier one, as flashing in file order does), not the
// bytes of the files. Header fields that a receiver checks come first;
// differences in how the same bytes are packed (other block sizes, plain
// instead of compressed, other flags, another order) are kept apart from
// differences in content.
//
// Bounded memory: each file is first walked without expanding, keeping one
// small record per block (at most MAX_DIFF_BLOCKS), from which the pieces
// of memory each block shows are worked out. The bytes are then compared
// in address order, each block expanded once on a decoder of its own as if
// it stood alone, with a few expanded blocks kept; a block whose stream
// reaches back into earlier blocks is expanded in file order from the
// file's start instead. Every block of both files is expanded, so a file
// that list refuses is refused here too.
#ifndef TARNPACK_HDF_DIFF_H_
#define TARNPACK_HDF_DIFF_H_

#include <cstdint>
#include <string>
#include <vector>

#include "hdf/hdf.h"
#include "tarnpack/byte_writer.h"
#include "tarnpack/memory_map.h"
#include "fileio/file_policy.h"

constexpr size_t MAX_DIFF_BLOCKS = 400000;  // per file
constexpr size_t MAX_LISTED_RANGES = 50;
constexpr size_t EXCERPT_BYTES = 16;
// Differing bytes closer than this are told as one changed range.
constexpr uint64_t CHANGE_MERGE_GAP = 16;

enum class RangeKind { Changed, OnlyOld, OnlyNew };

struct DiffRange {
  RangeKind kind = RangeKind::Changed;
  int32_t block_type = 0;
  uint64_t start = 0;
  uint64_t end = 0;        // exclusive
  uint64_t differing = 0;  // Changed: bytes that differ within; else end - start
  std::vector<uint8_t> old_excerpt, new_excerpt;  // the first bytes, listed ranges only
};

struct HeaderDifference {
  std::string field;  // "header length", "model type", "system id", "system id 1", ...
  std::string old_value, new_value;
};

struct PackingDifference {
  std::string what;
  std::string old_value, new_value;
};

struct DiffSide {
  std::string file_name;
  HdfFile file;
  uint64_t file_size = 0;
  uint64_t blocks = 0;
};

struct DiffResult {
  DiffSide old_side, new_side;
  std::vector<HeaderDifference> header;
  std::vector<DiffRange> ranges;  // the first MAX_LISTED_RANGES, in type and address order
  uint64_t ranges_total = 0;
  uint64_t changed_bytes = 0, only_old_bytes = 0, only_new_bytes = 0;
  std::vector<PackingDifference> packing;
  bool same_memory = true;  // no range differs
  // Every range, for drawing: (type, start, end, kind, bytes), bounded by
  // MAX_MARKS.
  std::vector<DiffRange> all_ranges;
};
constexpr size_t MAX_MARKS = 10000;

enum class DiffStatus { Ok, CannotRead, Illegal, TooManyBlocks };

struct DiffFailure {
  DiffStatus status = DiffStatus::Ok;
  std::string file_name;
};

// Compares the files named `old_name` and `new_name`.
DiffFailure diff_hdf_files(const std::string& old_name, const std::string& new_name,
                           DiffResult& result);

// Whether the files differ in anything a receiver sees: memory or header.
bool diff_differs(const DiffResult& result);

// The console text: header differences, ranges with excerpts, packing
// differences, a last line with the totals. Lines end in CR LF.
std::string format_diff_text(const DiffResult& result);

// The JSON layout "tarnpack-diff" version 1 (docs/map-and-diff.md), to
// `out` or through `put`. Returns 1, or 0 once a write failed.
int write_diff_json(OutputFile& out, const DiffResult& result);
int write_diff_json(const ByteWriter& put, const DiffResult& result);

// Draws the differences of the file in `map` against `other_name`, as
// worked out by diff_hdf_files(other_name, map's file).
void mark_differences(MemoryMap& map, const DiffResult& diff, const std::string& other_name);

#endif  // TARNPACK_HDF_DIFF_H_
