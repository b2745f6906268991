// The 3D screen saver: the MMI screen-saver state starts it with a gallery kind, asks for one
// LCD image per pass and stops it. It draws the gallery scene through the scene layer and the
// GL-like interface into an 8-bit frame and dithers that to the LCD's page format.
// UI task only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "gfx3d/effects/text_effect.h"
#include "gfx3d/scene/c3d.h"

inline constexpr std::uint16_t SS3D_TIMER = 120;
inline constexpr std::uint16_t SS3D_TIMER_TICKS = 5000;
inline constexpr int SS3D_MS_PER_TICK = 24;
inline constexpr int SS3D_WIDTH = 96, SS3D_HEIGHT = 64;
inline constexpr int SS3D_LCD_BYTES = SS3D_WIDTH * 8;
inline constexpr std::int32_t SS3D_SCENE_MEMORY = 100000;
inline constexpr int SS3D_SCENE_KINDS = 4;  // kinds 1-4 are scenes, 5 and up text effects
inline constexpr std::uint16_t SS3D_ITEM_DATA_MAX = 5000;
inline constexpr int SS3D_TEXT_ROWS = 65;
inline constexpr int SS3D_TEXT_BYTES = 24;
inline constexpr std::uint16_t SS3D_NAME_MARK = 0xFF04;
inline constexpr int SS3D_CELL_SIDE = 16;
inline constexpr std::uint8_t SS3D_CELL_BASELINE = 10;

// A gallery item: the 28-byte header's name field (UCS-2 from its second byte), the data
// length and the data.
struct Saver3dItem {
  std::array<std::uint8_t, 24> name;
  std::uint16_t length;
  std::uint8_t* data;
};

// What the saver needs of the rest of the handset; unset entries take the kernel's calls.
struct Ss3dServices {
  // Gallery item `index` (0 based) or null; the caller frees it with item_free.
  Saver3dItem* (*item_get)(int index) = nullptr;
  void (*item_free)(Saver3dItem* item) = nullptr;
  void* (*alloc)(std::size_t n) = nullptr;
  void (*free)(void* block) = nullptr;
  void (*timer_start)(std::uint16_t id, std::uint16_t ticks) = nullptr;
  std::uint16_t (*timer_remaining)(std::uint16_t id) = nullptr;
  std::uint16_t (*timer_stop)(std::uint16_t id) = nullptr;
  void (*trace)(const char* text) = nullptr;
};
void ss3d_services_set(const Ss3dServices& services);

// The image a frame step hands back: 96 columns x 8 pages, least significant bit at the top.
struct Ss3dImage {
  const std::uint8_t* bitmap;
  std::uint32_t zero;
  std::uint8_t width, height;
};

// Starts gallery kind n (1 based); false when the item is missing or its scene does not load
// (everything taken is given back).
bool ss3d_start(int n);
// The same for an item given directly, always as a scene; the item stays the caller's.
bool ss3d_start_content(const Saver3dItem& item);
Ss3dImage ss3d_next_frame();
void ss3d_stop();
bool ss3d_running();
// The 8-bit frame of the running scene or text effect (tests).
const std::uint8_t* ss3d_frame();

// Ordered dither of an 8-bit frame into LCD pages: bit k of byte (p, x) is set (black) when
// the pixel at row 8p + k, column x is below the threshold of (x mod 8, k).
void glFrameToLcd(std::uint8_t* output, const std::uint8_t* frame, int columns, int rows, int stride);

// The text effects' bitmap font: glyphs of the MMI font "large", style "bold".
bool ss3d_glyph_metrics(std::uint16_t ch, TextEffectGlyphMetrics* out);
void ss3d_glyph_render(std::uint16_t ch, std::uint8_t* cell, int stride);

// The gallery's default scenes (gallery_1 .. gallery_4), made from data/3d at build time.
const Saver3dItem* ss3d_default_item(int index);
