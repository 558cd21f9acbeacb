// Quiltor on POSIX systems, run as a user runs it: file permissions, links,
// pipes, resource limits, a shell that expands the pattern, long directory
// paths and signals.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "quiltor/quiltor_test_support.h"
#include "testsupport/posix_run.h"
#include "testsupport/restricted_run.h"
#include "testsupport/test_support.h"

extern char** environ;

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILTOR_TEST_HAS_ASAN 1
#endif
#endif
#ifndef QUILTOR_TEST_HAS_ASAN
#define QUILTOR_TEST_HAS_ASAN 0
#endif

namespace {

using namespace quiltor_test;

// Runs the program as the unprivileged user nobody when the tests run as
// root, so that file permissions count; the program is started from a
// descriptor opened with root's rights, so nobody need not reach the build.
RunResult run_unprivileged(const std::vector<std::string>& args, const fs::path& dir) {
  if (geteuid() != 0) return run_program(PROGRAM, args, dir);
  fs::permissions(dir, fs::perms::all);
  testsupport::RunLimits limits;
  limits.unprivileged = true;
  return testsupport::run_program_limited(PROGRAM, args, dir, limits);
}

// Segments are only read, so protecting them against writing must not stop
// the run.
TEST(QuiltorPermissions, ReadOnlySegmentIsJoined) {
  ScopedTempDir dir;
  write_file(dir / "93000000.bin", fill(16, 0x31));
  fs::permissions(dir / "93000000.bin",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  RunResult r = run_unprivileged({"93*.bin", "out.raw"}, dir.path());
  EXPECT_EQ(r.out, BANNER);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(read_file(dir / "out.raw"), fill(16, 0x31));
}

TEST(QuiltorPermissions, UnreadableSegmentIsDenied) {
  ScopedTempDir dir;
  write_file(dir / "93000000.bin", fill(16, 0x31));
  fs::permissions(dir / "93000000.bin", fs::perms::none);
  RunResult r = run_unprivileged({"93*.bin", "out.raw"}, dir.path());
  EXPECT_EQ(r.out, BANNER);
  EXPECT_EQ(r.err, io_report("00000001", "File access denied."));
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_FALSE(fs::exists(dir / "out.raw"));
}

TEST(QuiltorPermissions, ReadOnlyOutputIsDeniedAndKept) {
  ScopedTempDir dir;
  write_file(dir / "93000000.bin", fill(16, 0x31));
  write_file(dir / "out.raw", fill(40, 0x99));
  fs::permissions(dir / "out.raw", fs::perms::owner_read | fs::perms::others_read);
  RunResult r = run_unprivileged({"93*.bin", "out.raw"}, dir.path());
  EXPECT_EQ(r.err, io_report("00000003", "File access denied."));
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(read_file(dir / "out.raw"), fill(40, 0x99));
  EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"93000000.bin", "out.raw"}));
}

TEST(QuiltorOutput, ReplacedFileKeepsItsPermissions) {
  ScopedTempDir dir;
  write_file(dir / "93000000.bin", fill(16, 0x31));
  write_file(dir / "out.raw", fill(40, 0x99));
  fs::permissions(dir / "out.raw", fs::perms::owner_read | fs::perms::owner_write |
                                       fs::perms::others_read | fs::perms::others_write);
  RunResult r = run_program(PROGRAM, {"93*.bin", "out.raw"}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_file(dir / "out.raw"), fill(16, 0x31));
  EXPECT_EQ(fs::status(dir / "out.raw").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read |
                fs::perms::others_write);
}

// A new image gets the usual mode, 0666 less the umask, not the private
// mode of the scratch file it was written as.
TEST(QuiltorOutput, NewImageGetsTheModeTheUmaskLeaves) {
  const struct {
    const char* umask;
    fs::perms mode;
  } cases[] = {
      {"022", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read},
      {"002", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::group_write | fs::perms::others_read},
      {"077", fs::perms::owner_read | fs::perms::owner_write},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.umask);
    ScopedTempDir dir;
    write_file(dir / "93000000.bin", fill(16, 0x31));
    // The umask goes in as an argument of the shell, never into its command text.
    RunResult r = run_program(
        "/bin/sh",
        {"-c", "umask \"$1\" && exec \"$0\" '93*.bin' out.raw", fs::absolute(PROGRAM).string(),
         c.umask},
        dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(fs::status(dir / "out.raw").permissions(), c.mode);
  }
}

