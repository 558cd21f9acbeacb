#include "tarnpack/memory_map.h"

#include <algorithm>
#include <functional>

#include "tarnpack/fault_text.h"
#include "tarnpack/raw_file_name.h"
#include "fileio/file_policy.h"

void map_add_block(MemoryMap& map, const HdfBlock& block) {
  const uint64_t number = map.layout.blocks + 1;  // the walk counts after the visit
  const int32_t type = block.block_type;
  const uint64_t start = block.memory_position;
  const uint64_t end = start + static_cast<uint32_t>(block.block_length);
  const uint32_t stored = static_cast<uint32_t>(block.next_offset - NEXT_OFFSET_BASE);

  auto lane = map.current.find(type);
  size_t run_index;
  if (lane != map.current.end() && lane->second.second == start) {
    run_index = lane->second.first;  // continues the run, as unpack gathers it
  } else if (map.runs.size() < MAX_KEPT_RUNS || lane == map.current.end()) {
    MapRun run;
    run.block_type = type;
    run.start = start;
    run.end = start;
    run.first_block = number;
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
    run.raw_file.clear();
    run.start = std::min(run.start, start);
    ++map.runs_total;
  }
  MapRun& run = map.runs[run_index];
  run.end = std::max(run.end, end);
  run.start = std::min(run.start, start);
  ++run.blocks;
  run.stored += stored;
  if (!block.checksum_ok) ++run.checksum_errors;
  map.current[type] = {run_index, end};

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
  const HdfLayoutResult result = walk_hdf_layout(map.file, source, visit, expand);
  map.layout = result;
  map.failure_reason = hdf_fault_text(result, map.file.header, map.file_size);
  return result;
}

std::vector<MapIsland> lay_out_islands(std::vector<std::pair<uint64_t, uint64_t>> ranges,
                                       double width) {
  std::vector<MapIsland> islands;
  if (ranges.empty()) return islands;
  for (auto& r : ranges) {
    if (r.second <= r.first) r.second = r.first + 1;  // an empty run still shows
  }
  std::sort(ranges.begin(), ranges.end());
  // Merge what overlaps or touches, then measure what is covered.
  std::vector<std::pair<uint64_t, uint64_t>> merged;
  for (const auto& r : ranges) {
    if (!merged.empty() && r.first <= merged.back().second) {
      merged.back().second = std::max(merged.back().second, r.second);
    } else {
      merged.push_back(r);
    }
  }
  uint64_t covered = 0;
  for (const auto& r : merged) covered += r.second - r.first;
  // A gap is folded when it is longer than a sixteenth of what is covered
  // and longer than 4 KiB: such a stretch drawn to scale would squeeze the
  // islands to slivers.
  uint64_t fold_gap = std::max<uint64_t>(4096, covered / 16);
  // At most MAX_FOLDS folds, the longest gaps, so the picture stays wide
  // enough to read whatever the file holds.
  constexpr size_t MAX_FOLDS = 15;
  std::vector<uint64_t> gaps;
  for (size_t i = 1; i < merged.size(); ++i) gaps.push_back(merged[i].first - merged[i - 1].second);
  if (gaps.size() > MAX_FOLDS) {
    std::nth_element(gaps.begin(), gaps.begin() + MAX_FOLDS, gaps.end(), std::greater<uint64_t>());
    fold_gap = std::max(fold_gap, gaps[MAX_FOLDS]);
  }
  for (const auto& r : merged) {
    if (!islands.empty() && r.first - islands.back().end <= fold_gap) {
      islands.back().end = r.second;
    } else {
      MapIsland island;
      island.start = r.first;
      island.end = r.second;
      islands.push_back(island);
    }
  }
  uint64_t total = 0;
  for (const auto& i : islands) total += i.end - i.start;
  constexpr double MIN_WIDTH = 8;
  const double n = static_cast<double>(islands.size());
  double room = width - (n - 1) * FOLD_WIDTH - n * MIN_WIDTH;
  if (room < 0) room = 0;
  double x = 0;
  for (auto& i : islands) {
    i.x = x;
    i.width = MIN_WIDTH + room * static_cast<double>(i.end - i.start) / static_cast<double>(total);
    x += i.width + FOLD_WIDTH;
  }
  return islands;
}

double island_x(const std::vector<MapIsland>& islands, uint64_t address) {
  // The last island that begins at or before the address.
  auto it = std::upper_bound(islands.begin(), islands.end(), address,
                             [](uint64_t a, const MapIsland& i) { return a < i.start; });
  if (it == islands.begin()) return islands.front().x;
  --it;
  if (address >= it->end) return it->x + it->width;
  return it->x + it->width * static_cast<double>(address - it->start) /
                     static_cast<double>(it->end - it->start);
}
