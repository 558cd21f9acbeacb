// Block decoder, fast path.
//
// Produces exactly what the plain loop in decoder.cpp produces (same output
// bytes, same result, same window content left for the next call), and
// shares its block header reader and tables; the symbol loop differs:
//
// - Bits come from the 64-bit reader, refilled in the loop with one
//   unaligned 8-byte load and no branch. Each refill leaves at least 56
//   bits, enough for a literal/length code (<= 16 bits), a distance code
//   (<= 16) and its extra bits (<= 12), with 12 bits to spare: the lookup
//   entry of the next symbol is taken before the refill, from those 12
//   bits, so the load and the lookup do not wait for each other. Near the
//   end of the input the reader moves into a zero-padded copy of the last
//   input bytes, so the loop runs to the very end of the stream.
// - A packed table entry holds the symbol and its code length, so a code of
//   up to 12 bits is one table access, a longer one two (a subtable). The
//   length sits in the low bits, ready for the shift, and one compare tells
//   a literal entry from the rest. Distances come from a second table built
//   from the same code lengths whose entries hold the class's first distance
//   and its extra bits, so that code and extra bits leave in one shift.
// - The loop's bounds (symbols left in the block, room in the output, input
//   for a refill) are not tested per symbol: the loop works out how many
//   passes surely stay within all three and runs those without a test.
// - The output is decoded in place, not through the window and a copy. A
//   match source inside this call's output is `r - distance` in the output
//   itself, without wrapping, and far from the output's end a match is
//   copied in 16- or 8-byte pieces that overshoot its end: bytes past the
//   write position are not history yet and are written again later. A match
//   whose source lies before the call's start reads the window, which holds
//   the earlier calls' bytes; the window is brought up to date at the end,
//   with the same content that writing it run by run leaves. Only when the
//   call fails may the output past the finished runs differ from the plain
//   loop's (the caller discards it then).
#include <cstring>
#include <new>

#include "codec/codec.h"
#include "codec/decoder_internal.h"

