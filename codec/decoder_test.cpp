// Hand-built compressed streams, one field at a time, fed to
// decompress_block. The decoder's window is process-wide and outlives each
// call, so tests that depend on earlier output first fill it themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "codec/codec.h"
#include "codec/damaged_headers.h"
#include "codec/decoder_internal.h"
#include "codec/lzh_oracle.h"
#include "codec/test_bit_writer.h"
#include "testsupport/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Decoded {
  int result;
  Bytes output;
};

// Decodes from an exact-size heap copy of `stream` (so that reading past it
// is caught by the address sanitizer) into an exact-size output that starts
// out as 0xEE bytes.
Decoded decode(const Bytes& stream, uint32_t output_length) {
  Bytes input(stream);
  Decoded d{0, Bytes(output_length, 0xEE)};
  d.result = decompress_block(input.empty() ? nullptr : input.data(),
                              static_cast<uint32_t>(input.size()),
                              d.output.empty() ? nullptr : d.output.data(),
                              output_length);
  return d;
}

// --- Codes of the tables put_full_block_header sends ----------------------

void put_symbol(TestBitWriter& w, uint32_t sym) {
  if (sym < 2) {
    w.put(sym, 8);
  } else {
    w.put(sym + 2, 9);
  }
}
void put_literal(TestBitWriter& w, uint8_t byte) { put_symbol(w, byte); }
void put_distance(TestBitWriter& w, uint32_t value) {
  uint32_t d = 0;
  while ((1u << d) <= value) ++d;  // class: 0, 1, or the bit width of value
  if (d < 2) {
    w.put(d, 3);
  } else {
    w.put(d + 2, 4).put(value - (1u << (d - 1)), d - 1);  // class, extra bits
  }
}
void put_match(TestBitWriter& w, uint32_t length, uint32_t value) {
  put_symbol(w, length + 253);
  put_distance(w, value);
}

// Plain LZ77 reference: appends `length` bytes copied from value + 1 bytes
// back in `history`, one at a time (overlap allowed).
void copy_back(Bytes& history, uint32_t length, uint32_t value) {
  for (uint32_t i = 0; i < length; ++i) {
    history.push_back(history[history.size() - value - 1]);
  }
}

// Makes the window hold exactly `bytes` (8192 of them) by decoding them as
// literals.
void fill_window(const Bytes& bytes) {
  ASSERT_EQ(bytes.size(), WINDOW_SIZE);
  TestBitWriter w;
  put_full_block_header(w, WINDOW_SIZE);
  for (uint8_t b : bytes) put_literal(w, b);
  Decoded d = decode(w.bytes(), WINDOW_SIZE);
  ASSERT_EQ(d.result, 1);
  ASSERT_EQ(d.output, bytes);
}

// --- Well-formed streams ---------------------------------------------------

TEST(Decoder, OutputLengthZeroReturnsOneAndWritesNothing) {
  uint8_t out = 0xEE;
  const uint8_t junk[] = {0xFF, 0xFF, 0xFF};
  EXPECT_EQ(decompress_block(junk, sizeof junk, &out, 0), 1);
  EXPECT_EQ(decompress_block(nullptr, 0, &out, 0), 1);
  EXPECT_EQ(out, 0xEE);
}

TEST(Decoder, EmptyInputGivesZeroBytes) {
  fill_window(testsupport::random_bytes(WINDOW_SIZE, 11));
  // Zero bits decode as a block of single symbol 0 with symbol count 0.
  for (uint32_t length : {1u, 8192u, 20000u}) {
    Decoded d = decode({}, length);
    EXPECT_EQ(d.result, 1);
    EXPECT_EQ(d.output, Bytes(length, 0x00)) << length;
  }
}

TEST(Decoder, SingleLiteralTableConsumesNoBits) {
  TestBitWriter w;
  put_single_symbol_block_header(w, 5, 'A', 0);
  EXPECT_EQ(w.bit_count(), 52u);   // header only: no bit per symbol
  Bytes stream = w.bytes();
  stream.push_back(0xFF);          // bytes after the last block are ignored
  Decoded d = decode(stream, 5);
  EXPECT_EQ(d.result, 1);
  EXPECT_EQ(d.output, Bytes(5, 'A'));
}

