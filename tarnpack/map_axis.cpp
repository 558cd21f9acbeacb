#include "tarnpack/map_axis.h"

#include <algorithm>
#include <functional>
#include <set>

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

MapAxis lay_out_axis(const MemoryMap& map) {
  std::vector<std::pair<uint64_t, uint64_t>> ranges;
  std::set<int32_t> types;
  for (const MapRun& run : map.runs) {
    ranges.emplace_back(run.start, run.end);
    types.insert(run.block_type);
  }
  for (const DiffRange& range : map.ranges) {
    ranges.emplace_back(range.start, range.end);
    types.insert(range.block_type);
  }
  MapAxis axis;
  axis.islands = lay_out_islands(ranges, AXIS_WIDTH);
  axis.lanes.assign(types.begin(), types.end());
  return axis;
}

double axis_x(const MapAxis& axis, uint64_t address) {
  return AXIS_LEFT + island_x(axis.islands, address);
}

double axis_width(const MapAxis& axis, uint64_t start, uint64_t end) {
  return std::max(1.0, axis_x(axis, end) - axis_x(axis, start));
}

double lane_top(const MapAxis& axis, int32_t type) {
  const auto lane = std::lower_bound(axis.lanes.begin(), axis.lanes.end(), type);
  return LANES_TOP + LANE_HEIGHT * static_cast<double>(lane - axis.lanes.begin());
}

double lanes_bottom(const MapAxis& axis) {
  return LANES_TOP + LANE_HEIGHT * static_cast<double>(axis.lanes.size());
}
