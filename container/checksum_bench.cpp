// Throughput of the two checks over buffers of firmware-like sizes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "container/checksum.h"

namespace {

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

// One table lookup per byte, for comparison with the eight-byte passes.
void BM_Crc16ByteLoop(benchmark::State& state) {
  auto data = make_input(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    crc16_set(0);
    uint16_t r = 0;
    for (uint8_t b : data) r = crc16_update_u8(b);
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_Crc32)->Arg(32758)->Arg(4 << 20);
BENCHMARK(BM_Crc16)->Arg(32758)->Arg(4 << 20);
BENCHMARK(BM_Crc16ByteLoop)->Arg(32758)->Arg(4 << 20);

}  // namespace
