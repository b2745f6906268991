// The picture editor's drawing core: the edit picture (page format, 1 = black) placed on the
// screen, the cursor and pen, two undo copies, and the drawing operations. Coordinates are
// screen positions; the picture's pixel (x, y) is at (x0 + x, y0 + y). Previews go to the
// screen bitmap, final drawing into the edit picture. UI task.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mmi/framework/gfx/bitmap_ops.h"

inline constexpr std::uint8_t PE_PEN_BLACK = 0, PE_PEN_WHITE = 1, PE_PEN_DOTTED = 2;
inline constexpr std::uint8_t PE_MODE_PREVIEW = 0, PE_MODE_SCREEN = 1, PE_MODE_PICTURE = 2;
inline constexpr std::uint8_t PE_CLASS_PICTURE = 1, PE_CLASS_SMALL = 3;
inline constexpr int PE_PICTURE_WIDTH = 72, PE_PICTURE_HEIGHT = 28, PE_SMALL_WIDTH = 18, PE_SMALL_HEIGHT = 14;
inline constexpr std::uint8_t PE_PIXEL_OUTSIDE = 255;
// The undo copies hold a picture of at most a full screen.
inline constexpr std::size_t PE_UNDO_COPIES = 2;
inline constexpr std::size_t PE_PICTURE_MAX_BYTES = 96 * 9;
inline constexpr std::uint8_t PE_NO_FREE_SLOT = 14;

struct PeArea {
  MonoBitmap* picture;  // not owned
  int x0, y0;           // screen position of the picture's top left
};

// Places the picture on the screen: x0 = (96 - w) / 2, y0 = (65 - h) / 2 - 2.
PeArea pe_area_place(MonoBitmap* picture);

std::uint8_t pe_pixel_get(int x, int y, const PeArea& area);  // 1, 0 or PE_PIXEL_OUTSIDE
void pe_pixel_set(int x, int y, const PeArea& area, std::uint8_t pen);
void pe_pixel_toggle(int x, int y, const PeArea& area);
// The dotted pen's phase (module-wide): the colour of its next pixel, 1 black.
void pe_dot_phase_set(std::uint8_t phase);

void pe_line(int x0, int y0, int x1, int y1, const PeArea& area, std::uint8_t pen, std::uint8_t mode);
void pe_rectangle(int x0, int y0, int x1, int y1, const PeArea& area, std::uint8_t pen, std::uint8_t mode);
void pe_circle(int cx, int cy, int px, int py, const PeArea& area, std::uint8_t pen, std::uint8_t mode);
// The integer square root of the circle's radius (0 for n <= 0).
int pe_isqrt(int n);

// Black or white pen; false (nothing changed) when the start has the pen's colour, lies
// outside, or the work list cannot be had.
bool pe_flood_fill(int x, int y, const PeArea& area, std::uint8_t pen);
bool pe_pattern_fill(int x, int y, const PeArea& area);
void pe_invert(const PeArea& area);
void pe_mirror(const PeArea& area);
// A new bitmap of the picture's pixels from screen position (x, y); null for an empty size.
MonoBitmap* pe_region_copy(const PeArea& area, int x, int y, int width, int height);
// Every pixel of the small picture, black or white, into the edit picture at its screen place.
void pe_region_paste(const PeArea& area, const PeArea& small);
// Every pixel of the picture takes the screen's pixel at its place.
void pe_text_stamp(const PeArea& area);

void pe_undo_reset();
void pe_undo_push(const PeArea& area);
bool pe_undo_pop(const PeArea& area);  // false with no copy left
std::uint8_t pe_undo_count();

// The cursor: a screen position one less than the pixel it points at. A key "1"-"4",
// "6"-"9" moves it while the pointed pixel stays inside the area; true when it moved.
struct PeCursor {
  int cx, cy;
};
bool pe_cursor_move(PeCursor& cursor, char key, const PeArea& area);

// The edit picture: -1 a new empty picture of the size class; otherwise stored picture n
// (its flags kept for saving). *picture gets a new bitmap; false when there is none.
bool pe_picture_load(int index, std::uint8_t size_class, MonoBitmap** picture);
// Writes the picture at index as a row-major picture (no sender, no text, the kept flags).
bool pe_picture_save(std::uint8_t index, const MonoBitmap* picture);
std::uint8_t pe_size_class(const MonoBitmap* picture);
std::uint8_t pe_free_slot(std::uint8_t size_class);
