// Unpack: every run of blocks of one type that continue one another in
// memory becomes one raw block image file, "hdfbin-<type>-<position>.raw"
// (type in decimal, start memory position in lower-case hexadecimal of at
// least six digits), holding the expanded bytes of the run and nothing else.
#ifndef CONTAINER_UNPACK_H_
#define CONTAINER_UNPACK_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "container/hdf.h"
#include "container/options.h"

struct ImageRun {
  int32_t used = 0;
  int32_t block_type = 0;
  uint32_t size = 0;            // bytes gathered so far
  uint32_t start_position = 0;  // memory position of the run's first block
  uint32_t end_position = 0;    // start + size: where a continuing block begins
  std::vector<uint8_t> data;
};

// Gathers the blocks of `block_type` into runs, in chain order; `runs` is
// cleared first and grows as needed. `position` -1 gathers every run of the
// type; any other value only the run that begins at the first block of the
// type with that memory position (and further runs beginning at that same
// position), ending at the first block that neither continues the run nor
// begins there. A block that leaves a gap, overlaps or goes back starts a new
// run; runs are never merged or sorted. Returns the number of runs.
size_t collect_runs(const HdfFile& file, int32_t block_type, int64_t position,
                    std::vector<ImageRun>& runs);

// "hdfbin-%d-%06x.raw".
std::string raw_block_file_name(int32_t block_type, uint32_t position);

// Names written during one unpack job. Two runs of one type that start at
// the same position would share a name; the later one then goes to
// "hdfbin-<type>-<position>-<n>.raw" (n = 2, 3, ...) instead of replacing the
// earlier, unless its bytes are the same as a file already written under one
// of those names.
struct RawFileNames {
  std::map<std::string, int> written;
};

// Writes one raw block image file for each of the first `count` runs, in
// table order, into the current directory. Returns 1 on success; 0 when a
// file could not be written, with its name in `failed_name`.
int write_raw_files(const std::vector<ImageRun>& runs, size_t count, RawFileNames& names,
                    std::string& failed_name);

enum class UnpackStatus { Ok, NothingOfType, CannotWrite };

struct UnpackResult {
  UnpackStatus status = UnpackStatus::Ok;
  int32_t block_type = 0;  // NothingOfType: the selection's block type
  std::string file_name;   // CannotWrite: the file that failed
};

// Without selections, every block type 0..255 in ascending order; with
// selections, each one in command-line order. Stops at the first selection
// that finds nothing (files written before stay) or the first file that
// cannot be written.
UnpackResult run_unpack(const HdfFile& file, const ToolOptions& options);

#endif  // CONTAINER_UNPACK_H_
