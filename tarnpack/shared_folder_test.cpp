// Tarnpack run as root in a folder everyone may write to (mode 1777, as
// /tmp), where another user has planted names before the run: links to
// files elsewhere and files with set-id modes. The run replaces the names it
// writes, never the files a link leads to, hands out no mode the planted
// file had, and reads nothing through her links. Planting files as another user needs root; as anyone
// else the tests skip.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hdf/hdf_test_builder.h"
#include "tarnpack/tarnpack_test_support.h"
#include "testsupport/restricted_run.h"
#include "testsupport/test_support.h"

namespace {

namespace fs = std::filesystem;
using tarnpacktest::BANNER;
using tarnpacktest::CREATED;
using tarnpacktest::UNPACKED;
using testsupport::Bytes;
using testsupport::give_to;
using testsupport::NEIGHBOUR_USER;
using testsupport::OTHER_USER;
using testsupport::read_file;
using testsupport::RunResult;
using testsupport::ScopedTempDir;
using testsupport::write_file;

struct Owned {
  unsigned uid;
  unsigned mode;  // every mode bit, set-id and sticky included
};

Owned owner_and_mode(const fs::path& p) {
  struct stat st;
  EXPECT_EQ(lstat(p.c_str(), &st), 0) << p;
  return {static_cast<unsigned>(st.st_uid), static_cast<unsigned>(st.st_mode & 07777)};
}

// A file of someone's outside the shared folder, planted links' target.
struct Victim {
  fs::path path;
  Bytes bytes;
  Owned owned;
};

Victim make_victim(const fs::path& path, unsigned uid, unsigned mode, const std::string& text) {
  fs::create_directories(path.parent_path());
  write_file(path, text);
  give_to(path, uid);
  EXPECT_EQ(chmod(path.c_str(), mode), 0);
  return {path, Bytes(text.begin(), text.end()), {uid, mode}};
}

void expect_untouched(const Victim& v) {
  EXPECT_EQ(read_file(v.path), v.bytes) << v.path;
  const Owned now = owner_and_mode(v.path);
  EXPECT_EQ(now.uid, v.owned.uid) << v.path;
  EXPECT_EQ(now.mode, v.owned.mode) << v.path;
}

unsigned new_file_mode() {
  const mode_t mask = umask(022);
  umask(mask);
  return 0666 & ~mask;
}

// An output that root wrote: a regular file of root's with a new file's mode.
void expect_roots_new_file(const fs::path& p) {
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(p))) << p;
  const Owned o = owner_and_mode(p);
  EXPECT_EQ(o.uid, 0u) << p;
  EXPECT_EQ(o.mode, new_file_mode()) << p;
}

class TarnpackSharedFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::running_as_root()) {
      GTEST_SKIP() << "needs root to plant files as another user in a shared folder";
    }
    testsupport::make_shared_folder(shared_);
    write_file(shared_ / "fw.hdf", hdftest::example_file());
    give_to(shared_ / "fw.hdf", OTHER_USER);
  }
  RunResult tarnpack(const std::vector<std::string>& args) {
    return testsupport::run_program(TARNPACK_PATH, args, shared_);
  }
  // A link that the other user plants in the shared folder.
  void plant_link(const std::string& name, const fs::path& to) {
    fs::create_symlink(to, shared_ / name);
    give_to(shared_ / name, OTHER_USER);
  }
  void plant_file(const std::string& name, unsigned mode) {
    write_file(shared_ / name, std::string("hers"));
    give_to(shared_ / name, OTHER_USER);
    ASSERT_EQ(chmod((shared_ / name).c_str(), mode), 0);
  }

  ScopedTempDir base_;
  const fs::path shared_ = base_ / "shared";
};

