#include "hdf/hdf.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "codec/codec.h"
#include "hdf/byte_order.h"
#include "hdf/checksum.h"
#include "hdf/decode_ahead.h"
#include "hdf/read_buffer.h"

namespace {

HdfReadStatus short_file(const ReadBuffer& in) {
  return in.read_error ? HdfReadStatus::ReadError : HdfReadStatus::Illegal;
}

}  // namespace

uint16_t parse_header_fields(HdfHeader& h, const uint8_t* p, uint64_t length) {
  if (h.header_length == HEADER_LENGTH_SHORT) {
    h.model_type = get_u16_be(p + HDR_MODEL_TYPE);
    h.system_id1_high = get_u16_be(p + HDR12_SYSTEM_ID);
    h.number_of_blocks = get_u16_be(p + HDR12_NUMBER_OF_BLOCKS);
    h.data_length = static_cast<int32_t>(get_u32_be(p + HDR12_DATA_LENGTH));
  } else {
    h.model_type = get_u16_be(p + HDR_MODEL_TYPE);
    h.number_of_blocks = get_u16_be(p + HDR18_NUMBER_OF_BLOCKS);
    h.system_id1_high = get_u16_be(p + HDR18_SYSTEM_ID1_HIGH);
    h.system_id1_low = get_u16_be(p + HDR18_SYSTEM_ID1_LOW);
    h.system_id2_high = get_u16_be(p + HDR18_SYSTEM_ID2_HIGH);
    h.system_id2_low = get_u16_be(p + HDR18_SYSTEM_ID2_LOW);
    h.data_length = static_cast<int32_t>(get_u32_be(p + HDR18_DATA_LENGTH));
  }
  crc16_set(0);
  const uint16_t computed = crc16_update(p + HDR_CHECKED_FROM,
                                         static_cast<uint32_t>(h.header_length) - 2);
  h.header_checksum_ok = computed == h.header_checksum ? 1 : 0;
  // Data length is an unsigned 32-bit field; compared in 64 bits so that no
  // value can wrap into a match.
  const uint64_t expected = static_cast<uint64_t>(static_cast<uint32_t>(h.data_length)) +
                            static_cast<uint64_t>(h.header_length) + 2;
  h.length_ok = expected == length ? 1 : 0;
  return computed;
}

void parse_block_header(const uint8_t* p, uint32_t file_position, HdfBlock& block) {
  block.next_offset = get_u16_be(p + BLK_NEXT_OFFSET);
  block.block_checksum = get_u16_be(p + BLK_CHECKSUM);
  block.flag = p[BLK_FLAG];
  block.block_type = p[BLK_TYPE];
  block.block_length = get_u16_be(p + BLK_LENGTH);
  block.memory_position = get_u32_be(p + BLK_MEMORY_POSITION);
  block.file_position = file_position;
}

int block_reads_as_compressed(int32_t flag, int32_t next_offset, int32_t block_length) {
  return (flag == FLAG_COMPRESSED || next_offset < block_length) ? 1 : 0;
}