TEST(Decoder, SingleSymbolTreesReadOnlyDistanceExtraBits) {
  const Bytes before = testsupport::random_bytes(WINDOW_SIZE, 12);
  fill_window(before);
  // Every symbol is a match of 256 bytes in distance class 3 (values 4-7):
  // the stream holds only the header and two extra bits per match.
  const uint32_t extra[] = {0, 3, 1, 2, 2, 0};
  TestBitWriter w;
  put_single_symbol_block_header(w, 6, 509, 3);
  for (uint32_t e : extra) w.put(e, 2);
  EXPECT_EQ(w.bit_count(), 52u + 12u);
  Bytes history = before;
  for (uint32_t e : extra) copy_back(history, 256, 4 + e);
  Decoded d = decode(w.bytes(), 6 * 256);
  EXPECT_EQ(d.result, 1);
  EXPECT_EQ(d.output, Bytes(history.begin() + WINDOW_SIZE, history.end()));
}

TEST(Decoder, DistanceZeroWithLength256RepeatsThePreviousByte) {
  TestBitWriter w;
  put_full_block_header(w, 3);
  put_literal(w, 'Q');
  put_match(w, 256, 0);
  put_literal(w, 'R');
  Bytes expected(257, 'Q');
  expected.push_back('R');
  Decoded d = decode(w.bytes(), 258);
  EXPECT_EQ(d.result, 1);
  EXPECT_EQ(d.output, expected);
}

TEST(Decoder, MatchCutByRunBoundaryContinuesInTheNextRun) {
  const Bytes literals = testsupport::random_bytes(8190, 13);
  TestBitWriter w;
  put_full_block_header(w, 8190 + 4);
  for (uint8_t b : literals) put_literal(w, b);
  Bytes expected = literals;
  // Bytes 8190-8389: straddles the end of the first run at 8192.
  put_match(w, 200, 99);
  copy_back(expected, 200, 99);
  // An overlapping match that repeats one byte, then the longest distance.
  put_match(w, 256, 0);
  copy_back(expected, 256, 0);
  put_match(w, 100, 8191);
  copy_back(expected, 100, 8191);
  put_match(w, 3, 1);
  copy_back(expected, 3, 1);
  Decoded d = decode(w.bytes(), static_cast<uint32_t>(expected.size()));
  EXPECT_EQ(d.result, 1);
  EXPECT_EQ(d.output, expected);
}

TEST(Decoder, RunLengthsAroundTheWindowSize) {
  // One block of literals decoded with output lengths of one run, one run
  // and a byte, and several runs with a short last one.
  const Bytes literals = testsupport::random_bytes(3 * 8192 + 5, 14);
  TestBitWriter w;
  put_full_block_header(w, static_cast<uint32_t>(literals.size()));
  for (uint8_t b : literals) put_literal(w, b);
  for (uint32_t length : {1u, 8191u, 8192u, 8193u, 16384u, 3 * 8192u + 5}) {
    Decoded d = decode(w.bytes(), length);
    EXPECT_EQ(d.result, 1) << length;
    EXPECT_EQ(d.output, Bytes(literals.begin(), literals.begin() + length)) << length;
  }
}

