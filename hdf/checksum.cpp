// Both checks are table-driven and reflected: the register shifts right and
// the byte enters at its low end. The byte-at-a-time step is
//   reg = T0[(reg ^ b) & 0xFF] ^ (reg >> 8).
// To take eight bytes per loop pass ("slicing by eight") we also keep tables
// Tk, where Tk[i] is the register obtained from i after k further zero bytes:
//   Tk[i] = T0[Tk-1[i] & 0xFF] ^ (Tk-1[i] >> 8).
// XORing the next bytes into the low bytes of the register, each byte of the
// result then moves through the remaining zero bytes via its own table, and
// the eight lookups combine by XOR into the register after all eight bytes.
// The CRC-16 takes sixteen bytes per pass the same way. All tables are
// computed at compile time.
//
// Where the processor multiplies without carries (x86 PCLMULQDQ, checked at
// run time so that the program still runs on processors without it), long
// inputs are folded instead; see fold_register below, and
// fold_register_wide for processors that multiply two lanes at once.
#include "hdf/checksum.h"

#include <array>
#include <cstddef>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define CHECKSUM_FOLDING 1
#else
#define CHECKSUM_FOLDING 0
#endif

namespace {

constexpr uint32_t CRC32_POLY = 0xEDB88320u;
constexpr uint16_t CRC16_POLY = 0xA001u;
template <typename Word, int SLICES>
using SliceTables = std::array<std::array<Word, 256>, SLICES>;

template <typename Word, int SLICES>
constexpr SliceTables<Word, SLICES> make_tables(Word poly) {
  SliceTables<Word, SLICES> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    Word reg = static_cast<Word>(i);
    for (int bit = 0; bit < 8; ++bit) {
      reg = static_cast<Word>((reg & 1u) ? (reg >> 1) ^ poly : (reg >> 1));
    }
    t[0][i] = reg;
  }
  for (int k = 1; k < SLICES; ++k) {
    for (uint32_t i = 0; i < 256; ++i) {
      Word prev = t[k - 1][i];
      t[k][i] = static_cast<Word>(t[0][prev & 0xFFu] ^ (prev >> 8));
    }
  }
  return t;
}

// Eight bytes per pass for the CRC-32; sixteen for the CRC-16, whose
// entries are half as wide, so its sixteen tables take the room of eight.
constexpr SliceTables<uint32_t, 8> CRC32_TABLES = make_tables<uint32_t, 8>(CRC32_POLY);
constexpr SliceTables<uint16_t, 16> CRC16_TABLES = make_tables<uint16_t, 16>(CRC16_POLY);

// Known entries of the standard byte tables.
static_assert(CRC32_TABLES[0][1] == 0x77073096u, "CRC-32 table entry 1");
static_assert(CRC32_TABLES[0][2] == 0xEE0E612Cu, "CRC-32 table entry 2");
static_assert(CRC32_TABLES[0][3] == 0x990951BAu, "CRC-32 table entry 3");
static_assert(CRC32_TABLES[0][255] == 0x2D02EF8Du, "CRC-32 table entry 255");
static_assert(CRC16_TABLES[0][1] == 0xC0C1u, "CRC-16 table entry 1");
static_assert(CRC16_TABLES[0][2] == 0xC181u, "CRC-16 table entry 2");
static_assert(CRC16_TABLES[0][3] == 0x0140u, "CRC-16 table entry 3");
static_assert(CRC16_TABLES[0][255] == 0x4040u, "CRC-16 table entry 255");
// The slice tables follow from the byte table: one zero byte after entry 1.
static_assert(CRC32_TABLES[1][1] ==
                  (CRC32_TABLES[0][0x96] ^ (CRC32_TABLES[0][1] >> 8)),
              "CRC-32 slice table");

uint32_t crc32_state = 0;
uint16_t crc16_state = 0;

inline uint16_t crc16_byte(uint16_t reg, uint8_t b) {
  return static_cast<uint16_t>(CRC16_TABLES[0][(reg ^ b) & 0xFFu] ^ (reg >> 8));
}

// Inputs shorter than this go through the table loop even where folding is
// available: folding starts with four 16-byte lanes.
constexpr uint32_t FOLD_MIN_LENGTH = 64;

#if CHECKSUM_FOLDING

