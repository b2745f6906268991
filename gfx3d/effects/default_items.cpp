#include <span>

#include "gfx3d/effects/ss3d.h"

extern const std::uint8_t gallery_1[];
extern const std::uint8_t gallery_2[];
extern const std::uint8_t gallery_3[];
extern const std::uint8_t gallery_4_v19[];
extern const std::uint16_t gallery_1_size, gallery_2_size, gallery_3_size, gallery_4_v19_size;

const Saver3dItem* ss3d_default_item(int index) {
  static const std::array<Saver3dItem, 4> kItems = {{
      {{}, gallery_1_size, const_cast<std::uint8_t*>(gallery_1)},
      {{}, gallery_2_size, const_cast<std::uint8_t*>(gallery_2)},
      {{}, gallery_3_size, const_cast<std::uint8_t*>(gallery_3)},
      {{}, gallery_4_v19_size, const_cast<std::uint8_t*>(gallery_4_v19)},
  }};
  if (index < 0 || index >= static_cast<int>(kItems.size())) return nullptr;
  return &kItems[static_cast<std::size_t>(index)];
}