// An output name that is a link, live or dangling, is replaced by the
// image; the file it led to is never written.
TEST(QuiltorOutput, LinkedOutputReplacesTheLinkNotItsFile) {
  ScopedTempDir dir;
  fs::create_directory(dir / "images");
  write_file(dir / "images" / "real.raw", fill(40, 0x99));
  fs::create_symlink("images/real.raw", dir / "out.raw");
  fs::create_symlink("images/missing.raw", dir / "gone.raw");
  write_file(dir / "93000000.bin", fill(16, 0x31));
  for (const char* name : {"out.raw", "gone.raw"}) {
    RunResult r = run_program(PROGRAM, {"93*.bin", name}, dir.path());
    EXPECT_EQ(r.out, BANNER) << name;
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(fs::is_symlink(dir / name)) << name;
    EXPECT_EQ(read_file(dir / name), fill(16, 0x31)) << name;
  }
  EXPECT_EQ(read_file(dir / "images" / "real.raw"), fill(40, 0x99));
  EXPECT_EQ(list_dir(dir / "images"), (std::vector<std::string>{"real.raw"}));
}

// A write that runs out of room reports "Disk full", removes its unfinished
// file and leaves the earlier image of that name as it was.
TEST(QuiltorOutput, DiskFullKeepsTheEarlierImage) {
  ScopedTempDir dir;
  write_file(dir / "93000000.bin", fill(20000, 0x31));
  write_file(dir / "out.raw", fill(100, 0x99));
  RunResult r = run_program(
      "/usr/bin/prlimit",
      {"--fsize=8192", "--", fs::absolute(PROGRAM).string(), "93*.bin", "out.raw"}, dir.path());
  EXPECT_EQ(r.out, BANNER);
  EXPECT_EQ(r.err, io_report("00000003", "Disk full."));
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(read_file(dir / "out.raw"), fill(100, 0x99));
  EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"93000000.bin", "out.raw"}));
}

// Two tiny segments far apart ask for a 2 GiB image; with too little address
// space for it the run reports "Out of memory" and writes nothing.
TEST(QuiltorMemory, ImageThatCannotBeAllocatedIsReported) {
#if defined(__SANITIZE_ADDRESS__) || QUILTOR_TEST_HAS_ASAN
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit allows";
#endif
  ScopedTempDir dir;
  write_file(dir / "00000000.bin", fill(16, 1));
  write_file(dir / "7FFFFFF0.bin", fill(16, 2));
  RunResult r = run_program(
      "/usr/bin/prlimit",
      {"--as=1073741824", "--", fs::absolute(PROGRAM).string(), "*.bin", "out.raw"}, dir.path());
  EXPECT_EQ(r.out, BANNER);
  EXPECT_EQ(r.err, report("MemoryError", "00000002", "Out of memory."));
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_FALSE(fs::exists(dir / "out.raw"));
}

// Pipes, sockets and devices are no segments: a matching pipe is skipped
// instead of stalling the run, and a pipe in a counterpart's place is denied.
TEST(QuiltorSpecialFiles, PipesAreNoSegments) {
  ScopedTempDir dir;
  write_file(dir / "93000000.bin", fill(16, 0x31));
  ASSERT_EQ(mkfifo((dir / "93000010.bin").c_str(), 0666), 0);
  RunResult r = run_program(PROGRAM, {"93*.bin", "out.raw"}, dir.path());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_file(dir / "out.raw"), fill(16, 0x31));

  ScopedTempDir dir2;
  write_file(dir2 / "93000000.dat", fill(16, 0x31));
  ASSERT_EQ(mkfifo((dir2 / "93000000.bin").c_str(), 0666), 0);
  r = run_program(PROGRAM, {"*.dat", "out.raw"}, dir2.path());
  EXPECT_EQ(r.err, io_report("00000002", "File access denied."));
  EXPECT_EQ(r.exit_code, 1);
}

