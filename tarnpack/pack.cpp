#include "tarnpack/pack.h"

#include <algorithm>
#include <limits>

#include "codec/codec.h"
#include "hdf/block_pipeline.h"
#include "hdf/checksum.h"
#include "hdf/crc32_combine.h"
#include "tarnpack/raw_file_name.h"
#include "tarnpack/raw_listing.h"
#include "tarnpack/report.h"

namespace {

// The new file goes out through a buffer of this size: a block is at most
// 32770 bytes, so many go out in one write.
constexpr size_t HDF_WRITE_BUFFER = 256 * 1024;

// The largest file pack writes: every offset in it fits in 32 bits.
constexpr uint64_t LARGEST_FILE = std::numeric_limits<uint32_t>::max();

// One past the last memory position: an image must end at or before it.
constexpr uint64_t MEMORY_END = uint64_t{1} << 32;

int compare_keys(int32_t type_a, int64_t position_a, int32_t type_b, uint32_t position_b) {
  if (position_a != -1 && type_a == type_b) {
    const uint32_t a = static_cast<uint32_t>(position_a);
    return a < position_b ? -1 : (a > position_b ? 1 : 0);
  }
  return type_a < type_b ? -1 : (type_a > type_b ? 1 : 0);
}

// Images of equal type and position (names that spell one position
// differently, or numbered names from unpack) keep a fixed order: shorter
// name first, so hdfbin-1-010000.raw precedes hdfbin-1-010000-2.raw.
bool sorts_before(const RawImage& a, const RawImage& b) {
  const int c = compare_raw_images(a, b);
  if (c != 0) return c < 0;
  if (a.file_name.size() != b.file_name.size()) return a.file_name.size() < b.file_name.size();
  return a.file_name < b.file_name;
}

// One image to pack, with the flag and max. block size of its selection.
struct PackItem {
  const RawImage* image;
  int32_t flag;            // -1 auto, else 0..255
  uint32_t max_block_size; // 1..32758
};

// The file being written: the header's running fields and the CRC-32 of
// everything after the header.
struct HdfWriter {
  OutputFile out;
  HdfHeader& header;
  uint32_t crc_after_header = 0;
  uint64_t bytes_after_header = 0;
};

int put(HdfWriter& w, const uint8_t* data, size_t size) {
  crc32_set(w.crc_after_header);
  w.crc_after_header = crc32_update(data, static_cast<uint32_t>(size));
  w.bytes_after_header += size;
  return write_output(w.out, data, size);
}

// Writes one block of `length` source bytes. `n` is what the encoder made
// of them (0 for a block stored plain, and for pack). A block that does not
// compress, or whose compressed payload the reader would take for plain
// under the block's flag, is stored plain instead, and a block stored plain
// never carries the flag 0x80 that it did not ask for.
int write_block(HdfWriter& w, const PackItem& item, const uint8_t* source, uint32_t length,
                uint32_t position, int compress, const uint8_t* packed, uint32_t n) {
  HdfBlock block;
  int flag = item.flag == -1 ? (compress ? FLAG_COMPRESSED : 0x00) : (item.flag & 0xFF);
  block.block_type = item.image->block_type & 0xFF;
  block.memory_position = position;
  block.block_length = static_cast<int32_t>(length);
  // The reader expands a payload only under flag 0x80 or while the next
  // offset (n + 10) is below the block length; anything else would be read
  // back as plain bytes.
  if (n > MAX_BLOCK_SIZE ||
      !block_reads_as_compressed(flag, static_cast<int32_t>(n) + NEXT_OFFSET_BASE,
                                 static_cast<int32_t>(length))) {
    n = 0;
  }
  const uint8_t* payload = packed;
  if (n == 0) {
    payload = source;
    n = length;
    if (compress && flag == FLAG_COMPRESSED) flag = 0x00;
  }
  block.flag = flag;
  block.block_checksum = compute_block_checksum(block, payload, n);
  block.next_offset = static_cast<int32_t>(n) + NEXT_OFFSET_BASE;

  uint8_t head[BLOCK_HEADER_SIZE];
  serialize_block_header(block, head);
  w.header.number_of_blocks += 1;
  w.header.data_length = static_cast<int32_t>(static_cast<uint32_t>(w.header.data_length) + n +
                                              BLOCK_HEADER_SIZE);
  return put(w, head, sizeof head) && put(w, payload, n);
}

// Bytes that `item` adds to the file: its size and 12 per block.
uint64_t packed_size(const PackItem& item) {
  const uint64_t blocks = (item.image->size + item.max_block_size - 1) / item.max_block_size;
  return item.image->size + BLOCK_HEADER_SIZE * blocks;
}

}  // namespace

