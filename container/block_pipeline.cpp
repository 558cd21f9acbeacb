#include "container/block_pipeline.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "codec/codec.h"
#include "container/job_threads.h"

namespace {

constexpr int RING_SLOTS_PER_WORKER = 3;

enum class SlotState { Empty, Filled, Working, Done };

struct Slot {
  // Allocated once, not cleared: only the bytes a block uses are touched.
  std::unique_ptr<uint8_t[]> source;  // MAX_BLOCK_SIZE bytes
  std::unique_ptr<uint8_t[]> packed;  // COMPRESS_OUTPUT_SIZE bytes
  SlotState state = SlotState::Empty;
  uint64_t sequence = 0;  // which block the slot holds
  uint64_t chain = 0;     // the chain that block belongs to
  PipelineBlock block;
};

}  // namespace

struct BlockPipeline {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Slot> slots;
  std::deque<uint64_t> chains;  // first blocks of chains not yet taken
  uint64_t submitted = 0;       // blocks handed in
  uint64_t handed_back = 0;     // blocks handed to `done`
  uint64_t chain_count = 0;
  bool reading_ended = false;
  bool stopping = false;
  bool failed = false;
  std::vector<EncoderContext*> encoders;
  std::vector<std::thread> workers;

  Slot& slot_of(uint64_t sequence) { return slots[sequence % slots.size()]; }
};

namespace {

// A worker: takes the oldest chain not yet taken and compresses its blocks
// in order on its own encoder, waiting for each to be read in.
void run_worker(BlockPipeline& p, EncoderContext* encoder) {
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
  slot.state = SlotState::Empty;
  ++p.handed_back;
  p.changed.notify_all();
  if (!ok) p.failed = true;
  return ok;
}

// Gives `slots` up to `count` slots with their buffers. Short of memory it
// keeps the slots it could fill: one is enough to go on, on fewer blocks at
// once. Returns false when not even one can be had.
bool set_up_ring(std::vector<Slot>& slots, size_t count) {
  try {
    slots.reserve(count);
  } catch (const std::bad_alloc&) {
    return false;
  }
  while (slots.size() < count) {
    Slot s;
    s.source.reset(new (std::nothrow) uint8_t[MAX_BLOCK_SIZE]);
    s.packed.reset(new (std::nothrow) uint8_t[COMPRESS_OUTPUT_SIZE]);
    if (!s.source || !s.packed) break;
    slots.push_back(std::move(s));  // within the reserved room
  }
  return !slots.empty();
}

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

std::unique_ptr<BlockPipeline, void (*)(BlockPipeline*)> start_block_pipeline(int workers) {
  std::unique_ptr<BlockPipeline, void (*)(BlockPipeline*)> p(new (std::nothrow) BlockPipeline,
                                                             stop);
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
    ring = set_up_ring(p->slots, p->workers.size() * RING_SLOTS_PER_WORKER + 1);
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
    slot.sequence = p.submitted;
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
    slot.state = SlotState::Filled;
    ++p.submitted;
  }
  p.changed.notify_all();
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
