#include "tarnpack/repack.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <set>

#include "codec/codec.h"
#include "hdf/block_pipeline.h"
#include "hdf/checksum.h"
#include "hdf/crc32_combine.h"
#include "hdf/hdf_layout.h"
#include "tarnpack/raw_file_name.h"
#include "tarnpack/raw_listing.h"
#include "tarnpack/run_plan.h"

namespace {

// The new file goes out through a buffer of this size, as pack's does.
constexpr size_t HDF_WRITE_BUFFER = 256 * 1024;
// The largest file written: every offset in it fits in 32 bits.
constexpr uint64_t LARGEST_FILE = std::numeric_limits<uint32_t>::max();
// One past the last memory position.
constexpr uint64_t MEMORY_END = uint64_t{1} << 32;
// Raw files kept open at once; others are opened again when needed.
constexpr size_t MAX_OPEN_RAW = 64;
// Bytes of finished blocks that may wait for the encoder threads to hand
// back the blocks before them; past this the writer waits for the encoders.
constexpr size_t MAX_WAITING_BYTES = 4 * 1024 * 1024;

// The old file, read from its start for each walk through the same handle.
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

RepackResult failed(RepackStatus status, const std::string& name = "") {
  RepackResult r;
  r.status = status;
  r.file_name = name;
  return r;
}

RepackStatus walk_failure(HdfReadStatus status) {
  return status == HdfReadStatus::ReadError ? RepackStatus::CannotOpenOld : RepackStatus::Illegal;
}

// ---- The raw files ---------------------------------------------------------

// The raw files the plan names, opened when first read and closed again
// when too many are open.
struct RawFiles {
  struct File {
    std::string name;
    uint64_t size = 0;  // as the directory listing gave it
    std::unique_ptr<InputFile> in;
  };
  std::vector<File> files;
  std::deque<size_t> open;  // oldest first
  RepackStatus failure = RepackStatus::Ok;
  std::string failed_name;

  // Reads `n` bytes at `offset` of file `index`. Returns 1, or 0 with the
  // failure set (the file cannot be opened or read, or is not the length
  // it was listed with: it changed while being read).
  int read(size_t index, uint64_t offset, uint8_t* data, size_t n) {
    File& f = files[index];
    if (!f.in) {
      while (open.size() >= MAX_OPEN_RAW) {
        files[open.front()].in.reset();
        open.pop_front();
      }
      f.in.reset(new InputFile);
      if (!open_input(*f.in, f.name) || f.in->size != f.size) return fail(f);
      open.push_back(index);
    }
    if (n == 0) return 1;
    const long got = read_input_at(*f.in, offset, data, n);
    if (got != static_cast<long>(n)) return fail(f);
    return 1;
  }

