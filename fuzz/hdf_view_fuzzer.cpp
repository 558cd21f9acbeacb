// Fuzzes the readers behind map and diff: the walk over block headers, the
// memory map with its page and JSON file, and the comparison of two files by
// memory content, each against the reader that list uses.
//
// Input: one mode byte, one byte that says where the input is cut into two
// images (old and new), then the images. Mode bits 0 and 1 repair the
// header and the block checksums of both images as in hdf_reader_fuzzer.
//
// Properties:
// - the walk that expands (map -x) accepts exactly the files list accepts,
//   and finds as many blocks; the walk that does not expand accepts every
//   file list accepts;
// - the page and the JSON file are written for every file, and the JSON
//   file is JSON, as diff's JSON file is for every pair it compares;
// - diff accepts a pair exactly when list accepts both files; a file
//   compared with itself holds the same memory with nothing else differing.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hdf/hdf.h"
#include "hdf/hdf_image.h"
#include "hdf/hdf_layout.h"
#include "tarnpack/diff_json.h"
#include "tarnpack/diff_text.h"
#include "tarnpack/hdf_diff.h"
#include "tarnpack/map_json.h"
#include "tarnpack/map_page.h"
#include "tarnpack/memory_map.h"
#include "tarnpack/report.h"
#include "fileio/file_policy.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/hdf_repair.h"
#include "testsupport/json_document.h"

namespace {

// Every input writes and reads a few small files, in a folder of its own
// that goes with them when the input is done: in memory (/dev/shm) where
// the system has it, which spares the fuzzer the disk file system's work
// per file.
std::string scratch_dir;

const std::string& scratch() { return scratch_dir; }

void make_scratch() {
  char in_memory[] = "/dev/shm/hdf_view_fuzzer.XXXXXX";
  char on_disk[] = "/tmp/hdf_view_fuzzer.XXXXXX";
  const char* made = mkdtemp(in_memory);
  if (made == nullptr) made = mkdtemp(on_disk);
  if (made == nullptr) std::abort();
  scratch_dir = made;
}

void remove_scratch() {
  for (const char* name : {"/map.html", "/map.json", "/diff.json", "/old.hdf", "/new.hdf"}) {
    std::remove((scratch_dir + name).c_str());
  }
  if (rmdir(scratch_dir.c_str()) != 0) std::abort();  // a file nobody expected
}

void write(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string read_back(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

HdfSource memory_source(const std::vector<uint8_t>& image, size_t& offset) {
  HdfSource source;
  source.length = image.size();
  source.read = [&image, &offset](uint8_t* data, size_t n) -> long {
    if (n > image.size() - offset) n = image.size() - offset;
    if (n != 0) std::memcpy(data, image.data() + offset, n);
    offset += n;
    return static_cast<long>(n);
  };
  return source;
}

bool list_accepts(const std::vector<uint8_t>& image, size_t* blocks) {
  HdfImage file;
  const int ok = parse_hdf_image(file, image.data(), static_cast<uint32_t>(image.size()));
  *blocks = file.blocks.size();
  return ok == 1;
}

void check_map(const std::vector<uint8_t>& image, bool accepted, size_t listed_blocks) {
  for (bool expand : {false, true}) {
    MemoryMap map;
    map.file.file_name = scratch() + "/map.hdf";
    size_t offset = 0;
    const HdfLayoutResult r = build_memory_map(map, memory_source(image, offset), expand);
    FUZZ_CHECK(r.status == HdfReadStatus::Ok || r.status == HdfReadStatus::Illegal,
               "a walk over memory ends Ok or Illegal");
    if (expand) {
      FUZZ_CHECK((r.status == HdfReadStatus::Ok) == accepted, "map -x accepts what list accepts");
    } else if (accepted) {
      FUZZ_CHECK(r.status == HdfReadStatus::Ok, "map accepts every file list accepts");
    }
    if (accepted) FUZZ_CHECK(r.blocks == listed_blocks, "map finds the blocks list finds");
    FUZZ_CHECK(map.blocks.size() == r.blocks, "every block of a small file is listed");
    for (bool json : {false, true}) {
      OutputFile out;
      FUZZ_CHECK(open_output(out, file_stem(map.file.file_name) + (json ? ".json" : ".html"),
                             OutputMode::Replace),
                 "the map's file can be created");
      FUZZ_CHECK(json ? write_map_json(out, map) : write_map_page(out, map), "the map is written");
      FUZZ_CHECK(commit_output(out), "the map is committed");
    }
    testsupport::Json value;
    FUZZ_CHECK(testsupport::parse_json(read_back(scratch() + "/map.json"), value),
               "the map's JSON file is JSON");
    forget_protected_files();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  make_scratch();
  FuzzInput in{data, size};
  const uint8_t mode = take_u8(in);
  const size_t cut = in.size * take_u8(in) / 256;
  std::vector<uint8_t> old_image(in.data, in.data + cut);
  std::vector<uint8_t> new_image(in.data + cut, in.data + in.size);
  for (std::vector<uint8_t>* image : {&old_image, &new_image}) {
    const uint32_t length = static_cast<uint32_t>(image->size());
    if (length == 0) continue;
    if (mode & 1) repair_header(image->data(), length);
    if (mode & 2) repair_block_checksums(image->data(), length);
  }
  size_t old_blocks = 0, new_blocks = 0;
  const bool old_ok = list_accepts(old_image, &old_blocks);
  const bool new_ok = list_accepts(new_image, &new_blocks);
  check_map(old_image, old_ok, old_blocks);

  const std::string old_name = scratch() + "/old.hdf";
  const std::string new_name = scratch() + "/new.hdf";
  write(old_name, old_image);
  write(new_name, new_image);
  {
    DiffResult diff;
    const DiffFailure failed = diff_hdf_files(old_name, new_name, diff);
    FUZZ_CHECK(failed.status == DiffStatus::Ok || failed.status == DiffStatus::Illegal,
               "diff of two small files ends Ok or Illegal");
    FUZZ_CHECK((failed.status == DiffStatus::Ok) == (old_ok && new_ok),
               "diff accepts a pair exactly when list accepts both files");
    if (failed.status == DiffStatus::Ok) {
      FUZZ_CHECK(format_diff_text(diff).size() > 0, "diff says something");
      FUZZ_CHECK(diff.ranges.size() <= MAX_LISTED_RANGES && diff.ranges_total >= diff.ranges.size(),
                 "listed ranges are bounded and counted");
      OutputFile out;
      FUZZ_CHECK(open_output(out, scratch() + "/diff.json", OutputMode::Replace),
                 "the diff's JSON file can be created");
      FUZZ_CHECK(write_diff_json(out, diff) && commit_output(out), "the diff's JSON file is written");
      testsupport::Json value;
      FUZZ_CHECK(testsupport::parse_json(read_back(scratch() + "/diff.json"), value),
                 "the diff's JSON file is JSON");
    }
  }
  if (old_ok) {
    DiffResult self;
    FUZZ_CHECK(diff_hdf_files(old_name, old_name, self).status == DiffStatus::Ok,
               "a file list accepts is compared with itself");
    FUZZ_CHECK(self.same_memory && self.header.empty() && self.packing.empty() &&
                   self.ranges_total == 0,
               "a file holds the same memory as itself, packed alike");
  }
  forget_protected_files();
  remove_scratch();
  return 0;
}
