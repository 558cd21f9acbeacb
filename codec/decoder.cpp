#include "codec/codec.h"

// Placeholder until the block decoder lands: every compressed payload is
// reported as undecodable, so files holding one are rejected.
int decompress_block(const uint8_t*, uint32_t, uint8_t*, uint32_t output_length) {
  return output_length == 0 ? 1 : 0;
}
