/*
 * Checks the listing report against exact expected text. It covers the header alone, each model
 * name, the words and hex widths of a block section, hand-written numbers against snprintf, a long
 * report, the report's file name, and a streamed report against the same report formatted in
 * memory. Expected lines are spelled out or built with snprintf, so any change of spacing, width
 * or line ending fails a test.
 */
#include "tarnpack/report.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

#include "hdf/hdf_image.h"
#include "hdf/hdf_test_builder.h"
#include "tarnpack/number_text.h"
#include "testsupport/test_support.h"

namespace {

using hdftest::Bytes;

// Parses `image` into an HdfImage under `name`. A parse_copy result other than 1 is recorded as a
// failure, but the test goes on.
HdfImage parsed(const Bytes& image, const std::string& name) {
  HdfImage f;
  f.file_name = name;
  EXPECT_EQ(hdftest::parse_copy(f, image), 1);
  return f;
}

TEST(ListingReport, ExampleFileGivesTheTwentyLines) {
  std::string text;
  format_hdf_report(parsed(hdftest::example_file(), "x.hdf"), text);
  EXPECT_EQ(text, hdftest::EXAMPLE_REPORT);
}

TEST(ListingReport, FileWithoutBlocksGivesHeaderSectionAlone) {
  hdftest::TestHeader h;
  // Header length 12 gives the one-line System ID form, and model 5 must read as unknown.
  h.header_length = 12;
  h.model_type = 5;
  h.system_id1_high = 0xAB12;
  std::string text;
  format_hdf_report(parsed(hdftest::hdf_bytes(h, {}), "empty.hdf"), text);
  Bytes image = hdftest::hdf_bytes(h, {});
  // Runs the CRC-32 from 0 over every byte of the same image that was parsed.
  crc32_set(0);
  char crc_line[64];
  std::snprintf(crc_line, sizeof crc_line, "CRC-32           : 0x%08X\r\n",
                crc32_update(image.data(), static_cast<uint32_t>(image.size())));
  char checksum_line[64];
  // The expected header checksum is bytes 2 and 3 of the image, high byte first.
  std::snprintf(checksum_line, sizeof checksum_line, "Header Checksum  : 0x%04X (ok)\r\n",
                (image[2] << 8) | image[3]);
  EXPECT_EQ(text, std::string("HDF Information File\r\n--------------------\r\n\n") +
                      "HDF Filename     : empty.hdf\r\n" + crc_line + "\r\n" +
                      "Header length    : 12 Bytes\r\n" + checksum_line +
                      "Model Type       : 5 (unknown Model)\r\n"
                      "System ID        : (AB12)\r\n"
                      "Number of Blocks : 0\r\n"
                      "Data Length      : 0 Bytes (ok)\r\n");
}

TEST(ListingReport, ModelNames) {
  // Only models 1 to 3 have names; 0, 4 and 65535 all fall to "unknown".
  const std::pair<int, const char*> cases[] = {
      {0, "0 (unknown Model)"}, {1, "1 (non SuperSet Model)"}, {2, "2 (SuperSet Model)"},
      {3, "3 (OAK Model)"},     {4, "4 (unknown Model)"},      {65535, "65535 (unknown Model)"}};
  for (const auto& c : cases) {
    HdfFile f;
    // Only the model line is searched for, so the rest of the section does not matter here.
    f.header.header_length = 18;
    f.header.model_type = c.first;
    std::string text;
    format_header_section(f, text);
    EXPECT_NE(text.find(std::string("Model Type       : ") + c.second + "\r\n"), std::string::npos)
        << c.first;
  }
}

TEST(ListingReport, BlockSectionWordsAndWidths) {
  struct Case {
    int flag, compressed, checksum_ok;
    uint32_t position;
    const char* type_line;
    const char* checksum_line;
    const char* position_line;
  };
  // The compression word follows `compressed`, not the flag. Flag 0x80 without compression still
  // reads "plain", and compression without the flag reads "compressed/flag ignored". Positions pad
  // to six digits but 0x1000000 prints seven.
  const Case cases[] = {
      {0x00, 0, 1, 0x10000, "Block Type       : 7 (plain)\r\n", "(ok)", "0x010000\r\n"},
      {0x80, 1, 1, 0x0, "Block Type       : 7 (compressed)\r\n", "(ok)", "0x000000\r\n"},
      {0x00, 1, 0, 0x1000000, "Block Type       : 7 (compressed/flag ignored)\r\n",
       "(crc error)", "0x1000000\r\n"},
      {0x80, 0, 1, 0xFFFFFFFF, "Block Type       : 7 (plain)\r\n", "(ok)", "0xFFFFFFFF\r\n"},
  };
  for (const auto& c : cases) {
    HdfBlock b;
    b.flag = c.flag;
    b.compressed = c.compressed;
    b.checksum_ok = c.checksum_ok;
    b.block_type = 7;
    b.memory_position = c.position;
    b.block_checksum = 0xA;
    b.file_position = 0x123456;
    b.next_offset = 32768;
    b.block_length = 32758;
    std::string text;
    format_block_section(b, 12, text);
    EXPECT_EQ(text, std::string("\r\nBlock (12) found at Position 0x00123456.\r\n"
                                "Next Offset      : 32768\r\n"
                                "Block Checksum   : 0x000A ") +
                        c.checksum_line + "\r\n" + c.type_line +
                        "Block length     : 32758 Bytes\r\n"
                        "Memory Position  : " + c.position_line);
  }
}

// The report's numbers are written by hand; they must be the characters
// formatted output gives, at every width and at the ends of each range.
TEST(ListingReport, NumbersWrittenByHandAreThoseOfFormattedOutput) {
  // Each value is formatted at every width from 0 to 16 and compared with "%0*llX". Width 0 means
  // no padding, so 0 still prints as "0".
  const unsigned long long hex_values[] = {0,          1,           0xF,        0x10,
                                           0xABC,      0xFFFF,      0x10000,    0x123456,
                                           0xFFFFFF,   0x1000000,   0xFFFFFFFF, 0x100000000ull,
                                           1ull << 63, ~0ull};
  for (unsigned long long v : hex_values) {
    for (int digits = 0; digits <= 16; ++digits) {
      char expected[32];
      std::snprintf(expected, sizeof expected, "%0*llX", digits, v);
      std::string text = "<";
      append_hex(text, v, digits);
      EXPECT_EQ(text, std::string("<") + expected) << v << " in " << digits << " digits";
    }
  }
  // The ends of the range are included; LLONG_MIN has no positive counterpart in a long long.
  const long long decimal_values[] = {LLONG_MIN, -2147483648ll, -32769, -1, 0, 1, 9, 10, 99,
                                      100, 32758, 65535, 2147483647, LLONG_MAX};
  for (long long v : decimal_values) {
    char expected[32];
    std::snprintf(expected, sizeof expected, "%lld", v);
    std::string text = "<";
    append_decimal(text, v);
    EXPECT_EQ(text, std::string("<") + expected);
  }
}

TEST(ListingReport, ReportOfManyBlocksIsWrittenWhole) {
  HdfImage f;
  f.file_name = std::string(300, 'n') + ".hdf";  // a long name is kept whole
  f.header.header_length = 18;
  // A thousand sections of about 200 bytes each take the text past 100000 bytes.
  for (int i = 0; i < 1000; ++i) {
    HdfImageBlock b;
    b.memory_position = static_cast<uint32_t>(i) * 0x100;
    f.blocks.push_back(b);
  }
  std::string text;
  format_hdf_report(f, text);
  EXPECT_GT(text.size(), 100000u);
  EXPECT_NE(text.find("HDF Filename     : " + f.file_name + "\r\n"), std::string::npos);
  EXPECT_NE(text.find("Block (1000) found at Position"), std::string::npos);
  // The last block sits at 999 * 0x100 = 0x3E700, printed as 0x03E700. Its line, "Memory Position
  // : 0x03E700\r\n", is 29 characters long.
  EXPECT_EQ(text.substr(text.size() - 29), "Memory Position  : 0x03E700\r\n");
}

TEST(ListingReport, ReportNameIsCutAtFirstDotOfOwnName) {
  // The cut is made at the first "." after the last "/" or "\". So "/abs.d/x.y.z" gives
  // "/abs.d/x.nfo", and a name with no such dot gets ".nfo" appended whole.
  const std::pair<const char*, const char*> cases[] = {
      {"fw.hdf", "fw.nfo"},
      {"fw.v2.hdf", "fw.nfo"},
      {"../fw.hdf", "../fw.nfo"},
      {"dir.x/fw.hdf", "dir.x/fw.nfo"},
      {"dir.x/fw", "dir.x/fw.nfo"},
      {"C:\\fw\\fw.hdf", "C:\\fw\\fw.nfo"},
      {"..\\fw.hdf", "..\\fw.nfo"},
      {"/abs.d/x.y.z", "/abs.d/x.nfo"},
  };
  for (const auto& c : cases) EXPECT_EQ(report_file_name(c.first), c.second) << c.first;
}

// The report goes out section by section as the blocks go by, and the
// CRC-32, known only at the end, is filled in at its place: the file holds
// exactly the text that formatting the whole report gives.
TEST(ListingReport, StreamedReportHoldsTheWholeTextAndReportsFailure) {
  testsupport::ScopedTempDir dir;
  HdfImage f = parsed(hdftest::example_file(), (dir / "x.v1.hdf").string());
  // Three CRC values, zero and all ones among them, each go through a full streamed pass that
  // replaces the same x.nfo.
  for (uint32_t crc : {0x2620AD9Du, 0u, 0xFFFFFFFFu}) {
    forget_protected_files();  // each pass is a job of its own
    // This value feeds only format_hdf_report below; the streamed report gets it through
    // finish_report.
    f.file_crc32 = crc;
    ReportWriter writer;
    ASSERT_EQ(start_report(writer, f), 1);
    ASSERT_EQ(report_header(writer, f), 1);
    for (const HdfBlock& b : f.blocks) ASSERT_EQ(report_block(writer, b), 1);
    ASSERT_EQ(finish_report(writer, crc), 1);
    std::string whole;
    format_hdf_report(f, whole);
    EXPECT_EQ(testsupport::read_text(dir / "x.nfo"), whole);
  }
  // Nothing but the report was left in the directory.
  EXPECT_EQ(testsupport::list_dir(dir.path()), std::vector<std::string>{"x.nfo"});

  // The report's directory does not exist, so start_report fails. The temporary directory still
  // holds only the earlier report.
  f.file_name = (dir / "missing" / "x.hdf").string();
  ReportWriter writer;
  EXPECT_EQ(start_report(writer, f), 0);
  EXPECT_EQ(testsupport::list_dir(dir.path()), std::vector<std::string>{"x.nfo"});
}

}  // namespace
