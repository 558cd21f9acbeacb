// The seeded pseudo-random generator of the tests, the fuzz seeds and the
// benchmarks: xorshift on 32 bits with the shifts 13, 17 and 5. Its sequence
// for a seed never changes: pinned outputs (tarnpack/output_pin_test.cpp)
// and the recorded benchmark inputs are made from it. Header only, so that
// programs without GoogleTest (make_seeds, the benchmarks) use it too.
#ifndef TESTSUPPORT_XORSHIFT_H_
#define TESTSUPPORT_XORSHIFT_H_

#include <cstdint>

namespace testsupport {

class Xorshift32 {
 public:
  // A state of 0 would stay 0 for ever; seed 0 starts from a fixed odd value.
  explicit Xorshift32(uint32_t seed) : x_(seed != 0 ? seed : 0x9E3779B9u) {}

  // The next state, all 32 bits (its top bits are the most random).
  uint32_t next() {
    x_ ^= x_ << 13;
    x_ ^= x_ >> 17;
    x_ ^= x_ << 5;
    return x_;
  }
  // A number below `n` (0 when `n` is 0).
  uint32_t below(uint32_t n) { return n == 0 ? 0 : next() % n; }
  // True in about `percent` of 100 calls.
  bool chance(uint32_t percent) { return below(100) < percent; }
  // A byte from the top bits of the next state.
  uint8_t next_byte() { return static_cast<uint8_t>(next() >> 24); }

 private:
  uint32_t x_;
};

}  // namespace testsupport

#endif  // TESTSUPPORT_XORSHIFT_H_
