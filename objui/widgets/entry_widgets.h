// The keypad entry widgets: NumericInputWidget gives digits, with "*", "+", "p", "w" by
// repeated presses of the star key while dialling, and AlphaInputWidget gives letters by
// multi-tap from the language package's key lists (texts 1608-1627) and the fixed symbol list
// of the star key. Both answer WIDGET_KEY with a character record for an edit box and tell
// their parent when a multi-tap character is final. MMI task only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "objui/widgets/core_widget.h"

inline constexpr std::uint32_t NUMINPUT_GET_MODE = 0x3090;
inline constexpr std::uint32_t ALPHAINPUT_NEXT_CHAR = 0x3128;
inline constexpr std::uint32_t ALPHAINPUT_FIRST_CHAR = 0x3129;
inline constexpr std::uint32_t ALPHAINPUT_SAME_CHAR = 0x312A;
inline constexpr std::uint32_t ALPHAINPUT_CURRENT_CHAR = 0x312B;

inline constexpr std::uint16_t NUMINPUT_FINAL = 79;
inline constexpr std::uint16_t ALPHAINPUT_FINAL = 80;
inline constexpr std::uint16_t NUMINPUT_DIGIT_TICKS = 120;
inline constexpr std::uint16_t NUMINPUT_STAR_TICKS = 60;
inline constexpr std::uint16_t ALPHAINPUT_TICKS = 120;
inline constexpr ObjWord ENTRY_NO_CHAR = 255;
// A key's list holds at most this many characters.
inline constexpr std::size_t ALPHAINPUT_LIST_MAX = 50;
// The first text of the key lists: key n's capitals are text 1608 + 2n (key 10 for "0"), its
// small letters the text after.
inline constexpr std::uint16_t ALPHAINPUT_FIRST_TEXT = 1608;

// The key record both widgets read: the key in the third and fourth bytes.
struct EntryKeyRecord {
  std::uint8_t replace;
  std::uint8_t spare;
  std::uint16_t key;
};

struct NumericInputWidget {
  CoreWidget w;
  std::uint16_t timer;
  std::uint8_t running;
  std::uint8_t mode;  // 0 dialling, 1 plain numeric
};

struct AlphaInputWidget {
  CoreWidget w;
  std::uint16_t timer;
  std::uint8_t running;
  std::uint8_t row;    // the key whose list is in use; 255 none
  std::uint8_t taps;
  std::uint8_t small;  // the case flag: 1 takes the small letters
  std::uint8_t last_key;
  std::uint16_t list[ALPHAINPUT_LIST_MAX + 1];  // the row's characters in the current case
};

// The entry widgets' parameters (the screen record's target word): the numeric mode, or the
// alpha widget's case field (1 = small letters).
struct EntryParameters {
  std::uint16_t value;
};

extern const WidgetClass NumericInputWidget_Class;
extern const WidgetClass AlphaInputWidget_Class;

// The star key's symbols, the same as the special-character picker's default set.
extern const std::uint16_t ALPHAINPUT_SYMBOLS[26];
