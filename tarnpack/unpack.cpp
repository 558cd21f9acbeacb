#include "tarnpack/unpack.h"

#include <algorithm>

#include "hdf/checksum.h"
#include "tarnpack/raw_file_name.h"

namespace {

// Temporary files kept open at once; a run beyond these is closed and
// opened again when its next block comes, so any number of runs works
// within the system's limit on open files.
constexpr size_t MAX_OPEN_RUNS = 64;

void close_run(UnpackJob& job, size_t index) {
  suspend_output(job.runs[index].out);
  job.open_runs.erase(std::remove(job.open_runs.begin(), job.open_runs.end(), index),
                      job.open_runs.end());
}

// Starts a run of `block`'s type at its position, for `collector`.
int begin_run(UnpackJob& job, RunCollector& collector, const HdfBlock& block) {
  if (collector.current >= 0) close_run(job, static_cast<size_t>(collector.current));
  while (job.open_runs.size() >= MAX_OPEN_RUNS) close_run(job, job.open_runs.front());
  ImageRun run;
  run.block_type = block.block_type;
  run.start_position = block.memory_position;
  run.end_position = block.memory_position;
  // The name is decided once the whole file has been read (plan_unpack);
  // raw block files go into the working directory.
  if (!open_output_in_directory(run.out, ".", OutputMode::Replace)) {
    job.failure = {UnpackStatus::CannotWrite, 0,
                   raw_block_file_name(block.block_type, block.memory_position)};
    return 0;
  }
  job.runs.push_back(std::move(run));
  const size_t index = job.runs.size() - 1;
  job.open_runs.push_back(index);
  collector.current = static_cast<long>(index);
  collector.runs.push_back(index);
  return 1;
}

int append(UnpackJob& job, ImageRun& run, const HdfBlock& block, const uint8_t* data) {
  const uint32_t n = static_cast<uint32_t>(block.block_length);
  if (run.out.handle < 0) {
    while (job.open_runs.size() >= MAX_OPEN_RUNS) close_run(job, job.open_runs.front());
    job.open_runs.push_back(static_cast<size_t>(&run - job.runs.data()));
  }
  if (!write_output(run.out, data, n)) {
    job.failure = {UnpackStatus::CannotWrite, 0,
                   raw_block_file_name(run.block_type, run.start_position)};
    return 0;
  }
  crc32_set(run.crc32);
  run.crc32 = crc32_update(data, n);
  run.size += n;
  run.end_position += n;
  return 1;
}

// Takes one block for one collector, as the collection rules say.
int collect(UnpackJob& job, RunCollector& c, const HdfBlock& block, const uint8_t* data) {
  if (c.done) return 1;
  const uint32_t at = block.memory_position;
  if (c.position != -1 && !c.started) {
    if (at != static_cast<uint32_t>(c.position)) return 1;
    c.started = true;
  }
  if (c.current < 0 || job.runs[static_cast<size_t>(c.current)].end_position != at) {
    if (c.position != -1 && at != static_cast<uint32_t>(c.position)) {
      c.done = true;
      if (c.current >= 0) close_run(job, static_cast<size_t>(c.current));
      return 1;
    }
    if (!begin_run(job, c, block)) return 0;
  }
  return append(job, job.runs[static_cast<size_t>(c.current)], block, data);
}

struct RunKey {
  int32_t type;
  uint32_t start;
  bool operator==(const RunKey& o) const { return type == o.type && start == o.start; }
};
struct RunKeyHash {
  size_t operator()(const RunKey& k) const {
    return std::hash<uint64_t>()(static_cast<uint64_t>(k.type) << 32 | k.start);
  }
};
struct ContentKey {
  int32_t type;
  uint32_t start;
  uint64_t size;
  uint32_t crc;
  bool operator==(const ContentKey& o) const {
    return type == o.type && start == o.start && size == o.size && crc == o.crc;
  }
};
struct ContentKeyHash {
  size_t operator()(const ContentKey& k) const {
    return std::hash<uint64_t>()((static_cast<uint64_t>(k.type) << 32 | k.start) ^
                                 (k.size * 0x9E3779B97F4A7C15ull) ^ k.crc);
  }
};

}  // namespace

