// The Java screen: a 96 x 65 bitmap the MIDlet draws into, copied to the MMI screen on refresh.
// Java task and UI task (both fibers of the phone thread); nothing here blocks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "mmi/framework/gfx/gfx_bitmap.h"
#include "mmi/framework/gfx/gfx_blit.h"

inline constexpr int JAVA_SCREEN_WIDTH = 96;
inline constexpr int JAVA_SCREEN_HEIGHT = 65;
// Saved copies of the handset screen; the callers stack at most two.
inline constexpr std::size_t JAVA_SAVED_SCREENS = 4;
inline constexpr std::size_t JAVA_OVERLAYS = 2;
inline constexpr std::uint8_t JAVA_OVERLAY_CALL = 1;  // mask bit of the call indicator
inline constexpr int JAVA_OVERLAY_BG_WIDTH = 23;
inline constexpr int JAVA_OVERLAY_BG_HEIGHT = 7;

struct JavaOverlay {
  std::uint8_t x, y, width, height;
  const GfxImage* image;
};

// The run's screen: made by the natives' start, freed by their finish.
void java_screen_create();
void java_screen_free();
GfxBitmap* java_screen_bitmap();  // null when absent
// Whether the run shows the soft-key line (the suite setting); read by the display caps.
void java_screen_softkeys_set(bool on);
bool java_screen_softkeys();

// Copies the rectangle (ordered and clamped; x1, y1 excluded) of the Java screen to the LCD,
// or into the first saved screen while one is saved.
void java_screen_refresh(int x0, int y0, int x1, int y1);
void java_screen_copy(GfxBitmap* destination, GfxBitmap* source, int x0, int y0, int x1, int y1);
// Saves the MMI screen and gives it back; false when refused (no screen, no slot, no room).
bool java_screen_push();
void java_screen_pop();
std::size_t java_saved_screen_count();
const GfxBitmap* java_saved_screen(std::size_t index);  // 0 = the first saved

void java_overlay_show(std::uint8_t mask);
void java_overlay_hide(std::uint8_t mask);
std::uint8_t java_overlay_mask();
void java_overlay_clear();
const GfxBitmap* java_overlay_background();
// The overlay images (the call indicator's comes from the image package); null draws nothing.
void java_overlay_image_set(std::size_t entry, const GfxImage* image);

// Draws a soft-key label (which 0 left, 1 right) into a bitmap; the rectangle it took goes out
// as x, y, w, h. Does nothing for the left label while the soft-key line is off.
void java_softkey_label_draw(GfxBitmap* bitmap, int which, const std::uint16_t* text, std::size_t length,
                             std::array<int, 4>* rect);
void java_softkey_label_set(int which, const std::uint16_t* text, std::size_t length);

// Width, usable height, erase colour, depth and capability word of the display.
void java_display_caps(int* width, int* height, std::int32_t* erase_color, int* depth, std::uint32_t* caps);
void java_full_height(int* height);
// Rows of the soft-key font's line (ascent + descent + leading).
int java_softkey_line_height();

void java_screen_natives_register();
