// Pack and compress: build a new HDF file from the raw block image files of
// the current directory.
//
// Which images go in: without selections every image whose block type is
// above 0, by ascending block type and memory position; with selections
// exactly the images they name, in command-line order, each with the flag
// and max. block size of its selection. Each image is cut into blocks of at
// most its max. block size (32758 by default); each block is stored plain or
// compressed, checksummed and written out at once. The header, which needs
// the block count and the data length, is written last, at its place.
//
// The sizes of the images come from the directory listing, so a set that no
// HDF file can hold, or an image that would run past the last memory
// position (ffffffff) and wrap round to 0, is refused before anything is
// read. Each image is read
// in pieces of one block, so memory does not grow with the images.
#ifndef TARNPACK_PACK_H_
#define TARNPACK_PACK_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "hdf/hdf.h"
#include "tarnpack/options.h"
#include "fileio/file_policy.h"

// One raw block image file of the directory.
struct RawImage {
  int32_t block_type = 0;        // from the file name, 0..255
  uint32_t memory_position = 0;  // from the file name
  uint64_t size = 0;             // as the directory listing gives it
  std::string file_name;
};

// Lists the raw block image files of the current directory into `images`
// (cleared first) and sorts them. An unreadable directory holds none.
void scan_raw_files(std::vector<RawImage>& images);

// The order of raw images: by block type, then by memory position, both as
// plain numbers. A selection without a position compares by type only.
int compare_raw_images(const RawImage& a, const RawImage& b);
int compare_raw_images(const BlockSelection& a, const RawImage& b);

// Binary search of the sorted `images` for the image that `selection` names;
// the index found, or -1. Where a selection without a position matches
// several images of its type, the search decides which one.
long find_raw_image(const BlockSelection& selection, const std::vector<RawImage>& images);

enum class PackStatus {
  Ok,
  NoRawFiles,          // no raw block image file in the directory
  SelectionNotFound,   // a selection names no raw image
  CannotReadRaw,       // a raw file could not be read (name in file_name)
  EncoderUnavailable,  // the encoder's work memory cannot be obtained
  TooLarge,            // more than a 32-bit data length can describe
  PastMemoryEnd,       // an image would run past position ffffffff (name in file_name)
  AlreadyExists,       // the target appeared while packing (another job's file)
  CannotWrite,         // the HDF file could not be written
  CannotWriteReport,   // the file was written; its report could not be
  ReportWouldReplace,  // the file was written; its report would replace it
};

// A raw image of a block type that a -t item names, which no item packed.
struct ImageLeftOut {
  std::string file_name;
  int32_t block_type = 0;
  uint32_t memory_position = 0;
  // Another image of the same type and position (the packed one, if one
  // is), so that no -t item can name this one alone; "" when there is none.
  std::string same_place;
};

struct PackResult {
  PackStatus status = PackStatus::Ok;
  std::string file_name;
  long type0_left_out = 0;  // images of block type 0 left out for want of a -t
  std::vector<ImageLeftOut> left_out{};  // by block type and memory position
};

// Writes the new file `file.file_name` (created only where no file of that
// name exists) and fills `file`'s header and CRC-32. Nothing of the target
// name is left on any failure. On Ok, `written` is the new file, open for
// reading. Compress runs `threads` encoder threads when it is above 1
// (block_pipeline.h); pack, and compress on 1, work on the caller's thread.
PackResult run_pack(HdfFile& file, const ToolOptions& options, int compress, int threads,
                    InputFile& written);

// Writes the listing report of the file run_pack has just written, walking
// its block headers. `compress` tells the blocks that went through the
// encoder. Returns Ok, CannotWriteReport or ReportWouldReplace.
PackResult write_pack_report(const HdfFile& file, InputFile& written, int compress);

#endif  // TARNPACK_PACK_H_
