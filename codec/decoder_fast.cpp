// Block decoder, fast path.
//
// Produces exactly what the plain decoder in decoder.cpp produces (same
// output bytes, same result, same window content left for the next call),
// with these changes for speed:
//
// - Bits come from a 64-bit buffer that is refilled with one unaligned
//   8-byte load while at least 8 input bytes are left, instead of one byte
//   at a time into a 16-bit window. Each refill leaves at least 56 bits,
//   enough for a literal/length code (<= 16 bits), a distance code (<= 16)
//   and its extra bits (<= 12). The lookup entry of the next symbol is
//   taken before the refill, from the 12 or more bits still in the buffer,
//   so the two do not wait for each other.
// - The literal/length and distance tables are built as packed entries that
//   hold a symbol together with its code length, so a code of up to 12 (or
//   8) bits is decoded with a single table access. They accept exactly the
//   code length lists that build_decode_table accepts and lay out the same
//   codes; longer codes walk tree links built the same way.
// - The output is decoded in place, not through the window and a copy. A
//   match source inside this call's output is `r - distance - 1` in the
//   output itself, without wrapping, and far from the output's end a match
//   is copied in 16- or 8-byte pieces that overshoot its end: bytes past the
//   write position are not history yet and are written again later. A match
//   whose source lies before the call's start reads the window, which holds
//   the earlier calls' bytes; the window is brought up to date at the end,
//   with the same content that writing it run by run leaves. Only when a
//   block header cannot be decoded may the output past the finished runs
//   differ from the plain decoder's (the caller discards it then).
//
// Block headers are rare (one per block of up to 65535 symbols) and are read
// field by field with the same checks as in the plain decoder; the
// length-code table goes through build_decode_table itself.
#include <cstring>

#include "codec/codec.h"
#include "codec/decoder_internal.h"

namespace {

// Piecewise match copies write up to 15 bytes past the match end; the fast
// loop stops this far before the end of the output so that they stay inside.
constexpr uint32_t COPY_PIECE = 8;
constexpr uint32_t FAST_MARGIN = MAX_MATCH + 2 * COPY_PIECE;

// Packed lookup entries: the symbol (or tree node) in bits 0-15, its code
// length in bits 16-23, and TREE_ENTRY when the code continues in the tree.
constexpr uint32_t TREE_ENTRY = 1u << 31;
// Every entry of a table sent as zero lengths only: it takes the rare tree
// path, where it ends the call.
constexpr uint32_t EMPTY_ENTRY = TREE_ENTRY | 0x7FFFFFFFu;
// decode_packed's result for a lookup in an empty table.
constexpr uint32_t NO_SYMBOL = 0xFFFFFFFFu;
// The length-code table (plain entries) holds no code.
bool length_codes_empty;
// Set by decode_fast_loop when it meets a lookup in an empty table.
bool lookup_failed;
uint32_t symbol_fast[1u << SYMBOL_TABLE_BITS];
uint32_t distance_fast[1u << SMALL_TABLE_BITS];

int32_t symbols_left;

// Bits of the stream, most significant first: `count` valid bits sit at the
// top of `buf`, the bits below them are 0 or the next stream bits. Past the
// end of the input the stream continues with zero bits.
struct FastBits {
  uint64_t buf;
  uint32_t count;
  const uint8_t* in;
  const uint8_t* end;
  // Zero-padded copy of the last input bytes (see InputTail), or null once
  // the reader works in it.
  uint8_t* tail;
};

// The last TAIL_COPY input bytes followed by TAIL_ZEROS zero bytes. Past the
// end of the input the stream reads as zero bits anyway, so reading on in
// this copy gives the same bits, and the fast loop, which needs 8 bytes
// ahead for each refill, runs to the very end of the stream instead of
// handing its last bytes to the checked step. That matters for streams
// that end in long runs of one byte (0xFF or 0x00 fill), whose matches are
// few bits each.
constexpr uint32_t TAIL_COPY = 16;
constexpr uint32_t TAIL_ZEROS = 32;
struct InputTail {
  uint8_t bytes[TAIL_COPY + TAIL_ZEROS];
};

// Points `b` at the tail copy once fewer than 8 input bytes are left: the
// byte `k` before the end of the input is tail byte TAIL_COPY - k.
inline void use_tail_when_near_end(FastBits& b) {
  if (b.tail != nullptr && b.end - b.in < 8) {
    b.in = b.tail + (TAIL_COPY - static_cast<uint32_t>(b.end - b.in));
    b.end = b.tail + TAIL_COPY + TAIL_ZEROS;
    b.tail = nullptr;
  }
}

inline uint64_t load_be64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return __builtin_bswap64(v);
}