HdfReadStatus read_hdf(HdfFile& file, const HdfSource& source, const HdfVisitor& visit,
                       int threads, uint32_t shortest_ahead) {
  if (source.length > MAX_HDF_FILE_SIZE) return HdfReadStatus::Illegal;
  ReadBuffer in;
  // A small file takes a buffer of its own size; whatever a block claims is
  // checked against the bytes left in the file before the buffer is asked
  // for them, so every request fits.
  start_read_buffer(in, source.length);

  HdfHeader& h = file.header;
  if (!need(in, source, 4)) return short_file(in);
  h.header_length = get_u16_be(in.data.get() + in.begin + HDR_HEADER_LENGTH);
  h.header_checksum = get_u16_be(in.data.get() + in.begin + HDR_HEADER_CHECKSUM);
  if (h.header_length != HEADER_LENGTH_SHORT && h.header_length != HEADER_LENGTH_LONG) {
    return HdfReadStatus::Illegal;
  }
  const size_t head = static_cast<size_t>(h.header_length) + 2;
  if (!need(in, source, head)) return short_file(in);
  parse_header_fields(h, in.data.get() + in.begin, source.length);
  if (!h.header_checksum_ok || !h.length_ok) return HdfReadStatus::Illegal;
  if (visit.header && !visit.header(file)) return HdfReadStatus::Stopped;
  skip(in, head);

  // Compressed payloads are expanded in file order, one after another into
  // one reused buffer, so that the decoder's window carries from one block
  // to the next; or, with more than one thread, ahead of the reader on
  // several threads with the same bytes (see decode_ahead.h), started at
  // the first compressed block that is not the file's last and holds at
  // least `shortest_ahead` bytes.
  // Set only as far as each block writes it: pages never written stay
  // untouched.
  std::unique_ptr<uint8_t[]> expanded;
  DecodeAheadPtr ahead = start_decode_ahead(1);  // none yet
  bool ahead_tried = threads < 2;
  const auto hand_on_oldest = [&] {
    const HdfBlock* done = nullptr;
    const uint8_t* data = decode_ahead_finish_oldest(*ahead, &done);
    if (data == nullptr) return HdfReadStatus::Illegal;
    const int go = !visit.block || visit.block(*done, data);
    decode_ahead_release_oldest(*ahead);
    return go ? HdfReadStatus::Ok : HdfReadStatus::Stopped;
  };
  // Every way out of the loop below hands on the blocks in flight first, so
  // that the blocks before a failure are handed on before it is reported,
  // as when each block is expanded in its turn.
  const auto hand_on_all = [&] {
    while (ahead && !decode_ahead_empty(*ahead)) {
      const HdfReadStatus status = hand_on_oldest();
      if (status != HdfReadStatus::Ok) return status;
    }
    return HdfReadStatus::Ok;
  };
  const auto settle = [&](HdfReadStatus status) {
    const HdfReadStatus before = hand_on_all();
    return before != HdfReadStatus::Ok ? before : status;
  };

  while (in.offset_of_begin < source.length) {
    if (!need(in, source, BLOCK_HEADER_SIZE)) return settle(short_file(in));
    const uint8_t* p = in.data.get() + in.begin;
    HdfBlock block;
    parse_block_header(p, static_cast<uint32_t>(in.offset_of_begin), block);

    // The block covers next offset + 2 bytes; its fields alone take 12.
    if (block.next_offset < NEXT_OFFSET_BASE) return settle(HdfReadStatus::Illegal);
    const size_t size = static_cast<size_t>(block.next_offset) + 2;
    if (size > source.length - in.offset_of_begin) return settle(HdfReadStatus::Illegal);
    const uint32_t length = static_cast<uint32_t>(block.block_length);
    const bool compressed =
        block_reads_as_compressed(block.flag, block.next_offset, block.block_length) != 0;
    // A plain block copies block length bytes from offset 12; when its next
    // offset is less than block length + 10 the copy reaches into the bytes
    // that follow the payload, and it must still end inside the file.
    const size_t view = compressed ? size : std::max<size_t>(size, BLOCK_HEADER_SIZE + length);
    if (view > source.length - in.offset_of_begin) return settle(HdfReadStatus::Illegal);
    if (!need(in, source, view)) return settle(short_file(in));
    p = in.data.get() + in.begin;

    crc16_set(0);
    const uint16_t computed =
        crc16_update(p + BLK_CHECKED_FROM, static_cast<uint32_t>(block.next_offset) - 2);
    block.checksum_ok = computed == block.block_checksum ? 1 : 0;

    const uint8_t* data = p + BLOCK_HEADER_SIZE;
    const uint32_t stored = static_cast<uint32_t>(size - BLOCK_HEADER_SIZE);
    block.compressed = compressed ? 1 : 0;
    if (compressed && length != 0) {
      if (!ahead_tried && length >= shortest_ahead && size < source.length - in.offset_of_begin) {
        ahead_tried = true;
        ahead = start_decode_ahead(threads);
      }
      if (ahead) {
        if (decode_ahead_full(*ahead)) {
          // Room for this block: the oldest in flight is handed on first.
          const HdfReadStatus status = hand_on_oldest();
          if (status != HdfReadStatus::Ok) return status;
        }
        decode_ahead_submit(*ahead, block, data, stored);
        skip(in, size);
        continue;
      }
      if (!expanded) expanded.reset(new uint8_t[LARGEST_BLOCK_LENGTH]);
      if (!decompress_block(data, stored, expanded.get(), length)) return HdfReadStatus::Illegal;
      data = expanded.get();
    } else {
      const HdfReadStatus status = hand_on_all();
      if (status != HdfReadStatus::Ok) return status;
    }
    if (visit.block && !visit.block(block, data)) return HdfReadStatus::Stopped;
    skip(in, size);
  }
  const HdfReadStatus status = hand_on_all();
  if (status != HdfReadStatus::Ok) return status;
  // Every byte of the file has been fetched exactly once by now.
  file.file_crc32 = in.crc;
  return HdfReadStatus::Ok;
}

