// Fuzzes the HDF reader with the block decoder behind it, and the listing
// report of every file the reader accepts.
//
// Input: one mode byte, then the file image. Mode bit 0 repairs the header
// before reading (data length set to the image's size, header checksum
// recomputed), and bit 1 recomputes every block checksum, so that mutated
// images get past those checks to the block walk and the decoder; with both
// bits clear the image is read exactly as given. The image sits in a heap
// block of exactly its size, so AddressSanitizer reports any read past it.
//
// An accepted file must be consistent with its image: both header checks
// passed, the blocks lie back to back from the end of the header to the end
// of the image, each holds exactly its block length of data, and a plain
// block's data is the bytes stored after its block header.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "codec/decoder_internal.h"
#include "hdf/byte_order.h"
#include "hdf/checksum.h"
#include "hdf/hdf.h"
#include "hdf/hdf_image.h"
#include "tarnpack/report.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/hdf_repair.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in{data, size};
  uint8_t mode = take_u8(in);
  uint32_t length = static_cast<uint32_t>(in.size);
  std::unique_ptr<uint8_t[]> image(new uint8_t[length]);
  if (length > 0) std::memcpy(image.get(), in.data, length);
  if (mode & 1) repair_header(image.get(), length);
  if (mode & 2) repair_block_checksums(image.get(), length);

  uint8_t window_before[WINDOW_SIZE];
  std::memcpy(window_before, default_window, WINDOW_SIZE);
  HdfImage file;
  file.file_name = "fuzz.hdf";
  int accepted = parse_hdf_image(file, image.get(), length);
  FUZZ_CHECK(accepted == 0 || accepted == 1, "parse_hdf_image returns 1 or 0");
  if (mode & 4) {
    uint8_t window_after[WINDOW_SIZE];
    std::memcpy(window_after, default_window, WINDOW_SIZE);
    std::memcpy(default_window, window_before, WINDOW_SIZE);
    HdfImage ahead;
    FUZZ_CHECK(parse_hdf_image(ahead, image.get(), length, 2) == accepted,
               "two threads accept what one accepts");
    FUZZ_CHECK(ahead.blocks.size() == file.blocks.size(), "two threads hand on as many blocks");
    for (size_t i = 0; i < file.blocks.size(); ++i) {
      const HdfImageBlock& a = ahead.blocks[i];
      const HdfImageBlock& b = file.blocks[i];
      FUZZ_CHECK(a.file_position == b.file_position && a.block_length == b.block_length &&
                     a.checksum_ok == b.checksum_ok && a.compressed == b.compressed &&
                     a.data == b.data,
                 "two threads hand on the same blocks with the same data");
    }
    FUZZ_CHECK(accepted == 0 || ahead.file_crc32 == file.file_crc32, "the same file CRC-32");
    FUZZ_CHECK(std::memcmp(window_after, default_window, WINDOW_SIZE) == 0,
               "two threads leave the window that one leaves");
  }
  if (accepted == 1) {
    const HdfHeader& h = file.header;
    FUZZ_CHECK(h.header_checksum_ok == 1 && h.length_ok == 1, "an accepted header passed both checks");
    FUZZ_CHECK(h.header_length == 12 || h.header_length == 18, "an accepted header is 12 or 18 long");
    uint64_t position = static_cast<uint64_t>(h.header_length) + 2;
    for (const HdfImageBlock& b : file.blocks) {
      FUZZ_CHECK(b.file_position == position, "blocks lie back to back");
      FUZZ_CHECK(b.next_offset >= 10 && position + b.next_offset + 2 <= length,
                 "an accepted block lies inside the image");
      FUZZ_CHECK(b.data.size() == static_cast<size_t>(b.block_length),
                 "an accepted block holds its block length of data");
      FUZZ_CHECK(b.compressed == block_reads_as_compressed(b.flag, b.next_offset, b.block_length),
                 "a block is expanded exactly when it reads as compressed");
      if (!b.compressed && b.block_length > 0) {
        FUZZ_CHECK(position + 12 + b.block_length <= length, "a plain block's copy lies inside the image");
        FUZZ_CHECK(std::memcmp(b.data.data(), image.get() + position + 12, b.block_length) == 0,
                   "a plain block's data is the bytes after its block header");
      }
      position += static_cast<uint64_t>(b.next_offset) + 2;
    }
    FUZZ_CHECK(position == length, "the blocks end where the image ends");
    std::string report;
    format_hdf_report(file, report);
    FUZZ_CHECK(report.compare(0, 20, "HDF Information File") == 0, "a report begins with its title");
  }
  release_hdf_blocks(file);
  return 0;
}
