#include "tarnpack/map_page.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

#include "tarnpack/report.h"
#include "tarnpack/text_escape.h"

namespace {

// Output goes out in pieces of about this size.
constexpr size_t FLUSH_AT = 64 * 1024;

struct Sink {
  const ByteWriter& put;
  std::string text;
  int ok = 1;
  Sink& append(const char* p, size_t n) {
    text.append(p, n);
    if (text.size() >= FLUSH_AT) flush();
    return *this;
  }
  Sink& operator<<(const std::string& s) { return append(s.data(), s.size()); }
  Sink& operator<<(const char* s) { return append(s, std::strlen(s)); }
  Sink& operator<<(unsigned long long v) { return number(v); }
  Sink& operator<<(unsigned long v) { return number(v); }
  Sink& operator<<(unsigned v) { return number(v); }
  Sink& operator<<(long long v) { return number(v); }
  Sink& operator<<(long v) { return number(v); }
  Sink& operator<<(int v) { return number(v); }
  template <typename T>
  Sink& number(T v) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
    return append(digits, static_cast<size_t>(end - digits));
  }
  void flush() {
    if (ok && !text.empty()) ok = put(text.data(), text.size());
    text.clear();
  }
};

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

std::string system_id_text(const HdfHeader& h) {
  char text[64];
  if (h.header_length == HEADER_LENGTH_SHORT) {
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(h.system_id1_high));
  } else {
    std::snprintf(text, sizeof text, "%04X.%04X, %04X.%04X",
                  static_cast<unsigned>(h.system_id1_high), static_cast<unsigned>(h.system_id1_low),
                  static_cast<unsigned>(h.system_id2_high), static_cast<unsigned>(h.system_id2_low));
  }
  return text;
}

