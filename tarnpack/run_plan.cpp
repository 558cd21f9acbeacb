/*
 * Builds a plan of runs from blocks fed in file order; a run is a stretch of blocks of one type
 * whose memory positions follow on without a gap. start_run_plan sets up collectors, one per type
 * 0 to 255 or one per distinct selection. plan_block hands each block to the collectors of its
 * type, and each collector extends its open run or begins a new one. name_runs then numbers the
 * runs per type and start, sharing names between runs of equal bytes. written_runs lists the runs
 * still to write.
 */
#include "tarnpack/run_plan.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "tarnpack/raw_file_name.h"

namespace {

size_t begin_run(RunPlan& plan, size_t collector_index, const HdfBlock& block) {
  RunCollector& c = plan.collectors[collector_index];
  ++plan.runs_begun;
  c.open = true;
  c.current_end = block.memory_position;
  // Past max_runs, a collector that already has a run still counts new runs and tracks their end,
  // but records nothing. Its first run is recorded even over the limit.
  if (plan.runs.size() >= plan.max_runs && !c.runs.empty()) {
    c.current = -1;
    return NOT_RECORDED;
  }
  PlannedRun run;
  run.block_type = block.block_type;
  run.start_position = block.memory_position;
  run.end_position = block.memory_position;
  run.collector = collector_index;
  plan.runs.push_back(run);
  const size_t index = plan.runs.size() - 1;
  c.current = static_cast<long>(index);
  c.runs.push_back(index);
  return index;
}

// Takes one block for one collector, as the collection rules say. Returns
// 1 and fills `placed` when the collector took it.
int collect(RunPlan& plan, size_t collector_index, const HdfBlock& block, RunPlacement& placed) {
  RunCollector& c = plan.collectors[collector_index];
  if (c.done) return 0;
  const uint32_t at = block.memory_position;
  // A collector with a position takes nothing until a block arrives at exactly that position.
  if (c.position != -1 && !c.started) {
    if (at != static_cast<uint32_t>(c.position)) return 0;
    c.started = true;
  }
  placed.starts_run = false;
  if (!c.open || c.current_end != at) {
    // Once started, a positioned collector takes only runs that begin at its position, and the
    // first gap leading elsewhere ends it for good. Example at position 0x1000: blocks of 0x100
    // bytes at 0x1000 and 0x1100 form one run. A block at 0x5000 then does not meet current_end
    // 0x1200, so the collector is done.
    if (c.position != -1 && at != static_cast<uint32_t>(c.position)) {
      c.done = true;
      return 0;
    }
    begin_run(plan, collector_index, block);
    placed.starts_run = true;
  }
  RunCollector& now = plan.collectors[collector_index];
  const uint32_t length = static_cast<uint32_t>(block.block_length);
  now.current_end += length;  // wraps past ffffffff as memory positions do
  // An unrecorded run still advances current_end, so its later blocks join it instead of beginning
  // new runs.
  if (now.current < 0) {
    placed.run = NOT_RECORDED;
    placed.offset = 0;
    return 1;
  }
  PlannedRun& run = plan.runs[static_cast<size_t>(now.current)];
  placed.run = static_cast<size_t>(now.current);
  // The offset is where this block's bytes start within the run, taken before the run grows.
  placed.offset = run.size;
  run.size += length;
  run.end_position += length;  // wraps past ffffffff as memory positions do
  run.blocks += 1;
  run.largest_block = std::max(run.largest_block, length);
  return 1;
}

using RunKey = std::tuple<int32_t, uint32_t, uint64_t>;  // type, start, size

RunKey key_of(const PlannedRun& run) {
  return RunKey(run.block_type, run.start_position, run.size);
}

}  // namespace

