// How many threads each Tarnpack job runs on, decided here and nowhere
// else, and what the two engines that use them (block_pipeline.h for
// compress, decode_ahead.h for list and unpack) share. The engines take the
// number they are given; the files written are the same byte for byte
// whatever it is.
//
// The number asked for is the TARNPACK_THREADS environment variable when
// it holds a number from 1 up, else the number of processors the system
// reports (1 when it reports none). Each job then takes at most its cap:
//
//   compress      that many encoder threads, at most MAX_COMPRESS_THREADS,
//                 besides the main thread, which reads the images and
//                 writes the file in order (a small share beside the
//                 encoders'). The cap
//                 bounds the memory: each encoder thread holds its encoder
//                 (about 460 KiB) and three slots of about 64 KiB, some
//                 42 MiB at the cap. Blocks of 8448 bytes and more start
//                 chains that run side by side, so a file of many long
//                 blocks keeps them all busy; one thread compresses on the
//                 main thread without the pipeline.
//   list, unpack  that many threads expanding blocks, the main thread
//                 among them, at most MAX_EXPAND_THREADS. The main thread
//                 does every block's share that must stay in file order
//                 (reading, CRC-32 and checks, laying the block over the
//                 process-wide window, the report and the raw files): past
//                 four threads that share is the limit, and more threads
//                 only add slots.
//   pack          one thread: it only copies.
//
// Either engine, when a thread, a codec context or a slot cannot be had,
// runs on the threads it has (down to the main thread alone, the caller's
// own loop), so the number of threads never decides whether a job
// succeeds.
#ifndef CONTAINER_JOB_THREADS_H_
#define CONTAINER_JOB_THREADS_H_

#include <cstddef>
#include <functional>
#include <new>
#include <thread>
#include <vector>

constexpr int MAX_COMPRESS_THREADS = 64;
constexpr int MAX_EXPAND_THREADS = 4;

// Encoder threads for a compress job; 1 means none besides the main thread.
int compress_thread_count();

// Threads a list or unpack job expands blocks on, the main thread among
// them; 1 means the main thread alone.
int expand_thread_count();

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

#endif  // CONTAINER_JOB_THREADS_H_