const char* compression_text(bool compressed, int32_t flag) {
  if (!compressed) return "plain";
  return flag == FLAG_COMPRESSED ? "compressed" : "compressed/flag ignored";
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
void block_tooltip(Sink& s, const MapBlock& b, const MapRun& run) {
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

const char* mark_word(MarkKind kind) {
  switch (kind) {
    case MarkKind::Changed: return "changed";
    case MarkKind::Added: return "added";
    case MarkKind::Removed: return "removed";
  }
  return "";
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

void swatch(Sink& s, const char* cls, const char* text) {
  s << "<span><svg width=\"14\" height=\"12\" aria-hidden=\"true\"><rect class=\"" << cls
    << "\" width=\"14\" height=\"12\"/></svg> " << text << "</span>";
}

void write_summary(Sink& s, const MemoryMap& map) {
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
        system_id_text(h), "sum-ids");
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

void write_picture(Sink& s, const MemoryMap& map) {
  constexpr double LABEL = 70;    // lane labels
  constexpr double WIDTH = 1060;  // the axis
  constexpr double LANE = 40;
  constexpr double TOP = 8;

  std::vector<std::pair<uint64_t, uint64_t>> ranges;
  std::set<int32_t> types;
  for (const MapRun& run : map.runs) {
    ranges.emplace_back(run.start, run.end);
    types.insert(run.block_type);
  }
  for (const MapMark& m : map.marks) {
    ranges.emplace_back(m.start, m.end);
    types.insert(m.block_type);
  }
  const std::vector<MapIsland> islands = lay_out_islands(ranges, WIDTH);
  std::vector<int32_t> lanes(types.begin(), types.end());
  const auto lane_y = [&](int32_t type) {
    return TOP + LANE * static_cast<double>(std::lower_bound(lanes.begin(), lanes.end(), type) -
                                            lanes.begin());
  };
  const double lanes_bottom = TOP + LANE * static_cast<double>(lanes.size());
  const double height = lanes_bottom + 54;
  const auto x_of = [&](uint64_t a) { return LABEL + island_x(islands, a); };
  const auto width_of = [&](uint64_t a, uint64_t b) {
    return std::max(1.0, x_of(b) - x_of(a));
  };

  s << "<svg id=\"map\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 "
    << num(LABEL + WIDTH + 10) << " " << num(height) << "\" width=\"" << num(LABEL + WIDTH + 10)
    << "\" height=\"" << num(height) << "\" role=\"img\" aria-label=\"memory map\">\n";
  for (int32_t type : lanes) {
    s << "<text class=\"lane-label\" x=\"4\" y=\"" << num(lane_y(type) + 16) << "\">type "
      << type << "</text>\n";
  }
  const bool each_block = map.layout.blocks <= MAX_PAGE_BLOCKS;
  for (size_t i = 0; i < map.runs.size(); ++i) {
    const MapRun& run = map.runs[i];
    const double y = lane_y(run.block_type) + 4;
    const double x = x_of(run.start);
    const double w = width_of(run.start, run.end);
    s << "<g class=\"run\" data-run=\"" << static_cast<uint64_t>(i) << "\" data-type=\""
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
  // Blocks over their runs, each with its own tooltip; past MAX_PAGE_BLOCKS
  // the runs alone are drawn, shaded by their whole.
  const auto block_rect = [&](const MapBlock& b) {
    const MapRun& run = map.runs[b.run];
    const double y = lane_y(b.block_type) + 4;
    const uint64_t end = static_cast<uint64_t>(b.memory_position) + b.block_length;
    s << "<rect class=\"block "
      << (b.checksum_ok ? shade_class(b.compressed, b.stored, b.block_length)
                        : std::string("crc-bad"))
      << "\" data-block=\"" << b.number << "\" x=\"" << num(x_of(b.memory_position))
      << "\" y=\"" << num(y) << "\" width=\"" << num(width_of(b.memory_position, end))
      << "\" height=\"20\"><title>";
    block_tooltip(s, b, run);
    s << "</title></rect>\n";
  };
  if (each_block) {
    for (const MapBlock& b : map.blocks) block_rect(b);
  } else {
    // Checksum errors stay visible however many blocks there are.
    for (const MapBlock& b : map.bad_blocks) block_rect(b);
  }
  for (const MapMark& m : map.marks) {
    const double y = lane_y(m.block_type) + 1;
    s << "<rect class=\"mark " << mark_word(m.kind) << "\" data-start=\""
      << position_text(m.start) << "\" data-end=\"" << position_text(m.end) << "\" x=\""
      << num(x_of(m.start)) << "\" y=\"" << num(y) << "\" width=\""
      << num(std::max(3.0, width_of(m.start, m.end))) << "\" height=\"26\"><title>"
      << (m.kind == MarkKind::Changed   ? "changed against " + html_text(map.other_name)
          : m.kind == MarkKind::Added   ? std::string("only in this file")
                                        : "only in " + html_text(map.other_name))
      << ": type " << m.block_type << ", " << position_text(m.start) << " to "
      << position_text(m.end) << ", " << m.bytes << " byte(s)"
      << (m.kind == MarkKind::Changed ? " differ" : "") << "</title></rect>\n";
  }
  // Folds: where a long empty stretch of the address space is left out.
  for (size_t i = 1; i < islands.size(); ++i) {
    const double x = LABEL + islands[i - 1].x + islands[i - 1].width;
    const uint64_t from = islands[i - 1].end;
    const uint64_t to = islands[i].start;
    s << "<g class=\"fold\" data-from=\"" << position_text(from) << "\" data-to=\""
      << position_text(to) << "\"><title>" << position_text(from) << " to " << position_text(to)
      << ": " << (to - from) << " bytes with nothing in them, folded</title>"
      << "<rect x=\"" << num(x + 6) << "\" y=\"0\" width=\"" << num(FOLD_WIDTH - 12)
      << "\" height=\"" << num(lanes_bottom + 6) << "\"/><path d=\"M" << num(x + 9) << " 0";
    for (double y = 0; y < lanes_bottom + 6; y += 8) {
      s << " L" << num(x + 17) << " " << num(y + 4) << " L" << num(x + 9) << " " << num(y + 8);
    }
    s << " M" << num(x + 13) << " 0";
    for (double y = 0; y < lanes_bottom + 6; y += 8) {
      s << " L" << num(x + 21) << " " << num(y + 4) << " L" << num(x + 13) << " " << num(y + 8);
    }
    s << "\"/></g>\n";
  }
  // The axis: each island's first address on two alternating rows, kept
  // inside the picture, and the last island's end on a third.
  const double right = LABEL + WIDTH;
  // A label that would run past the right edge ends at its island's end.
  const auto axis_label = [&](const MapIsland& island, double y) {
    const double x = LABEL + island.x;
    const bool near_end = x > right - 80;
    s << "<text class=\"axis\"" << (near_end ? " text-anchor=\"end\"" : "") << " x=\""
      << num(near_end ? x + island.width : x) << "\" y=\"" << num(y) << "\">"
      << position_text(island.start) << "</text>\n";
  };
  for (size_t i = 0; i < islands.size(); ++i) {
    axis_label(islands[i], lanes_bottom + 18 + (i % 2) * 14);
  }
  if (!islands.empty()) {
    const MapIsland& last = islands.back();
    s << "<text class=\"axis\" text-anchor=\"end\" x=\"" << num(LABEL + last.x + last.width)
      << "\" y=\"" << num(lanes_bottom + 46) << "\">" << position_text(last.end) << "</text>\n";
  }
  if (map.layout.status == HdfReadStatus::Illegal) {
    // The point where the file fails: after the last block that arrived
    // whole, in its lane; at the start when there is none.
    double x = LABEL;
    double y0 = TOP;
    double y1 = std::max(lanes_bottom, TOP + LANE);
    if (!map.blocks.empty() && !islands.empty()) {
      const MapBlock& b = map.blocks.back();
      x = x_of(static_cast<uint64_t>(b.memory_position) + b.block_length);
      y0 = lane_y(b.block_type);
      y1 = y0 + LANE;
    }
    s << "<g id=\"failure-marker\" class=\"fail-mark\"><title>"
      << html_text("The file fails its checks here: " + map.failure_reason) << "</title><line x1=\""
      << num(x) << "\" y1=\"" << num(y0) << "\" x2=\"" << num(x) << "\" y2=\"" << num(y1)
      << "\"/><text" << (x > LABEL + WIDTH - 70 ? " text-anchor=\"end\"" : "") << " x=\""
      << num(x > LABEL + WIDTH - 70 ? x - 4 : x + 4) << "\" y=\"" << num(y0 + 36)
      << "\">fails here</text></g>\n";
  }
  s << "</svg>\n";
}

constexpr size_t TABLE_CHUNK = 1000;

void block_row(Sink& s, const MemoryMap& map, const MapBlock& b) {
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

void failure_row(Sink& s, const MemoryMap& map) {
  if (map.layout.status != HdfReadStatus::Illegal) return;
  s << "<tr class=\"failure-row\"><td colspan=\"11\">File offset "
    << hex_text(map.layout.fail_offset, 8)
    << ": the file fails its checks here: " << html_text(map.failure_reason) << "</td></tr>\n";
}

void write_table(Sink& s, const MemoryMap& map) {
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

}  // namespace

std::string map_file_name(const std::string& hdf_file_name, const char* extension) {
  std::string name = report_file_name(hdf_file_name);
  return name.substr(0, name.size() - 4) + extension;
}

int write_map_page(OutputFile& out, const MemoryMap& map) {
  const ByteWriter put = output_writer(out);
  Sink s{put, {}, 1};
  s << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
       "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
       "style-src 'unsafe-inline'\">\n"
       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>Memory map of "
    << html_text(map.file.file_name) << "</title>\n<style>" << STYLE
    << "</style></head>\n<body>\n<h1>Memory map of " << html_text(map.file.file_name) << "</h1>\n";
  if (map.layout.status == HdfReadStatus::Illegal) {
    s << "<div id=\"failure\" class=\"failure\" role=\"alert\"><strong>This file fails its checks "
         "at file offset "
      << hex_text(map.layout.fail_offset, 8) << ":</strong> " << html_text(map.failure_reason)
      << ". The map shows everything before that point; a receiver must not be given this "
         "file.</div>\n";
  }
  write_summary(s, map);
  if (map.compared) {
    s << "<h2>Differences from " << html_text(map.other_name) << "</h2>\n<div class=\"diffs\" "
         "id=\"differences\">";
    if (map.header_differences.empty() && map.marks_total == 0) {
      s << "<p>Same memory content.</p>";
    }
    if (!map.header_differences.empty()) {
      s << "<p><strong>Header fields differ; a receiver may refuse or mis-flash the "
           "file:</strong></p><ul>";
      for (const std::string& d : map.header_differences) s << "<li>" << html_text(d) << "</li>";
      s << "</ul>";
    }
    if (map.marks_total != 0) {
      s << "<p>" << map.marks_total << " memory range(s) differ";
      if (map.marks_total > map.marks.size()) {
        s << " (the first " << static_cast<uint64_t>(map.marks.size()) << " are drawn)";
      }
      s << "; diff lists them with their bytes.</p>";
    }
    if (!map.packing_differences.empty()) {
      s << "<p><strong>The packing differs:</strong></p><ul id=\"packing\">";
      for (const std::string& d : map.packing_differences) s << "<li>" << html_text(d) << "</li>";
      s << "</ul>";
    }
    s << "</div>\n";
  }
  s << "<h2>Memory</h2>\n<p class=\"legend\">";
  swatch(s, "r1", "compressed to a tenth or so");
  swatch(s, "r7", "compressed to three quarters");
  swatch(s, "plain", "plain");
  swatch(s, "crc-bad", "checksum error");
  if (map.compared) {
    swatch(s, "mark changed", "changed");
    swatch(s, "mark added", "only in this file");
    swatch(s, "mark removed", "only in the other file");
  }
  s << "<span>zigzag: empty address space folded</span></p>\n";
  write_picture(s, map);
  write_table(s, map);
  s << "</body></html>\n";
  s.flush();
  return s.ok;
}

int write_map_json(OutputFile& out, const MemoryMap& map) {
  return write_map_json(output_writer(out), map);
}

int write_map_json(const ByteWriter& put, const MemoryMap& map) {
  Sink s{put, {}, 1};
  const HdfHeader& h = map.file.header;
  const HdfLayoutResult& r = map.layout;
  const auto boolean = [](bool b) { return b ? "true" : "false"; };
  s << "{\n\"format\": \"tarnpack-map\",\n\"version\": 1,\n\"file\": "
    << json_string(map.file.file_name) << ",\n\"file_size\": " << map.file_size << ",\n";
  s << "\"crc32\": "
    << (r.status == HdfReadStatus::ReadError ? std::string("null")
                                             : "\"" + hex_text(map.file.file_crc32, 8) + "\"")
    << ",\n";
  if (r.header_read) {
    s << "\"header\": {\"header_length\": " << h.header_length << ", \"header_checksum\": \""
      << hex_text(static_cast<unsigned>(h.header_checksum), 4)
      << "\", \"header_checksum_ok\": " << boolean(h.header_checksum_ok)
      << ", \"model_type\": " << h.model_type << ", \"model_name\": "
      << json_string(model_name(h.model_type)) << ", \"system_ids\": [";
    char id[16];
    std::snprintf(id, sizeof id, "\"%04X.%04X\"", static_cast<unsigned>(h.system_id1_high),
                  static_cast<unsigned>(h.system_id1_low));
    if (h.header_length == HEADER_LENGTH_SHORT) {
      std::snprintf(id, sizeof id, "\"%04X\"", static_cast<unsigned>(h.system_id1_high));
      s << id;
    } else {
      s << id << ", ";
      std::snprintf(id, sizeof id, "\"%04X.%04X\"", static_cast<unsigned>(h.system_id2_high),
                    static_cast<unsigned>(h.system_id2_low));
      s << id;
    }
    s << "], \"number_of_blocks\": " << h.number_of_blocks << ", \"data_length\": "
      << static_cast<uint32_t>(h.data_length) << ", \"length_ok\": " << boolean(h.length_ok)
      << "},\n";
  } else {
    s << "\"header\": null,\n";
  }
  s << "\"blocks_found\": " << r.blocks << ",\n\"checksum_errors\": " << r.checksum_errors
    << ",\n\"payloads_expanded\": " << boolean(map.expanded) << ",\n\"failure\": ";
  if (r.status == HdfReadStatus::Illegal) {
    s << "{\"offset\": " << r.fail_offset << ", \"reason\": " << json_string(map.failure_reason) << "}";
  } else {
    s << "null";
  }
  s << ",\n\"blocks_listed\": " << static_cast<uint64_t>(map.blocks.size()) << ",\n\"blocks\": [";
  for (size_t i = 0; i < map.blocks.size(); ++i) {
    const MapBlock& b = map.blocks[i];
    s << (i == 0 ? "\n" : ",\n") << "{\"number\": " << b.number << ", \"file_offset\": "
      << b.file_position << ", \"type\": " << b.block_type << ", \"memory_position\": "
      << static_cast<uint64_t>(b.memory_position) << ", \"length\": " << b.block_length
      << ", \"stored\": " << b.stored << ", \"flag\": " << b.flag << ", \"compressed\": "
      << boolean(b.compressed) << ", \"checksum\": \"" << hex_text(b.checksum, 4)
      << "\", \"checksum_ok\": " << boolean(b.checksum_ok) << ", \"run\": "
      << static_cast<uint64_t>(b.run) << "}";
  }
  s << "\n],\n\"runs_total\": " << map.runs_total << ",\n\"runs\": [";
  for (size_t i = 0; i < map.runs.size(); ++i) {
    const MapRun& run = map.runs[i];
    s << (i == 0 ? "\n" : ",\n") << "{\"type\": " << run.block_type << ", \"start\": "
      << run.start << ", \"end\": " << run.end << ", \"first_block\": " << run.first_block
      << ", \"blocks\": " << run.blocks << ", \"stored\": " << run.stored
      << ", \"checksum_errors\": " << run.checksum_errors << ", \"runs\": " << run.runs
      << ", \"raw_file\": "
      << (run.raw_file.empty() ? std::string("null") : json_string(run.raw_file)) << "}";
  }
  s << "\n],\n\"compared_with\": "
    << (map.compared ? json_string(map.other_name) : std::string("null"));
  if (map.compared) {
    s << ",\n\"header_differences\": [";
    for (size_t i = 0; i < map.header_differences.size(); ++i) {
      s << (i ? ", " : "") << json_string(map.header_differences[i]);
    }
    s << "],\n\"marks_total\": " << map.marks_total << ",\n\"marks\": [";
    for (size_t i = 0; i < map.marks.size(); ++i) {
      const MapMark& m = map.marks[i];
      s << (i == 0 ? "\n" : ",\n") << "{\"type\": " << m.block_type << ", \"start\": " << m.start
        << ", \"end\": " << m.end << ", \"kind\": \"" << mark_word(m.kind) << "\", \"bytes\": "
        << m.bytes << "}";
    }
    s << "\n]";
  }
  s << "\n}\n";
  s.flush();
  return s.ok;
}
