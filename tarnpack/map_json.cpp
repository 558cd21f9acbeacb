/*
 * Writes a MemoryMap as one JSON object laid out one member to a line: the file's identity and
 * CRC-32, its header, the block counts, the failure, every listed block, every run, and the
 * comparison when there is one. write_map_json puts a TextSink over the ByteWriter and a
 * JsonWriter over that; each helper writes one key and its value. A part that is absent still gets
 * its key, with null, so a reader finds the same members in every file.
 */
#include "tarnpack/map_json.h"

#include "tarnpack/diff_json.h"
#include "tarnpack/hdf_text.h"
#include "tarnpack/json_writer.h"
#include "tarnpack/number_text.h"
#include "tarnpack/text_sink.h"

namespace {

void write_header(JsonWriter& json, const MemoryMap& map) {
  json.key("header");
  if (!map.layout.header_read) {
    json.null();
    return;
  }
  const HdfHeader& h = map.file.header;
  json.begin_object();
  json.key("header_length").number(h.header_length);
  // The checksum is given as hex text, not as a JSON number.
  json.key("header_checksum").text(hex_text(static_cast<uint32_t>(h.header_checksum), 4));
  json.key("header_checksum_ok").boolean(h.header_checksum_ok != 0);
  json.key("model_type").number(h.model_type);
  json.key("model_name").text(model_name(h.model_type));
  json.key("system_ids").begin_array();
  json.text(system_id1_text(h));
  // A header of HEADER_LENGTH_SHORT has only the first system ID, so the array then holds one
  // entry instead of two.
  if (h.header_length != HEADER_LENGTH_SHORT) json.text(system_id2_text(h));
  json.end();
  json.key("number_of_blocks").number(h.number_of_blocks);
  json.key("data_length").number(static_cast<uint32_t>(h.data_length));
  json.key("length_ok").boolean(h.length_ok != 0);
  json.end();
}

void write_failure(JsonWriter& json, const MemoryMap& map) {
  json.key("failure");
  // Only an Illegal status has a fail offset and a reason; every other status, ReadError among
  // them, writes null.
  if (map.layout.status != HdfReadStatus::Illegal) {
    json.null();
    return;
  }
  json.begin_object();
  json.key("offset").number(map.layout.fail_offset);
  json.key("reason").text(map.failure_reason);
  json.end();
}

void write_block(JsonWriter& json, const MapBlock& b) {
  json.begin_object();
  json.key("number").number(b.number);
  json.key("file_offset").number(b.file_position);
  json.key("type").number(b.block_type);
  json.key("memory_position").number(b.memory_position);
  json.key("length").number(b.block_length);
  json.key("stored").number(b.stored);
  json.key("flag").number(b.flag);
  json.key("compressed").boolean(b.compressed);
  json.key("checksum").text(hex_text(b.checksum, 4));
  json.key("checksum_ok").boolean(b.checksum_ok);
  // The index of the block's run in map.runs, which the runs array below follows in order.
  json.key("run").number(b.run);
  json.end();
}

void write_run(JsonWriter& json, const MapRun& run) {
  json.begin_object();
  json.key("type").number(run.block_type);
  json.key("start").number(run.start);
  json.key("end").number(run.end);
  json.key("first_block").number(run.first_block);
  json.key("blocks").number(run.blocks);
  json.key("stored").number(run.stored);
  json.key("checksum_errors").number(run.checksum_errors);
  json.key("runs").number(run.runs);
  json.key("raw_file");
  // A run without a raw file name gets null rather than an empty string.
  if (run.raw_file.empty()) {
    json.null();
  } else {
    json.text(run.raw_file);
  }
  json.end();
}

// With a second file: what differs, in the words of diff's JSON file (the
// other file is the old one, this file the new one).
void write_comparison(JsonWriter& json, const MemoryMap& map) {
  // The members are written by diff's own helpers, so map and diff name them alike.
  write_header_differences(json, map.header_differences);
  // ranges_total counts every differing range, while the array holds only map.ranges, which can be
  // fewer.
  json.key("ranges_total").number(map.ranges_total);
  json.key("ranges").begin_array(JsonLayout::Lines);
  for (const DiffRange& range : map.ranges) {
    json.begin_object();
    write_range_members(json, range);
    json.end();
  }
  json.end();
  write_packing_differences(json, map.packing_differences);
}

}  // namespace

int write_map_json(OutputFile& out, const MemoryMap& map) {
  // The OutputFile goes through output_writer, so both overloads share the one writer below.
  return write_map_json(output_writer(out), map);
}

int write_map_json(const ByteWriter& put, const MemoryMap& map) {
  TextSink sink(put);
  JsonWriter json(sink);
  const HdfLayoutResult& r = map.layout;
  json.begin_object(JsonLayout::Lines);
  json.key("format").text("tarnpack-map");
  json.key("version").number(MAP_JSON_VERSION);
  json.key("file").text(map.file.file_name);
  json.key("file_size").number(map.file_size);
  json.key("crc32");
  // On a read error no CRC-32 is given.
  if (r.status == HdfReadStatus::ReadError) {
    json.null();
  } else {
    json.text(hex_text(map.file.file_crc32, 8));
  }
  write_header(json, map);
  json.key("blocks_found").number(r.blocks);
  json.key("checksum_errors").number(r.checksum_errors);
  json.key("payloads_expanded").boolean(map.expanded);
  write_failure(json, map);
  // blocks_listed counts the array that follows, blocks_found the blocks the read met; a reader
  // can tell from the two whether the array is whole.
  json.key("blocks_listed").number(map.blocks.size());
  json.key("blocks").begin_array(JsonLayout::Lines);
  for (const MapBlock& b : map.blocks) write_block(json, b);
  json.end();
  json.key("runs_total").number(map.runs_total);
  json.key("runs").begin_array(JsonLayout::Lines);
  for (const MapRun& run : map.runs) write_run(json, run);
  json.end();
  json.key("compared_with");
  if (map.compared) {
    // The comparison's members follow compared_with at the same level; without a second file they
    // are left out and compared_with is null.
    json.text(map.other_name);
    write_comparison(json, map);
  } else {
    json.null();
  }
  json.end();
  // 1, or 0 once a write through the sink failed.
  return sink.flush();
}
