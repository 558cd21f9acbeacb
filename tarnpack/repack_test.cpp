// Repack as a user runs it (u, edit, repack), and the run plan it shares
// with unpack.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "codec/codec.h"
#include "codec/test_bit_writer.h"
#include "hdf/hdf_test_builder.h"
#include "tarnpack/run_plan.h"
#include "tarnpack/tarnpack_test_support.h"

namespace {

using hdftest::Bytes;
using hdftest::plain_block;
using hdftest::TestBlock;
using hdftest::TestHeader;
using namespace tarnpacktest;
using testsupport::read_file;
using testsupport::ScopedTempDir;
using testsupport::write_file;

// ---- The run plan ----------------------------------------------------------

HdfBlock header_of(int type, uint32_t position, int length) {
  HdfBlock b;
  b.block_type = type;
  b.memory_position = position;
  b.block_length = length;
  return b;
}

// Plans blocks of (type, position, length); the bytes of run r are
// `bytes_of[r]`, compared whole.
RunPlan plan_of(const std::vector<HdfBlock>& blocks, const std::vector<Bytes>& bytes_of,
                std::vector<std::pair<size_t, size_t>>* asked = nullptr) {
  RunPlan plan;
  start_run_plan(plan, {});
  std::vector<RunPlacement> placed;
  for (const HdfBlock& b : blocks) plan_block(plan, b, placed);
  name_runs(plan, [&](size_t earlier, size_t later) {
    if (asked) asked->push_back({earlier, later});
    return bytes_of.at(earlier) == bytes_of.at(later);
  });
  return plan;
}

TEST(RunPlan, RunsAtOnePositionAreNamedByTheirBytes) {
  // A, A, B as three 1-byte blocks of type 1 at 0: the second repeats the
  // first and is not written; the third holds other bytes and is "-2".
  const RunPlan plan = plan_of({header_of(1, 0, 1), header_of(1, 0, 1), header_of(1, 0, 1)},
                               {{'A'}, {'A'}, {'B'}});
  ASSERT_EQ(plan.runs.size(), 3u);
  EXPECT_EQ(plan.runs[0].name, "hdfbin-1-000000.raw");
  EXPECT_EQ(plan.runs[0].same_as, -1);
  EXPECT_EQ(plan.runs[1].name, "hdfbin-1-000000.raw");
  EXPECT_EQ(plan.runs[1].same_as, 0);
  EXPECT_EQ(plan.runs[2].name, "hdfbin-1-000000-2.raw");
  EXPECT_EQ(plan.runs[2].same_as, -1);
  EXPECT_EQ(written_runs(plan), (std::vector<size_t>{0, 2}));
}

TEST(RunPlan, OnlyRunsOfOneTypePositionAndSizeAreComparedByBytes) {
  std::vector<std::pair<size_t, size_t>> asked;
  // Runs: type 1 at 0 (2 bytes), type 1 at 0 (1 byte), type 2 at 0 (2
  // bytes), type 1 at 0 (2 bytes) again.
  const RunPlan plan = plan_of({header_of(1, 0, 2), header_of(1, 0, 1), header_of(2, 0, 2),
                                header_of(1, 0, 2)},
                               {{1, 2}, {1}, {1, 2}, {1, 3}}, &asked);
  EXPECT_EQ(runs_told_apart_by_bytes(plan), (std::vector<size_t>{0, 3}));
  EXPECT_EQ(asked, (std::vector<std::pair<size_t, size_t>>{{0, 3}}));
  // Named by type first: type 1's three runs, then type 2's.
  EXPECT_EQ(plan.runs[0].name, "hdfbin-1-000000.raw");
  EXPECT_EQ(plan.runs[1].name, "hdfbin-1-000000-2.raw");
  EXPECT_EQ(plan.runs[3].name, "hdfbin-1-000000-3.raw");
  EXPECT_EQ(plan.runs[2].name, "hdfbin-2-000000.raw");
}

TEST(RunPlan, PlacesEachBlockInItsRunAtItsOffset) {
  RunPlan plan;
  start_run_plan(plan, {});
  std::vector<RunPlacement> placed;
  const std::vector<HdfBlock> blocks = {header_of(1, 0xFFFFFFF0u, 16), header_of(2, 0, 4),
                                        header_of(1, 0, 8), header_of(1, 0x100, 3)};
  std::vector<std::vector<uint64_t>> seen;
  for (const HdfBlock& b : blocks) {
    plan_block(plan, b, placed);
    ASSERT_EQ(placed.size(), 1u);
    seen.push_back({placed[0].run, placed[0].offset, placed[0].starts_run ? 1u : 0u});
  }
  // The type 1 run continues past ffffffff at 0; the block at 0x100 starts
  // a run of its own.
  EXPECT_EQ(seen, (std::vector<std::vector<uint64_t>>{{0, 0, 1}, {1, 0, 1}, {0, 16, 0}, {2, 0, 1}}));
  EXPECT_EQ(plan.runs[0].size, 24u);
  EXPECT_EQ(plan.runs[0].blocks, 2u);
  EXPECT_EQ(plan.runs[0].largest_block, 16u);
  EXPECT_EQ(plan.runs[0].end_position, 8u);
}

// ---- Repack as a user runs it -----------------------------------------------

// Sets TARNPACK_THREADS for the programs the test starts.
void set_threads(int threads) {
  const std::string value = std::to_string(threads);
#ifdef _WIN32
  _putenv_s("TARNPACK_THREADS", value.c_str());
#else
  setenv("TARNPACK_THREADS", value.c_str(), 1);
#endif
}

// The thread counts each repack is run with. Under wine, where starting a
// program takes most of a second, only the encoder threads' path: one
// thread is the same code on both systems.
#ifdef _WIN32
const std::vector<int> THREAD_COUNTS = {2};
#else
const std::vector<int> THREAD_COUNTS = {1, 2, 4};
#endif

struct ThreadsGuard {
  ~ThreadsGuard() {
#ifdef _WIN32
    _putenv_s("TARNPACK_THREADS", "");
#else
    unsetenv("TARNPACK_THREADS");
#endif
  }
};

// A compressed block of `data` made by the encoder, with `flag`.
TestBlock compressed_block(uint8_t type, uint32_t position, const Bytes& data,
                           uint8_t flag = 0x80) {
  Bytes out(std::max<size_t>(COMPRESS_OUTPUT_SIZE, data.size()));
  const uint32_t n = compress_block(data.data(), static_cast<uint32_t>(data.size()), out.data());
  EXPECT_GT(n, 0u);
  out.resize(n);
  TestBlock b;
  b.flag = flag;
  b.block_type = type;
  b.memory_position = position;
  b.block_length = static_cast<uint16_t>(data.size());
  b.force_block_length = true;
  b.payload = out;
  return b;
}

// A compressed block whose stream is one match of `length` bytes from 8192
// back: its bytes are those at the same places of the block expanded
// before it, as the decoder's window keeps them. Another encoder's
// payloads reach back like this.
TestBlock reaching_block(uint8_t type, uint32_t position, uint16_t length) {
  TestBitWriter m;
  m.put(1, 16);
  m.put(0, 5).put(0, 5);                 // length codes unused
  m.put(0, 9).put(256 + length - 3, 9);  // only symbol: a match of `length`
  m.put(0, 4).put(13, 4);                // only distance class: 13
  m.put(8191 - 4096, 12);                // distance 8192
  TestBlock b;
  b.flag = 0x80;
  b.block_type = type;
  b.memory_position = position;
  b.block_length = length;
  b.force_block_length = true;
  b.payload = m.bytes();
  return b;
}

Bytes text(size_t n, uint32_t seed) {
  // Compressible bytes: words from a small set.
  static const char* words[] = {"tuner ", "channel ", "menu ", "0x00 ", "flash ", "boot "};
  const Bytes pick = testsupport::random_bytes(n, seed);
  Bytes out;
  for (size_t i = 0; out.size() < n; ++i) {
    for (const char* c = words[pick[i % n] % 6]; *c != 0 && out.size() < n; ++c) {
      out.push_back(static_cast<uint8_t>(*c));
    }
  }
  return out;
}

Bytes with_byte(Bytes b, size_t at, uint8_t value) {
  b.at(at) = value;
  return b;
}

// The files an unpack left, without the HDF files and reports.
std::map<std::string, Bytes> raws_in(const ScopedTempDir& dir) { return raw_files(dir.path()); }

const std::string REPACK_USAGE =
    "\r\nUsage: Tarnpack repack old[.hdf] new[.hdf]\r\n"
    "\nrepack         pack the bins in the current dir to a new hdf laid out like the\r\n"
    "               old one: its header, its blocks in its order, every block whose\r\n"
    "               bytes did not change copied unchanged.\r\n"
    "\n";

std::string summary(int kept, int again, const std::string& rest = "") {
  return "Info: " + std::to_string(kept) + " block(s) kept byte for byte, " +
         std::to_string(again) + " stored again" +
         (rest.empty() ? "; every bin file as long as its run.\r\n" : rest);
}

struct Layout {
  const char* name;
  TestHeader header;
  std::vector<TestBlock> blocks;
};

TestHeader header(uint16_t length, uint16_t model) {
  TestHeader h;
  h.header_length = length;
  h.model_type = model;
  h.system_id1_high = 0x1234;
  h.system_id1_low = 0x5678;
  h.system_id2_high = 0x9ABC;
  h.system_id2_low = 0xDEF0;
  return h;
}

// Files of odd layouts, each of which u then repack must give back byte for
// byte.
std::vector<Layout> odd_layouts() {
  std::vector<Layout> out;
  const Bytes t1 = text(20000, 1), t2 = text(3000, 2), r1 = testsupport::random_bytes(5000, 3);
  out.push_back({"compressed and plain mixed, model type 3", header(18, 3),
                 {compressed_block(1, 0, t1), plain_block(2, 0x10000, r1),
                  compressed_block(1, 20000, t2), plain_block(1, 23000, {1, 2, 3})}});
  out.push_back({"model type 1, short header", header(12, 1),
                 {compressed_block(3, 0x8000, t2), plain_block(3, 0x8000 + 3000, r1)}});
  out.push_back({"model type 2", header(18, 2), {compressed_block(1, 0, t1)}});
  out.push_back({"model type 1 with a long header", header(18, 1), {plain_block(1, 5, r1)}});
  out.push_back({"overlapping runs and a run going back", header(18, 3),
                 {plain_block(1, 0, r1), plain_block(1, 4000, t2), plain_block(1, 2000, {9, 9}),
                  plain_block(1, 0x10000, {1}), plain_block(1, 0x8000, {2})}});
  out.push_back({"two runs of one type at one position, bytes alike and not", header(18, 3),
                 {plain_block(1, 0, {'A'}), plain_block(1, 0, {'A'}), plain_block(1, 0, {'B'}),
                  plain_block(1, 0, {'B'}), plain_block(1, 0, {'C'})}});
  out.push_back({"type 0 and 255, 1-byte blocks", header(18, 3),
                 {plain_block(0, 0, {7}), plain_block(0, 1, {8}), plain_block(255, 0, {9}),
                  plain_block(255, 1, {10})}});
  std::vector<TestBlock> flags;
  for (int f = 0; f < 256; ++f) {
    if (f == 0x80) {
      flags.push_back(compressed_block(4, static_cast<uint32_t>(f) * 256, text(200, 9)));
    } else {
      TestBlock b = plain_block(4, static_cast<uint32_t>(f) * 256, testsupport::random_bytes(16, f));
      b.flag = static_cast<uint8_t>(f);
      flags.push_back(b);
    }
  }
  out.push_back({"every flag", header(18, 3), flags});
  out.push_back({"blocks of other sizes", header(18, 3),
                 {plain_block(1, 0, testsupport::random_bytes(40000, 5)),
                  compressed_block(1, 40000, text(65535, 6)), plain_block(1, 105535, {}),
                  compressed_block(1, 105535, text(100, 7))}});
  out.push_back({"compressed by its size alone (flag 0x00)", header(18, 3),
                 {compressed_block(1, 0, t1, 0x00), compressed_block(1, 20000, t2, 0x05)}});
  out.push_back({"compressed payloads that reach back across blocks", header(18, 3),
                 {compressed_block(1, 0, t1), plain_block(2, 0, r1), reaching_block(3, 0, 200),
                  reaching_block(1, 20000, 256)}});
  TestBlock reach_into_next = plain_block(1, 0, {1, 2, 3, 4, 5, 6, 7, 8});
  reach_into_next.payload.resize(5);  // its copy reads 3 bytes of the next header
  out.push_back({"a plain copy that reads into the next block's header", header(18, 3),
                 {reach_into_next, plain_block(2, 0, {1, 2, 3})}});
  out.push_back({"a run past ffffffff at 0", header(18, 3),
                 {plain_block(1, 0xFFFFFFF0u, testsupport::random_bytes(16, 8)),
                  compressed_block(1, 0, t2)}});
  out.push_back({"a stored payload longer than its block", header(18, 3),
                 {[] {
                   TestBlock b = plain_block(1, 0, {1, 2, 3, 4});
                   b.payload = {1, 2, 3, 4, 0xEE, 0xEE};
                   return b;
                 }()}});
  out.push_back({"header only", header(18, 3), {}});
  return out;
}

TEST(TarnpackRepack, UnpackThenRepackGivesTheOldFileBackByteForByte) {
  ThreadsGuard guard;
  for (const Layout& layout : odd_layouts()) {
    const Bytes old = hdftest::hdf_bytes(layout.header, layout.blocks);
    HdfImage check;
    ASSERT_EQ(hdftest::parse_copy(check, old), 1) << layout.name;
    ScopedTempDir dir;
    write_file(dir / "old.hdf", old);
    ASSERT_EQ(tarnpack(dir, {"u", "old"}).exit_code, 0) << layout.name;
    // The report of the new file is the one list writes of the same bytes.
    std::string report = testsupport::read_text(dir / "old.nfo");
    const std::string from = "HDF Filename     : old.hdf";
    report.replace(report.find(from), from.size(), "HDF Filename     : new.hdf");
    for (int threads : THREAD_COUNTS) {
      set_threads(threads);
      std::filesystem::remove(dir / "new.hdf");
      std::filesystem::remove(dir / "new.nfo");
      const auto r = tarnpack(dir, {"repack", "old", "new"});
      EXPECT_EQ(r.out, BANNER + CREATED + summary(static_cast<int>(layout.blocks.size()), 0))
          << layout.name << ", " << threads << " thread(s)";
      EXPECT_EQ(r.exit_code, 0);
      EXPECT_EQ(read_file(dir / "new.hdf"), old) << layout.name << ", " << threads;
      EXPECT_EQ(testsupport::read_text(dir / "new.nfo"), report) << layout.name;
    }
  }
}

// One byte changed in one raw file: only its block is new, with the
// header's checksum and data length.
TEST(TarnpackRepack, OneChangedByteStoresOnlyItsBlockAgain) {
  ThreadsGuard guard;
  const Bytes t1 = text(30000, 11), t2 = text(30000, 12), t3 = text(30000, 13);
  const std::vector<TestBlock> blocks = {compressed_block(1, 0, t1), compressed_block(1, 30000, t2),
                                         compressed_block(1, 60000, t3),
                                         plain_block(2, 0, {1, 2, 3, 4})};
  const Bytes old = hdftest::hdf_bytes(header(18, 3), blocks);
  Bytes first_new;
  for (int threads : THREAD_COUNTS) {
    set_threads(threads);
    ScopedTempDir dir;
    write_file(dir / "old.hdf", old);
    ASSERT_EQ(tarnpack(dir, {"u", "old"}).exit_code, 0);
    Bytes raw = read_file(dir / "hdfbin-1-000000.raw");
    raw[30000 + 1234] ^= 0x20;
    write_file(dir / "hdfbin-1-000000.raw", raw);
    const auto r = tarnpack(dir, {"repack", "old", "new"});
    EXPECT_EQ(r.out, BANNER + CREATED + summary(3, 1));
    EXPECT_EQ(r.exit_code, 0);
    const Bytes made = read_file(dir / "new.hdf");
    if (first_new.empty()) first_new = made;
    EXPECT_EQ(made, first_new) << "the same bytes on " << threads << " threads";

    // Header: only the checksum and the data length differ.
    const size_t b1 = 20 + 12 + blocks[0].payload.size();
    const size_t b2_old = b1 + 12 + blocks[1].payload.size();
    const size_t b2_new = b1 + 12 + (made[b1] << 8 | made[b1 + 1]) - 10;
    for (size_t i = 4; i < 16; ++i) EXPECT_EQ(made[i], old[i]) << i;
    EXPECT_EQ(Bytes(made.begin() + 20, made.begin() + b1), Bytes(old.begin() + 20, old.begin() + b1));
    // The changed block: same flag, type, length and position.
    EXPECT_EQ(Bytes(made.begin() + b1 + 4, made.begin() + b1 + 12),
              Bytes(old.begin() + b1 + 4, old.begin() + b1 + 12));
    EXPECT_EQ(Bytes(made.begin() + b2_new, made.end()), Bytes(old.begin() + b2_old, old.end()));

    const auto diff = tarnpack(dir, {"diff", "old", "new"});
    EXPECT_EQ(diff.exit_code, 1);
    EXPECT_NE(diff.out.find("Type 1: changed 0x007A02 to 0x007A03, 1 of 1 byte(s) differ\r\n"),
              std::string::npos)
        << diff.out;
    EXPECT_NE(diff.out.find("1 range(s), 1 byte(s) changed"), std::string::npos) << diff.out;

    // u reads with every check of l.
    ScopedTempDir again;
    write_file(again / "new.hdf", made);
    ASSERT_EQ(tarnpack(again, {"u", "new"}).exit_code, 0);
    EXPECT_EQ(raws_in(again), raws_in(dir));
  }
}

// Many blocks stored again, long and short, with kept blocks between them:
// the same bytes on 1, 2 and 4 threads, and a file that gives the edited
// raw files back.
TEST(TarnpackRepack, BlocksStoredAgainAreTheSameOnAnyNumberOfThreads) {
  ThreadsGuard guard;
  std::vector<TestBlock> blocks;
  const Bytes sizes = testsupport::random_bytes(60, 51);
  uint32_t at = 0;
  for (size_t i = 0; i < sizes.size(); ++i) {
    const size_t n = 100 + sizes[i] * 120u;  // 100 .. 30700 bytes
    blocks.push_back(compressed_block(1, at, text(n, static_cast<uint32_t>(100 + i))));
    at += static_cast<uint32_t>(n);
  }
  const Bytes old = hdftest::hdf_bytes(header(18, 3), blocks);
  Bytes first;
  ScopedTempDir dir;
  write_file(dir / "old.hdf", old);
  ASSERT_EQ(tarnpack(dir, {"u", "old"}).exit_code, 0);
  Bytes raw = read_file(dir / "hdfbin-1-000000.raw");
  size_t offset = 0;
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (i % 3 == 1) raw[offset + blocks[i].block_length / 2] ^= 0x41;
    offset += blocks[i].block_length;
  }
  write_file(dir / "hdfbin-1-000000.raw", raw);
  for (int threads : THREAD_COUNTS) {
    set_threads(threads);
    std::filesystem::remove(dir / "new.hdf");
    const auto r = tarnpack(dir, {"repack", "old", "new"});
    EXPECT_EQ(r.out, BANNER + CREATED + summary(40, 20)) << threads;
    const Bytes made = read_file(dir / "new.hdf");
    if (first.empty()) first = made;
    EXPECT_EQ(made, first) << threads << " threads";
    ScopedTempDir again;
    write_file(again / "new.hdf", made);
    ASSERT_EQ(tarnpack(again, {"u", "new"}).exit_code, 0);
    EXPECT_EQ(raws_in(again), raws_in(dir));
  }
}

