// What hostile or unlucky input and ordinary faults get, as a user meets
// them: the real program in a scratch directory, with the limits a shell
// can set (address space, file size), FIFOs, links and signals. Memory
// stays bounded whatever a file claims, time grows with the bytes read and
// written, and no job destroys a file the user had or leaves a temporary
// file behind.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "codec/sample_data.h"
#include "codec/test_bit_writer.h"
#include "hdf/hdf.h"
#include "hdf/hdf_test_builder.h"
#include "tarnpack/tarnpack_test_support.h"
#include "testsupport/restricted_run.h"
#include "testsupport/test_support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using hdftest::Bytes;
using hdftest::plain_block;
using hdftest::TestBlock;
using hdftest::TestHeader;
using tarnpacktest::already_exists;
using tarnpacktest::BANNER;
using tarnpacktest::cannot_open;
using tarnpacktest::cannot_write_bin;
using tarnpacktest::cannot_write_hdf;
using tarnpacktest::CREATED;
using tarnpacktest::ILLEGAL_FORMAT;
using tarnpacktest::UNPACKED;
using tarnpacktest::would_replace;
using testsupport::list_dir;
using testsupport::read_file;
using testsupport::RunLimits;
using testsupport::RunResult;
using testsupport::ScopedTempDir;
using testsupport::write_file;

// Sanitizer builds reserve terabytes of address space and take several
// times the memory: caps and memory figures only apply to plain builds.
#ifdef TOOLKIT_SANITIZED_BUILD
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif

RunResult tarnpack(const fs::path& dir, const std::vector<std::string>& args,
                   RunLimits limits = {}) {
  if (limits.timeout_seconds == 0) limits.timeout_seconds = 60;
  return testsupport::run_program_limited(TARNPACK_PATH, args, dir, limits);
}

// Entries of `dir` whose names mark them as temporary files.
std::vector<std::string> temporary_files(const fs::path& dir) {
  std::vector<std::string> found;
  for (const std::string& name : list_dir(dir)) {
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) found.push_back(name);
  }
  return found;
}

// A compressed block of 7 stored bytes that expands to `length` copies of
// `byte`: symbol count, then all three code tables in their single-symbol
// form, so that every symbol takes no bits at all.
TestBlock bomb_block(uint32_t position, uint16_t length, uint8_t byte) {
  TestBitWriter bits;
  bits.put(length, 16);   // symbols in the block
  bits.put(0, 5).put(0, 5);    // length-code table: symbol 0 only
  bits.put(0, 9).put(byte, 9); // literal/length table: `byte` only
  bits.put(0, 4).put(0, 4);    // distance table: class 0 only
  TestBlock b;
  b.flag = 0x80;
  b.block_type = 1;
  b.memory_position = position;
  b.payload = bits.bytes();
  b.block_length = length;
  b.force_block_length = true;
  return b;
}

// An HDF file of `count` such blocks; `same_position` puts them all at 0,
// otherwise each continues the one before.
Bytes bomb_file(int count, bool same_position) {
  std::vector<TestBlock> blocks;
  for (int i = 0; i < count; ++i) {
    blocks.push_back(bomb_block(same_position ? 0 : static_cast<uint32_t>(i) * 0xFFFFu, 0xFFFF,
                                static_cast<uint8_t>('A')));
  }
  return hdftest::hdf_bytes(TestHeader{}, blocks);
}

// --- Inputs that are no HDF file -------------------------------------------

