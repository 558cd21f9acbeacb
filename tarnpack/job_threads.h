// How many threads each Tarnpack job runs on, decided here and nowhere
// else: the program's policy over the two engines of the format library
// (hdf/block_pipeline.h for compress, hdf/decode_ahead.h for list and
// unpack). The engines take the number they are given; the files written
// are the same byte for byte whatever it is.
//
// The number asked for is the TARNPACK_THREADS environment variable when
// it holds a number from 1 up; each job then takes at most its cap, and
// that is the number it runs on. Without it each job chooses its default
// from the processors this process may run on (its affinity mask, where
// the system has one; else the number of processors the system reports; 1
// when it reports none):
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
//                 A second thread saves waiting but never CPU: it costs
//                 its start (a thread, a decoder context each for it and
//                 for the main thread, the slots: some 64 fresh pages, about
//                 0.7 ms of CPU on a virtual machine whose page faults cost
//                 14 us each) and a few microseconds per block handed
//                 between threads. So the default is one thread where the
//                 second cannot pay:
//                   - a file shorter than SMALLEST_FILE_EXPANDED_AHEAD,
//                     where that start alone is more than about 3% of the
//                     job's CPU and the wait saved a few milliseconds;
//                   - until a compressed block of at least
//                     SHORTEST_BLOCK_EXPANDED_AHEAD bytes comes: with
//                     blocks of 2 and 4 KiB two threads took 26% and 23%
//                     more CPU than one (16% with 16 KiB, 2% to 12% with
//                     32758 bytes), so a file of tiny blocks stays on one
//                     thread, and one that starts with a few expands ahead
//                     from its first long block on;
//                   - a single processor for this process;
//                   - no processor free of other work: the processors
//                     less the other threads the system is running at that
//                     moment (Linux: the running count in /proc/loadavg;
//                     not read elsewhere), where a second thread would
//                     only take turns with the first on one core, at more
//                     CPU and no less wall time.
//                 Otherwise as many as there are free processors, at most
//                 MAX_EXPAND_THREADS.
//   pack          one thread: it only copies.
//
// Either engine, when a thread, a codec context or a slot cannot be had,
// runs on the threads it has (down to the main thread alone, the caller's
// own loop; hdf/thread_ring.h), so the number of threads never decides
// whether a job succeeds.
#ifndef TARNPACK_JOB_THREADS_H_
#define TARNPACK_JOB_THREADS_H_

#include <cstddef>
#include <cstdint>

constexpr int MAX_COMPRESS_THREADS = 64;
constexpr int MAX_EXPAND_THREADS = 4;

// Encoder threads for a compress job; 1 means none besides the main thread.
int compress_thread_count();

// Files shorter than this are expanded on one thread by default, and
// blocks are expanded ahead by default only from the first compressed
// block at least this long on.
constexpr uint64_t SMALLEST_FILE_EXPANDED_AHEAD = 2 * 1024 * 1024;
constexpr uint32_t SHORTEST_BLOCK_EXPANDED_AHEAD = 4096;

// Threads a list or unpack job on a file of `file_length` bytes expands
// blocks on, the main thread among them; 1 means the main thread alone.
int expand_thread_count(uint64_t file_length);

// The default of expand_thread_count from what it reads of the system:
// `processors` this process may run on and `others_running`, the threads
// running at that moment besides the caller (0 where unknown).
int default_expand_threads(long processors, long others_running, uint64_t file_length);

// The block length from which a list or unpack job starts expanding
// ahead (read_hdf's `shortest_ahead`): SHORTEST_BLOCK_EXPANDED_AHEAD by
// default, 0 when TARNPACK_THREADS asks for a number.
uint32_t expand_ahead_shortest_block();

// The processors this process may run on; at least 1.
long processors_available();

#endif  // TARNPACK_JOB_THREADS_H_
