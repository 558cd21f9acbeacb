// Throughput of the block codec on HDF-block-sized pieces (32758 bytes).
//
//   codec_bench [--corpus=DIR] [benchmark flags]
//
// With --corpus=DIR the inputs are DIR/fw.bin, DIR/text.bin and
// DIR/random.bin (the benchmark corpus); every 32758-byte piece of each is
// used and compressed once. The decoders run over all the different pieces
// in turn: decoding one stream again and again would teach the branch
// predictor that stream and show a speed that real use never sees. Without
// it, generated firmware-like and random data stand in. Before timing, every
// piece is compressed and expanded once and compared with its source; a
// mismatch stops the benchmark with an error instead of a figure. The plain
// reference decoder is timed on the same pieces for comparison.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "codec/codec.h"
#include "codec/decoder_internal.h"
#include "testsupport/xorshift.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t PIECE_SIZE = MAX_BLOCK_SIZE;
constexpr size_t PIECE_STRIDE = 1;         // every piece of a corpus file
constexpr size_t GENERATED_SIZE = 4 << 20;  // stand-in inputs without a corpus

struct Piece {
  Bytes plain;
  Bytes packed;  // empty when the piece does not compress
};

struct InputSet {
  std::string name;
  std::vector<Piece> pieces;
  size_t plain_bytes = 0;
  size_t packed_plain_bytes = 0;  // plain bytes of the pieces that compress
  std::string error;              // set when the round trip failed
};

std::vector<InputSet>& input_sets() {
  static std::vector<InputSet> sets;
  return sets;
}

// Firmware-like stand-in: stretches of instruction-like bytes drawn from a
// small set of recurring patterns, text, 0xFF padding and zero fill.
Bytes generated_firmware(size_t size) {
  Bytes out;
  out.reserve(size);
  testsupport::Xorshift32 rng(0x1234567u);
  static const char* const WORDS[] = {"error ", "block ", "tuner ", "channel ",
                                      "%s: ", "0x%08x ", "init\n", "frequency "};
  while (out.size() < size) {
    uint32_t kind = rng.next() % 8;
    size_t run = 64 + rng.next() % 2048;
    for (size_t i = 0; i < run && out.size() < size; ++i) {
      switch (kind) {
        case 0:
          out.push_back(0xFF);
          break;
        case 1:
          out.push_back(0x00);
          break;
        case 2: {
          const char* w = WORDS[rng.next() % 8];
          for (; *w && out.size() < size; ++w) out.push_back(static_cast<uint8_t>(*w));
          break;
        }
        default: {
          // Opcode-ish: a few frequent bytes, then an operand.
          static const uint8_t OPS[] = {0x8B, 0x89, 0xE8, 0x83, 0x24, 0x45, 0x0F, 0xC3};
          out.push_back(OPS[rng.next() % 8]);
          if (out.size() < size) out.push_back(static_cast<uint8_t>(rng.next() % 24));
          break;
        }
      }
    }
  }
  return out;
}

Bytes generated_random(size_t size) {
  Bytes out(size);
  testsupport::Xorshift32 rng(0xC0FFEEu);
  for (auto& b : out) b = rng.next_byte();
  return out;
}