// The folder listing's rule for entries that hold no segment, the same as
// Tarnpack's for raw block files: a folder, a FIFO and a link to either are
// passed over without a word; a dangling link cannot be read, and is
// reported instead of leaving a hole of zeros in the image.
TEST(QuiltorSpecialFiles, MatchesThatHoldNoFileArePassedOverAndDanglingLinksReported) {
  struct Case {
    const char* what;
    void (*plant)(const fs::path& dir);  // makes the entry 93000010.bin
    std::string err;
    int exit_code;
    bool image;  // out.raw written, holding the segment 93000000.bin alone
  } cases[] = {
      {"a folder", [](const fs::path& d) { fs::create_directory(d / "93000010.bin"); }, "", 0,
       true},
      {"a link to a folder",
       [](const fs::path& d) {
         fs::create_directory(d / "elsewhere");
         fs::create_symlink("elsewhere", d / "93000010.bin");
       },
       "", 0, true},
      {"a link to a FIFO",
       [](const fs::path& d) {
         ASSERT_EQ(mkfifo((d / "fifo").c_str(), 0666), 0);
         fs::create_symlink("fifo", d / "93000010.bin");
       },
       "", 0, true},
      {"a dangling link",
       [](const fs::path& d) { fs::create_symlink("gone/93000010.bin", d / "93000010.bin"); },
       io_report("00000001", "File not found."), 1, false},
      {"a link to itself",
       [](const fs::path& d) { fs::create_symlink("93000010.bin", d / "93000010.bin"); },
       io_report("00000001", "I/O error " + std::to_string(ELOOP) + "."), 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempDir dir;
    write_file(dir / "93000000.bin", fill(16, 0x31));
    c.plant(dir.path());
    RunResult r = run_program(PROGRAM, {"93*.bin", "out.raw"}, dir.path());
    EXPECT_EQ(r.out, BANNER);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.exit_code, c.exit_code);
    if (c.image) {
      EXPECT_EQ(read_file(dir / "out.raw"), fill(16, 0x31));
    } else {
      EXPECT_FALSE(fs::exists(dir / "out.raw"));
    }
  }
}

// Where the file system tells letter cases apart, names that differ only in
// case are one entry: the one the sorted search finds first.
TEST(QuiltorProgram, NamesThatDifferOnlyInCaseAreOneEntry) {
  ScopedTempDir dir;
  write_file(dir / "93a00000.bin", fill(2, 0xAB));
  write_file(dir / "93A00000.bin", fill(2, 0xCD));
  RunResult r = run_program(PROGRAM, {"*.bin", "out.raw"}, dir.path());
  EXPECT_EQ(r.out, BANNER);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(read_file(dir / "out.raw"), fill(2, 0xCD));
  EXPECT_EQ(read_file(dir / "93a00000.bin"), fill(2, 0xAB));
}

// Any other system error is reported with its number: here a counterpart
// that is a link to itself (ELOOP).
TEST(QuiltorSpecialFiles, OtherSystemErrorsShowTheirNumber) {
  ScopedTempDir dir;
  write_file(dir / "93000000.dat", fill(16, 0x31));
  fs::create_symlink("93000000.bin", dir / "93000000.bin");
  RunResult r = run_program(PROGRAM, {"*.dat", "out.raw"}, dir.path());
  EXPECT_EQ(r.err, io_report("00000002", "I/O error " + std::to_string(ELOOP) + "."));
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_FALSE(fs::exists(dir / "out.raw"));
}

