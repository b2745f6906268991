// The SIM's information numbers (application 137: a tree of operator services shown as nested
// run-time list menus) and its service numbers (application 187: a flat list). Both dial the
// chosen number through the idle screen's digits. UI task only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/lib/ucs2.h"
#include "platform/servers/sim/sim_sim.h"

inline constexpr std::uint16_t INFONUM_APPL = 137;
inline constexpr std::uint16_t SDN_APPL = 187;
inline constexpr std::size_t INFONUM_ENTRIES = 20;
inline constexpr std::uint8_t INFONUM_LIST_TOP = 94;
inline constexpr std::size_t SDN_RECORDS_MAX = 30;
inline constexpr std::size_t SDN_TEXT_BYTES = 34;  // the item text: 16 UCS-2 characters and the end
inline constexpr std::size_t INFONUM_NAME_BYTES = 20, INFONUM_NUMBER_BYTES = 20;

// Entry flags: the level in bits 0-3 (0 an empty record), a premium-rate number, an entry
// only for the home network.
inline constexpr std::uint8_t INFONUM_LEVEL_MASK = 0x0F;
inline constexpr std::uint8_t INFONUM_PREMIUM = 0x10;
inline constexpr std::uint8_t INFONUM_NETWORK = 0x20;

using InfonumFlags = std::array<std::uint8_t, INFONUM_ENTRIES>;

// The walk over the flag table (hidden: network-specific entries are left out). Mode 0 the
// entry itself or the next at its level, 1 the next at the same level, 2 the first one
// level below. *index moves to the result; false when there is none.
bool infonum_next(const InfonumFlags& flags, std::uint8_t mode, std::uint8_t* index, std::uint8_t last, bool hidden);
// The first entry of the parent's sibling group of *index; false when there is none.
bool infonum_parent_first(const InfonumFlags& flags, std::uint8_t* index, bool hidden);
// Whether a top-level entry exists (the application's start).
bool infonum_top_exists(const InfonumFlags& flags, std::uint8_t last, bool hidden);

// Service numbers: the text an entry is listed by (its name, else its number as digits) in
// out; false when it has neither and is left out.
bool sdn_item_text(const SimNumberListEntry& entry, Ucs2Char out[SDN_TEXT_BYTES / 2]);
// The entry's number as dialling digits, cut to the idle screen's 30.
void sdn_number_text(const SimNumberListEntry& entry, char out[31]);

// Application 187. The record reader defaults to the SIM simulation's.
struct SdnHooks {
  void (*record_read)(std::uint8_t index) = nullptr;
};
void sdn_hooks_set(const SdnHooks& hooks);
// Adds a read record to the list when it has a name or a number; the caller releases it.
bool sdn_item_add(const SimNumberListEntry* record);
// Whether the SIM offers service numbers (the main menu's item).
bool sdn_menu_check();
std::uint16_t sdn_handler(std::uint16_t code);
void sdn_reset();

// Application 137. The entry reader and the flag table default to the SIM simulation's.
struct InfonumHooks {
  void (*entry_read)(SimInfoNumber& request) = nullptr;
  void (*flags_read)(InfonumFlags* flags) = nullptr;
};
void infonum_hooks_set(const InfonumHooks& hooks);
std::uint16_t infonum_handler(std::uint16_t code);
// The level shown (94 the top) and the entries listed in it, for tests.
std::uint8_t infonum_list_id();
void infonum_reset();
