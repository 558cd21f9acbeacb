// Repack: a new HDF file from the raw block image files of the current
// directory, laid out like the file they were unpacked from, keeping every
// block the user did not change byte for byte.
//
// The old file gives the header (model type, header length, system ids)
// and the sequence of blocks: type, memory position, length, flag, plain or
// compressed. Which raw file and offset hold each block's bytes comes from
// the run plan that unpack names its files by (run_plan.h). For each block
// of the old file, in order:
//   - kept: its bytes in the raw file are those it expands to in the old
//     file, its checksum matches, and its stored payload still expands to
//     them at its place in the new file, read in order as list reads it
//     (the decoder's window holds every earlier compressed block of the new
//     file; a plain block whose copy reaches into the next block's header
//     needs that header unchanged). Its header, payload and checksum are
//     copied unchanged.
//   - stored again: otherwise, from the raw file's bytes, the way the old
//     file stored it (through the encoder when it read as compressed, with
//     its flag), where the encoder's result would not read back as
//     compressed under that flag, plain as compress stores it.
// A run whose raw file grew gets further blocks after its last one, of the
// run's largest block length (at most MAX_BLOCK_SIZE), flag and kind; one
// that shrank loses the blocks past its new end and its last block is cut
// short; an emptied raw file drops its run.
//
// The old file is read three times at most: its block headers (the plan),
// its runs' bytes when two runs of one type, position and size must be told
// apart, and then block by block for the new file. It must not change in
// between (its CRC-32 is compared). Memory stays bounded whatever the files
// hold: a few block buffers, the encoder pipeline, and one record per run.
#ifndef TARNPACK_REPACK_H_
#define TARNPACK_REPACK_H_

#include <cstdint>
#include <string>
#include <vector>

#include "hdf/hdf.h"
#include "fileio/file_policy.h"

enum class RepackStatus {
  Ok,
  CannotOpenOld,       // the old file cannot be opened or read
  Illegal,             // the old file fails the checks of list
  OldChanged,          // the old file changed while it was read
  MissingRaw,          // a run's raw file is not in the directory (file_name)
  ExtraRaw,            // a raw file has no run in the old file (file_name)
  CannotReadRaw,       // a raw file cannot be read, or changed while read (file_name)
  PastMemoryEnd,       // a raw file grew past memory position ffffffff (file_name)
  TooLarge,            // the new file would be larger than a 32-bit length describes
  EncoderUnavailable,  // the encoder's work memory cannot be obtained
  AlreadyExists,       // the target exists (or appeared meanwhile)
  CannotWrite,         // the new file cannot be written
};

// A raw file whose length differs from its run's in the old file.
struct RunLengthChange {
  std::string name;
  uint64_t old_size = 0;
  uint64_t new_size = 0;
};

struct RepackResult {
  RepackStatus status = RepackStatus::Ok;
  std::string file_name;
  uint64_t kept = 0;          // blocks copied from the old file unchanged
  uint64_t stored_again = 0;  // blocks of the old file stored again from the raw bytes
  uint64_t added = 0;         // blocks for bytes that grown raw files added
  uint64_t left_out = 0;      // blocks of the old file past the end of shrunk raw files
  uint64_t checksum_errors = 0;  // blocks of the old file failing their checksum
  // The old header's block count as stored, and the blocks the file holds.
  uint32_t stored_block_count = 0;
  uint64_t true_block_count = 0;
  std::vector<RunLengthChange> changed;  // in the order of the runs' files
};

// Builds `file.file_name` (created only where no file of that name exists)
// from the raw files of the current directory, laid out like `old_name`,
// with `threads` encoder threads for the blocks stored again (1: on the
// caller's thread; the bytes are the same). Fills `file`'s header and
// CRC-32. Nothing of the target name is left on any failure. On Ok,
// `written` is the new file, open for reading.
// Shared state: uses the process-wide decoder (its window is reset first)
// and the checksum states.
RepackResult run_repack(const std::string& old_name, HdfFile& file, int threads,
                        InputFile& written);

#endif  // TARNPACK_REPACK_H_