  int fail(const File& f) {
    failure = RepackStatus::CannotReadRaw;
    failed_name = f.name;
    return 0;
  }
};

// ---- The new file, block by block in file order ----------------------------

// One block of the new file, as the walk decides it.
struct NewBlock {
  uint64_t sequence = 0;  // its place in the new file's order
  HdfBlock head;          // kept: as stored; stored again: flag, type, length, position
  bool kept = false;
  bool through_encoder = false;  // stored again: compressed when it can be
  // kept: the stored payload (next offset - 10 bytes); stored again plain:
  // the bytes. Empty while the block is with the encoder.
  std::vector<uint8_t> stored;
  // The bytes the block expands to (its raw bytes), for the decoder's
  // window and for a plain copy that reaches into the next block.
  std::vector<uint8_t> expanded;
};

struct Writer {
  OutputFile out;
  HdfHeader* header = nullptr;
  uint32_t crc_after_header = 0;
  uint64_t bytes_after_header = 0;
  uint64_t head_size = 0;
  bool too_large = false;
  // The decoder's window as the new file, read in order, leaves it after
  // the blocks written so far.
  DecoderWindow new_window;
  // A kept plain block whose copy reaches into the next block's header: it
  // is written once that header is known.
  bool have_deferred = false;
  NewBlock deferred;
  uint64_t kept = 0;
  uint64_t stored_again_or_added = 0;
};

int put(Writer& w, const uint8_t* data, size_t size) {
  crc32_set(w.crc_after_header);
  w.crc_after_header = crc32_update(data, static_cast<uint32_t>(size));
  w.bytes_after_header += size;
  return write_output(w.out, data, size);
}

// Lays `expanded` over the new file's decoder window, as reading a
// compressed block of the new file in order would. The process-wide
// decoder holds the old file's window meanwhile; it is put back.
void advance_new_window(Writer& w, const uint8_t* expanded, uint32_t length) {
  if (length == 0) return;
  DecoderWindow old_window;
  decoder_window_save(old_window);
  decoder_window_restore(w.new_window);
  decompress_block_taken(expanded, length);
  decoder_window_save(w.new_window);
  decoder_window_restore(old_window);
}

int write_block_bytes(Writer& w, const HdfBlock& head, const uint8_t* payload, uint32_t n,
                      const uint8_t* expanded) {
  if (w.head_size + w.bytes_after_header + BLOCK_HEADER_SIZE + n > LARGEST_FILE) {
    w.too_large = true;
    return 0;
  }
  uint8_t bytes[BLOCK_HEADER_SIZE];
  serialize_block_header(head, bytes);
  w.header->number_of_blocks += 1;
  w.header->data_length =
      static_cast<int32_t>(static_cast<uint32_t>(w.header->data_length) + n + BLOCK_HEADER_SIZE);
  if (block_reads_as_compressed(head.flag, head.next_offset, head.block_length)) {
    advance_new_window(w, expanded, static_cast<uint32_t>(head.block_length));
  }
  return put(w, bytes, sizeof bytes) && put(w, payload, n);
}

// A plain block stored again: the bytes as the payload, the old flag.
HdfBlock plain_head(HdfBlock head, const uint8_t* bytes, uint32_t length) {
  head.block_length = static_cast<int32_t>(length);
  head.checksum_ok = 1;
  head.next_offset = static_cast<int32_t>(length) + NEXT_OFFSET_BASE;
  head.block_checksum = compute_block_checksum(head, bytes, length);
  return head;
}

// Writes the deferred plain block now that `next` (12 bytes of block
// header, or null at the end of the file) follows it: kept when its copy
// still reads the same bytes there, else stored again in full.
int settle_deferred(Writer& w, const uint8_t* next) {
  if (!w.have_deferred) return 1;
  w.have_deferred = false;
  NewBlock& d = w.deferred;
  const uint32_t length = static_cast<uint32_t>(d.head.block_length);
  const size_t stored = d.stored.size();
  const size_t reach = length - stored;  // 1..10 bytes of the next header
  if (next != nullptr && std::memcmp(d.expanded.data() + stored, next, reach) == 0) {
    ++w.kept;
    return write_block_bytes(w, d.head, d.stored.data(), static_cast<uint32_t>(stored),
                             d.expanded.data());
  }
  ++w.stored_again_or_added;
  const HdfBlock head = plain_head(d.head, d.expanded.data(), length);
  return write_block_bytes(w, head, d.expanded.data(), length, d.expanded.data());
}

// Writes one block in file order. `payload` is what it stores (n bytes),
// `expanded` what it expands to.
int write_new_block(Writer& w, const HdfBlock& head, bool kept, const uint8_t* payload,
                    uint32_t n, const uint8_t* expanded) {
  uint8_t bytes[BLOCK_HEADER_SIZE];
  serialize_block_header(head, bytes);
  if (!settle_deferred(w, bytes)) return 0;
  const uint32_t length = static_cast<uint32_t>(head.block_length);
  if (kept && !block_reads_as_compressed(head.flag, head.next_offset, head.block_length) &&
      n < length) {
    // Its copy reads past its payload into the header after it.
    w.have_deferred = true;
    w.deferred.head = head;
    w.deferred.stored.assign(payload, payload + n);
    w.deferred.expanded.assign(expanded, expanded + length);
    return 1;
  }
  if (kept) {
    ++w.kept;
  } else {
    ++w.stored_again_or_added;
  }
  return write_block_bytes(w, head, payload, n, expanded);
}

// A block stored again after the encoder made `n` bytes of it (0 when it
// did not compress, or when it was not given to the encoder): compress's
// rule decides between the encoder's bytes and plain ones.
int write_stored_again(Writer& w, HdfBlock head, bool through_encoder, const uint8_t* source,
                       uint32_t length, const uint8_t* packed, uint32_t n) {
  head.block_length = static_cast<int32_t>(length);
  head.checksum_ok = 1;
  if (!through_encoder || n == 0 || n > MAX_BLOCK_SIZE ||
      !block_reads_as_compressed(head.flag, static_cast<int32_t>(n) + NEXT_OFFSET_BASE,
                                 static_cast<int32_t>(length))) {
    // Plain; a block stored plain never carries the flag 0x80 that would
    // make it read as compressed.
    if (head.flag == FLAG_COMPRESSED) head.flag = 0x00;
    packed = source;
    n = length;
  }
  head.next_offset = static_cast<int32_t>(n) + NEXT_OFFSET_BASE;
  head.block_checksum = compute_block_checksum(head, packed, n);
  return write_new_block(w, head, false, packed, n, source);
}

// The order of the new file across the encoder threads: blocks that are
// ready wait here while blocks before them are with the encoders.
struct Sequencer {
  Writer& w;
  BlockPipelinePtr pipeline{nullptr, nullptr};
  std::deque<NewBlock> in_flight;  // blocks with the encoders, in order (no bytes)
  std::deque<NewBlock> waiting;    // ready blocks behind them
  size_t waiting_bytes = 0;
  uint64_t next_sequence = 0;
  bool failed = false;
  std::vector<uint8_t> packed;  // the caller's own encoder output

