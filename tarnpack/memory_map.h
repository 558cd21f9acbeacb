// The memory map of an HDF file: what each block puts where in the
// receiver's memory, gathered into the runs that unpack would write, and,
// drawn against another file, what differs. The page draws it
// (map_page.h, over the axis of map_axis.h); map_json.h writes it for
// scripts.
//
// Memory stays bounded whatever the file claims: the first
// MAX_LISTED_BLOCKS blocks are kept (for the JSON file), and past
// MAX_KEPT_RUNS further runs of a lane are gathered into its last drawn
// run, which then counts them. The page stays one a browser opens at once:
// a file of up to MAX_PAGE_BLOCKS blocks gets each block drawn and in the
// table; a larger one gets its runs drawn and listed, and its blocks with a
// checksum error drawn and listed apart.
#ifndef TARNPACK_MEMORY_MAP_H_
#define TARNPACK_MEMORY_MAP_H_

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "hdf/hdf.h"
#include "hdf/hdf_layout.h"
#include "tarnpack/hdf_diff.h"

constexpr size_t MAX_LISTED_BLOCKS = 100000;
constexpr size_t MAX_PAGE_BLOCKS = 10000;
constexpr size_t MAX_KEPT_RUNS = 20000;

struct MapBlock {
  uint64_t number = 0;  // from 1, in file order
  uint64_t file_position = 0;
  int32_t block_type = 0;
  int32_t flag = 0;
  uint32_t block_length = 0;
  uint32_t memory_position = 0;
  uint32_t stored = 0;  // stored payload bytes: next offset - 10
  uint16_t checksum = 0;
  bool checksum_ok = true;
  bool compressed = false;
  size_t run = 0;  // index into MemoryMap::runs
};

// A run of blocks of one type, each beginning where the one before ended,
// as unpack gathers it; or, past MAX_KEPT_RUNS, several runs of a lane
// gathered into one (`runs` above 1).
struct MapRun {
  int32_t block_type = 0;
  uint64_t start = 0;
  uint64_t end = 0;  // start + bytes; up to 2^32 + 65535
  uint64_t first_block = 0;
  uint64_t blocks = 0;
  uint64_t stored = 0;
  uint64_t checksum_errors = 0;
  uint64_t runs = 1;
  std::string raw_file;  // the name unpack gives the run (empty when gathered)
};

struct MemoryMap {
  HdfFile file;  // header fields, name and CRC-32
  uint64_t file_size = 0;
  HdfLayoutResult layout;  // blocks found, checksum errors, where the file fails
  std::string failure_reason;  // why it fails, as the page and JSON file say it
  bool expanded = false;   // every compressed payload was expanded as a check
  std::vector<MapBlock> blocks;  // the first MAX_LISTED_BLOCKS
  std::vector<MapBlock> bad_blocks;  // the first MAX_PAGE_BLOCKS with a checksum error
  std::vector<MapRun> runs;      // in the order they begin in the file
  uint64_t runs_total = 0;
  // Set by map_add_comparison when the map is drawn against another file:
  // the comparison of that file (old) with this one (new).
  bool compared = false;
  std::string other_name;
  std::vector<HeaderDifference> header_differences;
  std::vector<DiffRange> ranges;  // the first MAX_DRAWN_RANGES, drawn in their lanes
  uint64_t ranges_total = 0;
  // How the two files are packed differently, in diff's words: block
  // sizes, plain or compressed, flags, order.
  std::vector<PackingDifference> packing_differences;

  // Building: the run each lane's next block may continue, and how many
  // runs began at each (type, position), for unpack's numbered names.
  std::map<int32_t, std::pair<size_t, uint64_t>> current;  // run, where it ends
  std::map<std::pair<int32_t, uint64_t>, int> names_taken;
};

// Adds the next block of the file, in file order.
void map_add_block(MemoryMap& map, const HdfBlock& block);

// Reads the file `source` delivers into `map` (whose file name is set) and
// returns the walk's result, also kept in map.layout.
HdfLayoutResult build_memory_map(MemoryMap& map, const HdfSource& source, bool expand);

// Adds to `map` what differs between the file `other_name` and the map's
// file, as diff_hdf_files(other_name, map's file) found it.
void map_add_comparison(MemoryMap& map, const DiffResult& diff, const std::string& other_name);

#endif  // TARNPACK_MEMORY_MAP_H_
