// Constants of the compressed block layout (-lh5-), shared by the decoder,
// the encoder's match tree, its block writer and the Huffman code builder.
// Every constant has the type int: the values are small, and the encoder's
// positions and lengths, which may run below zero in its arithmetic, are int.
#ifndef CODEC_FORMAT_H_
#define CODEC_FORMAT_H_

// Bytes of history a match may reach back; decoder window positions wrap
// modulo it.
constexpr int WINDOW_SIZE = 8192;
// Shortest and longest match.
constexpr int MIN_MATCH = 3;
constexpr int MAX_MATCH = 256;

// Literal/length alphabet: bytes 0-255, then match lengths 3-256 as symbols
// 256-509 (symbol = length + MATCH_SYMBOL_OFFSET).
constexpr int LITERAL_COUNT = 256;
constexpr int SYMBOL_COUNT = LITERAL_COUNT + MAX_MATCH - MIN_MATCH + 1;
constexpr int MATCH_SYMBOL_OFFSET = LITERAL_COUNT - MIN_MATCH;
// Codes of the literal/length code lengths: 0 = one zero length, 1 = a run
// of 3-18 zero lengths, 2 = a run of 20-531, 3-18 = the lengths 1-16.
constexpr int LENGTH_CODE_COUNT = 19;
// Distance classes: the bit length (0-13) of a distance value (bytes back
// minus 1, 0-8191).
constexpr int DISTANCE_CLASS_COUNT = 14;
// Longest code of any of the three alphabets.
constexpr int MAX_CODE_LENGTH = 16;

// Widths of the count fields of a block header: the number of symbols in the
// block, and the counts (or single symbols) of the three length lists.
constexpr int BLOCK_SYMBOLS_BITS = 16;
constexpr int SYMBOL_COUNT_BITS = 9;
constexpr int LENGTH_CODE_COUNT_BITS = 5;
constexpr int DISTANCE_COUNT_BITS = 4;
// The length-code lengths carry a 2-bit zero run after their third length;
// the distance lengths carry none (a list position is never 0 after a step).
constexpr int LENGTH_CODE_ZERO_RUN_INDEX = 3;
constexpr int NO_ZERO_RUN = 0;
// Zero runs of the literal/length lengths: length code 1 takes 4 extra bits
// for 3-18 zeros, length code 2 takes 9 extra bits for 20-531 zeros.
constexpr int SHORT_ZERO_RUN_BITS = 4;
constexpr int SHORT_ZERO_RUN_MIN = 3;
constexpr int LONG_ZERO_RUN_BITS = 9;
constexpr int LONG_ZERO_RUN_MIN = 20;
// Small lengths are 3 bits; 7 and above continue with a unary tail.
constexpr int SMALL_LENGTH_BITS = 3;

// Encoder window buffer: the input is loaded from index WINDOW_SIZE on, first
// WINDOW_FIRST_FILL bytes, then WINDOW_SIZE more at each slide; the
// MAX_MATCH bytes above 2 * WINDOW_SIZE let a comparison of up to MAX_MATCH
// bytes from any position below 2 * WINDOW_SIZE stay inside the buffer.
constexpr int WINDOW_BUFFER_SIZE = 2 * WINDOW_SIZE + MAX_MATCH;
constexpr int WINDOW_FIRST_FILL = WINDOW_BUFFER_SIZE - WINDOW_SIZE;

static_assert(SYMBOL_COUNT == 510, "literal/length alphabet");
static_assert(MAX_MATCH + MATCH_SYMBOL_OFFSET == SYMBOL_COUNT - 1,
              "the longest match is the last symbol");
static_assert((1 << (DISTANCE_CLASS_COUNT - 1)) == WINDOW_SIZE,
              "the last distance class ends at the window size");
static_assert((1 << SYMBOL_COUNT_BITS) > SYMBOL_COUNT, "count field fits");
static_assert((1 << LENGTH_CODE_COUNT_BITS) > LENGTH_CODE_COUNT, "count field fits");
static_assert((1 << DISTANCE_COUNT_BITS) > DISTANCE_CLASS_COUNT, "count field fits");
static_assert(MAX_CODE_LENGTH + 2 == LENGTH_CODE_COUNT - 1, "length codes 3-18");
static_assert(SHORT_ZERO_RUN_MIN + (1 << SHORT_ZERO_RUN_BITS) - 1 == 18, "short zero run");
static_assert(WINDOW_BUFFER_SIZE == 16640 && WINDOW_FIRST_FILL == 8448, "window buffer");

#endif  // CODEC_FORMAT_H_