  explicit Sequencer(Writer& writer) : w(writer) {}

  int write_ready(const NewBlock& b) {
    const uint32_t n = static_cast<uint32_t>(b.stored.size());
    return write_new_block(w, b.head, b.kept, b.stored.data(), n, b.expanded.data());
  }

  int flush_waiting_before(uint64_t sequence) {
    while (!waiting.empty() && waiting.front().sequence < sequence) {
      if (!write_ready(waiting.front())) return 0;
      waiting_bytes -= waiting.front().stored.size() + waiting.front().expanded.size();
      waiting.pop_front();
    }
    return 1;
  }

  std::function<int(const PipelineBlock&)> done_function() {
    return [this](const PipelineBlock& p) {
      const NewBlock meta = std::move(in_flight.front());
      in_flight.pop_front();
      if (!flush_waiting_before(meta.sequence) ||
          !write_stored_again(w, meta.head, true, p.source, p.length, p.packed, p.packed_length)) {
        failed = true;
        return 0;
      }
      return 1;
    };
  }

  // Every block handed in is written, and every block waiting after them.
  int drain() {
    if (failed) return 0;
    if (pipeline && !in_flight.empty() && !drain_block_pipeline(*pipeline, done_function())) {
      failed = true;
      return 0;
    }
    if (!flush_waiting_before(std::numeric_limits<uint64_t>::max())) failed = true;
    return failed ? 0 : 1;
  }

  // A block whose bytes are known (kept, or stored again plain).
  int ready(const HdfBlock& head, bool kept, const uint8_t* payload, uint32_t n,
            const uint8_t* expanded, uint32_t length) {
    if (failed) return 0;
    const uint64_t sequence = next_sequence++;
    if (in_flight.empty() && waiting.empty()) {
      if (!write_new_block(w, head, kept, payload, n, expanded)) failed = true;
      return failed ? 0 : 1;
    }
    NewBlock b;
    b.sequence = sequence;
    b.head = head;
    b.kept = kept;
    b.stored.assign(payload, payload + n);
    b.expanded.assign(expanded, expanded + length);
    waiting_bytes += b.stored.size() + b.expanded.size();
    waiting.push_back(std::move(b));
    if (waiting_bytes > MAX_WAITING_BYTES) return drain();
    return 1;
  }

  // A block stored again: through the encoder when `through_encoder`.
  int store(const HdfBlock& head, bool through_encoder, const uint8_t* source, uint32_t length) {
    if (failed) return 0;
    if (!through_encoder) {
      // Plain, with its own flag, as compress stores a block that does not
      // compress.
      HdfBlock plain = head;
      if (plain.flag == FLAG_COMPRESSED) plain.flag = 0x00;
      plain = plain_head(plain, source, length);
      return ready(plain, false, source, length, source, length);
    }
    const uint64_t sequence = next_sequence++;
    if (!pipeline) {
      const uint32_t n = compress_block(source, length, packed.data());
      if (!write_stored_again(w, head, true, source, length, packed.data(), n)) failed = true;
      return failed ? 0 : 1;
    }
    uint8_t* slot = next_block_source(*pipeline, done_function());
    if (slot == nullptr) {
      failed = true;
      return 0;
    }
    std::memcpy(slot, source, length);
    NewBlock meta;
    meta.sequence = sequence;
    meta.head = head;
    in_flight.push_back(std::move(meta));
    submit_block(*pipeline, length, sequence);
    return 1;
  }

