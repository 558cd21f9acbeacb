#include "hdf/block_pipeline.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "codec/codec.h"
#include "hdf/thread_ring.h"

namespace {

// Three slots per worker, and one for the block being read: a worker can
// take its next block while the main thread writes one out and reads
// another in.
constexpr int RING_SLOTS_PER_WORKER = 3;

// One block in flight. Who may touch a field follows the slot's state
// (thread_ring.h), which changes only under BlockPipeline::mutex:
//   Free       the main thread's alone: it reads the block's bytes into
//              source, then hands the slot in, filling chain and block
//              under the lock.
//   Submitted  read under the lock by the worker whose chain it belongs to
//              (chain tells it whether the next chain begins here).
//   Working    that worker's alone: it reads source and writes packed and
//              block.packed_length without the lock.
//   Done       the main thread's alone again once it has seen Done under
//              the lock: it hands the block to `done` and frees the slot.
struct Slot {
  // Allocated once, not cleared: only the bytes a block uses are touched.
  std::unique_ptr<uint8_t[]> source;  // MAX_BLOCK_SIZE bytes
  std::unique_ptr<uint8_t[]> packed;  // COMPRESS_OUTPUT_SIZE bytes
  SlotState state = SlotState::Free;  // under the lock
  uint64_t chain = 0;  // the chain the block belongs to
  PipelineBlock block;
};

}  // namespace

struct BlockPipeline {
  std::mutex mutex;
  // Notified when a block is handed in or done, when reading ends and when
  // the pipeline stops.
  std::condition_variable changed;
  // The ring: set up by start_block_pipeline under the lock before any
  // block is handed in, then fixed in size. Block n lives in slot n % size.
  std::vector<Slot> slots;
  // Everything below is under the lock unless it says otherwise.
  // The first blocks of chains not yet taken: pushed by the main thread,
  // taken by workers.
  std::deque<uint64_t> chains;
  uint64_t submitted = 0;    // blocks handed in; written by the main thread
  uint64_t handed_back = 0;  // blocks handed to `done`; the main thread's alone
  uint64_t chain_count = 0;  // chains begun; the main thread's alone
  bool reading_ended = false;  // set by the main thread: no more blocks come
  bool stopping = false;       // set by the main thread as the pipeline stops
  bool failed = false;         // `done` returned 0; the main thread's alone
  // Each worker's encoder, given to it at its start; freed once the
  // workers are joined.
  std::vector<EncoderContext*> encoders;
  std::vector<std::thread> workers;  // the main thread's alone

  Slot& slot_of(uint64_t sequence) { return slots[sequence % slots.size()]; }
};

namespace {

// A worker: takes the oldest chain not yet taken and compresses its blocks
// in order on its own encoder, waiting for each to be read in, until the
// pipeline stops or no chain is left. Throws nothing (the encoder
// allocates nothing).
void run_worker(BlockPipeline& p, EncoderContext* encoder) noexcept {
  std::unique_lock<std::mutex> lock(p.mutex);
  for (;;) {
    p.changed.wait(lock, [&] { return p.stopping || !p.chains.empty() || p.reading_ended; });
    if (p.stopping || p.chains.empty()) return;
    uint64_t sequence = p.chains.front();
    p.chains.pop_front();
    const uint64_t chain = p.slot_of(sequence).chain;
    // Only the first chain can begin with a short block: it then sees the
    // window a fresh process starts with.
    if (sequence == 0) encoder_context_clear_window(encoder);
    for (;; ++sequence) {
      p.changed.wait(lock, [&] {
        return p.stopping || sequence < p.submitted || p.reading_ended;
      });
      if (p.stopping || sequence >= p.submitted) break;
      Slot& slot = p.slot_of(sequence);
      if (slot.chain != chain) break;  // the next chain begins here
      slot.state = SlotState::Working;
      lock.unlock();
      slot.block.packed_length =
          compress_block_with(encoder, slot.block.source, slot.block.length, slot.block.packed);
      lock.lock();
      slot.state = SlotState::Done;
      p.changed.notify_all();
    }
  }
}

// Hands the oldest finished block to `done`. Returns 0 when there was none
// in flight or `done` failed.
int hand_back_one(BlockPipeline& p, std::unique_lock<std::mutex>& lock,
                  const std::function<int(const PipelineBlock&)>& done) {
  if (p.handed_back == p.submitted) return 0;
  Slot& slot = p.slot_of(p.handed_back);
  p.changed.wait(lock, [&] { return slot.state == SlotState::Done; });
  lock.unlock();
  const int ok = done(slot.block);
  lock.lock();
  slot.state = SlotState::Free;
  ++p.handed_back;
  p.changed.notify_all();
  if (!ok) p.failed = true;
  return ok;
}

// Stops the workers (each finishes the block it is compressing and takes
// no other), joins them and frees everything, blocks in flight included.
void stop(BlockPipeline* p) {
  {
    std::lock_guard<std::mutex> lock(p->mutex);
    p->stopping = true;
  }
  p->changed.notify_all();
  for (std::thread& t : p->workers) t.join();
  for (EncoderContext* e : p->encoders) encoder_context_destroy(e);
  delete p;
}

}  // namespace