// The usage text's example line typed as it stands, the pattern unquoted:
// the shell expands it, so the program gets every segment's name and the
// image's name. The second argument is then a segment, which no run may
// overwrite with another; the error report says to quote the pattern.
TEST(QuiltorShell, UnquotedExampleLineReplacesNoSegment) {
  ScopedTempDir dir;
  write_file(dir / "93000000.bin", fill(16, 0x31));
  write_file(dir / "93000020.bin", fill(16, 0x32));
  // The program's path goes in as the shell's $0, never into the command text.
  RunResult r = run_program("/bin/sh",
                            {"-c", "\"$0\" 93*.bin hdfbin-3-010000.raw",
                             fs::absolute(PROGRAM).string()},
                            dir.path());
  EXPECT_EQ(r.out, BANNER);
  EXPECT_EQ(r.err, io_report("00000003",
                             "Output file 93000020.bin exists and more than two arguments were "
                             "given: quote the segment pattern, as in '93*.bin'."));
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(read_file(dir / "93000000.bin"), fill(16, 0x31));
  EXPECT_EQ(read_file(dir / "93000020.bin"), fill(16, 0x32));
  EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"93000000.bin", "93000020.bin"}));

  // Quoted, as the user meant it, the same line gives the image.
  r = run_program("/bin/sh",
                  {"-c", "\"$0\" '93*.bin' hdfbin-3-010000.raw", fs::absolute(PROGRAM).string()},
                  dir.path());
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(read_file(dir / "hdfbin-3-010000.raw"),
            cat({fill(16, 0x31), fill(16, 0), fill(16, 0x32)}));
}

// The same pattern expanding to exactly two segments, the image's name
// forgotten: two arguments, as in a proper call, but the second is a
// segment's name, and that file is not replaced.
TEST(QuiltorShell, UnquotedPatternOfTwoSegmentsReplacesNeither) {
  ScopedTempDir dir;
  write_file(dir / "00000000.bin", fill(16, 0x31));
  write_file(dir / "00000010.bin", fill(16, 0x32));
  RunResult r = run_program("/bin/sh", {"-c", "\"$0\" 0000*.bin", fs::absolute(PROGRAM).string()},
                            dir.path());
  EXPECT_EQ(r.out, BANNER);
  EXPECT_EQ(r.err, io_report("00000003",
                             "Output file 00000010.bin exists and is named like a segment: quote "
                             "the segment pattern, as in '93*.bin'."));
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(read_file(dir / "00000000.bin"), fill(16, 0x31));
  EXPECT_EQ(read_file(dir / "00000010.bin"), fill(16, 0x32));
  EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"00000000.bin", "00000010.bin"}));
}

// A link to a segment stands for the segment: the image may not replace it.
TEST(QuiltorOutput, LinkToASegmentIsRefused) {
  ScopedTempDir dir;
  write_file(dir / "93000000.bin", fill(16, 0x31));
  write_file(dir / "93000020.bin", fill(16, 0x32));
  fs::create_symlink("93000020.bin", dir / "out.raw");
  RunResult r = run_program(PROGRAM, {"93*.bin", "out.raw"}, dir.path());
  EXPECT_EQ(r.out, BANNER);
  EXPECT_EQ(r.err, io_report("00000003", "Output file out.raw is one of the segments."));
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(fs::is_symlink(dir / "out.raw"));
  EXPECT_EQ(read_file(dir / "93000000.bin"), fill(16, 0x31));
  EXPECT_EQ(read_file(dir / "93000020.bin"), fill(16, 0x32));
  EXPECT_EQ(list_dir(dir.path()),
            (std::vector<std::string>{"93000000.bin", "93000020.bin", "out.raw"}));
}

