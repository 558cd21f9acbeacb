// How many threads a Tarnpack job keeps busy, and what its two engines
// (decode_ahead.h for list and unpack, block_pipeline.h for compress) share
// in starting them.
#ifndef CONTAINER_JOB_THREADS_H_
#define CONTAINER_JOB_THREADS_H_

#include <functional>
#include <thread>
#include <vector>

constexpr int MAX_JOB_THREADS = 64;

// The TARNPACK_THREADS environment variable when it holds a number from 1
// up, else the number of processors the system reports; never more than
// MAX_JOB_THREADS. Compress runs that many encoders; list and unpack expand
// blocks on that many threads (the main thread among them). The files
// written are the same whatever the number.
int job_thread_count();

// Starts one more thread running `body` and adds it to `threads`. Returns
// false, and leaves `threads` as it was, when the system gives no thread or
// no memory for one: the engine then runs on the threads it has, with the
// same bytes, so the number of threads never decides whether a job succeeds.
// REQUIRES: `threads` has room for one more (reserved), so that adding it
// cannot move the threads already running.
bool start_one_thread(std::vector<std::thread>& threads, std::function<void()> body);

#endif  // CONTAINER_JOB_THREADS_H_
