// The one place that decides how many threads a job runs on: the number
// asked for, and each job's cap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "container/job_threads.h"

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
  const unsigned reported = std::thread::hardware_concurrency();
  const int processors = reported == 0 ? 1 : static_cast<int>(reported);
  struct Case {
    const char* setting;  // null: TARNPACK_THREADS not set
    int asked;            // the number the setting asks for
  } cases[] = {
      {"1", 1},
      {"3", 3},
      {"64", 64},
      {"1000", 1000},
      // Not a number from 1 up: the processors the system reports.
      {nullptr, processors},
      {"", processors},
      {"0", processors},
      {"-2", processors},
      {"2x", processors},
      {"two", processors},
  };
  for (const Case& c : cases) {
    set_threads_variable(c.setting);
    const char* shown = c.setting != nullptr ? c.setting : "(unset)";
    EXPECT_EQ(compress_thread_count(), std::min(c.asked, MAX_COMPRESS_THREADS)) << shown;
    EXPECT_EQ(expand_thread_count(), std::min(c.asked, MAX_EXPAND_THREADS)) << shown;
  }
  set_threads_variable(nullptr);
}

}  // namespace
