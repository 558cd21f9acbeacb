// Fuzzes Quiltor's collection and assembly, run in-process over a directory
// of segment files that the input describes.
//
// Input:
//   byte 0   base address of the segments: 0x93000000, 0x00000000,
//            0xFFFF0000 (segments may end above FFFFFFFF) or 0x7FFFFF00
//   byte 1   bits 0-1: the pattern ("*.bin", "93*.bin", "*", "*.*");
//            bit 2: an output file exists already; bit 3: the output name
//            lies in a directory that doesn't exist; bit 4: only one argument
//   then up to 16 segment records of 6 bytes:
//            kind, offset from the base (2 bytes), size (2 bytes, up to 4096),
//            first content byte. Kinds 0-2 make a well-formed segment
//            %08X.bin; the others make names Quiltor must cope with: lower-case
//            digits, a directory of a segment's name, a .dat file without a
//            .bin beside it, names of 7 or 9 digits or not hexadecimal.
//            Addresses stay within 64 KiB + 4 KiB of the base (a 9-digit name
//            with a leading 1 aside), so images stay small.
// Each input runs in a fresh scratch directory.
//
// Besides staying inside its buffers, a run whose segments are all
// well-formed (and end at or below FFFFFFFF) must give exactly the image that
// the joining rules describe: zeros in gaps, the higher start address winning
// an overlap, one warning per overlapping pair, and no output file when no
// address range results.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "quiltor/quiltor.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

const fs::path& scratch_dir() {
  static const fs::path dir = [] {
    std::string templ = (fs::temp_directory_path() / "quiltor-fuzz-XXXXXX").string();
    if (mkdtemp(templ.data()) == nullptr) std::abort();
    std::atexit([] { std::error_code ec; fs::remove_all(scratch_dir(), ec); });
    return fs::path(templ);
  }();
  return dir;
}

void clear_dir(const fs::path& dir) {
  for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
}

