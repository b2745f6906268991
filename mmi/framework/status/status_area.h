// The status line: items set and cleared by kind anywhere in the MMI, laid out by the
// status layout mode (UI word 158) into a short list of entries that the status painter
// draws in the mode's window. UI task only.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "mmi/framework/task/ui_services.h"
#include "platform/lib/ucs2.h"

inline constexpr std::size_t STATUS_SLOTS = 36;
inline constexpr std::uint8_t STATUS_KINDS = 36;
inline constexpr std::uint8_t STATUS_KIND_EMPTY = 36;
inline constexpr std::uint16_t STATUS_NO_IMAGE = 515;
inline constexpr std::uint16_t STATUS_MODE_NONE = 9;  // no status line
inline constexpr std::size_t STATUS_MODES = 16;
inline constexpr std::size_t STATUS_KIND_ROWS = 66;
inline constexpr std::uint8_t STATUS_PRIORITIES = 15;
inline constexpr std::uint8_t STATUS_POSITIONS = 13;
inline constexpr std::size_t STATUS_ENTRIES = 6;           // shown at most
inline constexpr std::size_t STATUS_TEXT_CHARS = 20;       // with the terminator
inline constexpr std::uint8_t STATUS_KIND_HEADER = 8;      // the menu header, cut to fit
inline constexpr int STATUS_TEXT_PAD = 3;                  // pixels after a text
inline constexpr int STATUS_CENTRE_MIN_ROOM = 11;

inline constexpr std::uint8_t STATUS_TYPE_TEXT = 1;
inline constexpr std::uint8_t STATUS_TYPE_IMAGE = 2;
inline constexpr std::uint8_t STATUS_TYPE_LINE = 3;
inline constexpr std::uint8_t STATUS_ALIGN_RIGHT = 1;
inline constexpr std::uint8_t STATUS_ALIGN_LEFT = 2;
inline constexpr std::uint8_t STATUS_ALIGN_CENTRE = 3;

struct StatusItem {
  const std::uint8_t* data;  // a text reference for text kinds, else null
  std::uint8_t kind;         // STATUS_KIND_EMPTY: an empty slot
  std::uint16_t image;       // STATUS_NO_IMAGE: none
  std::uint8_t flag;         // 1: blinks
};

struct StatusKindRow {
  std::uint8_t mode, type, alignment, priority, position;
};
extern const std::array<StatusKindRow, STATUS_KIND_ROWS> StatusKindRows;
extern const std::array<std::uint8_t, STATUS_KINDS + 1> StatusKindFirst;
// The row of a kind for a mode; null when the kind is not shown in that mode.
const StatusKindRow* status_kind_row(std::uint8_t kind, std::uint16_t mode);
// The mode's window; WIN_NONE for the modes without a status line.
std::uint8_t status_mode_window(std::uint16_t mode);

// What the status window shows: the entries up to the first with image STATUS_NO_IMAGE and
// length 0.
struct StatusEntry {
  std::array<Ucs2Char, STATUS_TEXT_CHARS> text;
  std::uint8_t length;  // characters; a line's length in pixels; 0 for an image
  std::uint16_t image;
  std::uint8_t x;
  std::uint8_t flag;
};

struct StatusAreaState {
  std::array<StatusItem, STATUS_SLOTS> slots;
  std::uint8_t font;  // index into LayoutFontTable
  std::array<StatusEntry, STATUS_ENTRIES + 1> entries;
  // Holds a cut text as an inline text reference.
  alignas(2) std::array<std::uint8_t, STATUS_TEXT_CHARS * 2> cut;
};
extern StatusAreaState StatusArea;

// The neighbours' answers: an image's width, and whether the UI language shows header
// texts. Until they are filled in, images are 0 wide and every language shows headers.
struct StatusHooks {
  int (*image_width)(std::uint16_t image) = nullptr;
  bool (*language_shows_header)() = nullptr;
};
void status_hooks_set(const StatusHooks& hooks);

void status_item_set(std::uint8_t kind, std::uintptr_t value);
void status_item_clear(std::uint8_t kind);
void status_item_flag_set(std::uint8_t kind, std::uint8_t flag);
void status_mode_set(std::uint16_t mode);
void status_reset();
void status_redraw();
// Cuts a text reference to a pixel width in the status font, ending it in "..."; the result
// is an inline text reference of at most STATUS_TEXT_CHARS units. The text's characters.
std::uint8_t status_text_fit(const std::uint8_t* text, int width, std::uint8_t* result);
// Start-up: points the application manager's status entry here.
void status_services_install(UiServices& services);
