#include "hdf/hdf_reader.h"

#include <memory>

#include "codec/codec.h"
#include "hdf/decode_ahead.h"
#include "hdf/hdf_check.h"
#include "hdf/read_buffer.h"

HdfReadStatus read_hdf(HdfFile& file, const HdfSource& source, const HdfVisitor& visit,
                       int threads, uint32_t shortest_ahead) {
  ReadBuffer in;
  // A small file takes a buffer of its own size; whatever a block claims is
  // checked against the bytes left in the file before the buffer is asked
  // for them, so every request fits.
  start_read_buffer(in, source.length);

  HdfHeader& h = file.header;
  uint16_t computed = 0;
  const HdfCheck header = check_header(in, source, h, computed);
  if (header.status != HdfReadStatus::Ok) return header.status;
  if (visit.header && !visit.header(file)) return HdfReadStatus::Stopped;
  skip(in, static_cast<size_t>(h.header_length) + 2);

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
    HdfBlock block;
    const HdfCheck checked = check_block(in, source, source.length, block);
    if (checked.status != HdfReadStatus::Ok) return settle(checked.status);
    const uint8_t* p = in.data.get() + in.begin;
    const size_t size = block_size(block);
    const uint32_t length = static_cast<uint32_t>(block.block_length);
    const bool compressed = block.compressed != 0;
    const uint8_t* data = p + BLOCK_HEADER_SIZE;
    const uint32_t stored = static_cast<uint32_t>(size - BLOCK_HEADER_SIZE);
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
