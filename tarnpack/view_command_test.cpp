// Tarnpack map and diff as a user runs them: the real program in a scratch
// directory, the whole console output and the exit code, and what the page
// and the JSON files hold.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "codec/damaged_headers.h"
#include "hdf/hdf.h"
#include "hdf/hdf_image.h"
#include "hdf/hdf_test_builder.h"
#include "hdf/hdf_test_streams.h"
#include "tarnpack/tarnpack_test_support.h"
#include "testsupport/json_document.h"
#include "testsupport/test_support.h"

namespace {

using hdftest::Bytes;
using hdftest::TestBlock;
using hdftest::TestHeader;
using hdftest::hdf_bytes;
using hdftest::plain_block;
using tarnpacktest::BANNER;
using tarnpacktest::tarnpack;
using testsupport::Json;
using testsupport::ScopedTempDir;
using testsupport::list_dir;
using testsupport::read_text;
using testsupport::write_file;

const std::string ILLEGAL = "Error: illegal file format! exiting...\r\n";

std::string mapped(const std::string& name) {
  return "Info: memory map (" + name + ") successfully created!\r\n";
}
std::string mapped_until_failure(const std::string& name) {
  return "Info: memory map (" + name + ") shows the file up to where it fails its checks.\r\n";
}

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The rows of the page's block table (the failure row not counted).
size_t table_rows(const std::string& page) {
  const size_t body = page.find("<tbody>", page.find("<table id=\"blocks\">"));
  if (body == std::string::npos) return 0;
  const std::string table = page.substr(body, page.find("</table>", body) - body);
  return count(table, "<tr>") + count(table, "<tr class=\"crc-error\">");
}

Json read_json(const std::filesystem::path& path) {
  Json v;
  std::string why;
  EXPECT_TRUE(testsupport::parse_json(read_text(path), v, &why)) << path << " is not JSON: " << why;
  return v;
}

// Checks that `object`'s members are `layout`'s, in its order, each of the
// JSON type given (as the parser names them: "string", "number", "boolean",
// "null", "object", "array").
void expect_members(const Json& object,
                    const std::vector<std::pair<std::string, std::string>>& layout) {
  std::vector<std::string> names;
  for (const auto& member : layout) names.push_back(member.first);
  ASSERT_EQ(testsupport::member_names(object), names);
  for (const auto& member : layout) {
    EXPECT_EQ(std::string(object.at(member.first).type_name()), member.second) << member.first;
  }
}

// Blocks of type 1 at 0x0 (0x8000 bytes), type 1 at 0x8000, type 2 at
// 0x80000000 far away, type 1 at 0x20000: three runs of type 1 and 2.
Bytes islands_file() {
  return hdf_bytes(TestHeader{}, {plain_block(1, 0x0, Bytes(0x8000, 0x11)),
                                  plain_block(1, 0x8000, Bytes(0x8000, 0x22)),
                                  plain_block(2, 0x80000000u, Bytes(0x100, 0x33)),
                                  plain_block(1, 0x20000, Bytes(0x1000, 0x44))});
}

// ---- map ------------------------------------------------------------------

TEST(TarnpackMap, ExampleFileGetsSummaryBlockAndRun) {
  ScopedTempDir dir;
  write_file(dir / "x.hdf", hdftest::example_file());
  const auto r = tarnpack(dir, {"map", "x"});
  EXPECT_EQ(r.out, BANNER + mapped("x.html"));
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"x.hdf", "x.html"}));
  const std::string page = read_text(dir / "x.html");
  for (const char* fact :
       {"<td id=\"sum-file\">x.hdf</td>", "<td id=\"sum-crc32\">0x2620AD9D</td>",
        "<td id=\"sum-model\">3 (OAK Model)</td>", "<td id=\"sum-ids\">0000.0000, FFFF.FFFF</td>",
        "<td id=\"sum-blocks\">1 found, header says 1</td>",
        "<td id=\"sum-header\">0x5C00 <span class=\"ok\">(ok)</span></td>",
        "<td id=\"sum-crc-errors\"><span class=\"ok\">none</span></td>",
        // The run and its raw file, the block and its tooltip, the table row.
        "data-start=\"0x010000\" data-end=\"0x010004\"",
        "data-raw-file=\"hdfbin-1-010000.raw\"",
        "<title>Block 1, type 1\nmemory 0x010000, 4 bytes\nstored 4 bytes (100%), flag 0x00, "
        "plain\nchecksum 0x19BD ok\nfile offset 0x00000014\nrun hdfbin-1-010000.raw</title>",
        "<tr><td>1</td><td>1</td><td>0x010000</td><td>4</td><td>4</td><td>100%</td><td>0x00</td>"
        "<td>plain</td><td>0x19BD ok</td><td>0x00000014</td><td>hdfbin-1-010000.raw</td></tr>"}) {
    EXPECT_NE(page.find(fact), std::string::npos) << fact;
  }
  // Self-contained: nothing fetched, nothing run.
  EXPECT_EQ(count(page, "<script"), 0u);
  EXPECT_EQ(count(page, "src="), 0u);
  EXPECT_EQ(count(page, "href="), 0u);
  EXPECT_NE(page.find("default-src 'none'"), std::string::npos);
}

TEST(TarnpackMap, LanesRunsAndFolds) {
  ScopedTempDir dir;
  write_file(dir / "fw.hdf", islands_file());
  ASSERT_EQ(tarnpack(dir, {"MAP", "fw.hdf"}).exit_code, 0);
  const std::string page = read_text(dir / "fw.html");
  EXPECT_EQ(count(page, "class=\"lane-label\""), 2u);
  EXPECT_EQ(count(page, "<g class=\"run\""), 3u);
  EXPECT_EQ(count(page, "<rect class=\"block "), 4u);
  EXPECT_EQ(table_rows(page), 4u);
  for (const char* name : {"hdfbin-1-000000.raw", "hdfbin-1-020000.raw", "hdfbin-2-80000000.raw"}) {
    EXPECT_NE(page.find(std::string("data-raw-file=\"") + name + "\""), std::string::npos) << name;
  }
  // Gaps longer than a sixteenth of what is drawn are folded: 0x10000 to
  // 0x20000 and 0x21000 to 0x80000000.
  EXPECT_EQ(count(page, "<g class=\"fold\""), 2u);
  EXPECT_NE(page.find("<g class=\"fold\" data-from=\"0x010000\" data-to=\"0x020000\">"),
            std::string::npos);
  EXPECT_NE(page.find("<g class=\"fold\" data-from=\"0x021000\" data-to=\"0x80000000\">"),
            std::string::npos);
  // Runs stand left to right in address order.
  std::regex x_of("data-start=\"(0x[0-9A-F]+)\" data-end=\"0x[0-9A-F]+\" data-x=\"([0-9.]+)\"");
  std::vector<std::pair<unsigned long, double>> xs;
  for (std::sregex_iterator it(page.begin(), page.end(), x_of), end; it != end; ++it) {
    xs.emplace_back(std::stoul((*it)[1].str(), nullptr, 16), std::stod((*it)[2].str()));
  }
  ASSERT_EQ(xs.size(), 3u);
  std::sort(xs.begin(), xs.end());
  EXPECT_LT(xs[0].second, xs[1].second);
  EXPECT_LT(xs[1].second, xs[2].second);
}