namespace {

// Piecewise match copies write up to 15 bytes past the match end; the fast
// loop stops this far before the end of the output so that they stay inside.
constexpr uint32_t COPY_PIECE = 8;
constexpr uint32_t FAST_MARGIN = MAX_MATCH + 2 * COPY_PIECE;

// Bit budget of one pass of the fast loop: a match takes at most a
// literal/length code, a distance code and 12 extra bits, and the lookup of
// the next symbol's entry before the next refill needs the root bits of the
// literal/length table still in the buffer. Two literals in one pass take
// at most two codes, with the same lookup after each.
constexpr uint32_t MAX_EXTRA_BITS = DISTANCE_CLASS_COUNT - 2;
static_assert(REFILL_BITS >= 2 * MAX_CODE_LENGTH + MAX_EXTRA_BITS + SYMBOL_TABLE_BITS,
              "a match and the next lookup fit in one refill");
static_assert(REFILL_BITS >= 2 * MAX_CODE_LENGTH + SYMBOL_TABLE_BITS,
              "two literals and the next lookup fit in one refill");

// Copies `len` bytes from `distance` bytes back to `dst`, giving the bytes
// that a byte-by-byte copy gives (an overlapping copy repeats the last
// `distance` bytes). Works in 16- or 8-byte pieces and may write up to 15
// bytes past dst + len. REQUIRES: 1 <= len.
__attribute__((always_inline)) inline void copy_match_fast(uint8_t* dst, uint32_t distance,
                                                           uint32_t len) {
  if (len <= 2 * COPY_PIECE && distance >= COPY_PIECE) {
    // Most matches: two 8-byte pieces, the second reading only bytes written
    // before it, and no loop.
    std::memcpy(dst, dst - distance, COPY_PIECE);
    std::memcpy(dst + COPY_PIECE, dst + COPY_PIECE - distance, COPY_PIECE);
    return;
  }
  uint8_t* const stop = dst + len;
  if (distance >= 2 * COPY_PIECE) {
    // Each piece reads only bytes written before it.
    const uint8_t* src = dst - distance;
    do {
      std::memcpy(dst, src, 2 * COPY_PIECE);
      dst += 2 * COPY_PIECE;
      src += 2 * COPY_PIECE;
    } while (dst < stop);
    return;
  }
  if (distance == 1) {
    // A run of the previous byte.
    const uint64_t v = dst[-1] * 0x0101010101010101ull;
    do {
      std::memcpy(dst, &v, sizeof v);
      std::memcpy(dst + COPY_PIECE, &v, sizeof v);
      dst += 2 * COPY_PIECE;
    } while (dst < stop);
    return;
  }
  // The copied bytes repeat with period `distance`, so they also repeat with
  // any multiple of it: take the first multiple of at least 8 bytes, copy
  // that many bytes one by one, then the rest in 8-byte pieces from that
  // far back.
  const uint32_t period = distance >= COPY_PIECE ? distance
                                                 : distance * ((COPY_PIECE + distance - 1) / distance);
  const uint8_t* src = dst - distance;
  const uint32_t head = len < period ? len : period;
  for (uint32_t i = 0; i < head; ++i) dst[i] = src[i];
  dst += head;
  src = dst - period;
  while (dst < stop) {
    std::memcpy(dst, src, COPY_PIECE);
    dst += COPY_PIECE;
    src += COPY_PIECE;
  }
}

// Copies `len` bytes from `distance` bytes back to out[r], one at a time.
// Positions before the start of the call read the window, which holds the
// earlier calls' bytes at their window indices: position q < 0 of this call
// is window index q + WINDOW_SIZE. REQUIRES: distance <= WINDOW_SIZE.
void copy_match_checked(const uint8_t* window, uint8_t* out, uint32_t r, uint32_t distance,
                        uint32_t len) {
  for (uint32_t i = 0; i < len; ++i) {
    const uint32_t pos = r + i;
    out[pos] = pos >= distance ? out[pos - distance] : window[pos + WINDOW_SIZE - distance];
  }
}

// The bits a symbol entry's code takes (a distance entry's: with its extra
// bits), ready for a shift. Bits 0-7 hold them and never 64 or more, so the
// mask costs nothing where the processor masks shift counts itself.
inline uint32_t entry_shift(uint32_t e) { return e & 63; }

// The entry of a subtable link for the bits after the root bits.
inline uint32_t follow_subtable(const uint32_t* table, uint32_t root, uint32_t link,
                                uint64_t buf) {
  return table[entry_symbol(link) + ((buf << root) >> (64 - entry_bits(link)))];
}

// Decodes symbols into out[r, count) while the block has symbols left, a
// whole match and its copy overshoot fit before `count` and 8 input bytes
// remain for a refill: the common case. Returns the new write index; stops
// early otherwise and leaves the rest to the checked step in decode_all.
// Sets d.failed, writing nothing of that symbol, at a lookup in an empty
// table.
//
// The three conditions are not tested at every symbol: a pass of the inner
// loop takes at most two symbols, writes at most MAX_MATCH bytes and moves
// the input on by at most 7 bytes (one refill), so the outer loop works out
// how many passes surely keep all three and runs that many without a test.
uint32_t decode_fast_loop(DecoderContext& d, uint8_t* const out, uint32_t r, uint32_t count) {
  BitReader& bits = d.bits;
  if (count < FAST_MARGIN || bits.end - bits.in < 8) return r;
  // Scalar copies, so that byte stores to the output cannot alias them.
  uint64_t buf = bits.buf;
  // Valid bits in the low 8 bits; whole entries are taken off it (their
  // code length sits in their low bits), so the bits above are junk.
  uint32_t have = bits.count;
  const uint8_t* in = bits.in;
  const uint8_t* const in_stop = bits.end - 8;
  int32_t left = d.symbols_left;
  const uint32_t* const symbols = d.tables.symbols;
  const uint32_t* const distances = d.tables.fast_distances;
  uint8_t* op = out + r;
  // Room for two literals, or a whole match with its overshoot, at the
  // start of every pass.
  uint8_t* const op_stop = out + count - FAST_MARGIN;
  bool failed = false;

  bit_reader_load8(buf, have, in);
  // The entry of the next symbol, looked up before the refill.
  uint32_t e = symbols[buf >> (64 - SYMBOL_TABLE_BITS)];
  while (left > 0 && op <= op_stop && in <= in_stop) {
    uint32_t passes = (static_cast<uint32_t>(left) + 1) / 2;
    const uint32_t output_passes = static_cast<uint32_t>(op_stop - op) / MAX_MATCH + 1;
    const uint32_t input_passes = static_cast<uint32_t>(in_stop - in) / MAX_REFILL_BYTES + 1;
    if (output_passes < passes) passes = output_passes;
    if (input_passes < passes) passes = input_passes;
    // Each pass starts with left > 0, op <= op_stop and in <= in_stop.
    do {
      bit_reader_load8(buf, have, in);
      if (e < LITERAL_ENTRY_LIMIT) {
        --left;
        *op++ = static_cast<uint8_t>(e >> ENTRY_SYMBOL_SHIFT);
        buf <<= entry_shift(e);
        have -= e;
        e = symbols[buf >> (64 - SYMBOL_TABLE_BITS)];
        // A second literal of at most 16 bits fits in the bits left; a
        // match or a subtable goes round the loop for a refill first.
        if (e >= LITERAL_ENTRY_LIMIT || left == 0) continue;
        --left;
        *op++ = static_cast<uint8_t>(e >> ENTRY_SYMBOL_SHIFT);
        buf <<= entry_shift(e);
        have -= e;
        e = symbols[buf >> (64 - SYMBOL_TABLE_BITS)];
        continue;
      }
      if (__builtin_expect((e & SUBTABLE_ENTRY) != 0, 0)) {
        if (e == EMPTY_ENTRY) {
          failed = true;
          break;
        }
        e = follow_subtable(symbols, SYMBOL_TABLE_BITS, e, buf);
        if (e < LITERAL_ENTRY_LIMIT) {
          --left;
          *op++ = static_cast<uint8_t>(e >> ENTRY_SYMBOL_SHIFT);
          buf <<= entry_shift(e);
          have -= e;
          e = symbols[buf >> (64 - SYMBOL_TABLE_BITS)];
          continue;
        }
      }
      // A match: its length, then its distance entry.
      --left;
      const uint32_t len = (e >> ENTRY_SYMBOL_SHIFT) - MATCH_SYMBOL_OFFSET;
      buf <<= entry_shift(e);
      have -= e;
      uint32_t de = distances[buf >> (64 - SMALL_TABLE_BITS)];
      if (__builtin_expect((de & SUBTABLE_ENTRY) != 0, 0)) {
        if (de == EMPTY_ENTRY) {
          // The match is not written; the call ends.
          failed = true;
          break;
        }
        de = follow_subtable(distances, SMALL_TABLE_BITS, de, buf);
      }
      // The extra bits follow the distance code: the top `extra` bits after
      // the code's own, taken with a double shift so that 0 extra bits needs
      // no branch. Code and extra bits then leave the buffer in one shift.
      const uint32_t total = entry_shift(de);
      const uint32_t extra = (de >> 8) & 0xFF;
      const uint32_t distance =
          (de >> ENTRY_SYMBOL_SHIFT) +
          static_cast<uint32_t>(((buf << (total - extra)) >> 1) >> (63 - extra));
      buf <<= total;
      have -= de;
      e = symbols[buf >> (64 - SYMBOL_TABLE_BITS)];
      const uint32_t pos = static_cast<uint32_t>(op - out);
      if (__builtin_expect(distance <= pos, 1)) {
        copy_match_fast(op, distance, len);
      } else {
        // The source starts before this call's output: in the window.
        d.reached_back = true;
        copy_match_checked(d.window, out, pos, distance, len);
      }
      op += len;
    } while (--passes != 0);
    if (failed) break;
  }
  if (failed) d.failed = true;
  bits.buf = buf;
  bits.count = have & 0xFF;
  bits.in = in;
  d.symbols_left = left;
  return static_cast<uint32_t>(op - out);
}

// Decodes out[0, count). Returns 1, or 0 when the call fails. `*written` is
// the number of bytes produced before the failure (or count); bytes past it
// may hold overshoot of match copies.
int decode_all(DecoderContext& d, uint8_t* const out, uint32_t count, uint32_t* written) {
  BitReader& b = d.bits;
  uint32_t r = 0;
  while (r < count) {
    if (d.symbols_left == 0) {
      uint32_t symbols = 0;
      if (!read_block_header(b, d.tables, &symbols)) break;
      d.symbols_left = static_cast<int32_t>(symbols);
      // The block's first symbol goes through the checked step below, which
      // also takes a symbol count of 0 below zero for good.
    } else {
      bit_reader_use_tail(b);
      r = decode_fast_loop(d, out, r, count);
      if (d.failed || r == count) break;
      if (d.symbols_left == 0) continue;
    }
    // One symbol with every check: near the end of the output, of the block
    // or of the input.
    refill_checked(b);
    const uint32_t e = lookup_entry(d.tables.symbols, SYMBOL_TABLE_BITS, b.buf);
    if (e == EMPTY_ENTRY) break;
    if (d.symbols_left >= 0) --d.symbols_left;
    consume(b, entry_bits(e));
    const uint32_t s = entry_symbol(e);
    if (s < LITERAL_COUNT) {
      out[r++] = static_cast<uint8_t>(s);
      continue;
    }
    const uint32_t len = s - MATCH_SYMBOL_OFFSET;
    const uint32_t de = lookup_entry(d.tables.distances, SMALL_TABLE_BITS, b.buf);
    if (de == EMPTY_ENTRY) break;
    consume(b, entry_bits(de));
    const uint32_t c = entry_symbol(de);
    const uint32_t distance = c == 0 ? 1 : (1u << (c - 1)) + take(b, c - 1) + 1;
    if (distance > r) d.reached_back = true;
    // A match that runs past the end of the output is cut there.
    const uint32_t now = len <= count - r ? len : count - r;
    copy_match_checked(d.window, out, r, distance, now);
    r += now;
  }
  *written = r;
  return r == count && !d.failed ? 1 : 0;
}

// Leaves in the window what writing out[0, end) one 8192-byte run at a time
// from window index 0 leaves there: out[q] at index q mod 8192 for the last
// 8192 positions, earlier calls' bytes above a shorter output.
void keep_history(uint8_t* window, const uint8_t* out, uint32_t end) {
  if (end < WINDOW_SIZE) {
    std::memcpy(window, out, end);
    return;
  }
  const uint32_t base = end - WINDOW_SIZE;
  const uint32_t split = base % WINDOW_SIZE;  // window index of out[base]
  std::memcpy(window + split, out + base, WINDOW_SIZE - split);
  std::memcpy(window, out + base + (WINDOW_SIZE - split), split);
}

}  // namespace

