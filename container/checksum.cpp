// Both checks are table-driven and reflected: the register shifts right and
// the byte enters at its low end. The byte-at-a-time step is
//   reg = T0[(reg ^ b) & 0xFF] ^ (reg >> 8).
// To take eight bytes per loop pass ("slicing by eight") we also keep tables
// Tk, where Tk[i] is the register obtained from i after k further zero bytes:
//   Tk[i] = T0[Tk-1[i] & 0xFF] ^ (Tk-1[i] >> 8).
// XORing the next bytes into the low bytes of the register, each byte of the
// result then moves through the remaining zero bytes via its own table, and
// the eight lookups combine by XOR into the register after all eight bytes.
// All tables are computed at compile time.
#include "container/checksum.h"

#include <array>
#include <cstddef>

namespace {

constexpr uint32_t CRC32_POLY = 0xEDB88320u;
constexpr uint16_t CRC16_POLY = 0xA001u;
constexpr int SLICES = 8;

template <typename Word>
using SliceTables = std::array<std::array<Word, 256>, SLICES>;

template <typename Word>
constexpr SliceTables<Word> make_tables(Word poly) {
  SliceTables<Word> t{};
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

constexpr SliceTables<uint32_t> CRC32_TABLES = make_tables<uint32_t>(CRC32_POLY);
constexpr SliceTables<uint16_t> CRC16_TABLES = make_tables<uint16_t>(CRC16_POLY);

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

inline uint32_t crc32_byte(uint32_t reg, uint8_t b) {
  return CRC32_TABLES[0][(reg ^ b) & 0xFFu] ^ (reg >> 8);
}

inline uint16_t crc16_byte(uint16_t reg, uint8_t b) {
  return static_cast<uint16_t>(CRC16_TABLES[0][(reg ^ b) & 0xFFu] ^ (reg >> 8));
}

}  // namespace

void crc32_set(uint32_t value) { crc32_state = value; }

uint32_t crc32_update(const uint8_t* data, uint32_t length) {
  const auto& t = CRC32_TABLES;
  uint32_t reg = ~crc32_state;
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
    reg = crc32_byte(reg, *p++);
    --left;
  }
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
  const auto& t = CRC16_TABLES;
  uint16_t reg = crc16_state;
  const uint8_t* p = data;
  uint32_t left = length;
  // Eight bytes per pass: the first two meet the 16-bit register, the other
  // six enter through the tables for the zero bytes that follow them.
  while (left >= 8) {
    uint32_t low = reg ^ (static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8);
    reg = static_cast<uint16_t>(t[7][low & 0xFFu] ^ t[6][low >> 8] ^ t[5][p[2]] ^ t[4][p[3]] ^
                                t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]]);
    p += 8;
    left -= 8;
  }
  while (left > 0) {
    reg = crc16_byte(reg, *p++);
    --left;
  }
  crc16_state = reg;
  return reg;
}
