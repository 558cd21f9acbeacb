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

// The file of a run the plan has just begun for `block`.
int begin_run(UnpackJob& job, size_t index, const HdfBlock& block) {
  // The run before it in the same collector takes no more blocks.
  const RunCollector& c = job.plan.collectors[job.plan.runs[index].collector];
  if (c.runs.size() >= 2) {
    const size_t before = c.runs[c.runs.size() - 2];
    if (job.runs[before].out.handle >= 0) close_run(job, before);
  }
  while (job.open_runs.size() >= MAX_OPEN_RUNS) close_run(job, job.open_runs.front());
  job.runs.resize(job.plan.runs.size());
  // The name is decided once the whole file has been read (plan_unpack);
  // raw block files go into the working directory.
  if (!open_output_in_directory(job.runs[index].out, ".", OutputMode::Replace)) {
    job.failure = {UnpackStatus::CannotWrite, 0,
                   raw_block_file_name(block.block_type, block.memory_position)};
    return 0;
  }
  job.open_runs.push_back(index);
  return 1;
}

int append(UnpackJob& job, size_t index, const HdfBlock& block, const uint8_t* data) {
  ImageRun& run = job.runs[index];
  const uint32_t n = static_cast<uint32_t>(block.block_length);
  if (run.out.handle < 0) {
    while (job.open_runs.size() >= MAX_OPEN_RUNS) close_run(job, job.open_runs.front());
    job.open_runs.push_back(index);
  }
  if (!write_output(run.out, data, n)) {
    const PlannedRun& planned = job.plan.runs[index];
    job.failure = {UnpackStatus::CannotWrite, 0,
                   raw_block_file_name(planned.block_type, planned.start_position)};
    return 0;
  }
  crc32_set(run.crc32);
  run.crc32 = crc32_update(data, n);
  return 1;
}

}  // namespace

void start_unpack(UnpackJob& job, const ToolOptions& options) {
  job = UnpackJob();
  start_run_plan(job.plan, options.selections);
}

int unpack_block(UnpackJob& job, const HdfBlock& block, const uint8_t* data) {
  plan_block(job.plan, block, job.placed);
  for (const RunPlacement& p : job.placed) {
    if ((p.starts_run && !begin_run(job, p.run, block)) || !append(job, p.run, block, data)) {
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
  job.runs.resize(job.plan.runs.size());
  name_runs(
      job.plan,
      [&](size_t earlier, size_t later) {
        return same_content(job.runs[earlier].out.temp_path, job.runs[later].out.temp_path) != 0;
      },
      [&](size_t run) { return job.runs[run].crc32; });
  for (size_t r : written_runs(job.plan)) {
    ImageRun& run = job.runs[r];
    const std::string& name = job.plan.runs[r].name;
    if (!retarget_output(run.out, name) && run.out.failure == FileFailure::WouldReplaceInput) {
      return {UnpackStatus::WouldReplaceInput, 0, name};
    }
  }
  return {};
}

UnpackResult commit_unpack(UnpackJob& job) {
  const RunPlan& plan = job.plan;
  for (size_t ci = 0; ci < plan.collectors.size(); ++ci) {
    const RunCollector& c = plan.collectors[ci];
    if (ci == plan.nothing_found) return {UnpackStatus::NothingOfType, c.block_type, ""};
    for (size_t r : c.runs) {
      ImageRun& run = job.runs[r];
      if (plan.runs[r].same_as >= 0) {
        abandon_output(run.out);
        continue;
      }
      check_interrupted();
      if (!commit_output(run.out)) {
        const UnpackStatus status = run.out.failure == FileFailure::WouldReplaceInput
                                        ? UnpackStatus::WouldReplaceInput
                                        : UnpackStatus::CannotWrite;
        return {status, 0, plan.runs[r].name};
      }
    }
  }
  return {};
}
