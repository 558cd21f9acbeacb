// Expanding the compressed blocks of an HDF file on several threads while
// the reader hands them on in file order, with exactly the bytes that
// expanding them one after another gives.
//
// Each block is expanded as if it stood alone, on a decoder of its own
// (decompress_block_ahead in codec/codec.h). The main thread takes the
// blocks back in file order: a block that decoded on its own is laid over
// the process-wide decoder's window, and a block whose stream reached
// before its start, or failed, is expanded again there and then with
// decompress_block, on the window the order leaves. Worker threads take the
// oldest block not yet started; the main thread, when the block it waits
// for is still being expanded, takes the next one itself instead of idling.
//
// Every slot holds one block's stored payload and its expanded bytes, and
// at most two slots per thread are in flight, so memory does not grow with
// the file or with what its blocks claim.
//
// Threads: every call below is the main thread's (the one that started the
// engine); a DecodeAhead is not to be used from any other. Workers touch
// only the slots they take and the codec's contexts, and never throw: only
// the main thread does (in its visitor), and the engine's owner then
// destroys it as it unwinds. The process-wide decoder window is the main
// thread's alone.
#ifndef HDF_DECODE_AHEAD_H_
#define HDF_DECODE_AHEAD_H_

#include <cstdint>
#include <memory>

#include "hdf/hdf.h"

struct DecodeAhead;
// Destroying the engine stops it: a worker finishes the block it is
// expanding, takes no other, and is joined before the engine's memory goes;
// blocks handed in and not yet finished are dropped. The owner (the
// DecodeAheadPtr) thus joins every worker, on every way out of the reader.
using DecodeAheadPtr = std::unique_ptr<DecodeAhead, void (*)(DecodeAhead*)>;

// Expands on `threads` threads, the caller's among them (the program
// decides how many), or on fewer when no more threads, decoders or slots
// can be had. Returns null when `threads` is below 2 or not one more
// thread, decoder or slot can be had; the caller then expands in order
// itself.
DecodeAheadPtr start_decode_ahead(int threads);

// Whether every slot is in flight; whether none is.
bool decode_ahead_full(const DecodeAhead& ahead);
bool decode_ahead_empty(const DecodeAhead& ahead);

// Hands in a compressed block of block length 1 or more, whose `stored`
// payload bytes are at `payload`. They are copied: the caller's buffer may
// change as soon as this returns. REQUIRES: not full.
void decode_ahead_submit(DecodeAhead& ahead, const HdfBlock& block, const uint8_t* payload,
                         uint32_t stored);

// Waits for the oldest block in flight and finishes it in file order.
// Returns its expanded bytes (block length of them, valid until
// decode_ahead_release_oldest) and sets `*block` to its fields; returns
// null when the block cannot be expanded (the file is then rejected).
// REQUIRES: not empty.
const uint8_t* decode_ahead_finish_oldest(DecodeAhead& ahead, const HdfBlock** block);

// Frees the slot of the block decode_ahead_finish_oldest handed out.
void decode_ahead_release_oldest(DecodeAhead& ahead);

#endif  // HDF_DECODE_AHEAD_H_
