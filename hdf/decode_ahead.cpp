#include "hdf/decode_ahead.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "codec/codec.h"
#include "hdf/thread_ring.h"

namespace {

// Two slots per thread that expands: one block being expanded while the
// next waits, so no thread idles while the main thread hands blocks on.
constexpr int SLOTS_PER_THREAD = 2;

// One block in flight. Who may touch a field follows the slot's state
// (thread_ring.h), which changes only under DecodeAhead::mutex:
//   Free       the main thread's alone: it fills block, stored and
//              stored_length, then hands the slot in.
//   Submitted  nobody's until a thread takes it under the lock.
//   Working    the taking thread's alone: it reads block, stored and
//              stored_length and writes expanded, without the lock.
//   Done       the main thread's alone again once it has seen Done under
//              the lock: it reads decoded_alone and expanded (expanding the
//              block again into it when needed) and hands the block on.
struct Slot {
  HdfBlock block;
  // Allocated once, not cleared: only the bytes a block uses are touched.
  std::unique_ptr<uint8_t[]> stored;    // LARGEST_STORED_PAYLOAD bytes
  std::unique_ptr<uint8_t[]> expanded;  // LARGEST_BLOCK_LENGTH bytes
  uint32_t stored_length = 0;
  SlotState state = SlotState::Free;  // under the lock
  // What decompress_block_ahead returned; written by the working thread
  // under the lock as it sets Done.
  int decoded_alone = 0;
};

}  // namespace

struct DecodeAhead {
  std::mutex mutex;
  // Notified when a block is handed in (wakes a worker), when a block is
  // done (wakes the main thread) and when the engine stops.
  std::condition_variable changed;
  // The ring: set up by start_decode_ahead under the lock before any block
  // is handed in, then fixed in size. Block n lives in slot n % size.
  std::vector<Slot> slots;
  // Blocks are numbered in file order: [finished, submitted) are in
  // flight, and [claimed, submitted) of them not started yet. Blocks are
  // started in order, so a counter says which.
  // submitted, finished: written by the main thread under the lock; the
  // main thread, their only writer, also reads them without it.
  uint64_t submitted = 0;
  uint64_t finished = 0;
  // Written under the lock by whichever thread takes a block.
  uint64_t claimed = 0;
  // Set by the main thread under the lock as the engine stops; workers
  // read it under the lock.
  bool stopping = false;
  DecoderContext* own_decoder = nullptr;  // the main thread's alone
  // Each worker's decoder, given to it at its start; freed once the
  // workers are joined.
  std::vector<DecoderContext*> worker_decoders;
  std::vector<std::thread> workers;  // the main thread's alone

  Slot& slot_of(uint64_t sequence) { return slots[sequence % slots.size()]; }
};

namespace {

// Takes the oldest block not started yet and expands it on `decoder`,
// without the lock. Called with the lock held; returns with it held.
void expand_next(DecodeAhead& p, std::unique_lock<std::mutex>& lock, DecoderContext* decoder) {
  Slot& slot = p.slot_of(p.claimed++);
  slot.state = SlotState::Working;
  lock.unlock();
  const int alone =
      decompress_block_ahead(decoder, slot.stored.get(), slot.stored_length, slot.expanded.get(),
                             static_cast<uint32_t>(slot.block.block_length));
  lock.lock();
  slot.decoded_alone = alone;
  slot.state = SlotState::Done;
  p.changed.notify_all();
}

// A worker: takes blocks in order until the engine stops. Throws nothing
// (the decoder allocates nothing).
void run_worker(DecodeAhead& p, DecoderContext* decoder) noexcept {
  std::unique_lock<std::mutex> lock(p.mutex);
  for (;;) {
    p.changed.wait(lock, [&] { return p.stopping || p.claimed < p.submitted; });
    if (p.stopping) return;
    expand_next(p, lock, decoder);
  }
}

// Stops the workers (each finishes the block it is expanding and takes no
// other), joins them and frees everything, blocks in flight included.
void stop(DecodeAhead* p) {
  {
    std::lock_guard<std::mutex> lock(p->mutex);
    p->stopping = true;
  }
  p->changed.notify_all();
  for (std::thread& t : p->workers) t.join();
  decoder_context_destroy(p->own_decoder);
  for (DecoderContext* d : p->worker_decoders) decoder_context_destroy(d);
  delete p;
}

}  // namespace

