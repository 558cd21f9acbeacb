#include "container/job_threads.h"

#include <cstdlib>
#include <thread>

int job_thread_count() {
  if (const char* text = std::getenv("TARNPACK_THREADS")) {
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (end != text && *end == '\0' && n >= 1) {
      return n > MAX_JOB_THREADS ? MAX_JOB_THREADS : static_cast<int>(n);
    }
  }
  const unsigned n = std::thread::hardware_concurrency();
  if (n == 0) return 1;
  return n > MAX_JOB_THREADS ? MAX_JOB_THREADS : static_cast<int>(n);
}
