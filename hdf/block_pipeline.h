// Compressing the blocks of a pack job on several threads, with exactly the
// bytes that compressing them one after another gives.
//
// A call of the encoder depends on the calls before it only through the
// window bytes past the end of its own input; a call of
// ENCODER_INDEPENDENT_LENGTH bytes or more depends on none of them and
// leaves a window that depends on its own input alone (codec/codec.h). So
// the blocks fall into chains: each chain begins at such a long block (the
// first chain at the job's first block, on a window as the process starts
// with it) and takes the short blocks after it. A chain is compressed in
// order on one encoder; different chains run on different threads at once.
//
// The main thread reads the blocks into a ring of slots and writes the
// finished ones out in file order; at most RING_SLOTS_PER_WORKER slots per
// worker are in flight, so memory does not grow with the job.
//
// Threads: every call below is the main thread's (the one that started the
// pipeline), and `done` runs on it, in file order; a BlockPipeline is not
// to be used from any other. Workers touch only the slots of the chain they
// took and their own encoder, and never throw: only the main thread does
// (in `done` or its own reading), and the pipeline's owner then destroys it
// as it unwinds.
#ifndef HDF_BLOCK_PIPELINE_H_
#define HDF_BLOCK_PIPELINE_H_

#include <cstdint>
#include <functional>
#include <memory>

struct BlockPipeline;
// Destroying the pipeline stops it: a worker finishes the block it is
// compressing, takes no other, and is joined before the pipeline's memory
// goes; blocks handed in and not yet handed back are dropped. The owner
// (the BlockPipelinePtr) thus joins every worker, on every way out of the
// job.
using BlockPipelinePtr = std::unique_ptr<BlockPipeline, void (*)(BlockPipeline*)>;

// One block to compress: its source bytes, and where its result goes.
struct PipelineBlock {
  const uint8_t* source = nullptr;  // valid until the block is handed back
  uint32_t length = 0;
  uint8_t* packed = nullptr;  // COMPRESS_OUTPUT_SIZE bytes
  uint32_t packed_length = 0;  // what compress_block returned
  uint64_t tag = 0;            // the caller's, handed back unchanged
};

// Compresses on `workers` encoder threads besides the caller's
// (the program decides how many), or on fewer when no more threads,
// encoders or slots can be had. Returns null when not one worker with its
// encoder, thread and a slot can be had; the caller then compresses in
// order itself.
BlockPipelinePtr start_block_pipeline(int workers);

// The slot for the next block: fill its source (up to MAX_BLOCK_SIZE bytes)
// and hand it in with submit_block. Waits, handing finished blocks to
// `done` in order, while every slot is in flight. Returns null once `done`
// has returned 0 (here or in an earlier call): the job then ends.
uint8_t* next_block_source(BlockPipeline& pipeline,
                           const std::function<int(const PipelineBlock&)>& done);

// Hands in the block whose source next_block_source gave, `length` bytes.
void submit_block(BlockPipeline& pipeline, uint32_t length, uint64_t tag);

// Waits for every block handed in so far and hands each to `done`, in
// order; the pipeline then takes further blocks as before, with the same
// bytes as if it had not waited. For a caller that must see the results
// before it can decide what comes next. Returns 1, or 0 once `done` has
// returned 0 (here or before).
int drain_block_pipeline(BlockPipeline& pipeline,
                         const std::function<int(const PipelineBlock&)>& done);

// Waits for every block handed in and hands each to `done`, in order.
// `done` returning 0 stops the handing (the rest are dropped). Returns 1,
// or 0 when `done` returned 0.
int finish_block_pipeline(BlockPipeline& pipeline,
                          const std::function<int(const PipelineBlock&)>& done);

#endif  // HDF_BLOCK_PIPELINE_H_