// Tops the buffer up to at least 56 valid bits.
__attribute__((always_inline)) inline void refill(FastBits& b) {
  if (b.end - b.in >= 8) {
    b.buf |= load_be64(b.in) >> b.count;
    b.in += (63 - b.count) >> 3;
    b.count |= 56;
  } else {
    while (b.count < 56) {
      uint64_t byte = b.in < b.end ? *b.in++ : 0;
      b.buf |= byte << (56 - b.count);
      b.count += 8;
    }
  }
}

inline uint32_t top16(const FastBits& b) { return static_cast<uint32_t>(b.buf >> 48); }

inline void consume(FastBits& b, uint32_t n) {
  b.buf <<= n;
  b.count -= n;
}

// Next n bits, 1 <= n <= 16. REQUIRES: at least n valid bits.
inline uint32_t take(FastBits& b, uint32_t n) {
  uint32_t v = static_cast<uint32_t>(b.buf >> (64 - n));
  consume(b, n);
  return v;
}

// take() that also accepts n = 0, as the header fields need.
inline uint32_t take_any(FastBits& b, uint32_t n) { return n == 0 ? 0 : take(b, n); }

// A symbol of a table built by build_decode_table (header path).
uint32_t decode_plain(FastBits& b, uint32_t n, const uint8_t* lengths, uint32_t bits,
                      const uint16_t* lookup) {
  const uint32_t window = top16(b);
  uint32_t e = lookup[window >> (16 - bits)];
  uint32_t bit = 1u << (15 - bits);
  while (e >= n && bit != 0) {
    e = (window & bit) ? one_branch[e] : zero_branch[e];
    bit >>= 1;
  }
  consume(b, lengths[e]);
  return e;
}

// A symbol through a packed table; `n` and `lengths` serve the tree walk.
__attribute__((always_inline)) inline uint32_t decode_packed(FastBits& b, const uint32_t* fast,
                                                             uint32_t bits, uint32_t n,
                                                             const uint8_t* lengths) {
  uint32_t e = fast[b.buf >> (64 - bits)];
  if (__builtin_expect((e & TREE_ENTRY) == 0, 1)) {
    consume(b, (e >> 16) & 0xFF);
    return e & 0xFFFF;
  }
  if (e == EMPTY_ENTRY) return NO_SYMBOL;
  const uint32_t window = top16(b);
  uint32_t sym = e & 0xFFFF;
  uint32_t bit = 1u << (15 - bits);
  while (sym >= n && bit != 0) {
    sym = (window & bit) ? one_branch[sym] : zero_branch[sym];
    bit >>= 1;
  }
  consume(b, lengths[sym]);
  return sym;
}

void set_single_symbol(uint8_t* lengths, uint32_t n, uint16_t* lookup, uint32_t bits,
                       uint32_t sym) {
  std::memset(lengths, 0, n);
  for (uint32_t i = 0; i < (1u << bits); ++i) lookup[i] = static_cast<uint16_t>(sym);
}

bool any_length(const uint8_t* lengths, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    if (lengths[i] != 0) return true;
  }
  return false;
}

int build_packed_table(uint32_t n, const uint8_t* lengths, uint32_t bits, uint32_t* fast);
void set_single_packed(uint32_t* fast, uint32_t bits, uint32_t sym);

