/*
 * Requests huge pages through madvise over the whole 2 MiB pages inside a large buffer, where
 * MADV_HUGEPAGE exists.
 */
#include "container/large_pages.h"

#include <sys/mman.h>

#include <cstdint>

void advise_large_pages(void* data, size_t size) {
#ifdef MADV_HUGEPAGE
  if (size < LARGE_PAGE_MIN_BUFFER) return;
  // The usual large page size; the request covers only whole ones.
  constexpr uintptr_t LARGE_PAGE = 2u << 20;
  const uintptr_t start = reinterpret_cast<uintptr_t>(data);
  // Begin rounds up and end down: 4 MiB at 0x1ff000 covers only 0x200000 to 0x400000.
  const uintptr_t begin = (start + LARGE_PAGE - 1) & ~(LARGE_PAGE - 1);
  const uintptr_t end = (start + size) & ~(LARGE_PAGE - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}
