// The key widgets: KeyDetectorWidget turns keys of its key list into reports 81, and
// SoftButtonWidget, a soft-key label bound to one key, reports its presses (3) and other key
// actions (7). MMI task only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "objui/widgets/core_widget.h"

// A key list: a head entry, then overrides ended by a key of 0 (constant data given in place of
// the screen record's property list).
struct KeyListEntry {
  std::int32_t selector;  // head: -3 any key, -1 keys whose record starts with 0 or 1, -2 keys 12-60
  std::uint8_t events;    // bit 0 presses (action 3), bit 1 action 4
  std::uint8_t on_long;   // 1: action 5
  std::uint8_t match;     // 0 disables
  std::uint8_t result;    // the answer, and the character of WIDGET_KEY_CHAR
};
static_assert(sizeof(KeyListEntry) == 8);

inline constexpr std::int32_t KEY_ANY = -3;
inline constexpr std::int32_t KEY_RECORD_0_OR_1 = -1;
inline constexpr std::int32_t KEY_12_TO_60 = -2;
inline constexpr std::uint16_t KEY_REPORT = 81;
inline constexpr std::uint16_t SOFTBUTTON_PRESSED = 3;
inline constexpr std::uint16_t SOFTBUTTON_OTHER_ACTION = 7;
inline constexpr ObjWord KEY_ACTION_PRESS = 3;
inline constexpr ObjWord KEY_ACTION_REPEAT = 4;
inline constexpr ObjWord KEY_ACTION_LONG = 5;
inline constexpr ObjWord KEY_ACTION_RELEASE = 6;

// WIDGET_KEY_INFO's record.
struct KeyInfo {
  std::uint8_t result;
  std::uint16_t value;
  std::uint8_t on_long;
};

struct KeyDetectorWidget {
  CoreWidget w;
  const KeyListEntry* keys;
};

// A soft button's font: {name, style}, width, alignment (the record's target word points to it).
struct SoftButtonFont {
  const char* name;
  const char* style;
  std::uint8_t width;
  std::uint8_t align;
};

struct SoftButtonWidget {
  CoreWidget w;
  ObjWord text;  // a text reference
  std::uint16_t key;
  SoftButtonFont font;
};

extern const WidgetClass KeyDetectorWidget_Class;
extern const WidgetClass SoftButtonWidget_Class;

inline constexpr std::uint32_t SOFTBUTTON_GET_ALIGN = 0x30A8;
inline constexpr std::uint32_t SOFTBUTTON_SET_ALIGN = 0x30A9;
inline constexpr std::uint32_t SOFTBUTTON_SET_TEXT = 0x30AA;
inline constexpr std::uint32_t SOFTBUTTON_GET_TEXT = 0x30AB;

// A soft button's screen record: the text in the property-list word, the key in the panel
// word, the font in the target word.
ScreenRecord softbutton_record(std::uint16_t id, std::uint32_t kind, const void* text, std::uint16_t key,
                               const SoftButtonFont* font);