TEST(TarnpackMap, ChecksumErrorsAreMarkedAndCounted) {
  ScopedTempDir dir;
  TestBlock bad = plain_block(1, 0x100, {1, 2, 3});
  bad.checksum = 0x1234;
  write_file(dir / "fw.hdf", hdf_bytes(TestHeader{}, {plain_block(1, 0, {9}), bad}));
  const auto r = tarnpack(dir, {"map", "fw"});
  EXPECT_EQ(r.out, BANNER + mapped("fw.html"));
  EXPECT_EQ(r.exit_code, 0);
  const std::string page = read_text(dir / "fw.html");
  EXPECT_NE(page.find("<td id=\"sum-crc-errors\"><span class=\"bad\">1</span></td>"),
            std::string::npos);
  EXPECT_EQ(count(page, "<rect class=\"block crc-bad\" data-block=\"2\""), 1u);
  EXPECT_EQ(count(page, "<tr class=\"crc-error\">"), 1u);
  EXPECT_NE(page.find("checksum 0x1234 crc error"), std::string::npos);
}

// Past 10,000 blocks the page draws and lists the runs, and every block
// with a checksum error apart, so that it stays one a browser opens at
// once; the JSON file still lists every block.
TEST(TarnpackMap, LargeFilesGetTheirRunsListed) {
  std::vector<TestBlock> blocks(10000, plain_block(4, 0x1000, {}));
  blocks.push_back(plain_block(4, 0x1000, {1, 2}));
  blocks.push_back(plain_block(5, 0x0, {3}));
  blocks[77].checksum = 0x4242;
  ScopedTempDir dir;
  write_file(dir / "fw.hdf", hdf_bytes(TestHeader{}, blocks));
  ASSERT_EQ(tarnpack(dir, {"map", "fw"}).out, BANNER + mapped("fw.html"));
  const std::string page = read_text(dir / "fw.html");
  EXPECT_NE(page.find("This file has 10002 blocks"), std::string::npos);
  const std::string runs = page.substr(page.find("<table id=\"runs\">"));
  EXPECT_EQ(count(runs.substr(0, runs.find("</table>")), "<tr><td>"), 2u);
  EXPECT_NE(runs.find("<tr><td>4</td><td>0x001000</td><td>2</td><td>10001</td><td>1</td><td>2"
                      "</td><td>100%</td><td>1</td><td>hdfbin-4-001000.raw</td></tr>"),
            std::string::npos);
  EXPECT_EQ(table_rows(page), 1u);
  EXPECT_EQ(count(page, "<rect class=\"block "), 1u);
  EXPECT_EQ(count(page, "<rect class=\"block crc-bad\" data-block=\"78\""), 1u);
  EXPECT_LT(page.size(), 20000u);
  ASSERT_EQ(tarnpack(dir, {"map", "-j", "fw"}).exit_code, 0);
  EXPECT_EQ(read_json(dir / "fw.json").at("blocks").size(), 10002u);
}

// A damaged file: everything before the point where it fails is drawn, the
// point is marked and the reason said, and the exit code is list's.
TEST(TarnpackMap, DamagedFilesAreDrawnUpToTheirFailure) {
  const Bytes good = islands_file();  // blocks at 0x14, 0x8020, 0x1002C, 0x10138
  Bytes cut(good.begin(), good.end() - 100);
  Bytes appended = good;
  appended.push_back(0);
  TestBlock short_next = plain_block(1, 0x30000, {1, 2});
  short_next.next_offset = 4;
  Bytes bad_next = hdf_bytes(TestHeader{}, {plain_block(1, 0, {7}), short_next});
  TestHeader bad_sum;
  bad_sum.checksum = 0xBEEF;
  Bytes header16 = hdftest::example_file();
  header16[1] = 16;
  struct Case {
    const char* name;
    Bytes image;
    size_t rows;  // blocks drawn
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"cut short", cut, 3,
       "File offset 0x00010138: the file fails its checks here: the file is 69856 bytes long, its "
       "header says 69956"},
      {"a byte appended", appended, 4,
       "File offset 0x00011144: the file fails its checks here: the file is 69957 bytes long, its "
       "header says 69956"},
      {"next offset below 10", bad_next, 1,
       "File offset 0x00000021: the file fails its checks here: block 2 at 0x00000021: next "
       "offset 4 is below 10"},
      {"header checksum", hdf_bytes(bad_sum, {plain_block(1, 0, {1})}), 0,
       "File offset 0x00000000: the file fails its checks here: the header checksum 0xBEEF does "
       "not match its fields (0x"},
      {"header length 16", header16, 0,
       "File offset 0x00000000: the file fails its checks here: the header length is 16, not 12 "
       "or 18"},
  };
  for (const Case& c : cases) {
    ScopedTempDir dir;
    write_file(dir / "fw.hdf", c.image);
    const auto r = tarnpack(dir, {"map", "fw"});
    EXPECT_EQ(r.out, BANNER + mapped_until_failure("fw.html") + ILLEGAL) << c.name;
    EXPECT_EQ(r.exit_code, tarnpacktest::EXIT_251) << c.name;
    const std::string page = read_text(dir / "fw.html");
    EXPECT_EQ(table_rows(page), c.rows) << c.name;
    EXPECT_EQ(count(page, "<g id=\"failure-marker\""), 1u) << c.name;
    EXPECT_EQ(count(page, "<div id=\"failure\""), 1u) << c.name;
    EXPECT_NE(page.find(c.reason), std::string::npos) << c.name;
    // list refuses each of them.
    EXPECT_EQ(tarnpack(dir, {"l", "fw"}).exit_code, tarnpacktest::EXIT_251) << c.name;
  }
}

