#include "container/pack.h"

#include <algorithm>
#include <limits>

#include "codec/codec.h"
#include "container/byte_order.h"
#include "container/checksum.h"
#include "container/file_io.h"
#include "container/raw_listing.h"
#include "container/scan.h"

int scan_raw_file_name(const std::string& name, int32_t* block_type, uint32_t* memory_position) {
  static const char PREFIX[] = "hdfbin-";
  if (name.compare(0, sizeof PREFIX - 1, PREFIX) != 0) return 0;
  const char* p = name.c_str() + sizeof PREFIX - 1;
  int64_t type;
  uint32_t position;
  int fits;
  if (!scan_decimal(&p, &type) || !scan_literal(&p, '-') || !scan_hex(&p, &position, &fits)) {
    return 0;
  }
  if (type < 0 || type > 255 || !fits) return 0;
  *block_type = static_cast<int32_t>(type);
  *memory_position = position;
  return 1;
}

namespace {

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
  int c = compare_raw_images(a, b);
  if (c != 0) return c < 0;
  if (a.file_name.size() != b.file_name.size()) return a.file_name.size() < b.file_name.size();
  return a.file_name < b.file_name;
}

}  // namespace

int compare_raw_images(const RawImage& a, const RawImage& b) {
  return compare_keys(a.block_type, a.memory_position, b.block_type, b.memory_position);
}

int compare_raw_images(const BlockSelection& a, const RawImage& b) {
  return compare_keys(a.block_type, a.memory_position, b.block_type, b.memory_position);
}

