#include "codec/codec.h"

// Placeholder until the block encoder lands: nothing compresses.
uint32_t compress_block(const uint8_t*, uint32_t, uint8_t*) { return 0; }

int encoder_ready() { return 0; }
