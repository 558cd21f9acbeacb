#include "tarnpack/expanded_blocks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "codec/sample_data.h"
#include "fileio/file_policy.h"
#include "hdf/hdf_layout.h"
#include "hdf/hdf_test_builder.h"
#include "hdf/hdf_test_streams.h"
#include "testsupport/test_support.h"

namespace {

using hdftest::Bytes;
using hdftest::TestBlock;
using testsupport::ScopedTempDir;

// The blocks of the file `path` as the comparison records them.
std::vector<StoredBlock> records_of(InputFile& in) {
  std::vector<StoredBlock> out;
  HdfSource source;
  source.length = in.size;
  source.read = [&in](uint8_t* data, size_t n) { return read_input(in, data, n); };
  HdfFile file;
  HdfLayoutVisitor visit;
  visit.block = [&](const HdfBlock& b, const uint8_t*, const uint8_t*) {
    StoredBlock r;
    r.offset = b.file_position;
    r.position = b.memory_position;
    r.length = static_cast<uint16_t>(b.block_length);
    r.next_offset = static_cast<uint16_t>(b.next_offset);
    r.compressed = static_cast<uint8_t>(b.compressed);
    out.push_back(r);
    return 1;
  };
  EXPECT_EQ(walk_hdf_layout(file, source, visit, false).status, HdfReadStatus::Ok);
  return out;
}

#ifdef _WIN32
const char FOLDER_VARIABLE[] = "TEMP";
#else
const char FOLDER_VARIABLE[] = "TMPDIR";
#endif

void set_env(const char* name, const char* value) {
#ifdef _WIN32
  _putenv_s(name, value == nullptr ? "" : value);
#else
  if (value == nullptr) {
    unsetenv(name);
  } else {
    setenv(name, value, 1);
  }
#endif
}

// Sets the temporary folder for the life of the object.
class ScopedTmpdir {
 public:
  explicit ScopedTmpdir(const std::string& value) {
    const char* old = std::getenv(FOLDER_VARIABLE);
    had_ = old != nullptr;
    if (had_) old_ = old;
    set_env(FOLDER_VARIABLE, value.c_str());
  }
  ~ScopedTmpdir() {
    set_env(FOLDER_VARIABLE, had_ ? old_.c_str() : nullptr);
  }