  int finish() {
    if (!drain()) return 0;
    if (!settle_deferred(w, nullptr)) failed = true;
    return failed ? 0 : 1;
  }
};

// ---- The plan of the old file ---------------------------------------------

// Tells runs of one type, position and size apart by their bytes: reads the
// old file once more, expanding it, and gathers the bytes of those runs in
// temporary files beside the new one. Returns Ok, or why it failed.
RepackStatus name_runs_by_bytes(InputFile& in, RunPlan& plan, uint32_t old_crc) {
  const std::vector<size_t> told = runs_told_apart_by_bytes(plan);
  if (told.empty()) {
    name_runs(plan, [](size_t, size_t) { return false; });
    return RepackStatus::Ok;
  }
  struct Spill {
    OutputFile out;
    uint32_t crc = 0;
  };
  std::map<size_t, Spill> spills;
  for (size_t r : told) spills[r];
  RunPlan again;
  start_run_plan(again, {});
  std::vector<RunPlacement> placed;
  bool write_failed = false;
  HdfFile file;
  uint64_t offset = 0;
  const HdfSource source = source_from_start(in, offset);
  HdfLayoutVisitor visit;
  visit.block = [&](const HdfBlock& block, const uint8_t*, const uint8_t* data) {
    check_interrupted();
    plan_block(again, block, placed);
    for (const RunPlacement& p : placed) {
      auto it = spills.find(p.run);
      if (it == spills.end() || block.block_length == 0) continue;
      Spill& s = it->second;
      if (s.out.temp_path.empty() && !open_output_in_directory(s.out, ".", OutputMode::Replace)) {
        write_failed = true;
        return 0;
      }
      if (!write_output(s.out, data, static_cast<size_t>(block.block_length))) {
        write_failed = true;
        return 0;
      }
      // Many runs may be gathered at once; none keeps a handle open.
      suspend_output(s.out);
      crc32_set(s.crc);
      s.crc = crc32_update(data, static_cast<uint32_t>(block.block_length));
    }
    return 1;
  };
  decoder_window_reset();
  const HdfLayoutResult walked = walk_hdf_layout(file, source, visit, true);
  if (write_failed) return RepackStatus::CannotWrite;
  if (walked.status != HdfReadStatus::Ok) return walk_failure(walked.status);
  if (file.file_crc32 != old_crc || again.runs.size() != plan.runs.size()) {
    return RepackStatus::OldChanged;
  }
  name_runs(plan, [&](size_t earlier, size_t later) {
    const Spill& a = spills[earlier];
    const Spill& b = spills[later];
    if (a.crc != b.crc) return false;
    if (plan.runs[earlier].size == 0) return true;  // two runs of no bytes
    return same_content(a.out.temp_path, b.out.temp_path) != 0;
  });
  return RepackStatus::Ok;
}

// Whether the old file passes every check of list, its payloads expanded
// in order included: a file that does not is refused as list refuses it,
// before any other fault is told.
RepackStatus check_like_list(InputFile& in) {
  HdfFile file;
  uint64_t offset = 0;
  const HdfSource source = source_from_start(in, offset);
  decoder_window_reset();
  const HdfLayoutResult walked = walk_hdf_layout(file, source, HdfLayoutVisitor(), true);
  return walked.status == HdfReadStatus::Ok ? RepackStatus::Ok : walk_failure(walked.status);
}

// A refusal for the raw files, unless the old file itself fails.
RepackResult refused(InputFile& in, RepackStatus status, const std::string& name,
                     const std::string& old_name) {
  const RepackStatus old_status = check_like_list(in);
  if (old_status != RepackStatus::Ok) return failed(old_status, old_name);
  return failed(status, name);
}

// What one run of the old file becomes.
struct RunTarget {
  size_t file = 0;         // index in RawFiles
  uint64_t new_size = 0;   // the raw file's length
  uint64_t blocks_seen = 0;
  HdfBlock last;           // the run's last block in the old file, once seen
};

}  // namespace

