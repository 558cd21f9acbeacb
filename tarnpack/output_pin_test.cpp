// Pins the bytes that Tarnpack writes for a fixed multi-megabyte input.
//
// The HDF files that compress and pack make from the input below were taken
// once, and their CRC-32s and lengths are recorded here. Speed work on the
// encoder, the decoder, the checksums or the container code must leave every
// byte of them unchanged; any change to the bytes written fails this test.
// Unpack of the compressed file must give the input back exactly.
//
// The generator (testsupport::Xorshift32 and the seed below) is part of the
// pin: changing it changes the recorded values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tarnpack/tarnpack_test_support.h"
#include "testsupport/test_support.h"
#include "testsupport/xorshift.h"

namespace {

using namespace tarnpacktest;
using testsupport::Bytes;
using testsupport::read_file;
using testsupport::ScopedTempDir;
using testsupport::write_file;

constexpr size_t PIN_INPUT_SIZE = 3 * 1024 * 1024 + 12345;

// A firmware-like image: instruction-like stretches built from a small
// vocabulary of 4-byte words with varying operands, 0xFF and 0x00 padding,
// text, short random stretches, and repeats of earlier stretches at near and
// far distances (so matches of every length and distance class occur, and
// matches that cross the 8192-byte window slide).
Bytes firmware_like_image(size_t size) {
  testsupport::Xorshift32 rng(0x5EEDF00Du);
  uint8_t vocabulary[64][4];
  for (auto& word : vocabulary)
    for (auto& b : word) b = static_cast<uint8_t>(rng.next() >> 24);
  static const char* const WORDS[] = {
      "tuner",  "channel", "frequency", "symbol rate", "polarisation", "error",
      "update", "flash",   "sector",    "erase",       "write",        "verify",
      "boot",   "loader",  "checksum",  "version",     "0x%08X",       "%s: %d\r\n"};
  Bytes out;
  out.reserve(size);
  while (out.size() < size) {
    uint32_t kind = rng.below(16);
    if (kind <= 5) {  // code
      uint32_t count = 16 + rng.below(600);
      for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* w = vocabulary[rng.below(kind < 3 ? 16 : 64)];
        out.insert(out.end(), w, w + 4);
        if (rng.below(4) == 0) out.push_back(static_cast<uint8_t>(rng.below(32)));
      }
    } else if (kind <= 7) {  // erased flash
      out.insert(out.end(), 100 + rng.below(4000), 0xFF);
    } else if (kind == 8) {  // cleared memory
      out.insert(out.end(), 100 + rng.below(2000), 0x00);
    } else if (kind <= 11) {  // text
      uint32_t count = 8 + rng.below(200);
      for (uint32_t i = 0; i < count; ++i) {
        std::string w = WORDS[rng.below(sizeof WORDS / sizeof WORDS[0])];
        out.insert(out.end(), w.begin(), w.end());
        out.push_back(rng.below(8) == 0 ? '\n' : ' ');
      }
    } else if (kind == 12) {  // incompressible bytes
      uint32_t count = 16 + rng.below(400);
      for (uint32_t i = 0; i < count; ++i) out.push_back(static_cast<uint8_t>(rng.next() >> 24));
    } else if (out.size() > 16) {  // an earlier stretch again
      size_t distance = 1 + rng.below(static_cast<uint32_t>(std::min<size_t>(out.size(), 12000)));
      size_t length = 10 + rng.below(600);
      size_t from = out.size() - distance;
      for (size_t i = 0; i < length; ++i) out.push_back(out[from + i]);
    }
  }
  out.resize(size);
  return out;
}

struct PinnedFile {
  const char* command;
  uint32_t crc32;
  size_t length;
};

// Recorded from the first encoder and container code, before any speed work.
constexpr PinnedFile PINNED_COMPRESS = {"c", 0x5F05E1BBu, 730194};
constexpr PinnedFile PINNED_PACK = {"p", 0xBC7F2107u, 3159257};

TEST(OutputPin, GeneratedImageIsStable) {
  // Guards the generator itself: if this fails, the pins below mean nothing.
  Bytes image = firmware_like_image(PIN_INPUT_SIZE);
  ASSERT_EQ(image.size(), PIN_INPUT_SIZE);
  EXPECT_EQ(pin_crc32(image), 0x4C6EA0F0u);
}

TEST(OutputPin, CompressAndPackWriteThePinnedBytes) {
  Bytes image = firmware_like_image(PIN_INPUT_SIZE);
  for (const PinnedFile& pin : {PINNED_COMPRESS, PINNED_PACK}) {
    SCOPED_TRACE(pin.command);
    ScopedTempDir dir;
    write_file(dir / "hdfbin-1-000000.raw", image);
    auto r = tarnpack(dir, {pin.command, "pin"});
    ASSERT_EQ(r.out, BANNER + CREATED);
    ASSERT_EQ(r.exit_code, 0);
    Bytes hdf = read_file(dir / "pin.hdf");
    EXPECT_EQ(hdf.size(), pin.length);
    EXPECT_EQ(pin_crc32(hdf), pin.crc32);
  }
}

TEST(OutputPin, UnpackOfTheCompressedFileGivesTheImageBack) {
  Bytes image = firmware_like_image(PIN_INPUT_SIZE);
  ScopedTempDir packed;
  write_file(packed / "hdfbin-1-000000.raw", image);
  ASSERT_EQ(tarnpack(packed, {"c", "pin"}).exit_code, 0);

  ScopedTempDir unpacked;
  write_file(unpacked / "pin.hdf", read_file(packed / "pin.hdf"));
  auto r = tarnpack(unpacked, {"u", "pin"});
  ASSERT_EQ(r.out, BANNER + UNPACKED);
  ASSERT_EQ(r.exit_code, 0);
  Bytes back = read_file(unpacked / "hdfbin-1-000000.raw");
  ASSERT_EQ(back.size(), image.size());
  EXPECT_TRUE(back == image);
}

}  // namespace
