#include "container/job_threads.h"

#include <cstdlib>
#include <new>
#include <system_error>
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

bool start_one_thread(std::vector<std::thread>& threads, std::function<void()> body) {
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
