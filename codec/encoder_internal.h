// Encoder internals visible to tests. Callers of the codec include only
// codec/codec.h.
#ifndef CODEC_ENCODER_INTERNAL_H_
#define CODEC_ENCODER_INTERNAL_H_

#include <cstdint>

// Token buffer: tokens in groups of up to eight, each group preceded by a
// flag byte (bit 7 for the first token, a set bit means a match). A literal
// is its byte; a match is length - 3, then the distance value (bytes back
// minus 1) high byte first.
constexpr uint32_t TOKEN_BUFFER_SIZE = 16384;
// Smallest token buffer the encoder settles for when memory is short.
constexpr uint32_t MIN_TOKEN_BUFFER_SIZE = 4096;
// A block is written when a new group would start at or above the buffer
// size minus this margin, so one more group (flag byte and eight matches)
// always fits.
constexpr uint32_t TOKEN_GROUP_MAX_BYTES = 1 + 8 * 3;
constexpr uint32_t TOKEN_FLUSH_MARGIN = TOKEN_GROUP_MAX_BYTES - 1;
static_assert(TOKEN_BUFFER_SIZE - TOKEN_FLUSH_MARGIN == 16360, "flush threshold");

// What the last compress_block call left behind.
struct EncoderTrace {
  uint32_t blocks = 0;              // blocks the call began to write
  const uint8_t* tokens = nullptr;  // token buffer, holding the last block's tokens
  uint32_t token_bytes = 0;         // bytes of the token buffer in use
  uint32_t token_buffer_size = 0;   // size obtained (TOKEN_BUFFER_SIZE unless short)
};
EncoderTrace encoder_trace();

#endif  // CODEC_ENCODER_INTERNAL_H_
