#include "tarnpack/run_plan.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

HdfBlock header_of(int type, uint32_t position, int length) {
  HdfBlock b;
  b.block_type = type;
  b.memory_position = position;
  b.block_length = length;
  return b;
}

// A plan with a cap on the runs it records keeps the first ones as a plan
// without the cap does, counts every run, records a type's first run past
// the cap, and places the blocks of the runs it does not record in none.
TEST(RunPlanCap, RecordsTheFirstRunsAndCountsEveryOne) {
  const std::vector<HdfBlock> blocks = {
      header_of(1, 0x100, 4), header_of(1, 0x104, 4),  // one run of type 1
      header_of(1, 0x000, 2),                          // a second
      header_of(1, 0x800, 2),                          // past the cap
      header_of(1, 0x802, 2),                          // continues it
      header_of(2, 0x000, 1),                          // type 2's first run
      header_of(2, 0x010, 1)};                         // past the cap
  RunPlan whole, capped;
  start_run_plan(whole, {});
  start_run_plan(capped, {});
  capped.max_runs = 2;
  std::vector<RunPlacement> placed;
  std::vector<size_t> run_of;
  for (const HdfBlock& b : blocks) {
    plan_block(whole, b, placed);
    plan_block(capped, b, placed);
    ASSERT_EQ(placed.size(), 1u);
    run_of.push_back(placed[0].run);
  }
  EXPECT_EQ(whole.runs_begun, 5u);
  EXPECT_EQ(capped.runs_begun, 5u);
  EXPECT_EQ(run_of, (std::vector<size_t>{0, 0, 1, NOT_RECORDED, NOT_RECORDED, 2, NOT_RECORDED}));
  ASSERT_EQ(capped.runs.size(), 3u);
  for (size_t r = 0; r < 3; ++r) {
    const size_t in_whole = r == 2 ? 3 : r;  // type 2's first run is the whole plan's fourth
    EXPECT_EQ(capped.runs[r].start_position, whole.runs[in_whole].start_position) << r;
    EXPECT_EQ(capped.runs[r].size, whole.runs[in_whole].size) << r;
  }
  EXPECT_EQ(capped.runs[0].size, 8u);
}

// With a fingerprint, runs whose fingerprints differ are never compared:
// many runs at one position cost one question each at most.
TEST(RunPlanNames, AFingerprintSparesTheComparisonOfRunsThatDiffer) {
  RunPlan plan;
  start_run_plan(plan, {});
  std::vector<RunPlacement> placed;
  const int runs = 2000;
  for (int i = 0; i < runs; ++i) plan_block(plan, header_of(1, 0x40, 1), placed);
  // Run i holds byte i % 1000: runs 1000 on repeat the first thousand.
  size_t asked = 0;
  name_runs(
      plan,
      [&](size_t earlier, size_t later) {
        ++asked;
        return earlier % 1000 == later % 1000;
      },
      [](size_t run) { return run % 1000; });
  EXPECT_EQ(asked, 1000u);
  EXPECT_EQ(plan.runs[999].name, "hdfbin-1-000040-1000.raw");
  EXPECT_EQ(plan.runs[1999].name, "hdfbin-1-000040-1000.raw");
  EXPECT_EQ(plan.runs[1999].same_as, 999);
  EXPECT_EQ(written_runs(plan).size(), 1000u);
}

}  // namespace
