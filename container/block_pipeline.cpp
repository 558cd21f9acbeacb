#include "container/block_pipeline.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "codec/codec.h"

namespace {

constexpr int RING_SLOTS_PER_WORKER = 3;

enum class SlotState { Empty, Filled, Working, Done };

struct Slot {
  std::vector<uint8_t> source;
  std::vector<uint8_t> packed;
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
  std::unique_ptr<BlockPipeline, void (*)(BlockPipeline*)> p(new BlockPipeline, stop);
  for (int i = 0; i < workers; ++i) {
    EncoderContext* e = encoder_context_create();
    if (e == nullptr) break;
    p->encoders.push_back(e);
  }
  if (p->encoders.empty()) return {nullptr, stop};
  // The ring is set up before any worker runs; each worker keeps up to
  // RING_SLOTS_PER_WORKER blocks in flight.
  p->slots.resize(p->encoders.size() * RING_SLOTS_PER_WORKER + 1);
  for (Slot& s : p->slots) {
    s.source.resize(MAX_BLOCK_SIZE);
    s.packed.resize(COMPRESS_OUTPUT_SIZE);
  }
  for (EncoderContext* e : p->encoders) {
    try {
      p->workers.emplace_back(run_worker, std::ref(*p), e);
    } catch (const std::system_error&) {
      break;  // the threads started so far do the work
    }
  }
  if (p->workers.empty()) return {nullptr, stop};
  return p;
}

uint8_t* next_block_source(BlockPipeline& p,
                           const std::function<int(const PipelineBlock&)>& done) {
  std::unique_lock<std::mutex> lock(p.mutex);
  while (p.submitted - p.handed_back == p.slots.size()) {
    if (!hand_back_one(p, lock, done)) return nullptr;
  }
  if (p.failed) return nullptr;
  return p.slot_of(p.submitted).source.data();
}

void submit_block(BlockPipeline& p, uint32_t length, uint64_t tag) {
  {
    std::lock_guard<std::mutex> lock(p.mutex);
    Slot& slot = p.slot_of(p.submitted);
    slot.sequence = p.submitted;
    slot.block.source = slot.source.data();
    slot.block.length = length;
    slot.block.packed = slot.packed.data();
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
