/*
 * Chooses how many threads compress and expand. A positive TARNPACK_THREADS overrides the
 * automatic choice. Otherwise compression uses every processor the process may run on. Expansion
 * uses only processors left idle by other running threads, and only for long enough files. Each
 * count is capped by its maximum.
 */
#include "tarnpack/job_threads.h"

#include <cstdlib>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>
#endif

namespace {

// TARNPACK_THREADS when it holds a number from 1 up, else 0.
long threads_set() {
  if (const char* text = std::getenv("TARNPACK_THREADS")) {
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    // The whole text must be a number of at least 1. "4x", an empty value or "0" all count as
    // unset.
    if (end != text && *end == '\0' && n >= 1) return n;
  }
  return 0;
}

int at_most(long n, int cap) { return n > cap ? cap : static_cast<int>(n); }

// The threads the system runs at this moment besides the caller: the
// running count of /proc/loadavg ("0.52 0.58 0.59 3/219 4711": 3), less
// the caller itself. 0 where it cannot be read.
long running_besides_caller() {
#ifdef __linux__
  const int fd = open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[128];
  const ssize_t got = read(fd, text, sizeof text - 1);
  close(fd);
  if (got <= 0) return 0;
  text[got] = '\0';
  // The fourth field, "running/total".
  const char* p = text;
  for (int field = 0; field < 3; ++field) {
    while (*p != '\0' && *p != ' ') ++p;
    while (*p == ' ') ++p;
  }
  char* end = nullptr;
  const long running = std::strtol(p, &end, 10);
  // Rejects a field not followed by '/', or a running count below 1, which could not include the
  // caller itself.
  if (end == p || *end != '/' || running < 1) return 0;
  return running - 1;
#else
  return 0;
#endif
}

}  // namespace

long processors_available() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
#elif defined(_WIN32)
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    long n = 0;
    // Clearing the lowest set bit on each pass counts the mask's bits. For example, mask 0b1011
    // takes three passes, giving 3 processors.
    for (; process != 0; process &= process - 1) ++n;
    return n;
  }
#endif
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<long>(n);
}

int compress_thread_count() {
  const long set = threads_set();
  return at_most(set != 0 ? set : processors_available(), MAX_COMPRESS_THREADS);
}

int default_expand_threads(long processors, long others_running, uint64_t file_length) {
  if (file_length < SMALLEST_FILE_EXPANDED_AHEAD) return 1;
  // A negative count of other threads is treated as none. For example, 8 processors with 3 others
  // running leaves 5 idle, and that is then capped at MAX_EXPAND_THREADS.
  const long idle = processors - (others_running > 0 ? others_running : 0);
  if (idle < 2) return 1;
  return at_most(idle, MAX_EXPAND_THREADS);
}

int expand_thread_count(uint64_t file_length) {
  const long set = threads_set();
  // A set value skips the file-length and idle-processor checks entirely.
  if (set != 0) return at_most(set, MAX_EXPAND_THREADS);
  const long processors = processors_available();
  // Nothing else to read where one processor decides it already.
  if (processors < 2 || file_length < SMALLEST_FILE_EXPANDED_AHEAD) return 1;
  return default_expand_threads(processors, running_besides_caller(), file_length);
}

uint32_t expand_ahead_shortest_block() {
  return threads_set() != 0 ? 0 : SHORTEST_BLOCK_EXPANDED_AHEAD;
}
