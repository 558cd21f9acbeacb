#include "tarnpack/map_page.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "tarnpack/hdf_text.h"
#include "tarnpack/map_axis.h"
#include "tarnpack/number_text.h"
#include "tarnpack/text_escape.h"
#include "tarnpack/text_sink.h"

namespace {

// A coordinate with two decimals, without the cost of formatted output:
// the picture has thousands of them.
std::string num(double v) {
  const bool negative = v < 0;
  const unsigned long long hundredths =
      static_cast<unsigned long long>((negative ? -v : v) * 100 + 0.5);
  char text[32];
  char* p = text;
  if (negative) *p++ = '-';
  p = std::to_chars(p, text + sizeof text - 3, hundredths / 100).ptr;
  const unsigned frac = static_cast<unsigned>(hundredths % 100);
  *p++ = '.';
  *p++ = static_cast<char>('0' + frac / 10);
  *p++ = static_cast<char>('0' + frac % 10);
  return std::string(text, p);
}

std::string position_text(uint64_t position) { return hex_text(position, 6); }

std::string percent(uint64_t part, uint64_t whole) {
  if (whole == 0) return "-";
  // Whole percent, rounded as formatted output rounds ("%.0f": to the
  // nearest, a half to even), without its cost.
  const double rounded =
      std::nearbyint(100.0 * static_cast<double>(part) / static_cast<double>(whole));
  char text[32];
  char* p = std::to_chars(text, text + sizeof text - 1, static_cast<uint64_t>(rounded)).ptr;
  *p++ = '%';
  return std::string(text, p);
}

// Shade by how well a block or run compressed: stored bytes against memory
// bytes, in ten steps ("r0" stores a tenth or less); plain blocks apart.
std::string shade_class(bool compressed, uint64_t stored, uint64_t length) {
  if (!compressed) return "plain";
  if (length == 0) return "r9";
  uint64_t step = stored * 10 / length;
  if (step > 9) step = 9;
  return "r" + std::to_string(step);
}

// A block's tooltip, escaped as it goes: only the run's file name can hold
// markup, everything else is numbers and fixed words. Written straight to
// the page, since there is one per block.
void block_tooltip(TextSink& s, const MapBlock& b, const MapRun& run) {
  s << "Block " << b.number << ", type " << b.block_type << "\nmemory "
    << position_text(b.memory_position) << ", " << b.block_length << " bytes\nstored "
    << b.stored << " bytes (" << percent(b.stored, b.block_length) << "), flag "
    << hex_text(static_cast<unsigned>(b.flag), 2) << ", " << compression_text(b.compressed, b.flag)
    << "\nchecksum " << hex_text(b.checksum, 4) << (b.checksum_ok ? " ok" : " crc error")
    << "\nfile offset " << hex_text(b.file_position, 8);
  if (!run.raw_file.empty()) s << "\nrun " << html_text(run.raw_file);
}

std::string run_tooltip(const MapRun& run) {
  std::string t;
  if (run.runs > 1) {
    t = std::to_string(run.runs) + " runs of type " + std::to_string(run.block_type) +
        " gathered";
  } else {
    t = run.raw_file;
  }
  t += "\ntype " + std::to_string(run.block_type) + ", memory " + position_text(run.start) +
       " to " + position_text(run.end) + " (" + std::to_string(run.end - run.start) + " bytes)\n" +
       std::to_string(run.blocks) + " block(s) from block " + std::to_string(run.first_block) +
       ", stored " + std::to_string(run.stored) + " bytes";
  if (run.checksum_errors != 0) {
    t += "\n" + std::to_string(run.checksum_errors) + " block(s) with a checksum error";
  }
  return t;
}

const char STYLE[] =
    "body{font:14px/1.4 system-ui,sans-serif;margin:1.5em;color:#1b1f24;background:#fff}"
    "h1{font-size:1.4em;margin:0 0 .6em}h2{font-size:1.15em;margin:1.4em 0 .5em}"
    "table{border-collapse:collapse}td,th{padding:2px 10px;text-align:left;vertical-align:top}"
    "#summary th{font-weight:600;color:#444}"
    "#blocks,#runs{font:12px/1.3 ui-monospace,monospace}#blocks th,#runs th{position:sticky;top:0;"
    "background:#eef1f4;border-bottom:1px solid #999}#blocks td,#runs td{border-bottom:1px solid #e4e7ea}"
    "#blocks td:nth-child(-n+2),#blocks td:nth-child(n+4):nth-child(-n+6){text-align:right}#blocks tr.crc-error td{background:#fde2e1}"
    "#blocks tbody{content-visibility:auto;contain-intrinsic-size:auto 19000px}"
    "#blocks tr.failure-row td{background:#b3261e;color:#fff;font-weight:600;text-align:left}"
    ".failure{border:2px solid #b3261e;background:#fde2e1;padding:.6em 1em;margin:0 0 1em;"
    "max-width:70em}.diffs{border:2px solid #9a6700;background:#fff8c5;padding:.4em 1em;"
    "max-width:70em}.bad{color:#b3261e;font-weight:600}.ok{color:#1a7f37}"
    "svg{display:block;max-width:100%;height:auto;border:1px solid #d0d7de}"
    "svg text{font:11px ui-monospace,monospace;fill:#333}"
    "svg .lane-label{font-weight:600}svg .run-label{font-size:10px;fill:#555}"
    ".run-bg{fill:#f3f4f6;stroke:#57606a;stroke-width:.6}"
    ".block{stroke:#fff;stroke-width:.3}.plain{fill:#8c959f}"
    ".r0{fill:#0a3069}.r1{fill:#0c3f8a}.r2{fill:#0f4fa8}.r3{fill:#1f62c0}.r4{fill:#3a78cf}"
    ".r5{fill:#5a8fd9}.r6{fill:#7ba7e2}.r7{fill:#9bbdea}.r8{fill:#b9d1f1}.r9{fill:#d5e4f7}"
    ".crc-bad{fill:#cf222e;stroke:#82071e;stroke-width:1.5}"
    ".fold path{fill:none;stroke:#57606a;stroke-width:1.2}.fold rect{fill:#fff}"
    ".fail-mark line{stroke:#b3261e;stroke-width:2.5;stroke-dasharray:5 3}"
    ".fail-mark text{fill:#b3261e;font-weight:700}"
    ".mark{fill-opacity:.35;stroke-width:1.5}.mark.changed{fill:#bf8700;stroke:#9a6700}"
    ".mark.added{fill:#1a7f37;stroke:#116329}.mark.removed{fill:#cf222e;stroke:#a40e26}"
    ".legend svg{display:inline-block;border:0;vertical-align:middle}"
    ".legend span{margin-right:1.2em;white-space:nowrap}"
    "@media print{#blocks th{position:static}svg{max-width:100%}}";

void swatch(TextSink& s, const char* cls, const char* text) {
  s << "<span><svg width=\"14\" height=\"12\" aria-hidden=\"true\"><rect class=\"" << cls
    << "\" width=\"14\" height=\"12\"/></svg> " << text << "</span>";
}

void write_summary(TextSink& s, const MemoryMap& map) {
  const HdfHeader& h = map.file.header;
  const HdfLayoutResult& r = map.layout;
  const auto row = [&](const char* label, const std::string& value, const char* id) {
    s << "<tr><th>" << label << "</th><td id=\"" << id << "\">" << value << "</td></tr>\n";
  };
  s << "<table id=\"summary\">\n";
  row("File", html_text(map.file.file_name), "sum-file");
  row("File size", std::to_string(map.file_size) + " bytes", "sum-size");
  if (r.header_read) {
    row("Model type",
        std::to_string(h.model_type) + " (" + model_name(h.model_type) + " Model)", "sum-model");
    row(h.header_length == HEADER_LENGTH_SHORT ? "System ID" : "System IDs (1, 2)",
        h.header_length == HEADER_LENGTH_SHORT
            ? system_id1_text(h)
            : system_id1_text(h) + ", " + system_id2_text(h),
        "sum-ids");
    row("Number of blocks",
        std::to_string(r.blocks) + " found, header says " + std::to_string(h.number_of_blocks),
        "sum-blocks");
    row("Data length",
        std::to_string(static_cast<uint32_t>(h.data_length)) + " bytes " +
            (h.length_ok ? "<span class=\"ok\">(ok)</span>"
                         : "<span class=\"bad\">(file length mismatch)</span>"),
        "sum-length");
    row("Header checksum",
        hex_text(static_cast<unsigned>(h.header_checksum), 4) +
            (h.header_checksum_ok ? " <span class=\"ok\">(ok)</span>"
                                  : " <span class=\"bad\">(checksum error)</span>"),
        "sum-header");
  }
  if (r.status != HdfReadStatus::ReadError) {
    row("CRC-32", hex_text(map.file.file_crc32, 8), "sum-crc32");
  }
  row("Blocks failing their checksum",
      r.checksum_errors == 0 ? std::string("<span class=\"ok\">none</span>")
                             : "<span class=\"bad\">" + std::to_string(r.checksum_errors) +
                                   "</span>",
      "sum-crc-errors");
  row("Runs (raw files unpack writes)", std::to_string(map.runs_total), "sum-runs");
  row("Compressed payloads",
      map.expanded ? "expanded as a check" : "not expanded (map -x expands them as list does)",
      "sum-expanded");
  s << "</table>\n";
}

// ---- The picture ----------------------------------------------------------

// A block type's lane: its label before the axis.
void draw_lane_labels(TextSink& s, const MapAxis& axis) {
  for (int32_t type : axis.lanes) {
    s << "<text class=\"lane-label\" x=\"4\" y=\"" << num(lane_top(axis, type) + 16)
      << "\">type " << type << "</text>\n";
  }
}

// Each run as a box in its lane, shaded by how well the whole run
// compressed, with its raw file's name under it where there is room.
void draw_run(TextSink& s, const MapAxis& axis, const MapRun& run, size_t index) {
  const double y = lane_top(axis, run.block_type) + 4;
  const double x = axis_x(axis, run.start);
  const double w = axis_width(axis, run.start, run.end);
  s << "<g class=\"run\" data-run=\"" << static_cast<uint64_t>(index) << "\" data-type=\""
    << run.block_type << "\" data-start=\"" << position_text(run.start) << "\" data-end=\""
    << position_text(run.end) << "\" data-x=\"" << num(x) << "\" data-raw-file=\""
    << html_text(run.raw_file) << "\"><title>" << html_text(run_tooltip(run)) << "</title>";
  s << "<rect class=\"run-bg " << shade_class(true, run.stored, run.end - run.start)
    << "\" x=\"" << num(x) << "\" y=\"" << num(y) << "\" width=\"" << num(w)
    << "\" height=\"20\"/>";
  if (!run.raw_file.empty() && w >= 7.0 * static_cast<double>(run.raw_file.size())) {
    s << "<text class=\"run-label\" x=\"" << num(x + 2) << "\" y=\"" << num(y + 32) << "\">"
      << html_text(run.raw_file) << "</text>";
  }
  s << "</g>\n";
}

// A block over its run, shaded by how well it compressed, red when its
// checksum fails, with its own tooltip.
void draw_block(TextSink& s, const MemoryMap& map, const MapAxis& axis, const MapBlock& b) {
  const double y = lane_top(axis, b.block_type) + 4;
  const uint64_t end = static_cast<uint64_t>(b.memory_position) + b.block_length;
  s << "<rect class=\"block "
    << (b.checksum_ok ? shade_class(b.compressed, b.stored, b.block_length)
                      : std::string("crc-bad"))
    << "\" data-block=\"" << b.number << "\" x=\"" << num(axis_x(axis, b.memory_position))
    << "\" y=\"" << num(y) << "\" width=\"" << num(axis_width(axis, b.memory_position, end))
    << "\" height=\"20\"><title>";
  block_tooltip(s, b, map.runs[b.run]);
  s << "</title></rect>\n";
}

// The blocks over their runs; past MAX_PAGE_BLOCKS the runs alone are
// drawn, shaded by their whole, and the blocks with a checksum error, so
// that these stay visible however many blocks there are.
void draw_blocks(TextSink& s, const MemoryMap& map, const MapAxis& axis) {
  const bool each_block = map.layout.blocks <= MAX_PAGE_BLOCKS;
  for (const MapBlock& b : each_block ? map.blocks : map.bad_blocks) draw_block(s, map, axis, b);
}

// The page's word for how a range differs, seen from the file drawn (the
// new file of the comparison): its style class and legend.
const char* range_class(RangeKind kind) {
  switch (kind) {
    case RangeKind::Changed: return "changed";
    case RangeKind::OnlyNew: return "added";
    case RangeKind::OnlyOld: return "removed";
  }
  return "";
}

// A range that differs from the other file, over the lane it is in.
void draw_range(TextSink& s, const MemoryMap& map, const MapAxis& axis, const DiffRange& r) {
  const double y = lane_top(axis, r.block_type) + 1;
  s << "<rect class=\"mark " << range_class(r.kind) << "\" data-start=\""
    << position_text(r.start) << "\" data-end=\"" << position_text(r.end) << "\" x=\""
    << num(axis_x(axis, r.start)) << "\" y=\"" << num(y) << "\" width=\""
    << num(std::max(3.0, axis_width(axis, r.start, r.end))) << "\" height=\"26\"><title>"
    << (r.kind == RangeKind::Changed   ? "changed against " + html_text(map.other_name)
        : r.kind == RangeKind::OnlyNew ? std::string("only in this file")
                                       : "only in " + html_text(map.other_name))
    << ": type " << r.block_type << ", " << position_text(r.start) << " to "
    << position_text(r.end) << ", " << r.differing << " byte(s)"
    << (r.kind == RangeKind::Changed ? " differ" : "") << "</title></rect>\n";
}

// One zigzag line of a fold, from the top of the picture down to `bottom`,
// between `left` (where it starts) and `right`.
void zigzag(TextSink& s, double left, double right, double bottom) {
  for (double y = 0; y < bottom; y += 8) {
    s << " L" << num(right) << " " << num(y + 4) << " L" << num(left) << " " << num(y + 8);
  }
}

// Where a long empty stretch of the address space between two islands is
// left out: a white band with two zigzags.
void draw_fold(TextSink& s, const MapAxis& axis, const MapIsland& before,
               const MapIsland& after) {
  const double x = AXIS_LEFT + before.x + before.width;
  const double bottom = lanes_bottom(axis) + 6;
  const uint64_t from = before.end;
  const uint64_t to = after.start;
  s << "<g class=\"fold\" data-from=\"" << position_text(from) << "\" data-to=\""
    << position_text(to) << "\"><title>" << position_text(from) << " to " << position_text(to)
    << ": " << (to - from) << " bytes with nothing in them, folded</title>"
    << "<rect x=\"" << num(x + 6) << "\" y=\"0\" width=\"" << num(FOLD_WIDTH - 12)
    << "\" height=\"" << num(bottom) << "\"/><path d=\"M" << num(x + 9) << " 0";
  zigzag(s, x + 9, x + 17, bottom);
  s << " M" << num(x + 13) << " 0";
  zigzag(s, x + 13, x + 21, bottom);
  s << "\"/></g>\n";
}

// The axis: each island's first address on two alternating rows, kept
// inside the picture, and the last island's end on a third.
void draw_axis_labels(TextSink& s, const MapAxis& axis) {
  const double bottom = lanes_bottom(axis);
  const double right = AXIS_LEFT + AXIS_WIDTH;
  for (size_t i = 0; i < axis.islands.size(); ++i) {
    const MapIsland& island = axis.islands[i];
    const double y = bottom + 18 + static_cast<double>(i % 2) * 14;
    // A label that would run past the right edge ends at its island's end.
    const double x = AXIS_LEFT + island.x;
    const bool near_end = x > right - 80;
    s << "<text class=\"axis\"" << (near_end ? " text-anchor=\"end\"" : "") << " x=\""
      << num(near_end ? x + island.width : x) << "\" y=\"" << num(y) << "\">"
      << position_text(island.start) << "</text>\n";
  }
  if (!axis.islands.empty()) {
    const MapIsland& last = axis.islands.back();
    s << "<text class=\"axis\" text-anchor=\"end\" x=\"" << num(AXIS_LEFT + last.x + last.width)
      << "\" y=\"" << num(bottom + 46) << "\">" << position_text(last.end) << "</text>\n";
  }
}

// The point where a file fails its checks: after the last block that
// arrived whole, in its lane; at the start when there is none.
void draw_failure_marker(TextSink& s, const MemoryMap& map, const MapAxis& axis) {
  const double right = AXIS_LEFT + AXIS_WIDTH;
  double x = AXIS_LEFT;
  double y0 = LANES_TOP;
  double y1 = std::max(lanes_bottom(axis), LANES_TOP + LANE_HEIGHT);
  if (!map.blocks.empty() && !axis.islands.empty()) {
    const MapBlock& b = map.blocks.back();
    x = axis_x(axis, static_cast<uint64_t>(b.memory_position) + b.block_length);
    y0 = lane_top(axis, b.block_type);
    y1 = y0 + LANE_HEIGHT;
  }
  const bool near_end = x > right - 70;
  s << "<g id=\"failure-marker\" class=\"fail-mark\"><title>"
    << html_text("The file fails its checks here: " + map.failure_reason) << "</title><line x1=\""
    << num(x) << "\" y1=\"" << num(y0) << "\" x2=\"" << num(x) << "\" y2=\"" << num(y1)
    << "\"/><text" << (near_end ? " text-anchor=\"end\"" : "") << " x=\""
    << num(near_end ? x - 4 : x + 4) << "\" y=\"" << num(y0 + 36) << "\">fails here</text></g>\n";
}

// The picture: lanes, runs, blocks, the ranges that differ, folds, the
// axis and the failure marker, in the order they lie over one another.
void write_picture(TextSink& s, const MemoryMap& map) {
  const MapAxis axis = lay_out_axis(map);
  const double width = AXIS_LEFT + AXIS_WIDTH + 10;
  const double height = lanes_bottom(axis) + 54;
  s << "<svg id=\"map\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " << num(width)
    << " " << num(height) << "\" width=\"" << num(width) << "\" height=\"" << num(height)
    << "\" role=\"img\" aria-label=\"memory map\">\n";
  draw_lane_labels(s, axis);
  for (size_t i = 0; i < map.runs.size(); ++i) draw_run(s, axis, map.runs[i], i);
  draw_blocks(s, map, axis);
  for (const DiffRange& r : map.ranges) draw_range(s, map, axis, r);
  for (size_t i = 1; i < axis.islands.size(); ++i) {
    draw_fold(s, axis, axis.islands[i - 1], axis.islands[i]);
  }
  draw_axis_labels(s, axis);
  if (map.layout.status == HdfReadStatus::Illegal) draw_failure_marker(s, map, axis);
  s << "</svg>\n";
}

// ---- The table --------------------------------------------------------------

constexpr size_t TABLE_CHUNK = 1000;

void block_row(TextSink& s, const MemoryMap& map, const MapBlock& b) {
  const MapRun& run = map.runs[b.run];
  // Rows are kept short (about 180 bytes): the columns are aligned by the
  // style sheet, not by attributes on every cell.
  s << (b.checksum_ok ? "<tr><td>" : "<tr class=\"crc-error\"><td>") << b.number << "</td><td>"
    << b.block_type << "</td><td>" << position_text(b.memory_position) << "</td><td>"
    << b.block_length << "</td><td>" << b.stored << "</td><td>"
    << percent(b.stored, b.block_length) << "</td><td>"
    << hex_text(static_cast<unsigned>(b.flag), 2) << "</td><td>"
    << compression_text(b.compressed, b.flag) << "</td><td>" << hex_text(b.checksum, 4)
    << (b.checksum_ok ? " ok" : " crc error") << "</td><td>" << hex_text(b.file_position, 8)
    << "</td><td>" << html_text(run.raw_file) << "</td></tr>\n";
}

const char BLOCK_HEAD[] =
    "<thead><tr><th>Block</th><th>Type</th><th>Memory</th><th>Length</th><th>Stored</th>"
    "<th>Ratio</th><th>Flag</th><th>Payload</th><th>Checksum</th><th>File offset</th>"
    "<th>Raw file of its run</th></tr></thead>\n<tbody>\n";

void failure_row(TextSink& s, const MemoryMap& map) {
  if (map.layout.status != HdfReadStatus::Illegal) return;
  s << "<tr class=\"failure-row\"><td colspan=\"11\">File offset "
    << hex_text(map.layout.fail_offset, 8)
    << ": the file fails its checks here: " << html_text(map.failure_reason) << "</td></tr>\n";
}

void write_table(TextSink& s, const MemoryMap& map) {
  if (map.layout.blocks <= MAX_PAGE_BLOCKS) {
    s << "<h2>Blocks</h2>\n<table id=\"blocks\">" << BLOCK_HEAD;
    size_t row = 0;
    for (const MapBlock& b : map.blocks) {
      // Rows go in bodies of TABLE_CHUNK, which the browser lays out only
      // when they come into view.
      if (++row % TABLE_CHUNK == 0) s << "</tbody><tbody>\n";
      block_row(s, map, b);
    }
    failure_row(s, map);
    s << "</tbody></table>\n";
    return;
  }
  // Too many blocks for one page: the runs, then the blocks that fail their
  // checksum.
  s << "<h2>Runs</h2>\n<p id=\"table-note\">This file has " << map.layout.blocks
    << " blocks, more than a page lists; each run is listed with its blocks, and every block "
       "with a checksum error below. <code>Tarnpack map -j</code> writes every block to a JSON "
       "file, and the report of <code>Tarnpack l</code> describes each.</p>\n"
       "<table id=\"runs\"><thead><tr><th>Type</th><th>Memory</th><th>Length</th><th>Blocks</th>"
       "<th>From block</th><th>Stored</th><th>Ratio</th><th>Checksum errors</th>"
       "<th>Raw file</th></tr></thead>\n<tbody>\n";
  for (const MapRun& run : map.runs) {
    s << "<tr><td>" << run.block_type << "</td><td>" << position_text(run.start) << "</td><td>"
      << (run.end - run.start) << "</td><td>" << run.blocks << "</td><td>" << run.first_block
      << "</td><td>" << run.stored << "</td><td>" << percent(run.stored, run.end - run.start)
      << "</td><td>" << run.checksum_errors << "</td><td>"
      << (run.runs > 1 ? std::to_string(run.runs) + " runs gathered" : html_text(run.raw_file))
      << "</td></tr>\n";
  }
  s << "</tbody></table>\n<h2>Blocks with a checksum error</h2>\n<table id=\"blocks\">"
    << BLOCK_HEAD;
  for (const MapBlock& b : map.bad_blocks) block_row(s, map, b);
  failure_row(s, map);
  s << "</tbody></table>\n";
}

// ---- The page around them --------------------------------------------------

void write_head(TextSink& s, const MemoryMap& map) {
  s << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
       "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
       "style-src 'unsafe-inline'\">\n"
       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>Memory map of "
    << html_text(map.file.file_name) << "</title>\n<style>" << STYLE
    << "</style></head>\n<body>\n<h1>Memory map of " << html_text(map.file.file_name) << "</h1>\n";
}

// The box at the top of a file that fails its checks: where and why.
void write_failure_box(TextSink& s, const MemoryMap& map) {
  s << "<div id=\"failure\" class=\"failure\" role=\"alert\"><strong>This file fails its checks "
       "at file offset "
    << hex_text(map.layout.fail_offset, 8) << ":</strong> " << html_text(map.failure_reason)
    << ". The map shows everything before that point; a receiver must not be given this "
       "file.</div>\n";
}

// What differs from the other file, above the picture: the header fields,
// how many ranges, how the packing differs; each from this file's side.
void write_differences(TextSink& s, const MemoryMap& map) {
  s << "<h2>Differences from " << html_text(map.other_name) << "</h2>\n<div class=\"diffs\" "
       "id=\"differences\">";
  if (map.header_differences.empty() && map.ranges_total == 0) {
    s << "<p>Same memory content.</p>";
  }
  if (!map.header_differences.empty()) {
    s << "<p><strong>Header fields differ; a receiver may refuse or mis-flash the "
         "file:</strong></p><ul>";
    for (const HeaderDifference& d : map.header_differences) {
      s << "<li>"
        << html_text(d.field + ": " + d.new_value + " here, " + d.old_value + " in " +
                     map.other_name)
        << "</li>";
    }
    s << "</ul>";
  }
  if (map.ranges_total != 0) {
    s << "<p>" << map.ranges_total << " memory range(s) differ";
    if (map.ranges_total > map.ranges.size()) {
      s << " (the first " << static_cast<uint64_t>(map.ranges.size()) << " are drawn)";
    }
    s << "; diff lists them with their bytes.</p>";
  }
  if (!map.packing_differences.empty()) {
    s << "<p><strong>The packing differs:</strong></p><ul id=\"packing\">";
    for (const PackingDifference& d : map.packing_differences) {
      s << "<li>"
        << html_text(d.what + ": " +
                     (d.old_value.empty()
                          ? d.new_value
                          : d.new_value + " here, " + d.old_value + " in " + map.other_name))
        << "</li>";
    }
    s << "</ul>";
  }
  s << "</div>\n";
}

void write_legend(TextSink& s, const MemoryMap& map) {
  s << "<h2>Memory</h2>\n<p class=\"legend\">";
  swatch(s, "r1", "compressed to a tenth or so");
  swatch(s, "r7", "compressed to three quarters");
  swatch(s, "plain", "plain");
  swatch(s, "crc-bad", "checksum error");
  if (map.compared) {
    // The classes of range_class().
    swatch(s, "mark changed", "changed");
    swatch(s, "mark added", "only in this file");
    swatch(s, "mark removed", "only in the other file");
  }
  s << "<span>zigzag: empty address space folded</span></p>\n";
}

}  // namespace

int write_map_page(OutputFile& out, const MemoryMap& map) {
  TextSink s(output_writer(out));
  write_head(s, map);
  if (map.layout.status == HdfReadStatus::Illegal) write_failure_box(s, map);
  write_summary(s, map);
  if (map.compared) write_differences(s, map);
  write_legend(s, map);
  write_picture(s, map);
  write_table(s, map);
  s << "</body></html>\n";
  return s.flush();
}
