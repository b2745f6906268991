#include <span>

#include "gfx3d/effects/ss3d.h"

extern const std::uint8_t gallery_1[];
extern const std::uint8_t gallery_2[];
extern const std::uint8_t gallery_3[];
extern const std::uint8_t gallery_4_v19[];
extern const std::uint16_t gallery_1_size, gallery_2_size, gallery_3_size, gallery_4_v19_size;

namespace {

// The text effects' name field: "ORVEL" in UCS-2, least significant byte first.
constexpr std::array<std::uint8_t, 24> kTextName = {'O', 0, 'R', 0, 'V', 0, 'E', 0, 'L', 0};
// Their data: the effect of items 5 to 8.
std::array<std::uint8_t, 4> g_effects = {4, 2, 3, 1};

}  // namespace

const Saver3dItem* ss3d_default_item(int index) {
  static const std::array<Saver3dItem, 8> kItems = {{
      {{}, gallery_1_size, const_cast<std::uint8_t*>(gallery_1)},
      {{}, gallery_2_size, const_cast<std::uint8_t*>(gallery_2)},
      {{}, gallery_3_size, const_cast<std::uint8_t*>(gallery_3)},
      {{}, gallery_4_v19_size, const_cast<std::uint8_t*>(gallery_4_v19)},
      {kTextName, 1, &g_effects[0]},
      {kTextName, 1, &g_effects[1]},
      {kTextName, 1, &g_effects[2]},
      {kTextName, 1, &g_effects[3]},
  }};
  if (index < 0 || index >= static_cast<int>(kItems.size())) return nullptr;
  return &kItems[static_cast<std::size_t>(index)];
}