int scan_raw_files(std::vector<RawImage>& images, std::string& failed_name) {
  images.clear();
  std::vector<std::string> names;
  if (!list_raw_files(".", names)) return 1;  // an unreadable directory holds no images
  for (const std::string& name : names) {
    RawImage image;
    if (!scan_raw_file_name(name, &image.block_type, &image.memory_position)) continue;
    if (read_whole_file(name, image.data) != ReadStatus::Ok) {
      failed_name = name;
      return 0;
    }
    image.size = image.data.size();
    image.file_name = name;
    images.push_back(std::move(image));
  }
  std::sort(images.begin(), images.end(), sorts_before);
  return 1;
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

namespace {

uint64_t hdf_size(const HdfFile& file) {
  uint64_t size = static_cast<uint64_t>(file.header.header_length) + 2;
  for (const HdfBlock& b : file.blocks) size += static_cast<uint64_t>(b.next_offset) + 2;
  return size;
}

}  // namespace

int pack_raw_image(HdfFile& file, const RawImage& image, int compress) {
  std::vector<uint8_t> packed(compress ? COMPRESS_OUTPUT_SIZE : 0);
  const uint8_t* source = image.data.data();
  size_t remaining = image.data.size();
  uint32_t position = image.memory_position;
  const uint32_t max_block = static_cast<uint32_t>(image.max_block_size);
  while (remaining != 0) {
    HdfBlock block;
    int flag = image.flag == -1 ? (compress ? FLAG_COMPRESSED : 0x00) : (image.flag & 0xFF);
    block.block_type = image.block_type & 0xFF;
    block.memory_position = position;
    const uint32_t length = remaining > max_block ? max_block : static_cast<uint32_t>(remaining);
    block.block_length = static_cast<int32_t>(length);

    uint32_t n = 0;
    if (compress) {
      n = compress_block(source, length, packed.data());
      // The reader expands a payload only under flag 0x80 or while the next
      // offset (n + 10) is below the block length; anything else would be
      // read back as plain bytes, so such a block is stored plain.
      if (n == 0 || n > MAX_BLOCK_SIZE ||
          !block_reads_as_compressed(flag, static_cast<int32_t>(n) + 10,
                                     static_cast<int32_t>(length))) {
        n = 0;
      }
    }
    if (n != 0) {
      block.compressed = 1;
      block.data.assign(packed.begin(), packed.begin() + n);
    } else {
      block.compressed = 0;
      block.data.assign(source, source + length);
      n = length;
      // A block that fell back to plain storage must not keep the flag that
      // makes the reader expand it.
      if (compress && flag == FLAG_COMPRESSED) flag = 0x00;
    }
    block.flag = flag;

    crc16_set(0);
    crc16_update_u8(static_cast<uint32_t>(block.flag));
    crc16_update_u8(static_cast<uint32_t>(block.block_type));
    crc16_update_u16(static_cast<uint32_t>(block.block_length));
    crc16_update_u32(block.memory_position);
    block.block_checksum = crc16_update(block.data.data(), n);
    block.checksum_ok = 1;
    block.next_offset = static_cast<int32_t>(n) + 10;
    // Header, its checksum field and every block so far: the data length
    // counts each block with its 12 header bytes. Summing the chain here
    // instead would make packing quadratic in the number of blocks.
    block.file_position = static_cast<uint32_t>(file.header.header_length) + 2 +
                          static_cast<uint32_t>(file.header.data_length);

    file.blocks.push_back(std::move(block));
    file.header.number_of_blocks += 1;
    file.header.data_length =
        static_cast<int32_t>(static_cast<uint32_t>(file.header.data_length) + n + 12);
    remaining -= length;
    source += length;
    position += length;
  }
  return 1;
}

uint16_t compute_header_checksum(HdfFile& file) {
  HdfHeader& h = file.header;
  crc16_set(0);
  crc16_update_u16(static_cast<uint32_t>(h.model_type));
  if (h.header_length == HEADER_LENGTH_SHORT) {
    crc16_update_u16(static_cast<uint32_t>(h.system_id1_high));
    crc16_update_u16(static_cast<uint32_t>(h.number_of_blocks));
  } else {
    crc16_update_u16(static_cast<uint32_t>(h.number_of_blocks));
    crc16_update_u16(static_cast<uint32_t>(h.system_id1_high));
    crc16_update_u16(static_cast<uint32_t>(h.system_id1_low));
    crc16_update_u16(static_cast<uint32_t>(h.system_id2_high));
    crc16_update_u16(static_cast<uint32_t>(h.system_id2_low));
  }
  uint16_t checksum = crc16_update_u32(static_cast<uint32_t>(h.data_length));
  h.header_checksum = checksum;
  return checksum;
}

namespace {

void serialize_header(const HdfHeader& h, uint8_t* out) {
  put_u16_be(out, static_cast<uint32_t>(h.header_length));
  put_u16_be(out + 2, static_cast<uint32_t>(h.header_checksum));
  put_u16_be(out + 4, static_cast<uint32_t>(h.model_type));
  if (h.header_length == HEADER_LENGTH_SHORT) {
    put_u16_be(out + 6, static_cast<uint32_t>(h.system_id1_high));
    put_u16_be(out + 8, static_cast<uint32_t>(h.number_of_blocks));
    put_u32_be(out + 10, static_cast<uint32_t>(h.data_length));
  } else {
    put_u16_be(out + 6, static_cast<uint32_t>(h.number_of_blocks));
    put_u16_be(out + 8, static_cast<uint32_t>(h.system_id1_high));
    put_u16_be(out + 10, static_cast<uint32_t>(h.system_id1_low));
    put_u16_be(out + 12, static_cast<uint32_t>(h.system_id2_high));
    put_u16_be(out + 14, static_cast<uint32_t>(h.system_id2_low));
    put_u32_be(out + 16, static_cast<uint32_t>(h.data_length));
  }
}

// The 12 bytes before a block's stored payload.
void serialize_block_header(const HdfBlock& b, uint8_t* out) {
  put_u16_be(out, static_cast<uint32_t>(b.next_offset));
  put_u16_be(out + 2, static_cast<uint32_t>(b.block_checksum));
  out[4] = static_cast<uint8_t>(b.flag);
  out[5] = static_cast<uint8_t>(b.block_type);
  put_u16_be(out + 6, static_cast<uint32_t>(b.block_length));
  put_u32_be(out + 8, b.memory_position);
}

}  // namespace

namespace {

// Hands the bytes of the whole file to `put(data, size)` in file order:
// header, then every block's header and payload.
template <typename Put>
void put_hdf_pieces(const HdfFile& file, Put put) {
  uint8_t header[HEADER_LENGTH_LONG + 2];
  serialize_header(file.header, header);
  put(header, file.header.header_length == HEADER_LENGTH_SHORT ? HEADER_LENGTH_SHORT + 2
                                                                : HEADER_LENGTH_LONG + 2);
  for (const HdfBlock& b : file.blocks) {
    uint8_t block_header[BLOCK_HEADER_SIZE];
    serialize_block_header(b, block_header);
    put(block_header, BLOCK_HEADER_SIZE);
    put(b.data.data(), b.data.size());
  }
}

// Stdio buffer for writing the file: the pieces are small (a 12-byte block
// header, a payload of at most 32758 bytes), so they are gathered into
// writes of this size.
constexpr size_t HDF_WRITE_BUFFER = 1u << 20;

}  // namespace

std::vector<uint8_t> serialize_hdf(const HdfFile& file) {
  // Appended piece by piece into a buffer of the final size, so that every
  // byte is written once (a sized buffer would be zeroed first).
  std::vector<uint8_t> buffer;
  buffer.reserve(static_cast<size_t>(hdf_size(file)));
  put_hdf_pieces(file, [&](const uint8_t* data, size_t size) {
    buffer.insert(buffer.end(), data, data + size);
  });
  return buffer;
}

int write_hdf_file(HdfFile& file) {
  OutputFile out;
  const int opened = open_output_file(out, file.file_name, HDF_WRITE_BUFFER);
  // The CRC-32 is taken of every piece as it goes out, while it is still in
  // the cache, even when the file cannot be written. An update leaves the
  // uncomplemented register as its state, so each piece continues from the
  // CRC returned for the pieces before it.
  uint32_t crc = 0;
  put_hdf_pieces(file, [&](const uint8_t* data, size_t size) {
    crc32_set(crc);
    crc = crc32_update(data, static_cast<uint32_t>(size));
    if (opened) write_output_file(out, data, size);
  });
  file.file_crc32 = crc;
  return opened && commit_output_file(out) ? 1 : 0;
}

PackResult run_pack(HdfFile& file, const ToolOptions& options, int compress) {
  PackResult result;
  std::vector<RawImage> images;
  if (!scan_raw_files(images, result.file_name)) {
    result.status = PackStatus::CannotReadRaw;
    return result;
  }
  if (images.empty()) {
    result.status = PackStatus::NoRawFiles;
    return result;
  }

  // The images to pack, in order, each with its flag and max. block size.
  std::vector<RawImage*> order;
  if (options.selections.empty()) {
    for (RawImage& image : images) {
      if (image.block_type <= 0) continue;
      image.flag = -1;
      image.max_block_size = MAX_BLOCK_SIZE;
      order.push_back(&image);
    }
  } else {
    for (const BlockSelection& sel : options.selections) {
      long found = find_raw_image(sel, images);
      if (found < 0) {
        result.status = PackStatus::SelectionNotFound;
        return result;
      }
      order.push_back(&images[static_cast<size_t>(found)]);
    }
  }
  if (compress && !encoder_ready()) {
    result.status = PackStatus::EncoderUnavailable;
    return result;
  }

  HdfHeader& h = file.header;
  h.model_type = options.model_type;
  h.header_length = options.model_type == 1 ? HEADER_LENGTH_SHORT : HEADER_LENGTH_LONG;
  h.system_id1_high = options.system_id1_high;
  h.system_id1_low = options.system_id1_low;
  h.system_id2_high = options.system_id2_high;
  h.system_id2_low = options.system_id2_low;

  // A file past 4 GiB cannot state its data length or block positions.
  uint64_t total = static_cast<uint64_t>(h.header_length) + 2;
  for (size_t i = 0; i < order.size(); ++i) {
    RawImage& image = *order[i];
    if (!options.selections.empty()) {
      image.flag = options.selections[i].flag;
      image.max_block_size = options.selections[i].max_block_size;
    }
    const uint64_t blocks = (image.size + static_cast<uint64_t>(image.max_block_size) - 1) /
                            static_cast<uint64_t>(image.max_block_size);
    total += image.size + 12 * blocks;
    if (total > std::numeric_limits<uint32_t>::max()) {
      result.status = PackStatus::TooLarge;
      return result;
    }
    pack_raw_image(file, image, compress);
  }

  // Every block holds its own copy of its payload now; the raw images are
  // not needed any more, and dropping them keeps them from adding to the
  // peak memory while the file image is built.
  for (RawImage& image : images) std::vector<uint8_t>().swap(image.data);

  compute_header_checksum(file);
  h.header_checksum_ok = 1;
  h.length_ok = 1;
  if (!write_hdf_file(file)) {
    result.status = PackStatus::CannotWrite;
    result.file_name = file.file_name;
  }
  return result;
}