void write_bytes(const fs::path& path, const Bytes& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

std::string hex8(uint64_t v, bool upper = true) {
  char buf[32];
  std::snprintf(buf, sizeof buf, upper ? "%08llX" : "%08llx", static_cast<unsigned long long>(v));
  return buf;
}

struct Segment {
  uint64_t start;
  Bytes data;
};

int count_lines_starting(const std::string& text, const std::string& prefix) {
  int n = 0;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.compare(0, prefix.size(), prefix) == 0) ++n;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const uint32_t BASES[] = {0x93000000u, 0x00000000u, 0xFFFF0000u, 0x7FFFFF00u};
  static const char* const PATTERNS[] = {"*.bin", "93*.bin", "*", "*.*"};

  FuzzInput in{data, size};
  const uint32_t base = BASES[take_u8(in) % 4];
  const uint8_t setup = take_u8(in);
  const std::string pattern = PATTERNS[setup & 3];
  const bool output_exists = setup & 4;
  const bool output_in_missing_dir = setup & 8;
  const bool one_argument = setup & 16;
  const std::string output_name = output_in_missing_dir ? "missing/out.raw" : "out.raw";

  const fs::path& dir = scratch_dir();
  clear_dir(dir);

  // Segments by name; a later record of the same name replaces the file.
  std::map<std::string, Segment> well_formed;
  std::vector<std::string> created;
  bool only_well_formed = true;
  for (int record = 0; record < 16 && in.size > 0; ++record) {
    uint8_t kind = take_u8(in) % 10;
    uint64_t start = static_cast<uint64_t>(base) + take_u16(in);
    size_t length = take_u16(in) % 4097;
    uint8_t first = take_u8(in);
    Bytes content(length);
    for (size_t i = 0; i < length; ++i) content[i] = static_cast<uint8_t>(first + i * 7);

    std::string name;
    switch (kind) {
      case 0: case 1: case 2: name = hex8(start) + ".bin"; break;
      case 3: name = hex8(start, false) + ".bin"; break;
      case 4: {
        // A directory of a segment's name, unless a file took the name.
        std::error_code ec;
        if (fs::create_directory(dir / (hex8(start) + ".bin"), ec)) {
          created.push_back(hex8(start) + ".bin");
          only_well_formed = false;
        }
        continue;
      }
      case 5: name = hex8(start) + ".dat"; break;
      case 6:
        // Seven digits where the address has room for them, nine (a
        // leading zero) elsewhere: both stand for an address near the base,
        // so the image stays small.
        name = (start < 0x10000000u ? hex8(start).substr(1) : "0" + hex8(start)) + ".bin";
        break;
      case 7: name = "1" + hex8(start) + ".bin"; break;
      case 8: name = "image" + std::to_string(first % 4) + ".bin"; break;
      default: name = hex8(start); break;  // no extension at all
    }
    std::error_code ec;
    if (fs::is_directory(dir / name, ec)) {
      only_well_formed = false;  // a directory of this name came first
      continue;
    }
    write_bytes(dir / name, content);
    created.push_back(name);
    if (kind <= 2) {
      well_formed[name] = Segment{start, content};
    } else {
      only_well_formed = false;
      well_formed.erase(name);
    }
  }
  const Bytes old_output = {'o', 'l', 'd'};
  if (output_exists && !output_in_missing_dir) write_bytes(dir / output_name, old_output);
  created.push_back(output_name);

  std::vector<std::string> args = {pattern};
  if (!one_argument) args.push_back(output_name);
  std::ostringstream out, err;
  std::istringstream console_in("\n");
  int code = run_quiltor(args, "Quiltor", dir.string(), out, err, console_in);

  // Whatever happened, the directory holds only what was there before and
  // the output: no scratch file of an unfinished image is left behind.
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    FUZZ_CHECK(std::find(created.begin(), created.end(), name) != created.end(),
               "a run leaves no file behind but its output");
  }
  if (one_argument) {
    FUZZ_CHECK(code == EXIT_DONE, "usage ends the run normally");
    return 0;
  }
  if (code != EXIT_DONE && output_exists && !output_in_missing_dir) {
    std::ifstream kept(dir / output_name, std::ios::binary);
    Bytes old((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
    FUZZ_CHECK(old == old_output, "a run that writes no image leaves an earlier output intact");
  }
  // The model below covers well-formed segments that the pattern selects
  // and that end within the 32-bit address space.
  if (!only_well_formed || output_in_missing_dir || (pattern != "*.bin" && pattern != "93*.bin"))
    return 0;
  std::vector<Segment> segments;
  for (const auto& [name, segment] : well_formed) {
    if (pattern == "93*.bin" && name.compare(0, 2, "93") != 0) continue;
    if (segment.start + segment.data.size() > 0xFFFFFFFFu) return 0;
    segments.push_back(segment);
  }
  // Ordered by start address (and end address for equal starts).
  std::sort(segments.begin(), segments.end(), [](const Segment& a, const Segment& b) {
    return a.start != b.start ? a.start < b.start : a.data.size() < b.data.size();
  });
  uint64_t lowest = 0xFFFFFFFFu, highest = 0;
  for (const auto& s : segments) {
    if (s.start < lowest) lowest = s.start;
    highest = std::max<uint64_t>(highest, s.start + s.data.size());
  }
  int overlaps = 0;
  for (size_t i = 0; i < segments.size(); ++i)
    for (size_t j = i + 1; j < segments.size(); ++j)
      if (segments[j].start < segments[i].start + segments[i].data.size()) ++overlaps;
  FUZZ_CHECK(count_lines_starting(out.str(), "WARNING: ") == overlaps,
             "one warning per overlapping pair of segments");

  std::error_code ec;
  bool output_present = fs::exists(dir / output_name, ec);
  if (segments.empty() || lowest == 0xFFFFFFFFu || highest == 0) {
    FUZZ_CHECK(code == EXIT_NO_RANGE, "no address range is reported as such");
    FUZZ_CHECK(output_present == output_exists, "no image is written without an address range");
    return 0;
  }
  FUZZ_CHECK(code == EXIT_DONE, "well-formed segments make an image");
  FUZZ_CHECK(err.str().empty(), "a successful run reports no error");
  Bytes expected(highest - lowest, 0);
  for (const auto& s : segments) {
    // An empty segment may lie outside the range (one at FFFFFFFF never
    // sets the lowest start); every other one lies inside.
    if (s.data.empty()) continue;
    std::copy(s.data.begin(), s.data.end(), expected.begin() + static_cast<long>(s.start - lowest));
  }
  std::ifstream image(dir / output_name, std::ios::binary);
  Bytes written((std::istreambuf_iterator<char>(image)), std::istreambuf_iterator<char>());
  FUZZ_CHECK(written == expected, "the image holds every segment at its address, gaps zero");
  return 0;
}
