// The input modes of the editor screens: which input method and companions each mode shows,
// the 26 mode lists, and the mode-set table that picks a list by editor kind and UI language.
// Constant data, read in the MMI task.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "objui/panels/panel.h"

// The input-method classes a mode may name; a slot without a class, and IM_KIND_FOREIGN,
// create nothing.
enum ImKind : std::uint8_t {
  IM_KIND_ROMAN,
  IM_KIND_FORM,
  IM_KIND_TEXT_NUMERIC,
  IM_KIND_PURE_NUMERIC,
  IM_KIND_ARABIC,
  IM_KIND_PINYIN,
  IM_KIND_STROKE,
  IM_KIND_CROMAN,
  IM_KIND_CNUMERIC,
  IM_KIND_FOREIGN,  // modes 10, 11, 12, 16: a method this toolkit does not define
  IM_KIND_COUNT,
};

// The companion children of a mode's screen besides the input method (child 1).
enum ImCompanions : std::uint8_t {
  IM_COMP_ROMAN_FULL,    // button 4; timers 7, 6, 13, 14, 8, 12; sound 55
  IM_COMP_ROMAN,         // as above without timer 12
  IM_COMP_TEXT_NUMERIC,  // button 4; timers 7, 6; sound 55
  IM_COMP_PURE_NUMERIC,  // button 4; timers 6, 7, 8; sound 55
  IM_COMP_FOREIGN_10,    // timers 7, 6, 12; sound 55
  IM_COMP_FOREIGN,       // button 4; timers 7, 6, 23, 24, 8; sound 55
  IM_COMP_ARABIC,        // button 4; timers 7, 6; sound 55
  IM_COMP_CHINESE,       // timers 7, 6; sound 55 (list panel, composition line and arrows: Chinese input)
};

inline constexpr std::size_t IM_OPTION_FLAGS = 18;
// The 18 booleans handed to the editor's application with event 86; flag n is element n - 1.
struct ImOptionFlags {
  std::array<std::uint32_t, IM_OPTION_FLAGS> flag;
};

struct InputMode {
  std::uint32_t id;
  std::uint32_t flag;  // 1 for the pinyin and stroke screens
  ImKind kind;
  std::uint8_t variant;
  ImCompanions companions;
  const ImOptionFlags* options;
};

struct ModeList {
  std::uint32_t count;
  const InputMode* const* modes;
  const LayoutDescriptor* layouts;  // the i-th mode's layout (the zone layout and its zone table)
};

inline constexpr std::uint16_t IM_LANGUAGE_ANY = 255;
struct ModeSet {
  std::uint16_t kind;
  std::uint16_t language;
  std::uint16_t list;
  std::uint16_t initial;
  const ImOptionFlags* options;
};

inline constexpr std::size_t IM_MODE_LISTS = 26;
extern const std::array<ModeList, IM_MODE_LISTS> kImModeLists;

// The set for an editor kind and language: an entry of exactly that language wins wherever it
// stands, else the last "any" entry of the kind; null when the kind has none.
const ModeSet* im_mode_set_find(std::uint16_t kind, std::uint16_t language);
const ModeList* im_mode_list(const ModeSet* set);

// The class of an input-method kind, null while none is installed.
const ClassDescriptor* im_class_of(ImKind kind);
void im_class_set(ImKind kind, const ClassDescriptor* cls);
// Back to the classes this toolkit builds.
void im_classes_reset();

// The texts table of events 86 and 87: 11 text references.
inline constexpr std::size_t IM_OPTION_TEXTS = 11;
extern const std::array<const std::uint8_t*, IM_OPTION_TEXTS> kImOptionTexts;
