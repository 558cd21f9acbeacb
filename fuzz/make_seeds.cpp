// Writes the seed corpus of every fuzz target: small valid and nearly valid
// inputs from which the fuzzers start. Usage: make_seeds <directory>; the
// seeds of target T go to <directory>/T/, one file per seed.
//
// Seeds are generated, never collected from elsewhere: hand-built compressed
// streams with one comment per field, streams made by compress_block from
// generated payloads, and inputs in each target's own input layout.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "codec/block_header.h"
#include "codec/codec.h"
#include "codec/damaged_headers.h"
#include "codec/test_bit_writer.h"
#include "hdf/hdf_test_builder.h"
#include "testsupport/xorshift.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

fs::path g_root;
int g_failures = 0;

void write_seed(const std::string& target, const std::string& name, const Bytes& data) {
  fs::path dir = g_root / target;
  fs::create_directories(dir);
  std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  if (!out) {
    std::fprintf(stderr, "cannot write seed %s/%s\n", target.c_str(), name.c_str());
    ++g_failures;
  }
}

// A block with real code tables: literals 'a' and 'b' with one-bit codes,
// then `text` (made of a and b only) coded with them.
Bytes two_literal_stream(const std::string& text) {
  TestBitWriter w;
  w.put(static_cast<uint32_t>(text.size()), 16);
  // Length-code lengths, small-lengths form: 4 lengths 0, 0, 1, 1.
  w.put(4, 5);
  w.put(0, 3);  // code 0: unused
  w.put(0, 3);  // code 1: unused
  w.put(1, 3);  // code 2 (run of 20+ zero lengths): 1 bit, code "0"
  w.put(0, 2);  // zero run after the third length: none
  w.put(1, 3);  // code 3 (length 1): 1 bit, code "1"
  // Literal/length lengths: 99 of them, 'a' (97) and 'b' (98) of length 1.
  w.put(99, 9);
  w.put(0, 1);   // length code 2: ...
  w.put(77, 9);  // ... 77 + 20 = 97 zero lengths
  w.put(1, 1);   // length code 3: 'a' has length 1
  w.put(1, 1);   // length code 3: 'b' has length 1
  // Distance lengths: single-symbol form (no match is coded).
  w.put(0, 4);
  w.put(0, 4);
  for (char c : text) w.put(c == 'b' ? 1 : 0, 1);  // 'a' is "0", 'b' is "1"
  return w.bytes();
}

// Payloads far from evenly spread, so that the encoder gives rare symbols
// codes longer than the decoder's root tables (12 bits for literals and
// lengths, 8 for distances) and the decoder goes through its subtables.
// Bytes k with the chance 2^-(k+1) alone give the distance table codes of
// 11 bits; mixed with random bytes and copies whose distance class c
// (distances 2^(c-1) to 2^c - 1) has the chance 2^-(c+1), the literal and
// length table gets codes of 13. make_seeds checks both below.
Bytes skewed_payload(bool mixed) {
  testsupport::Xorshift32 rng(2718);
  auto geometric = [&](uint32_t limit) {
    uint32_t k = 0;
    while (k + 1 < limit && (rng.next() & 1) == 0) ++k;
    return k;
  };
  Bytes out;
  while (out.size() < MAX_BLOCK_SIZE - 16) {
    uint32_t what = mixed ? rng.next() % 8 : 0;
    if (what < 5) {
      out.push_back(static_cast<uint8_t>(geometric(20)));
    } else if (what < 7 && out.size() > 16) {
      uint32_t cls = geometric(14);
      uint32_t low = cls == 0 ? 1 : 1u << (cls - 1);
      uint32_t distance = low + rng.next() % low;
      if (distance > out.size()) distance = static_cast<uint32_t>(out.size());
      uint32_t length = 4 + rng.next() % 8;
      for (uint32_t i = 0; i < length; ++i) out.push_back(out[out.size() - distance]);
    } else {
      out.push_back(static_cast<uint8_t>(rng.next()));
    }
  }
  return out;
}