TEST(TarnpackBounded, InputsThatAreNoFileAreRefusedAtOnce) {
  ScopedTempDir dir;
  // A file far longer than any HDF file can be: illegal before a byte is read.
  {
    std::ofstream(dir / "huge.hdf").close();
    fs::resize_file(dir / "huge.hdf", 100ull << 30);
  }
  ASSERT_EQ(symlink("/dev/zero", (dir / "zero.hdf").c_str()), 0);
  ASSERT_EQ(mkfifo((dir / "fifo.hdf").c_str(), 0600), 0);
  fs::create_directory(dir / "dir.hdf");
  struct Case {
    const char* name;
    std::string out;
    int exit_code;
  } cases[] = {
      {"huge", ILLEGAL_FORMAT, tarnpacktest::EXIT_251},
      {"zero", cannot_open("zero.hdf"), tarnpacktest::EXIT_254},
      {"fifo", cannot_open("fifo.hdf"), tarnpacktest::EXIT_254},
      {"dir", cannot_open("dir.hdf"), tarnpacktest::EXIT_254},
  };
  for (const Case& c : cases) {
    RunLimits limits;
    limits.timeout_seconds = 10;
    limits.fixed_layout = true;
    const RunResult r = tarnpack(dir.path(), {"l", c.name}, limits);
    RecordProperty(std::string(c.name) + "_peak_rss_kib", std::to_string(r.peak_rss_kib));
    EXPECT_EQ(r.out, BANNER + c.out) << c.name;
    EXPECT_EQ(r.exit_code, c.exit_code) << c.name;
    if (!SANITIZED) {
      EXPECT_LT(r.peak_rss_kib, 8 * 1024) << c.name;
    }
  }
  EXPECT_EQ(list_dir(dir.path()),
            (std::vector<std::string>{"dir.hdf", "fifo.hdf", "huge.hdf", "zero.hdf"}));
}

// Blocks that claim far more than they hold: a small file whose blocks each
// expand to 65,535 bytes. List keeps none of those bytes; unpack keeps none
// of them in memory either. The peaks are measured at a fixed address
// layout: with a randomised one, where each library lands decides how many
// of its pages the kernel maps around each fault, and list peaked anywhere
// from 3.3 to 3.6 MiB. At the fixed layout, 200 runs on a machine busy with
// other builds peaked at 3,400 to 3,524 KiB for list and 3,388 to 3,620 KiB
// for unpack (on one thread, as the default gives for these small blocks;
// what is left of the spread is which library pages the page cache holds).
// The caps leave list more than half a MiB above the highest.
TEST(TarnpackBounded, ExpandingBlocksStayWithinASmallAddressSpace) {
  if (SANITIZED) GTEST_SKIP() << "address space caps do not apply to sanitizer builds";
  ScopedTempDir dir;
  const int count = 400;  // 26 MB expanded from 7 KB
  write_file(dir / "bomb.hdf", bomb_file(count, false));
  RunLimits limits;
  limits.address_space_limit = 24u << 20;
  limits.fixed_layout = true;
  RunResult r = tarnpack(dir.path(), {"l", "bomb"}, limits);
  RecordProperty("list_peak_rss_kib", std::to_string(r.peak_rss_kib));
  EXPECT_EQ(r.out, BANNER);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_LT(r.peak_rss_kib, 4 * 1024);
  r = tarnpack(dir.path(), {"u", "bomb"}, limits);
  RecordProperty("unpack_peak_rss_kib", std::to_string(r.peak_rss_kib));
  EXPECT_EQ(r.out, BANNER + UNPACKED);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_LT(r.peak_rss_kib, 16 * 1024);
  const Bytes image = read_file(dir / "hdfbin-1-000000.raw");
  EXPECT_EQ(image.size(), static_cast<size_t>(count) * 0xFFFF);
  EXPECT_TRUE(std::all_of(image.begin(), image.end(), [](uint8_t b) { return b == 'A'; }));
  EXPECT_TRUE(temporary_files(dir.path()).empty());
}

// Many runs of one type at one position: each gets its own numbered name
// unless its bytes equal a file already written; deciding that costs time
// in step with the output, not with the square of the runs (before, 3,000
// such runs took two minutes).
TEST(TarnpackBounded, ManyRunsAtOnePositionAreNamedInLinearTime) {
  ScopedTempDir dir;
  std::vector<TestBlock> blocks;
  const int distinct = 3000;
  for (int i = 0; i < distinct; ++i) {
    blocks.push_back(plain_block(1, 0x1000, {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)}));
  }
  // The same bytes again: no further file.
  blocks.push_back(plain_block(1, 0x1000, {0, 0}));
  write_file(dir / "runs.hdf", hdftest::hdf_bytes(TestHeader{}, blocks));
  RunLimits limits;
  limits.timeout_seconds = 30;
  const RunResult r = tarnpack(dir.path(), {"u", "runs"}, limits);
  EXPECT_EQ(r.out, BANNER + UNPACKED);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(list_dir(dir.path()).size(), static_cast<size_t>(distinct) + 2);  // + hdf, nfo
  EXPECT_EQ(read_file(dir / "hdfbin-1-001000.raw"), (Bytes{0, 0}));
  EXPECT_EQ(read_file(dir / "hdfbin-1-001000-2.raw"), (Bytes{1, 0}));
  EXPECT_EQ(read_file(dir / "hdfbin-1-001000-3000.raw"), (Bytes{0xB7, 0x0B}));
  EXPECT_FALSE(fs::exists(dir / "hdfbin-1-001000-3001.raw"));
}