TEST(Decoder, MatchReachesBackIntoAnEarlierCall) {
  const Bytes before = testsupport::random_bytes(WINDOW_SIZE, 15);
  fill_window(before);

  // Second call: its first symbol copies from 8192 bytes back, the first
  // byte of the previous call; a later one from 5001 bytes back.
  TestBitWriter w;
  put_full_block_header(w, 3);
  put_match(w, 50, 8191);
  put_literal(w, 'x');
  put_match(w, 249, 5000);
  Bytes history = before;
  copy_back(history, 50, 8191);
  history.push_back('x');
  copy_back(history, 249, 5000);
  Decoded second = decode(w.bytes(), 300);
  ASSERT_EQ(second.result, 1);
  ASSERT_EQ(second.output, Bytes(history.begin() + WINDOW_SIZE, history.end()));

  // Third call: the window now holds the second call's 300 bytes at 0-299
  // and the first call's bytes above. A match from 8001 bytes back starts at
  // window index 191 and runs into the first call's bytes at 300.
  TestBitWriter w3;
  put_full_block_header(w3, 1);
  put_match(w3, 150, 8000);
  Bytes expected(second.output.begin() + 191, second.output.end());
  expected.insert(expected.end(), before.begin() + 300, before.begin() + 341);
  Decoded third = decode(w3.bytes(), 150);
  EXPECT_EQ(third.result, 1);
  EXPECT_EQ(third.output, expected);
}

TEST(Decoder, DistanceTableWithOneSymbolOneReadsNoBits) {
  // Full literal/length table, distance table k = 0 with class 1: every
  // match copies from 2 bytes back and no distance bits follow a match.
  TestBitWriter w;
  w.put(4, 16);
  put_length_codes_8_and_9(w);
  put_all_symbol_lengths(w);
  put_single_small(w, 4, 1);
  put_literal(w, 'a');
  put_literal(w, 'b');
  put_symbol(w, 10 + 253);  // match of 10, no distance code
  put_literal(w, 'c');
  Decoded d = decode(w.bytes(), 13);
  EXPECT_EQ(d.result, 1);
  EXPECT_EQ(std::string(d.output.begin(), d.output.end()), "abababababab" "c");
}

TEST(Decoder, SymbolCountZeroKeepsTheBlockCodesToTheEnd) {
  // No further header is read in this call, however many bytes follow:
  // had one been read, its zero bits would give 0x00 bytes.
  TestBitWriter w;
  put_single_symbol_block_header(w, 0, 'Z', 0);
  Decoded d = decode(w.bytes(), 100000);
  EXPECT_EQ(d.result, 1);
  EXPECT_EQ(d.output, Bytes(100000, 'Z'));
}

TEST(Decoder, NextBlockHeaderIsReadOnlyWhenASymbolIsNeeded) {
  TestBitWriter w;
  put_single_symbol_block_header(w, 3, 'a', 0);
  put_single_symbol_block_header(w, 2, 'b', 0);
  w.put(1, 16).put(20, 5);  // third header: 20 length codes, more than 19
  EXPECT_EQ(decode(w.bytes(), 3).output, Bytes({'a', 'a', 'a'}));
  Decoded five = decode(w.bytes(), 5);
  EXPECT_EQ(five.result, 1);
  EXPECT_EQ(five.output, Bytes({'a', 'a', 'a', 'b', 'b'}));
  EXPECT_EQ(decode(w.bytes(), 6).result, 0);
}

TEST(Decoder, BadHeaderKeepsTheFinishedRuns) {
  const Bytes literals = testsupport::random_bytes(8192 + 100, 16);
  TestBitWriter w;
  put_full_block_header(w, static_cast<uint32_t>(literals.size()));
  for (uint8_t b : literals) put_literal(w, b);
  w.put(1, 16);
  put_single_small(w, 5, 19);  // length-code symbol 19 is not in the alphabet
  Decoded d = decode(w.bytes(), 9000);
  EXPECT_EQ(d.result, 0);
  // The first 8192-byte run is finished; what follows it is not specified
  // (the output is discarded on failure), but nothing outside the output is
  // written (an exact-size buffer under the address sanitizer, guard bytes
  // here).
  EXPECT_TRUE(std::equal(d.output.begin(), d.output.begin() + 8192, literals.begin()));
  Bytes guarded(16 + 9000 + 16, 0xEE);
  Bytes input(w.bytes());
  EXPECT_EQ(decompress_block(input.data(), static_cast<uint32_t>(input.size()),
                             guarded.data() + 16, 9000),
            0);
  EXPECT_TRUE(std::equal(guarded.begin() + 16, guarded.begin() + 16 + 8192, literals.begin()));
  EXPECT_EQ(Bytes(guarded.begin(), guarded.begin() + 16), Bytes(16, 0xEE));
  EXPECT_EQ(Bytes(guarded.end() - 16, guarded.end()), Bytes(16, 0xEE));
}

