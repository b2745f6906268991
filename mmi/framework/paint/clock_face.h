// The analog clock picture: the face with the minute and hour hands for a time, built from
// the clock images (a face and, per hand, 16 images of one quadrant, mirrored and turned for
// the others). UI task (the analog clock painter).
#pragma once

#include <cstdint>

#include "mmi/framework/gfx/bitmap_ops.h"

inline constexpr std::uint16_t CLOCK_IMAGE_FACE = 373;
inline constexpr std::uint16_t CLOCK_IMAGE_MINUTE_FIRST = 375;  // 16 images
inline constexpr std::uint16_t CLOCK_IMAGE_HOUR_FIRST = 391;    // 16 images
inline constexpr int CLOCK_HAND_ENTRIES = 60;

inline constexpr std::uint8_t CLOCK_HAND_UPSIDE_DOWN = 0x01;
inline constexpr std::uint8_t CLOCK_HAND_MIRRORED = 0x02;

struct ClockHandEntry {
  std::uint16_t image;
  std::uint8_t flags;
};

struct ClockQuadrant {
  std::uint8_t starts_right;  // 1: the hand starts right of the centre; 0: it ends there
  std::uint8_t starts_below;  // 1: the hand starts below the centre; 0: it ends there
  std::int8_t x_offset;
  std::int8_t y_offset;
};

struct ClockTime {
  std::uint8_t hour;  // 0..23
  std::uint8_t minute;
};

// Indexed by minute, and by (hour mod 12) x 5 + minute / 12.
extern const ClockHandEntry ClockMinuteHands[CLOCK_HAND_ENTRIES];
extern const ClockHandEntry ClockHourHands[CLOCK_HAND_ENTRIES];
extern const ClockQuadrant ClockQuadrants[4];

// Where the clock's images come from: the image table once it serves them, our own clock
// images until then (and test images in the tests).
using ClockImageSource = const GfxImage* (*)(std::uint16_t id);
void clock_face_image_source_set(ClockImageSource source);  // null: our own images
const GfxImage* clock_image_get(std::uint16_t id);          // our own; null for other ids

// A new bitmap the caller frees (mono_bitmap_free); null when the face image is missing or
// there is no room. A missing hand image leaves that hand out.
MonoBitmap* clock_face_compose(ClockTime time);