void start_run_plan(RunPlan& plan, const std::vector<BlockSelection>& selections) {
  plan = RunPlan();
  plan.selections = !selections.empty();
  plan.collectors_of_type.assign(256, {});
  if (!plan.selections) {
    for (int32_t type = 0; type <= 255; ++type) {
      RunCollector c;
      c.block_type = type;
      plan.collectors.push_back(c);
    }
  } else {
    for (const BlockSelection& sel : selections) {
      // An item equal to an earlier one would gather the same runs under the
      // same names, and files of the same bytes are written only once.
      const bool repeated = std::any_of(
          plan.collectors.begin(), plan.collectors.end(), [&](const RunCollector& c) {
            return c.block_type == sel.block_type && c.position == sel.memory_position;
          });
      if (repeated) continue;
      RunCollector c;
      c.block_type = sel.block_type;
      c.position = sel.memory_position;
      plan.collectors.push_back(c);
    }
  }
  for (size_t i = 0; i < plan.collectors.size(); ++i) {
    const int32_t type = plan.collectors[i].block_type;
    // A type outside 0 to 255 lands in no list, so its collector never receives a block.
    if (type >= 0 && type <= 255) plan.collectors_of_type[static_cast<size_t>(type)].push_back(i);
  }
  plan.nothing_found = plan.collectors.size();
}

void plan_block(RunPlan& plan, const HdfBlock& block, std::vector<RunPlacement>& placed) {
  placed.clear();
  for (size_t i : plan.collectors_of_type[static_cast<size_t>(block.block_type & 0xFF)]) {
    RunPlacement p;
    if (collect(plan, i, block, p)) placed.push_back(p);
  }
}

std::vector<size_t> runs_told_apart_by_bytes(const RunPlan& plan) {
  std::map<RunKey, size_t> count;
  // Keys are counted over every run first, so the second pass can pick each run whose type, start
  // and size another run shares.
  for (const PlannedRun& run : plan.runs) ++count[key_of(run)];
  std::vector<size_t> out;
  for (size_t r = 0; r < plan.runs.size(); ++r) {
    if (count[key_of(plan.runs[r])] > 1) out.push_back(r);
  }
  return out;
}

void name_runs(RunPlan& plan, const SameRunBytes& same_bytes, const RunFingerprint& fingerprint) {
  // For each type and position: how many names are taken; for each type,
  // position, size and fingerprint: the runs named so far, whose bytes a
  // later run may repeat.
  std::map<std::pair<int32_t, uint32_t>, int> named;
  std::map<std::pair<RunKey, uint64_t>, std::vector<size_t>> alike;
  plan.nothing_found = plan.collectors.size();
  for (PlannedRun& run : plan.runs) {
    run.name.clear();
    run.same_as = -1;
  }
  for (size_t ci = 0; ci < plan.collectors.size(); ++ci) {
    const RunCollector& c = plan.collectors[ci];
    // With selections, the first collector that found nothing stops naming. It and all collectors
    // after it stay unnamed, and written_runs stops there too.
    if (plan.selections && c.runs.empty()) {
      plan.nothing_found = ci;
      break;
    }
    for (size_t r : c.runs) {
      PlannedRun& run = plan.runs[r];
      std::vector<size_t>& earlier = alike[{key_of(run), fingerprint ? fingerprint(r) : 0}];
      long same = -1;
      for (size_t e : earlier) {
        if (same_bytes(e, r)) {
          same = static_cast<long>(e);
          break;
        }
      }
      if (same >= 0) {
        run.same_as = same;
        run.name = plan.runs[static_cast<size_t>(same)].name;
        continue;
      }
      int& count = named[{run.block_type, run.start_position}];
      // Numbers count per type and start, across sizes. Take three runs at one type and start
      // where the second repeats the first's bytes: they get number 1, same as the first, and
      // number 2.
      run.name = numbered_raw_file_name(run.block_type, run.start_position, ++count);
      earlier.push_back(r);
    }
  }
}

std::vector<size_t> written_runs(const RunPlan& plan) {
  std::vector<size_t> out;
  for (size_t ci = 0; ci < plan.collectors.size() && ci < plan.nothing_found; ++ci) {
    for (size_t r : plan.collectors[ci].runs) {
      // A run with same_as set shares an earlier run's name and bytes, so it is not listed again.
      if (plan.runs[r].same_as < 0) out.push_back(r);
    }
  }
  return out;
}
