// Test table: first block headers that the decoder must refuse, one row per
// way a code table can be damaged. Read by the decoder's tests (with the
// stream alone), by Tarnpack's bad-input tests (as the payload of a
// compressed block in an HDF file) and by make_seeds (as seeds of the
// decoder's fuzz target, so that the fuzzer starts next to each check).
#ifndef CODEC_DAMAGED_HEADERS_H_
#define CODEC_DAMAGED_HEADERS_H_

#include <cstdint>
#include <vector>

#include "codec/test_bit_writer.h"

namespace damaged_headers {

struct DamagedHeader {
  const char* name;  // fit for a file name
  const char* why;
  // Writes the header's fields after the symbol count.
  void (*fields)(TestBitWriter& w);
};

// The symbol count every row is sent with; any count gives the same result.
constexpr uint32_t SYMBOL_COUNT_SENT = 100;

// The stream of one row: the symbol count, then the damaged tables. The
// last byte is padded with zero bits.
inline TestBitWriter stream_of(const DamagedHeader& row) {
  TestBitWriter w;
  w.put(SYMBOL_COUNT_SENT, 16);
  row.fields(w);
  return w;
}

inline const std::vector<DamagedHeader>& rows() {
  static const std::vector<DamagedHeader> table = {
      // Length codes (19 of them, lengths in the small-lengths form).
      {"length_code_count_20", "length-code count 20, above the 19 codes",
       [](TestBitWriter& w) { w.put(20, 5); }},
      {"length_code_count_31", "length-code count 31", [](TestBitWriter& w) { w.put(31, 5); }},
      {"single_length_code_19", "single length code 19, outside the alphabet",
       [](TestBitWriter& w) { put_single_small(w, 5, 19); }},
      {"single_length_code_31", "single length code 31",
       [](TestBitWriter& w) { put_single_small(w, 5, 31); }},
      {"length_code_length_17", "length-code length 17",
       [](TestBitWriter& w) { w.put(2, 5).put_small_length(1).put_small_length(17); }},
      {"length_code_length_20", "length-code length 20: thirteen 1 bits, no end bit in sight",
       [](TestBitWriter& w) {
         w.put(2, 5).put_small_length(1);
         w.put(7, 3).put(0x1FFF, 13).put(0, 1);
       }},
      {"length_codes_overfull", "length codes over-full by twice the code space (four 1-bit codes)",
       [](TestBitWriter& w) {
         w.put(4, 5).put_small_length(1).put_small_length(1).put_small_length(1);
         w.put(0, 2);  // no zero run
         w.put_small_length(1);
       }},
      {"length_codes_overfull_by_one_code",
       "length codes over-full (two 1-bit codes and one 2-bit code)",
       [](TestBitWriter& w) {
         w.put(3, 5).put_small_length(1).put_small_length(1).put_small_length(2);
         w.put(0, 2);
       }},
      {"length_codes_incomplete", "length codes incomplete (one 1-bit code)",
       [](TestBitWriter& w) { w.put(1, 5).put_small_length(1); }},
      {"length_codes_all_zero", "length codes sent as three zero lengths, then a length code read",
       [](TestBitWriter& w) {
         w.put(3, 5).put_small_length(0).put_small_length(0).put_small_length(0);
         w.put(0, 2);
       }},

      // Literal/length lengths (510 symbols, sent with the length codes).
      {"literal_count_511", "literal/length count 511, above the 510 symbols",
       [](TestBitWriter& w) {
         put_length_codes_8_and_9(w);
         w.put(511, 9);
       }},
      {"single_literal_510", "single literal/length symbol 510",
       [](TestBitWriter& w) {
         put_single_small(w, 5, 0);
         w.put(0, 9).put(510, 9);
       }},
      {"single_literal_511", "single literal/length symbol 511",
       [](TestBitWriter& w) {
         put_single_small(w, 5, 0);
         w.put(0, 9).put(511, 9);
       }},
      {"zero_run_of_531", "zero run of 531 lengths from symbol 0",
       [](TestBitWriter& w) {
         put_single_small(w, 5, 2);  // every length code is 2 (9 bits + 20)
         w.put(510, 9).put(511, 9);  // k = 510; 511 + 20 zero lengths
       }},
      {"zero_runs_past_509", "zero runs that pass symbol 509 by one",
       [](TestBitWriter& w) {
         put_single_small(w, 5, 1);  // every length code is 1 (4 bits + 3)
         w.put(510, 9);
         for (int i = 0; i < 28; ++i) w.put(15, 4);  // 28 x 18 = 504 zeros
         w.put(4, 4);                                // 7 more: 511
       }},
      {"literal_lengths_overfull",
       "literal/length lengths over-full by twice the code space (four 1-bit codes)",
       [](TestBitWriter& w) {
         put_single_small(w, 5, 3);  // every length code is 3: length 1
         w.put(4, 9);                // four 1-bit codes
       }},
      {"literal_lengths_incomplete", "literal/length lengths incomplete (one 1-bit code)",
       [](TestBitWriter& w) {
         put_single_small(w, 5, 3);
         w.put(1, 9);
       }},
      {"literal_lengths_all_zero",
       "literal/length lengths sent as five zero lengths, then a symbol read",
       [](TestBitWriter& w) {
         put_single_small(w, 5, 0);
         w.put(5, 9);
       }},

      // Distance lengths (14 classes, small-lengths form).
      {"distance_count_15", "distance count 15, above the 14 classes",
       [](TestBitWriter& w) {
         put_length_codes_8_and_9(w);
         put_all_symbol_lengths(w);
         w.put(15, 4);
       }},
      {"single_distance_14", "single distance class 14",
       [](TestBitWriter& w) {
         put_length_codes_8_and_9(w);
         put_all_symbol_lengths(w);
         put_single_small(w, 4, 14);
       }},
      {"single_distance_15", "single distance class 15",
       [](TestBitWriter& w) {
         put_length_codes_8_and_9(w);
         put_all_symbol_lengths(w);
         put_single_small(w, 4, 15);
       }},
      {"distance_length_18", "distance length 18",
       [](TestBitWriter& w) {
         put_length_codes_8_and_9(w);
         put_all_symbol_lengths(w);
         w.put(2, 4).put_small_length(1).put_small_length(18);
       }},
      {"distances_overfull", "distances over-full by twice the code space",
       [](TestBitWriter& w) {
         put_length_codes_8_and_9(w);
         put_all_symbol_lengths(w);
         w.put(4, 4);
         for (int i = 0; i < 4; ++i) w.put_small_length(1);
       }},
  };
  return table;
}

}  // namespace damaged_headers

#endif  // CODEC_DAMAGED_HEADERS_H_
