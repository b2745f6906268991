// The dialler's side of a call being made: the outgoing slot, the call-list snapshot for a
// remote requester and what the dialler reaches of the screens and the SIM toolkit. UI task.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/lib/ucs2.h"

// Takes a slot for the record's call and shows it as being set up; false without a slot.
bool call_outgoing_slot_open(std::uint8_t* record, const Ucs2Char* name);

// A 342-byte phone-heap block: a count byte, then a 34-byte record per used slot {slot,
// call number, order, state, previous state, cause, call mode, free age, multiparty, name
// (UTF-16LE, CALL_SNAPSHOT_NAME_CHARS units with the terminator), has name, transition,
// answered}. The receiver frees it.
inline constexpr std::size_t CALL_SNAPSHOT_SIZE = 342;
inline constexpr std::size_t CALL_SNAPSHOT_RECORD = 34;
inline constexpr std::size_t CALL_SNAPSHOT_NAME_CHARS = 11;
static_assert(9 + 2 * CALL_SNAPSHOT_NAME_CHARS + 3 == CALL_SNAPSHOT_RECORD, "a snapshot record is 34 bytes");
std::uint8_t* call_list_snapshot();

// What the dialler reaches outside the calls; unset entries do nothing.
struct DiallerHooks {
  void (*window_close)(std::uint8_t window) = nullptr;
  // Shows content in a window; with below set, the window stands below that one.
  void (*window_show)(std::uint8_t window, const void* content, std::uint8_t below) = nullptr;
  // Places a shown window against another (the window manager's relations: 3 above, 4 below).
  void (*window_attach)(std::uint8_t window, std::uint8_t other, std::uint8_t relation) = nullptr;
  void (*status_item)(std::uint8_t item, std::uint8_t kind) = nullptr;
  void (*toolkit_result)(std::uint8_t result) = nullptr;  // the SIM toolkit's set-up call status
};
void dialler_hooks_set(const DiallerHooks& hooks);
void dialler_window_close(std::uint8_t window);
void dialler_window_show(std::uint8_t window, const void* content, std::uint8_t below = 0);
void dialler_window_attach(std::uint8_t window, std::uint8_t other, std::uint8_t relation);
void dialler_status_item(std::uint8_t item, std::uint8_t kind);
void dialler_toolkit_result(std::uint8_t result);
