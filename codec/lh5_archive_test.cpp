// The decoder against an independent encoder: LZH archives made by the
// `jlha` archiver (Debian jlha-utils) with the -lh5- method, whose member
// data is exactly a compressed block payload.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <filesystem>
#include <string>
#include <vector>

#include "codec/codec.h"
#include "codec/decoder_internal.h"
#include "testsupport/test_support.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

uint32_t get_u16_le(const Bytes& b, size_t at) {
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8;
}
uint32_t get_u32_le(const Bytes& b, size_t at) {
  return get_u16_le(b, at) | get_u16_le(b, at + 2) << 16;
}

struct LzhMember {
  std::string method;    // "-lh5-", "-lh0-", ...
  uint32_t original_size = 0;
  Bytes data;            // the compressed data, headers removed
};

// Reads the first member of an LZH archive (header levels 0, 1 and 2).
// Returns false, with a failure recorded, if the archive is malformed.
bool read_first_member(const Bytes& a, LzhMember* m) {
  if (a.size() < 24) {
    ADD_FAILURE() << "archive too short";
    return false;
  }
  const uint32_t level = a[20];
  m->method.assign(a.begin() + 2, a.begin() + 7);
  uint32_t packed = get_u32_le(a, 7);
  m->original_size = get_u32_le(a, 11);
  size_t data_start = 0;
  if (level == 0 || level == 1) {
    // Byte 0: size of the base header after its first two bytes.
    data_start = 2 + a[0];
    if (level == 1) {
      // Extended headers follow, each starting with its 16-bit size; the
      // last two bytes of the base header give the first one's size. Their
      // bytes count towards the packed size.
      uint32_t next = get_u16_le(a, data_start - 2);
      while (next != 0) {
        if (data_start + next > a.size() || next < 3 || packed < next) {
          ADD_FAILURE() << "bad extended header";
          return false;
        }
        packed -= next;
        data_start += next;
        next = get_u16_le(a, data_start - 2);
      }
    }
  } else if (level == 2) {
    data_start = get_u16_le(a, 0);  // the whole header, extended ones included
  } else {
    ADD_FAILURE() << "header level " << level;
    return false;
  }
  if (data_start + packed > a.size()) {
    ADD_FAILURE() << "member data runs past the archive";
    return false;
  }
  m->data.assign(a.begin() + data_start, a.begin() + data_start + packed);
  return true;
}

// Decodes a member from an exact-size heap copy, so reading past its end
// is caught by the address sanitizer.
Bytes decode_member(const LzhMember& m, int* result) {
  Bytes input(m.data);
  Bytes out(m.original_size, 0xEE);
  *result = decompress_block(input.empty() ? nullptr : input.data(),
                             static_cast<uint32_t>(input.size()),
                             out.empty() ? nullptr : out.data(), m.original_size);
  return out;
}

const fs::path FIXTURES = fs::path(CODEC_TESTDATA_DIR) / "lh5";

// Made by make_lh5_fixtures.py in the test data folder.
const char* const FIXTURE_NAMES[] = {
    "zeros_8192",  "zeros_8193",  "zeros_32758",   "text_600",
    "text_8192",   "text_8193",   "text_32758",    "code_16384",
    "code_32758",  "skewed_8193", "skewed_32758",  "nibbles_32758",
    "far_32758",   "mixed_20000", "mixed_32758",
};

LzhMember fixture_member(const std::string& name) {
  LzhMember m;
  EXPECT_TRUE(read_first_member(testsupport::read_file(FIXTURES / (name + ".lzh")), &m))
      << name;
  EXPECT_EQ(m.method, "-lh5-") << name;
  return m;
}

TEST(Lh5Archives, DecodesMembersMadeByAnIndependentArchiver) {
  for (const char* name : FIXTURE_NAMES) {
    const Bytes original = testsupport::read_file(FIXTURES / (std::string(name) + ".bin"));
    LzhMember m = fixture_member(name);
    ASSERT_EQ(m.original_size, original.size()) << name;
    int result = 0;
    Bytes out = decode_member(m, &result);
    EXPECT_EQ(result, 1) << name;
    EXPECT_TRUE(out == original) << name << ": decoded bytes differ";
  }
}

TEST(Lh5Archives, SkewedDataUsesCodesLongerThanTheLookupWidth) {
  // Guards the fixture's purpose: the literal/length table of its first
  // block holds codes that are decoded through tree nodes. Decoding only the
  // start of the member leaves that block's table in place.
  const std::string name = "skewed_32758";
  const Bytes original = testsupport::read_file(FIXTURES / (name + ".bin"));
  const LzhMember m = fixture_member(name);
  Bytes out(1000);
  ASSERT_EQ(decompress_block(m.data.data(), static_cast<uint32_t>(m.data.size()),
                             out.data(), 1000), 1);
  EXPECT_TRUE(std::equal(out.begin(), out.end(), original.begin()));
  uint32_t longest = 0;
  for (uint8_t len : default_decoder.tables.symbol_lengths) longest = std::max<uint32_t>(longest, len);
  EXPECT_GT(longest, SYMBOL_TABLE_BITS);
}

