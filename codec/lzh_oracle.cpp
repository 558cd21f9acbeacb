/*
 * Wraps compressed streams in level-0 LZH archive members and has an external extractor expand
 * them, so that each stream is judged by a decoder outside this code. extract joins one member per
 * stream, named by its index, ends the archive with a zero byte and writes it to a temporary
 * directory. It then runs the extractor there in quiet mode and reads back whichever member files
 * appeared. Each header carries the CRC of the expected bytes, so the extractor's own check also
 * ties its output to them.
 */
#include "codec/lzh_oracle.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace lzh_oracle {
namespace fs = std::filesystem;

uint16_t crc16_arc(const uint8_t* data, size_t size) {
  uint16_t crc = 0;
  for (size_t i = 0; i < size; i++) {
    crc ^= data[i];
    // Reflected form: bits leave from the low end, least significant first.
    for (int b = 0; b < 8; b++)
      crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

namespace {

void put_u16_le(Bytes& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void put_u32_le(Bytes& out, uint32_t v) {
  put_u16_le(out, v & 0xFFFF);
  put_u16_le(out, v >> 16);
}

std::string member_name(size_t i) {
  char name[32];
  // Zero-padded indexes keep names distinct and equally long, e.g. i = 7 gives m00007.bin.
  std::snprintf(name, sizeof name, "m%05zu.bin", i);
  return name;
}

}  // namespace

Bytes level0_member(const std::string& name, const Bytes& packed, const Bytes& original) {
  Bytes h;
  h.push_back(0);  // header size, set below
  h.push_back(0);  // header checksum, set below
  for (char c : std::string("-lh5-")) h.push_back(static_cast<uint8_t>(c));
  put_u32_le(h, static_cast<uint32_t>(packed.size()));
  put_u32_le(h, static_cast<uint32_t>(original.size()));
  put_u32_le(h, 0x00210000);  // DOS date and time: 1980-01-01 00:00
  h.push_back(0x20);          // attribute: archive
  h.push_back(0);             // header level 0
  h.push_back(static_cast<uint8_t>(name.size()));
  for (char c : name) h.push_back(static_cast<uint8_t>(c));
  put_u16_le(h, crc16_arc(original.data(), original.size()));
  // The size excludes the two leading bytes; a ten-character name gives 34 header bytes, so h[0] =
  // 32.
  h[0] = static_cast<uint8_t>(h.size() - 2);
  uint8_t sum = 0;
  // Summed before the packed data is appended, so the checksum covers only the header bytes from
  // index 2 on.
  for (size_t i = 2; i < h.size(); i++) sum = static_cast<uint8_t>(sum + h[i]);
  h[1] = sum;
  h.insert(h.end(), packed.begin(), packed.end());
  return h;
}

std::optional<std::string> extractor_path() {
  if (!testsupport::host_programs_runnable()) return std::nullopt;
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    fs::path candidate = fs::path(dirs.substr(start, end - start)) / "lhasa";
    std::error_code ec;
    // The error_code overload turns unreadable path entries into a miss instead of an exception.
    if (!candidate.empty() && fs::is_regular_file(candidate, ec)) return candidate.string();
    start = end + 1;
  }
  return std::nullopt;
}

std::vector<Bytes> extract(const std::vector<Member>& members, std::string* log) {
  testsupport::ScopedTempDir dir;
  Bytes archive;
  for (size_t i = 0; i < members.size(); i++) {
    Bytes m = level0_member(member_name(i), members[i].packed, members[i].original);
    archive.insert(archive.end(), m.begin(), m.end());
  }
  archive.push_back(0);  // end of archive
  testsupport::write_file(dir / "test.lzh", archive);

  auto tool = extractor_path();
  std::vector<Bytes> out(members.size());
  // Without an extractor every result stays empty.
  if (!tool) return out;
  testsupport::RunResult r = testsupport::run_program(*tool, {"xq", "test.lzh"}, dir.path());
  if (log) *log = "exit " + std::to_string(r.exit_code) + "\n" + r.out + r.err;
  for (size_t i = 0; i < members.size(); i++) {
    fs::path p = dir / member_name(i);
    if (fs::exists(p)) out[i] = testsupport::read_file(p);
  }
  return out;
}

}  // namespace lzh_oracle