// Her links to a root-only file and to her neighbour's file take the names
// of the report and the raw file: root's unpack replaces both links, and
// neither file they lead to is opened, replaced or given to another owner.
// Pack's report does the same; a link with the new HDF file's name takes it.
TEST_F(TarnpackSharedFolder, PlantedLinksAreReplacedNeverFollowed) {
  const Victim secret = make_victim(base_ / "root-only" / "secret", 0, 0600, "root's secret");
  const Victim neighbour =
      make_victim(base_ / "home" / "neighbour.dat", NEIGHBOUR_USER, 0644, "neighbour's data");
  plant_link("fw.nfo", secret.path);
  plant_link("hdfbin-1-010000.raw", neighbour.path);
  RunResult r = tarnpack({"u", "fw.hdf"});
  EXPECT_EQ(r.out, BANNER + UNPACKED);
  EXPECT_EQ(r.exit_code, 0);
  expect_untouched(secret);
  expect_untouched(neighbour);
  expect_roots_new_file(shared_ / "fw.nfo");
  expect_roots_new_file(shared_ / "hdfbin-1-010000.raw");
  EXPECT_EQ(read_file(shared_ / "hdfbin-1-010000.raw"), (Bytes{0xDE, 0xAD, 0xBE, 0xEF}));

  plant_link("new.nfo", secret.path);
  r = tarnpack({"p", "new"});
  EXPECT_EQ(r.out, BANNER + CREATED);
  EXPECT_EQ(r.exit_code, 0);
  expect_untouched(secret);
  expect_roots_new_file(shared_ / "new.nfo");

  plant_link("other.hdf", secret.path);
  r = tarnpack({"p", "other"});
  EXPECT_EQ(r.out, BANNER + tarnpacktest::already_exists("other.hdf"));
  EXPECT_EQ(r.exit_code, tarnpacktest::EXIT_254);
  expect_untouched(secret);
  EXPECT_TRUE(fs::is_symlink(shared_ / "other.hdf"));
}

// Her set-uid file of mode 6777 with the raw file's name, and her 0666
// report: root's unpack gives neither mode to the files it writes. Her
// read-only report is not replaced, by root either.
TEST_F(TarnpackSharedFolder, PlantedModesAreNeverHandedOut) {
  plant_file("hdfbin-1-010000.raw", 06777);
  plant_file("fw.nfo", 0666);
  RunResult r = tarnpack({"u", "fw.hdf"});
  EXPECT_EQ(r.out, BANNER + UNPACKED);
  EXPECT_EQ(r.exit_code, 0);
  expect_roots_new_file(shared_ / "hdfbin-1-010000.raw");
  expect_roots_new_file(shared_ / "fw.nfo");
  EXPECT_EQ(read_file(shared_ / "hdfbin-1-010000.raw"), (Bytes{0xDE, 0xAD, 0xBE, 0xEF}));

  fs::remove(shared_ / "fw.nfo");
  plant_file("fw.nfo", 0444);
  r = tarnpack({"l", "fw.hdf"});
  EXPECT_EQ(r.out, BANNER + tarnpacktest::cannot_write_report("fw.nfo"));
  EXPECT_EQ(r.exit_code, tarnpacktest::EXIT_254);
  EXPECT_EQ(testsupport::read_text(shared_ / "fw.nfo"), "hers");
  EXPECT_EQ(owner_and_mode(shared_ / "fw.nfo").mode, 0444u);
}

// Her links as inputs: a raw block file and an HDF file leading to files
// only root may read. Root's run does not follow them, so their bytes never
// reach a file she can read; root's own link in the same folder is followed.
TEST_F(TarnpackSharedFolder, PlantedLinksAreNotReadAsInputs) {
  const Victim secret = make_victim(base_ / "root-only" / "secret.raw", 0, 0600, "root's secret");
  const Victim hdf = make_victim(base_ / "root-only" / "fw.hdf", 0, 0600, "");
  write_file(hdf.path, hdftest::example_file());
  fs::remove(shared_ / "fw.hdf");
  plant_link("hdfbin-1-000000.raw", secret.path);
  plant_link("fw.hdf", hdf.path);
  RunResult r = tarnpack({"p", "new"});
  EXPECT_EQ(r.out, BANNER + tarnpacktest::cannot_read_bin("hdfbin-1-000000.raw"));
  EXPECT_EQ(r.exit_code, tarnpacktest::EXIT_254);
  EXPECT_FALSE(fs::exists(shared_ / "new.hdf"));
  r = tarnpack({"l", "fw"});
  EXPECT_EQ(r.out, BANNER + tarnpacktest::cannot_open("fw.hdf"));
  EXPECT_EQ(r.exit_code, tarnpacktest::EXIT_254);
  EXPECT_FALSE(fs::exists(shared_ / "fw.nfo"));
  // Root's own link is root's to follow.
  fs::create_symlink(hdf.path, shared_ / "mine.hdf");
  r = tarnpack({"l", "mine"});
  EXPECT_EQ(r.out, BANNER);
  EXPECT_EQ(r.exit_code, 0);
  expect_untouched(secret);
}

