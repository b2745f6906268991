// Soft notes: the idle screen's notices of what happened (missed call, message, alarm,
// settings received). An application sets one with its own data block; idle shows the first
// pending one with its softkeys, picture, tone and animation until it is cleared. Also the
// small idle tests of the rule engine. UI task only.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr std::size_t SOFTNOTE_TYPES = 42;
inline constexpr std::uint8_t SOFTNOTE_NONE = 42;  // softnote_pending without one; "every slot" to softnote_clear
inline constexpr std::uint16_t SOFTNOTE_NO_PICTURE = 515;
inline constexpr std::uint16_t SOFTNOTE_NO_TONE = 64;
inline constexpr std::uint16_t SOFTNOTE_TIMER = 50;  // expires as 1435
inline constexpr std::uint16_t SOFTNOTE_TIMER_TICKS = 4;

// Slot states.
inline constexpr std::uint8_t SOFTNOTE_EMPTY = 0;
inline constexpr std::uint8_t SOFTNOTE_PENDING = 1;
inline constexpr std::uint8_t SOFTNOTE_PENDING_LOCKED = 2;  // set while the keypad was locked

struct SoftnoteType {
  std::uint32_t softkeys;
  std::uint16_t picture;
  std::uint16_t tone;
  std::uint8_t anim_window;
  std::uint8_t animation;  // 33: none
  std::uint8_t layout;     // 1: layout tag 0x51 for WIN_SOFTNOTE, else 0x50
};
extern const std::array<SoftnoteType, SOFTNOTE_TYPES> SoftnoteTypeTable;

struct SoftnoteSlot {
  void* data = nullptr;  // owned by the slot; freed with os_mem_free
  std::uint8_t state = SOFTNOTE_EMPTY;
};
struct SoftnoteState {
  std::array<SoftnoteSlot, SOFTNOTE_TYPES> slot{};
  std::uint16_t tone = SOFTNOTE_NO_TONE;  // the tone playing for a soft note
  std::uint8_t anim_slot = 0xFF;
  std::uint8_t anim_type = SOFTNOTE_NONE;  // the type whose animation runs
  std::uint8_t shown = SOFTNOTE_NONE;      // the type on the screen
};
extern SoftnoteState Softnotes;

// What the soft notes read of the idle screen, written later; unset: no digits typed.
struct SoftnoteHooks {
  const std::uint8_t* (*idle_digits)() = nullptr;  // the digits typed in idle, 0-terminated
};
void softnote_hooks_set(const SoftnoteHooks& hooks);

void softnote_reset();
// Takes ownership of data; types above 41 free it and do nothing else.
void softnote_set(std::uint8_t type, void* data);
// Type 0: the note shown now; 42: every slot.
void softnote_clear(std::uint8_t type, std::uint8_t reason);
std::uint8_t softnote_pending();
std::uint16_t softnote_current();
std::uint16_t softnote_current_or_none();
void softnote_show();
void softnote_unlock();

// Rule guards.
std::uint16_t idle_hash_only();
std::uint16_t key_is_dial_key();
std::uint16_t query_text_is_0_or_1();
