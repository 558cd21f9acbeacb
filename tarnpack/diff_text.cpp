/*
 * Builds diff's console report for a DiffResult as one string, each line ended by CR LF. It writes
 * a line for each header difference and, for each listed range, a line with its addresses and
 * counts followed by an excerpt line for each side that has bytes. A note follows for ranges left
 * out, then a line for each packing difference and a last Info line with the totals. File names
 * come from the two sides and are written into the lines.
 */
#include "tarnpack/diff_text.h"

#include "tarnpack/number_text.h"

namespace {

// The bytes of an excerpt, "03 0A ...": the dots when the range holds more.
std::string bytes_text(const std::vector<uint8_t>& bytes, uint64_t range_length) {
  std::string t;
  for (uint8_t v : bytes) {
    // A space goes only between bytes, never before the first.
    if (!t.empty()) t += ' ';
    append_hex(t, v, 2);
  }
  // The dots mark an excerpt shorter than its range: 3 excerpt bytes of a 16-byte range give "03
  // 0A 41 ...".
  if (range_length > bytes.size()) t += " ...";
  return t;
}

}  // namespace

std::string format_diff_text(const DiffResult& r) {
  std::string t;
  const std::string& o = r.old_side.file_name;
  const std::string& n = r.new_side.file_name;
  for (const HeaderDifference& h : r.header) {
    t += "Header: " + h.field + " differs: " + h.old_value + " in " + o + ", " + h.new_value +
         " in " + n + " (a receiver may refuse or mis-flash the file)\r\n";
  }
  for (const DiffRange& d : r.ranges) {
    // end is exclusive, so a range from 0x1000 to 0x1010 has length 16.
    const uint64_t length = d.end - d.start;
    t += "Type " + std::to_string(d.block_type) + ": ";
    switch (d.kind) {
      case RangeKind::Changed:
        // Addresses are padded to at least six hex digits.
        t += "changed " + hex_text(d.start, 6) + " to " + hex_text(d.end, 6) + ", " +
             std::to_string(d.differing) + " of " + std::to_string(length) + " byte(s) differ\r\n";
        break;
      case RangeKind::OnlyOld:
        t += "only in " + o + " " + hex_text(d.start, 6) + " to " + hex_text(d.end, 6) + ", " +
             std::to_string(length) + " byte(s)\r\n";
        break;
      case RangeKind::OnlyNew:
        t += "only in " + n + " " + hex_text(d.start, 6) + " to " + hex_text(d.end, 6) + ", " +
             std::to_string(length) + " byte(s)\r\n";
        break;
    }
    // As in the JSON, a side's excerpt line is left out when that side has no bytes in the range.
    if (d.kind != RangeKind::OnlyNew) t += "  old: " + bytes_text(d.old_excerpt, length) + "\r\n";
    if (d.kind != RangeKind::OnlyOld) t += "  new: " + bytes_text(d.new_excerpt, length) + "\r\n";
  }
  // For example, 120 ranges in all with 100 listed adds "... and 20 more range(s) not listed".
  if (r.ranges_total > r.ranges.size()) {
    t += "... and " + std::to_string(r.ranges_total - r.ranges.size()) +
         " more range(s) not listed\r\n";
  }
  for (const PackingDifference& p : r.packing) {
    // An empty old value prints the new value alone, without naming either file.
    t += "Packing: " + p.what + ": " +
         (p.old_value.empty() ? p.new_value
                              : p.old_value + " in " + o + ", " + p.new_value + " in " + n) +
         "\r\n";
  }
  // Equal memory still gets its own wording when header fields differ.
  if (r.same_memory) {
    t += r.header.empty() ? "Info: same memory content.\r\n"
                          : "Info: same memory content, but the headers differ.\r\n";
  } else {
    t += "Info: memory content differs: " + std::to_string(r.ranges_total) + " range(s), " +
         std::to_string(r.changed_bytes) + " byte(s) changed, " +
         std::to_string(r.only_old_bytes) + " only in " + o + ", " +
         std::to_string(r.only_new_bytes) + " only in " + n + ".\r\n";
  }
  return t;
}
