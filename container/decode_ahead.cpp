#include "container/decode_ahead.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "codec/codec.h"

namespace {

constexpr int SLOTS_PER_THREAD = 2;
// A block's next offset is at most 65535 and counts the ten header bytes
// after it; its block length is at most 65535.
constexpr uint32_t MAX_STORED = 0xFFFF - NEXT_OFFSET_BASE;
constexpr uint32_t MAX_EXPANDED = 0xFFFF;

enum class SlotState { Free, Waiting, Working, Done };

struct Slot {
  HdfBlock block;
  // Allocated once, not cleared: only the bytes a block uses are touched.
  std::unique_ptr<uint8_t[]> stored;
  std::unique_ptr<uint8_t[]> expanded;
  uint32_t stored_length = 0;
  SlotState state = SlotState::Free;
  int decoded_alone = 0;  // what decompress_block_ahead returned
};

}  // namespace

struct DecodeAhead {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Slot> slots;
  // Blocks are numbered in file order: [finished, submitted) are in
  // flight, and [claimed, submitted) of them not started yet. Blocks are
  // started in order, so a counter says which.
  uint64_t submitted = 0;
  uint64_t claimed = 0;
  uint64_t finished = 0;
  bool stopping = false;
  DecoderContext* own_decoder = nullptr;  // the main thread's
  std::vector<DecoderContext*> worker_decoders;
  std::vector<std::thread> workers;

  Slot& slot_of(uint64_t sequence) { return slots[sequence % slots.size()]; }
};

namespace {

// Expands the oldest block not started yet on `decoder`, without the lock.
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

void run_worker(DecodeAhead& p, DecoderContext* decoder) {
  std::unique_lock<std::mutex> lock(p.mutex);
  for (;;) {
    p.changed.wait(lock, [&] { return p.stopping || p.claimed < p.submitted; });
    if (p.stopping) return;
    expand_next(p, lock, decoder);
  }
}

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
  if (threads > MAX_DECODE_THREADS) threads = MAX_DECODE_THREADS;
  DecodeAheadPtr p(new (std::nothrow) DecodeAhead, stop);
  if (!p) return {nullptr, stop};
  p->own_decoder = decoder_context_create();
  if (p->own_decoder == nullptr) return {nullptr, stop};
  for (int i = 1; i < threads; ++i) {
    DecoderContext* d = decoder_context_create();
    if (d == nullptr) break;
    p->worker_decoders.push_back(d);
  }
  if (p->worker_decoders.empty()) return {nullptr, stop};
  // The ring is set up before any worker runs.
  p->slots.resize((p->worker_decoders.size() + 1) * SLOTS_PER_THREAD);
  for (Slot& s : p->slots) {
    s.stored.reset(new (std::nothrow) uint8_t[MAX_STORED]);
    s.expanded.reset(new (std::nothrow) uint8_t[MAX_EXPANDED]);
    if (!s.stored || !s.expanded) return {nullptr, stop};
  }
  for (DecoderContext* d : p->worker_decoders) {
    try {
      p->workers.emplace_back(run_worker, std::ref(*p), d);
    } catch (const std::system_error&) {
      break;  // the threads started so far do the work
    }
  }
  if (p->workers.empty()) return {nullptr, stop};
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
    slot.state = SlotState::Waiting;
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