// Generated payloads of several kinds, from short text to inputs longer than
// the encoder's window.
std::vector<std::pair<std::string, Bytes>> sample_payloads() {
  std::vector<std::pair<std::string, Bytes>> out;
  const std::string text =
      "HDF download files update satellite receivers; each block carries a part "
      "of the receiver's memory image together with its memory position. ";
  Bytes prose;
  while (prose.size() < 3000) prose.insert(prose.end(), text.begin(), text.end());
  out.push_back({"prose", prose});
  out.push_back({"zeros", Bytes(1000, 0)});
  Bytes runs;
  for (int i = 0; i < 40; ++i) runs.insert(runs.end(), static_cast<size_t>(7 * i + 3), static_cast<uint8_t>(i));
  out.push_back({"runs", runs});
  Bytes ramp(20000);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<uint8_t>((i / 3) ^ (i >> 9));
  out.push_back({"ramp", ramp});
  Bytes code_like(MAX_BLOCK_SIZE);
  testsupport::Xorshift32 rng(12345);
  uint32_t x = 0;
  for (size_t i = 0; i < code_like.size(); ++i) {
    // Mostly repeated 4-byte words with some noise, like machine code.
    if (i % 4 == 0) x = rng.next();
    code_like[i] = static_cast<uint8_t>((x % 16 == 0) ? (x >> (8 * (i % 4))) : "\x4e\x75\x20\x3c"[i % 4]);
  }
  out.push_back({"code_like", code_like});
  out.push_back({"seven_bytes", Bytes{1, 1, 1, 1, 1, 1, 1}});
  out.push_back({"long_literal_codes", skewed_payload(true)});
  out.push_back({"long_distance_codes", skewed_payload(false)});
  return out;
}

// The longest code of the literal/length and of the distance table of the
// first block of `stream`, or 0 for both when its header cannot be read.
std::pair<uint32_t, uint32_t> longest_codes(const Bytes& stream) {
  BitReader bits;
  InputTail tail;
  bit_reader_start(bits, stream.data(), static_cast<uint32_t>(stream.size()), &tail);
  static BlockTables tables;
  uint32_t count = 0;
  if (read_block_header(bits, tables, &count) != 1) return {0, 0};
  uint32_t symbols = 0, distances = 0;
  for (uint8_t len : tables.symbol_lengths) symbols = std::max<uint32_t>(symbols, len);
  for (uint8_t len : tables.distance_lengths) distances = std::max<uint32_t>(distances, len);
  return {symbols, distances};
}

Bytes be16(uint32_t v) { return Bytes{static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}; }

Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

void decompress_block_seeds() {
  const std::string t = "decompress_block_fuzzer";
  // Layout: expanded length (2), shorter length (2), stream.
  write_seed(t, "empty_stream", concat(be16(100), be16(40)));
  {
    TestBitWriter w;
    put_single_symbol_block_header(w, 300, 'A', 0);
    write_seed(t, "single_literal", concat(concat(be16(300), be16(299)), w.bytes()));
  }
  {
    TestBitWriter w;
    put_single_symbol_block_header(w, 1, 'x', 0);   // one literal ...
    put_single_symbol_block_header(w, 40, 509, 0);  // ... then 256-byte matches at distance 1
    write_seed(t, "single_symbol_matches", concat(concat(be16(9000), be16(8193)), w.bytes()));
  }
  {
    TestBitWriter w;
    put_single_symbol_block_header(w, 20, 300, 13);  // matches with 12 extra distance bits each
    for (int i = 0; i < 20; ++i) w.put(static_cast<uint32_t>(i * 197), 12);
    write_seed(t, "far_distances", concat(concat(be16(20 * 47), be16(500)), w.bytes()));
  }
  write_seed(t, "two_literals", concat(concat(be16(12), be16(5)), two_literal_stream("abbabaaabbba")));
  // Block headers the decoder must refuse, one per way a table can be
  // damaged, so that the fuzzer starts next to each of those checks.
  for (const damaged_headers::DamagedHeader& row : damaged_headers::rows()) {
    Bytes stream = damaged_headers::stream_of(row).bytes();
    stream.insert(stream.end(), 8, 0xA5);
    write_seed(t, std::string("damaged_") + row.name,
               concat(concat(be16(damaged_headers::SYMBOL_COUNT_SENT), be16(50)), stream));
  }
  for (const auto& [name, payload] : sample_payloads()) {
    Bytes compressed(payload.size());
    uint32_t n = compress_block(payload.data(), static_cast<uint32_t>(payload.size()), compressed.data());
    if (n == 0 || payload.size() > 65535) continue;
    compressed.resize(n);
    // The long_* seeds are there for the subtables: make sure they reach them.
    auto [symbols, distances] = longest_codes(compressed);
    if ((name == "long_literal_codes" && symbols <= SYMBOL_TABLE_BITS) ||
        (name == "long_distance_codes" && distances <= SMALL_TABLE_BITS)) {
      std::fprintf(stderr, "seed %s: its longest codes are only %u and %u bits\n", name.c_str(),
                   symbols, distances);
      ++g_failures;
    }
    Bytes seed = concat(be16(static_cast<uint32_t>(payload.size())), be16(static_cast<uint32_t>(payload.size() / 2)));
    write_seed(t, "encoded_" + name, concat(seed, compressed));
  }
}

