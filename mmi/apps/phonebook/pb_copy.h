// Copying and moving entries between the phone memory and the SIM, one entry a call, and the
// entry tools of the phonebook's screens: the SIM's speed dials after a SIM change and the
// options menu's mask. UI task only.
#pragma once

#include <cstdint>

#include "mmi/apps/phonebook/pb_store.h"

inline constexpr std::uint8_t PB_COPY_SKIPPED = 150, PB_COPY_RETRY = 151;
inline constexpr std::uint8_t PB_COPY_MAX_TRIES = 9;

struct PbCopyState {
  std::uint8_t source = PB_MEM_PHONE;
  std::uint16_t location = 0;
  std::uint8_t destination = PB_MEM_SIM;
  std::uint8_t name_length = PB_NAME_FIELD;  // the destination's, in bytes
  bool move = false;
  char number[PB_NUMBER_CHARS] = {};
  Ucs2Char name[PB_NAME_CHARS] = {};
  bool shortened = false;
  std::uint8_t counter = 0;  // duplicate tries so far
  std::uint16_t written_to = 0;
  std::uint16_t copied = 0, left = 0;
};

// The direction from a source memory: the phone goes to the SIM with the SIM's name length,
// anything else to the phone with 16 bytes.
void pb_copy_direction(PbCopyState* state, std::uint8_t source);
// Reads the source entry into the state and resets its tries.
std::uint8_t pb_copy_load(PbCopyState* state, std::uint16_t location);
// One try: the store's status, PB_COPY_RETRY for another try with a numbered name, or
// PB_COPY_SKIPPED when the name is there nine times over.
std::uint8_t pb_copy_entry(PbCopyState* state);
// The tries of one entry to the end.
std::uint8_t pb_copy_entry_whole(PbCopyState* state);

struct PbEntryHooks {
  // The known-SIM status; bit 4: the inserted SIM is the last known one. Unset: it is.
  std::uint8_t (*known_sim_status)() = nullptr;
};
void pb_entry_hooks_set(const PbEntryHooks& hooks);
// Whether the inserted SIM is the last known one.
bool pb_entry_sim_is_known();
// A SIM inserted: unless it is the last known one, speed dials on SIM locations are cleared.
void pb_sim_speed_dials_reset();
// The options menu's items by setting 1879: bit 0 the first item, bit 1 the second.
std::uint8_t pb_entry_menu_mask(std::uint8_t memory, std::uint16_t location);