TEST(Lh5Archives, EveryTruncationDecodesWithinItsInput) {
  // A stream cut short reads as if zero bits followed it. Decoding the cut
  // stream with 0xFF bytes lying behind it must therefore give exactly what
  // the cut stream followed by real zero bytes gives: any byte fetched past
  // the given length would change the result. A damaged stream may copy
  // from before the start of the call, so both decodes start from the same
  // window content.
  const LzhMember m = fixture_member("text_8193");
  const uint32_t n = m.original_size;
  for (size_t cut = 0; cut < m.data.size(); ++cut) {
    Bytes guarded(m.data.begin(), m.data.begin() + cut);
    guarded.insert(guarded.end(), 64, 0xFF);
    Bytes out_guarded(n, 0xEE);
    std::fill(std::begin(default_window), std::end(default_window), 0x5A);
    const int r_guarded = decompress_block(guarded.data(), static_cast<uint32_t>(cut),
                                           out_guarded.data(), n);

    Bytes zero_filled(m.data.begin(), m.data.begin() + cut);
    zero_filled.resize(cut + 40000, 0x00);
    Bytes out_zero(n, 0xEE);
    std::fill(std::begin(default_window), std::end(default_window), 0x5A);
    const int r_zero = decompress_block(zero_filled.data(),
                                        static_cast<uint32_t>(zero_filled.size()),
                                        out_zero.data(), n);
    ASSERT_EQ(r_guarded, r_zero) << "cut at " << cut;
    ASSERT_TRUE(out_guarded == out_zero) << "cut at " << cut;
  }
}

TEST(Lh5Archives, DamagedStreamsStayWithinTheirBuffers) {
  // Seeded byte changes all over a valid stream. Whatever the result, the
  // decoder must write no byte past the output (guard bytes behind it stay
  // as they are) and fetch no byte past the input (as above, 0xFF bytes
  // behind the input must make no difference to real zero bytes there).
  const LzhMember m = fixture_member("mixed_20000");
  const uint32_t n = m.original_size;
  const uint32_t size = static_cast<uint32_t>(m.data.size());
  const Bytes noise = testsupport::random_bytes(3 * 400, 99);
  for (size_t i = 0; i < 400; ++i) {
    Bytes damaged = m.data;
    // Most changes land in the first block's header, where the tables are.
    const uint32_t at = (noise[3 * i] | noise[3 * i + 1] << 8) % (i % 2 ? size : 120);
    damaged[at] ^= static_cast<uint8_t>(noise[3 * i + 2] | 1);
    const uint32_t cut = i % 3 == 0 ? at + 1 : size;

    Bytes guarded(damaged.begin(), damaged.begin() + cut);
    guarded.insert(guarded.end(), 64, 0xFF);
    Bytes out_guarded(n + 64, 0xEE);
    std::fill(std::begin(default_window), std::end(default_window), 0x5A);
    const int r_guarded = decompress_block(guarded.data(), cut, out_guarded.data(), n);

    Bytes zero_filled(damaged.begin(), damaged.begin() + cut);
    zero_filled.resize(cut + 80000, 0x00);
    Bytes out_zero(n + 64, 0xEE);
    std::fill(std::begin(default_window), std::end(default_window), 0x5A);
    const int r_zero = decompress_block(zero_filled.data(),
                                        static_cast<uint32_t>(zero_filled.size()),
                                        out_zero.data(), n);
    ASSERT_EQ(r_guarded, r_zero) << "change " << i;
    ASSERT_TRUE(out_guarded == out_zero) << "change " << i;
    ASSERT_EQ(Bytes(out_guarded.begin() + n, out_guarded.end()), Bytes(64, 0xEE))
        << "change " << i << ": written past the output";
  }
}

// The archiver, found on the search path like a shell would.
fs::path find_jlha() {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    fs::path candidate = fs::path(dirs.substr(start, end - start)) / "jlha";
    if (!candidate.parent_path().empty() && fs::exists(candidate)) return candidate;
    start = end + 1;
  }
  return {};
}

TEST(Lh5Archives, DecodesArchivesMadeAtTestTime) {
  if (!testsupport::host_programs_runnable()) GTEST_SKIP() << "jlha cannot run on this system";
  const fs::path jlha = find_jlha();
  ASSERT_FALSE(jlha.empty()) << "jlha not found: install jlha-utils (scripts/install-deps.sh test)";
  testsupport::ScopedTempDir dir;
  // Seeded inputs that compress: random bytes on a small alphabet with
  // repeated stretches, across the run sizes around the window.
  for (uint32_t size : {3000u, 8192u, 8193u, 16385u, 32758u}) {
    Bytes data = testsupport::random_bytes(size, size);
    for (size_t i = 0; i < data.size(); ++i) {
      data[i] &= 0x1F;
      if (i >= 1000 && (i / 700) % 3 == 0) data[i] = data[i - 997];
    }
    const std::string name = "in" + std::to_string(size);
    testsupport::write_file(dir / (name + ".bin"), data);
    const auto run = testsupport::run_program(
        jlha, {"c" + std::to_string(size % 3) + "o5q", name + ".lzh", name + ".bin"},
        dir.path());
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    LzhMember m;
    ASSERT_TRUE(read_first_member(testsupport::read_file(dir / (name + ".lzh")), &m));
    ASSERT_EQ(m.method, "-lh5-") << size;
    ASSERT_EQ(m.original_size, size);
    int result = 0;
    Bytes out = decode_member(m, &result);
    EXPECT_EQ(result, 1) << size;
    EXPECT_TRUE(out == data) << size << ": decoded bytes differ";
  }
}

}  // namespace
