// The runs of an HDF file and the names of the raw block image files that
// hold them: one plan for every command that names runs (unpack writes the
// files, repack reads them back, the views show them).
//
// A run is a maximal sequence of blocks of one type, in file order, each of
// which begins exactly where the one before it ended (blocks of other types
// in between do not matter). A block that leaves a gap, overlaps or goes
// back starts a new run; runs are never merged or sorted. Positions are 32
// bits: a run that passes ffffffff continues at 0.
//
// Names: "hdfbin-<type>-<position>.raw" (raw_file_name.h). Runs are named in
// the order their files are written: by collector (block type 0..255, or
// the -t items in command-line order), then in file order. The first run
// of a type and position takes the plain name; a later one whose bytes
// differ from every run named before it at that type and position takes
// "-2", "-3" ...; a later one whose bytes equal such a run is not written
// and reads its bytes from that run's file. Runs are told apart by their
// bytes, never by a checksum alone.
//
// The plan is built as the blocks stream past (plan_block), holding one
// record per run (up to max_runs: see RunPlan) and nothing per block: a caller that needs to know which
// run and offset a block went to gets it from plan_block as the block
// passes, and can walk the same blocks again with a fresh plan to get the
// same answers.
#ifndef TARNPACK_RUN_PLAN_H_
#define TARNPACK_RUN_PLAN_H_

#include <cstdint>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "hdf/hdf.h"
#include "tarnpack/options.h"

struct PlannedRun {
  int32_t block_type = 0;
  uint32_t start_position = 0;  // memory position of the run's first block
  uint32_t end_position = 0;    // start + size, modulo 2^32: where a continuing block begins
  uint64_t size = 0;            // bytes of the run: the sum of its blocks' lengths
  uint64_t blocks = 0;          // blocks in the run
  uint32_t largest_block = 0;   // the longest block length in the run
  size_t collector = 0;         // the collector that gathered it
  // Set by name_runs: the file that holds the run's bytes, and the earlier
  // run with the same bytes whose file that is (-1: the run's own file).
  std::string name;
  long same_as = -1;
};

// The runs of one -t item, or of one block type when there are none.
// Position -1 gathers every run of the type; any other value only the run
// that begins at the first block of the type with that memory position (and
// further runs beginning at that same position), ending at the first block
// of the type that neither continues the run nor begins there.
struct RunCollector {
  int32_t block_type = 0;
  int64_t position = -1;
  bool started = false;  // a position was given and its first block has come
  bool done = false;     // a position was given and its run has ended
  long current = -1;     // the recorded run the next block may continue (-1: none)
  bool open = false;     // a run was begun, recorded or not, and may continue
  uint32_t current_end = 0;  // where that run ends: the position that continues it
  std::vector<size_t> runs;  // indices into RunPlan::runs, in file order
};

struct RunPlan {
  bool selections = false;
  std::vector<RunCollector> collectors;  // in the order their files are written
  std::vector<std::vector<size_t>> collectors_of_type;  // block type -> collectors
  std::vector<PlannedRun> runs;
  // Runs recorded at most, for a caller whose memory must stay bounded
  // whatever a file holds: past it a run that begins is counted but not
  // recorded (its blocks are placed in no run), unless its collector has
  // recorded none yet. Callers that name every run leave it unlimited.
  size_t max_runs = SIZE_MAX;
  uint64_t runs_begun = 0;  // every run begun, recorded or not
  // After name_runs: the first collector that found nothing (with -t), or
  // collectors.size().
  size_t nothing_found = 0;
};

// Where one block went: the run that took it and the block's offset in
// that run's bytes.
constexpr size_t NOT_RECORDED = SIZE_MAX;  // a run past RunPlan::max_runs
struct RunPlacement {
  size_t run = 0;  // or NOT_RECORDED
  uint64_t offset = 0;
  bool starts_run = false;  // the block begins the run
};

// Sets up the collectors: without selections, one per block type 0..255 in
// ascending order; with selections, one per item in command-line order (an
// item equal to an earlier one gathers nothing new and is left out).
void start_run_plan(RunPlan& plan, const std::vector<BlockSelection>& selections);

// Hands one block (its header fields) to every collector of its type and
// fills `placed` (cleared first) with each run that took it, in collector
// order. Without selections a block goes to exactly one run.
void plan_block(RunPlan& plan, const HdfBlock& block, std::vector<RunPlacement>& placed);

// Whether the bytes of run `later` may equal those of run `earlier`: the
// plan asks its caller only about runs of the same type, position and size.
using SameRunBytes = std::function<bool(size_t earlier, size_t later)>;

// The runs whose names depend on their bytes: those that share type,
// position and size with another run of the plan, in plan order. A caller
// gathers the bytes (or a way to compare them) of these runs only.
std::vector<size_t> runs_told_apart_by_bytes(const RunPlan& plan);

// A number that two runs of the same bytes always share (a checksum of
// their bytes, say): runs whose numbers differ are never asked about, so
// that many runs at one position are named in time linear in their count.
using RunFingerprint = std::function<uint64_t(size_t run)>;

// Names the runs in the order of writing (see above), asking `same_bytes`
// about runs that only their bytes tell apart, and only about runs whose
// fingerprints agree when `fingerprint` is given. Sets nothing_found.
void name_runs(RunPlan& plan, const SameRunBytes& same_bytes,
               const RunFingerprint& fingerprint = nullptr);

// The runs whose files are written (same_as -1), in the order of writing,
// up to the collector that found nothing.
std::vector<size_t> written_runs(const RunPlan& plan);

#endif  // TARNPACK_RUN_PLAN_H_