// --- Damaged streams -------------------------------------------------------

TEST(Decoder, RejectsHeadersWithTablesThatCannotBeDecoded) {
  for (const damaged_headers::DamagedHeader& row : damaged_headers::rows()) {
    // Junk after the header must not rescue it.
    Bytes stream = damaged_headers::stream_of(row).bytes();
    stream.insert(stream.end(), 64, 0xA5);
    for (uint32_t length : {1u, 8193u}) {
      Decoded d = decode(stream, length);
      EXPECT_EQ(d.result, 0) << row.why;
      EXPECT_EQ(d.output, Bytes(length, 0xEE)) << row.why << ": output written";
    }
  }
}

// --- Tables sent as zero lengths only --------------------------------------

// Symbol count 4; length codes: the single code 0; literal/length: the single
// symbol 'A'; distances: a list of one length, 0. The distance table is empty
// but never read, so the block is four 'A's.
const Bytes EMPTY_DISTANCES_STREAM = {0x00, 0x04, 0x00, 0x00, 0x04, 0x11, 0x00};

using DecodeFn = int (*)(const uint8_t*, uint32_t, uint8_t*, uint32_t);
struct DecoderUnderTest {
  const char* name;
  DecodeFn fn;
};
const DecoderUnderTest BOTH_DECODERS[] = {{"fast", decompress_block},
                                          {"reference", decompress_block_reference}};

Decoded decode_with(DecodeFn fn, const Bytes& stream, uint32_t output_length) {
  Bytes input(stream);
  Decoded d{0, Bytes(output_length, 0xEE)};
  d.result = fn(input.data(), static_cast<uint32_t>(input.size()), d.output.data(), output_length);
  return d;
}

TEST(Decoder, TableOfZeroLengthsThatIsNeverReadIsAccepted) {
  for (const DecoderUnderTest& dut : BOTH_DECODERS) {
    Decoded d = decode_with(dut.fn, EMPTY_DISTANCES_STREAM, 4);
    EXPECT_EQ(d.result, 1) << dut.name;
    EXPECT_EQ(d.output, Bytes(4, 'A')) << dut.name;
  }
}

TEST(Decoder, TableOfZeroLengthsThatIsNeverReadExtractsAlikeWithAnIndependentArchiver) {
  if (!lzh_oracle::extractor_path()) GTEST_SKIP() << "lhasa is not installed";
  std::string log;
  std::vector<Bytes> got =
      lzh_oracle::extract({{EMPTY_DISTANCES_STREAM, Bytes(4, 'A')}}, &log);
  EXPECT_EQ(got[0], Bytes(4, 'A')) << log;
}

// A long block of literals over an empty distance table keeps the fast loop
// busy (it needs hundreds of bytes of output and input ahead).
TEST(Decoder, LongLiteralBlockWithZeroLengthDistancesDecodes) {
  const Bytes literals = testsupport::random_bytes(3000, 21);
  TestBitWriter w;
  w.put(static_cast<uint32_t>(literals.size()), 16);
  put_length_codes_8_and_9(w);
  put_all_symbol_lengths(w);
  w.put(3, 4).put_small_length(0).put_small_length(0).put_small_length(0);
  for (uint8_t b : literals) put_literal(w, b);
  for (const DecoderUnderTest& dut : BOTH_DECODERS) {
    Decoded d = decode_with(dut.fn, w.bytes(), static_cast<uint32_t>(literals.size()));
    EXPECT_EQ(d.result, 1) << dut.name;
    EXPECT_EQ(d.output, literals) << dut.name;
  }
}

// Each row reads a symbol from a table that was sent as zero lengths only,
// after `literals_before` good literals.
struct EmptyLookup {
  const char* why;
  uint32_t literals_before;
  std::function<void(TestBitWriter&, uint32_t)> write;
};