// Folding. A CRC register after some bytes is the message so far, as a
// polynomial over GF(2), times x^w modulo the generator P (w = 16 or 32),
// and it only matters modulo P. Sixteen bytes loaded little-endian are the
// 128-bit reflected form of a polynomial A of degree < 128: the first byte's
// low bit is the x^127 coefficient. The low 64 bits hold the upper half H
// of A, the high 64 bits the lower half L (A = H x^64 + L).
//
// Moving A on by n more bits means A x^n = H x^(n+64) + L x^n, which is the
// same modulo P as H (x^(n+63) mod P) x + L (x^(n-1) mod P) x. A carry-less
// product of two 64-bit reflected halves is the 128-bit reflected form of
// the product times x, so multiplying H by the reflected x^(n+63) mod P and
// L by the reflected x^(n-1) mod P gives two products of degree < 128 whose
// sum stands for A x^n. XORing in the next 16 bytes then gives the
// polynomial of everything so far, again of degree < 128. Four lanes move
// on by 512 bits per pass; at the end they are folded into one by 128 bits
// each, and the last 128-bit polynomial (times x^w modulo P) is what the
// table loop computes over its 16 bytes from a zero register. The starting
// register enters as an XOR into the first bytes, as in the table loop.

// x^n mod P, with P given in normal form including its x^w term.
constexpr uint64_t x_power_mod(int n, uint64_t poly, int width) {
  uint64_t r = 1;
  for (int i = 0; i < n; ++i) {
    r <<= 1;
    if ((r >> width) & 1u) r ^= poly;
  }
  return r;
}

// The 64-bit reflected form of a polynomial of degree < 64: x^j at bit 63 - j.
constexpr uint64_t reflect64(uint64_t r) {
  uint64_t out = 0;
  for (int j = 0; j < 64; ++j) {
    if ((r >> j) & 1u) out |= uint64_t{1} << (63 - j);
  }
  return out;
}

struct FoldConstants {
  uint64_t upper_128;   // reflected x^191 mod P: upper half on by 128 bits
  uint64_t lower_128;   // reflected x^127 mod P
  uint64_t upper_512;   // reflected x^575 mod P: upper half on by 512 bits
  uint64_t lower_512;   // reflected x^511 mod P
  uint64_t upper_1024;  // reflected x^1087 mod P: upper half on by 1024 bits
  uint64_t lower_1024;  // reflected x^1023 mod P
};

constexpr FoldConstants fold_constants(uint64_t poly, int width) {
  return {reflect64(x_power_mod(191, poly, width)),  reflect64(x_power_mod(127, poly, width)),
          reflect64(x_power_mod(575, poly, width)),  reflect64(x_power_mod(511, poly, width)),
          reflect64(x_power_mod(1087, poly, width)), reflect64(x_power_mod(1023, poly, width))};
}

constexpr FoldConstants CRC32_FOLD = fold_constants(0x104C11DB7u, 32);
constexpr FoldConstants CRC16_FOLD = fold_constants(0x18005u, 16);

__attribute__((target("pclmul,sse2"), always_inline)) inline __m128i fold_lane(
    __m128i lane, __m128i k, __m128i next) {
  const __m128i upper = _mm_clmulepi64_si128(lane, k, 0x00);
  const __m128i lower = _mm_clmulepi64_si128(lane, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(upper, lower), next);
}

inline __m128i load16(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// The end of a fold: the one lane left moves on over the remaining whole
// 16-byte pieces, and `table` finishes it and the bytes after them.
template <typename Reg, Reg (*table)(Reg, const uint8_t*, uint32_t)>
__attribute__((target("pclmul,sse2"), always_inline)) inline Reg finish_fold(
    __m128i x0, __m128i k128, const uint8_t* p, uint32_t length) {
  while (length >= 16) {
    x0 = fold_lane(x0, k128, load16(p));
    p += 16;
    length -= 16;
  }
  uint8_t last[16];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(last), x0);
  return table(table(0, last, 16), p, length);
}