 private:
  bool had_ = false;
  std::string old_;
};

struct Case {
  const char* name;
  std::vector<TestBlock> blocks;
  Bytes stream;  // the blocks' bytes in file order
  bool spills;
};

std::vector<Case> cases() {
  std::vector<Case> out;
  // Blocks as the encoder writes them: each expands alone, once.
  {
    Case c{"encoded", {}, {}, false};
    for (uint32_t k = 0; k < 12; ++k) {
      const Bytes plain = sample_data::compressible_kinds()[k % 3].make(3000 + 100 * k, k);
      c.blocks.push_back(hdftest::encoded_block(0x10000 * k, plain));
      c.stream.insert(c.stream.end(), plain.begin(), plain.end());
    }
    out.push_back(c);
  }
  // Streams that reach back, ascending and descending in memory.
  for (const bool descending : {false, true}) {
    hdftest::ReachBackLayout l;
    l.blocks = 40;
    l.descending = descending;
    out.push_back({descending ? "reach back, descending" : "reach back",
                   hdftest::reach_back_blocks(l), hdftest::reach_back_stream(l), true});
  }
  return out;
}

// Every block asked for, the last in the file first: the bytes are those of
// list, and no block is expanded more than twice however the streams reach.
TEST(ExpandedBlocks, GivesListsBytesInAnyOrderWithLinearWork) {
  ScopedTempDir dir;
  ScopedTmpdir tmp(dir.path().string());
  for (const Case& c : cases()) {
    testsupport::write_file(dir / "f.hdf", hdftest::hdf_bytes(hdftest::TestHeader{}, c.blocks));
    InputFile in;
    ASSERT_EQ(open_input(in, (dir / "f.hdf").string()), 1);
    const std::vector<StoredBlock> records = records_of(in);
    ASSERT_EQ(records.size(), c.blocks.size());
    {
      ExpandedBlocks expanded(in, records);
      for (uint32_t b = 0; b < records.size(); ++b) expanded.want(b);
      size_t end = c.stream.size();
      for (uint32_t b = static_cast<uint32_t>(records.size()); b-- > 0;) {
        const uint8_t* data = nullptr;
        ASSERT_EQ(expanded.bytes(b, &data), ExpandStatus::Ok) << c.name << " " << b;
        const size_t begin = end - records[b].length;
        EXPECT_EQ(Bytes(data, data + records[b].length),
                  Bytes(c.stream.begin() + static_cast<std::ptrdiff_t>(begin),
                        c.stream.begin() + static_cast<std::ptrdiff_t>(end)))
            << c.name << " " << b;
        end = begin;
      }
      EXPECT_EQ(expanded.expand_rest(), ExpandStatus::Ok);
      EXPECT_EQ(expanded.spilled(), c.spills) << c.name;
      EXPECT_LE(expanded.expansions(), 2 * records.size()) << c.name;
      if (!c.spills) EXPECT_EQ(expanded.expansions(), records.size()) << c.name;
      // The spill lies in the temporary folder while it is needed.
      if (c.spills) EXPECT_EQ(testsupport::list_dir(dir.path()).size(), 2u) << c.name;
    }
    // ... and goes with the object.
    EXPECT_EQ(testsupport::list_dir(dir.path()), std::vector<std::string>{"f.hdf"}) << c.name;
  }
  forget_protected_files();
}

// A payload that cannot be expanded fails where list fails: the first such
// block in file order, whichever block was asked for.
TEST(ExpandedBlocks, AFailingPayloadIsFoundInFileOrder) {
  ScopedTempDir dir;
  ScopedTmpdir tmp(dir.path().string());
  hdftest::ReachBackLayout l;
  l.blocks = 8;
  std::vector<TestBlock> blocks = hdftest::reach_back_blocks(l);
  TestBlock broken = blocks[3];
  broken.payload = {0x00, 0x01, 0xFF, 0xFF};  // one symbol, then a table no decoder takes
  blocks[3] = broken;
  testsupport::write_file(dir / "f.hdf", hdftest::hdf_bytes(hdftest::TestHeader{}, blocks));
  InputFile in;
  ASSERT_EQ(open_input(in, (dir / "f.hdf").string()), 1);
  const std::vector<StoredBlock> records = records_of(in);
  ExpandedBlocks expanded(in, records);
  for (uint32_t b = 0; b < records.size(); ++b) expanded.want(b);
  const uint8_t* data = nullptr;
  EXPECT_EQ(expanded.bytes(7, &data), ExpandStatus::Illegal);
  EXPECT_EQ(expanded.failed_block(), 3u);
  forget_protected_files();
}

// A temporary folder that cannot take the spill is a failure of its own,
// which names the folder.
TEST(ExpandedBlocks, ATemporaryFolderThatIsNotThereIsTold) {
  ScopedTempDir dir;
  hdftest::ReachBackLayout l;
  l.blocks = 3;
  testsupport::write_file(dir / "f.hdf",
                          hdftest::hdf_bytes(hdftest::TestHeader{}, hdftest::reach_back_blocks(l)));
  const std::string missing = (dir / "missing").string();
  ScopedTmpdir tmp(missing);
  InputFile in;
  ASSERT_EQ(open_input(in, (dir / "f.hdf").string()), 1);
  const std::vector<StoredBlock> records = records_of(in);
  ExpandedBlocks expanded(in, records);
  for (uint32_t b = 0; b < records.size(); ++b) expanded.want(b);
  const uint8_t* data = nullptr;
  EXPECT_EQ(expanded.bytes(2, &data), ExpandStatus::SpillFailed);
  EXPECT_EQ(expanded.spill_folder(), missing);
  forget_protected_files();
}

}  // namespace
