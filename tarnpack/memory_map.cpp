/*
 * Builds the memory map one block at a time during the layout walk, then adds a file comparison to
 * it. Each block either extends the run its type's lane last ended at, starts a new run, or, once
 * MAX_KEPT_RUNS runs exist, is folded into that lane's last run. `current` carries each lane's run
 * index and end from one block to the next. `names_taken` numbers runs that begin at the same type
 * and position.
 */
#include "tarnpack/memory_map.h"

#include <algorithm>

#include "tarnpack/fault_text.h"
#include "tarnpack/raw_file_name.h"
#include "fileio/file_policy.h"

void map_add_block(MemoryMap& map, const HdfBlock& block) {
  // build_memory_map increments map.layout.blocks only after this call returns, so adding 1 gives
  // this block's number counted from 1.
  const uint64_t number = map.layout.blocks + 1;  // the walk counts after the visit
  const int32_t type = block.block_type;
  const uint64_t start = block.memory_position;
  // The length is cut to 32 bits before adding, so a block at 0x100 of length 0x40 ends at 0x140
  // and the sum never wraps 64 bits.
  const uint64_t end = start + static_cast<uint32_t>(block.block_length);
  const uint32_t stored = static_cast<uint32_t>(block.next_offset - NEXT_OFFSET_BASE);

  auto lane = map.current.find(type);
  size_t run_index;
  // A block continues its lane only when it starts exactly where that lane last ended, as the next
  // type-2 block at 0x140 would; a gap or overlap starts another run.
  if (lane != map.current.end() && lane->second.second == start) {
    run_index = lane->second.first;  // continues the run, as unpack gathers it
  } else if (map.runs.size() < MAX_KEPT_RUNS || lane == map.current.end()) {
    MapRun run;
    run.block_type = type;
    run.start = start;
    run.end = start;
    run.first_block = number;
    // Runs that repeat a type and position get successive numbers here, so their names differ.
    const int n = ++map.names_taken[{type, start}];
    run.raw_file = numbered_raw_file_name(type, block.memory_position, n);
    map.runs.push_back(std::move(run));
    run_index = map.runs.size() - 1;
    ++map.runs_total;
  } else {
    // Past the runs kept: gathered into the lane's last drawn run.
    run_index = lane->second.first;
    MapRun& run = map.runs[run_index];
    ++run.runs;
    // A gathered run spans several runs, so it keeps no single unpack name.
    run.raw_file.clear();
    run.start = std::min(run.start, start);
    ++map.runs_total;
  }
  MapRun& run = map.runs[run_index];
  // Start and end only widen, so a gathered run covers every run folded into it.
  run.end = std::max(run.end, end);
  run.start = std::min(run.start, start);
  ++run.blocks;
  run.stored += stored;
  if (!block.checksum_ok) ++run.checksum_errors;
  // The next block of this type is compared against this end.
  map.current[type] = {run_index, end};

  // The two lists are bounded apart: a bad block still enters bad_blocks after `blocks` is full,
  // and an early bad block lands in both.
  const bool listed = map.blocks.size() < MAX_LISTED_BLOCKS;
  const bool bad = !block.checksum_ok && map.bad_blocks.size() < MAX_PAGE_BLOCKS;
  if (listed || bad) {
    MapBlock b;
    b.number = number;
    b.file_position = block.file_position;
    b.block_type = type;
    b.flag = block.flag;
    b.block_length = static_cast<uint32_t>(block.block_length);
    b.memory_position = block.memory_position;
    b.stored = stored;
    b.checksum = static_cast<uint16_t>(block.block_checksum);
    b.checksum_ok = block.checksum_ok != 0;
    b.compressed = block.compressed != 0;
    b.run = run_index;
    if (listed) map.blocks.push_back(b);
    if (bad) map.bad_blocks.push_back(b);
  }
}

HdfLayoutResult build_memory_map(MemoryMap& map, const HdfSource& source, bool expand) {
  map.file_size = source.length;
  map.expanded = expand;
  HdfLayoutVisitor visit;
  visit.block = [&](const HdfBlock& block, const uint8_t*, const uint8_t*) {
    check_interrupted();  // Ctrl-C ends the job between blocks
    map_add_block(map, block);
    ++map.layout.blocks;
    return 1;
  };
  // Once the walk is done, its result replaces the counter the visitor kept in map.layout.
  const HdfLayoutResult result = walk_hdf_layout(map.file, source, visit, expand);
  map.layout = result;
  map.failure_reason = hdf_fault_text(result, map.file.header, map.file_size);
  return result;
}

void map_add_comparison(MemoryMap& map, const DiffResult& diff, const std::string& other_name) {
  map.compared = true;
  map.other_name = other_name;
  map.header_differences = diff.header;
  map.ranges = diff.drawn_ranges;
  map.ranges_total = diff.ranges_total;
  map.packing_differences = diff.packing;
}