// --- Limits and signals ----------------------------------------------------

// A shell's `ulimit -f` leaves SIGXFSZ at its default, which would end the
// program in the middle of a write: it becomes the ordinary write error.
TEST(TarnpackBounded, FileSizeLimitIsAWriteErrorAndLeavesNothing) {
  ScopedTempDir dir;
  fs::create_directory(dir / "src");
  write_file(dir / "src" / "hdfbin-1-000000.raw", testsupport::random_bytes(200000, 5));
  RunLimits limits;
  limits.file_size_limit = 100000;
  limits.ignore_file_size_signal = false;
  RunResult r = tarnpack(dir / "src", {"p", "new"}, limits);
  EXPECT_EQ(r.out, BANNER + cannot_write_hdf("new.hdf"));
  EXPECT_EQ(r.exit_code, tarnpacktest::EXIT_254);
  EXPECT_EQ(list_dir(dir / "src"), std::vector<std::string>{"hdfbin-1-000000.raw"});

  // Unpack of a file whose image exceeds the limit.
  r = tarnpack(dir / "src", {"p", "../whole.hdf"});
  ASSERT_EQ(r.exit_code, 0);
  fs::create_directory(dir / "out");
  r = tarnpack(dir / "out", {"u", "../whole.hdf"}, limits);
  EXPECT_EQ(r.out, BANNER + cannot_write_bin("hdfbin-1-000000.raw"));
  EXPECT_EQ(r.exit_code, tarnpacktest::EXIT_254);
  EXPECT_TRUE(list_dir(dir / "out").empty());
}

// Ctrl-C or SIGTERM in the middle of a long job: the temporary files go,
// the process ends by the signal, and nothing of the job's outputs appears.
// Unpack is stopped while it writes; map and diff while they expand the
// blocks (both write their page or JSON file only at the end, so nothing
// may stand in the folder at that point either).
TEST(TarnpackBounded, InterruptedJobRemovesItsTemporaryFiles) {
  struct Job {
    std::vector<std::string> args;
    bool wait_for_writing;
  } jobs[] = {
      {{"u", "bomb"}, true},                 // 1.3 GB to write
      {{"map", "-x", "bomb"}, false},        // 1.3 GB to expand
      {{"diff", "-j", "bomb", "bomb"}, false},  // twice that, compared
  };
  for (const Job& job : jobs) {
    for (int sig : {SIGINT, SIGTERM}) {
      const std::string what = job.args[0] + " " + std::to_string(sig);
      ScopedTempDir dir;
      write_file(dir / "bomb.hdf", bomb_file(20000, false));
      const std::string program = fs::absolute(TARNPACK_PATH).string();
      std::vector<std::string> store = {program};
      store.insert(store.end(), job.args.begin(), job.args.end());
      std::vector<char*> argv;
      for (auto& s : store) argv.push_back(s.data());
      argv.push_back(nullptr);
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
      const fs::path old_cwd = fs::current_path();
      fs::current_path(dir.path());
      pid_t pid = 0;
      ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
      fs::current_path(old_cwd);
      posix_spawn_file_actions_destroy(&actions);
      if (job.wait_for_writing) {
        // Wait until the job is writing, then ask it to stop.
        for (int i = 0; i < 1000 && temporary_files(dir.path()).empty(); ++i) {
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_FALSE(temporary_files(dir.path()).empty()) << what;
      } else {
        // Well into the expansion, which takes seconds.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
      }
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << what << ": ended before it was stopped";
      kill(pid, sig);
      waitpid(pid, &status, 0);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << what;
      EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"bomb.hdf"}) << what;
    }
  }
}

