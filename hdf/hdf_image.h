// An HDF file read whole into memory, every block kept with its expanded
// bytes: for tests and fuzzers, which compare blocks at will. Tarnpack itself never holds a file so; it streams
// (read_hdf in hdf_reader.h), and this library is not linked into it.
#ifndef HDF_HDF_IMAGE_H_
#define HDF_HDF_IMAGE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "hdf/hdf.h"

// A block with its expanded payload (block length bytes).
struct HdfImageBlock : HdfBlock {
  std::vector<uint8_t> data;
};

// A file with every block in chain order.
struct HdfImage : HdfFile {
  std::vector<HdfImageBlock> blocks;
};

// read_hdf over a whole file image in memory, keeping every block with its
// expanded data in `file.blocks`; the same checks, the same process-wide
// decoder window, and `threads` as there. Returns 1 if the file is
// accepted, 0 if not (the blocks read before the failure stay).
int parse_hdf_image(HdfImage& file, const uint8_t* image, uint32_t length, int threads = 1);

// Releases every block and its data.
void release_hdf_blocks(HdfImage& file);

#endif  // HDF_HDF_IMAGE_H_
