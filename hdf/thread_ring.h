// What the two thread engines of the format library (block_pipeline.h for
// compress, decode_ahead.h for list and unpack) share: the states of a slot
// in their ring, setting the ring up, and starting a thread. Either engine,
// when a thread, a codec context or a slot cannot be had, runs on the
// threads it has (down to the caller's thread alone), so the number of
// threads never decides whether a job succeeds. How many threads a job asks
// for is the program's policy, not decided here.
#ifndef HDF_THREAD_RING_H_
#define HDF_THREAD_RING_H_

#include <cstddef>
#include <functional>
#include <new>
#include <thread>
#include <vector>

// Where a slot of either engine's ring stands. A slot goes round
//   Free -> Submitted   the main thread filled it and handed it in
//        -> Working     a thread took it and works on it without the lock
//        -> Done        its result is ready for the main thread
//        -> Free        the main thread handed the result on.
enum class SlotState { Free, Submitted, Working, Done };

// Gives the ring `slots` up to `count` slots, each given its buffers by
// `fill(slot)` (false when their memory cannot be had). Short of memory it
// keeps the slots it could fill: one is enough to go on, on fewer blocks at
// once. Returns false when not even one can be had.
template <typename Slot, typename Fill>
bool set_up_ring(std::vector<Slot>& slots, size_t count, Fill fill) {
  try {
    slots.reserve(count);
  } catch (const std::bad_alloc&) {
    return false;
  }
  while (slots.size() < count) {
    Slot slot;
    if (!fill(slot)) break;
    slots.push_back(std::move(slot));  // within the reserved room
  }
  return !slots.empty();
}

// Starts one more thread running `body` and adds it to `threads`. Returns
// false, and leaves `threads` as it was, when the system gives no thread or
// no memory for one: the engine then runs on the threads it has.
// REQUIRES: `threads` has room for one more (reserved), so that adding it
// cannot move the threads already running.
bool start_one_thread(std::vector<std::thread>& threads, std::function<void()> body);

#endif  // HDF_THREAD_RING_H_