// A payload that reaches back is kept while the bytes it reads are as
// they were, and stored again once they change.
TEST(TarnpackRepack, APayloadThatReachesBackIsKeptOnlyWhileWhatItReadsStays) {
  const Bytes t1 = text(20000, 21);
  const std::vector<TestBlock> blocks = {compressed_block(1, 0, t1), reaching_block(2, 0, 200)};
  const Bytes old = hdftest::hdf_bytes(header(18, 3), blocks);
  struct Case {
    size_t changed_at;  // in hdfbin-1-000000.raw
    std::string out;
  } cases[] = {
      // Past the bytes the second block reads: it is kept.
      {19000, summary(1, 1)},
      // Among them (the window keeps the last 8192 bytes by their place
      // modulo 8192): the second block no longer expands to its raw bytes.
      {16384 + 50, summary(0, 2)},
  };
  for (const Case& c : cases) {
    ScopedTempDir dir;
    write_file(dir / "old.hdf", old);
    ASSERT_EQ(tarnpack(dir, {"u", "old"}).exit_code, 0);
    write_file(dir / "hdfbin-1-000000.raw",
               with_byte(read_file(dir / "hdfbin-1-000000.raw"), c.changed_at, '#'));
    const auto r = tarnpack(dir, {"repack", "old", "new"});
    EXPECT_EQ(r.out, BANNER + CREATED + c.out) << c.changed_at;
    ScopedTempDir again;
    write_file(again / "new.hdf", read_file(dir / "new.hdf"));
    ASSERT_EQ(tarnpack(again, {"u", "new"}).exit_code, 0);
    EXPECT_EQ(raws_in(again), raws_in(dir)) << c.changed_at;
  }
}

