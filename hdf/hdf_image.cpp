/*
 * Runs read_hdf over a whole image held in memory and keeps a copy of each block's fields and
 * expanded bytes in file.blocks, which release_hdf_blocks frees.
 */
#include "hdf/hdf_image.h"

#include <cstring>

#include "hdf/hdf_reader.h"

int parse_hdf_image(HdfImage& file, const uint8_t* image, uint32_t length, int threads) {
  size_t offset = 0;
  HdfSource source;
  source.length = length;
  source.read = [&](uint8_t* data, size_t n) -> long {
    // Each request is clamped to the bytes left, so a read at the end yields 0 and never runs past
    // the image.
    if (n > length - offset) n = length - offset;
    if (n != 0) std::memcpy(data, image + offset, n);
    offset += n;
    return static_cast<long>(n);
  };
  HdfVisitor visit;
  visit.block = [&](const HdfBlock& block, const uint8_t* data) {
    HdfImageBlock kept;
    static_cast<HdfBlock&>(kept) = block;
    // The visitor's data is valid only during the call, so its block length bytes are copied.
    kept.data.assign(data, data + block.block_length);
    file.blocks.push_back(std::move(kept));
    return 1;
  };
  return read_hdf(file, source, visit, threads) == HdfReadStatus::Ok ? 1 : 0;
}

void release_hdf_blocks(HdfImage& file) {
  file.blocks.clear();
  file.blocks.shrink_to_fit();
}