// Any allocation that fails ends the job with a message on the console,
// never an abort, and leaves no file behind: under every cap from too small
// for the encoder to plenty, compress either succeeds or says so. The sweep
// starts where the program can start at all: below about 6 MiB here the
// loader cannot map the libraries, or the C++ runtime cannot set aside the
// memory it needs to report a failed allocation.
TEST(TarnpackBounded, MemoryExhaustionIsAMessageNeverACrash) {
  if (SANITIZED) GTEST_SKIP() << "address space caps do not apply to sanitizer builds";
  ScopedTempDir dir;
  write_file(dir / "hdfbin-1-000000.raw", testsupport::random_bytes(100000, 9));
  int refused = 0, made = 0;
  for (uint64_t cap_kib = 2000; cap_kib <= 16000; cap_kib += 250) {
    RunLimits limits;
    limits.address_space_limit = cap_kib << 10;
    RunResult r;
    try {
      r = tarnpack(dir.path(), {"c", "new"}, limits);
    } catch (const std::runtime_error&) {
      continue;  // too little for the program's libraries to be mapped at all
    }
    if (refused + made == 0 && r.out.empty()) continue;  // nor for its runtime
    ASSERT_EQ(r.term_signal, 0) << cap_kib << ": ended by a signal";
    if (r.exit_code == 0) {
      EXPECT_EQ(r.out, BANNER + CREATED) << cap_kib;
      ++made;
      fs::remove(dir / "new.hdf");
      fs::remove(dir / "new.nfo");
    } else {
      EXPECT_TRUE(r.out == BANNER + tarnpacktest::NO_MEMORY ||
                  r.out == BANNER + tarnpacktest::NO_ENCODER_MEMORY)
          << cap_kib << ": " << r.out;
      EXPECT_EQ(r.exit_code, tarnpacktest::EXIT_254) << cap_kib;
      ++refused;
    }
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"hdfbin-1-000000.raw"}) << cap_kib;
  }
  RecordProperty("caps_refused", refused);
  RecordProperty("caps_made", made);
  EXPECT_GT(refused, 0);
  EXPECT_GT(made, 0);
}

// Raw images whose plain bytes and block headers pass 4 GiB together are
// refused by the sizes the listing gives, before a byte is read: pack and
// compress alike, although compressed they might fit (sparse files, so
// nothing is stored).
TEST(TarnpackBounded, ImagesTooLargeForOneFileAreRefusedByTheirListedSize) {
  ScopedTempDir dir;
  write_file(dir / "hdfbin-1-000000.raw", Bytes{});
  write_file(dir / "hdfbin-2-000000.raw", Bytes{});
  fs::resize_file(dir / "hdfbin-1-000000.raw", 3ull << 30);
  fs::resize_file(dir / "hdfbin-2-000000.raw", 2ull << 30);
  for (const char* command : {"p", "c"}) {
    RunLimits limits;
    limits.timeout_seconds = 20;
    const RunResult r = testsupport::run_program_limited(TARNPACK_PATH, {command, "new"},
                                                         dir.path(), limits);
    EXPECT_EQ(r.out, BANNER + "Error: bin files too large for one hdf file! exiting...\r\n")
        << command;
    EXPECT_EQ(r.exit_code, tarnpacktest::EXIT_254) << command;
    EXPECT_EQ(list_dir(dir.path()),
              (std::vector<std::string>{"hdfbin-1-000000.raw", "hdfbin-2-000000.raw"}));
  }
}

// --- No output replaces an input -------------------------------------------

TEST(TarnpackBounded, NoOutputReplacesTheInput) {
  ScopedTempDir dir;
  const Bytes example = hdftest::example_file();
  // An HDF file that carries the name of the raw file it unpacks to.
  write_file(dir / "hdfbin-1-010000.raw", example);
  RunResult r = tarnpack(dir.path(), {"u", "hdfbin-1-010000.raw"});
  EXPECT_EQ(r.out, BANNER + would_replace("bin", "hdfbin-1-010000.raw"));
  EXPECT_EQ(r.exit_code, tarnpacktest::EXIT_254);
  EXPECT_EQ(read_file(dir / "hdfbin-1-010000.raw"), example);
  EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"hdfbin-1-010000.raw"});

  // A report whose name leads to the HDF file through a link.
  ScopedTempDir other;
  write_file(other / "fw.hdf", example);
  ASSERT_EQ(symlink("fw.hdf", (other / "fw.nfo").c_str()), 0);
  r = tarnpack(other.path(), {"l", "fw"});
  EXPECT_EQ(r.out, BANNER + would_replace("report", "fw.nfo"));
  EXPECT_EQ(r.exit_code, tarnpacktest::EXIT_254);
  EXPECT_EQ(read_file(other / "fw.hdf"), example);
}