int compare_raw_images(const RawImage& a, const RawImage& b) {
  return compare_keys(a.block_type, a.memory_position, b.block_type, b.memory_position);
}

int compare_raw_images(const BlockSelection& a, const RawImage& b) {
  return compare_keys(a.block_type, a.memory_position, b.block_type, b.memory_position);
}

void scan_raw_files(std::vector<RawImage>& images) {
  images.clear();
  std::vector<RawListing> listing;
  list_raw_files(".", listing);  // an unreadable directory holds no images
  for (const RawListing& entry : listing) {
    RawImage image;
    if (!scan_raw_file_name(entry.name, &image.block_type, &image.memory_position)) continue;
    image.size = entry.size;
    image.file_name = entry.name;
    images.push_back(std::move(image));
  }
  std::sort(images.begin(), images.end(), sorts_before);
}

long find_raw_image(const BlockSelection& selection, const std::vector<RawImage>& images) {
  // The range is [low, low + n).
  size_t low = 0;
  size_t n = images.size();
  while (n >= 2) {
    const size_t half = (n - 1) / 2;
    const int c = compare_raw_images(selection, images[low + half]);
    if (c == 0) return static_cast<long>(low + half);
    if (c < 0) {
      n = half;
    } else {
      low += half + 1;
      n = n / 2;
    }
  }
  if (n == 1 && compare_raw_images(selection, images[low]) == 0) return static_cast<long>(low);
  return -1;
}

