// The one place that decides how many threads a job runs on: the number
// asked for, each job's cap, and the default where none is asked for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "tarnpack/job_threads.h"

#ifdef __linux__
#include <sched.h>
#endif

namespace {

// Sets TARNPACK_THREADS, or removes it for null. (Windows removes a
// variable set to the empty text, which asks for the processor count too.)
void set_threads_variable(const char* value) {
#ifdef _WIN32
  _putenv_s("TARNPACK_THREADS", value != nullptr ? value : "");
#else
  if (value != nullptr) {
    setenv("TARNPACK_THREADS", value, 1);
  } else {
    unsetenv("TARNPACK_THREADS");
  }
#endif
}

TEST(JobThreads, TheNumberAskedForWithinEachJobsCap) {
  const int processors = static_cast<int>(processors_available());
  ASSERT_GE(processors, 1);
  const uint64_t large = 64ull << 20;
  struct Case {
    const char* setting;  // null: TARNPACK_THREADS not set
    int asked;            // the number the setting asks for
    bool set;             // whether it asks for a number at all
  } cases[] = {
      {"1", 1, true},
      {"3", 3, true},
      {"64", 64, true},
      {"1000", 1000, true},
      // Not a number from 1 up: the processors this process may run on.
      {nullptr, processors, false},
      {"", processors, false},
      {"0", processors, false},
      {"-2", processors, false},
      {"2x", processors, false},
      {"two", processors, false},
  };
  for (const Case& c : cases) {
    set_threads_variable(c.setting);
    const char* shown = c.setting != nullptr ? c.setting : "(unset)";
    EXPECT_EQ(compress_thread_count(), std::min(c.asked, MAX_COMPRESS_THREADS)) << shown;
    if (c.set) {
      // A number asked for is taken whatever the file, its blocks and the
      // machine.
      EXPECT_EQ(expand_thread_count(1), std::min(c.asked, MAX_EXPAND_THREADS)) << shown;
      EXPECT_EQ(expand_thread_count(large), std::min(c.asked, MAX_EXPAND_THREADS)) << shown;
      EXPECT_EQ(expand_ahead_shortest_block(), 0u) << shown;
    } else {
      // The default: one thread for a small file, ahead only from a block
      // that is not tiny, and never more than the processors or the cap.
      EXPECT_EQ(expand_thread_count(SMALLEST_FILE_EXPANDED_AHEAD - 1), 1) << shown;
      EXPECT_EQ(expand_ahead_shortest_block(), SHORTEST_BLOCK_EXPANDED_AHEAD) << shown;
      const int chosen = expand_thread_count(large);
      EXPECT_GE(chosen, 1) << shown;
      EXPECT_LE(chosen, std::min(processors, MAX_EXPAND_THREADS)) << shown;
    }
  }
  set_threads_variable(nullptr);
}

// The default for list and unpack: a second thread only for a file long
// enough to repay its start, with a second processor free of other work.
TEST(JobThreads, TheDefaultExpandsOnOneThreadWhereASecondCannotPay) {
  const uint64_t enough = SMALLEST_FILE_EXPANDED_AHEAD;
  struct Case {
    long processors;
    long others_running;
    uint64_t file_length;
    int threads;
  } cases[] = {
      // Two free processors and a long file: both.
      {2, 0, enough, 2},
      {2, 0, 1ull << 40, 2},
      // A file too short to repay the second thread's start.
      {2, 0, enough - 1, 1},
      {8, 0, 0, 1},
      // One processor for this process.
      {1, 0, enough, 1},
      // The other processor busy with other work; or every one of them.
      {2, 1, enough, 1},
      {2, 5, enough, 1},
      {4, 3, enough, 1},
      // Free processors only, and no more than the cap.
      {4, 2, enough, 2},
      {4, 1, enough, 3},
      {16, 0, enough, MAX_EXPAND_THREADS},
      {16, 10, enough, MAX_EXPAND_THREADS},
      // A running count that cannot be read counts as none.
      {2, -1, enough, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(default_expand_threads(c.processors, c.others_running, c.file_length), c.threads)
        << c.processors << " processors, " << c.others_running << " others running, "
        << c.file_length << " bytes";
  }
}

#ifdef __linux__
// A process held to one processor (taskset, a container's CPU set) lists
// and unpacks on one thread by default, however many the machine has; a
// number asked for is still taken.
TEST(JobThreads, OneProcessorForTheProcessMeansOneThreadByDefault) {
  cpu_set_t before;
  CPU_ZERO(&before);
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  int first = 0;
  while (!CPU_ISSET(first, &before)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  set_threads_variable(nullptr);
  const long processors = processors_available();
  const int expand = expand_thread_count(64ull << 20);
  const int compress = compress_thread_count();
  set_threads_variable("3");
  const int asked = expand_thread_count(64ull << 20);
  set_threads_variable(nullptr);
  ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
  EXPECT_EQ(processors, 1);
  EXPECT_EQ(expand, 1);
  EXPECT_EQ(compress, 1);
  EXPECT_EQ(asked, 3);
}
#endif

}  // namespace
