// BitmapWidget: a picture placed in its rectangle by its placement properties (the sides
// swapped in right-to-left languages), from an image descriptor, an image record or the
// built-in picture of its number. MMI task only.
#pragma once

#include <cstdint>

#include "mmi/framework/gfx/gfx_blit.h"
#include "objui/widgets/core_widget.h"

inline constexpr std::uint32_t BITMAP_USE_IMAGE = 0x3330;  // b image record, c out GfxImage
inline constexpr std::uint16_t PROP_PICTURE = 0xC023;
inline constexpr std::uint16_t PROP_IMAGE_DESCRIPTOR = 0x3010;  // a GfxImage
inline constexpr std::uint16_t PROP_IMAGE_RECORD = 0x3011;      // a property list, then the bits
inline constexpr std::uint16_t PROP_PLACE_X = 0xC024;           // 1 left, 2 right, 3 centre, else 0xC027
inline constexpr std::uint16_t PROP_PLACE_Y = 0xC025;           // 1 top, 2 bottom, 3 centre, else 0xC028
inline constexpr std::uint16_t PROP_OFFSET_X = 0xC027;
inline constexpr std::uint16_t PROP_OFFSET_Y = 0xC028;
inline constexpr std::uint16_t PROP_CLEAR_ALL = 0xC00A;
inline constexpr std::uint16_t PROP_INVERSE = 0xC00B;
inline constexpr std::uint16_t PROP_SECOND_PLANE = 0xC026;

// What the MMI applications give of their built-in pictures: the bitmaps of a picture number
// with the language class each serves, and the bitmap of a number. Unset, picture n is the
// UI image n for every language.
struct PictureBitmap {
  std::uint16_t bitmap;
  std::uint16_t language_class;  // 255 any; 2 languages 22 and 23; 86 or 214 the right-to-left group
};
struct PictureIndex {
  // The run of bitmaps of a picture; count 0 when the picture has none.
  const PictureBitmap* (*run)(std::uint16_t picture, std::size_t* count) = nullptr;
  const GfxImage* (*bitmap_resource_get)(std::uint16_t bitmap) = nullptr;
};
void objui_picture_index_set(const PictureIndex& index);
// Whether a language class serves the UI language.
bool language_class_fits(std::uint16_t language_class, std::uint16_t language);

extern const WidgetClass BitmapWidget_Class;