// A plain block whose copy reads into the next block's header is stored
// again when that block is.
TEST(TarnpackRepack, APlainCopyIntoTheNextHeaderFollowsThatHeader) {
  TestBlock reach = plain_block(1, 0, {1, 2, 3, 4, 5, 6, 7, 8});
  reach.payload.resize(5);
  const Bytes old = hdftest::hdf_bytes(header(18, 3), {reach, plain_block(2, 0, {1, 2, 3})});
  ScopedTempDir dir;
  write_file(dir / "old.hdf", old);
  ASSERT_EQ(tarnpack(dir, {"u", "old"}).exit_code, 0);
  write_file(dir / "hdfbin-2-000000.raw", Bytes{1, 2, 4});
  const auto r = tarnpack(dir, {"repack", "old", "new"});
  // The type 2 block keeps its length, so its next offset (the first bytes
  // the copy reads) stays, but its checksum does not.
  EXPECT_EQ(r.out, BANNER + CREATED + summary(0, 2));
  ScopedTempDir again;
  write_file(again / "new.hdf", read_file(dir / "new.hdf"));
  ASSERT_EQ(tarnpack(again, {"u", "new"}).exit_code, 0);
  EXPECT_EQ(raws_in(again), raws_in(dir));
}

// Grown, shrunk and emptied raw files, and what refuses a repack: the
// whole console and the exit code of each.
TEST(TarnpackRepack, ChangedLengthsAndRefusalsAreSaid) {
  ThreadsGuard guard;
  const Bytes t1 = text(40000, 31);
  TestBlock bad_crc = plain_block(3, 0, {5, 6});
  bad_crc.checksum = 0x1234;
  const std::vector<TestBlock> blocks = {compressed_block(1, 0, Bytes(t1.begin(), t1.begin() + 20000)),
                                         compressed_block(1, 20000, Bytes(t1.begin() + 20000, t1.end())),
                                         plain_block(2, 0x100, {1, 2, 3, 4})};
  const Bytes old = hdftest::hdf_bytes(header(18, 3), blocks);
  TestHeader wrong_count = header(18, 3);
  wrong_count.number_of_blocks = 7;
  struct Case {
    const char* what;
    Bytes hdf;
    std::function<void(const ScopedTempDir&)> edit;
    std::string out;
    int status;
  };
  const auto append_to = [](const char* name, const Bytes& more) {
    return [=](const ScopedTempDir& dir) {
      Bytes b = read_file(dir / name);
      b.insert(b.end(), more.begin(), more.end());
      write_file(dir / name, b);
    };
  };
  const auto cut = [](const char* name, size_t size) {
    return [=](const ScopedTempDir& dir) {
      Bytes b = read_file(dir / name);
      b.resize(size);
      write_file(dir / name, b);
    };
  };
  const std::vector<Case> cases = {
      {"grown", old, append_to("hdfbin-1-000000.raw", text(50000, 32)),
       BANNER + CREATED +
           summary(3, 0, ", 3 added; hdfbin-1-000000.raw grew by 50000 bytes.\r\n"),
       0},
      {"shrunk into the second block", old, cut("hdfbin-1-000000.raw", 25000),
       BANNER + CREATED +
           summary(2, 1, "; hdfbin-1-000000.raw shrank by 15000 bytes.\r\n"),
       0},
      {"shrunk to the first block", old, cut("hdfbin-1-000000.raw", 20000),
       BANNER + CREATED +
           summary(2, 0, ", 1 left out; hdfbin-1-000000.raw shrank by 20000 bytes.\r\n"),
       0},
      {"emptied", old, cut("hdfbin-2-000100.raw", 0),
       BANNER + CREATED +
           summary(2, 0, ", 1 left out; hdfbin-2-000100.raw is empty: its run is left out.\r\n"),
       0},
      {"missing", old,
       [](const ScopedTempDir& dir) { std::filesystem::remove(dir / "hdfbin-2-000100.raw"); },
       BANNER + "Error: bin file (hdfbin-2-000100.raw) of the old hdf is missing. use 'p' or 'c' "
                "with -t for a new layout! exiting...\r\n",
       EXIT_254},
      {"extra", old,
       [](const ScopedTempDir& dir) { write_file(dir / "hdfbin-5-000000.raw", Bytes{1}); },
       BANNER + "Error: bin file (hdfbin-5-000000.raw) has no run in the old hdf. use 'p' or 'c' "
                "with -t for a new layout! exiting...\r\n",
       EXIT_254},
      {"target exists", old,
       [](const ScopedTempDir& dir) { write_file(dir / "new.hdf", Bytes{1}); },
       BANNER + already_exists("new.hdf"), EXIT_254},
      {"old with a checksum error", hdftest::hdf_bytes(header(18, 3), {blocks[0], bad_crc}),
       [](const ScopedTempDir&) {},
       BANNER +
           "Info: 1 block(s) of the old hdf fail their checksum: stored again from the bin "
           "files.\r\n" +
           CREATED + summary(1, 1),
       0},
      {"old with a wrong block count", hdftest::hdf_bytes(wrong_count, blocks),
       [](const ScopedTempDir&) {},
       BANNER + "Info: the old hdf says 7 block(s), it holds 3: the new one says what it holds.\r\n" +
           CREATED + summary(3, 0),
       0},
  };
  for (const Case& c : cases) {
    ScopedTempDir dir;
    write_file(dir / "old.hdf", c.hdf);
    ASSERT_EQ(tarnpack(dir, {"u", "old"}).exit_code, 0) << c.what;
    c.edit(dir);
    for (int threads : THREAD_COUNTS) {
      set_threads(threads);
      std::filesystem::remove(dir / "new.nfo");
      if (c.status == 0) std::filesystem::remove(dir / "new.hdf");
      const auto before = testsupport::list_dir(dir.path());
      const auto r = tarnpack(dir, {"repack", "old", "new"});
      EXPECT_EQ(r.out, c.out) << c.what;
      EXPECT_EQ(r.exit_code, c.status) << c.what;
      if (c.status != 0) {
        EXPECT_EQ(testsupport::list_dir(dir.path()), before) << c.what << ": nothing left behind";
        break;  // refused before any thread is started
      }
      // The new file passes the checks of list (u makes them) and gives the
      // raw files back.
      ScopedTempDir again;
      write_file(again / "new.hdf", read_file(dir / "new.hdf"));
      ASSERT_EQ(tarnpack(again, {"u", "new"}).exit_code, 0);
      auto expected = raws_in(dir);
      for (auto it = expected.begin(); it != expected.end();) {
        it = it->second.empty() ? expected.erase(it) : std::next(it);
      }
      EXPECT_EQ(raws_in(again), expected) << c.what;
    }
  }
}

