// What the 3D screen saver reads of its gallery: item n (0 based) of persistent group 140 is
// a 28-byte header record at index n and its data record at index n + 8. UI task only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "gfx3d/effects/ss3d.h"

inline constexpr int SAVER_GALLERY_ITEMS = 8;
inline constexpr std::uint8_t SAVER_GALLERY_GROUP = 140;
inline constexpr std::size_t SAVER_GALLERY_HEADER_BYTES = 28;
inline constexpr std::size_t SAVER_GALLERY_NAME_OFFSET = 2, SAVER_GALLERY_SIZE_OFFSET = 26;
inline constexpr std::uint16_t SAVER_GALLERY_DATA_MAX = 5000;
inline constexpr std::uint16_t SAVER_GALLERY_DATA_INDEX = 8;  // data record = index + this

// A new item with its data (both phone-heap blocks, the caller's: free with
// saver_gallery_item_free), or null when the header or the data cannot be read or the header's
// size is 0 or above 5000.
Saver3dItem* saver_gallery_item_get(int index);
void saver_gallery_item_free(Saver3dItem* item);  // null is ignored