DecodeAheadPtr start_decode_ahead(int threads) {
  if (threads < 2) return {nullptr, stop};
  DecodeAheadPtr p(new (std::nothrow) DecodeAhead, stop);
  if (!p) return {nullptr, stop};
  p->own_decoder = decoder_context_create();
  if (p->own_decoder == nullptr) return {nullptr, stop};
  // Each worker is a decoder and a thread to run it; the first that cannot
  // be had ends the count, and the job runs on the workers it has.
  const size_t wanted = static_cast<size_t>(threads - 1);
  try {
    p->worker_decoders.reserve(wanted);
    p->workers.reserve(wanted);
  } catch (const std::bad_alloc&) {
    return {nullptr, stop};
  }
  DecodeAhead* raw = p.get();
  while (p->workers.size() < wanted) {
    DecoderContext* d = decoder_context_create();
    if (d == nullptr) break;
    if (!start_one_thread(p->workers, [raw, d] { run_worker(*raw, d); })) {
      decoder_context_destroy(d);
      break;
    }
    p->worker_decoders.push_back(d);  // within the reserved room
  }
  if (p->workers.empty()) return {nullptr, stop};
  // The ring, SLOTS_PER_THREAD slots per thread that expands, the main
  // thread's among them. Workers look at it only once a block is handed
  // in, so it is set up here, under the lock, while they wait.
  bool ring = false;
  {
    std::lock_guard<std::mutex> lock(p->mutex);
    ring = set_up_ring(p->slots, (p->workers.size() + 1) * SLOTS_PER_THREAD, [](Slot& slot) {
      slot.stored.reset(new (std::nothrow) uint8_t[LARGEST_STORED_PAYLOAD]);
      slot.expanded.reset(new (std::nothrow) uint8_t[LARGEST_BLOCK_LENGTH]);
      return slot.stored && slot.expanded;
    });
  }
  if (!ring) return {nullptr, stop};
  return p;
}

bool decode_ahead_full(const DecodeAhead& p) { return p.submitted - p.finished == p.slots.size(); }

bool decode_ahead_empty(const DecodeAhead& p) { return p.submitted == p.finished; }

void decode_ahead_submit(DecodeAhead& p, const HdfBlock& block, const uint8_t* payload,
                         uint32_t stored) {
  // A free slot is the main thread's alone until it is handed in.
  Slot& slot = p.slot_of(p.submitted);
  slot.block = block;
  slot.stored_length = stored;
  if (stored != 0) std::memcpy(slot.stored.get(), payload, stored);
  {
    std::lock_guard<std::mutex> lock(p.mutex);
    slot.state = SlotState::Submitted;
    ++p.submitted;
  }
  p.changed.notify_one();
}

const uint8_t* decode_ahead_finish_oldest(DecodeAhead& p, const HdfBlock** block) {
  Slot& slot = p.slot_of(p.finished);
  {
    std::unique_lock<std::mutex> lock(p.mutex);
    while (slot.state != SlotState::Done) {
      if (p.claimed < p.submitted) {
        expand_next(p, lock, p.own_decoder);
      } else {
        p.changed.wait(lock);
      }
    }
  }
  const uint32_t length = static_cast<uint32_t>(slot.block.block_length);
  if (slot.decoded_alone) {
    decompress_block_taken(slot.expanded.get(), length);
  } else if (!decompress_block(slot.stored.get(), slot.stored_length, slot.expanded.get(),
                               length)) {
    return nullptr;
  }
  *block = &slot.block;
  return slot.expanded.get();
}

void decode_ahead_release_oldest(DecodeAhead& p) {
  std::lock_guard<std::mutex> lock(p.mutex);
  p.slot_of(p.finished).state = SlotState::Free;
  ++p.finished;
}