// Runs the register over `length` bytes (at least FOLD_MIN_LENGTH); `table`
// finishes the last lane and the bytes after the last whole 16.
template <typename Reg, Reg (*table)(Reg, const uint8_t*, uint32_t)>
__attribute__((target("pclmul,sse2"))) Reg fold_register(Reg reg, const uint8_t* p,
                                                          uint32_t length,
                                                          const FoldConstants& c) {
  __m128i x0 = _mm_xor_si128(load16(p), _mm_cvtsi32_si128(static_cast<int>(reg)));
  __m128i x1 = load16(p + 16);
  __m128i x2 = load16(p + 32);
  __m128i x3 = load16(p + 48);
  p += 64;
  length -= 64;
  const __m128i k512 = _mm_set_epi64x(static_cast<long long>(c.lower_512),
                                      static_cast<long long>(c.upper_512));
  while (length >= 64) {
    x0 = fold_lane(x0, k512, load16(p));
    x1 = fold_lane(x1, k512, load16(p + 16));
    x2 = fold_lane(x2, k512, load16(p + 32));
    x3 = fold_lane(x3, k512, load16(p + 48));
    p += 64;
    length -= 64;
  }
  const __m128i k128 = _mm_set_epi64x(static_cast<long long>(c.lower_128),
                                      static_cast<long long>(c.upper_128));
  x0 = fold_lane(x0, k128, x1);
  x0 = fold_lane(x0, k128, x2);
  x0 = fold_lane(x0, k128, x3);
  return finish_fold<Reg, table>(x0, k128, p, length);
}

bool folding_available() {
  static const bool available = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
  }();
  return available;
}

// The same folding, two lanes per 32-byte register where the processor
// multiplies both halves of one at once (VPCLMULQDQ): eight lanes move on
// by 1024 bits per pass, twice the bytes per multiplication of the 16-byte
// form. At the end the eight lanes are folded into one by 128 bits each, in
// order, and the rest goes on as in fold_register.
constexpr uint32_t WIDE_FOLD_MIN_LENGTH = 256;

// One pass moves all eight lanes on by 1024 bits: each 32-byte register's
// two lanes multiplied by the constants at once, then the next 32 bytes
// XORed in. Written out in the loop below: a helper returning a 32-byte
// register would change the calling convention between the program's
// parts built without AVX and this one.
#define WIDE_FOLD_PASS(lanes, k, q)                                                 \
  lanes = _mm256_xor_si256(_mm256_xor_si256(_mm256_clmulepi64_epi128(lanes, k, 0x00), \
                                            _mm256_clmulepi64_epi128(lanes, k, 0x11)), \
                           _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q)))

template <typename Reg, Reg (*table)(Reg, const uint8_t*, uint32_t)>
__attribute__((target("vpclmulqdq,avx2,pclmul"))) Reg fold_register_wide(Reg reg,
                                                                         const uint8_t* p,
                                                                         uint32_t length,
                                                                         const FoldConstants& c) {
  const __m256i* const first = reinterpret_cast<const __m256i*>(p);
  __m256i y0 = _mm256_xor_si256(_mm256_loadu_si256(first),
                                _mm256_setr_epi32(static_cast<int>(reg), 0, 0, 0, 0, 0, 0, 0));
  __m256i y1 = _mm256_loadu_si256(first + 1);
  __m256i y2 = _mm256_loadu_si256(first + 2);
  __m256i y3 = _mm256_loadu_si256(first + 3);
  p += 128;
  length -= 128;
  const __m256i k1024 =
      _mm256_set_epi64x(static_cast<long long>(c.lower_1024), static_cast<long long>(c.upper_1024),
                        static_cast<long long>(c.lower_1024), static_cast<long long>(c.upper_1024));
  while (length >= 128) {
    WIDE_FOLD_PASS(y0, k1024, p);
    WIDE_FOLD_PASS(y1, k1024, p + 32);
    WIDE_FOLD_PASS(y2, k1024, p + 64);
    WIDE_FOLD_PASS(y3, k1024, p + 96);
    p += 128;
    length -= 128;
  }
  const __m128i k128 = _mm_set_epi64x(static_cast<long long>(c.lower_128),
                                      static_cast<long long>(c.upper_128));
  __m128i x0 = _mm256_castsi256_si128(y0);
  x0 = fold_lane(x0, k128, _mm256_extracti128_si256(y0, 1));
  x0 = fold_lane(x0, k128, _mm256_castsi256_si128(y1));
  x0 = fold_lane(x0, k128, _mm256_extracti128_si256(y1, 1));
  x0 = fold_lane(x0, k128, _mm256_castsi256_si128(y2));
  x0 = fold_lane(x0, k128, _mm256_extracti128_si256(y2, 1));
  x0 = fold_lane(x0, k128, _mm256_castsi256_si128(y3));
  x0 = fold_lane(x0, k128, _mm256_extracti128_si256(y3, 1));
  return finish_fold<Reg, table>(x0, k128, p, length);
}

#undef WIDE_FOLD_PASS