BlockPipelinePtr start_block_pipeline(int workers) {
  BlockPipelinePtr p(new (std::nothrow) BlockPipeline, stop);
  if (!p || workers < 1) return {nullptr, stop};
  // Each worker is an encoder and a thread to run it; the first that cannot
  // be had ends the count, and the job runs on the workers it has.
  try {
    p->encoders.reserve(static_cast<size_t>(workers));
    p->workers.reserve(static_cast<size_t>(workers));
  } catch (const std::bad_alloc&) {
    return {nullptr, stop};
  }
  BlockPipeline* raw = p.get();
  for (int i = 0; i < workers; ++i) {
    EncoderContext* e = encoder_context_create();
    if (e == nullptr) break;
    if (!start_one_thread(p->workers, [raw, e] { run_worker(*raw, e); })) {
      encoder_context_destroy(e);
      break;
    }
    p->encoders.push_back(e);  // within the reserved room
  }
  if (p->workers.empty()) return {nullptr, stop};
  // The ring, RING_SLOTS_PER_WORKER slots per running worker and one for
  // the block being read. Workers look at it only once a block is handed
  // in, so it is set up here, under the lock, while they wait.
  bool ring = false;
  {
    std::lock_guard<std::mutex> lock(p->mutex);
    ring = set_up_ring(p->slots, p->workers.size() * RING_SLOTS_PER_WORKER + 1, [](Slot& slot) {
      slot.source.reset(new (std::nothrow) uint8_t[MAX_BLOCK_SIZE]);
      slot.packed.reset(new (std::nothrow) uint8_t[COMPRESS_OUTPUT_SIZE]);
      return slot.source && slot.packed;
    });
  }
  if (!ring) return {nullptr, stop};
  return p;
}

uint8_t* next_block_source(BlockPipeline& p,
                           const std::function<int(const PipelineBlock&)>& done) {
  std::unique_lock<std::mutex> lock(p.mutex);
  while (p.submitted - p.handed_back == p.slots.size()) {
    if (!hand_back_one(p, lock, done)) return nullptr;
  }
  if (p.failed) return nullptr;
  return p.slot_of(p.submitted).source.get();
}

void submit_block(BlockPipeline& p, uint32_t length, uint64_t tag) {
  {
    std::lock_guard<std::mutex> lock(p.mutex);
    Slot& slot = p.slot_of(p.submitted);
    slot.block.source = slot.source.get();
    slot.block.length = length;
    slot.block.packed = slot.packed.get();
    slot.block.packed_length = 0;
    slot.block.tag = tag;
    // A long block owes nothing to the blocks before it: a chain begins.
    if (p.submitted == 0 || length >= ENCODER_INDEPENDENT_LENGTH) {
      slot.chain = p.chain_count++;
      p.chains.push_back(p.submitted);
    } else {
      slot.chain = p.chain_count - 1;
    }
    slot.state = SlotState::Submitted;
    ++p.submitted;
  }
  p.changed.notify_all();
}

int drain_block_pipeline(BlockPipeline& p,
                         const std::function<int(const PipelineBlock&)>& done) {
  // Workers wait for the next block of their chain or the end of reading;
  // neither is needed for the blocks already handed in to be done.
  std::unique_lock<std::mutex> lock(p.mutex);
  while (!p.failed && p.handed_back < p.submitted) {
    if (!hand_back_one(p, lock, done)) break;
  }
  return p.failed ? 0 : 1;
}

int finish_block_pipeline(BlockPipeline& p,
                          const std::function<int(const PipelineBlock&)>& done) {
  std::unique_lock<std::mutex> lock(p.mutex);
  p.reading_ended = true;
  p.changed.notify_all();
  while (!p.failed && p.handed_back < p.submitted) {
    if (!hand_back_one(p, lock, done)) break;
  }
  return p.failed ? 0 : 1;
}
