// Fuzzes the block decoder alone with an untrusted compressed stream and an
// untrusted expanded length.
//
// Input: 2 bytes expanded length (big-endian, 0..65535), 2 bytes choosing a
// shorter length, then the compressed stream. Every output buffer is a heap
// block of exactly the length asked for, and the stream ends exactly where
// the fuzz input ends, so AddressSanitizer reports any write past an output
// and any read past the input.
//
// Besides staying inside its buffers, the decoder must produce a prefix of
// its own output when asked for fewer bytes: it decodes the stream in order
// and stops once enough bytes exist, wherever its 8192-byte runs end. And
// the fast decoder must agree with the plain reference loop in result,
// output and the window it leaves behind; after a failed call only the
// 8192-byte runs finished before the failure count (the fast decoder
// expands in place, so the bytes after them are unspecified).
#include <cstdint>
#include <cstring>
#include <memory>

#include "codec/codec.h"
#include "codec/decoder_internal.h"
#include "fuzz/fuzz_input.h"

namespace {

// The decoder as an empty stream leaves it: its window all zero and its
// tables in the single-symbol form (an empty stream decodes as a block of
// single-symbol tables that yields 0x00 bytes, and 8192 of them fill the
// whole window). Made once by such a call; every decode below starts from a
// copy of it, which costs a copy instead of a decode of 8192 bytes.
const DecoderContext& clean_decoder() {
  static const DecoderContext clean = [] {
    static uint8_t window_sized[8192];
    static const uint8_t no_input = 0;
    FUZZ_CHECK(decompress_block(&no_input, 0, window_sized, sizeof window_sized) == 1,
               "an empty stream expands to zero bytes");
    return default_decoder;
  }();
  return clean;
}

void reset_decoder() { default_decoder = clean_decoder(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in{data, size};
  uint32_t full_length = take_u16(in);
  uint32_t short_length = take_u16(in) % (full_length + 1);
  uint32_t input_length = static_cast<uint32_t>(in.size);

  reset_decoder();
  std::unique_ptr<uint8_t[]> full(new uint8_t[full_length]);
  std::memset(full.get(), 0xEE, full_length);
  int full_result = decompress_block(in.data, input_length, full.get(), full_length);
  FUZZ_CHECK(full_result == 0 || full_result == 1, "decompress_block returns 1 or 0");
  uint8_t window_after_fast[WINDOW_SIZE];
  std::memcpy(window_after_fast, default_window, WINDOW_SIZE);
  const bool fast_reached_back = default_decoder.reached_back;

  // The reference decodes the same stream into a buffer of another fill
  // (0x11 against the fast decoder's 0xEE), so after a success a byte that
  // either of them left unwritten differs. After a failure it runs once more
  // over a third fill: the bytes it wrote are the prefix where both of its
  // outputs agree.
  reset_decoder();
  std::unique_ptr<uint8_t[]> reference(new uint8_t[full_length]);
  std::memset(reference.get(), 0x11, full_length);
  int reference_result = decompress_block_reference(in.data, input_length, reference.get(), full_length);
  uint32_t finished = full_length;
  if (reference_result == 0) {
    reset_decoder();
    std::unique_ptr<uint8_t[]> again(new uint8_t[full_length]);
    std::memset(again.get(), 0xEE, full_length);
    FUZZ_CHECK(decompress_block_reference(in.data, input_length, again.get(), full_length) == 0,
               "the reference fails alike on a second run");
    finished = 0;
    while (finished < full_length && again.get()[finished] == reference.get()[finished]) ++finished;
  }
  FUZZ_CHECK(reference_result == full_result, "the fast decoder gives the reference result");
  FUZZ_CHECK(finished % WINDOW_SIZE == 0 || finished == full_length,
             "a failed reference call writes whole runs");
  FUZZ_CHECK(finished == 0 || std::memcmp(full.get(), reference.get(), finished) == 0,
             "the fast decoder writes the reference output");
  FUZZ_CHECK(std::memcmp(window_after_fast, default_window, WINDOW_SIZE) == 0,
             "the fast decoder leaves the reference window");
  FUZZ_CHECK(full_result == 0 || fast_reached_back == default_decoder.reached_back,
             "both decoders tell alike whether a match reached before the call");

  reset_decoder();
  std::unique_ptr<uint8_t[]> part(new uint8_t[short_length]);
  int short_result = decompress_block(in.data, input_length, part.get(), short_length);
  FUZZ_CHECK(short_result == 0 || short_result == 1, "decompress_block returns 1 or 0");

  if (full_result == 1) {
    FUZZ_CHECK(short_result == 1, "a stream that expands to n bytes expands to fewer");
    FUZZ_CHECK(short_length == 0 || std::memcmp(full.get(), part.get(), short_length) == 0,
               "a shorter expansion is a prefix of the longer one");
  }
  return 0;
}
