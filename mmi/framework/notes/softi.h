// Soft indicators: the idle screen's small icons and texts (operator, profile, line, voice
// mail, charge and zone indicators), each in instances of WIN_SOFTI. Which are shown
// depends on the screen kind and its mode; those that do not fit take turns (UI timer 93,
// expiring as 574). UI task only.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr std::uint8_t SOFTI_FIRST = 1;
inline constexpr std::uint8_t SOFTI_LAST = 21;
inline constexpr std::size_t SOFTI_ICONS = 4;  // instances per indicator in WIN_SOFTI
inline constexpr std::size_t SOFTI_SCREEN_KINDS = 2;
inline constexpr std::uint8_t SOFTI_MODE_NONE = 255;
inline constexpr std::uint16_t SOFTI_ROTATION_TIMER = 93;
inline constexpr std::uint16_t SOFTI_ROTATION_TICKS = 83;
inline constexpr std::uint8_t SOFTI_ROTATION_START = 1;
inline constexpr std::uint8_t SOFTI_ROTATION_STOP = 3;
// Rotation states.
inline constexpr std::uint8_t SOFTI_ROTATION_OFF = 0;
inline constexpr std::uint8_t SOFTI_ROTATION_ON = 1;
inline constexpr std::uint8_t SOFTI_ROTATING = 2;

struct SoftiIcon {
  std::uint8_t tag;
  std::uint8_t painter;
};
struct SoftiRow {
  std::array<SoftiIcon, 2> icon;
  std::uint8_t icons;     // 1 or 2
  std::uint8_t relation;  // icon i attached to icon i - 1; 0: not attached
  std::uint8_t mask;      // bit k: shown on screen kind k
  std::uint8_t limit;     // the highest row it fits in
};
extern const std::array<SoftiRow, SOFTI_LAST + 1> SoftiTable;  // row 0 unused

struct SoftiState {
  std::array<std::uint8_t, SOFTI_SCREEN_KINDS> mode{};
  std::uint8_t kind = 0;
  std::array<bool, SOFTI_LAST + 1> set{};  // contents stored (softi_set) and not cleared
  std::array<bool, SOFTI_LAST + 1> shown{};  // on the screen now
  std::array<std::array<const void*, SOFTI_ICONS>, SOFTI_LAST + 1> content{};
  std::uint8_t rotation = SOFTI_ROTATION_OFF;
  std::uint8_t rotating = 0;  // the indicator the rotation shows
};
extern SoftiState Softi;

// Indicators outside 1-21 and screen kinds other than 0-1 do nothing.
void softi_set(std::uint8_t n, const void* const texts[SOFTI_ICONS]);
void softi_clear(std::uint8_t n);
void softi_screen_set(std::uint8_t kind);
void softi_mode_set(std::uint8_t kind, std::uint8_t mode);
void softi_rotation(std::uint8_t command);
void softi_rotation_step();  // timer 93
void softi_reset();
// The row indicator n stands in on the current screen kind and mode.
std::uint8_t softi_row(std::uint8_t n);
// The rotation state (a rule guard).
std::uint16_t softi_rotation_state();
