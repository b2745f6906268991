// The picture gallery's order of screen-saver kinds and its scroll bar: stored pictures 0-7,
// built-in and downloaded pictures 14-25, the analog (26) and digital (27) clocks; 8-13 are
// never shown. UI task only.
#pragma once
#include <cstdint>

enum class GalleryMode : std::uint8_t {
  kAll,           // 0-7, 14-27, round
  kBuiltInOnly,   // 20-25, round (the gallery started with -1)
  kStoredOnly,    // 0-7, round (application 243)
};

inline constexpr std::uint8_t GALLERY_STORED_LAST = 7, GALLERY_BUILTIN_FIRST = 14, GALLERY_USER_FIRST = 20,
                              GALLERY_USER_LAST = 25, GALLERY_LAST = 27;

// The kind after (or before) kind in the mode's order.
std::uint8_t gallery_kind_next(std::uint8_t kind, bool forward, GalleryMode mode);
// The same, passing over kinds without a picture; kind itself when no other has one.
std::uint8_t gallery_kind_step(std::uint8_t kind, bool forward, GalleryMode mode, bool (*has_picture)(std::uint8_t));

// The scroll bar's thumb in a box h pixels high for position (1-based) of total: at least
// 6 pixels high; without pictures (total 0) it fills the box at 0.
struct GalleryThumb {
  int top, height;
};
GalleryThumb gallery_thumb(int h, int total, int position);