// A compressed payload that cannot be expanded but whose checksum matches:
// map draws from the block headers alone; -x expands as list does.
TEST(TarnpackMap, ExpandOptionFindsPayloadsThatDoNotExpand) {
  const auto& row = damaged_headers::rows().front();
  Bytes payload = damaged_headers::stream_of(row).bytes();
  payload.insert(payload.end(), 16, 0xA5);
  TestBlock b = plain_block(1, 0, payload);
  b.flag = 0x80;
  b.block_length = damaged_headers::SYMBOL_COUNT_SENT;
  ScopedTempDir dir;
  write_file(dir / "fw.hdf", hdf_bytes(TestHeader{}, {plain_block(2, 0, {1}), b}));
  EXPECT_EQ(tarnpack(dir, {"map", "fw"}).exit_code, 0);
  const auto r = tarnpack(dir, {"map", "-X", "fw"});
  EXPECT_EQ(r.out, BANNER + mapped_until_failure("fw.html") + ILLEGAL);
  EXPECT_EQ(r.exit_code, tarnpacktest::EXIT_251);
  const std::string page = read_text(dir / "fw.html");
  EXPECT_EQ(table_rows(page), 1u);
  EXPECT_NE(page.find("block 2 at 0x00000021: its compressed payload cannot be expanded"),
            std::string::npos);
}

#ifndef _WIN32
// Names from the command line and reasons from the file are text in the
// page and in the JSON file, never markup. (Windows allows none of these
// characters in a file name.)
TEST(TarnpackMap, NamesCannotInjectMarkup) {
  ScopedTempDir dir;
  const std::string name = "<img src=x onerror=alert(1)>&\"'.hdf";
  write_file(dir / name, hdftest::example_file());
  ASSERT_EQ(tarnpack(dir, {"map", name}).exit_code, 0);
  ASSERT_EQ(tarnpack(dir, {"map", "-j", name}).exit_code, 0);
  const std::string page = read_text(dir / "<img src=x onerror=alert(1)>&\"'.html");
  EXPECT_EQ(page.find("<img"), std::string::npos);
  EXPECT_NE(page.find("&lt;img src=x onerror=alert(1)&gt;&amp;&quot;&#39;.hdf"),
            std::string::npos);
  const Json json = read_json(dir / "<img src=x onerror=alert(1)>&\"'.json");
  EXPECT_EQ(json.at("file"), name);
}

// Bytes of a name that are not UTF-8 stand in the JSON files as their code
// (\u00NN), so that the files stay JSON a strict parser takes; the page
// shows them as character references. (Windows names are UTF-16, so a
// program there never sees such bytes.)
TEST(TarnpackMap, NamesThatAreNotUtf8KeepTheJsonFilesValid) {
  ScopedTempDir dir;
  const std::string name = "fw\xFF\xC3(\xE2\x82).hdf";
  write_file(dir / "old.hdf", hdftest::example_file());
  write_file(dir / name, hdftest::example_file());
  ASSERT_EQ(tarnpack(dir, {"map", "-j", name}).exit_code, 0);
  const Json map = read_json(dir / "fw\xFF\xC3(\xE2\x82).json");
  // Each byte that is not UTF-8 reads back as the character of its value.
  EXPECT_EQ(map.at("file"), "fw\xC3\xBF\xC3\x83(\xC3\xA2\xC2\x82).hdf");
  ASSERT_EQ(tarnpack(dir, {"diff", "-j", "old", name}).exit_code, 0);
  const Json diff = read_json(dir / "fw\xFF\xC3(\xE2\x82).diff.json");
  EXPECT_EQ(diff.at("new").at("file"), "fw\xC3\xBF\xC3\x83(\xC3\xA2\xC2\x82).hdf");
  ASSERT_EQ(tarnpack(dir, {"map", name}).exit_code, 0);
  EXPECT_NE(read_text(dir / "fw\xFF\xC3(\xE2\x82).html").find("fw&#xFF;&#xC3;(&#xE2;&#x82;).hdf"),
            std::string::npos);
}
#endif

TEST(TarnpackMap, CommandLineAndFileErrors) {
  ScopedTempDir dir;
  write_file(dir / "fw.hdf", hdftest::example_file());
  const auto missing = tarnpack(dir, {"map", "none"});
  EXPECT_EQ(missing.out,
            BANNER + "Error: unable to open HDF file (none.hdf). check filename! exiting...\r\n");
  EXPECT_EQ(missing.exit_code, tarnpacktest::EXIT_254);
  const auto option = tarnpack(dir, {"map", "-t=1", "fw"});
  EXPECT_EQ(option.out.rfind(BANNER + "Error: illegal command line option (-t=1), check usage! "
                                      "exiting...\r\n\r\nUsage: Tarnpack map [options]",
                             0),
            0u);
  EXPECT_EQ(option.exit_code, tarnpacktest::EXIT_253);
  EXPECT_EQ(tarnpack(dir, {"diff", "fw"}).exit_code, tarnpacktest::EXIT_252);
  EXPECT_EQ(tarnpack(dir, {"diff", "fw", "fw", "fw"}).exit_code, tarnpacktest::EXIT_255);
  // The word alone is too few arguments, as for every command.
  const auto alone = tarnpack(dir, {"map"});
  EXPECT_EQ(alone.out, BANNER + "Error: unable to parse command line! exiting...\r\n" +
                           tarnpacktest::USAGE);
  EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"fw.hdf"});
  // A map named like its HDF file would replace it.
  write_file(dir / "x.html", hdftest::example_file());
  const auto clash = tarnpack(dir, {"map", "x.html"});
  EXPECT_EQ(clash.out, BANNER + "Error: map file (x.html) would replace the HDF file. use "
                                "another name! exiting...\r\n");
  EXPECT_EQ(clash.exit_code, tarnpacktest::EXIT_254);
  EXPECT_EQ(testsupport::read_file(dir / "x.html"), hdftest::example_file());
}

// The JSON layout "tarnpack-map" version 2, as docs/map-and-diff.md gives it.
TEST(TarnpackMap, JsonFollowsItsDocumentedLayout) {
  ScopedTempDir dir;
  TestBlock bad = plain_block(2, 0x80000000u, Bytes(0x100, 0x33));
  bad.checksum = 1;
  write_file(dir / "fw.hdf",
             hdf_bytes(TestHeader{}, {plain_block(1, 0, Bytes(8, 1)), plain_block(1, 8, {2}), bad}));
  const auto r = tarnpack(dir, {"map", "-j", "fw"});
  EXPECT_EQ(r.out, BANNER + mapped("fw.json"));
  const Json j = read_json(dir / "fw.json");
  expect_members(j, {{"format", "string"},        {"version", "number"},
                     {"file", "string"},          {"file_size", "number"},
                     {"crc32", "string"},         {"header", "object"},
                     {"blocks_found", "number"},  {"checksum_errors", "number"},
                     {"payloads_expanded", "boolean"}, {"failure", "null"},
                     {"blocks_listed", "number"}, {"blocks", "array"},
                     {"runs_total", "number"},    {"runs", "array"},
                     {"compared_with", "null"}});
  EXPECT_EQ(j.at("format"), "tarnpack-map");
  EXPECT_EQ(j.at("version"), 2);
  EXPECT_EQ(j.at("header").at("model_name"), "OAK");
  EXPECT_EQ(j.at("header").at("system_ids").size(), 2u);
  EXPECT_EQ(j.at("header").at("system_ids").at(1), "FFFF.FFFF");
  EXPECT_EQ(j.at("checksum_errors"), 1);
  ASSERT_EQ(j.at("blocks").size(), 3u);
  const Json& b3 = j.at("blocks").at(2);
  expect_members(b3, {{"number", "number"},   {"file_offset", "number"},
                      {"type", "number"},     {"memory_position", "number"},
                      {"length", "number"},   {"stored", "number"},
                      {"flag", "number"},     {"compressed", "boolean"},
                      {"checksum", "string"}, {"checksum_ok", "boolean"},
                      {"run", "number"}});
  EXPECT_EQ(b3.at("memory_position"), 2147483648u);
  EXPECT_EQ(b3.at("checksum_ok"), false);
  ASSERT_EQ(j.at("runs").size(), 2u);
  EXPECT_EQ(j.at("runs").at(0).at("raw_file"), "hdfbin-1-000000.raw");
  EXPECT_EQ(j.at("runs").at(0).at("end"), 9);
  EXPECT_EQ(j.at("runs").at(0).at("blocks"), 2);
  EXPECT_EQ(j.at("runs").at(1).at("raw_file"), "hdfbin-2-80000000.raw");
}

