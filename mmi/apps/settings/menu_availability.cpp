/*
 * Rebuilds the menus' availability words from scratch on each update. All bits start set, then the
 * handset's state, read through hooks and UI words, takes single bits away. Order matters where a
 * later test reads words already reduced: the parts run before words 9 and 13 are tested, and the
 * toolkit check before the main menu's word is derived.
 */
#include "mmi/apps/settings/menu_availability.h"

#include "mmi/framework/menu/menu.h"
#include "mmi/framework/task/ui_words.h"

namespace {

MenuAvailabilityHooks g_hooks;

void clear(std::size_t word, unsigned bit) { MenuAvailability[word] &= static_cast<std::uint16_t>(~(1u << bit)); }

constexpr std::uint8_t kFeatureMenus = 33;
constexpr std::size_t kFieldTestWord = 7;
constexpr unsigned kFieldTestBit = 11;

}  // namespace

std::array<std::uint16_t, MENU_AVAILABILITY_WORDS> MenuAvailability{};

void menu_availability_hooks_set(const MenuAvailabilityHooks& hooks) { g_hooks = hooks; }

void menu_availability_update() {
  MenuAvailability.fill(0xFFFF);
  if (g_hooks.parts_clear != nullptr) g_hooks.parts_clear(&MenuAvailability);
  // The field test is reached only by its service path.
  clear(kFieldTestWord, kFieldTestBit);
  if (g_hooks.sdn_readable != nullptr && !g_hooks.sdn_readable()) clear(11, 1);
  const std::uint8_t feature = g_hooks.product_feature != nullptr ? g_hooks.product_feature(kFeatureMenus) : 0;
  // The value 0x30 passes this test and the next, so it withholds both entries.
  if (feature == 0x20 || feature == 0x30) clear(14, 1);
  if (feature == 0x10 || feature == 0x30) clear(11, 4);
  // Only the six low bits count: 0xFFC0 withholds the entry, 0xFFC1 keeps it.
  if ((MenuAvailability[9] & 0x3F) == 0) clear(2, 0);
  if ((MenuAvailability[13] & 0x3F) == 0) clear(15, 1);
  if (ui_word(128) != 2) clear(0, 10);
  const std::uint8_t accessory = g_hooks.accessory_kind != nullptr ? g_hooks.accessory_kind() : 0;
  if (accessory == 2 || accessory == 4) clear(14, 7);
  const bool profile_listed = g_hooks.profile_has_feature == nullptr || g_hooks.profile_has_feature(ui_word(191));
  if (ui_word(76) == 2 || !profile_listed) clear(14, 10);
  if (g_hooks.simtk_menu_set == nullptr || !g_hooks.simtk_menu_set()) clear(11, 10);
  if (ui_word(66) != 0 || ui_word(77) == 0 || ui_word(100) != 2) clear(0, 9);
  const std::uint16_t w58 = ui_word(58);
  // Zero leaves both bits of word 8 set; 2 clears only its bit 0.
  if (w58 == 0) {
    clear(10, 4);
  } else {
    if ((w58 & 1) == 0) clear(8, 0);
    if ((w58 & 2) == 0) clear(8, 1);
  }
  // The main menu's SIM services entry (entry 10) is word 11's bit 10: without a toolkit menu
  // there is nothing behind it.
  const bool sim_services = (MenuAvailability[11] & (1u << 10)) != 0;
  MenuMainAvailability = sim_services ? 0xFFFF : static_cast<std::uint16_t>(~(1u << 9));
}
