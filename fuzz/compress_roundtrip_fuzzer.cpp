// Fuzzes the block encoder: whatever the payload, compress_block writes
// nothing past `length` bytes of its output, and a nonzero result expands
// back into exactly the payload.
//
// Input: one mode byte, then a description of the payload:
//   mode % 3 == 0: the rest of the input is the payload as it is;
//   mode % 3 == 1: 2 bytes length n (big-endian), then a pattern that is
//                  repeated to n bytes (long inputs with many matches, window
//                  slides, matches of every distance up to the pattern size);
//                  n is taken modulo 256 times the pattern's size plus one,
//                  so a pattern is repeated at most 256 times: enough for the
//                  longest matches, and a tiny input never costs a full
//                  block's encoding;
//   mode % 3 == 2: pairs of (byte, count) expanded to runs (long matches
//                  with distance value 0, runs cut at the end of the input).
// The payload and the output each sit in a heap block of exactly their
// size, so AddressSanitizer reports any read past the payload and any write
// past the output limit.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "codec/codec.h"
#include "fuzz/fuzz_input.h"

namespace {

std::vector<uint8_t> make_payload(FuzzInput in) {
  uint8_t mode = take_u8(in);
  std::vector<uint8_t> payload;
  if (mode % 3 == 0) {
    payload.assign(in.data, in.data + in.size);
  } else if (mode % 3 == 1) {
    size_t n = take_u16(in);
    if (in.size == 0) return payload;
    n %= std::min<size_t>(65535, 256 * in.size) + 1;
    payload.resize(n);
    for (size_t done = 0; done < n; done += in.size) {
      std::memcpy(payload.data() + done, in.data, std::min(in.size, n - done));
    }
  } else {
    while (in.size > 0 && payload.size() < 65535) {
      uint8_t value = take_u8(in);
      size_t count = static_cast<size_t>(take_u8(in)) * 4 + 1;
      payload.insert(payload.end(), count, value);
    }
  }
  return payload;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> payload = make_payload(FuzzInput{data, size});
  uint32_t length = static_cast<uint32_t>(payload.size());

  // The payload in a block of its own exact size (a vector may hold more).
  std::unique_ptr<uint8_t[]> source(new uint8_t[length]);
  if (length > 0) std::memcpy(source.get(), payload.data(), length);

  std::unique_ptr<uint8_t[]> compressed(new uint8_t[length]);
  uint32_t n = compress_block(source.get(), length, compressed.get());
  FUZZ_CHECK(n <= length, "compress_block stays within `length` output bytes");
  if (n == 0) return 0;

  // The stream in a block of exactly n bytes, so that a decoder reading past
  // the stream is caught as well.
  std::unique_ptr<uint8_t[]> stream(new uint8_t[n]);
  std::memcpy(stream.get(), compressed.get(), n);
  std::unique_ptr<uint8_t[]> expanded(new uint8_t[length]);
  FUZZ_CHECK(decompress_block(stream.get(), n, expanded.get(), length) == 1,
             "a compressed payload decodes");
  FUZZ_CHECK(std::memcmp(expanded.get(), source.get(), length) == 0,
             "a compressed payload expands back into exactly the payload");
  return 0;
}