// The bytes of the page for files of every kind it draws, taken once and
// pinned: a change to how the page is written must leave every byte as it
// is unless an issue asks for another page. Each case names what it shows.
TEST(TarnpackMap, PagesKeepTheirBytes) {
  Bytes text;
  for (size_t i = 0; i < 6000; ++i) text.push_back(static_cast<uint8_t>("flash loader "[i % 13]));
  Bytes noise = testsupport::random_bytes(400, 6);  // stored at about half its length
  noise.insert(noise.end(), noise.begin(), noise.end());
  TestBlock crc_bad = plain_block(3, 0x400000, Bytes(700, 0x5A));
  crc_bad.checksum = 0x0BAD;
  TestBlock flagged = hdftest::encoded_block(0x2000, text);
  flagged.flag = 0x07;  // compressed, with another flag
  const Bytes mixed = hdf_bytes(
      TestHeader{}, {hdftest::encoded_block(0x0, text), flagged,
                     plain_block(2, 0x10000, testsupport::random_bytes(3000, 5)),
                     hdftest::encoded_block(0x1000, noise), crc_bad,
                     plain_block(3, 0x400000 + 700, Bytes(40, 1))});
  const Bytes islands = islands_file();
  TestHeader other_id;
  other_id.system_id1_high = 0x0001;
  std::vector<TestBlock> many(10000, plain_block(4, 0x1000, {}));
  many.push_back(plain_block(4, 0x1000, {1, 2}));
  many.push_back(plain_block(5, 0x0, {3}));
  many[77].checksum = 0x4242;
  const auto& row = damaged_headers::rows().front();
  Bytes unexpandable = damaged_headers::stream_of(row).bytes();
  unexpandable.insert(unexpandable.end(), 16, 0xA5);
  TestBlock broken = plain_block(1, 0x40, unexpandable);
  broken.flag = 0x80;
  broken.block_length = damaged_headers::SYMBOL_COUNT_SENT;
  TestHeader bad_sum;
  bad_sum.checksum = 0xBEEF;
  TestHeader short_header;
  short_header.header_length = 12;
  short_header.model_type = 1;

  struct Pin {
    const char* what;
    Bytes fw;                        // fw.hdf
    Bytes old_file;                  // old.hdf, when drawn against it
    std::vector<std::string> args;   // after "map"
    uint32_t crc32;
    size_t size;
  };
  const std::vector<Pin> pins = {
      {"the example file", hdftest::example_file(), {}, {"fw"}, 0xEBDAEC3D, 5337},
      {"lanes, runs and folds", islands, {}, {"fw"}, 0x56D14629, 9477},
      {"compressed, flagged, plain and a checksum error", mixed, {}, {"fw"}, 0x1B6BE321, 11838},
      {"expanded as a check", mixed, {}, {"-x", "fw"}, 0x22D27791, 11810},
      {"a 12-byte header", hdf_bytes(short_header, {plain_block(1, 0, {1, 2})}), {}, {"fw"},
       0xC0149B55, 5322},
      {"cut short", Bytes(islands.begin(), islands.end() - 100), {}, {"fw"}, 0x15D422D9, 8397},
      {"a header checksum error", hdf_bytes(bad_sum, {plain_block(1, 0, {1})}), {}, {"fw"},
       0x6799C2AC, 5017},
      {"a payload that does not expand", hdf_bytes(TestHeader{}, {plain_block(2, 0, {1}), broken}),
       {}, {"-x", "fw"}, 0x37F35046, 6029},
      {"runs listed past 10,000 blocks", hdf_bytes(TestHeader{}, many), {}, {"fw"}, 0x798876EA,
       6532},
      {"drawn against another file",
       hdf_bytes(other_id, {plain_block(1, 0, {1, 7, 3}), plain_block(1, 0x80, {5})}),
       hdf_bytes(TestHeader{}, {plain_block(1, 0, {1, 2, 3}), plain_block(2, 0x40, {4})}),
       {"fw", "old"}, 0xC3C6EE47, 7376},
  };
  for (const Pin& pin : pins) {
    ScopedTempDir dir;
    write_file(dir / "fw.hdf", pin.fw);
    if (!pin.old_file.empty()) write_file(dir / "old.hdf", pin.old_file);
    std::vector<std::string> args = {"map"};
    args.insert(args.end(), pin.args.begin(), pin.args.end());
    tarnpack(dir, args);
    const Bytes page = testsupport::read_file(dir / "fw.html");
    EXPECT_EQ(tarnpacktest::pin_crc32(page), pin.crc32) << pin.what;
    EXPECT_EQ(page.size(), pin.size) << pin.what;
  }
}

// ---- diff -----------------------------------------------------------------

struct DiffCase {
  const char* name;
  Bytes old_file, new_file;
  std::string out;  // after the banner
  int exit_code;
};

Bytes file_of(const std::vector<TestBlock>& blocks, const TestHeader& h = TestHeader{}) {
  return hdf_bytes(h, blocks);
}

const std::string SAME = "Info: same memory content.\r\n";

