/*
 * Keeps one table of handlers for all callers and passes each download through it, so its two
 * buffers go either to the handler or to the heap.
 */
#include "browser/app/browser_neighbours.h"

#include "platform/kernel/os_mem.h"

namespace {
BrowserNeighbours g_neighbours;
}

void browser_neighbours_set(const BrowserNeighbours& n) { g_neighbours = n; }
const BrowserNeighbours& browser_neighbours() { return g_neighbours; }

void content_hand_over(ContentHandler handler, Ucs2Char* url, std::uint32_t type, std::uint8_t* data,
                       std::uint16_t length) {
  if (handler) {
    handler(url, type, data, length);
    return;
  }
  os_mem_free(url);
  os_mem_free(data);
}