void compress_roundtrip_seeds() {
  const std::string t = "compress_roundtrip_fuzzer";
  // Mode 0: the payload as it is.
  for (const auto& [name, payload] : sample_payloads()) {
    if (payload.size() > 4000) continue;
    write_seed(t, "plain_" + name, concat(Bytes{0}, payload));
  }
  // Mode 1: a pattern repeated to a length.
  write_seed(t, "tiled_short_period", concat(Bytes{1, 0x80, 0x00}, Bytes{'a', 'b', 'c'}));
  {
    Bytes pattern(300);
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(i * 37 + (i >> 4));
    write_seed(t, "tiled_long_period", concat(Bytes{1, 0xFF, 0xF6}, pattern));  // 65526 bytes
  }
  // Mode 2: runs of (byte, count).
  write_seed(t, "runs", Bytes{2, 'a', 255, 'b', 1, 'c', 100, 0, 0, 'a', 255, 'a', 255});
}

void hdf_reader_seeds() {
  const std::string t = "hdf_reader_fuzzer";
  // Layout: mode byte (bit 0 repairs the header, bit 1 the block
  // checksums, bit 2 reads again on two threads), then the file image.
  auto seed = [&](const std::string& name, const Bytes& image) {
    write_seed(t, name, concat(Bytes{0}, image));
    write_seed(t, name + "_repaired", concat(Bytes{3}, image));
    write_seed(t, name + "_two_threads", concat(Bytes{4}, image));
    // hdf_view_fuzzer: mode byte, the byte that cuts the input in two (128:
    // in the middle), then old and new: here the file twice, and the file
    // against the example file.
    write_seed("hdf_view_fuzzer", name, concat(Bytes{0, 128}, concat(image, image)));
    write_seed("hdf_view_fuzzer", name + "_repaired", concat(Bytes{3, 128}, concat(image, image)));
    const Bytes example = hdftest::example_file();
    const uint8_t cut = static_cast<uint8_t>(256 * image.size() / (image.size() + example.size()) + 1);
    write_seed("hdf_view_fuzzer", name + "_against_example",
               concat(Bytes{0, cut}, concat(image, example)));
    // repack_fuzzer: mode byte (bits as above, bit 2: two encoder
    // threads), edit byte (low bits: none, flip, append, cut; high bits:
    // where), then the file.
    write_seed("repack_fuzzer", name, concat(Bytes{0, 0}, image));
    write_seed("repack_fuzzer", name + "_repaired", concat(Bytes{3, 0}, image));
    write_seed("repack_fuzzer", name + "_one_byte_changed", concat(Bytes{3, 0x81}, image));
    write_seed("repack_fuzzer", name + "_grown_two_threads", concat(Bytes{7, 0xFE}, image));
    write_seed("repack_fuzzer", name + "_cut", concat(Bytes{3, 0x03}, image));
  };
  using hdftest::TestBlock;
  using hdftest::TestHeader;
  seed("example", hdftest::example_file());
  seed("header_only_long", hdftest::hdf_bytes(TestHeader{}, {}));
  TestHeader short_header;
  short_header.header_length = 12;
  short_header.model_type = 1;
  short_header.system_id1_high = 0x0002;
  seed("header_only_short", hdftest::hdf_bytes(short_header, {}));

  // Runs of blocks: type 1 continuing, a type 2 in between, a gap.
  std::vector<TestBlock> runs = {
      hdftest::plain_block(1, 0x0000, Bytes(64, 0x11)),
      hdftest::plain_block(2, 0x8000, Bytes(16, 0x22)),
      hdftest::plain_block(1, 0x0040, Bytes(64, 0x33)),
      hdftest::plain_block(1, 0x2000, Bytes(8, 0x44)),
      hdftest::plain_block(0, 0x0000, Bytes()),
  };
  seed("plain_runs", hdftest::hdf_bytes(TestHeader{}, runs));
  seed("plain_runs_short_header", hdftest::hdf_bytes(short_header, runs));

  // A block whose checksum is wrong is still read.
  TestBlock bad_checksum = hdftest::plain_block(3, 0x10000, Bytes{0xDE, 0xAD, 0xBE, 0xEF});
  bad_checksum.checksum = 0x1234;
  seed("block_checksum_error", hdftest::hdf_bytes(TestHeader{}, {bad_checksum}));

  // Compressed blocks: a hand-built stream with flag 0x80, the same stream
  // with flag 0x00 ("flag ignored": next offset below the block length),
  // and the encoder's output for generated payloads.
  TestBitWriter w;
  put_single_symbol_block_header(w, 200, 'Z', 0);
  const Bytes single = w.bytes();
  TestBlock compressed = hdftest::plain_block(1, 0x400, single);
  compressed.flag = 0x80;
  compressed.block_length = 200;
  TestBlock flag_ignored = compressed;
  flag_ignored.flag = 0x00;
  flag_ignored.memory_position = 0x4C8;
  seed("single_symbol_blocks", hdftest::hdf_bytes(TestHeader{}, {compressed, flag_ignored}));

  std::vector<TestBlock> encoded;
  uint32_t position = 0;
  for (const auto& [name, payload] : sample_payloads()) {
    if (payload.size() > MAX_BLOCK_SIZE) continue;
    Bytes out(payload.size());
    uint32_t n = compress_block(payload.data(), static_cast<uint32_t>(payload.size()), out.data());
    if (n == 0) continue;
    out.resize(n);
    TestBlock b = hdftest::plain_block(3, position, out);
    b.flag = 0x80;
    b.block_length = static_cast<uint16_t>(payload.size());
    encoded.push_back(b);
    position += static_cast<uint32_t>(payload.size());
    seed("encoded_" + name, hdftest::hdf_bytes(TestHeader{}, {b}));
  }
  if (!encoded.empty()) seed("encoded_all", hdftest::hdf_bytes(TestHeader{}, encoded));

  // Blocks of one match reaching 1 byte back, into the block before.
  TestBitWriter m;
  put_single_symbol_block_header(m, 1, 256 + 100 - 3, 0);
  TestBlock reach_back = hdftest::plain_block(3, 0, m.bytes());
  reach_back.flag = 0x80;
  reach_back.block_length = 100;
  std::vector<TestBlock> reaching = encoded;
  for (size_t i = reaching.size(); i > 0; --i) reaching.insert(reaching.begin() + i, reach_back);
  seed("reach_back", hdftest::hdf_bytes(TestHeader{}, reaching));
}

