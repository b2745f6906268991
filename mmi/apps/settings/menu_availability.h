// The availability words of the menus: one bit per entry that a menu table consults, set when
// the entry is offered, recomputed from the handset's state. UI task only.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr std::size_t MENU_AVAILABILITY_WORDS = 17;
extern std::array<std::uint16_t, MENU_AVAILABILITY_WORDS> MenuAvailability;

// The state the words follow beyond the UI words; unset, a feature reads 0, no accessory, no
// SIM toolkit menu, the service numbers readable and every profile in the feature table.
struct MenuAvailabilityHooks {
  std::uint8_t (*product_feature)(std::uint8_t n) = nullptr;
  std::uint8_t (*accessory_kind)() = nullptr;
  bool (*simtk_menu_set)() = nullptr;
  bool (*sdn_readable)() = nullptr;
  bool (*profile_has_feature)(std::uint16_t profile) = nullptr;
  // The parts that clear the bits of their own entries (operator features, call meters,
  // mailbox), called after all words are set.
  void (*parts_clear)(std::array<std::uint16_t, MENU_AVAILABILITY_WORDS>* words) = nullptr;
};
void menu_availability_hooks_set(const MenuAvailabilityHooks& hooks);

// Recomputes the words.
void menu_availability_update();
