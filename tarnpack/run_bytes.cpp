#include "tarnpack/run_bytes.h"

#include <map>
#include <set>
#include <memory>
#include <vector>

#include "codec/codec.h"
#include "fileio/paths.h"
#include "hdf/checksum.h"
#include "hdf/hdf_layout.h"

namespace {

// The bytes of one run, gathered in a temporary file.
struct Gathered {
  OutputFile out;
  uint32_t crc = 0;
};

struct Gathering {
  RunPlan again;  // the plan built afresh as the blocks pass
  std::map<size_t, Gathered> runs;  // the runs told apart by their bytes
  std::string folder;
  RunBytesStatus failure = RunBytesStatus::Ok;
  std::vector<RunPlacement> placed;

  // Appends `n` bytes to each told run that `placed` names.
  int add(const uint8_t* data, uint32_t n) {
    for (const RunPlacement& p : placed) {
      auto it = runs.find(p.run);
      if (it == runs.end() || n == 0) continue;
      Gathered& g = it->second;
      if (g.out.temp_path.empty() && !open_output_in_directory(g.out, folder, OutputMode::Replace)) {
        return fail(g.out);
      }
      if (!write_output(g.out, data, n)) return fail(g.out);
      // Many runs may be gathered at once; none keeps a handle open.
      suspend_output(g.out);
      crc32_set(g.crc);
      g.crc = crc32_update(data, n);
    }
    return 1;
  }
  int fail(const OutputFile& out) {
    failure = out.failure == FileFailure::DiskFull ? RunBytesStatus::SpillFull
                                                   : RunBytesStatus::SpillFailed;
    return 0;
  }
  // Starts again from the file's start.
  void restart(const RunPlan& plan) {
    start_run_plan(again, {});
    again.max_runs = plan.max_runs;
    for (auto& r : runs) {
      abandon_output(r.second.out);
      r.second = Gathered();
    }
  }
  bool told(const std::vector<RunPlacement>& p) const {
    for (const RunPlacement& x : p) {
      if (runs.count(x.run)) return true;
    }
    return false;
  }
};

HdfSource source_from_start(InputFile& in, uint64_t& offset) {
  offset = 0;
  HdfSource source;
  source.length = in.size;
  source.read = [&in, &offset](uint8_t* data, size_t n) {
    const long got = read_input_at(in, offset, data, n);
    if (got > 0) offset += static_cast<uint64_t>(got);
    return got;
  };
  return source;
}

// One walk: with `in_order`, every compressed payload is expanded in file
// order as list does; without it only those of the told runs, each alone
// while the window is not known. Returns Ok, Illegal, CannotRead, a spill
// failure, or (without `in_order`) Stopped when a stream reached back where
// the window was not known.
HdfReadStatus walk(InputFile& in, Gathering& g, const RunPlan& plan, uint64_t blocks,
                   bool in_order) {
  g.restart(plan);
  uint64_t offset = 0;
  const HdfSource source = source_from_start(in, offset);
  DecoderContext* alone = decoder_context_create();
  if (alone == nullptr) throw std::bad_alloc();
  std::unique_ptr<DecoderContext, void (*)(DecoderContext*)> owner(alone, decoder_context_destroy);
  std::vector<uint8_t> out(LARGEST_BLOCK_LENGTH);
  bool window_known = true;  // the process-wide window is what list would have
  bool reached_back = false;
  HdfFile file;
  HdfLayoutVisitor visit;
  uint64_t seen = 0;
  const auto take = [&](const HdfBlock& block, const uint8_t* payload, const uint8_t* data) {
    plan_block(g.again, block, g.placed);
    const uint32_t length = static_cast<uint32_t>(block.block_length);
    const bool told = g.told(g.placed);
    if (in_order || !block.compressed || length == 0) {
      return told ? g.add(in_order ? data : payload, length) : 1;
    }
    if (!told) {
      window_known = false;  // its bytes were not laid into the window
      return 1;
    }
    const uint32_t stored = static_cast<uint32_t>(block_size(block)) - BLOCK_HEADER_SIZE;
    if (window_known) {
      if (!decompress_block(payload, stored, out.data(), length)) {
        g.failure = RunBytesStatus::Illegal;
        return 0;
      }
    } else if (decompress_block_ahead(alone, payload, stored, out.data(), length)) {
      decompress_block_taken(out.data(), length);
      window_known = length >= DECODER_WINDOW_BYTES;
    } else {
      reached_back = true;
      return 0;
    }
    return g.add(out.data(), length);
  };
  visit.block = [&](const HdfBlock& block, const uint8_t* payload, const uint8_t* data) {
    check_interrupted();
    if (!take(block, payload, data)) return 0;
    return ++seen == blocks ? 0 : 1;  // as far as the plan went, no further
  };
  decoder_window_reset();
  const HdfLayoutResult walked = walk_hdf_layout(file, source, visit, in_order);
  decoder_window_reset();
  if (reached_back) return HdfReadStatus::Stopped;
  if (walked.status == HdfReadStatus::Stopped && g.failure == RunBytesStatus::Ok) {
    return HdfReadStatus::Ok;  // the plan's last block was passed
  }
  return walked.status;
}

}  // namespace

RunBytesStatus name_runs_from_file(InputFile& in, RunPlan& plan, uint64_t blocks,
                                   std::string& spill_folder) {
  const std::vector<size_t> told = runs_told_apart_by_bytes(plan);
  if (told.empty()) {
    name_runs(plan, [](size_t, size_t) { return false; });
    return RunBytesStatus::Ok;
  }
  Gathering g;
  g.folder = spill_folder = temporary_folder();
  for (size_t r : told) g.runs[r];
  HdfReadStatus status = walk(in, g, plan, blocks, false);
  if (status == HdfReadStatus::Stopped && g.failure == RunBytesStatus::Ok) {
    status = walk(in, g, plan, blocks, true);
  }
  RunBytesStatus result = g.failure;
  if (result == RunBytesStatus::Ok && status != HdfReadStatus::Ok) {
    result = status == HdfReadStatus::ReadError ? RunBytesStatus::CannotRead
                                                : RunBytesStatus::Illegal;
  }
  if (result != RunBytesStatus::Ok) {
    // Without their bytes, no run at the same type and position has a true
    // name (its number counts the runs of other bytes before it).
    name_runs(plan, [](size_t, size_t) { return false; });
    std::set<std::pair<int32_t, uint32_t>> unknown;
    for (size_t r : told) unknown.insert({plan.runs[r].block_type, plan.runs[r].start_position});
    for (PlannedRun& run : plan.runs) {
      if (unknown.count({run.block_type, run.start_position})) run.name.clear();
    }
    return result;
  }
  name_runs(
      plan,
      [&](size_t earlier, size_t later) {
        if (plan.runs[earlier].size == 0) return true;  // two runs of no bytes
        return same_content(g.runs[earlier].out.temp_path, g.runs[later].out.temp_path) != 0;
      },
      [&](size_t run) { return g.runs[run].crc; });
  return RunBytesStatus::Ok;
}
