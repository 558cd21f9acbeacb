#include "tarnpack/text_sink.h"

namespace {

// Text goes out in pieces of about this size.
constexpr size_t FLUSH_AT = 64 * 1024;

}  // namespace

TextSink& TextSink::append(const char* p, size_t n) {
  text.append(p, n);
  if (text.size() >= FLUSH_AT) flush();
  return *this;
}

int TextSink::flush() {
  if (ok && !text.empty()) ok = put(text.data(), text.size());
  text.clear();
  return ok;
}
