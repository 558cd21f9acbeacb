// How many threads a Tarnpack job may keep busy.
#ifndef CONTAINER_JOB_THREADS_H_
#define CONTAINER_JOB_THREADS_H_

constexpr int MAX_JOB_THREADS = 64;

// The TARNPACK_THREADS environment variable when it holds a number from 1
// up, else the number of processors the system reports; never more than
// MAX_JOB_THREADS. Compress runs that many encoders; list and unpack expand
// blocks on that many threads (the main thread among them). The files
// written are the same whatever the number.
int job_thread_count();

#endif  // CONTAINER_JOB_THREADS_H_