// Reads a small-lengths list into small_lengths. The length-code table is
// built into small_lookup (it is only used by the header reader); with
// `packed` set, the distance table goes into distance_fast instead.
int read_small_lengths_fast(FastBits& b, uint32_t n, uint32_t width, uint32_t zero_run_index,
                            bool packed) {
  refill(b);
  const uint32_t k = take(b, width);
  if (k == 0) {
    const uint32_t sym = take(b, width);
    if (sym >= n) return 0;
    if (packed) {
      std::memset(small_lengths, 0, n);
      set_single_packed(distance_fast, SMALL_TABLE_BITS, sym);
    } else {
      set_single_symbol(small_lengths, n, small_lookup, SMALL_TABLE_BITS, sym);
      length_codes_empty = false;
    }
    return 1;
  }
  if (k > n) return 0;
  uint32_t i = 0;  // lengths [0, i) are defined
  while (i < k) {
    refill(b);
    const uint32_t window = top16(b);
    uint32_t v = window >> 13;
    if (v == 7) {
      uint32_t bit = 1u << 12;
      while (bit != 0 && (window & bit) != 0) {
        ++v;
        bit >>= 1;
      }
    }
    if (v > MAX_CODE_LENGTH) return 0;
    consume(b, v < 7 ? 3 : v - 3);
    small_lengths[i++] = static_cast<uint8_t>(v);
    if (i == zero_run_index) {
      uint32_t z = take(b, 2);
      if (z > n - i) return 0;
      while (z-- > 0) small_lengths[i++] = 0;
    }
  }
  for (; i < n; ++i) small_lengths[i] = 0;
  // Zero lengths only: an empty table, which fails only when used.
  if (!any_length(small_lengths, n)) {
    if (packed) {
      set_single_packed(distance_fast, SMALL_TABLE_BITS, EMPTY_ENTRY);
    } else {
      length_codes_empty = true;
    }
    return 1;
  }
  if (!packed) length_codes_empty = false;
  if (packed) return build_packed_table(n, small_lengths, SMALL_TABLE_BITS, distance_fast);
  return build_decode_table(n, small_lengths, SMALL_TABLE_BITS, small_lookup);
}

int read_symbol_lengths_fast(FastBits& b) {
  refill(b);
  const uint32_t k = take(b, SYMBOL_COUNT_BITS);
  if (k == 0) {
    const uint32_t sym = take(b, SYMBOL_COUNT_BITS);
    if (sym >= SYMBOL_COUNT) return 0;
    std::memset(symbol_lengths, 0, SYMBOL_COUNT);
    set_single_packed(symbol_fast, SYMBOL_TABLE_BITS, sym);
    return 1;
  }
  if (k > SYMBOL_COUNT) return 0;
  uint32_t i = 0;  // lengths [0, i) are defined
  while (i < k) {
    if (length_codes_empty) return 0;
    refill(b);
    const uint32_t code =
        decode_plain(b, LENGTH_CODE_COUNT, small_lengths, SMALL_TABLE_BITS, small_lookup);
    if (code <= 2) {
      uint32_t zeros = 1;
      if (code == 1) zeros = take(b, 4) + 3;
      if (code == 2) zeros = take(b, 9) + 20;
      if (zeros > SYMBOL_COUNT - i) return 0;
      while (zeros-- > 0) symbol_lengths[i++] = 0;
    } else {
      symbol_lengths[i++] = static_cast<uint8_t>(code - 2);
    }
  }
  for (; i < SYMBOL_COUNT; ++i) symbol_lengths[i] = 0;
  if (!any_length(symbol_lengths, SYMBOL_COUNT)) {
    set_single_packed(symbol_fast, SYMBOL_TABLE_BITS, EMPTY_ENTRY);
    return 1;
  }
  return build_packed_table(SYMBOL_COUNT, symbol_lengths, SYMBOL_TABLE_BITS, symbol_fast);
}

// Sets `count` entries, a power of two, to `entry`: four at a time with one
// 16-byte store when there are at least four.
__attribute__((always_inline)) inline void fill_entries(uint32_t* p, uint32_t count,
                                                        uint32_t entry) {
  if (count >= 4) {
    const uint32_t quad[4] = {entry, entry, entry, entry};
    for (uint32_t i = 0; i < count; i += 4) std::memcpy(p + i, quad, sizeof quad);
  } else {
    for (uint32_t i = 0; i < count; ++i) p[i] = entry;
  }
}

