// The picture's axis model: where the map page draws each address and each
// block type. One lane per block type that has something to draw, top to
// bottom by type; along the lanes the address axis, on which the stretches
// of memory that hold something ("islands") are laid out left to right and
// the long empty gaps between them folded, so that islands far apart in
// memory stay readable.
#ifndef TARNPACK_MAP_AXIS_H_
#define TARNPACK_MAP_AXIS_H_

#include <cstdint>
#include <utility>
#include <vector>

#include "tarnpack/memory_map.h"

// The picture's geometry, in its own units (about pixels).
constexpr double AXIS_LEFT = 70;     // the lane labels stand before it
constexpr double AXIS_WIDTH = 1060;  // the address axis
constexpr double LANES_TOP = 8;
constexpr double LANE_HEIGHT = 40;
constexpr double FOLD_WIDTH = 28;  // what a folded gap takes on the axis

// One stretch of the address space that is drawn, and where on the axis
// (from its left end).
struct MapIsland {
  uint64_t start = 0;
  uint64_t end = 0;
  double x = 0;
  double width = 0;
};

// Lays the drawn ranges (start, end) out on an axis `width` units long:
// ranges closer than the fold gap form one island, each island gets a width
// by its length (at least a few units), and each fold between two takes
// FOLD_WIDTH units. A gap is folded when it is longer than 4 KiB and than a
// sixteenth of all that is drawn; at most the 15 longest gaps are folded.
std::vector<MapIsland> lay_out_islands(std::vector<std::pair<uint64_t, uint64_t>> ranges,
                                       double width);

// The x of `address` on the laid-out axis (islands sorted, non-empty).
double island_x(const std::vector<MapIsland>& islands, uint64_t address);

struct MapAxis {
  std::vector<MapIsland> islands;  // left to right; empty when nothing is drawn
  std::vector<int32_t> lanes;      // the block types drawn, top to bottom
};

// The axis of `map`'s picture: its runs and the ranges that differ from
// another file.
MapAxis lay_out_axis(const MemoryMap& map);

// Where `address` stands in the picture (the axis holds an island).
double axis_x(const MapAxis& axis, uint64_t address);
// How wide the memory from `start` to `end` is drawn: at least one unit.
double axis_width(const MapAxis& axis, uint64_t start, uint64_t end);
// The top of the lane of block type `type`.
double lane_top(const MapAxis& axis, int32_t type);
// Below the last lane.
double lanes_bottom(const MapAxis& axis);

#endif  // TARNPACK_MAP_AXIS_H_
