#include "container/large_pages.h"

// Large pages on Windows need a privilege that a user's account does not
// hold by default; buffers keep the ordinary pages.
void advise_large_pages(void* data, size_t size) {
  (void)data;
  (void)size;
}
