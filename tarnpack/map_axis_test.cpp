// The map picture's axis: which gaps of the address space are folded, how
// wide each island is drawn, and where an address and a lane stand.
#include "tarnpack/map_axis.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ios>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using Ranges = std::vector<std::pair<uint64_t, uint64_t>>;

double drawn_width(const std::vector<MapIsland>& islands) {
  return islands.back().x + islands.back().width;
}

TEST(MapAxis, GapsAreFoldedOnlyWhenLongAgainstWhatIsDrawn) {
  struct Case {
    const char* what;
    Ranges ranges;
    size_t islands;
  };
  const std::vector<Case> cases = {
      {"nothing drawn", {}, 0},
      {"one range", {{0x1000, 0x2000}}, 1},
      {"an empty run still shows", {{0x1000, 0x1000}}, 1},
      {"overlapping and touching ranges", {{0, 0x100}, {0x80, 0x200}, {0x200, 0x300}}, 1},
      {"a gap of 4 KiB is kept", {{0, 0x100}, {0x1100, 0x1200}}, 1},
      {"a gap past 4 KiB is folded", {{0, 0x100}, {0x1101, 0x1200}}, 2},
      // 64 KiB drawn: a gap must also pass a sixteenth of it, 4 KiB.
      {"a gap short against what is drawn is kept", {{0, 0x10000}, {0x11000, 0x11001}}, 1},
      {"a gap long against what is drawn is folded", {{0, 0x10000}, {0x11002, 0x11003}}, 2},
  };
  for (const Case& c : cases) {
    const std::vector<MapIsland> islands = lay_out_islands(c.ranges, AXIS_WIDTH);
    ASSERT_EQ(islands.size(), c.islands) << c.what;
    if (islands.empty()) continue;
    EXPECT_EQ(islands.front().x, 0) << c.what;
    EXPECT_NEAR(drawn_width(islands), AXIS_WIDTH, 1e-6) << c.what;
    for (size_t i = 1; i < islands.size(); ++i) {
      EXPECT_NEAR(islands[i].x, islands[i - 1].x + islands[i - 1].width + FOLD_WIDTH, 1e-9)
          << c.what;
    }
  }
}

// However scattered a file is, at most the 15 longest gaps are folded, so
// the picture stays wide enough to read.
TEST(MapAxis, AtMostFifteenFoldsTheLongestGaps) {
  Ranges ranges;
  uint64_t at = 0;
  for (uint64_t i = 0; i < 40; ++i) {
    ranges.emplace_back(at, at + 0x100);
    at += 0x100 + 0x10000 * (i + 1);  // each gap longer than the one before
  }
  const std::vector<MapIsland> islands = lay_out_islands(ranges, AXIS_WIDTH);
  ASSERT_EQ(islands.size(), 16u);
  // The first island runs up to the first of the 15 longest gaps: those
  // after the 25th range.
  EXPECT_EQ(islands[0].start, 0u);
  EXPECT_EQ(islands[0].end, ranges[24].second);
  for (size_t i = 1; i < islands.size(); ++i) {
    EXPECT_EQ(islands[i].start, ranges[24 + i].first) << i;
  }
}

TEST(MapAxis, AddressesStandLeftToRightAndLanesTopToBottom) {
  MemoryMap map;
  for (const auto& [type, start, end] :
       std::vector<std::tuple<int32_t, uint64_t, uint64_t>>{{3, 0x80000000u, 0x80000100u},
                                                            {1, 0x0, 0x8000},
                                                            {1, 0x20000, 0x21000}}) {
    MapRun run;
    run.block_type = type;
    run.start = start;
    run.end = end;
    map.runs.push_back(run);
  }
  DiffRange only_old;  // a range of a type this file does not have
  only_old.kind = RangeKind::OnlyOld;
  only_old.block_type = 2;
  only_old.start = 0x40;
  only_old.end = 0x41;
  map.ranges.push_back(only_old);
  const MapAxis axis = lay_out_axis(map);
  EXPECT_EQ(axis.lanes, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(lane_top(axis, 1), LANES_TOP);
  EXPECT_EQ(lane_top(axis, 3), LANES_TOP + 2 * LANE_HEIGHT);
  EXPECT_EQ(lanes_bottom(axis), LANES_TOP + 3 * LANE_HEIGHT);
  ASSERT_EQ(axis.islands.size(), 3u);
  double before = 0;
  for (uint64_t address : {0x0ull, 0x40ull, 0x7FFFull, 0x8000ull, 0x10000ull, 0x20000ull,
                           0x20800ull, 0x21000ull, 0x80000000ull, 0x80000100ull}) {
    const double x = axis_x(axis, address);
    EXPECT_GE(x, before) << std::hex << address;
    EXPECT_GE(x, AXIS_LEFT) << std::hex << address;
    EXPECT_LE(x, AXIS_LEFT + AXIS_WIDTH + 1e-9) << std::hex << address;
    before = x;
  }
  // An address in a folded gap stands at the end of the island before it.
  EXPECT_EQ(axis_x(axis, 0x10000), axis_x(axis, 0x8000));
  EXPECT_GE(axis_width(axis, 0x40, 0x41), 1.0);
}

}  // namespace