std::vector<DiffCase> diff_cases() {
  Bytes eight = {1, 2, 3, 4, 5, 6, 7, 8};
  TestHeader other_id;
  other_id.system_id1_high = 0x0001;
  TestBlock cut_block = plain_block(1, 0x10000, {1, 2, 3, 4});
  Bytes cut = file_of({cut_block});
  cut.pop_back();
  return {
      {"identical", file_of({plain_block(1, 0x10000, {1, 2, 3, 4})}),
       file_of({plain_block(1, 0x10000, {1, 2, 3, 4})}), SAME, 0},
      {"one byte changed", file_of({plain_block(1, 0x10000, {1, 2, 3, 4})}),
       file_of({plain_block(1, 0x10000, {1, 2, 9, 4})}),
       "Type 1: changed 0x010002 to 0x010003, 1 of 1 byte(s) differ\r\n"
       "  old: 03\r\n"
       "  new: 09\r\n"
       "Info: memory content differs: 1 range(s), 1 byte(s) changed, 0 only in old.hdf, 0 only "
       "in new.hdf.\r\n",
       1},
      {"changes close together are one range", file_of({plain_block(1, 0, Bytes(40, 0))}),
       file_of({plain_block(1, 0, [] {
         Bytes b(40, 0);
         b[3] = b[5] = 0xAA;
         b[30] = 0xBB;
         return b;
       }())}),
       "Type 1: changed 0x000003 to 0x000006, 2 of 3 byte(s) differ\r\n"
       "  old: 00 00 00\r\n"
       "  new: AA 00 AA\r\n"
       "Type 1: changed 0x00001E to 0x00001F, 1 of 1 byte(s) differ\r\n"
       "  old: 00\r\n"
       "  new: BB\r\n"
       "Info: memory content differs: 2 range(s), 3 byte(s) changed, 0 only in old.hdf, 0 only "
       "in new.hdf.\r\n",
       1},
      {"a range added and one removed",
       file_of({plain_block(1, 0, {1, 2}), plain_block(1, 0x100, {5, 6, 7})}),
       file_of({plain_block(1, 0, {1, 2}), plain_block(1, 0x200, {8, 9})}),
       "Type 1: only in old.hdf 0x000100 to 0x000103, 3 byte(s)\r\n"
       "  old: 05 06 07\r\n"
       "Type 1: only in new.hdf 0x000200 to 0x000202, 2 byte(s)\r\n"
       "  new: 08 09\r\n"
       "Packing: largest block length: 3 in old.hdf, 2 in new.hdf\r\n"
       "Packing: data length: 29 in old.hdf, 28 in new.hdf\r\n"
       "Info: memory content differs: 2 range(s), 0 byte(s) changed, 3 only in old.hdf, 2 only "
       "in new.hdf.\r\n",
       1},
      {"a system id changed", file_of({plain_block(1, 0, {1})}),
       file_of({plain_block(1, 0, {1})}, other_id),
       "Header: system id 1 differs: 0000.0000 in old.hdf, 0001.0000 in new.hdf (a receiver may "
       "refuse or mis-flash the file)\r\n"
       "Info: same memory content, but the headers differ.\r\n",
       1},
      {"other block sizes", file_of({plain_block(1, 0, eight)}),
       file_of({plain_block(1, 0, {1, 2, 3, 4}), plain_block(1, 4, {5, 6, 7, 8})}),
       "Packing: blocks: 1 in old.hdf, 2 in new.hdf\r\n"
       "Packing: plain blocks: 1 in old.hdf, 2 in new.hdf\r\n"
       "Packing: flags: 0x00 x1 in old.hdf, 0x00 x2 in new.hdf\r\n"
       "Packing: largest block length: 8 in old.hdf, 4 in new.hdf\r\n"
       "Packing: data length: 20 in old.hdf, 32 in new.hdf\r\n" +
           SAME,
       0},
      {"blocks in another order", file_of({plain_block(1, 0, {1, 2}), plain_block(2, 0, {3})}),
       file_of({plain_block(2, 0, {3}), plain_block(1, 0, {1, 2})}),
       "Packing: block order: the same blocks in another order\r\n" + SAME, 0},
      {"overlapping runs: the later block wins",
       file_of({plain_block(1, 0, eight), plain_block(1, 4, {9, 9})}),
       file_of({plain_block(1, 0, {1, 2, 3, 4, 9, 9, 7, 8})}),
       "Packing: blocks: 2 in old.hdf, 1 in new.hdf\r\n"
       "Packing: plain blocks: 2 in old.hdf, 1 in new.hdf\r\n"
       "Packing: flags: 0x00 x2 in old.hdf, 0x00 x1 in new.hdf\r\n"
       "Packing: runs: 2 in old.hdf, 1 in new.hdf\r\n"
       "Packing: memory bytes written twice: 2 in old.hdf, 0 in new.hdf\r\n"
       "Packing: data length: 34 in old.hdf, 20 in new.hdf\r\n" +
           SAME,
       0},
      {"types are compared apart", file_of({plain_block(1, 0, {1})}),
       file_of({plain_block(2, 0, {1})}),
       "Type 1: only in old.hdf 0x000000 to 0x000001, 1 byte(s)\r\n"
       "  old: 01\r\n"
       "Type 2: only in new.hdf 0x000000 to 0x000001, 1 byte(s)\r\n"
       "  new: 01\r\n"
       "Info: memory content differs: 2 range(s), 0 byte(s) changed, 1 only in old.hdf, 1 only "
       "in new.hdf.\r\n",
       1},
      {"old file cut short", cut, file_of({cut_block}),
       "Error: illegal file format (old.hdf)! exiting...\r\n", 251},
      {"new file with a bad header checksum", file_of({cut_block}), [] {
         TestHeader h;
         h.checksum = 7;
         return file_of({plain_block(1, 0x10000, {1, 2, 3, 4})}, h);
       }(),
       "Error: illegal file format (new.hdf)! exiting...\r\n", 251},
  };
}

TEST(TarnpackDiff, TableOfCases) {
  for (const DiffCase& c : diff_cases()) {
    ScopedTempDir dir;
    write_file(dir / "old.hdf", c.old_file);
    write_file(dir / "new.hdf", c.new_file);
    const auto r = tarnpack(dir, {"diff", "old", "new"});
    EXPECT_EQ(r.out, BANNER + c.out) << c.name;
    EXPECT_EQ(r.exit_code, c.exit_code) << c.name;
    EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"new.hdf", "old.hdf"})) << c.name;
  }
}

// diff keeps one small record per block; past 400,000 blocks in a file it
// says so instead of growing.
TEST(TarnpackDiff, TooManyBlocksAreRefusedNotHeld) {
  ScopedTempDir dir;
  write_file(dir / "old.hdf", file_of({plain_block(1, 0, {1})}));
  write_file(dir / "new.hdf", file_of(std::vector<TestBlock>(400001, plain_block(1, 0, {}))));
  const auto r = tarnpack(dir, {"diff", "old", "new"});
  EXPECT_EQ(r.out, BANNER + "Error: HDF file (new.hdf) has too many blocks to compare! "
                            "exiting...\r\n");
  EXPECT_EQ(r.exit_code, tarnpacktest::EXIT_254);
}