TEST(Decoder, LookupInATableOfZeroLengthsRejectsTheBlock) {
  const Bytes literals = testsupport::random_bytes(2000, 22);
  const std::vector<EmptyLookup> rows = {
      {"distance table empty, a match at the start", 0,
       [](TestBitWriter& w, uint32_t) {
         w.put(2, 16);
         put_single_small(w, 5, 0);
         w.put(0, 9).put(256 + 5, 9);  // every symbol is a match of 8
         w.put(1, 4).put_small_length(0);
         w.put(0, 32);
       }},
      {"distance table empty, a match after 2000 literals", 2000,
       [&literals](TestBitWriter& w, uint32_t n) {
         w.put(n + 1, 16);
         put_length_codes_8_and_9(w);
         put_all_symbol_lengths(w);
         w.put(2, 4).put_small_length(0).put_small_length(0);
         for (uint32_t i = 0; i < n; ++i) put_literal(w, literals[i]);
         put_symbol(w, 256 + 7);  // a match: its distance cannot be read
         w.put(0, 32);
       }},
      {"literal/length table empty", 0,
       [](TestBitWriter& w, uint32_t) {
         w.put(3, 16);
         put_single_small(w, 5, 0);  // every length code is 0: length 0
         w.put(7, 9);                // seven zero lengths
         put_single_small(w, 4, 0);
         w.put(0, 32);
       }},
      {"length-code table empty and a literal/length length to read", 0,
       [](TestBitWriter& w, uint32_t) {
         w.put(3, 16);
         w.put(4, 5);
         w.put_small_length(0).put_small_length(0).put_small_length(0).put(0, 2);
         w.put_small_length(0);
         w.put(2, 9);  // two literal/length lengths: the first needs a length code
         w.put(0, 32);
       }},
  };
  for (const EmptyLookup& row : rows) {
    TestBitWriter w;
    row.write(w, row.literals_before);
    const uint32_t length = row.literals_before + 10;
    for (const DecoderUnderTest& dut : BOTH_DECODERS) {
      Decoded d = decode_with(dut.fn, w.bytes(), length);
      EXPECT_EQ(d.result, 0) << dut.name << ": " << row.why;
      // Nothing past the literals before the failing lookup is written, by
      // either decoder (the reference writes a run only when it is complete).
      EXPECT_EQ(Bytes(d.output.begin() + row.literals_before, d.output.end()),
                Bytes(10, 0xEE))
          << dut.name << ": " << row.why;
    }
  }
}

TEST(Decoder, RejectedLiteralTableEndsTheCallInsteadOfDecodingWithTheOldOne) {
  // The previous call leaves a good literal/length table behind. A block
  // whose own literal/length lengths are incomplete must not be decoded with
  // it: that would turn a damaged block silently into wrong bytes.
  TestBitWriter good;
  put_full_block_header(good, 1);
  put_literal(good, 'k');
  ASSERT_EQ(decode(good.bytes(), 1).result, 1);

  TestBitWriter damaged;
  damaged.put(1, 16);
  put_length_codes_8_and_9(damaged);
  damaged.put(1, 9).put_bit(0);     // one literal/length length of 8 bits
  put_all_distance_lengths(damaged);
  put_literal(damaged, 'k');
  Decoded d = decode(damaged.bytes(), 1);
  EXPECT_EQ(d.result, 0);
  EXPECT_EQ(d.output, Bytes(1, 0xEE));
}

TEST(Decoder, RejectedTableDoesNotStickToTheNextCall) {
  // A good stream decodes normally right after a rejected one.
  TestBitWriter bad;
  bad.put(1, 16);
  put_single_small(bad, 5, 19);  // length-code symbol 19: rejected
  EXPECT_EQ(decode(bad.bytes(), 10).result, 0);
  TestBitWriter good;
  put_single_symbol_block_header(good, 10, 'g', 0);
  Decoded d = decode(good.bytes(), 10);
  EXPECT_EQ(d.result, 1);
  EXPECT_EQ(d.output, Bytes(10, 'g'));
}

}  // namespace