TEST(TarnpackRepack, OldFilesThatFailTheChecksOfListAreRefusedAsListRefusesThem) {
  Bytes damaged = hdftest::hdf_bytes(header(18, 3), {compressed_block(1, 0, text(5000, 41))});
  damaged[40] ^= 0xFF;  // inside the compressed payload
  // The checksum is made to match, so that only expanding finds the fault.
  Bytes fixed = damaged;
  {
    crc16_set(0);
    const uint16_t crc = crc16_update(fixed.data() + 24, static_cast<uint32_t>(fixed.size() - 24));
    fixed[22] = static_cast<uint8_t>(crc >> 8);
    fixed[23] = static_cast<uint8_t>(crc);
  }
  Bytes short_file = hdftest::hdf_bytes(header(18, 3), {plain_block(1, 0, {1, 2})});
  short_file.pop_back();
  for (const Bytes& bad : {short_file, fixed}) {
    ScopedTempDir dir;
    write_file(dir / "old.hdf", bad);
    const auto l = tarnpack(dir, {"l", "old"});
    const auto r = tarnpack(dir, {"repack", "old", "new"});
    EXPECT_EQ(r.out, l.out);
    EXPECT_EQ(r.out, BANNER + ILLEGAL_FORMAT);
    EXPECT_EQ(r.exit_code, EXIT_251);
    EXPECT_FALSE(std::filesystem::exists(dir / "new.hdf"));
  }
}

TEST(TarnpackRepack, CommandLine) {
  ScopedTempDir dir;
  struct Case {
    std::vector<std::string> args;
    std::string out;
    int status;
  } cases[] = {
      {{"repack", "old"},
       BANNER + "Error: repack needs two filenames, check usage! exiting...\r\n" + REPACK_USAGE,
       EXIT_252},
      {{"REPACK", "-m=1", "old", "new"}, BANNER + illegal_option("-m=1") + REPACK_USAGE, EXIT_253},
      {{"repack", "a", "b", "c"}, BANNER + PARSE_ERROR + REPACK_USAGE, EXIT_255},
      {{"repack", "missing", "new"}, BANNER + cannot_open("missing.hdf"), EXIT_254},
  };
  for (const Case& c : cases) {
    const auto r = tarnpack(dir, c.args);
    EXPECT_EQ(r.out, c.out) << c.args[1];
    EXPECT_EQ(r.exit_code, c.status) << c.args[1];
  }
}

}  // namespace