PackResult run_pack(HdfFile& file, const ToolOptions& options, int compress, int threads,
                    InputFile& written) {
  PackResult result;
  std::vector<RawImage> images;
  scan_raw_files(images);
  if (images.empty()) return {PackStatus::NoRawFiles, ""};

  // The images to pack, in order, each with its flag and max. block size.
  std::vector<PackItem> items;
  if (options.selections.empty()) {
    for (const RawImage& image : images) {
      if (image.block_type > 0) {
        items.push_back({&image, -1, MAX_BLOCK_SIZE});
      } else {
        ++result.type0_left_out;
      }
    }
  } else {
    std::vector<bool> packed(images.size(), false);
    std::vector<bool> type_named(256, false);
    for (const BlockSelection& sel : options.selections) {
      const long found = find_raw_image(sel, images);
      if (found < 0) return {PackStatus::SelectionNotFound, ""};
      items.push_back({&images[static_cast<size_t>(found)], sel.flag,
                       static_cast<uint32_t>(sel.max_block_size)});
      packed[static_cast<size_t>(found)] = true;
      type_named[static_cast<size_t>(sel.block_type)] = true;
    }
    // An item without a position takes one image of its type: the others
    // of a type the items name would vanish from the new file unsaid. The
    // table is sorted, so images of one type and position (names that spell
    // the position differently, or numbered ones from unpack) stand
    // together, and a position names only one of them.
    for (size_t group = 0; group < images.size();) {
      size_t end = group + 1;
      while (end < images.size() && compare_raw_images(images[end], images[group]) == 0) ++end;
      size_t packed_one = end;
      for (size_t i = group; i < end; ++i) {
        if (packed[i]) packed_one = i;
      }
      for (size_t i = group; i < end; ++i) {
        const RawImage& image = images[i];
        if (packed[i] || !type_named[static_cast<size_t>(image.block_type)]) continue;
        ImageLeftOut out;
        out.file_name = image.file_name;
        out.block_type = image.block_type;
        out.memory_position = image.memory_position;
        if (packed_one != end) {
          out.same_place = images[packed_one].file_name;
        } else if (end - group > 1) {
          out.same_place = images[i == group ? group + 1 : group].file_name;
        }
        result.left_out.push_back(std::move(out));
      }
      group = end;
    }
  }
  // A block's position is 32 bits: bytes past ffffffff would land at 0,
  // where the boot code usually lives.
  for (const PackItem& item : items) {
    if (item.image->memory_position + item.image->size > MEMORY_END) {
      return {PackStatus::PastMemoryEnd, item.image->file_name};
    }
  }
  if (compress && !encoder_ready()) return {PackStatus::EncoderUnavailable, ""};

  HdfHeader& h = file.header;
  h.model_type = options.model_type;
  h.header_length = options.model_type == 1 ? HEADER_LENGTH_SHORT : HEADER_LENGTH_LONG;
  h.system_id1_high = options.system_id1_high;
  h.system_id1_low = options.system_id1_low;
  h.system_id2_high = options.system_id2_high;
  h.system_id2_low = options.system_id2_low;
  const int head_size = header_size(h);

  // A file past 4 GiB cannot state its data length or block positions; the
  // listing's sizes tell before anything is read.
  uint64_t total = static_cast<uint64_t>(head_size);
  for (const PackItem& item : items) {
    total += packed_size(item);
    if (total > LARGEST_FILE) return {PackStatus::TooLarge, ""};
  }

  HdfWriter w{OutputFile(), h};
  if (!open_output(w.out, file.file_name, OutputMode::CreateNew, HDF_WRITE_BUFFER)) {
    if (w.out.failure == FileFailure::Exists) return {PackStatus::AlreadyExists, file.file_name};
    return {PackStatus::CannotWrite, file.file_name};
  }
  // The header's place; its bytes are known once every block is written.
  const uint8_t zeros[MAX_HEADER_SIZE] = {};
  write_output(w.out, zeros, static_cast<size_t>(head_size));

  // Compress runs its blocks through encoder threads when it has more than
  // one; every other job, and compress when no encoder thread can be had,
  // makes its blocks one after another here.
  BlockPipelinePtr pipeline(nullptr, nullptr);
  if (compress && threads > 1) pipeline = start_block_pipeline(threads);
  std::vector<uint8_t> own_source(pipeline ? 0 : MAX_BLOCK_SIZE);
  std::vector<uint8_t> packed(compress && !pipeline ? COMPRESS_OUTPUT_SIZE : 0);
  PackStatus failure = PackStatus::Ok;
  uint64_t planned = 0;  // bytes after the header, counting blocks in flight
  // A finished block from the pipeline; its tag holds the item and position.
  auto write_finished = [&](const PipelineBlock& b) {
    const PackItem& item = items[static_cast<size_t>(b.tag >> 32)];
    const uint32_t position = static_cast<uint32_t>(b.tag);
    if (write_block(w, item, b.source, b.length, position, 1, b.packed, b.packed_length)) return 1;
    failure = PackStatus::CannotWrite;
    return 0;
  };

  for (size_t index = 0; index < items.size() && failure == PackStatus::Ok; ++index) {
    const PackItem& item = items[index];
    InputFile in;
    if (!open_input(in, item.image->file_name)) {
      return {PackStatus::CannotReadRaw, item.image->file_name};
    }
    uint32_t position = item.image->memory_position;
    for (;;) {
      check_interrupted();
      uint8_t* source = pipeline ? next_block_source(*pipeline, write_finished) : own_source.data();
      if (source == nullptr) break;  // a block could not be written
      const long n = read_input_fully(in, source, item.max_block_size);
      if (n < 0) return {PackStatus::CannotReadRaw, item.image->file_name};
      if (n == 0) break;
      // An image that grew since it was listed must still fit (a block's
      // stored payload is never longer than its source).
      planned += BLOCK_HEADER_SIZE + static_cast<uint64_t>(n);
      if (head_size + planned > LARGEST_FILE) return {PackStatus::TooLarge, ""};
      if (position + static_cast<uint64_t>(n) > MEMORY_END) {
        return {PackStatus::PastMemoryEnd, item.image->file_name};
      }
      const uint32_t length = static_cast<uint32_t>(n);
      if (pipeline) {
        submit_block(*pipeline, length, static_cast<uint64_t>(index) << 32 | position);
      } else {
        const uint32_t made = compress ? compress_block(source, length, packed.data()) : 0;
        if (!write_block(w, item, source, length, position, compress, packed.data(), made)) {
          failure = PackStatus::CannotWrite;
          break;
        }
      }
      position += length;
      if (length < item.max_block_size) break;
    }
  }
  if (pipeline && failure == PackStatus::Ok) finish_block_pipeline(*pipeline, write_finished);
  pipeline.reset();
  if (failure != PackStatus::Ok) return {failure, file.file_name};

  compute_header_checksum(h);
  h.header_checksum_ok = 1;
  h.length_ok = 1;
  uint8_t head[MAX_HEADER_SIZE];
  serialize_header(h, head);
  write_output_at(w.out, 0, head, static_cast<size_t>(head_size));
  crc32_set(0);
  const uint32_t crc_header = crc32_update(head, static_cast<uint32_t>(head_size));
  file.file_crc32 = crc32_combine(crc_header, w.crc_after_header, w.bytes_after_header);

  // The report walks the new file; a handle taken before the rename still
  // reads the same file after it.
  if (w.out.failure == FileFailure::None && !w.out.temp_path.empty()) {
    suspend_output(w.out);
    open_input(written, w.out.temp_path);
  }
  check_interrupted();
  if (!commit_output(w.out)) {
    close_input(written);
    if (w.out.failure == FileFailure::Exists) return {PackStatus::AlreadyExists, file.file_name};
    return {PackStatus::CannotWrite, file.file_name};
  }
  return result;
}

