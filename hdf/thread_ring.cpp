#include "hdf/thread_ring.h"

#include <system_error>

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