TEST(TarnpackDiff, PayloadThatDoesNotExpandFailsTheFile) {
  const auto& row = damaged_headers::rows().front();
  Bytes payload = damaged_headers::stream_of(row).bytes();
  payload.insert(payload.end(), 16, 0xA5);
  TestBlock b = plain_block(1, 0x100, payload);
  b.flag = 0x80;
  b.block_length = damaged_headers::SYMBOL_COUNT_SENT;
  ScopedTempDir dir;
  write_file(dir / "old.hdf", file_of({plain_block(1, 0, {1})}));
  // Far from anything old.hdf holds, so only the last look at every block
  // can find it.
  write_file(dir / "new.hdf", file_of({plain_block(1, 0, {1}), b}));
  const auto r = tarnpack(dir, {"diff", "old", "new"});
  EXPECT_EQ(r.out, BANNER + "Error: illegal file format (new.hdf)! exiting...\r\n");
  EXPECT_EQ(r.exit_code, 251);
}

// A file unpacked and packed again, plain, compressed, with other block
// sizes and flags: the same memory content, only packing differs. Small
// blocks of a repeating image make streams that reach back into the blocks
// before them, which are expanded in file order.
TEST(TarnpackDiff, RepackedFilesHoldTheSameMemory) {
  ScopedTempDir dir;
  Bytes image = testsupport::random_bytes(20000, 7);
  for (size_t i = 0; i < 60000; ++i) image.push_back(image[i % 3000]);
  write_file(dir / "hdfbin-1-010000.raw", image);
  write_file(dir / "hdfbin-3-800000.raw", Bytes(5000, 0x5A));
  ASSERT_EQ(tarnpack(dir, {"c", "a"}).exit_code, 0);
  ASSERT_EQ(tarnpack(dir, {"p", "b"}).exit_code, 0);
  ASSERT_EQ(tarnpack(dir, {"c", "-s=1000", "-f=7", "-t=3,1", "c"}).exit_code, 0);
  for (const char* other : {"b", "c"}) {
    const auto r = tarnpack(dir, {"diff", "a", other});
    EXPECT_EQ(r.exit_code, 0) << other << r.out;
    EXPECT_NE(r.out.find("Packing: "), std::string::npos) << other;
    EXPECT_EQ(r.out.substr(r.out.size() - SAME.size()), SAME) << other;
  }
  const auto plain = tarnpack(dir, {"diff", "a", "b"});
  EXPECT_NE(plain.out.find("Packing: compressed blocks: 4 in a.hdf, 0 in b.hdf\r\n"),
            std::string::npos);
  const auto flags = tarnpack(dir, {"diff", "a", "c"});
  EXPECT_NE(flags.out.find("Packing: flags: 0x80 x4 in a.hdf, 0x07 x85 in c.hdf\r\n"),
            std::string::npos)
      << flags.out;
  // And a real change in the middle of it is found at its address.
  image[50000] ^= 0xFF;
  std::filesystem::create_directory(dir / "d");
  write_file(dir / "d" / "hdfbin-1-010000.raw", image);
  write_file(dir / "d" / "hdfbin-3-800000.raw", Bytes(5000, 0x5A));
  ASSERT_EQ(testsupport::run_program(TARNPACK_PATH, {"c", "-s=1000", "-t=1,3", "../e.hdf"}, dir / "d")
                .exit_code,
            0);
  const auto changed = tarnpack(dir, {"diff", "c", "e"});
  EXPECT_EQ(changed.exit_code, 1);
  EXPECT_NE(changed.out.find("Type 1: changed 0x01C350 to 0x01C351, 1 of 1 byte(s) differ\r\n"),
            std::string::npos)
      << changed.out;
}

// Streams that reach back into the blocks before them (the encoder never
// writes them) are expanded in file order from the file's start, even when
// the comparison wants them in another order. What list reads from the
// file, stored plain, must be the same memory; one byte changed in it must
// be found.
TEST(TarnpackDiff, StreamsThatReachBackAreExpandedInFileOrder) {
  const Bytes sample = testsupport::random_bytes(9000, 3);
  Bytes text;
  for (size_t i = 0; i < 9000; ++i) text.push_back(static_cast<uint8_t>("map and diff "[i % 13]));
  std::vector<TestBlock> blocks = {hdftest::encoded_block(0x40000, text),
                                   hdftest::reach_back_block(0x30000, 40),
                                   hdftest::encoded_block(0x10000, text),
                                   hdftest::reach_back_block(0x20000, 200),
                                   hdftest::reach_back_block(0x00000, 3)};
  const Bytes reaching = hdf_bytes(TestHeader{}, blocks);
  HdfImage listed;
  ASSERT_EQ(parse_hdf_image(listed, reaching.data(), static_cast<uint32_t>(reaching.size())), 1);
  std::vector<TestBlock> plain;
  for (const HdfImageBlock& b : listed.blocks) {
    plain.push_back(plain_block(1, b.memory_position, b.data));
  }
  ScopedTempDir dir;
  write_file(dir / "old.hdf", reaching);
  write_file(dir / "new.hdf", hdf_bytes(TestHeader{}, plain));
  const auto same = tarnpack(dir, {"diff", "old", "new"});
  EXPECT_EQ(same.exit_code, 0) << same.out;
  EXPECT_EQ(same.out.substr(same.out.size() - SAME.size()), SAME);
  plain[3].payload[150] ^= 1;
  write_file(dir / "new.hdf", hdf_bytes(TestHeader{}, plain));
  const auto changed = tarnpack(dir, {"diff", "old", "new"});
  EXPECT_EQ(changed.exit_code, 1);
  EXPECT_NE(changed.out.find("Type 1: changed 0x020096 to 0x020097, 1 of 1 byte(s) differ\r\n"),
            std::string::npos)
      << changed.out;
}