PackResult write_pack_report(const HdfFile& file, InputFile& written, int compress) {
  ReportWriter report;
  const std::string name = report_file_name(file.file_name);
  if (!start_report(report, file)) {
    return {report.out.failure == FileFailure::WouldReplaceInput ? PackStatus::ReportWouldReplace
                                                                 : PackStatus::CannotWriteReport,
            name};
  }
  int ok = report_header(report, file);
  uint64_t position = static_cast<uint64_t>(header_size(file.header));
  const uint64_t end = position + static_cast<uint32_t>(file.header.data_length);
  while (ok && position < end) {
    check_interrupted();
    uint8_t head[BLOCK_HEADER_SIZE];
    if (written.handle < 0 ||
        read_input_at(written, position, head, sizeof head) != BLOCK_HEADER_SIZE) {
      ok = 0;
      break;
    }
    HdfBlock block;
    parse_block_header(head, static_cast<uint32_t>(position), block);
    block.checksum_ok = 1;
    // Pack stores a block plain exactly when the reader takes it for plain,
    // except for a flag 0x80 that the user asked for on plain blocks.
    block.compressed =
        compress && block_reads_as_compressed(block.flag, block.next_offset, block.block_length);
    ok = report_block(report, block);
    position += static_cast<uint64_t>(block.next_offset) + 2;
  }
  if (!ok) {
    abandon_output(report.out);
    return {PackStatus::CannotWriteReport, name};
  }
  if (!finish_report(report, file.file_crc32)) {
    return {report.out.failure == FileFailure::WouldReplaceInput ? PackStatus::ReportWouldReplace
                                                                 : PackStatus::CannotWriteReport,
            name};
  }
  return {};
}
