/*
 * Writes a DiffResult as one JSON object through a TextSink and a JsonWriter. Members come in a
 * fixed order: format tag and version, an object for each side, the memory flags, header
 * differences, byte totals, the listed ranges with hex excerpts, and packing differences. The
 * helpers only add members to an object or array the caller has already opened, so
 * write_range_members and the two difference writers can be reused by another layout. The
 * OutputFile overload wraps the file in a ByteWriter and defers to the other, whose result is
 * whatever sink.flush() reports.
 */
#include "tarnpack/diff_json.h"

#include "tarnpack/number_text.h"
#include "tarnpack/text_sink.h"

namespace {

// An excerpt's bytes as one string of hexadecimal digits, "030A", or null
// for the file that has no bytes in the range.
void write_excerpt(JsonWriter& json, const char* name, bool has_bytes,
                   const std::vector<uint8_t>& bytes) {
  json.key(name);
  // A side with no bytes in the range is written as null rather than "", so a reader can tell
  // "this file lacks the range" from an empty excerpt.
  if (!has_bytes) {
    json.null();
    return;
  }
  std::string digits;
  // Each byte gives exactly two digits, so bytes {3, 10} become "030A" and the string is twice the
  // excerpt's length.
  for (uint8_t v : bytes) append_hex(digits, v, 2);
  json.text(digits);
}

void write_side(JsonWriter& json, const char* name, const DiffSide& side) {
  json.key(name).begin_object();
  json.key("file").text(side.file_name);
  json.key("file_size").number(side.file_size);
  // The CRC is written as eight hex digits of text rather than as a number.
  json.key("crc32").text(hex_text(side.file.file_crc32, 8));
  json.key("blocks_found").number(side.blocks);
  json.end();
}

}  // namespace

void write_range_members(JsonWriter& json, const DiffRange& range) {
  json.key("type").number(range.block_type);
  json.key("kind").text(range_kind_word(range.kind));
  json.key("start").number(range.start);
  json.key("end").number(range.end);
  json.key("differing").number(range.differing);
}

void write_header_differences(JsonWriter& json, const std::vector<HeaderDifference>& header) {
  json.key("header_differences").begin_array(JsonLayout::Lines);
  for (const HeaderDifference& d : header) {
    json.begin_object();
    json.key("field").text(d.field);
    json.key("old").text(d.old_value);
    json.key("new").text(d.new_value);
    json.end();
  }
  json.end();
}

void write_packing_differences(JsonWriter& json, const std::vector<PackingDifference>& packing) {
  json.key("packing_differences").begin_array(JsonLayout::Lines);
  for (const PackingDifference& p : packing) {
    json.begin_object();
    json.key("what").text(p.what);
    json.key("old").text(p.old_value);
    json.key("new").text(p.new_value);
    json.end();
  }
  json.end();
}

int write_diff_json(OutputFile& out, const DiffResult& r) {
  return write_diff_json(output_writer(out), r);
}

int write_diff_json(const ByteWriter& put, const DiffResult& r) {
  TextSink sink(put);
  JsonWriter json(sink);
  json.begin_object(JsonLayout::Lines);
  json.key("format").text("tarnpack-diff");
  json.key("version").number(DIFF_JSON_VERSION);
  write_side(json, "old", r.old_side);
  write_side(json, "new", r.new_side);
  json.key("same_memory").boolean(r.same_memory);
  json.key("differs").boolean(diff_differs(r));
  write_header_differences(json, r.header);
  // ranges_total can exceed the number of objects in "ranges", since only the listed ranges are in
  // r.ranges.
  json.key("ranges_total").number(r.ranges_total);
  json.key("changed_bytes").number(r.changed_bytes);
  json.key("only_old_bytes").number(r.only_old_bytes);
  json.key("only_new_bytes").number(r.only_new_bytes);
  json.key("ranges").begin_array(JsonLayout::Lines);
  for (const DiffRange& d : r.ranges) {
    json.begin_object();
    write_range_members(json, d);
    // The old excerpt is null exactly for an OnlyNew range, and the new excerpt is null exactly
    // for an OnlyOld one; a Changed range has both.
    write_excerpt(json, "old_excerpt", d.kind != RangeKind::OnlyNew, d.old_excerpt);
    write_excerpt(json, "new_excerpt", d.kind != RangeKind::OnlyOld, d.new_excerpt);
    json.end();
  }
  json.end();
  write_packing_differences(json, r.packing);
  // Closes the outer object; every begin above is matched by an end before flushing.
  json.end();
  return sink.flush();
}