// Builds packed lookup entries for `n` code lengths, accepting exactly the
// lists that build_decode_table accepts and laying out the same codes and
// tree links; only the entry format differs (symbol and length together).
// Returns 0, writing nothing, for a list that build_decode_table rejects.
int build_packed_table(uint32_t n, const uint8_t* lengths, uint32_t bits, uint32_t* fast) {
  uint32_t count[MAX_CODE_LENGTH + 1] = {};
  for (uint32_t sym = 0; sym < n; ++sym) {
    if (lengths[sym] > MAX_CODE_LENGTH) return 0;
    ++count[lengths[sym]];
  }
  uint32_t start[MAX_CODE_LENGTH + 2];
  start[1] = 0;
  for (uint32_t len = 1; len <= MAX_CODE_LENGTH; ++len) {
    start[len + 1] = start[len] + (count[len] << (16 - len));
  }
  const uint32_t total = start[MAX_CODE_LENGTH + 1];
  if (total != 0 && total != (1u << 16)) return 0;
  if (total == 0) return 1;

  const uint32_t shift = 16 - bits;
  uint32_t weight[MAX_CODE_LENGTH + 1];
  for (uint32_t len = 1; len <= bits; ++len) {
    start[len] >>= shift;
    weight[len] = 1u << (bits - len);
  }
  for (uint32_t len = bits + 1; len <= MAX_CODE_LENGTH; ++len) weight[len] = 1u << (16 - len);

  // Entries where codes longer than `bits` begin hold tree roots; an entry
  // without TREE_ENTRY there has no node yet.
  const uint32_t table_size = 1u << bits;
  for (uint32_t i = start[bits + 1] >> shift; i < table_size; ++i) fast[i] = 0;

  uint32_t next_node = n;
  const uint32_t first_tree_bit = 1u << (15 - bits);
  for (uint32_t sym = 0; sym < n; ++sym) {
    const uint32_t len = lengths[sym];
    if (len == 0) continue;
    const uint32_t end = start[len] + weight[len];
    if (len <= bits) {
      fill_entries(fast + start[len], weight[len], sym | len << 16);
    } else {
      uint32_t code = start[len];
      uint32_t* root = &fast[code >> shift];
      if ((*root & TREE_ENTRY) == 0) {
        zero_branch[next_node] = 0;
        one_branch[next_node] = 0;
        *root = next_node++ | TREE_ENTRY;
      }
      uint16_t* slot = (code & first_tree_bit) ? &one_branch[*root & 0xFFFF]
                                               : &zero_branch[*root & 0xFFFF];
      code <<= 1;
      for (uint32_t step = 1; step < len - bits; ++step) {
        if (*slot == 0) {
          zero_branch[next_node] = 0;
          one_branch[next_node] = 0;
          *slot = static_cast<uint16_t>(next_node++);
        }
        slot = (code & first_tree_bit) ? &one_branch[*slot] : &zero_branch[*slot];
        code <<= 1;
      }
      *slot = static_cast<uint16_t>(sym);
    }
    start[len] = end;
  }
  return 1;
}

void set_single_packed(uint32_t* fast, uint32_t bits, uint32_t sym) {
  for (uint32_t i = 0; i < (1u << bits); ++i) fast[i] = sym;
}

// Reads a block header into the shared tables and packs them. Returns 0 for
// a header that cannot be decoded.
int read_block_header(FastBits& b) {
  refill(b);
  symbols_left = static_cast<int32_t>(take(b, 16));
  return read_small_lengths_fast(b, LENGTH_CODE_COUNT, LENGTH_CODE_COUNT_BITS,
                                 LENGTH_CODE_ZERO_RUN_INDEX, false) &&
         read_symbol_lengths_fast(b) &&
         read_small_lengths_fast(b, DISTANCE_CLASS_COUNT, DISTANCE_COUNT_BITS, NO_ZERO_RUN,
                                 true);
}

