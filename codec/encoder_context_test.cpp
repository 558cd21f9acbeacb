// Encoder contexts: what a call depends on besides its own input.
//
// A call of 8448 bytes or more (window plus longest match) never reads a
// window byte of an earlier call and leaves a window that depends on its
// input alone; a shorter call continues the window its context holds. These
// are the facts that let blocks be compressed on several contexts (and
// threads) with the same bytes as one sequential run.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "codec/codec.h"
#include "codec/format.h"
#include "codec/sample_data.h"
#include "testsupport/test_support.h"

namespace {

using testsupport::Bytes;

struct ContextDeleter {
  void operator()(EncoderContext* c) const { encoder_context_destroy(c); }
};
using Context = std::unique_ptr<EncoderContext, ContextDeleter>;

Context new_context() {
  Context c(encoder_context_create());
  EXPECT_NE(c, nullptr);
  return c;
}

// The stream, or an empty vector when the data does not compress.
Bytes compress_on(EncoderContext* c, const Bytes& input) {
  Bytes out(input.size() + 1);
  const uint32_t n = compress_block_with(c, input.data(), static_cast<uint32_t>(input.size()),
                                         out.data());
  out.resize(n);
  return out;
}

std::vector<Bytes> long_blocks() {
  return {sample_data::text_like(WINDOW_FIRST_FILL, 1), sample_data::code_like(WINDOW_FIRST_FILL + 1, 2),
          sample_data::mixed(20000, 3), sample_data::skewed(MAX_BLOCK_SIZE, 4),
          sample_data::text_like(MAX_BLOCK_SIZE, 5)};
}

// Earlier calls that leave different windows behind: random bytes (which
// do not compress, so the call stops early) and compressible data, short
// and long.
std::vector<Bytes> poisons() {
  return {testsupport::random_bytes(100, 6), testsupport::random_bytes(WINDOW_FIRST_FILL, 7),
          testsupport::random_bytes(MAX_BLOCK_SIZE, 8), sample_data::code_like(5000, 9),
          sample_data::mixed(30000, 10)};
}

TEST(EncoderContext, LongBlockGivesTheSameStreamWhateverCameBefore) {
  for (const Bytes& block : long_blocks()) {
    Context fresh = new_context();
    const Bytes expect = compress_on(fresh.get(), block);
    ASSERT_FALSE(expect.empty()) << block.size();
    for (const Bytes& poison : poisons()) {
      Context c = new_context();
      compress_on(c.get(), poison);
      EXPECT_EQ(compress_on(c.get(), block), expect)
          << "block of " << block.size() << " after " << poison.size() << " bytes";
    }
  }
}

// A short block whose stream depends on the byte the window holds right
// after it: its last three bytes "abc" occur twice before, followed by
// `first` and by `second`. The match search compares on into the window
// byte after the input, and reports the earlier string that this byte
// continues (the match is then cut to the three bytes left, but its
// distance differs).
Bytes tie_block(uint8_t first, uint8_t second) {
  Bytes b = {'a', 'b', 'c', first};
  for (int i = 0; i < 40; ++i) b.push_back(static_cast<uint8_t>('A' + i % 23));
  for (uint8_t c : {uint8_t{'a'}, uint8_t{'b'}, uint8_t{'c'}, second}) b.push_back(c);
  for (int i = 0; i < 40; ++i) b.push_back(static_cast<uint8_t>('z' - i % 19));
  for (char c : {'a', 'b', 'c'}) b.push_back(static_cast<uint8_t>(c));
  return b;
}

// A long block of 8448 bytes after which the window byte right after a
// short block of `short_length` (< 256) bytes is `value`. Its first 8448
// bytes go to index 8192 on; the one slide (after 8192 positions) moves
// index 16384 + i down to 8192 + i, and no more input comes.
Bytes long_with(uint32_t seed, size_t short_length, uint8_t value) {
  Bytes b = sample_data::text_like(WINDOW_FIRST_FILL, seed);
  b[WINDOW_SIZE + short_length] = value;
  return b;
}

// Short blocks read the window past their input; the same short block
// gives the same stream after a long block whatever came before that long
// block, and the window matters (a different long block before it changes
// the stream, or the test would prove nothing).
TEST(EncoderContext, ShortBlockAfterALongOneDependsOnlyOnTheLongOne) {
  const Bytes tie = tie_block('1', '2');
  const Bytes long_block = long_with(11, tie.size(), '1');
  const Bytes other_long = long_with(11, tie.size(), '2');
  std::vector<Bytes> short_blocks = {tie};
  for (uint32_t n : {7u, 100u, 3000u, 8191u, 8192u, 8300u, 8447u}) {
    Bytes b(long_block.begin(), long_block.begin() + n);
    b[n / 2] ^= 0x20;  // not quite the start of the long block
    short_blocks.push_back(b);
  }
  for (const Bytes& short_block : short_blocks) {
    Context fresh = new_context();
    compress_on(fresh.get(), long_block);
    const Bytes expect = compress_on(fresh.get(), short_block);
    for (const Bytes& poison : poisons()) {
      Context c = new_context();
      compress_on(c.get(), poison);
      compress_on(c.get(), long_block);
      EXPECT_EQ(compress_on(c.get(), short_block), expect)
          << "short block of " << short_block.size() << " after " << poison.size() << " bytes";
    }
  }
  Context a = new_context();
  compress_on(a.get(), long_block);
  Context b = new_context();
  compress_on(b.get(), other_long);
  EXPECT_NE(compress_on(a.get(), tie), compress_on(b.get(), tie));
}

TEST(EncoderContext, ClearedWindowIsTheStartingState) {
  const Bytes short_block = tie_block(0, '2');  // a fresh window holds zeros
  Context fresh = new_context();
  const Bytes expect = compress_on(fresh.get(), short_block);
  Context used = new_context();
  compress_on(used.get(), long_with(14, short_block.size(), '2'));
  ASSERT_NE(compress_on(used.get(), short_block), expect) << "the window should matter here";
  encoder_context_clear_window(used.get());
  EXPECT_EQ(compress_on(used.get(), short_block), expect);
}

// A sequence of blocks as one context compresses them in order, spread over
// two threads: each thread takes every other run that starts with a long
// block (a long block and the short blocks after it), on its own context.
TEST(EncoderContext, TwoThreadsGiveTheSequentialStreams) {
  std::vector<Bytes> blocks;
  for (uint32_t i = 0; i < 12; ++i) {
    blocks.push_back(sample_data::mixed(i % 3 == 2 ? 2000 + 100 * i : MAX_BLOCK_SIZE, 20 + i));
  }
  std::vector<Bytes> expect;
  Context sequential = new_context();
  for (const Bytes& b : blocks) expect.push_back(compress_on(sequential.get(), b));

  std::vector<Bytes> got(blocks.size());
  auto worker = [&](uint32_t parity) {
    Context c(encoder_context_create());
    if (!c) return;
    uint32_t run = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
      if (blocks[i].size() >= static_cast<size_t>(WINDOW_FIRST_FILL) && i > 0) ++run;
      if (run % 2 == parity) got[i] = compress_on(c.get(), blocks[i]);
    }
  };
  std::thread a(worker, 0), b(worker, 1);
  a.join();
  b.join();
  for (size_t i = 0; i < blocks.size(); ++i) EXPECT_EQ(got[i], expect[i]) << "block " << i;
}

TEST(EncoderContext, ProcessWideContextStillWorksBesideOthers) {
  const Bytes block = sample_data::text_like(MAX_BLOCK_SIZE, 30);
  Context c = new_context();
  const Bytes on_context = compress_on(c.get(), block);
  Bytes out(block.size());
  ASSERT_EQ(encoder_ready(), 1);
  const uint32_t n = compress_block(block.data(), static_cast<uint32_t>(block.size()), out.data());
  out.resize(n);
  EXPECT_EQ(out, on_context);
}

}  // namespace