bool wide_folding_available() {
  static const bool available = [] {
    __builtin_cpu_init();
    return folding_available() && __builtin_cpu_supports("avx2") &&
           __builtin_cpu_supports("vpclmulqdq");
  }();
  return available;
}

#else

bool folding_available() { return false; }

#endif  // CHECKSUM_FOLDING

}  // namespace

uint32_t crc32_register_table(uint32_t reg, const uint8_t* data, uint32_t length) {
  const auto& t = CRC32_TABLES;
  const uint8_t* p = data;
  uint32_t left = length;
  // Eight bytes per pass; `left` counts the bytes at p not yet taken.
  while (left >= 8) {
    uint32_t low = reg ^ (static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                          static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
    reg = t[7][low & 0xFFu] ^ t[6][(low >> 8) & 0xFFu] ^ t[5][(low >> 16) & 0xFFu] ^
          t[4][low >> 24] ^ t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
    p += 8;
    left -= 8;
  }
  while (left > 0) {
    reg = t[0][(reg ^ *p++) & 0xFFu] ^ (reg >> 8);
    --left;
  }
  return reg;
}

uint16_t crc16_register_table(uint16_t reg, const uint8_t* data, uint32_t length) {
  const auto& t = CRC16_TABLES;
  const uint8_t* p = data;
  uint32_t left = length;
  // Sixteen bytes per pass: the first two meet the 16-bit register, the
  // other fourteen enter through the tables for the zero bytes that follow
  // them.
  while (left >= 16) {
    uint32_t low = reg ^ (static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8);
    reg = static_cast<uint16_t>(
        t[15][low & 0xFFu] ^ t[14][low >> 8] ^ t[13][p[2]] ^ t[12][p[3]] ^ t[11][p[4]] ^
        t[10][p[5]] ^ t[9][p[6]] ^ t[8][p[7]] ^ t[7][p[8]] ^ t[6][p[9]] ^ t[5][p[10]] ^
        t[4][p[11]] ^ t[3][p[12]] ^ t[2][p[13]] ^ t[1][p[14]] ^ t[0][p[15]]);
    p += 16;
    left -= 16;
  }
  while (left > 0) {
    reg = crc16_byte(reg, *p++);
    --left;
  }
  return reg;
}

int crc_folding_available() { return folding_available() ? 1 : 0; }

uint32_t crc32_register_folded(uint32_t reg, const uint8_t* data, uint32_t length) {
#if CHECKSUM_FOLDING
  if (length >= WIDE_FOLD_MIN_LENGTH && wide_folding_available()) {
    return fold_register_wide<uint32_t, crc32_register_table>(reg, data, length, CRC32_FOLD);
  }
  if (length >= FOLD_MIN_LENGTH && folding_available()) {
    return fold_register<uint32_t, crc32_register_table>(reg, data, length, CRC32_FOLD);
  }
#endif
  return crc32_register_table(reg, data, length);
}

uint16_t crc16_register_folded(uint16_t reg, const uint8_t* data, uint32_t length) {
#if CHECKSUM_FOLDING
  if (length >= WIDE_FOLD_MIN_LENGTH && wide_folding_available()) {
    return fold_register_wide<uint16_t, crc16_register_table>(reg, data, length, CRC16_FOLD);
  }
  if (length >= FOLD_MIN_LENGTH && folding_available()) {
    return fold_register<uint16_t, crc16_register_table>(reg, data, length, CRC16_FOLD);
  }
#endif
  return crc16_register_table(reg, data, length);
}

void crc32_set(uint32_t value) { crc32_state = value; }

uint32_t crc32_update(const uint8_t* data, uint32_t length) {
  const uint32_t reg = crc32_register_folded(~crc32_state, data, length);
  crc32_state = reg;
  return ~reg;
}

void crc16_set(uint16_t value) { crc16_state = value; }

uint16_t crc16_update_u8(uint32_t value) {
  crc16_state = crc16_byte(crc16_state, static_cast<uint8_t>(value));
  return crc16_state;
}

uint16_t crc16_update_u16(uint32_t value) {
  crc16_update_u8(value >> 8);
  return crc16_update_u8(value);
}

uint16_t crc16_update_u32(uint32_t value) {
  crc16_update_u16(value >> 16);
  return crc16_update_u16(value);
}

uint16_t crc16_update(const uint8_t* data, uint32_t length) {
  crc16_state = crc16_register_folded(crc16_state, data, length);
  return crc16_state;
}
