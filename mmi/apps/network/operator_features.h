// What the SIM's line services and the current line's profile take out of the menus (the
// menu availability update calls these after all words are set), and the status icon the
// call server's ciphering indication sets. UI task only.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr std::size_t OPERATOR_MENU_WORDS = 17;
using MenuWords = std::array<std::uint16_t, OPERATOR_MENU_WORDS>;

inline constexpr std::uint8_t CALL_STATUS_ITEM = 21, CALL_STATUS_ICON = 49;
inline constexpr int CALL_WORD_ICON_SHOWN = 72;

// What the rules read beyond the SIM; unset, no SMS index entry is flagged.
struct OperatorFeatureHooks {
  bool (*sms_flagged_entry)() = nullptr;
};
void operator_features_hooks_set(const OperatorFeatureHooks& hooks);

// The line-service word's byte 2 and the current line's profile (UI word 45) clear the bits of
// the entries the SIM does not offer.
void operator_features_apply(MenuWords* words);
// The alternate line's entries: without two lines word 5 bit 5 and word 13 bit 6; with two
// lines but no readable line-lock word, word 13 bit 6.
void als_menu_availability(MenuWords* words);
// Both, in this order: the network applications' part of the update.
void network_menu_availability(MenuWords* words);

// Status item 21 = icon 49 when the flag is 0 and UI word 72 is 1, else cleared; 1.
std::uint8_t call_status_icon_set(std::uint8_t flag);
