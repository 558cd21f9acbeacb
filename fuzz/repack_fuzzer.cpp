// Fuzzes repack against unpack and list: an HDF file is unpacked, its raw
// files maybe edited, and repacked like it.
//
// Input: one mode byte, one edit byte, then the file image. Mode bits 0 and
// 1 repair the header and the block checksums as in hdf_reader_fuzzer; bit
// 2 repacks on two encoder threads. The edit byte's low two bits choose
// the edit of the first raw file (by name): 0 none, 1 one byte flipped, 2
// bytes appended, 3 cut to half; its high bits where.
//
// Properties:
// - repack refuses exactly the files list refuses, as illegal, and leaves
//   no file then;
// - with no edit, every block checksum matching and a true block count,
//   the new file is the old one byte for byte;
// - every new file is accepted by list; without an edit of a length, it
//   unpacks to exactly the raw files it was made from.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "hdf/hdf.h"
#include "hdf/hdf_image.h"
#include "hdf/hdf_reader.h"
#include "tarnpack/repack.h"
#include "tarnpack/unpack.h"
#include "fileio/file_policy.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/hdf_repair.h"

namespace {

namespace fs = std::filesystem;

// Each input works in a folder of its own, in memory where the system has
// one; it is the current folder while repack runs, since raw files live
// there.
std::string scratch_dir;
std::string home_dir;

void make_scratch() {
  char in_memory[] = "/dev/shm/repack_fuzzer.XXXXXX";
  char on_disk[] = "/tmp/repack_fuzzer.XXXXXX";
  const char* made = mkdtemp(in_memory);
  if (made == nullptr) made = mkdtemp(on_disk);
  if (made == nullptr) std::abort();
  scratch_dir = made;
  if (home_dir.empty()) home_dir = fs::current_path().string();
  fs::current_path(scratch_dir);
}

void remove_scratch() {
  fs::current_path(home_dir);
  std::error_code ec;
  fs::remove_all(scratch_dir, ec);
}

using Bytes = std::vector<uint8_t>;

Bytes read_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_whole(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The raw block image files of the current folder, by name.
std::map<std::string, Bytes> raw_files() {
  std::map<std::string, Bytes> out;
  for (const auto& entry : fs::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".raw") == 0) {
      out[name] = read_whole(name);
    }
  }
  return out;
}

// Unpacks `name` into the current folder as u does. Returns 1 when done.
int unpack(const std::string& name) {
  InputFile in;
  if (!open_input(in, name)) return 0;
  ToolOptions options;
  UnpackJob job;
  start_unpack(job, options);
  HdfFile file;
  file.file_name = name;
  HdfSource source;
  source.length = in.size;
  source.read = [&](uint8_t* data, size_t n) { return read_input(in, data, n); };
  HdfVisitor visit;
  int ok = 1;
  visit.block = [&](const HdfBlock& block, const uint8_t* data) {
    if (ok) ok = unpack_block(job, block, data);
    return 1;
  };
  if (read_hdf(file, source, visit) != HdfReadStatus::Ok || !ok) return 0;
  close_input(in);
  if (plan_unpack(job).status != UnpackStatus::Ok) return 0;
  return commit_unpack(job).status == UnpackStatus::Ok;
}

// Whether list accepts the image; `as_made` tells whether every block
// checksum matches and the block count is the number of blocks, as a
// file that repack gives back unchanged has them.
bool list_accepts(const Bytes& image, bool* as_made) {
  HdfImage file;
  decoder_window_reset();
  const int ok = parse_hdf_image(file, image.data(), static_cast<uint32_t>(image.size()));
  *as_made = static_cast<uint32_t>(file.header.number_of_blocks) == (file.blocks.size() & 0xFFFF);
  for (const HdfImageBlock& b : file.blocks) {
    if (!b.checksum_ok) *as_made = false;
  }
  return ok == 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in{data, size};
  const uint8_t mode = take_u8(in);
  const uint8_t edit = take_u8(in);
  Bytes image(in.data, in.data + in.size);
  const uint32_t length = static_cast<uint32_t>(image.size());
  if (length != 0 && (mode & 1)) repair_header(image.data(), length);
  if (length != 0 && (mode & 2)) repair_block_checksums(image.data(), length);
  bool checksums_match = true;
  const bool accepted = list_accepts(image, &checksums_match);

  make_scratch();
  write_whole("old.hdf", image);
  if (accepted) {
    decoder_window_reset();
    FUZZ_CHECK(unpack("old.hdf"), "a file list accepts is unpacked");
  }
  std::map<std::string, Bytes> raws = raw_files();
  const int kind = edit & 3;
  if (kind != 0 && !raws.empty()) {
    auto first = raws.begin();
    Bytes& bytes = first->second;
    const size_t at = bytes.empty() ? 0 : (edit >> 2) * bytes.size() / 64;
    if (kind == 1 && !bytes.empty()) bytes[at] ^= 0x5A;
    if (kind == 2) bytes.insert(bytes.end(), static_cast<size_t>(edit >> 2) + 1, edit);
    if (kind == 3) bytes.resize(bytes.size() / 2);
    write_whole(first->first, bytes);
  }
  forget_protected_files();

  HdfFile made;
  made.file_name = "new.hdf";
  InputFile written;
  const RepackResult r = run_repack("old.hdf", made, (mode & 4) ? 2 : 1, written);
  close_input(written);
  if (!accepted) {
    FUZZ_CHECK(r.status == RepackStatus::Illegal, "repack refuses what list refuses, as illegal");
    FUZZ_CHECK(!fs::exists("new.hdf"), "a refused repack leaves no file");
  } else if (r.status == RepackStatus::PastMemoryEnd || r.status == RepackStatus::TooLarge) {
    FUZZ_CHECK(kind == 2 && !fs::exists("new.hdf"), "only growth can be refused, leaving nothing");
  } else {
    FUZZ_CHECK(r.status == RepackStatus::Ok, "repack rebuilds every file list accepts");
    const Bytes rebuilt = read_whole("new.hdf");
    if (kind == 0 && checksums_match) {
      FUZZ_CHECK(rebuilt == image, "nothing edited: the old file byte for byte");
    }
    bool ignored = true;
    FUZZ_CHECK(list_accepts(rebuilt, &ignored) && ignored, "list accepts the new file");
    if (kind < 2) {
      fs::create_directory("again");
      write_whole("again/new.hdf", rebuilt);
      fs::current_path("again");
      forget_protected_files();
      decoder_window_reset();
      FUZZ_CHECK(unpack("new.hdf"), "the new file unpacks");
      std::map<std::string, Bytes> back = raw_files();
      fs::current_path("..");
      FUZZ_CHECK(back == raws, "the new file unpacks to the raw files it was made from");
    }
  }
  forget_protected_files();
  remove_scratch();
  return 0;
}