bool read_whole(const std::string& path, Bytes& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// Cuts `data` into pieces (every `stride`-th one), compresses each and checks
// that it expands back to its source.
InputSet make_set(const std::string& name, const Bytes& data, size_t stride) {
  InputSet set;
  set.name = name;
  Bytes packed(COMPRESS_OUTPUT_SIZE);
  Bytes expanded(PIECE_SIZE);
  size_t index = 0;
  for (size_t off = 0; off < data.size(); off += PIECE_SIZE, ++index) {
    if (index % stride != 0) continue;
    size_t n = std::min(PIECE_SIZE, data.size() - off);
    Piece p;
    p.plain.assign(data.begin() + static_cast<std::ptrdiff_t>(off),
                   data.begin() + static_cast<std::ptrdiff_t>(off + n));
    uint32_t size = compress_block(p.plain.data(), static_cast<uint32_t>(n), packed.data());
    if (size != 0) {
      p.packed.assign(packed.begin(), packed.begin() + size);
      if (decompress_block(p.packed.data(), size, expanded.data(),
                           static_cast<uint32_t>(n)) != 1 ||
          std::memcmp(expanded.data(), p.plain.data(), n) != 0) {
        set.error = "round trip failed at piece " + std::to_string(index);
      }
      set.packed_plain_bytes += n;
    }
    set.plain_bytes += n;
    set.pieces.push_back(std::move(p));
  }
  return set;
}

void bm_compress(benchmark::State& state, const InputSet* set) {
  if (!set->error.empty()) {
    state.SkipWithError(set->error.c_str());
    return;
  }
  Bytes out(COMPRESS_OUTPUT_SIZE);
  size_t packed_total = 0;
  for (auto _ : state) {
    packed_total = 0;
    for (const Piece& p : set->pieces) {
      packed_total += compress_block(p.plain.data(), static_cast<uint32_t>(p.plain.size()),
                                     out.data());
    }
    benchmark::DoNotOptimize(packed_total);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(set->plain_bytes));
  // Compressed size over input size (pieces that do not compress count 0).
  char label[40];
  std::snprintf(label, sizeof label, "ratio %.3f",
                set->plain_bytes ? static_cast<double>(packed_total) /
                                       static_cast<double>(set->plain_bytes)
                                 : 0.0);
  state.SetLabel(label);
}

using DecodeFunction = int (*)(const uint8_t*, uint32_t, uint8_t*, uint32_t);

void bm_decode_with(benchmark::State& state, const InputSet* set, DecodeFunction decode) {
  if (!set->error.empty()) {
    state.SkipWithError(set->error.c_str());
    return;
  }
  if (set->packed_plain_bytes == 0) {
    state.SkipWithError("no piece of this set compresses");
    return;
  }
  Bytes out(PIECE_SIZE);
  for (auto _ : state) {
    for (const Piece& p : set->pieces) {
      if (p.packed.empty()) continue;
      int ok = decode(p.packed.data(), static_cast<uint32_t>(p.packed.size()), out.data(),
                      static_cast<uint32_t>(p.plain.size()));
      benchmark::DoNotOptimize(ok);
    }
    benchmark::ClobberMemory();
  }
  // Expanded bytes produced per second.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(set->packed_plain_bytes));
}

void bm_decompress(benchmark::State& state, const InputSet* set) {
  bm_decode_with(state, set, decompress_block);
}

// The plain one-symbol-at-a-time loop that the fast path is checked against.
void bm_decompress_reference(benchmark::State& state, const InputSet* set) {
  bm_decode_with(state, set, decompress_block_reference);
}

// --- Two decoders at once -------------------------------------------------
//
// The pieces of a set as one sequence of blocks, decoded in order (as the
// reader does) or speculatively on two threads: each thread decodes every
// other block on its own decoder as if the block stood alone, and the blocks
// are then taken in order (a block whose matches reached back before its
// start is decoded again then, with the window the order leaves), as Tarnpack
// l and u do. Streams of this encoder never reach back before their block,
// but the check and the taking are timed all the same.

struct Sequence {
  std::vector<const Piece*> blocks;  // the pieces that compress
  size_t plain_bytes = 0;
  std::string error;
};

Sequence sequence_of(const InputSet& set) {
  Sequence q;
  q.error = set.error;
  for (const Piece& p : set.pieces) {
    if (p.packed.empty()) continue;
    q.blocks.push_back(&p);
    q.plain_bytes += p.plain.size();
  }
  return q;
}

// Decodes the whole sequence into `outs` on two threads, each block ahead on
// its own context, then takes them in order; returns the number of blocks
// decoded again in order, or -1 when a block fails.
int decode_speculatively(const Sequence& q, std::vector<Bytes>& outs, DecoderContext** decoders) {
  const size_t n = q.blocks.size();
  std::vector<char> alone(n, 0);
  auto lane = [&](size_t first, DecoderContext* d) {
    for (size_t i = first; i < n; i += 2) {
      const Piece& p = *q.blocks[i];
      alone[i] = static_cast<char>(decompress_block_ahead(
          d, p.packed.data(), static_cast<uint32_t>(p.packed.size()), outs[i].data(),
          static_cast<uint32_t>(p.plain.size())));
    }
  };
  std::thread other(lane, 1, decoders[1]);
  lane(0, decoders[0]);
  other.join();
  int redone = 0;
  std::memset(default_window, 0, WINDOW_SIZE);
  for (size_t i = 0; i < n; ++i) {
    const Piece& p = *q.blocks[i];
    if (alone[i]) {
      decompress_block_taken(outs[i].data(), static_cast<uint32_t>(p.plain.size()));
      continue;
    }
    ++redone;
    if (!decompress_block(p.packed.data(), static_cast<uint32_t>(p.packed.size()),
                          outs[i].data(), static_cast<uint32_t>(p.plain.size()))) {
      return -1;
    }
  }
  return redone;
}

void bm_decode_sequence_in_order(benchmark::State& state, const InputSet* set) {
  const Sequence q = sequence_of(*set);
  if (!q.error.empty()) return state.SkipWithError(q.error.c_str());
  std::vector<Bytes> outs;
  for (const Piece* p : q.blocks) outs.emplace_back(p->plain.size());
  std::unique_ptr<DecoderContext> d(new DecoderContext());
  for (auto _ : state) {
    std::memset(d->window, 0, WINDOW_SIZE);
    for (size_t i = 0; i < q.blocks.size(); ++i) {
      const Piece& p = *q.blocks[i];
      int ok = decompress_block_with(*d, p.packed.data(), static_cast<uint32_t>(p.packed.size()),
                                     outs[i].data(), static_cast<uint32_t>(p.plain.size()));
      benchmark::DoNotOptimize(ok);
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(q.plain_bytes));
}

void bm_decode_sequence_two_threads(benchmark::State& state, const InputSet* set) {
  const Sequence q = sequence_of(*set);
  if (!q.error.empty()) return state.SkipWithError(q.error.c_str());
  std::vector<Bytes> outs;
  for (const Piece* p : q.blocks) outs.emplace_back(p->plain.size());
  using Context = std::unique_ptr<DecoderContext, void (*)(DecoderContext*)>;
  Context first(decoder_context_create(), decoder_context_destroy);
  Context second(decoder_context_create(), decoder_context_destroy);
  if (!first || !second) return state.SkipWithError("no memory for the decoders");
  DecoderContext* decoders[2] = {first.get(), second.get()};
  // Checked once before timing: every block as the sequential order gives it.
  if (decode_speculatively(q, outs, decoders) < 0) {
    return state.SkipWithError("a block failed to decode");
  }
  for (size_t i = 0; i < q.blocks.size(); ++i) {
    if (outs[i] != q.blocks[i]->plain) return state.SkipWithError("speculative output differs");
  }
  int redone = 0;
  for (auto _ : state) {
    redone = decode_speculatively(q, outs, decoders);
    benchmark::ClobberMemory();
  }
  state.counters["redone_blocks"] = redone;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(q.plain_bytes));
}

}  // namespace