RepackResult run_repack(const std::string& old_name, HdfFile& file, int threads,
                        InputFile& written) {
  InputFile in;
  if (!open_input(in, old_name)) return failed(RepackStatus::CannotOpenOld, old_name);

  // 1. The runs of the old file, from its block headers, with the checks
  // of list except the expansion of the payloads (made in step 5).
  HdfFile old_file;
  old_file.file_name = old_name;
  RunPlan plan;
  start_run_plan(plan, {});
  std::vector<RunPlacement> placed;
  {
    uint64_t offset = 0;
    const HdfSource source = source_from_start(in, offset);
    HdfLayoutVisitor visit;
    visit.block = [&](const HdfBlock& block, const uint8_t*, const uint8_t*) {
      check_interrupted();
      plan_block(plan, block, placed);
      return 1;
    };
    const HdfLayoutResult walked = walk_hdf_layout(old_file, source, visit, false);
    if (walked.status != HdfReadStatus::Ok) {
      return failed(walk_failure(walked.status), old_name);
    }
  }
  const uint32_t old_crc = old_file.file_crc32;
  uint64_t true_count = 0;
  for (const PlannedRun& run : plan.runs) true_count += run.blocks;

  // 2. The names of the runs' files, as unpack gave them.
  const RepackStatus named = name_runs_by_bytes(in, plan, old_crc);
  if (named != RepackStatus::Ok) return failed(named, named == RepackStatus::CannotWrite ? "." : old_name);

  // 3. The raw files: one for every run's name, none besides.
  std::vector<RawListing> listing;
  list_raw_files(".", listing);
  std::map<std::string, uint64_t> present;  // the raw block image files there
  for (const RawListing& entry : listing) {
    int32_t type = 0;
    uint32_t position = 0;
    if (scan_raw_file_name(entry.name, &type, &position)) present[entry.name] = entry.size;
  }
  RawFiles raw;
  std::map<std::string, size_t> file_of_name;
  std::vector<RunTarget> targets(plan.runs.size());
  const std::vector<size_t> written_order = written_runs(plan);
  for (size_t r : written_order) {
    const std::string& name = plan.runs[r].name;
    const auto it = present.find(name);
    if (it == present.end()) return refused(in, RepackStatus::MissingRaw, name, old_name);
    file_of_name[name] = raw.files.size();
    RawFiles::File f;
    f.name = name;
    f.size = it->second;
    raw.files.push_back(std::move(f));
  }
  for (const auto& entry : present) {
    if (file_of_name.find(entry.first) == file_of_name.end()) {
      return refused(in, RepackStatus::ExtraRaw, entry.first, old_name);
    }
  }
  RepackResult result;
  for (size_t r = 0; r < plan.runs.size(); ++r) {
    const PlannedRun& run = plan.runs[r];
    RunTarget& t = targets[r];
    t.file = file_of_name[run.name];
    t.new_size = raw.files[t.file].size;
    if (t.new_size > run.size && run.start_position + t.new_size > MEMORY_END) {
      return refused(in, RepackStatus::PastMemoryEnd, run.name, old_name);
    }
  }
  for (size_t r : written_order) {
    const PlannedRun& run = plan.runs[r];
    if (targets[r].new_size != run.size) {
      result.changed.push_back({run.name, run.size, targets[r].new_size});
    }
  }

  // 4. The new file, with the old header's fields; its count and length
  // are counted as the blocks go out.
  HdfHeader& h = file.header;
  const HdfHeader& old_h = old_file.header;
  h = HdfHeader();
  h.header_length = old_h.header_length;
  h.model_type = old_h.model_type;
  h.system_id1_high = old_h.system_id1_high;
  h.system_id1_low = old_h.system_id1_low;
  h.system_id2_high = old_h.system_id2_high;
  h.system_id2_low = old_h.system_id2_low;
  const int head_size = header_size(h);
  if (!encoder_ready()) return failed(RepackStatus::EncoderUnavailable);

  Writer w;
  w.header = &h;
  w.head_size = static_cast<uint64_t>(head_size);
  if (!open_output(w.out, file.file_name, OutputMode::CreateNew, HDF_WRITE_BUFFER)) {
    if (w.out.failure == FileFailure::Exists) {
      return failed(RepackStatus::AlreadyExists, file.file_name);
    }
    return failed(RepackStatus::CannotWrite, file.file_name);
  }
  const uint8_t zeros[MAX_HEADER_SIZE] = {};
  write_output(w.out, zeros, static_cast<size_t>(head_size));

  Sequencer seq(w);
  if (threads > 1) seq.pipeline = start_block_pipeline(threads);
  if (!seq.pipeline) seq.packed.resize(COMPRESS_OUTPUT_SIZE);

  // 5. The old file block by block. The process-wide decoder follows the
  // old file's window; the writer keeps the new file's.
  std::unique_ptr<DecoderContext, void (*)(DecoderContext*)> ahead(decoder_context_create(),
                                                                   decoder_context_destroy);
  std::unique_ptr<uint8_t[]> old_bytes(new uint8_t[LARGEST_BLOCK_LENGTH]);
  std::unique_ptr<uint8_t[]> new_bytes(new uint8_t[LARGEST_BLOCK_LENGTH]);
  std::unique_ptr<uint8_t[]> raw_bytes(new uint8_t[LARGEST_BLOCK_LENGTH]);
  decoder_window_reset();
  decoder_window_save(w.new_window);
  RunPlan again;
  start_run_plan(again, {});
  RepackStatus failure = RepackStatus::Ok;
  uint64_t checksum_errors = 0;
  uint64_t left_out = 0;
  uint64_t added = 0;

  // Stores `length` raw bytes again from `source`, in pieces of at most
  // MAX_BLOCK_SIZE, the first at `head`'s position.
  const auto store_again = [&](HdfBlock head, bool through_encoder, const uint8_t* source,
                               uint64_t length) {
    uint64_t done = 0;
    do {
      const uint32_t piece =
          static_cast<uint32_t>(std::min<uint64_t>(length - done, MAX_BLOCK_SIZE));
      HdfBlock b = head;
      b.memory_position = static_cast<uint32_t>(head.memory_position + done);
      b.block_length = static_cast<int32_t>(piece);
      if (!seq.store(b, through_encoder, source + done, piece)) return 0;
      done += piece;
    } while (done < length);
    return 1;
  };

  // The bytes a grown run adds after its last block.
  const auto grow = [&](size_t r) {
    const PlannedRun& run = plan.runs[r];
    const RunTarget& t = targets[r];
    const bool through_encoder =
        block_reads_as_compressed(t.last.flag, t.last.next_offset, t.last.block_length) != 0;
    uint32_t piece_size = std::min<uint32_t>(run.largest_block, MAX_BLOCK_SIZE);
    if (piece_size == 0) piece_size = MAX_BLOCK_SIZE;
    for (uint64_t at = run.size; at < t.new_size;) {
      check_interrupted();
      const uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(t.new_size - at, piece_size));
      if (!raw.read(t.file, at, raw_bytes.get(), piece)) return 0;
      HdfBlock b = t.last;
      b.memory_position = static_cast<uint32_t>(run.start_position + at);
      b.block_length = static_cast<int32_t>(piece);
      if (!seq.store(b, through_encoder, raw_bytes.get(), piece)) return 0;
      ++added;
      at += piece;
    }
    return 1;
  };

  HdfFile again_file;
  uint64_t offset = 0;
  const HdfSource source = source_from_start(in, offset);
  HdfLayoutVisitor visit;
  visit.block = [&](const HdfBlock& block, const uint8_t* payload, const uint8_t*) {
    check_interrupted();
    plan_block(again, block, placed);
    if (placed.size() != 1 || placed[0].run >= plan.runs.size()) {
      failure = RepackStatus::OldChanged;
      return 0;
    }
    const size_t r = placed[0].run;
    const PlannedRun& run = plan.runs[r];
    RunTarget& t = targets[r];
    const uint64_t at = placed[0].offset;
    const uint32_t length = static_cast<uint32_t>(block.block_length);
    const uint32_t stored = static_cast<uint32_t>(block.next_offset) - NEXT_OFFSET_BASE;
    const bool compressed = block.compressed != 0;
    if (!block.checksum_ok) ++checksum_errors;

    // What the block expands to in the old file.
    const uint8_t* old_data = payload;
    bool reaches_back = false;
    DecoderWindow before;
    if (compressed && length != 0) {
      if (ahead &&
          decompress_block_ahead(ahead.get(), payload, stored, old_bytes.get(), length) == 1) {
        decompress_block_taken(old_bytes.get(), length);
      } else {
        reaches_back = true;
        decoder_window_save(before);
        if (!decompress_block(payload, stored, old_bytes.get(), length)) {
          failure = RepackStatus::Illegal;
          return 0;
        }
      }
      old_data = old_bytes.get();
    }

    // What of it the raw file still holds.
    const bool emptied = t.new_size == 0 && run.size != 0;
    uint64_t length_now = 0;  // bytes of the block the raw file still holds
    bool present_now = false;
    if (!emptied) {
      if (length == 0) {
        present_now = at <= t.new_size;
      } else if (at < t.new_size) {
        present_now = true;
        length_now = std::min<uint64_t>(length, t.new_size - at);
      }
    }
    if (!present_now) {
      ++left_out;
    } else {
      if (!raw.read(t.file, at, raw_bytes.get(), static_cast<size_t>(length_now))) return 0;
      bool keep = block.checksum_ok && length_now == length &&
                  std::memcmp(raw_bytes.get(), old_data, length) == 0;
      if (keep && reaches_back) {
        // Its stream reads bytes of earlier blocks: it is kept only if it
        // gives the same bytes after the new file's blocks before it.
        if (!seq.drain()) return 0;
        if (std::memcmp(w.new_window.bytes, before.bytes, DECODER_WINDOW_BYTES) != 0) {
          DecoderWindow after;
          decoder_window_save(after);
          decoder_window_restore(w.new_window);
          keep = decompress_block(payload, stored, new_bytes.get(), length) == 1 &&
                 std::memcmp(new_bytes.get(), raw_bytes.get(), length) == 0;
          decoder_window_restore(after);
        }
      }
      if (keep) {
        if (!seq.ready(block, true, payload, stored, raw_bytes.get(), length)) return 0;
      } else if (!store_again(block, compressed, raw_bytes.get(), length_now)) {
        return 0;
      }
    }
    t.last = block;
    if (++t.blocks_seen == run.blocks && t.new_size > run.size && !grow(r)) return 0;
    return 1;
  };
  const HdfLayoutResult walked = walk_hdf_layout(again_file, source, visit, false);
  if (failure == RepackStatus::Ok && raw.failure != RepackStatus::Ok) failure = raw.failure;
  if (failure == RepackStatus::Ok && seq.failed) {
    failure = w.too_large ? RepackStatus::TooLarge : RepackStatus::CannotWrite;
  }
  if (failure != RepackStatus::Ok) {
    const std::string name = failure == RepackStatus::CannotReadRaw ? raw.failed_name
                             : failure == RepackStatus::CannotWrite ? file.file_name
                                                                    : old_name;
    return failed(failure, name);
  }
  if (walked.status != HdfReadStatus::Ok) {
    return failed(walked.status == HdfReadStatus::ReadError ? RepackStatus::CannotOpenOld
                                                            : RepackStatus::OldChanged,
                  old_name);
  }
  if (again_file.file_crc32 != old_crc) return failed(RepackStatus::OldChanged, old_name);
  if (!seq.finish()) {
    return failed(w.too_large ? RepackStatus::TooLarge : RepackStatus::CannotWrite,
                  file.file_name);
  }
  seq.pipeline.reset();

  compute_header_checksum(h);
  h.header_checksum_ok = 1;
  h.length_ok = 1;
  uint8_t head[MAX_HEADER_SIZE];
  serialize_header(h, head);
  write_output_at(w.out, 0, head, static_cast<size_t>(head_size));
  crc32_set(0);
  const uint32_t crc_header = crc32_update(head, static_cast<uint32_t>(head_size));
  file.file_crc32 = crc32_combine(crc_header, w.crc_after_header, w.bytes_after_header);

  if (w.out.failure == FileFailure::None && !w.out.temp_path.empty()) {
    suspend_output(w.out);
    open_input(written, w.out.temp_path);
  }
  check_interrupted();
  if (!commit_output(w.out)) {
    close_input(written);
    if (w.out.failure == FileFailure::Exists) {
      return failed(RepackStatus::AlreadyExists, file.file_name);
    }
    return failed(RepackStatus::CannotWrite, file.file_name);
  }
  result.kept = w.kept;
  result.stored_again = w.stored_again_or_added - added;
  result.added = added;
  result.left_out = left_out;
  result.checksum_errors = checksum_errors;
  result.stored_block_count = static_cast<uint32_t>(old_h.number_of_blocks);
  result.true_block_count = true_count;
  return result;
}