// A chain of nested directories whose full path is longer than the system
// takes in one name (4096 bytes on Linux), reached only step by step
// through directory handles. Removed, deepest first, when it goes away.
class DeepDirectory {
 public:
  DeepDirectory(const fs::path& top, int levels) {
    path_length_ = top.string().size();
    fds_.push_back(open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (int i = 0; i < levels && fds_.back() >= 0; ++i) {
      if (mkdirat(fds_.back(), LEVEL.c_str(), 0700) != 0) break;
      fds_.push_back(openat(fds_.back(), LEVEL.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      path_length_ += 1 + LEVEL.size();
    }
  }
  ~DeepDirectory() {
    for (const std::string& n : list()) unlinkat(deepest(), n.c_str(), 0);
    for (size_t i = fds_.size(); i-- > 0;) {
      close(fds_[i]);
      if (i > 0) unlinkat(fds_[i - 1], LEVEL.c_str(), AT_REMOVEDIR);
    }
  }
  DeepDirectory(const DeepDirectory&) = delete;
  DeepDirectory& operator=(const DeepDirectory&) = delete;

  int deepest() const { return fds_.back(); }
  size_t path_length() const { return path_length_; }

  void write(const std::string& name, const Bytes& data) const {
    const int fd = openat(deepest(), name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    close(fd);
  }
  Bytes read(const std::string& name) const {
    Bytes data;
    const int fd = openat(deepest(), name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return data;
    uint8_t buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) data.insert(data.end(), buffer, buffer + n);
    close(fd);
    return data;
  }
  std::vector<std::string> list() const {
    std::vector<std::string> names;
    if (DIR* d = fdopendir(dup(deepest()))) {
      // The copy shares the reading position with the handle kept here.
      rewinddir(d);
      while (const dirent* e = readdir(d)) {
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") {
          names.push_back(e->d_name);
        }
      }
      closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // Runs `program` with `args` in the deepest directory.
  RunResult run(const std::string& program, const std::vector<std::string>& args) const {
    testsupport::ScratchStreams streams = testsupport::open_scratch_streams("");
    std::vector<std::string> store = {program};
    store.insert(store.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : store) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, streams.in, 0);
    posix_spawn_file_actions_adddup2(&actions, streams.out, 1);
    posix_spawn_file_actions_adddup2(&actions, streams.err, 2);
    posix_spawn_file_actions_addfchdir_np(&actions, deepest());
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + program);
    return testsupport::finish_run(pid, streams);
  }

 private:
  inline static const std::string LEVEL = std::string(200, 'd');
  std::vector<int> fds_;
  size_t path_length_ = 0;
};

// Fault: in a directory whose path was longer than 4096 bytes every name
// the program built from the working directory's path was too long, and
// the segments went unseen ("ERROR: Address range!"). Names count from the
// working directory itself, so any depth works.
TEST(QuiltorPaths, WorkingDirectoryOfAnyPathLength) {
  ScopedTempDir dir;
  {
    DeepDirectory deep(dir.path(), 25);
    ASSERT_GT(deep.path_length(), 5000u);
    deep.write("93000000.bin", fill(16, 0x31));
    deep.write("93000020.bin", fill(16, 0x32));
    RunResult r = deep.run(fs::absolute(PROGRAM).string(), {"93*.bin", "image.raw"});
    EXPECT_EQ(r.out, BANNER);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(deep.read("image.raw"), cat({fill(16, 0x31), fill(16, 0), fill(16, 0x32)}));
    EXPECT_EQ(deep.list(),
              (std::vector<std::string>{"93000000.bin", "93000020.bin", "image.raw"}));
  }
  EXPECT_TRUE(list_dir(dir.path()).empty());
}

std::vector<std::string> temporary_files(const fs::path& dir) {
  std::vector<std::string> found;
  for (const std::string& name : list_dir(dir)) {
    if (name.rfind(".quiltor-", 0) == 0) found.push_back(name);
  }
  return found;
}

// Ctrl-C or SIGTERM while the image is written: the unfinished image goes,
// the process ends by the signal, and an earlier image stays as it was.
TEST(QuiltorSignals, InterruptedWriteRemovesItsTemporaryFile) {
  for (int sig : {SIGINT, SIGTERM}) {
    ScopedTempDir dir;
    // Two bytes 1 GiB apart: an image of 1 GiB to write.
    write_file(dir / "00000000.bin", fill(1, 0x31));
    write_file(dir / "3FFFFFFF.bin", fill(1, 0x32));
    write_file(dir / "out.raw", fill(40, 0x99));
    const std::string program = fs::absolute(PROGRAM).string();
    std::vector<std::string> store = {program, "*.bin", "out.raw"};
    std::vector<char*> argv;
    for (std::string& a : store) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, dir.path().c_str());
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // Wait until the image is being written, then ask the program to stop.
    for (int i = 0; i < 5000 && temporary_files(dir.path()).empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(temporary_files(dir.path()).empty()) << sig;
    kill(pid, sig);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig;
    EXPECT_EQ(list_dir(dir.path()),
              (std::vector<std::string>{"00000000.bin", "3FFFFFFF.bin", "out.raw"}))
        << sig;
    EXPECT_EQ(read_file(dir / "out.raw"), fill(40, 0x99)) << sig;
  }
}

}  // namespace