int header_size(const HdfHeader& header) {
  return header.header_length == HEADER_LENGTH_SHORT ? HEADER_LENGTH_SHORT + 2
                                                     : HEADER_LENGTH_LONG + 2;
}

uint16_t compute_header_checksum(HdfHeader& h) {
  // The checksum of the serialised bytes from offset 4, fed field by field.
  uint8_t bytes[MAX_HEADER_SIZE];
  serialize_header(h, bytes);
  crc16_set(0);
  const uint16_t checksum = crc16_update(bytes + HDR_CHECKED_FROM,
                                         static_cast<uint32_t>(header_size(h) - HDR_CHECKED_FROM));
  h.header_checksum = checksum;
  return checksum;
}

uint16_t compute_block_checksum(const HdfBlock& b, const uint8_t* payload, uint32_t size) {
  crc16_set(0);
  crc16_update_u8(static_cast<uint32_t>(b.flag));
  crc16_update_u8(static_cast<uint32_t>(b.block_type));
  crc16_update_u16(static_cast<uint32_t>(b.block_length));
  crc16_update_u32(b.memory_position);
  return crc16_update(payload, size);
}

void serialize_header(const HdfHeader& h, uint8_t* out) {
  put_u16_be(out + HDR_HEADER_LENGTH, static_cast<uint32_t>(h.header_length));
  put_u16_be(out + HDR_HEADER_CHECKSUM, static_cast<uint32_t>(h.header_checksum));
  put_u16_be(out + HDR_MODEL_TYPE, static_cast<uint32_t>(h.model_type));
  if (h.header_length == HEADER_LENGTH_SHORT) {
    put_u16_be(out + HDR12_SYSTEM_ID, static_cast<uint32_t>(h.system_id1_high));
    put_u16_be(out + HDR12_NUMBER_OF_BLOCKS, static_cast<uint32_t>(h.number_of_blocks));
    put_u32_be(out + HDR12_DATA_LENGTH, static_cast<uint32_t>(h.data_length));
  } else {
    put_u16_be(out + HDR18_NUMBER_OF_BLOCKS, static_cast<uint32_t>(h.number_of_blocks));
    put_u16_be(out + HDR18_SYSTEM_ID1_HIGH, static_cast<uint32_t>(h.system_id1_high));
    put_u16_be(out + HDR18_SYSTEM_ID1_LOW, static_cast<uint32_t>(h.system_id1_low));
    put_u16_be(out + HDR18_SYSTEM_ID2_HIGH, static_cast<uint32_t>(h.system_id2_high));
    put_u16_be(out + HDR18_SYSTEM_ID2_LOW, static_cast<uint32_t>(h.system_id2_low));
    put_u32_be(out + HDR18_DATA_LENGTH, static_cast<uint32_t>(h.data_length));
  }
}

void serialize_block_header(const HdfBlock& b, uint8_t* out) {
  put_u16_be(out + BLK_NEXT_OFFSET, static_cast<uint32_t>(b.next_offset));
  put_u16_be(out + BLK_CHECKSUM, static_cast<uint32_t>(b.block_checksum));
  out[BLK_FLAG] = static_cast<uint8_t>(b.flag);
  out[BLK_TYPE] = static_cast<uint8_t>(b.block_type);
  put_u16_be(out + BLK_LENGTH, static_cast<uint32_t>(b.block_length));
  put_u32_be(out + BLK_MEMORY_POSITION, b.memory_position);
}
