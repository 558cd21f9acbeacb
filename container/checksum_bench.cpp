// Throughput of the two checks over buffers of firmware-like sizes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "container/checksum.h"

namespace {

// Fills n bytes from a xorshift generator with a fixed seed, so every run checksums the same data;
// each byte is the low 8 bits of the state.
std::vector<uint8_t> make_input(size_t n) {
  std::vector<uint8_t> v(n);
  uint32_t x = 2463534242u;
  for (auto& b : v) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<uint8_t>(x);
  }
  return v;
}

void BM_Crc32(benchmark::State& state) {
  auto data = make_input(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    // The check keeps its register in shared module state, so it is reset each pass to checksum
    // the buffer afresh rather than continue the last result.
    crc32_set(0);
    benchmark::DoNotOptimize(crc32_update(data.data(), static_cast<uint32_t>(data.size())));
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_Crc16(benchmark::State& state) {
  auto data = make_input(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    crc16_set(0);
    benchmark::DoNotOptimize(crc16_update(data.data(), static_cast<uint32_t>(data.size())));
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// One table lookup per byte in an inline loop, for comparison with the
// eight-byte passes.
void BM_Crc16ByteLoop(benchmark::State& state) {
  auto data = make_input(static_cast<size_t>(state.range(0)));
  // The plain byte table for the same reflected polynomial as the CRC-16 check, built at run time.
  uint16_t table[256];
  for (uint32_t i = 0; i < 256; ++i) {
    uint16_t r = static_cast<uint16_t>(i);
    for (int b = 0; b < 8; ++b) r = static_cast<uint16_t>((r & 1) ? (r >> 1) ^ 0xA001u : r >> 1);
    table[i] = r;
  }
  for (auto _ : state) {
    // Starting from 0 matches BM_Crc16 after crc16_set(0), so both loops compute the same value.
    uint16_t r = 0;
    for (uint8_t b : data) r = static_cast<uint16_t>(table[(r ^ b) & 0xFF] ^ (r >> 8));
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// 32758 = 8 × 4094 + 6 runs the eight-byte passes and then a six-byte tail; 4 << 20 is a multiple
// of eight and leaves no tail.
BENCHMARK(BM_Crc32)->Arg(32758)->Arg(4 << 20);
BENCHMARK(BM_Crc16)->Arg(32758)->Arg(4 << 20);
BENCHMARK(BM_Crc16ByteLoop)->Arg(32758)->Arg(4 << 20);

}  // namespace