int decompress_block_with(DecoderContext& d, const uint8_t* input, uint32_t input_length,
                          uint8_t* output, uint32_t output_length) {
  d.symbols_left = 0;
  d.failed = false;
  d.reached_back = false;
  if (output_length == 0) return 1;
  InputTail tail;
  bit_reader_start(d.bits, input, input_length, &tail);
  // The output is decoded in place; the window supplies the bytes before it
  // and is brought up to date at the end, unless no one reads it.
  uint32_t written = 0;
  const int ok = decode_all(d, output, output_length, &written);
  if (!d.window_unread) keep_history(d.window, output, written);
  d.bits = BitReader{};  // the tail copy goes with this call
  return ok;
}

DecoderContext* decoder_context_create() { return new (std::nothrow) DecoderContext(); }

void decoder_context_destroy(DecoderContext* context) { delete context; }

int decompress_block_ahead(DecoderContext* context, const uint8_t* input, uint32_t input_length,
                           uint8_t* output, uint32_t output_length) {
  // Result and reach are decided by the stream and the positions alone; the
  // window's content only fills the bytes of matches that reach back, and a
  // block that reaches back is expanded again in order. So this context's
  // window is never read for a block that is kept, and is not kept up to
  // date: that saves copying the last 8 KiB of every block.
  context->window_unread = true;
  const int ok = decompress_block_with(*context, input, input_length, output, output_length);
  return ok == 1 && !context->reached_back ? 1 : 0;
}

void decompress_block_taken(const uint8_t* output, uint32_t output_length) {
  // A call that succeeds writes every output byte, and its window is the
  // window before it with those bytes laid over it.
  keep_history(default_decoder.window, output, output_length);
}

static_assert(DECODER_WINDOW_BYTES == WINDOW_SIZE, "the saved window is the decoder's whole history");

void decoder_window_reset() { std::memset(default_decoder.window, 0, WINDOW_SIZE); }

void decoder_window_save(DecoderWindow& saved) {
  std::memcpy(saved.bytes, default_decoder.window, WINDOW_SIZE);
}

void decoder_window_restore(const DecoderWindow& saved) {
  std::memcpy(default_decoder.window, saved.bytes, WINDOW_SIZE);
}

int decompress_block(const uint8_t* input, uint32_t input_length, uint8_t* output,
                     uint32_t output_length) {
  return decompress_block_with(default_decoder, input, input_length, output, output_length);
}
