/*
 * Serves the expanded bytes of a file's blocks in any order through a four-slot
 * least-recently-used cache. A compressed block is first expanded alone on the object's own
 * decoder; the first block that fails that way triggers spill_in_order, which replays every
 * compressed block in file order on the shared decoder window and writes the wanted ones to a
 * temporary file, from which every later compressed request is read. expand_rest continues the
 * standalone pass until every payload has been expanded once. Plain and zero-length blocks are
 * copied from the stored bytes, and each failure records its block through fail().
 */
#include "tarnpack/expanded_blocks.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "fileio/paths.h"
#include "hdf/hdf.h"

namespace {

constexpr size_t SPILL_BUFFER = 256 * 1024;

ExpandStatus spill_failure(const OutputFile& out) {
  // A full disk gets its own status so the caller can report that the temporary folder has no
  // room.
  return out.failure == FileFailure::DiskFull ? ExpandStatus::SpillFull : ExpandStatus::SpillFailed;
}

}  // namespace

ExpandedBlocks::ExpandedBlocks(InputFile& in, const std::vector<StoredBlock>& blocks)
    : in_(in), blocks_(blocks), wanted_(blocks.size(), 0), expanded_(blocks.size(), 0) {
  decoder_ = decoder_context_create();
  // Construction fails by exception when no decoder can be made; the destructor frees it.
  if (decoder_ == nullptr) throw std::bad_alloc();
}

ExpandedBlocks::~ExpandedBlocks() {
  decoder_context_destroy(decoder_);
  close_input(spill_in_);
  abandon_output(spill_out_);
}

ExpandStatus ExpandedBlocks::fail(ExpandStatus status, uint32_t block) {
  failed_block_ = block;
  return status;
}

// Reads block `b`'s header and stored payload (and, for a plain block, the
// bytes its copy takes) into stored_.
bool ExpandedBlocks::read_stored(uint32_t b) {
  const StoredBlock& r = blocks_[b];
  // A short read counts as failure: the whole view must arrive.
  const size_t view = block_view_size(r.compressed != 0, r.next_offset, r.length);
  stored_.resize(view);
  return read_input_at(in_, r.offset, stored_.data(), view) == static_cast<long>(view);
}

// Expands every compressed block in file order from a cleared window, as
// list does, keeping the bytes of the wanted ones in the spill.
ExpandStatus ExpandedBlocks::spill_in_order() {
  spill_folder_ = temporary_folder();
  if (!open_output_in_directory(spill_out_, spill_folder_, OutputMode::Replace)) {
    return fail(spill_failure(spill_out_), 0);
  }
  spill_out_.buffer.resize(SPILL_BUFFER);
  spill_at_.assign(blocks_.size(), 0);
  // Sized for the largest block so any block's expansion fits.
  std::vector<uint8_t> out(LARGEST_BLOCK_LENGTH);
  uint64_t at = 0;
  // The window is cleared before the pass, as list starts, and again after it or on failure, so no
  // state is left for later calls.
  decoder_window_reset();
  for (uint32_t k = 0; k < blocks_.size(); ++k) {
    const StoredBlock& r = blocks_[k];
    // Plain and empty blocks are not in the spill; bytes() always reads them straight from the
    // file.
    if (!r.compressed || r.length == 0) continue;
    check_interrupted();
    if (!read_stored(k)) return fail(ExpandStatus::CannotRead, k);
    ++expansions_;
    if (!decompress_block(stored_.data() + BLOCK_HEADER_SIZE, r.next_offset - 10u, out.data(),
                          r.length)) {
      decoder_window_reset();
      return fail(ExpandStatus::Illegal, k);
    }
    expanded_[k] = 1;
    // Unwanted blocks are still expanded because later streams may reach back into them; only
    // their bytes are not written.
    if (!wanted_[k]) continue;
    if (!write_output(spill_out_, out.data(), r.length)) {
      return fail(spill_failure(spill_out_), k);
    }
    // Offsets are cumulative over wanted blocks only: wanted blocks of 3000 and 3100 bytes lie at
    // 0 and 3000.
    spill_at_[k] = at;
    at += r.length;
  }
  decoder_window_reset();
  // Read back through a handle of its own; it must be the file just made.
  suspend_output(spill_out_);
  // suspend_output can fail too, for example while flushing, so its failure is checked before
  // reading back.
  if (spill_out_.failure != FileFailure::None) return fail(spill_failure(spill_out_), 0);
  // The identity check makes sure the file opened for reading is the one just written.
  if (!open_input(spill_in_, spill_out_.temp_path) || !same_file(spill_in_.id, spill_out_.temp_id)) {
    return fail(ExpandStatus::SpillFailed, 0);
  }
  spilled_ = true;
  return ExpandStatus::Ok;
}

