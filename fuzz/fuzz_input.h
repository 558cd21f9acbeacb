// Helpers shared by the fuzz targets: taking fields off the front of a fuzz
// input, and a check that ends the run so that the fuzzer keeps the input.
#ifndef FUZZ_FUZZ_INPUT_H_
#define FUZZ_FUZZ_INPUT_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// The unread rest of one fuzz input. Reading past its end yields zeros, so a
// short input still describes a complete case.
struct FuzzInput {
  const uint8_t* data;
  size_t size;
};

inline uint8_t take_u8(FuzzInput& in) {
  if (in.size == 0) return 0;
  uint8_t v = in.data[0];
  ++in.data;
  --in.size;
  return v;
}

// Big-endian, like every field of the HDF format.
inline uint16_t take_u16(FuzzInput& in) {
  uint16_t high = take_u8(in);
  return static_cast<uint16_t>((high << 8) | take_u8(in));
}

// A property that must hold for every input. On failure the message goes to
// standard error and the process aborts: libFuzzer then saves the input, and
// the replay driver fails its test.
#define FUZZ_CHECK(cond, what)                                            \
  do {                                                                    \
    if (!(cond)) {                                                        \
      std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", (what),     \
                   __FILE__, __LINE__);                                   \
      std::abort();                                                       \
    }                                                                     \
  } while (0)

#endif  // FUZZ_FUZZ_INPUT_H_
