/*
 * Rebuilds raw block images from the blocks of a parsed HDF file: collect_runs joins the blocks of
 * one type whose memory positions follow on from each other into runs, and write_raw_files writes
 * each run to a file named after its type and start position. run_unpack drives both for each
 * selection, or for every type 0..255 when there are none. One RawFileNames set is shared across
 * all selections, so a name already written is reused only for identical bytes; otherwise the run
 * gets a numbered name.
 */
#include "container/unpack.h"

#include <cstdio>

#include "container/file_io.h"
#include "container/large_pages.h"

// With a position, runs start at the first block of that type and position, and at most the run
// beginning there is kept; returns 0 when no block matches. Blocks of other types in between are
// skipped and do not break a run. Example: type-1 blocks at 0x0 (0x100 bytes) and 0x100 (0x80
// bytes) give one run from 0x0 with size 0x180.
size_t collect_runs(const HdfFile& file, int32_t block_type, int64_t position,
                    std::vector<ImageRun>& runs) {
  runs.clear();
  size_t first = 0;
  if (position != -1) {
    while (first < file.blocks.size() &&
           !(file.blocks[first].block_type == block_type &&
             file.blocks[first].memory_position == static_cast<uint32_t>(position))) {
      ++first;
    }
    if (first == file.blocks.size()) return 0;
  }
  // `current` is the run that the next block of the type may continue.
  ImageRun* current = nullptr;
  for (size_t i = first; i < file.blocks.size(); ++i) {
    const HdfBlock& block = file.blocks[i];
    if (block.block_type != block_type) continue;
    if (current == nullptr || current->end_position != block.memory_position) {
      // With a position, a block that does not continue the run and starts elsewhere ends the
      // search; one starting at the same position opens another run.
      if (position != -1 && block.memory_position != static_cast<uint32_t>(position)) break;
      runs.emplace_back();
      // `current` is taken afresh after each emplace_back, because growing `runs` may move the
      // runs already in it.
      current = &runs.back();
      current->used = 1;
      current->block_type = block_type;
      current->start_position = block.memory_position;
      current->end_position = block.memory_position;
      // Size the run's buffer once: the blocks of this type that continue
      // it, up to the first one that does not. Growing it block by block
      // would copy it over and over and briefly hold it twice.
      size_t run_bytes = 0;
      uint32_t run_end = block.memory_position;
      // This look-ahead stops where the outer loop would open a new run, so the reserved size
      // equals the bytes appended to this run.
      for (size_t j = i; j < file.blocks.size(); ++j) {
        const HdfBlock& next = file.blocks[j];
        if (next.block_type != block_type) continue;
        if (next.memory_position != run_end) break;
        run_bytes += next.data.size();
        run_end += static_cast<uint32_t>(next.data.size());
      }
      current->data.reserve(run_bytes);
      advise_large_pages(current->data.data(), current->data.capacity());
    }
    current->data.insert(current->data.end(), block.data.begin(), block.data.end());
    current->size += static_cast<uint32_t>(block.data.size());
    current->end_position += static_cast<uint32_t>(block.data.size());
  }
  return runs.size();
}

std::string raw_block_file_name(int32_t block_type, uint32_t position) {
  char name[64];
  // "%06x" pads the position to at least six hex digits: type 1 at 0x10000 gives
  // "hdfbin-1-010000.raw", and positions above 0xFFFFFF get more digits.
  std::snprintf(name, sizeof name, "hdfbin-%d-%06x.raw", static_cast<int>(block_type),
                static_cast<unsigned>(position));
  return name;
}

namespace {

// The second and later copies get "-n" before ".raw", such as "hdfbin-1-010000-2.raw".
std::string numbered_name(int32_t block_type, uint32_t position, int n) {
  if (n == 1) return raw_block_file_name(block_type, position);
  char name[80];
  std::snprintf(name, sizeof name, "hdfbin-%d-%06x-%d.raw", static_cast<int>(block_type),
                static_cast<unsigned>(position), n);
  return name;
}

bool file_holds(const std::string& name, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> on_disk;
  return read_whole_file(name, on_disk) == ReadStatus::Ok && on_disk == data;
}

}  // namespace

int write_raw_files(const std::vector<ImageRun>& runs, size_t count, RawFileNames& names,
                    std::string& failed_name) {
  for (size_t i = 0; i < count && i < runs.size(); ++i) {
    const ImageRun& run = runs[i];
    // Tries the names in turn: a name not yet written in this run of the program is written, even
    // over a file already on disk. A name already written is kept only when the file holds the
    // same bytes, in which case nothing is written; otherwise the next number is tried.
    for (int n = 1;; ++n) {
      std::string name = numbered_name(run.block_type, run.start_position, n);
      if (names.written.count(name) != 0) {
        if (file_holds(name, run.data)) break;  // the same bytes are already there
        continue;
      }
      // On the first failed write the name is reported and the remaining runs are not written;
      // files written before it stay.
      if (!write_whole_file(name, run.data.data(), run.data.size())) {
        failed_name = name;
        return 0;
      }
      names.written[name] = 1;
      break;
    }
  }
  return 1;
}

UnpackResult run_unpack(const HdfFile& file, const ToolOptions& options) {
  UnpackResult result;
  RawFileNames names;
  std::vector<ImageRun> runs;
  std::vector<BlockSelection> work;
  // Without selections every type is tried, and types with no blocks are passed over silently.
  if (options.selections.empty()) {
    for (int32_t type = 0; type <= 255; ++type) {
      BlockSelection all;
      all.block_type = type;
      work.push_back(all);
    }
  } else {
    work = options.selections;
  }
  for (const BlockSelection& sel : work) {
    size_t count = collect_runs(file, sel.block_type, sel.memory_position, runs);
    // An explicit selection that matches no block stops the command, after the files of earlier
    // selections are already written.
    if (count == 0 && !options.selections.empty()) {
      result.status = UnpackStatus::NothingOfType;
      result.block_type = sel.block_type;
      return result;
    }
    if (!write_raw_files(runs, count, names, result.file_name)) {
      result.status = UnpackStatus::CannotWrite;
      return result;
    }
  }
  return result;
}
