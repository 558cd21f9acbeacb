// Checksums of the HDF format.
//
// CRC-32/ISO-HDLC (reflected polynomial 0xEDB88320, register starts at all
// ones, result complemented) covers a whole HDF file image; it is shown in the
// listing report and stored nowhere. CRC-16/ARC (reflected polynomial 0xA001,
// register starts at 0, no final XOR) guards the header and every block.
//
// Each check keeps its running value in one process-wide state. A computation
// is one set to 0 followed by updates:
//   CRC-32:  crc32_set(0); crc = crc32_update(buffer, length);
//   CRC-16:  crc16_set(0); then any sequence of crc16_update_u8/_u16/_u32 and
//            crc16_update; the result of the last call is the checksum of all
//            bytes fed, in the order fed.
// The 16-bit updates feed multi-byte values high byte first, so a field fed
// as a value gives the same checksum as its big-endian stored bytes.
// None of these functions can fail; none is reentrant.
#ifndef HDF_CHECKSUM_H_
#define HDF_CHECKSUM_H_

#include <cstdint>

// The CRC-32 state becomes `value`.
void crc32_set(uint32_t value);
// Runs the CRC-32 over `length` bytes at `data` and returns the CRC. The state
// keeps the uncomplemented register, so a CRC is continued over more data only
// by setting the state to the previous result before the next update.
uint32_t crc32_update(const uint8_t* data, uint32_t length);

// The CRC-16 state becomes `value`.
void crc16_set(uint16_t value);
// Feeds the low 8 bits of `value`; returns the state.
uint16_t crc16_update_u8(uint32_t value);
// Feeds the low 16 bits of `value`, high byte first; returns the state.
uint16_t crc16_update_u16(uint32_t value);
// Feeds the 32 bits of `value`, high byte first; returns the state.
uint16_t crc16_update_u32(uint32_t value);
// Feeds `length` bytes at `data` (none when `length` is 0); returns the state.
uint16_t crc16_update(const uint8_t* data, uint32_t length);

// The two ways the checks are computed, for tests and benchmarks. Both take
// and return the reflected register as it stands between bytes (for the
// CRC-32, the complemented value: start from 0xFFFFFFFF and complement the
// result), so that crc32_update(data) == ~crc32_register_table(~state, ...).
//
// Table loops, eight (CRC-32) or sixteen (CRC-16) bytes per pass; they run
// on every processor.
uint32_t crc32_register_table(uint32_t reg, const uint8_t* data, uint32_t length);
uint16_t crc16_register_table(uint16_t reg, const uint8_t* data, uint32_t length);
// Folding with carry-less multiplication, 64 bytes per pass, where
// crc_folding_available() says the processor has the instruction (checked
// once, at run time); inputs shorter than 64 bytes, and every input on other
// processors, go through the table loop. Inputs of 256 bytes or more take
// 128 bytes per pass where the processor also multiplies two lanes in one
// instruction (VPCLMULQDQ). The updates above use these.
int crc_folding_available();
uint32_t crc32_register_folded(uint32_t reg, const uint8_t* data, uint32_t length);
uint16_t crc16_register_folded(uint16_t reg, const uint8_t* data, uint32_t length);

#endif  // HDF_CHECKSUM_H_