// Two jobs packing to one name at once: exactly one file is made, and the
// other job says the name is taken instead of replacing it.
TEST(TarnpackBounded, TwoPacksToOneNameNeverReplaceEachOther) {
  ScopedTempDir dir;
  fs::create_directory(dir / "a");
  fs::create_directory(dir / "b");
  write_file(dir / "a" / "hdfbin-1-000000.raw", testsupport::random_bytes(3 << 20, 1));
  write_file(dir / "b" / "hdfbin-2-000000.raw", testsupport::random_bytes(3 << 20, 2));
  for (int round = 0; round < 3; ++round) {
    fs::remove(dir / "same.hdf");
    fs::remove(dir / "same.nfo");
    RunResult ra, rb;
    std::thread ta([&] { ra = tarnpack(dir / "a", {"p", "../same.hdf"}); });
    std::thread tb([&] { rb = tarnpack(dir / "b", {"p", "../same.hdf"}); });
    ta.join();
    tb.join();
    const std::string exists = BANNER + already_exists("../same.hdf");
    const bool a_won = ra.exit_code == 0;
    const RunResult& winner = a_won ? ra : rb;
    const RunResult& loser = a_won ? rb : ra;
    EXPECT_EQ(winner.out, BANNER + CREATED);
    EXPECT_EQ(loser.out, exists);
    EXPECT_EQ(loser.exit_code, tarnpacktest::EXIT_254);
    // The file is the winner's, whole.
    const HdfImage f = tarnpacktest::read_hdf(dir / "same.hdf");
    ASSERT_FALSE(f.blocks.empty());
    EXPECT_EQ(f.blocks.front().block_type, a_won ? 1 : 2);
    EXPECT_TRUE(temporary_files(dir.path()).empty());
  }
}