ExpandStatus ExpandedBlocks::bytes(uint32_t b, const uint8_t** data) {
  for (Cached& c : cache_) {
    if (c.valid && c.block == b) {
      c.used = ++clock_;
      *data = c.data.data();
      return ExpandStatus::Ok;
    }
  }
  // Victim: the first empty slot, otherwise the one with the smallest use stamp.
  Cached* slot = &cache_[0];
  for (Cached& c : cache_) {
    if (!c.valid) {
      slot = &c;
      break;
    }
    if (c.used < slot->used) slot = &c;
  }
  // Invalidated before refilling so a failure part way never leaves the slot labelled with its old
  // block.
  slot->valid = false;
  check_interrupted();  // each block is fetched once at a time: a point to stop at
  const StoredBlock& r = blocks_[b];
  // At least one byte, so a zero-length block still yields a usable pointer.
  slot->data.resize(std::max<size_t>(r.length, 1));
  if (!r.compressed || r.length == 0) {
    if (!read_stored(b)) return fail(ExpandStatus::CannotRead, b);
    std::memcpy(slot->data.data(), stored_.data() + BLOCK_HEADER_SIZE, r.length);
  } else {
    if (!spilled_) {
      if (!read_stored(b)) return fail(ExpandStatus::CannotRead, b);
      ++expansions_;
      // If the standalone expansion fails, the spill is made here and the spilled_ branch below
      // reads this block from it in the same call.
      if (decompress_block_ahead(decoder_, stored_.data() + BLOCK_HEADER_SIZE,
                                 r.next_offset - 10u, slot->data.data(), r.length)) {
        expanded_[b] = 1;
      } else {
        const ExpandStatus s = spill_in_order();
        if (s != ExpandStatus::Ok) return s;
      }
    }
    if (spilled_) {
      // A block not named through want() was never written to the spill.
      if (!wanted_[b]) return fail(ExpandStatus::SpillFailed, b);  // a caller's mistake
      if (read_input_at(spill_in_, spill_at_[b], slot->data.data(), r.length) !=
          static_cast<long>(r.length)) {
        return fail(ExpandStatus::SpillFailed, b);
      }
    }
  }
  slot->block = b;
  slot->valid = true;
  slot->used = ++clock_;
  *data = slot->data.data();
  return ExpandStatus::Ok;
}

ExpandStatus ExpandedBlocks::expand_rest() {
  std::vector<uint8_t> out;
  // The loop stops once a spill exists, since that pass already expanded every compressed block.
  for (uint32_t b = 0; b < blocks_.size() && !spilled_; ++b) {
    const StoredBlock& r = blocks_[b];
    if (expanded_[b] || !r.compressed || r.length == 0) continue;
    check_interrupted();
    if (!read_stored(b)) return fail(ExpandStatus::CannotRead, b);
    out.resize(r.length);
    ++expansions_;
    if (decompress_block_ahead(decoder_, stored_.data() + BLOCK_HEADER_SIZE, r.next_offset - 10u,
                               out.data(), r.length)) {
      expanded_[b] = 1;
      continue;
    }
    return spill_in_order();  // expands every block, this one included
  }
  return ExpandStatus::Ok;
}
