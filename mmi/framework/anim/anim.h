// Small timed animations in MMI windows: wait-note dots, picture sequences of notes, soft
// notes and the main menu, and counters. Three slots share UI timer 46 (one tick; its
// expiry is event 1447). UI task only.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr std::size_t ANIM_SLOTS = 3;
inline constexpr std::uint8_t ANIM_TYPES = 33;
inline constexpr std::uint8_t ANIM_NONE = 33;        // a free slot's type; "no animation"
inline constexpr std::uint8_t ANIM_NO_SLOT = 0xFF;   // anim_start with all slots busy
inline constexpr std::uint16_t ANIM_TIMER = 46;
inline constexpr std::uint16_t ANIM_TIMER_EVENT = 1447;
inline constexpr std::size_t ANIM_PICTURE_SETS = 31;

// Callback commands.
inline constexpr std::uint8_t ANIM_CMD_START = 1;
inline constexpr std::uint8_t ANIM_CMD_STEP = 2;
inline constexpr std::uint8_t ANIM_CMD_STOP = 3;

// Picture modes.
inline constexpr std::uint8_t ANIM_MODE_LOOP = 0;
inline constexpr std::uint8_t ANIM_MODE_DRAWS_TEXT = 1;  // the dots: the animation shows the owner's text
inline constexpr std::uint8_t ANIM_MODE_BOUNCE = 2;
inline constexpr std::uint8_t ANIM_MODE_ONCE = 4;

struct AnimSlot {
  const void* data = nullptr;  // the owner's text reference or picture data
  std::uint8_t window = 0;
  std::uint16_t delay = 0;     // ticks left before the first frame
  std::uint16_t counter = 0;   // ticks since the last frame
  std::uint16_t frame = 0;
  std::uint8_t type = ANIM_NONE;
  bool going = false;          // false once the callback said the animation ended
  bool backwards = false;      // bounce mode's direction
};

// A step answers whether the animation goes on.
using AnimCallback = bool (*)(std::uint8_t command, std::uint8_t slot);
struct AnimType {
  AnimCallback callback;
  std::uint16_t delay;
  std::uint8_t period;
  std::uint8_t parameter;  // dots: most dots; counter: the record's value; pictures: the set
  std::uint8_t mode;
};
extern const std::array<AnimType, ANIM_TYPES> AnimTypeTable;

// A picture set: picture numbers and their length in bytes (two per picture).
struct AnimPictureSet {
  const std::uint16_t* pictures;
  std::uint16_t bytes;
};
extern const std::array<AnimPictureSet, ANIM_PICTURE_SETS> AnimPictureSets;

struct AnimState {
  std::array<AnimSlot, ANIM_SLOTS> slot{};
  // The counter record shared by counter animations: 16-bit value, 2, the slot; its last
  // byte takes the frame.
  std::array<std::uint8_t, 4> counter_record{};
};
extern AnimState Anim;

// The slot, or ANIM_NO_SLOT when all run or the type is not one of the 33.
std::uint8_t anim_start(std::uint8_t type, const void* data, std::uint8_t window);
// Slots other than 0-2 do nothing.
void anim_stop(std::uint8_t slot);
// Event 1447.
void anim_tick();
void anim_window_set(std::uint8_t slot, std::uint8_t window);
std::uint8_t anim_draws_text(std::uint8_t type);
void anim_reset();
// n below 100 as two digits with a leading "0"; nothing for 100 or more. Returns 2.
std::size_t two_digit_text(unsigned n, char* out);