// Copies `len` bytes from `distance` bytes back to `dst`, giving the bytes
// that a byte-by-byte copy gives (an overlapping copy repeats the last
// `distance` bytes). Works in 16- or 8-byte pieces and may write up to 15
// bytes past dst + len. REQUIRES: 1 <= len.
__attribute__((always_inline)) inline void copy_match_fast(uint8_t* dst, uint32_t distance,
                                                           uint32_t len) {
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
void copy_match_checked(uint8_t* out, uint32_t r, uint32_t distance, uint32_t len) {
  for (uint32_t i = 0; i < len; ++i) {
    const uint32_t pos = r + i;
    out[pos] = pos >= distance ? out[pos - distance] : window[pos + WINDOW_SIZE - distance];
  }
}

// Decodes symbols into out[r, count) while the block has symbols left, a
// whole match and its copy overshoot fit before `count` and 8 input bytes
// remain for a refill: the common case, checked once per symbol in the loop
// condition. Returns the new write index; stops early otherwise and leaves
// the rest to the checked step in decode_all.
uint32_t decode_fast_loop(FastBits& bits, uint8_t* const out, uint32_t r, uint32_t count) {
  if (count < FAST_MARGIN || bits.end - bits.in < 8) return r;
  // Scalar copies, so that byte stores to the output cannot alias them.
  uint64_t buf = bits.buf;
  uint32_t have = bits.count;
  const uint8_t* in = bits.in;
  const uint8_t* const in_stop = bits.end - 8;
  int32_t left = symbols_left;
  uint8_t* op = out + r;
  // Room for two literals, or a whole match with its overshoot, after every
  // loop test.
  uint8_t* const op_stop = out + count - FAST_MARGIN;

  // At least 56 bits after a refill.
  auto refill_fast = [&]() {
    buf |= load_be64(in) >> have;
    in += (63 - have) >> 3;
    have |= 56;
  };
  refill_fast();
  // The lookup entry of the next symbol is taken before the refill of each
  // pass: a symbol uses at most 44 of the 56 bits, so at least 12 valid bits
  // always remain for it, and the refill only fills in bits below them.
  uint32_t e = symbol_fast[buf >> (64 - SYMBOL_TABLE_BITS)];
  while (left > 0 && op <= op_stop && in <= in_stop) {
    refill_fast();
    --left;
    uint32_t s;
    if (__builtin_expect((e & TREE_ENTRY) == 0, 1)) {
      s = e & 0xFFFF;
      const uint32_t n = (e >> 16) & 0xFF;
      buf <<= n;
      have -= n;
      if (s < 256) {
        *op++ = static_cast<uint8_t>(s);
        e = symbol_fast[buf >> (64 - SYMBOL_TABLE_BITS)];
        // A second literal needs at most 16 of the 40 or more bits left; a
        // match goes round the loop for a refill first.
        if (left == 0 || (e & TREE_ENTRY) != 0 || (e & 0xFFFF) >= 256) continue;
        --left;
        const uint32_t n2 = (e >> 16) & 0xFF;
        buf <<= n2;
        have -= n2;
        *op++ = static_cast<uint8_t>(e);
        e = symbol_fast[buf >> (64 - SYMBOL_TABLE_BITS)];
        continue;
      }
    } else {
      if (e == EMPTY_ENTRY) {
        // Nothing of this symbol is consumed or written; the call ends.
        ++left;
        lookup_failed = true;
        break;
      }
      const uint32_t window = static_cast<uint32_t>(buf >> 48);
      s = e & 0xFFFF;
      uint32_t bit = 1u << (15 - SYMBOL_TABLE_BITS);
      while (s >= SYMBOL_COUNT && bit != 0) {
        s = (window & bit) ? one_branch[s] : zero_branch[s];
        bit >>= 1;
      }
      buf <<= symbol_lengths[s];
      have -= symbol_lengths[s];
      if (s < 256) {
        *op++ = static_cast<uint8_t>(s);
        e = symbol_fast[buf >> (64 - SYMBOL_TABLE_BITS)];
        continue;
      }
    }
    const uint32_t len = s - (256 - MIN_MATCH);
    e = distance_fast[buf >> (64 - SMALL_TABLE_BITS)];
    uint32_t d;
    if (__builtin_expect((e & TREE_ENTRY) == 0, 1)) {
      d = e & 0xFFFF;
      const uint32_t n = (e >> 16) & 0xFF;
      buf <<= n;
      have -= n;
    } else {
      if (e == EMPTY_ENTRY) {
        // The match is not written; the call ends.
        lookup_failed = true;
        break;
      }
      const uint32_t window = static_cast<uint32_t>(buf >> 48);
      d = e & 0xFFFF;
      uint32_t bit = 1u << (15 - SMALL_TABLE_BITS);
      while (d >= DISTANCE_CLASS_COUNT && bit != 0) {
        d = (window & bit) ? one_branch[d] : zero_branch[d];
        bit >>= 1;
      }
      buf <<= small_lengths[d];
      have -= small_lengths[d];
    }
    uint32_t distance = 1;
    if (d != 0) {
      // d - 1 extra bits (none for d = 1): the top bits of buf, taken with a
      // double shift so that 0 extra bits needs no branch.
      const uint32_t extra = d - 1;
      distance = (1u << extra) + static_cast<uint32_t>((buf >> 1) >> (63 - extra)) + 1;
      buf <<= extra;
      have -= extra;
    }
    e = symbol_fast[buf >> (64 - SYMBOL_TABLE_BITS)];
    const uint32_t pos = static_cast<uint32_t>(op - out);
    if (__builtin_expect(distance <= pos, 1)) {
      copy_match_fast(op, distance, len);
    } else {
      // The source starts before this call's output: in the window.
      copy_match_checked(out, pos, distance, len);
    }
    op += len;
  }
  bits.buf = buf;
  bits.count = have;
  bits.in = in;
  symbols_left = left;
  return static_cast<uint32_t>(op - out);
}

// Decodes out[0, count). Returns 1, or 0 when a block header cannot be
// decoded. `*written` is the number of bytes produced before that header (or
// count); bytes past it may hold overshoot of match copies.
int decode_all(FastBits& bits, uint8_t* const out, uint32_t count, uint32_t* written) {
  FastBits b = bits;
  uint32_t r = 0;
  while (r < count) {
    if (symbols_left == 0) {
      if (!read_block_header(b)) {
        bits = b;
        *written = r;
        return 0;
      }
      // The block's first symbol goes through the checked step below, which
      // also takes a symbol count of 0 below zero for good.
    } else {
      use_tail_when_near_end(b);
      r = decode_fast_loop(b, out, r, count);
      if (lookup_failed) {
        bits = b;
        *written = r;
        return 0;
      }
      if (r == count) break;
      if (symbols_left == 0) continue;
    }
    // One symbol with every check: near the end of the output, of the block
    // or of the input.
    if (symbols_left >= 0) --symbols_left;
    refill(b);
    const uint32_t s = decode_packed(b, symbol_fast, SYMBOL_TABLE_BITS, SYMBOL_COUNT,
                                     symbol_lengths);
    if (s == NO_SYMBOL) break;
    if (s < 256) {
      out[r++] = static_cast<uint8_t>(s);
      continue;
    }
    const uint32_t len = s - (256 - MIN_MATCH);
    const uint32_t d = decode_packed(b, distance_fast, SMALL_TABLE_BITS, DISTANCE_CLASS_COUNT,
                                     small_lengths);
    if (d == NO_SYMBOL) break;
    const uint32_t distance = d == 0 ? 1 : (1u << (d - 1)) + take_any(b, d - 1) + 1;
    // A match that runs past the end of the output is cut there.
    const uint32_t now = len <= count - r ? len : count - r;
    copy_match_checked(out, r, distance, now);
    r += now;
  }
  bits = b;
  *written = r;
  return r == count ? 1 : 0;
}

// Leaves in the window what writing out[0, end) one 8192-byte run at a time
// from window index 0 leaves there: out[q] at index q mod 8192 for the last
// 8192 positions, earlier calls' bytes above a shorter output.
void keep_history(const uint8_t* out, uint32_t end) {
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

int decompress_block(const uint8_t* input, uint32_t input_length, uint8_t* output,
                     uint32_t output_length) {
  if (output_length == 0) return 1;
  InputTail tail = {};
  const uint32_t kept = input_length < TAIL_COPY ? input_length : TAIL_COPY;
  if (kept > 0) std::memcpy(tail.bytes + TAIL_COPY - kept, input + input_length - kept, kept);
  FastBits bits{0, 0, input, input + input_length, tail.bytes};
  use_tail_when_near_end(bits);
  symbols_left = 0;
  lookup_failed = false;
  // The output is decoded in place; the window supplies the bytes before it
  // and is brought up to date at the end.
  uint32_t written = 0;
  const int ok = decode_all(bits, output, output_length, &written);
  keep_history(output, written);
  return ok;
}
