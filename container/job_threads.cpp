/*
 * Derives each job's thread count from TARNPACK_THREADS or the processor count, capped per job,
 * and starts engine threads singly, returning false rather than throwing when one cannot be had.
 */
#include "container/job_threads.h"

#include <cstdlib>
#include <new>
#include <system_error>
#include <thread>

namespace {

// TARNPACK_THREADS, else the processor count; at least 1.
long threads_asked_for() {
  if (const char* text = std::getenv("TARNPACK_THREADS")) {
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    // Only digits running to the end and naming 1 or more count; "2x", "0" or "" fall back.
    if (end != text && *end == '\0' && n >= 1) return n;
  }
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<long>(n);
}

int at_most(long n, int cap) { return n > cap ? cap : static_cast<int>(n); }

}  // namespace

int compress_thread_count() { return at_most(threads_asked_for(), MAX_COMPRESS_THREADS); }

int expand_thread_count() { return at_most(threads_asked_for(), MAX_EXPAND_THREADS); }

bool start_one_thread(std::vector<std::thread>& threads, std::function<void()> body) {
  // Growing a full vector would move running threads.
  if (threads.size() == threads.capacity()) return false;
  try {
    threads.emplace_back(std::move(body));
  } catch (const std::system_error&) {
    return false;  // the system has no thread to give
  } catch (const std::bad_alloc&) {
    return false;  // nor the memory for one
  }
  return true;
}
