// Large pages for big buffers. Filling a fresh buffer of many megabytes one
// 4 KiB page at a time costs a page fault per page; where the system offers
// large pages on request, a buffer can ask for them before it is first
// written.
#ifndef CONTAINER_LARGE_PAGES_H_
#define CONTAINER_LARGE_PAGES_H_

#include <cstddef>

// Buffers smaller than this are left alone: they gain little and would only
// split the memory map.
constexpr size_t LARGE_PAGE_MIN_BUFFER = 4u << 20;

// Asks for large pages for the whole large pages inside [data, data + size),
// which must not have been written yet. A request the system does not grant
// changes nothing; the content and size of the buffer are never affected.
void advise_large_pages(void* data, size_t size);

#endif  // CONTAINER_LARGE_PAGES_H_
