// What the file policy's tests share: each test is a job of its own.
#ifndef FILEIO_FILE_POLICY_TEST_SUPPORT_H_
#define FILEIO_FILE_POLICY_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <string>

#include "fileio/file_policy.h"
#include "testsupport/test_support.h"

namespace fileio_test {

namespace fs = std::filesystem;
using testsupport::list_dir;
using testsupport::read_text;
using testsupport::ScopedTempDir;
using testsupport::write_file;

class FilePolicy : public ::testing::Test {
 protected:
  void SetUp() override { forget_protected_files(); }
};

inline int write_text(OutputFile& out, const std::string& text) {
  return write_output(out, text.data(), text.size());
}

}  // namespace fileio_test

#endif  // FILEIO_FILE_POLICY_TEST_SUPPORT_H_
