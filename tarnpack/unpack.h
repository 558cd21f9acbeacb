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
#include <vector>

#include "hdf/hdf.h"
#include "tarnpack/options.h"
#include "tarnpack/run_plan.h"
#include "fileio/file_policy.h"

// The file of one run being gathered: its temporary file and a checksum of
// its bytes (a quick test before two runs' files are compared).
struct ImageRun {
  uint32_t crc32 = 0;
  OutputFile out;
};

enum class UnpackStatus { Ok, NothingOfType, CannotWrite, WouldReplaceInput };

struct UnpackResult {
  UnpackStatus status = UnpackStatus::Ok;
  int32_t block_type = 0;  // NothingOfType: the selection's block type
  std::string file_name;   // CannotWrite, WouldReplaceInput: the file
};

struct UnpackJob {
  RunPlan plan;                // the runs and, once planned, their names
  std::vector<ImageRun> runs;  // the file of each run of the plan, by index
  std::vector<size_t> open_runs;  // runs whose temporary file is open, oldest first
  UnpackResult failure;           // the first write that failed while gathering
  std::vector<RunPlacement> placed;  // reused for each block
};

// Sets up the run plan for the options' selections (or every block type).
void start_unpack(UnpackJob& job, const ToolOptions& options);

// Hands one block and its expanded bytes to every collector of its type.
// Returns 1, or 0 when a temporary file could not be written (job.failure).
int unpack_block(UnpackJob& job, const HdfBlock& block, const uint8_t* data);

// Once every block has been seen: names the runs as the run plan does
// (tarnpack/run_plan.h), telling runs of one type, position and size apart
// by the bytes of their files. Checks every name against the files the job must not replace.
// Returns Ok, or WouldReplaceInput with the name (nothing may be written
// then), or the gathering failure.
UnpackResult plan_unpack(UnpackJob& job);

// Renames the planned files into place, in order. Stops at the first
// selection that found nothing (files written before stay) or the first
// file that cannot be written.
UnpackResult commit_unpack(UnpackJob& job);

#endif  // TARNPACK_UNPACK_H_
