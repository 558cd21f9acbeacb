// Writes the seed corpus of every fuzz target: small valid and nearly valid
// inputs from which the fuzzers start. Usage: make_seeds <directory>; the
// seeds of target T go to <directory>/T/, one file per seed.
//
// Seeds are generated, never collected from elsewhere: hand-built compressed
// streams with one comment per field, streams made by compress_block from
// generated payloads, and inputs in each target's own input layout.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "codec/codec.h"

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

// Most-significant-bit-first writer for hand-built compressed streams.
struct StreamWriter {
  Bytes bytes;
  uint32_t pending = 0;  // bits not yet stored, in the low `count` bits
  int count = 0;
};

void put_bits(StreamWriter& w, int n, uint32_t value) {
  for (int i = n - 1; i >= 0; --i) {
    w.pending = (w.pending << 1) | ((value >> i) & 1u);
    if (++w.count == 8) {
      w.bytes.push_back(static_cast<uint8_t>(w.pending));
      w.pending = 0;
      w.count = 0;
    }
  }
}

// Pads the last byte with zero bits.
Bytes finish(StreamWriter& w) {
  if (w.count > 0) put_bits(w, 8 - w.count, 0);
  return w.bytes;
}

// A block whose three tables are all in the single-symbol form: every
// literal/length symbol is `symbol`, every distance class is `distance`, and
// neither costs a bit.
void put_single_symbol_block(StreamWriter& w, uint16_t symbol_count, uint32_t symbol,
                             uint32_t distance) {
  put_bits(w, 16, symbol_count);
  put_bits(w, 5, 0);  // length-code lengths: none sent ...
  put_bits(w, 5, 0);  // ... the only length code is 0
  put_bits(w, 9, 0);  // literal/length lengths: none sent ...
  put_bits(w, 9, symbol);  // ... the only symbol
  put_bits(w, 4, 0);  // distance lengths: none sent ...
  put_bits(w, 4, distance);  // ... the only distance class
}

// A block with real code tables: literals 'a' and 'b' with one-bit codes,
// then `text` (made of a and b only) coded with them.
Bytes two_literal_stream(const std::string& text) {
  StreamWriter w;
  put_bits(w, 16, static_cast<uint32_t>(text.size()));
  // Length-code lengths, small-lengths form: 4 lengths 0, 0, 1, 1.
  put_bits(w, 5, 4);
  put_bits(w, 3, 0);  // code 0: unused
  put_bits(w, 3, 0);  // code 1: unused
  put_bits(w, 3, 1);  // code 2 (run of 20+ zero lengths): 1 bit, code "0"
  put_bits(w, 2, 0);  // zero run after the third length: none
  put_bits(w, 3, 1);  // code 3 (length 1): 1 bit, code "1"
  // Literal/length lengths: 99 of them, 'a' (97) and 'b' (98) of length 1.
  put_bits(w, 9, 99);
  put_bits(w, 1, 0);   // length code 2: ...
  put_bits(w, 9, 77);  // ... 77 + 20 = 97 zero lengths
  put_bits(w, 1, 1);   // length code 3: 'a' has length 1
  put_bits(w, 1, 1);   // length code 3: 'b' has length 1
  // Distance lengths: single-symbol form (no match is coded).
  put_bits(w, 4, 0);
  put_bits(w, 4, 0);
  for (char c : text) put_bits(w, 1, c == 'b' ? 1 : 0);  // 'a' is "0", 'b' is "1"
  return finish(w);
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
  uint32_t x = 12345;
  for (size_t i = 0; i < code_like.size(); ++i) {
    // Mostly repeated 4-byte words with some noise, like machine code.
    if (i % 4 == 0) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
    }
    code_like[i] = static_cast<uint8_t>((x % 16 == 0) ? (x >> (8 * (i % 4))) : "\x4e\x75\x20\x3c"[i % 4]);
  }
  out.push_back({"code_like", code_like});
  out.push_back({"seven_bytes", Bytes{1, 1, 1, 1, 1, 1, 1}});
  return out;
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
    StreamWriter w;
    put_single_symbol_block(w, 300, 'A', 0);
    write_seed(t, "single_literal", concat(concat(be16(300), be16(299)), finish(w)));
  }
  {
    StreamWriter w;
    put_single_symbol_block(w, 1, 'x', 0);     // one literal ...
    put_single_symbol_block(w, 40, 509, 0);    // ... then 256-byte matches at distance 1
    write_seed(t, "single_symbol_matches", concat(concat(be16(9000), be16(8193)), finish(w)));
  }
  {
    StreamWriter w;
    put_single_symbol_block(w, 20, 300, 13);   // matches with 12 extra distance bits each
    for (int i = 0; i < 20; ++i) put_bits(w, 12, static_cast<uint32_t>(i * 197));
    write_seed(t, "far_distances", concat(concat(be16(20 * 47), be16(500)), finish(w)));
  }
  write_seed(t, "two_literals", concat(concat(be16(12), be16(5)), two_literal_stream("abbabaaabbba")));
  for (const auto& [name, payload] : sample_payloads()) {
    Bytes compressed(payload.size());
    uint32_t n = compress_block(payload.data(), static_cast<uint32_t>(payload.size()), compressed.data());
    if (n == 0 || payload.size() > 65535) continue;
    compressed.resize(n);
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds <directory>\n");
    return 2;
  }
  g_root = argv[1];
  decompress_block_seeds();
  compress_roundtrip_seeds();
  return g_failures == 0 ? 0 : 1;
}
