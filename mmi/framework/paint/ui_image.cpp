#include "mmi/framework/paint/ui_image.h"

#include <algorithm>

#include "mmi/framework/paint/clock_face.h"
#include "mmi/framework/task/ui_words.h"

namespace {

constexpr std::uint16_t kFallbackImage = 0;

}  // namespace

const GfxImage* ui_image_find(const UiImageRecord* table, std::size_t count, std::uint16_t id, std::uint8_t mode) {
  const UiImageRecord* end = table + count;
  const UiImageRecord* it =
      std::lower_bound(table, end, id, [](const UiImageRecord& r, std::uint16_t v) { return r.id < v; });
  for (; it != end && it->id == id; ++it)
    if ((it->mode_mask & mode) || it->mode_mask == UI_IMAGE_ANY_MODE) return &it->image;
  return nullptr;
}

const GfxImage* ui_image_get(std::uint16_t id) {
  const auto mode = static_cast<std::uint8_t>(ui_word(UI_WORD_DISPLAY_MODE) & 0xFF);
  if (const GfxImage* image = ui_image_find(UiImageTable, UiImageRecordCount, id, mode)) return image;
  // The face and hands of the analog clock are drawn in code.
  if (const GfxImage* image = clock_image_get(id)) return image;
  if (const GfxImage* image = ui_image_find(UiImageTable, UiImageRecordCount, kFallbackImage, mode)) return image;
  // Image 0 in any of its variants rather than nothing.
  return UiImageRecordCount != 0 && UiImageTable[0].id == kFallbackImage ? &UiImageTable[0].image : nullptr;
}

int ui_image_width(std::uint16_t id) {
  const GfxImage* image = ui_image_get(id);
  return image != nullptr ? image->width : 0;
}