// The JSON layout "tarnpack-diff" version 2, as docs/map-and-diff.md gives it.
TEST(TarnpackDiff, JsonFollowsItsDocumentedLayout) {
  ScopedTempDir dir;
  TestHeader other_model;
  other_model.model_type = 2;
  write_file(dir / "old.hdf", file_of({plain_block(1, 0, {1, 2, 3}), plain_block(1, 9, {4})}));
  write_file(dir / "new.hdf", file_of({plain_block(1, 0, {1, 7, 3})}, other_model));
  const auto r = tarnpack(dir, {"diff", "-j", "old", "new"});
  EXPECT_EQ(r.out, BANNER + "Info: differences (new.diff.json) successfully written!\r\n");
  EXPECT_EQ(r.exit_code, 1);
  const Json j = read_json(dir / "new.diff.json");
  expect_members(j, {{"format", "string"},         {"version", "number"},
                     {"old", "object"},            {"new", "object"},
                     {"same_memory", "boolean"},   {"differs", "boolean"},
                     {"header_differences", "array"}, {"ranges_total", "number"},
                     {"changed_bytes", "number"},  {"only_old_bytes", "number"},
                     {"only_new_bytes", "number"}, {"ranges", "array"},
                     {"packing_differences", "array"}});
  EXPECT_EQ(j.at("format"), "tarnpack-diff");
  EXPECT_EQ(j.at("version"), 2);
  for (const char* side : {"old", "new"}) {
    expect_members(j.at(side), {{"file", "string"},
                                {"file_size", "number"},
                                {"crc32", "string"},
                                {"blocks_found", "number"}});
  }
  EXPECT_EQ(j.at("old").at("file"), "old.hdf");
  EXPECT_EQ(j.at("old").at("blocks_found"), 2);
  EXPECT_EQ(j.at("new").at("blocks_found"), 1);
  ASSERT_EQ(j.at("header_differences").size(), 1u);
  EXPECT_EQ(j.at("header_differences").at(0).at("field"), "model type");
  EXPECT_EQ(j.at("header_differences").at(0).at("old"), "3 (OAK)");
  EXPECT_EQ(j.at("header_differences").at(0).at("new"), "2 (SuperSet)");
  ASSERT_EQ(j.at("ranges").size(), 2u);
  const Json& changed = j.at("ranges").at(0);
  expect_members(changed, {{"type", "number"},
                           {"kind", "string"},
                           {"start", "number"},
                           {"end", "number"},
                           {"differing", "number"},
                           {"old_excerpt", "string"},
                           {"new_excerpt", "string"}});
  EXPECT_EQ(changed.at("kind"), "changed");
  EXPECT_EQ(changed.at("start"), 1);
  EXPECT_EQ(changed.at("end"), 2);
  EXPECT_EQ(changed.at("old_excerpt"), "02");
  EXPECT_EQ(changed.at("new_excerpt"), "07");
  const Json& removed = j.at("ranges").at(1);
  EXPECT_EQ(removed.at("kind"), "only_old");
  EXPECT_EQ(removed.at("start"), 9);
  EXPECT_TRUE(removed.at("new_excerpt").is_null());
  EXPECT_EQ(j.at("same_memory"), false);
}

// map with a second file marks what differs in its lanes.
TEST(TarnpackMap, SecondFileMarksTheDifferences) {
  ScopedTempDir dir;
  write_file(dir / "old.hdf", file_of({plain_block(1, 0, {1, 2, 3}), plain_block(2, 0x40, {4})}));
  write_file(dir / "new.hdf", file_of({plain_block(1, 0, {1, 7, 3}), plain_block(1, 0x80, {5})}));
  const auto r = tarnpack(dir, {"map", "new", "old"});
  EXPECT_EQ(r.out, BANNER + mapped("new.html"));
  EXPECT_EQ(r.exit_code, 0);
  const std::string page = read_text(dir / "new.html");
  EXPECT_EQ(count(page, "<rect class=\"mark changed\" data-start=\"0x000001\" data-end=\"0x000002\""),
            1u);
  EXPECT_EQ(count(page, "<rect class=\"mark added\" data-start=\"0x000080\" data-end=\"0x000081\""),
            1u);
  EXPECT_EQ(count(page, "<rect class=\"mark removed\" data-start=\"0x000040\" data-end=\"0x000041\""),
            1u);
  // The removed range's lane is drawn though this file has no block there.
  EXPECT_EQ(count(page, "class=\"lane-label\""), 2u);
  EXPECT_NE(page.find("<h2>Differences from old.hdf</h2>"), std::string::npos);
}

// The map's JSON file against another file tells what differs in the words
// of diff's: the other file is the old one, this file the new one.
TEST(TarnpackMap, JsonAgainstASecondFileSpeaksAsDiffDoes) {
  ScopedTempDir dir;
  TestHeader other_id;
  other_id.system_id1_high = 0x0001;
  write_file(dir / "old.hdf", file_of({plain_block(1, 0, {1, 2, 3}), plain_block(2, 0x40, {4})}));
  TestBlock flagged = plain_block(1, 0x80, {5});
  flagged.flag = 0x05;  // the packing differs too
  write_file(dir / "new.hdf", file_of({plain_block(1, 0, {1, 7, 3}), flagged}, other_id));
  ASSERT_EQ(tarnpack(dir, {"map", "-j", "new", "old"}).out, BANNER + mapped("new.json"));
  ASSERT_EQ(tarnpack(dir, {"diff", "-j", "old", "new"}).exit_code, 1);
  const Json map = read_json(dir / "new.json");
  const Json diff = read_json(dir / "new.diff.json");
  const std::vector<std::string> names = testsupport::member_names(map);
  ASSERT_GE(names.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(names.end() - 5, names.end()),
            (std::vector<std::string>{"compared_with", "header_differences", "ranges_total",
                                      "ranges", "packing_differences"}));
  EXPECT_EQ(map.at("compared_with"), "old.hdf");
  // The same header and packing differences, member for member.
  EXPECT_EQ(map.at("header_differences"), diff.at("header_differences"));
  EXPECT_EQ(map.at("packing_differences"), diff.at("packing_differences"));
  EXPECT_FALSE(map.at("packing_differences").empty());
  ASSERT_EQ(map.at("header_differences").size(), 1u);
  EXPECT_EQ(map.at("header_differences").at(0).at("field"), "system id 1");
  EXPECT_EQ(map.at("header_differences").at(0).at("old"), "0000.0000");
  EXPECT_EQ(map.at("header_differences").at(0).at("new"), "0001.0000");
  // The same ranges, in the same words: diff's with their excerpts.
  EXPECT_EQ(map.at("ranges_total"), 3);
  EXPECT_EQ(map.at("ranges_total"), diff.at("ranges_total"));
  ASSERT_EQ(map.at("ranges").size(), 3u);
  ASSERT_EQ(diff.at("ranges").size(), 3u);
  const std::vector<std::string> kinds = {"changed", "only_new", "only_old"};
  for (size_t i = 0; i < 3; ++i) {
    const Json& drawn = map.at("ranges").at(i);
    expect_members(drawn, {{"type", "number"},
                           {"kind", "string"},
                           {"start", "number"},
                           {"end", "number"},
                           {"differing", "number"}});
    EXPECT_EQ(drawn.at("kind"), kinds[i]);
    Json listed = diff.at("ranges").at(i);
    listed.erase("old_excerpt");
    listed.erase("new_excerpt");
    EXPECT_EQ(drawn, listed) << i;
  }
}

