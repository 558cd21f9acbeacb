// Test build of Tarnpack whose encoder can never obtain its work memory, so
// that the compress command's out-of-memory path can be run as a user sees
// it. Linking these definitions keeps the real encoder out of that binary.
#include "codec/codec.h"

uint32_t compress_block(const uint8_t*, uint32_t, uint8_t*) { return 0; }

int encoder_ready() { return 0; }

EncoderContext* encoder_context_create() { return nullptr; }

void encoder_context_destroy(EncoderContext*) {}

void encoder_context_clear_window(EncoderContext*) {}

uint32_t compress_block_with(EncoderContext*, const uint8_t*, uint32_t, uint8_t*) { return 0; }