// A replaced file keeps its permission bits; a new one gets the usual mode.
TEST(TarnpackBounded, ReplacedFilesKeepTheirMode) {
  ScopedTempDir dir;
  write_file(dir / "fw.hdf", hdftest::example_file());
  write_file(dir / "fw.nfo", std::string("old report"));
  write_file(dir / "hdfbin-1-010000.raw", std::string("old image"));
  fs::permissions(dir / "fw.nfo", fs::perms::owner_read | fs::perms::owner_write);
  fs::permissions(dir / "hdfbin-1-010000.raw",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const RunResult r = tarnpack(dir.path(), {"u", "fw"});
  ASSERT_EQ(r.out, BANNER + UNPACKED);
  EXPECT_EQ(fs::status(dir / "fw.nfo").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(dir / "hdfbin-1-010000.raw").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(read_file(dir / "hdfbin-1-010000.raw"), (Bytes{0xDE, 0xAD, 0xBE, 0xEF}));
  // A link to a report elsewhere: the link is replaced by the report, the
  // file it led to stays.
  fs::create_directory(dir / "reports");
  write_file(dir / "reports" / "kept.nfo", std::string("old"));
  fs::remove(dir / "fw.nfo");
  ASSERT_EQ(symlink("reports/kept.nfo", (dir / "fw.nfo").c_str()), 0);
  ASSERT_EQ(tarnpack(dir.path(), {"l", "fw"}).exit_code, 0);
  EXPECT_FALSE(fs::is_symlink(dir / "fw.nfo"));
  EXPECT_EQ(testsupport::read_text(dir / "fw.nfo").substr(0, 20), "HDF Information File");
  EXPECT_EQ(testsupport::read_text(dir / "reports" / "kept.nfo"), "old");
}

// --- Compress on several threads ---------------------------------------------

// Compress gives the same file on any number of threads. Blocks of 8,448
// bytes and more owe nothing to the blocks before them and run on their own
// threads; shorter blocks continue the window of the block before, in order.
// -s values around that length, and images that mix text, code, runs and
// incompressible stretches, put long and short blocks side by side.
TEST(TarnpackThreads, CompressGivesTheSameFileOnAnyNumberOfThreads) {
  ScopedTempDir dir;
  Bytes image;
  for (uint32_t seed = 1; seed <= 3; ++seed) {
    const Bytes parts[] = {sample_data::text_like(70000, seed), testsupport::random_bytes(40000, seed),
                           sample_data::zeros(30000, seed), sample_data::code_like(50000, seed),
                           sample_data::mixed(9000, seed), testsupport::random_bytes(5000, seed + 9)};
    for (const Bytes& p : parts) image.insert(image.end(), p.begin(), p.end());
  }
  write_file(dir / "hdfbin-1-000000.raw", image);
  // A second image of short blocks only, after the first.
  write_file(dir / "hdfbin-2-400000.raw", sample_data::text_like(30000, 7));
  for (const char* size : {"-s=8447", "-s=8448", "-s=8449", "-s=20000", "-s=*", "-s=3000"}) {
    std::string first_hdf, first_nfo, first_err;
    for (const char* threads : {"1", "2", "3"}) {
      setenv("TARNPACK_THREADS", threads, 1);
      const RunResult r = tarnpack(dir.path(), {"c", size, "-t=1", "-s=*", "-t=2", "new"});
      unsetenv("TARNPACK_THREADS");
      ASSERT_EQ(r.out, BANNER + CREATED) << size << " on " << threads;
      const std::string hdf = testsupport::read_text(dir / "new.hdf");
      const std::string nfo = testsupport::read_text(dir / "new.nfo");
      fs::remove(dir / "new.hdf");
      fs::remove(dir / "new.nfo");
      if (std::string(threads) == "1") {
        first_hdf = hdf;
        first_nfo = nfo;
        first_err = r.err;
        continue;
      }
      EXPECT_TRUE(hdf == first_hdf) << size << " on " << threads << " threads";
      EXPECT_EQ(nfo, first_nfo) << size << " on " << threads << " threads";
      EXPECT_EQ(r.err, first_err) << size << " on " << threads << " threads";
    }
  }
}

// List and unpack expand blocks ahead on the other threads and hand them on
// in order: the report, the raw files and the console output are the same
// on any number of threads, for a file of many long and short blocks.
TEST(TarnpackThreads, ListAndUnpackGiveTheSameFilesOnAnyNumberOfThreads) {
  ScopedTempDir dir;
  Bytes image;
  for (uint32_t seed = 1; seed <= 3; ++seed) {
    for (const Bytes& p : {sample_data::text_like(60000, seed), sample_data::code_like(50000, seed),
                           sample_data::mixed(9000, seed), testsupport::random_bytes(5000, seed)}) {
      image.insert(image.end(), p.begin(), p.end());
    }
  }
  write_file(dir / "hdfbin-1-000000.raw", image);
  write_file(dir / "hdfbin-3-200000.raw", sample_data::skewed(40000, 5));
  ASSERT_EQ(tarnpack(dir.path(), {"c", "-s=3000", "-t=1", "-s=*", "-t=3", "many"}).exit_code, 0);
  fs::remove(dir / "hdfbin-1-000000.raw");
  fs::remove(dir / "hdfbin-3-200000.raw");
  const Bytes hdf = read_file(dir / "many.hdf");
  for (const char* command : {"l", "u"}) {
    std::vector<std::pair<std::string, Bytes>> first;
    std::string first_out, first_err;
    for (const char* threads : {"1", "2", "3"}) {
      ScopedTempDir run;
      write_file(run / "many.hdf", hdf);
      setenv("TARNPACK_THREADS", threads, 1);
      const RunResult r = tarnpack(run.path(), {command, "many"});
      unsetenv("TARNPACK_THREADS");
      ASSERT_EQ(r.exit_code, 0) << command << " on " << threads << " threads: " << r.out;
      std::vector<std::pair<std::string, Bytes>> files;
      for (const std::string& name : list_dir(run.path())) files.emplace_back(name, read_file(run / name));
      std::sort(files.begin(), files.end());
      if (std::string(threads) == "1") {
        ASSERT_EQ(files.size(), std::string(command) == "u" ? 4u : 2u);
        first = files;
        first_out = r.out;
        first_err = r.err;
        continue;
      }
      EXPECT_TRUE(files == first) << command << " on " << threads << " threads";
      EXPECT_EQ(r.out, first_out) << command << " on " << threads << " threads";
      EXPECT_EQ(r.err, first_err) << command << " on " << threads << " threads";
    }
  }
}


// The number of threads never decides whether a job succeeds: an engine
// that cannot have a thread, a codec context or a slot runs on fewer, down
// to the main thread alone, with the same bytes. Under address-space caps
// from the least one thread gets by with up to plenty, compress, list and
// unpack on 2, 8 and 64 threads succeed wherever one thread succeeds and
// write the same files. (Compress on 64 threads once ended with "not
// enough memory!" under a 40 MB cap that one thread needs a fifth of.)
TEST(TarnpackThreads, TheNumberOfThreadsNeverDecidesWhetherAJobSucceeds) {
  if (SANITIZED) GTEST_SKIP() << "address space caps do not apply to sanitizer builds";
  using Files = std::vector<std::pair<std::string, Bytes>>;
  ScopedTempDir packing;
  write_file(packing / "hdfbin-1-000000.raw", testsupport::random_bytes(400000, 3));
  write_file(packing / "hdfbin-2-000000.raw", sample_data::text_like(400000, 4));
  const std::vector<std::string> inputs = list_dir(packing.path());
  ASSERT_EQ(tarnpack(packing.path(), {"c", "fw"}).exit_code, 0);
  const Bytes hdf = read_file(packing / "fw.hdf");
  fs::remove(packing / "fw.hdf");
  fs::remove(packing / "fw.nfo");
  ScopedTempDir reading;
  write_file(reading / "fw.hdf", hdf);

  // Runs one job and returns what it printed and wrote; the directory is
  // left as it was.
  const auto run = [&](const char* command, const char* threads, uint64_t cap_kib,
                       RunResult& r) {
    const ScopedTempDir& dir = std::string(command) == "c" ? packing : reading;
    const std::vector<std::string> before = list_dir(dir.path());
    RunLimits limits;
    limits.address_space_limit = cap_kib << 10;
    setenv("TARNPACK_THREADS", threads, 1);
    r = tarnpack(dir.path(), {command, "fw"}, limits);
    unsetenv("TARNPACK_THREADS");
    Files made;
    for (const std::string& name : list_dir(dir.path())) {
      if (std::find(before.begin(), before.end(), name) != before.end()) continue;
      made.emplace_back(name, read_file(dir / name));
      fs::remove(dir / name);
    }
    return made;
  };

  // The least cap one thread compresses under, in steps of 250 KiB.
  uint64_t least = 0;
  for (uint64_t cap_kib = 5000; cap_kib <= 16000 && least == 0; cap_kib += 250) {
    RunResult r;
    try {
      run("c", "1", cap_kib, r);
    } catch (const std::runtime_error&) {
      continue;  // too little for the program's libraries to be mapped at all
    }
    if (r.exit_code == 0) least = cap_kib;
  }
  ASSERT_NE(least, 0u) << "one thread never compressed under 16 MB";
  RecordProperty("least_cap_kib", std::to_string(least));

  int compared = 0;
  for (const uint64_t cap_kib : {least, least + 250, least + 1000, least + 4000, uint64_t{40000}}) {
    for (const char* command : {"c", "l", "u"}) {
      RunResult one;
      const Files on_one = run(command, "1", cap_kib, one);
      if (one.exit_code != 0) continue;  // the cap is too small for this job itself
      for (const char* threads : {"2", "8", "64"}) {
        RunResult r;
        const Files files = run(command, threads, cap_kib, r);
        const std::string where =
            std::string(command) + " on " + threads + " threads under " + std::to_string(cap_kib) +
            " KiB";
        EXPECT_EQ(r.out, one.out) << where;
        EXPECT_EQ(r.exit_code, 0) << where;
        EXPECT_TRUE(files == on_one) << where;
        ++compared;
      }
    }
  }
  EXPECT_GE(compared, 3 * 3 * 3) << "too few caps under which one thread did the job";
  EXPECT_EQ(list_dir(packing.path()), inputs);
}

}  // namespace
