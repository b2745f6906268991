// The softkeys: numbered sets of two labels and two press events, the current set shown in
// the two softkey windows, a shown note's set put in front while it is shown, and the three
// sets whose labels MIDlets write at run time. UI task only.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "mmi/framework/task/ui_services.h"
#include "platform/lib/ucs2.h"

inline constexpr std::size_t SOFTKEY_SETS = 209;
inline constexpr std::uint8_t SOFTKEY_LEFT = 0;
inline constexpr std::uint8_t SOFTKEY_RIGHT = 1;
inline constexpr std::uint16_t SOFTKEY_EVENT_CHOOSE = 900;    // also raises 830
inline constexpr std::uint16_t SOFTKEY_EVENT_CHOSEN = 830;
inline constexpr std::uint16_t SOFTKEY_EVENT_FLAGGED = 893;   // after a flagged half's event
inline constexpr std::uint16_t SOFTKEY_EVENT_COMMAND = 1992;  // the run-time halves' event

struct SoftkeyHalf {
  const std::uint8_t* label;  // a text reference; null: no label; first byte 0: empty
  std::uint16_t event;        // raised with one argument; 220 raises nothing
  std::uint32_t argument;
  std::uint8_t flag;          // 1: also raise 893
  std::uint32_t* cell;        // run-time halves: the event carries this cell's address
};
struct SoftkeySet {
  std::array<SoftkeyHalf, 2> half;  // left, right
};
extern const std::array<SoftkeySet, SOFTKEY_SETS> SoftkeySetTable;

// The run-time halves: 203 left, 204 both, 205 right.
inline constexpr std::uint8_t SOFTKEY_RUNTIME_FIRST = 203;
inline constexpr std::uint8_t SOFTKEY_RUNTIME_LAST = 205;
inline constexpr std::size_t SOFTKEY_RUNTIME_HALVES = 4;
inline constexpr std::size_t SOFTKEY_LABEL_BYTES = 32;
inline constexpr std::size_t SOFTKEY_LABEL_CHARS = 14;
struct SoftkeyRunTimeState {
  // Aligned so that the UCS-2 text after the two marker bytes is aligned too.
  alignas(2) std::array<std::array<std::uint8_t, SOFTKEY_LABEL_BYTES>, SOFTKEY_RUNTIME_HALVES> label;
  std::array<std::uint32_t, SOFTKEY_RUNTIME_HALVES> cell;
};
extern SoftkeyRunTimeState SoftkeyRunTime;

struct SoftkeyState {
  std::uint8_t current = 0;
  bool note_override = false;
  std::uint8_t remembered = 0;  // 0: none
};
extern SoftkeyState Softkeys;

// The soft notes' state (0 none) and the top note's softkey set; until the notes module
// fills them in there is no note.
struct SoftkeyNoteHooks {
  std::uint16_t (*note_state)() = nullptr;
  std::uint8_t (*note_softkeys)() = nullptr;
};
void softkey_note_hooks_set(const SoftkeyNoteHooks& hooks);

// 0 does nothing; while a note's set is in front n is only remembered. Returns n.
std::uint8_t softkey_set_show(std::uint8_t n);
void softkey_press(std::uint8_t half);
std::uint8_t softkey_current_get();
// Writes the given (non-null) halves of a run-time set, each label cut to 14 characters;
// false for a set that has no run-time halves.
bool softkey_labels_set(std::uint8_t set, const Ucs2Char* left, std::uint32_t left_value, const Ucs2Char* right,
                        std::uint32_t right_value);
// End of each UI pass.
void softkey_note_override();
// The state as at power-on, run-time labels empty (tests and start-up).
void softkey_reset();
// Start-up: points the UI task's softkey entries here.
void softkey_services_install(UiServices& services);
