// The UI images by id: the image table made at build time from the PBM files of data/images
// (a record per variant, each serving the display modes of its mask), with the analog
// clock's own images behind it. UI task and any phone task; the table is constant.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "mmi/framework/gfx/gfx_blit.h"

// A variant for every display mode; it serves a mode word of 0 as well, like the level bars'
// catch-all rows.
inline constexpr std::uint8_t UI_IMAGE_ANY_MODE = 0xFF;

struct UiImageRecord {
  std::uint16_t id;
  std::uint8_t mode_mask;  // display modes (low byte of UI word 154) the variant serves
  GfxImage image;
};

// Sorted by id; within an id, the variants in the order a lookup tries them.
extern const UiImageRecord* const UiImageTable;
extern const std::size_t UiImageRecordCount;

// The first variant of the image whose mask shares a bit with the display mode, else image
// 0 (a blank pixel); null only when the table lacks image 0.
const GfxImage* ui_image_get(std::uint16_t id);
// The lookup in a table sorted by id: the first variant of id that serves the mode; null
// when none does.
const GfxImage* ui_image_find(const UiImageRecord* table, std::size_t count, std::uint16_t id, std::uint8_t mode);
// The width of that record (0 without a table); the status area's image_width hook.
int ui_image_width(std::uint16_t id);