// One segment record of the Quiltor fuzz input: kind, offset from the base,
// size, first content byte.
Bytes segment_record(uint8_t kind, uint16_t offset, uint16_t size, uint8_t first) {
  return Bytes{kind, static_cast<uint8_t>(offset >> 8), static_cast<uint8_t>(offset),
               static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size), first};
}

void quiltor_seeds() {
  const std::string t = "quiltor_fuzzer";
  // Layout: base selector, set-up bits, then segment records (kind 0 is a
  // well-formed %08X.bin segment).
  const uint8_t BASE_93 = 0, BASE_0 = 1, BASE_TOP = 2;
  const uint8_t BIN = 0, STAR_93 = 1, STAR = 2, STAR_DOT_STAR = 3;
  const uint8_t OUTPUT_EXISTS = 4, OUTPUT_IN_MISSING_DIR = 8, ONE_ARGUMENT = 16;
  auto seed = [&](const std::string& name, uint8_t base, uint8_t setup, std::vector<Bytes> records) {
    Bytes b{base, setup};
    for (const auto& r : records) b = concat(b, r);
    write_seed(t, name, b);
  };
  seed("one_segment", BASE_93, BIN, {segment_record(0, 0, 16, 1)});
  seed("gap", BASE_93, STAR_93, {segment_record(0, 0, 16, 1), segment_record(0, 0x20, 16, 2)});
  seed("touching", BASE_93, BIN, {segment_record(0, 0, 16, 1), segment_record(0, 0x10, 16, 2)});
  seed("overlapping", BASE_93, BIN | OUTPUT_EXISTS,
       {segment_record(0, 0, 32, 0x11), segment_record(0, 0x10, 32, 0x22)});
  seed("two_inside_one", BASE_93, BIN,
       {segment_record(0, 0, 256, 0), segment_record(0, 0x10, 16, 1), segment_record(0, 0x20, 16, 2)});
  seed("empty_at_zero", BASE_0, BIN, {segment_record(0, 0, 0, 0)});
  seed("empty_at_top", BASE_TOP, BIN, {segment_record(0, 0xFFFF, 0, 0)});
  seed("empty_elsewhere", BASE_93, BIN, {segment_record(0, 0x40, 0, 0)});
  seed("past_top", BASE_TOP, BIN, {segment_record(0, 0xFFF0, 0x100, 3)});
  seed("dat_without_bin", BASE_93, STAR_DOT_STAR, {segment_record(0, 0, 16, 1), segment_record(5, 0x100, 8, 2)});
  seed("not_hexadecimal", BASE_93, BIN, {segment_record(0, 0, 16, 1), segment_record(8, 0, 4, 2)});
  seed("lower_case", BASE_93, BIN, {segment_record(3, 0xABC0, 16, 1), segment_record(0, 0xAB00, 16, 2)});
  seed("directory", BASE_93, STAR, {segment_record(4, 0x10, 0, 0), segment_record(0, 0, 16, 1)});
  seed("short_and_long_names", BASE_93, BIN,
       {segment_record(6, 0x10, 4, 1), segment_record(7, 0x20, 4, 2), segment_record(9, 0x30, 4, 3)});
  seed("output_in_missing_dir", BASE_93, BIN | OUTPUT_IN_MISSING_DIR, {segment_record(0, 0, 16, 1)});
  seed("output_matches_pattern", BASE_93, STAR | OUTPUT_EXISTS, {segment_record(0, 0, 16, 1)});
  seed("one_argument", BASE_93, ONE_ARGUMENT, {segment_record(0, 0, 16, 1)});
  seed("no_segments", BASE_93, BIN, {});
}

