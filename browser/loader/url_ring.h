// The recent-URL ring of the user agent's context: the last twelve URLs entered, as 8-bit
// texts, newest at the slot before the next index. UI task only.
#pragma once

#include <array>
#include <cstdint>

#include "platform/lib/ucs2.h"

inline constexpr std::size_t URL_RING_SLOTS = 12;

struct UrlRing {
  std::array<char*, URL_RING_SLOTS> slots{};  // phone-heap texts, null when empty
  std::uint8_t next = 0;
};

void url_ring_clear(UrlRing* ring);
// Stores an ASCII copy (it ends at the first character above 127), unless it is the newest text.
void url_ring_push(UrlRing* ring, const Ucs2Char* url);
// The newest text as a new phone-heap string, removed from the ring; null when empty.
Ucs2Char* url_ring_pop(UrlRing* ring);
// New phone-heap copies of the newest entry and the one before it; null when empty.
Ucs2Char* url_ring_newest(const UrlRing* ring);
Ucs2Char* url_ring_previous(const UrlRing* ring);