// map with a second file shows how the packing differs, as diff lists it,
// also where the memory content is the same.
TEST(TarnpackMap, SecondFileShowsThePackingDifferences) {
  ScopedTempDir dir;
  TestBlock flagged = plain_block(1, 0, {1, 2, 3});
  flagged.flag = 0x05;
  write_file(dir / "old.hdf", file_of({plain_block(1, 0, {1, 2, 3})}));
  write_file(dir / "new.hdf", file_of({flagged}));
  const auto diff = tarnpack(dir, {"diff", "old", "new"});
  const size_t from = diff.out.find("Packing: ");
  ASSERT_NE(from, std::string::npos) << diff.out;
  const std::string line = diff.out.substr(from, diff.out.find("\r\n", from) - from);
  const auto r = tarnpack(dir, {"map", "new", "old"});
  EXPECT_EQ(r.exit_code, 0);
  const std::string page = read_text(dir / "new.html");
  EXPECT_NE(page.find("<p>Same memory content.</p><p><strong>The packing differs:</strong></p>"),
            std::string::npos);
  // diff's line "Packing: flags: 0x00 x1 in old.hdf, 0x05 x1 in new.hdf"
  // reads from this file's side on its page.
  EXPECT_EQ(line, "Packing: flags: 0x00 x1 in old.hdf, 0x05 x1 in new.hdf");
  EXPECT_NE(page.find("<ul id=\"packing\"><li>flags: 0x05 x1 here, 0x00 x1 in old.hdf</li></ul>"),
            std::string::npos);
}

// map's and diff's usage text, which follows their command-line errors.
const std::string VIEW_USAGE =
    "\r\nUsage: Tarnpack map [options] filename[.hdf] [other[.hdf]]\r\n"
    "       Tarnpack diff [options] old[.hdf] new[.hdf]\r\n"
    "\nmap            draw the memory map of the hdf in a 'filename.html' page;\r\n"
    "               with a second hdf, mark what differs from it.\r\n"
    "diff           compare what two hdfs put into the receiver's memory.\r\n"
    "\nAvailable options are:\r\n"
    "-j             write JSON instead: 'filename.json' (map), 'new.diff.json' (diff).\r\n"
    "-j -           write the JSON to standard output alone, for a pipe (jq); the\r\n"
    "               banner and the messages then go to standard error.\r\n"
    "-x             map: expand every compressed block as a check, as 'list' does.\r\n"
    "\nExit codes of diff: 0 same memory content, 1 differs, 251 illegal file.\r\n"
    "\n";

// "-j -" writes the JSON to standard output alone, for a pipe: exactly the
// bytes -j writes into its file, and nothing else; the banner and every
// message go to standard error; the exit codes are those of -j, and no file
// is written.
TEST(TarnpackViews, JsonToStandardOutputForAPipe) {
  TestBlock short_next = plain_block(1, 0x30000, {1, 2});
  short_next.next_offset = 4;
  const Bytes damaged = hdf_bytes(TestHeader{}, {plain_block(1, 0, {7}), short_next});
  const Bytes old_file = file_of({plain_block(1, 0, {1, 2, 3}), plain_block(2, 0x40, {4})});
  const Bytes new_file = file_of({plain_block(1, 0, {1, 7, 3}), plain_block(1, 0x80, {5})});
  const std::string differences = "Info: differences (standard output) successfully written!\r\n";
  struct Case {
    const char* what;
    std::vector<std::string> args;      // with "-j -"
    std::vector<std::string> file_args; // the same with -j alone
    const char* json_file;              // what -j alone writes
    std::string err;                    // after the banner
    int status;
  } cases[] = {
      {"diff, files that differ", {"diff", "-j", "-", "old", "new"}, {"diff", "-j", "old", "new"},
       "new.diff.json", differences, 1},
      {"diff, the same file, - first", {"DIFF", "-", "-J", "old", "old.hdf"},
       {"diff", "-j", "old", "old.hdf"}, "old.diff.json", differences, 0},
      {"map", {"map", "new", "-j", "-"}, {"map", "-j", "new"}, "new.json",
       mapped("standard output"), 0},
      {"map -x against another file", {"map", "-x", "-", "-j", "new", "old"},
       {"map", "-x", "-j", "new", "old"}, "new.json", mapped("standard output"), 0},
      {"map of a file that fails its checks", {"map", "-j", "-", "bad"}, {"map", "-j", "bad"},
       "bad.json", mapped_until_failure("standard output") + ILLEGAL, 251},
  };
  for (const Case& c : cases) {
    ScopedTempDir files, piped;
    for (const ScopedTempDir* dir : {&files, &piped}) {
      write_file(*dir / "old.hdf", old_file);
      write_file(*dir / "new.hdf", new_file);
      write_file(*dir / "bad.hdf", damaged);
    }
    const auto to_file = tarnpack(files, c.file_args);
    ASSERT_EQ(to_file.exit_code, c.status) << c.what;
    const auto r = tarnpack(piped, c.args);
    EXPECT_EQ(r.out, read_text(files / c.json_file)) << c.what;
    Json parsed;
    std::string why;
    EXPECT_TRUE(testsupport::parse_json(r.out, parsed, &why)) << c.what << ": " << why;
    EXPECT_EQ(r.err, BANNER + c.err) << c.what;
    EXPECT_EQ(r.exit_code, c.status) << c.what;
    EXPECT_EQ(list_dir(piped.path()), (std::vector<std::string>{"bad.hdf", "new.hdf", "old.hdf"}))
        << c.what;
  }
}

// With "-j -" on the line, standard output stays empty on every failure,
// also a command line that stops before the "-"; "-" without -j is an
// illegal option, told on standard output as ever.
TEST(TarnpackViews, FailuresLeaveThePipeEmpty) {
  const std::string missing =
      "Error: unable to open HDF file (none.hdf). check filename! exiting...\r\n";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string out;  // after the banner, if it goes to standard output
    std::string err;  // after the banner, if it goes to standard error
    bool banner_on_err;
    int status;
  } cases[] = {
      {"diff, a missing file", {"diff", "-j", "-", "old", "none"}, "", missing, true, 254},
      {"map, a missing file", {"map", "-j", "-", "none"}, "", missing, true, 254},
      {"an illegal option before the -",
       {"diff", "-q", "-j", "-", "old", "old"},
       "",
       "Error: illegal command line option (-q), check usage! exiting...\r\n" + VIEW_USAGE,
       true,
       253},
      {"no file name", {"map", "-j", "-"}, "",
       "Error: can't find any filenames in the command line, check usage! exiting...\r\n" +
           VIEW_USAGE,
       true, 252},
      {"- without -j",
       {"map", "-", "old"},
       "Error: illegal command line option (-), check usage! exiting...\r\n" + VIEW_USAGE,
       "",
       false,
       253},
  };
  for (const Case& c : cases) {
    ScopedTempDir dir;
    write_file(dir / "old.hdf", hdftest::example_file());
    const auto r = tarnpack(dir, c.args);
    EXPECT_EQ(r.out, c.banner_on_err ? "" : BANNER + c.out) << c.what;
    EXPECT_EQ(r.err, c.banner_on_err ? BANNER + c.err : "") << c.what;
    EXPECT_EQ(r.exit_code, c.status) << c.what;
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"old.hdf"}) << c.what;
  }
}

}  // namespace