void start_unpack(UnpackJob& job, const ToolOptions& options) {
  job = UnpackJob();
  job.selections = !options.selections.empty();
  job.collectors_of_type.assign(256, {});
  if (!job.selections) {
    for (int32_t type = 0; type <= 255; ++type) {
      RunCollector c;
      c.block_type = type;
      job.collectors.push_back(c);
    }
  } else {
    for (const BlockSelection& sel : options.selections) {
      // An item equal to an earlier one would gather the same runs under the
      // same names, and files of the same bytes are written only once.
      const bool repeated = std::any_of(
          job.collectors.begin(), job.collectors.end(), [&](const RunCollector& c) {
            return c.block_type == sel.block_type && c.position == sel.memory_position;
          });
      if (repeated) continue;
      RunCollector c;
      c.block_type = sel.block_type;
      c.position = sel.memory_position;
      job.collectors.push_back(c);
    }
  }
  for (size_t i = 0; i < job.collectors.size(); ++i) {
    const int32_t type = job.collectors[i].block_type;
    if (type >= 0 && type <= 255) job.collectors_of_type[static_cast<size_t>(type)].push_back(i);
  }
  job.nothing_found = job.collectors.size();
}

int unpack_block(UnpackJob& job, const HdfBlock& block, const uint8_t* data) {
  for (size_t i : job.collectors_of_type[static_cast<size_t>(block.block_type & 0xFF)]) {
    if (!collect(job, job.collectors[i], block, data)) {
      // The unpack has failed; its temporary files go at once, so that the
      // space they took (on a full disk) is there for the report.
      for (ImageRun& run : job.runs) abandon_output(run.out);
      job.open_runs.clear();
      return 0;
    }
  }
  return 1;
}

UnpackResult plan_unpack(UnpackJob& job) {
  if (job.failure.status != UnpackStatus::Ok) return job.failure;
  for (size_t i : std::vector<size_t>(job.open_runs)) close_run(job, i);

  // Runs already named for each (type, position), and by their content.
  std::unordered_map<RunKey, int, RunKeyHash> named;
  std::unordered_map<ContentKey, std::vector<size_t>, ContentKeyHash> by_content;
  job.nothing_found = job.collectors.size();
  for (size_t ci = 0; ci < job.collectors.size(); ++ci) {
    const RunCollector& c = job.collectors[ci];
    if (job.selections && c.runs.empty()) {
      job.nothing_found = ci;
      break;
    }
    for (size_t r : c.runs) {
      ImageRun& run = job.runs[r];
      const RunKey key{run.block_type, run.start_position};
      const ContentKey content{run.block_type, run.start_position, run.size, run.crc32};
      std::vector<size_t>& alike = by_content[content];
      bool same = false;
      for (size_t earlier : alike) {
        if (same_content(job.runs[earlier].out.temp_path, run.out.temp_path)) {
          same = true;
          break;
        }
      }
      if (same) continue;  // name stays empty: not written
      int& count = named[key];
      run.name = numbered_raw_file_name(run.block_type, run.start_position, ++count);
      alike.push_back(r);
      if (!retarget_output(run.out, run.name) &&
          run.out.failure == FileFailure::WouldReplaceInput) {
        return {UnpackStatus::WouldReplaceInput, 0, run.name};
      }
    }
  }
  return {};
}

UnpackResult commit_unpack(UnpackJob& job) {
  for (size_t ci = 0; ci < job.collectors.size(); ++ci) {
    const RunCollector& c = job.collectors[ci];
    if (ci == job.nothing_found) return {UnpackStatus::NothingOfType, c.block_type, ""};
    for (size_t r : c.runs) {
      ImageRun& run = job.runs[r];
      if (run.name.empty()) {
        abandon_output(run.out);
        continue;
      }
      check_interrupted();
      if (!commit_output(run.out)) {
        const UnpackStatus status = run.out.failure == FileFailure::WouldReplaceInput
                                        ? UnpackStatus::WouldReplaceInput
                                        : UnpackStatus::CannotWrite;
        return {status, 0, run.name};
      }
    }
  }
  return {};
}
