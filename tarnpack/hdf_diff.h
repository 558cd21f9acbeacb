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
//
// This is the comparison alone: its console text is diff_text.h, its JSON
// file diff_json.h, and the map draws its ranges (memory_map.h).
#ifndef TARNPACK_HDF_DIFF_H_
#define TARNPACK_HDF_DIFF_H_

#include <cstdint>
#include <string>
#include <vector>

#include "hdf/hdf.h"

constexpr size_t MAX_DIFF_BLOCKS = 400000;  // per file
constexpr size_t MAX_LISTED_RANGES = 50;
constexpr size_t EXCERPT_BYTES = 16;
// Differing bytes closer than this are told as one changed range.
constexpr uint64_t CHANGE_MERGE_GAP = 16;

// How a range of memory differs: its bytes differ (Changed), or only the old
// or only the new file puts bytes there.
enum class RangeKind { Changed, OnlyOld, OnlyNew };

// The kind's word in the JSON files of map and diff: "changed", "only_old",
// "only_new".
const char* range_kind_word(RangeKind kind);

// A range of one type's memory that differs.
struct DiffRange {
  RangeKind kind = RangeKind::Changed;
  int32_t block_type = 0;
  uint64_t start = 0;
  uint64_t end = 0;        // exclusive
  uint64_t differing = 0;  // Changed: bytes that differ within; else end - start
  std::vector<uint8_t> old_excerpt, new_excerpt;  // the first bytes, listed ranges only
};

// A header field that differs, its values as the console shows them.
struct HeaderDifference {
  std::string field;  // "header length", "model type", "system id", "system id 1", ...
  std::string old_value, new_value;
};

// How the same memory is packed otherwise: what differs, and its values in
// the old and the new file (only `new_value` for the block order).
struct PackingDifference {
  std::string what;
  std::string old_value, new_value;
};

// What the comparison tells of each file.
struct DiffSide {
  std::string file_name;
  HdfFile file;
  uint64_t file_size = 0;
  uint64_t blocks = 0;
};

// The ranges that differ are counted whole; the first MAX_LISTED_RANGES are
// listed with excerpts, the first MAX_DRAWN_RANGES kept for the map.
constexpr size_t MAX_DRAWN_RANGES = 10000;

struct DiffResult {
  DiffSide old_side, new_side;
  std::vector<HeaderDifference> header;
  std::vector<DiffRange> ranges;  // the first MAX_LISTED_RANGES, in type and address order
  uint64_t ranges_total = 0;
  uint64_t changed_bytes = 0, only_old_bytes = 0, only_new_bytes = 0;
  std::vector<PackingDifference> packing;
  bool same_memory = true;  // no range differs
  std::vector<DiffRange> drawn_ranges;  // the first MAX_DRAWN_RANGES, without excerpts
};

enum class DiffStatus { Ok, CannotRead, Illegal, TooManyBlocks };

// How a comparison ended, and for a failure the file it failed on.
struct DiffFailure {
  DiffStatus status = DiffStatus::Ok;
  std::string file_name;
};

// Compares the files named `old_name` and `new_name` into `result`.
// CannotRead: a file cannot be opened or read; Illegal: it fails the checks
// of list (a payload that cannot be expanded included); TooManyBlocks: it
// has more than MAX_DIFF_BLOCKS blocks, or streams that reach back take
// more work than the bound allows.
DiffFailure diff_hdf_files(const std::string& old_name, const std::string& new_name,
                           DiffResult& result);

// Whether the files differ in anything a receiver sees: memory or header.
bool diff_differs(const DiffResult& result);

#endif  // TARNPACK_HDF_DIFF_H_
