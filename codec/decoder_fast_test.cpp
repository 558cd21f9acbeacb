// The fast decoder against the plain reference loop: for the same sequence of
// calls, both must give the same result, the same output bytes and leave the
// same window behind for the next call.
//
// Streams come from a generator that writes random but well-formed blocks:
// random complete prefix codes (up to 16 bits), single-symbol tables, zero
// runs of every length code, symbol counts of 0, literals and matches of
// every length and distance class, matches that reach back before the start
// of the call into earlier calls' bytes, requested lengths shorter or longer
// than the stream, truncated streams, and streams with flipped bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "codec/codec.h"
#include "codec/decoder_internal.h"
#include "codec/sample_data.h"
#include "codec/test_bit_writer.h"
#include "testsupport/xorshift.h"

namespace {

using Bytes = std::vector<uint8_t>;

using Rng = testsupport::Xorshift32;

// Code lengths of a random complete prefix code over `used` symbols of an
// alphabet of `n` (2 <= used.size()), no code longer than 16 bits: leaves of
// a random binary tree, dealt out to the used symbols.
std::vector<uint8_t> random_complete_lengths(Rng& rng, uint32_t n,
                                             const std::vector<uint32_t>& used) {
  std::vector<uint8_t> depths = {0};
  while (depths.size() < used.size()) {
    // Split a random leaf that is not yet 16 deep; skewed towards the last
    // ones so that long codes occur too.
    size_t pick = rng.chance(50) ? depths.size() - 1 - rng.below(std::min<size_t>(depths.size(), 3))
                                 : rng.below(static_cast<uint32_t>(depths.size()));
    while (depths[pick] >= 16) pick = (pick + 1) % depths.size();
    uint8_t d = static_cast<uint8_t>(depths[pick] + 1);
    depths[pick] = d;
    depths.push_back(d);
  }
  for (size_t i = depths.size(); i > 1; --i) std::swap(depths[i - 1], depths[rng.below(static_cast<uint32_t>(i))]);
  std::vector<uint8_t> lengths(n, 0);
  for (size_t i = 0; i < used.size(); ++i) lengths[used[i]] = depths[i];
  return lengths;
}

// A code for an alphabet: either the single-symbol form or a complete code.
struct Code {
  bool single = false;
  bool empty = false;   // sent as a list of zero lengths: no code at all
  uint32_t symbol = 0;  // single form
  std::vector<uint8_t> lengths;
  std::vector<uint32_t> codes;
};

Code make_code(Rng& rng, uint32_t n, std::vector<uint32_t> used) {
  std::sort(used.begin(), used.end());
  used.erase(std::unique(used.begin(), used.end()), used.end());
  Code c;
  if (used.empty()) used.push_back(rng.below(n));
  if (used.size() == 1 && rng.chance(70)) {
    c.single = true;
    c.symbol = used[0];
    c.lengths.assign(n, 0);
    c.codes.assign(n, 0);
    return c;
  }
  if (used.size() == 1) {
    // A complete code needs two symbols: add one that is never sent.
    uint32_t other = (used[0] + 1 + rng.below(n - 1)) % n;
    used.push_back(other);
  }
  c.lengths = random_complete_lengths(rng, n, used);
  c.codes = canonical_codes(c.lengths);
  return c;
}

void put_symbol(TestBitWriter& w, const Code& c, uint32_t sym) {
  if (!c.single && !c.empty) w.put(c.codes[sym], c.lengths[sym]);
}

// Small-lengths form (length-code and distance lengths).
void put_small_code(Rng& rng, TestBitWriter& w, const Code& c, uint32_t n, uint32_t width,
                    bool zero_run) {
  if (c.single) {
    w.put(0, width).put(c.symbol, width);
    return;
  }
  if (c.empty) {
    const uint32_t k = 1 + rng.below(n);
    w.put(k, width);
    for (uint32_t i = 0; i < k;) {
      w.put_small_length(0);
      ++i;
      if (zero_run && i == 3) w.put(0, 2);
    }
    return;
  }
  uint32_t k = n;
  while (k > 0 && c.lengths[k - 1] == 0) --k;
  if (k < n && rng.chance(20)) k += 1 + rng.below(n - k);  // explicit trailing zeros
  w.put(k, width);
  uint32_t i = 0;
  while (i < k) {
    w.put_small_length(c.lengths[i++]);
    if (zero_run && i == 3) {
      uint32_t zeros = 0;
      while (zeros < 3 && i + zeros < n && c.lengths[i + zeros] == 0) ++zeros;
      uint32_t z = rng.below(zeros + 1);
      w.put(z, 2);
      i += z;
    }
  }
}

// Literal/length lengths, sent with the length-code alphabet.
void put_symbol_lengths(Rng& rng, TestBitWriter& w, const Code& lit) {
  // First choose the length codes, then the code that sends them.
  std::vector<std::pair<uint32_t, uint32_t>> items;  // length code, extra value
  uint32_t k = SYMBOL_COUNT;
  while (k > 0 && lit.lengths[k - 1] == 0) --k;
  uint32_t i = 0;
  while (i < k) {
    if (lit.lengths[i] != 0) {
      items.push_back({lit.lengths[i] + 2u, 0});
      ++i;
      continue;
    }
    uint32_t run = 0;
    while (i + run < k && lit.lengths[i + run] == 0) ++run;
    uint32_t take = 1 + rng.below(run);
    if (take >= 20 && rng.chance(70)) {
      take = std::min(take, 531u);
      items.push_back({2, take - 20});
    } else if (take >= 3 && rng.chance(70)) {
      take = std::min(take, 18u);
      items.push_back({1, take - 3});
    } else {
      take = 1;
      items.push_back({0, 0});
    }
    i += take;
  }
  std::vector<uint32_t> used;
  for (auto& it : items) used.push_back(it.first);
  Code lc = make_code(rng, LENGTH_CODE_COUNT, used);
  put_small_code(rng, w, lc, LENGTH_CODE_COUNT, 5, true);
  w.put(k, 9);
  for (auto& it : items) {
    put_symbol(w, lc, it.first);
    if (it.first == 1) w.put(it.second, 4);
    if (it.first == 2) w.put(it.second, 9);
  }
}

uint32_t bit_length(uint32_t v) {
  uint32_t n = 0;
  while (v) {
    ++n;
    v >>= 1;
  }
  return n;
}

struct Token {
  uint32_t symbol;    // literal byte or 256 + length - 3
  uint32_t distance;  // value, 0 to 8191
};

// Appends one block of random tokens; returns the bytes it expands to.
uint32_t put_random_block(Rng& rng, TestBitWriter& w, uint32_t tokens) {
  std::vector<Token> list;
  uint32_t produced = 0;
  const uint32_t match_percent = rng.below(80);
  const uint32_t literal_range = 1 + rng.below(256);
  const uint32_t length_range = 1 + rng.below(254);
  for (uint32_t t = 0; t < tokens; ++t) {
    if (rng.chance(match_percent)) {
      uint32_t len = 3 + rng.below(length_range);
      uint32_t cls = rng.below(14);
      uint32_t dist = cls == 0 ? 0 : (1u << (cls - 1)) + rng.below(1u << (cls - 1));
      list.push_back({256 + len - 3, dist});
      produced += len;
    } else {
      list.push_back({rng.below(literal_range), 0});
      produced += 1;
    }
  }
  std::vector<uint32_t> lit_used, dist_used;
  for (auto& t : list) {
    lit_used.push_back(t.symbol);
    if (t.symbol >= 256) dist_used.push_back(bit_length(t.distance));
  }
  Code lit = make_code(rng, SYMBOL_COUNT, lit_used);
  Code dist = make_code(rng, DISTANCE_CLASS_COUNT, dist_used);
  // Zero lengths only: fine for a block of literals, a failure at the first
  // match of any other block.
  if ((dist_used.empty() && rng.chance(40)) || rng.chance(2)) {
    dist = Code();
    dist.empty = true;
  }
  const bool lit_empty = rng.chance(1);

  // A symbol count of 0 keeps this block's codes for the rest of the call.
  w.put(rng.chance(3) ? 0 : tokens, 16);
  if (lit_empty) {
    w.put(0, 5).put(0, 5);  // every length code is 0: one zero length
    w.put(1 + rng.below(SYMBOL_COUNT), 9);
  } else if (lit.single) {
    w.put(0, 5).put(rng.below(LENGTH_CODE_COUNT), 5);
    w.put(0, 9).put(lit.symbol, 9);
  } else {
    put_symbol_lengths(rng, w, lit);
  }
  put_small_code(rng, w, dist, DISTANCE_CLASS_COUNT, 4, false);
  for (auto& t : list) {
    put_symbol(w, lit, t.symbol);
    if (t.symbol >= 256) {
      uint32_t cls = bit_length(t.distance);
      put_symbol(w, dist, cls);
      if (cls > 1) w.put(t.distance & ((1u << (cls - 1)) - 1), cls - 1);
    }
  }
  return produced;
}

struct Stream {
  Bytes bytes;
  uint32_t output_length;
};

Stream random_stream(Rng& rng) {
  TestBitWriter w;
  uint32_t produced = 0;
  const uint32_t blocks = 1 + rng.below(3);
  for (uint32_t b = 0; b < blocks; ++b) {
    produced += put_random_block(rng, w, 1 + rng.below(rng.chance(20) ? 3000 : 200));
  }
  Stream s{w.bytes(), produced};
  // Ask for fewer bytes (stopping inside a block or match) or more (the
  // decoder then reads on into padding, garbage or nothing).
  if (rng.chance(30)) s.output_length = rng.below(produced + 1);
  if (rng.chance(20)) s.output_length = produced + rng.below(3 * WINDOW_SIZE);
  if (rng.chance(15)) {
    for (uint32_t i = rng.below(64); i > 0; --i) s.bytes.push_back(static_cast<uint8_t>(rng.next()));
  }
  if (rng.chance(15) && !s.bytes.empty()) s.bytes.resize(rng.below(static_cast<uint32_t>(s.bytes.size())));
  if (rng.chance(15) && !s.bytes.empty()) {
    for (uint32_t i = 1 + rng.below(4); i > 0; --i) {
      s.bytes[rng.below(static_cast<uint32_t>(s.bytes.size()))] ^= static_cast<uint8_t>(1u << rng.below(8));
    }
  }
  return s;
}

// Runs one call through both decoders from the same window and compares.
// On success the outputs must be equal byte for byte. When a block header
// cannot be decoded, only the runs finished before it count: the reference
// writes nothing else, while the fast path may leave bytes of the unfinished
// run behind it (the caller discards the output then). The fast path writes
// into a buffer with guard bytes on both sides, which must stay untouched.
void expect_same_call(const Stream& s, uint32_t round) {
  constexpr uint32_t GUARD = 64;
  uint8_t before[WINDOW_SIZE];
  std::memcpy(before, default_window, WINDOW_SIZE);
  // Exact-size input copies so that a read past the end is caught by the
  // address sanitizer.
  Bytes in1(s.bytes), in2(s.bytes);
  // The reference runs twice, over two different fills, from the same
  // window: the bytes it wrote are the prefix where both outputs agree.
  Bytes out1(s.output_length, 0xA5), out1b(s.output_length, 0x5A);
  int r1 = decompress_block_reference(in1.data(), static_cast<uint32_t>(in1.size()), out1.data(),
                                      s.output_length);
  std::memcpy(default_window, before, WINDOW_SIZE);
  decompress_block_reference(in1.data(), static_cast<uint32_t>(in1.size()), out1b.data(),
                             s.output_length);
  uint8_t after_reference[WINDOW_SIZE];
  std::memcpy(after_reference, default_window, WINDOW_SIZE);
  const bool reference_reached_back = default_decoder.reached_back;
  uint32_t finished = 0;
  while (finished < s.output_length && out1[finished] == out1b[finished]) ++finished;
  if (r1) {
    ASSERT_EQ(finished, s.output_length) << "round " << round;
  } else {
    ASSERT_EQ(finished % WINDOW_SIZE, 0u) << "round " << round;
  }

  Bytes guarded(GUARD + s.output_length + GUARD, 0xC3);
  uint8_t* const out2 = guarded.data() + GUARD;
  std::memcpy(default_window, before, WINDOW_SIZE);
  int r2 = decompress_block(in2.data(), static_cast<uint32_t>(in2.size()), out2, s.output_length);
  ASSERT_EQ(r1, r2) << "round " << round;
  // Both tell alike whether a match needed an earlier call's bytes.
  if (r1 == 1) {
    ASSERT_EQ(default_decoder.reached_back, reference_reached_back) << "round " << round;
  }
  ASSERT_TRUE(std::equal(out1.begin(), out1.begin() + finished, out2))
      << "round " << round << ", output of " << s.output_length << " bytes differs";
  for (uint32_t i = 0; i < GUARD; ++i) {
    ASSERT_EQ(guarded[i], 0xC3) << "round " << round << ": written before the output";
    ASSERT_EQ(guarded[GUARD + s.output_length + i], 0xC3)
        << "round " << round << ": written past the output";
  }
  ASSERT_EQ(0, std::memcmp(after_reference, default_window, WINDOW_SIZE))
      << "round " << round << ": window left behind differs";
}

TEST(DecoderFastPath, MatchesReferenceOnRandomWellFormedStreams) {
  Rng rng(0x9E3779B9u);
  int failures = 0, successes = 0;
  for (uint32_t round = 0; round < 1500; ++round) {
    Stream s = random_stream(rng);
    expect_same_call(s, round);
    if (HasFatalFailure()) return;
    // Count outcomes through the reference's window-independent result.
    uint8_t saved[WINDOW_SIZE];
    std::memcpy(saved, default_window, WINDOW_SIZE);
    Bytes out(s.output_length);
    (decompress_block_reference(s.bytes.data(), static_cast<uint32_t>(s.bytes.size()),
                                out.data(), s.output_length)
         ? successes
         : failures)++;
    std::memcpy(default_window, saved, WINDOW_SIZE);
  }
  // The generator must exercise both outcomes for the comparison to mean
  // anything.
  EXPECT_GT(successes, 500);
  EXPECT_GT(failures, 10);
}

// The fast loop runs as many passes as surely fit before the end of the
// block, of the output and of the input, and then hands over to the checked
// step: blocks of one to six symbols (odd and even counts left), and one
// stream decoded to every output length and cut at every input length.
TEST(DecoderFastPath, MatchesReferenceWhereverTheFastLoopStops) {
  Rng rng(0x5EED1u);
  for (uint32_t round = 0; round < 300; ++round) {
    TestBitWriter w;
    uint32_t produced = 0;
    for (uint32_t b = 40 + rng.below(200); b > 0; --b) {
      produced += put_random_block(rng, w, 1 + rng.below(6));
    }
    expect_same_call({w.bytes(), produced}, round);
    if (HasFatalFailure()) return;
  }

  // Literals and matches of many lengths and distances.
  const Bytes plain = sample_data::mixed(3000, 7);
  Bytes packed(plain.size());
  const uint32_t n = compress_block(plain.data(), static_cast<uint32_t>(plain.size()), packed.data());
  ASSERT_GT(n, 0u);
  packed.resize(n);
  for (uint32_t length = 0; length <= plain.size(); ++length) {
    expect_same_call({packed, length}, length);
    if (HasFatalFailure()) return;
  }
  for (uint32_t cut = 0; cut < n; ++cut) {
    expect_same_call({Bytes(packed.begin(), packed.begin() + cut),
                      static_cast<uint32_t>(plain.size())},
                     cut);
    if (HasFatalFailure()) return;
  }
}

TEST(DecoderFastPath, MatchesReferenceOnRandomBytes) {
  Rng rng(12345);
  for (uint32_t round = 0; round < 2000; ++round) {
    Stream s;
    s.bytes.resize(rng.below(200));
    for (auto& b : s.bytes) b = rng.next_byte();
    s.output_length = rng.below(20000);
    expect_same_call(s, round);
    if (HasFatalFailure()) return;
  }
}

TEST(DecoderFastPath, MatchReachingBeforeTheCallReadsTheEarlierCallsBytes) {
  // First call: 10000 bytes 0..255 repeating, so the window ends with a
  // known pattern (the last run is 1808 bytes long; above it, the first
  // run's bytes remain).
  TestBitWriter w;
  std::vector<uint32_t> all(256);
  for (uint32_t i = 0; i < 256; ++i) all[i] = i;
  Bytes expect_first(10000);
  for (uint32_t i = 0; i < 10000; ++i) expect_first[i] = static_cast<uint8_t>(i);
  {
    // One block: literal code of 8 bits for every byte value.
    w.put(10000, 16);
    // Length codes: only code 10 (length 8) is used: single-symbol form.
    w.put(0, 5).put(10, 5);
    w.put(256, 9);  // 256 lengths, each sent as length code 10 with no bits
    w.put(0, 4).put(0, 4);  // distances: single symbol 0
    for (uint32_t i = 0; i < 10000; ++i) w.put(i & 0xFF, 8);
  }
  Bytes first = w.bytes();
  Bytes out(10000);
  ASSERT_EQ(decompress_block(first.data(), static_cast<uint32_t>(first.size()), out.data(), 10000), 1);
  ASSERT_TRUE(out == expect_first);
  // Literals only: nothing of an earlier call was needed.
  EXPECT_FALSE(default_decoder.reached_back);

  // Second call: a match of 200 bytes with distance value 8191 (8192 bytes
  // back) at the very start reads window indices 0..199, which hold bytes
  // of the first call's last run; a second with value 5000 reads from index
  // 3391 on, where bytes of the first call's first run remain.
  TestBitWriter m;
  m.put(2, 16);
  m.put(0, 5).put(0, 5);                  // length codes unused
  m.put(0, 9).put(256 + 200 - 3, 9);      // only symbol: match of 200
  m.put(0, 4).put(13, 4);                 // only distance class: 13
  m.put(8191 - 4096, 12);                 // value 8191
  m.put(5000 - 4096, 12);                 // value 5000
  Bytes second = m.bytes();
  for (int pass = 0; pass < 2; ++pass) {
    // Same window before each decoder.
    uint8_t saved[WINDOW_SIZE];
    std::memcpy(saved, default_window, WINDOW_SIZE);
    Bytes got(400);
    int r = pass == 0 ? decompress_block(second.data(), static_cast<uint32_t>(second.size()),
                                         got.data(), 400)
                      : decompress_block_reference(second.data(),
                                                   static_cast<uint32_t>(second.size()),
                                                   got.data(), 400);
    ASSERT_EQ(r, 1);
    // The caller learns that this call needed the bytes of earlier calls.
    EXPECT_TRUE(default_decoder.reached_back) << "pass " << pass;
    for (uint32_t i = 0; i < 200; ++i) {
      // Window index i: in the last run (bytes 8192..9999 at indices 0..1807).
      ASSERT_EQ(got[i], static_cast<uint8_t>(8192 + i)) << "pass " << pass << " byte " << i;
    }
    for (uint32_t i = 0; i < 200; ++i) {
      // Position 200 + i, 5001 back: index (200 + i - 5001) mod 8192.
      uint32_t index = (200 + i + WINDOW_SIZE - 5001) % WINDOW_SIZE;
      uint8_t want = index < 1808 ? static_cast<uint8_t>(8192 + index) : static_cast<uint8_t>(index);
      ASSERT_EQ(got[200 + i], want) << "pass " << pass << " byte " << 200 + i;
    }
    std::memcpy(default_window, saved, WINDOW_SIZE);
  }
}

// The window as a value: a block that reaches back gives the same bytes
// after its window was saved, overwritten and put back; after a reset it
// reads zeros, as the first block of a new process does.
TEST(DecoderWindow, SavedAndRestoredOrResetDecidesWhatAReachingBlockReads) {
  // A block of one match: 100 bytes from 8192 back, the whole output taken
  // from the window left by the calls before.
  TestBitWriter m;
  m.put(1, 16);
  m.put(0, 5).put(0, 5);              // length codes unused
  m.put(0, 9).put(256 + 100 - 3, 9);  // only symbol: match of 100
  m.put(0, 4).put(13, 4);             // only distance class: 13
  m.put(8191 - 4096, 12);             // value 8191
  const Bytes reach = m.bytes();
  const auto expand = [&] {
    Bytes got(100);
    EXPECT_EQ(decompress_block(reach.data(), static_cast<uint32_t>(reach.size()), got.data(), 100), 1);
    return got;
  };

  Bytes pattern(WINDOW_SIZE);
  for (uint32_t i = 0; i < WINDOW_SIZE; ++i) pattern[i] = static_cast<uint8_t>(i * 13 + 5);
  decompress_block_taken(pattern.data(), WINDOW_SIZE);
  DecoderWindow saved;
  decoder_window_save(saved);
  const Bytes first = expand();
  EXPECT_TRUE(std::equal(first.begin(), first.end(), pattern.begin()));

  // The expansion laid its own bytes over the window; put back, the same
  // block reads the pattern again.
  Bytes other(WINDOW_SIZE, 0xA5);
  decompress_block_taken(other.data(), WINDOW_SIZE);
  decoder_window_restore(saved);
  EXPECT_TRUE(expand() == first);

  decoder_window_reset();
  EXPECT_TRUE(expand() == Bytes(100, 0));
  decoder_window_reset();
}

// Decoding ahead: each stream expanded on a context of its own, whose window
// holds unrelated bytes, then taken in order (or expanded again in order
// when it was not decodable alone) must give every call's result and output
// and every window that decoding all of them in order gives.
TEST(DecodingAhead, GivesTheResultsOutputsAndWindowsOfDecodingInOrder) {
  Rng rng(0xA11CE5u);
  // Random streams (most reach back before their start, some fail) mixed
  // with the encoder's streams (which never reach back), in random order.
  std::vector<Stream> streams;
  for (int i = 0; i < 800; ++i) {
    if (rng.chance(50)) {
      streams.push_back(random_stream(rng));
      continue;
    }
    const auto& kinds = sample_data::compressible_kinds();
    const Bytes plain = kinds[rng.below(static_cast<uint32_t>(kinds.size()))].make(
        1 + rng.below(rng.chance(20) ? MAX_BLOCK_SIZE : 3000), rng.next());
    Bytes packed(plain.size());
    const uint32_t n = compress_block(plain.data(), static_cast<uint32_t>(plain.size()),
                                      packed.data());
    if (n == 0) continue;
    packed.resize(n);
    streams.push_back({packed, static_cast<uint32_t>(plain.size())});
  }
  uint8_t start[WINDOW_SIZE];
  for (auto& b : start) b = rng.next_byte();

  std::memcpy(default_window, start, WINDOW_SIZE);
  std::vector<int> results;
  std::vector<Bytes> outputs, windows;
  for (const Stream& s : streams) {
    Bytes out(s.output_length);
    results.push_back(decompress_block(s.bytes.data(), static_cast<uint32_t>(s.bytes.size()),
                                       out.data(), s.output_length));
    outputs.push_back(out);
    windows.emplace_back(default_window, default_window + WINDOW_SIZE);
  }

  DecoderContext* contexts[2] = {decoder_context_create(), decoder_context_create()};
  ASSERT_TRUE(contexts[0] != nullptr && contexts[1] != nullptr);
  for (DecoderContext* c : contexts) {
    for (auto& b : c->window) b = rng.next_byte();
  }
  std::memcpy(default_window, start, WINDOW_SIZE);
  int alone = 0, again = 0, failed_again = 0;
  for (size_t i = 0; i < streams.size(); ++i) {
    const Stream& s = streams[i];
    Bytes out(s.output_length, 0x5A);
    const uint32_t size = static_cast<uint32_t>(s.bytes.size());
    int result = 1;
    if (decompress_block_ahead(contexts[i % 2], s.bytes.data(), size, out.data(),
                               s.output_length)) {
      ++alone;
      decompress_block_taken(out.data(), s.output_length);
    } else {
      ++again;
      result = decompress_block(s.bytes.data(), size, out.data(), s.output_length);
      if (!result) ++failed_again;
    }
    ASSERT_EQ(result, results[i]) << "stream " << i;
    if (result) {
      ASSERT_TRUE(out == outputs[i]) << "stream " << i;
    }
    ASSERT_EQ(0, std::memcmp(default_window, windows[i].data(), WINDOW_SIZE)) << "stream " << i;
  }
  for (DecoderContext* c : contexts) decoder_context_destroy(c);
  // Every path was taken: decoded alone, reaching back, failing.
  EXPECT_GT(alone, 100);
  EXPECT_GT(again - failed_again, 50);
  EXPECT_GT(failed_again, 10);
}

}  // namespace