// Her link in the middle of a name: `d` in the shared folder leads to a
// folder only root may enter. Whatever part of a name it stands for, root's
// run does not follow it: every command that reads a file through it is
// refused as for a file it cannot open, and no output is made through it,
// so the root-only file's bytes never reach a file she can read. Root's own
// link to the same folder is followed.
TEST_F(TarnpackSharedFolder, PlantedLinkInAnyPartOfANameIsNotFollowed) {
  const fs::path secret_folder = base_ / "root-only";
  const Victim secret = make_victim(secret_folder / "secret.hdf", 0, 0600, "");
  write_file(secret.path, hdftest::example_file());
  ASSERT_EQ(chmod(secret_folder.c_str(), 0700), 0);
  const Victim stored = {secret.path, read_file(secret.path), secret.owned};
  plant_link("d", secret_folder);
  write_file(shared_ / "hdfbin-1-010000.raw", Bytes{1, 2, 3});
  give_to(shared_ / "hdfbin-1-010000.raw", OTHER_USER);
  const std::string through_her_link = (shared_ / "d" / "secret").string();
  const struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"u", "d/secret"}, BANNER + tarnpacktest::cannot_open("d/secret.hdf")},
      {{"l", "d/secret"}, BANNER + tarnpacktest::cannot_open("d/secret.hdf")},
      {{"u", through_her_link}, BANNER + tarnpacktest::cannot_open(through_her_link + ".hdf")},
      {{"u", "d/../d/secret.hdf"}, BANNER + tarnpacktest::cannot_open("d/../d/secret.hdf")},
      {{"map", "d/secret"}, BANNER + tarnpacktest::cannot_open("d/secret.hdf")},
      {{"map", "-x", "-j", "d/secret"}, BANNER + tarnpacktest::cannot_open("d/secret.hdf")},
      {{"map", "fw", "d/secret"}, BANNER + tarnpacktest::cannot_open("d/secret.hdf")},
      {{"diff", "fw", "d/secret"}, BANNER + tarnpacktest::cannot_open("d/secret.hdf")},
      {{"diff", "d/secret", "fw"}, BANNER + tarnpacktest::cannot_open("d/secret.hdf")},
      {{"repack", "d/secret", "new"}, BANNER + tarnpacktest::cannot_open("d/secret.hdf")},
      {{"p", "d/new"}, BANNER + tarnpacktest::cannot_write_hdf("d/new.hdf")},
      {{"c", "d/new"}, BANNER + tarnpacktest::cannot_write_hdf("d/new.hdf")},
  };
  for (const Case& c : cases) {
    const RunResult r = tarnpack(c.args);
    EXPECT_EQ(r.out, c.out) << c.args[0] << " " << c.args.back();
    EXPECT_EQ(r.exit_code, tarnpacktest::EXIT_254) << c.args[0] << " " << c.args.back();
  }
  expect_untouched(stored);
  EXPECT_EQ(testsupport::list_dir(secret_folder), std::vector<std::string>{"secret.hdf"});
  EXPECT_EQ(testsupport::list_dir(shared_),
            (std::vector<std::string>{"d", "fw.hdf", "hdfbin-1-010000.raw"}));

  // Root's own link to the folder is root's to follow.
  fs::create_symlink(secret_folder, shared_ / "mine");
  const RunResult r = tarnpack({"l", "mine/secret"});
  EXPECT_EQ(r.out, BANNER);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(fs::exists(secret_folder / "secret.nfo"));
}

}  // namespace
