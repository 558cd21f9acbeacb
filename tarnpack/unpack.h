// Unpack: every run of blocks of one type that continue one another in
// memory becomes one raw block image file (tarnpack/raw_file_name.h),
// holding the expanded bytes of the run and nothing else.
//
// The blocks stream past once, in file order. Each block's bytes go
// straight to the temporary file of every run that takes it, so nothing
// holds a whole run or the whole image. Once the file has been read and
// accepted, the runs get their names, in the order of writing, and are
// renamed into place.
#ifndef TARNPACK_UNPACK_H_
#define TARNPACK_UNPACK_H_

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "hdf/hdf.h"
#include "tarnpack/options.h"
#include "fileio/file_policy.h"

// One run being gathered into its temporary file.
struct ImageRun {
  int32_t block_type = 0;
  uint32_t start_position = 0;  // memory position of the run's first block
  uint32_t end_position = 0;    // start + size: where a continuing block begins
  uint64_t size = 0;            // bytes gathered so far
  uint32_t crc32 = 0;           // of the bytes gathered: a quick test for equal runs
  OutputFile out;
  std::string name;  // decided by plan_unpack; empty: same bytes as a file written before
};

// The runs of one -t item, or of one block type when there are none.
// Position -1 gathers every run of the type; any other value only the run
// that begins at the first block of the type with that memory position (and
// further runs beginning at that same position), ending at the first block
// of the type that neither continues the run nor begins there. A block that
// leaves a gap, overlaps or goes back starts a new run; runs are never
// merged or sorted.
struct RunCollector {
  int32_t block_type = 0;
  int64_t position = -1;
  bool started = false;  // a position was given and its first block has come
  bool done = false;     // a position was given and its run has ended
  long current = -1;     // the run the next block of the type may continue
  std::vector<size_t> runs;  // indices into UnpackJob::runs, in order
};

enum class UnpackStatus { Ok, NothingOfType, CannotWrite, WouldReplaceInput };

struct UnpackResult {
  UnpackStatus status = UnpackStatus::Ok;
  int32_t block_type = 0;  // NothingOfType: the selection's block type
  std::string file_name;   // CannotWrite, WouldReplaceInput: the file
};

struct UnpackJob {
  bool selections = false;
  std::vector<RunCollector> collectors;  // in the order their files are written
  std::vector<std::vector<size_t>> collectors_of_type;  // block type -> collectors
  std::vector<ImageRun> runs;
  std::vector<size_t> open_runs;  // runs whose temporary file is open, oldest first
  UnpackResult failure;           // the first write that failed while gathering
  // Plan: the collector that found nothing, or collectors.size().
  size_t nothing_found = 0;
};

// Sets up the collectors: without selections, one per block type 0..255 in
// ascending order; with selections, one per item in command-line order (an
// item equal to an earlier one gathers nothing new and is left out).
void start_unpack(UnpackJob& job, const ToolOptions& options);

// Hands one block and its expanded bytes to every collector of its type.
// Returns 1, or 0 when a temporary file could not be written (job.failure).
int unpack_block(UnpackJob& job, const HdfBlock& block, const uint8_t* data);

// Once every block has been seen: names the runs in the order of writing.
// Two runs of one type that start at the same position would share a name;
// the later one goes to "...-<n>.raw" (n = 2, 3, ...) instead, unless its
// bytes are the same as a file already named, when it is not written at
// all. Checks every name against the files the job must not replace.
// Returns Ok, or WouldReplaceInput with the name (nothing may be written
// then), or the gathering failure.
UnpackResult plan_unpack(UnpackJob& job);

// Renames the planned files into place, in order. Stops at the first
// selection that found nothing (files written before stay) or the first
// file that cannot be written.
UnpackResult commit_unpack(UnpackJob& job);

#endif  // TARNPACK_UNPACK_H_
