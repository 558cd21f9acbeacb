// Pack and compress: build a new HDF file from the raw block image files of
// the current directory.
//
// Which images go in: without selections every image whose block type is
// above 0, by ascending block type and memory position; with selections
// exactly the images they name, in command-line order, each with the flag
// and max. block size of its selection. Each image is cut into blocks of at
// most its max. block size (32758 by default); each block is stored plain or
// compressed, checksummed and appended; then the header is filled, the file
// serialised, its CRC-32 taken, and the file written at once.
#ifndef CONTAINER_PACK_H_
#define CONTAINER_PACK_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "container/hdf.h"
#include "container/options.h"

struct RawImage {
  int32_t block_type = 0;        // from the file name, 0..255
  uint32_t memory_position = 0;  // from the file name
  int32_t flag = 0;              // -1 auto, else 0..255; set before packing
  int32_t max_block_size = 0;    // 1..32758; set before packing
  size_t size = 0;
  std::vector<uint8_t> data;
  std::string file_name;
};

// Reads a raw block image file name with the pattern "hdfbin-%d-%x.raw": the
// name begins with the lower-case "hdfbin-", a decimal block type, a dash
// and a hexadecimal memory position; what follows the position is not
// examined. Returns 1 and sets both numbers when the name counts; a block
// type outside 0..255 or a position above 32 bits does not count.
int scan_raw_file_name(const std::string& name, int32_t* block_type, uint32_t* memory_position);

// Reads every raw block image file of the current directory into `images`
// (cleared first, grows as needed) and sorts them. Returns 1 on success; 0
// when a file that counts cannot be read, with its name in `failed_name`.
int scan_raw_files(std::vector<RawImage>& images, std::string& failed_name);

// The order of raw images: by block type, then by memory position, both as
// plain numbers. A selection without a position compares by type only.
int compare_raw_images(const RawImage& a, const RawImage& b);
int compare_raw_images(const BlockSelection& a, const RawImage& b);

// Binary search of the sorted `images` for the image that `selection` names;
// the index found, or -1. Where a selection without a position matches
// several images of its type, the search decides which one.
long find_raw_image(const BlockSelection& selection, const std::vector<RawImage>& images);

// Cuts `image` into blocks and appends them to `file`. With `compress` each
// block's payload goes through the encoder; a block that does not compress,
// or whose compressed payload the reader would take for plain under the
// block's flag, is stored plain instead, and a block stored plain never
// carries the flag 0x80 that it did not ask for. Returns 1.
int pack_raw_image(HdfFile& file, const RawImage& image, int compress);

// Computes the header checksum from the header fields (stored in `file`).
uint16_t compute_header_checksum(HdfFile& file);

// The bytes of the whole file: header, then every block in chain order.
std::vector<uint8_t> serialize_hdf(const HdfFile& file);

// Writes the bytes serialize_hdf gives to `file.file_name` (through a
// temporary file, without building them in memory) and sets
// `file.file_crc32` to their CRC-32, also when the write fails. Returns 1 on
// success, 0 when the file could not be written completely (the name is then
// left as it was).
int write_hdf_file(HdfFile& file);

enum class PackStatus {
  Ok,
  NoRawFiles,         // no raw block image file in the directory
  SelectionNotFound,  // a selection names no raw image
  CannotReadRaw,      // a raw file could not be read (name in file_name)
  EncoderUnavailable, // the encoder's work memory cannot be obtained
  TooLarge,           // more than a 32-bit data length can describe
  CannotWrite,        // the HDF file could not be written
};

struct PackResult {
  PackStatus status = PackStatus::Ok;
  std::string file_name;
};

// The whole command: scan, select, pack, serialise and write `file.file_name`
// (the caller has checked that it does not exist). On success `file` holds
// the new file's header, CRC-32 and blocks for the listing report. Nothing is
// written on any failure.
PackResult run_pack(HdfFile& file, const ToolOptions& options, int compress);

#endif  // CONTAINER_PACK_H_