void tarnpack_args_seeds() {
  const std::string t = "tarnpack_args_fuzzer";
  // Layout: the arguments after the program name, separated by zero bytes.
  const std::vector<std::pair<std::string, std::vector<std::string>>> lines = {
      {"list", {"l", "fw"}},
      {"unpack_selection", {"unpack", "fw.hdf", "-t=1#20000,2"}},
      {"pack_everything", {"p", "-m=1", "-id=1234", "-f=7", "-t=1,2", "-f=*", "-s=4096", "-t=3", "new"}},
      {"compress_ids", {"COMPRESS", "-m=2", "-id1=1234.abcd", "-id2=FFFF.0001", "x.bin"}},
      {"too_few", {"l"}},
      {"unknown_word", {"unp", "fw"}},
      {"illegal_option", {"p", "-f=256", "fw"}},
      {"no_file_name", {"c", "-t=1"}},
      {"empty_list_item", {"p", "-t=1,,2", "fw"}},
      {"ignored_options", {"l", "-m=9", "-f=abc", "-tx", "fw", "other"}},
      {"id_without_dot", {"p", "-m=1", "-id1=1234", "fw"}},
      {"dash_alone", {"l", "-", "fw"}},
      {"settings_after_the_last_item", {"c", "-s=100", "-t=1", "-F=7", "new", "-s=*"}},
      {"long_name", {"l", std::string(200, 'n')}},
  };
  for (const auto& [name, args] : lines) {
    Bytes b;
    for (size_t i = 0; i < args.size(); ++i) {
      if (i > 0) b.push_back(0);
      b.insert(b.end(), args[i].begin(), args[i].end());
    }
    write_seed(t, name, b);
  }
  {
    // A -t list of 101 items.
    std::string list = "-t=1";
    for (int i = 2; i <= 101; ++i) list += "," + std::to_string(i);
    Bytes b{'p', 0};
    b.insert(b.end(), list.begin(), list.end());
    b.insert(b.end(), {0, 'f', 'w'});
    write_seed(t, "hundred_and_one_items", b);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds <directory>\n");
    return 2;
  }
  g_root = argv[1];
  decompress_block_seeds();
  compress_roundtrip_seeds();
  quiltor_seeds();
  tarnpack_args_seeds();
  hdf_reader_seeds();
  return g_failures == 0 ? 0 : 1;
}
