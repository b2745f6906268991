// The availability words against the state they follow, one condition at a time from a state
// that offers everything.
#include "mmi/apps/settings/menu_availability.h"

#include <gtest/gtest.h>

#include <vector>

#include "mmi/framework/menu/menu.h"
#include "mmi/framework/task/ui_words.h"

namespace {

std::uint8_t g_feature = 0, g_accessory = 0;
bool g_simtk = true, g_sdn = true, g_profile = true;

// The state in which only the field test's entry is withheld.
void offer_everything() {
  UiWords = {};
  ui_word(128) = 2;
  ui_word(77) = 1;
  ui_word(100) = 2;
  ui_word(58) = 3;
  g_feature = 0;
  g_accessory = 0;
  g_simtk = g_sdn = g_profile = true;
}

TEST(MenuAvailability, EachConditionClearsItsBits) {
  MenuAvailabilityHooks h;
  h.product_feature = [](std::uint8_t n) { return n == 33 ? g_feature : std::uint8_t{0}; };
  h.accessory_kind = [] { return g_accessory; };
  h.simtk_menu_set = [] { return g_simtk; };
  h.sdn_readable = [] { return g_sdn; };
  h.profile_has_feature = [](std::uint16_t) { return g_profile; };
  menu_availability_hooks_set(h);

  struct Cleared {
    int word;
    unsigned bit;
  };
  struct Case {
    const char* name;
    void (*change)();
    std::vector<Cleared> cleared;
  };
  const Case cases[] = {
      {"everything offered", [] {}, {}},
      {"feature 0x20", [] { g_feature = 0x20; }, {{14, 1}}},
      {"feature 0x10", [] { g_feature = 0x10; }, {{11, 4}}},
      {"feature 0x30", [] { g_feature = 0x30; }, {{14, 1}, {11, 4}}},
      {"word 128 not 2", [] { ui_word(128) = 1; }, {{0, 10}}},
      {"accessory 2", [] { g_accessory = 2; }, {{14, 7}}},
      {"accessory 4", [] { g_accessory = 4; }, {{14, 7}}},
      {"accessory 3", [] { g_accessory = 3; }, {}},
      {"main menu current", [] { ui_word(76) = 2; }, {{14, 10}}},
      {"profile not in the feature table", [] { g_profile = false; }, {{14, 10}}},
      {"no SIM toolkit menu", [] { g_simtk = false; }, {{11, 10}}},
      {"service numbers unreadable", [] { g_sdn = false; }, {{11, 1}}},
      {"word 66 set", [] { ui_word(66) = 1; }, {{0, 9}}},
      {"no network service", [] { ui_word(77) = 0; }, {{0, 9}}},
      {"word 100 not 2", [] { ui_word(100) = 1; }, {{0, 9}}},
      {"word 58 zero", [] { ui_word(58) = 0; }, {{10, 4}}},
      {"word 58 bit 0 clear", [] { ui_word(58) = 2; }, {{8, 0}}},
      {"word 58 bit 1 clear", [] { ui_word(58) = 1; }, {{8, 1}}},
  };
  for (const Case& c : cases) {
    offer_everything();
    c.change();
    menu_availability_update();
    std::array<std::uint16_t, MENU_AVAILABILITY_WORDS> expected;
    expected.fill(0xFFFF);
    expected[7] &= ~(1u << 11);  // the field test, always
    for (const Cleared& x : c.cleared) expected[x.word] &= static_cast<std::uint16_t>(~(1u << x.bit));
    EXPECT_EQ(MenuAvailability, expected) << c.name;
    // The main menu's SIM services entry (its tenth, bit 9) goes with the SIM's toolkit menu.
    EXPECT_EQ((MenuMainAvailability >> 9) & 1, g_simtk ? 1 : 0) << c.name;
  }

  // A word a part empties in its six low bits withholds the entry that leads to it.
  h.parts_clear = [](std::array<std::uint16_t, MENU_AVAILABILITY_WORDS>* w) {
    (*w)[9] = 0xFFC0;
    (*w)[13] = 0xFFC0;
  };
  menu_availability_hooks_set(h);
  offer_everything();
  menu_availability_update();
  EXPECT_EQ(MenuAvailability[2] & 1, 0);
  EXPECT_EQ(MenuAvailability[15] & 2, 0);
  menu_availability_hooks_set({});
}

}  // namespace
