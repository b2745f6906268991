// The picture gallery (applications 220, 221, 239, 240 and 243, one handler): every picture
// that can be a screen saver, stepped with the scroll keys, animated, and chosen. The stored
// pictures 0-7 come from the picture-message store, 20-25 from the profiles' picture store,
// 26 and 27 are the clocks. UI task only.
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr std::uint16_t APPL_GALLERY_SETTINGS = 220, APPL_GALLERY_SAVER = 221, APPL_GALLERY_239 = 239,
                               APPL_GALLERY_240 = 240, APPL_GALLERY_STORED = 243;
// Posted with the chosen kind, or -1 when the gallery is left without a choice.
inline constexpr std::uint16_t GALLERY_EVENT_CHOSEN = 1984;
// The start argument of the built-in-only gallery.
inline constexpr std::intptr_t GALLERY_BUILTIN_ONLY = -1;

// A saver kind's picture: a new record of the profiles' store form (4 bytes, then a
// multi-frame picture; phone heap, the caller's), null for a kind without one (the clocks
// among them).
std::uint8_t* gallery_picture_build(std::uint8_t kind);
// What the gallery counts: stored pictures 0-13 with a picture or a text (not in the
// built-in-only mode), the profiles' pictures, and the two clocks.
int gallery_total(bool builtin_only);
// The 1-based place of a kind, counted the same way.
int gallery_position(std::uint8_t kind, bool builtin_only);

// What the gallery shows now (tests).
struct GalleryView {
  std::uint8_t kind;
  int total, position;
  std::uint16_t frame;
  bool builtin_only;
};
GalleryView gallery_view();

// What the gallery reads of the rest of the handset; unset entries take the kernel's calls.
struct GalleryHooks {
  // Seconds of the real-time clock, RTC_NONE while it is not set (rtc_time_get).
  std::int32_t (*clock_seconds)() = nullptr;
};
void gallery_hooks_set(const GalleryHooks& hooks);

std::uint16_t gallery_handler(std::uint16_t code);
void gallery_install();
