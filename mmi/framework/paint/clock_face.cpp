#include "mmi/framework/paint/clock_face.h"

#include <cstring>

namespace {

ClockImageSource g_source = nullptr;

const GfxImage* image_get(std::uint16_t id) { return g_source ? g_source(id) : clock_image_get(id); }

// A temporary bitmap over an image's data, copied so that it can be mirrored and freed.
MonoBitmap* bitmap_of(const GfxImage* image) {
  if (!image || !image->data) return nullptr;
  MonoBitmap* b = mono_bitmap_new(image->width, image->height);
  if (b) std::memcpy(b->data, image->data, mono_bitmap_bytes(image->width, image->height));
  return b;
}

void hand_draw(MonoBitmap* face, const ClockHandEntry& entry, int n) {
  MonoBitmap* hand = bitmap_of(image_get(entry.image));
  if (!hand) return;
  if (entry.flags & CLOCK_HAND_MIRRORED) {
    MonoBitmap* mirrored = mono_bitmap_mirror(hand);
    mono_bitmap_free(hand);
    hand = mirrored;
    if (!hand) return;
  }
  const ClockQuadrant& q = ClockQuadrants[n / 15];
  int x = face->width / 2;
  if (!q.starts_right) x -= hand->width;
  x += q.x_offset;
  int y = q.starts_below ? face->height / 2 : face->height / 2 - hand->height;
  y += q.y_offset;
  mono_bitmap_or(face, hand, x, y, (entry.flags & CLOCK_HAND_UPSIDE_DOWN) != 0);
  mono_bitmap_free(hand);
}

}  // namespace

const ClockQuadrant ClockQuadrants[4] = {{1, 0, -1, +1}, {1, 1, -1, -1}, {0, 1, +2, -1}, {0, 0, +2, +1}};

void clock_face_image_source_set(ClockImageSource source) { g_source = source; }

MonoBitmap* clock_face_compose(ClockTime time) {
  MonoBitmap* face = bitmap_of(image_get(CLOCK_IMAGE_FACE));
  if (!face) return nullptr;
  const int minute = time.minute % 60;
  hand_draw(face, ClockMinuteHands[minute], minute);
  const int hour = time.hour > 11 ? time.hour - 12 : time.hour;
  const int n = (hour % 12) * 5 + minute / 12;
  hand_draw(face, ClockHourHands[n], n);
  return face;
}