int main(int argc, char** argv) {
  std::string corpus;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--corpus=", 9) == 0) {
      corpus = argv[i] + 9;
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  auto& sets = input_sets();
  if (!corpus.empty()) {
    for (const char* name : {"fw", "text", "random"}) {
      Bytes data;
      if (!read_whole(corpus + "/" + name + ".bin", data)) {
        std::fprintf(stderr, "cannot read %s/%s.bin\n", corpus.c_str(), name);
        return 1;
      }
      sets.push_back(make_set(name, data, PIECE_STRIDE));
    }
  } else {
    sets.push_back(make_set("generated_fw", generated_firmware(GENERATED_SIZE), 1));
    sets.push_back(make_set("generated_random", generated_random(GENERATED_SIZE), 1));
  }
  for (const InputSet& set : sets) {
    benchmark::RegisterBenchmark(("compress_block/" + set.name).c_str(), bm_compress, &set)
        ->Unit(benchmark::kMillisecond);
    // Random data does not compress, so there is nothing to expand.
    if (set.packed_plain_bytes == 0 && set.error.empty()) continue;
    benchmark::RegisterBenchmark(("decompress_block/" + set.name).c_str(), bm_decompress,
                                 &set)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("decompress_reference/" + set.name).c_str(),
                                 bm_decompress_reference, &set)
        ->Unit(benchmark::kMillisecond);
    // Wall time: the point of two threads is the time the caller waits.
    benchmark::RegisterBenchmark(("sequence_in_order/" + set.name).c_str(),
                                 bm_decode_sequence_in_order, &set)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("sequence_two_threads/" + set.name).c_str(),
                                 bm_decode_sequence_two_threads, &set)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
