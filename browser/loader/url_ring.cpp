/*
 * Keeps recent URLs in a fixed circle of heap texts, narrowed to 8 bits on the way in and widened
 * again on the way out. Pushing and popping move one index, next, which is the slot to write; the
 * reading calls count back from it, so an empty slot there means there is no such entry.
 */
#include "browser/loader/url_ring.h"

#include <cstring>

#include "platform/kernel/os_mem.h"

namespace {

// Adding the slot count first keeps the sum from going below zero: back(0) is (0 + 12 - 1) % 12 =
// 11.
std::uint8_t back(std::uint8_t i, std::uint8_t n = 1) {
  return static_cast<std::uint8_t>((i + URL_RING_SLOTS - n) % URL_RING_SLOTS);
}

Ucs2Char* widen(const char* text) {
  if (!text) return nullptr;
  const std::size_t n = std::strlen(text);
  auto* out = static_cast<Ucs2Char*>(os_mem_alloc((n + 1) * sizeof(Ucs2Char)));
  if (!out) return nullptr;
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(text[i]);
  out[n] = 0;
  return out;
}

}  // namespace

void url_ring_clear(UrlRing* ring) {
  for (char*& s : ring->slots) {
    os_mem_free(s);
    s = nullptr;
  }
  ring->next = 0;
}

void url_ring_push(UrlRing* ring, const Ucs2Char* url) {
  if (!url) return;
  std::size_t n = 0;
  while (url[n] && url[n] <= 127) ++n;
  const char* newest = ring->slots[back(ring->next)];
  if (newest && std::strlen(newest) == n) {
    bool same = true;
    for (std::size_t i = 0; i < n && same; ++i) same = static_cast<unsigned char>(newest[i]) == url[i];
    if (same) return;
  }
  // The copy is made before the old text is freed, so a failed allocation leaves the ring as it
  // was.
  auto* copy = static_cast<char*>(os_mem_alloc(n + 1));
  if (!copy) return;
  for (std::size_t i = 0; i < n; ++i) copy[i] = static_cast<char>(url[i]);
  copy[n] = 0;
  os_mem_free(ring->slots[ring->next]);
  ring->slots[ring->next] = copy;
  ring->next = static_cast<std::uint8_t>((ring->next + 1) % URL_RING_SLOTS);
}

Ucs2Char* url_ring_pop(UrlRing* ring) {
  const std::uint8_t at = back(ring->next);
  if (!ring->slots[at]) return nullptr;
  ring->next = at;
  Ucs2Char* out = widen(ring->slots[at]);
  os_mem_free(ring->slots[at]);
  ring->slots[at] = nullptr;
  return out;
}

Ucs2Char* url_ring_newest(const UrlRing* ring) { return widen(ring->slots[back(ring->next)]); }
Ucs2Char* url_ring_previous(const UrlRing* ring) { return widen(ring->slots[back(ring->next, 2)]); }
