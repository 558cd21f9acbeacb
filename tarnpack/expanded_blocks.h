// The expanded bytes of an HDF file's blocks, asked for in any order (diff
// takes them in memory-address order), with the work linear in the bytes
// read and expanded whatever the file holds.
//
// A block is expanded on a decoder of its own as if it stood alone, which
// gives exactly its bytes in the file whenever its stream keeps within the
// block (Tarnpack's encoder writes nothing else). The first block whose
// stream reaches back into the blocks before it (or fails) turns the file
// over to one pass in file order from its start, as list expands it: every
// compressed block is expanded once, and the bytes of the blocks that will
// be asked for are kept in a spill, a temporary file in the temporary
// folder, from which they are read from then on. So no block is expanded
// more than twice, and a stream that reaches back never makes the work grow
// with the square of the blocks.
//
// Memory: a few bytes per block and four expanded blocks; the spill takes
// disk space for the blocks asked for, and a full disk is its own failure.
#ifndef TARNPACK_EXPANDED_BLOCKS_H_
#define TARNPACK_EXPANDED_BLOCKS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "codec/codec.h"
#include "fileio/file_policy.h"

// One block of a file, as much as reading and comparing it needs.
struct StoredBlock {
  uint64_t offset = 0;  // of its first byte in the file
  uint32_t position = 0;
  uint16_t length = 0;
  uint16_t next_offset = 0;
  uint8_t type = 0;
  uint8_t flag = 0;
  uint8_t compressed = 0;
  uint8_t checksum_ok = 1;
};

enum class ExpandStatus {
  Ok,
  CannotRead,   // the file could not be read
  Illegal,      // a payload cannot be expanded: the file fails as list fails it
  SpillFull,    // the temporary folder has no room for the spill
  SpillFailed,  // the spill could not be made, written or read back
};

class ExpandedBlocks {
 public:
  // `in` and `blocks` (in file order) must outlive this object.
  ExpandedBlocks(InputFile& in, const std::vector<StoredBlock>& blocks);
  ~ExpandedBlocks();
  ExpandedBlocks(const ExpandedBlocks&) = delete;
  ExpandedBlocks& operator=(const ExpandedBlocks&) = delete;

  // Block `b` will be asked for: its bytes go into the spill should one be
  // made. Every block asked for must be named before the first request.
  void want(uint32_t b) { wanted_[b] = 1; }

  // Points `data` at the block's block-length expanded bytes, valid until
  // the fifth request after this one.
  ExpandStatus bytes(uint32_t b, const uint8_t** data);

  // Expands, in file order, every block not expanded yet, so that a payload
  // that cannot be expanded fails the file as it fails list.
  ExpandStatus expand_rest();

  // After a failure: the block that failed (Illegal), and the folder of
  // the spill (SpillFull, SpillFailed).
  uint32_t failed_block() const { return failed_block_; }
  const std::string& spill_folder() const { return spill_folder_; }

  // What it cost: blocks expanded (each call of a decoder), and whether the
  // file was expanded in order into a spill.
  uint64_t expansions() const { return expansions_; }
  bool spilled() const { return spilled_; }

 private:
  struct Cached {
    uint32_t block = 0;
    uint64_t used = 0;
    bool valid = false;
    std::vector<uint8_t> data;
  };
  static constexpr size_t CACHED_BLOCKS = 4;

  bool read_stored(uint32_t b);
  ExpandStatus spill_in_order();
  ExpandStatus fail(ExpandStatus status, uint32_t block);

  InputFile& in_;
  const std::vector<StoredBlock>& blocks_;
  std::vector<uint8_t> wanted_;
  std::vector<uint8_t> expanded_;
  std::vector<uint8_t> stored_;
  DecoderContext* decoder_ = nullptr;
  Cached cache_[CACHED_BLOCKS];
  uint64_t clock_ = 0;
  // The spill: where each wanted compressed block's bytes lie in it.
  bool spilled_ = false;
  std::vector<uint64_t> spill_at_;
  OutputFile spill_out_;
  InputFile spill_in_;
  std::string spill_folder_;
  uint32_t failed_block_ = 0;
  uint64_t expansions_ = 0;
};

#endif  // TARNPACK_EXPANDED_BLOCKS_H_
