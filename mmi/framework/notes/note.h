// Notes: transient messages (confirmations, wait notes, volume bars, incoming-call alerts)
// on a two-level stack, each level a note of up to three parts with picture, tone,
// animation and time-out (UI timer 49, expiring as 1433). UI task only.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr std::size_t NOTE_KINDS = 86;
inline constexpr std::size_t NOTE_LEVELS = 2;
inline constexpr std::size_t NOTE_PARTS = 3;
inline constexpr std::uint16_t NOTE_TIMER = 49;
inline constexpr std::uint16_t NOTE_NO_PICTURE = 515;
inline constexpr std::uint16_t NOTE_NO_TONE = 64;
inline constexpr std::uint8_t NOTE_NO_WINDOW = 136;
inline constexpr std::uint8_t NOTE_NO_RELATION = 5;
inline constexpr std::uint8_t NOTE_NO_SOFTKEYS = 209;  // note_softkeys without a note

// NoteKindRow::flags.
inline constexpr std::uint8_t NOTE_MODAL = 1 << 0;
inline constexpr std::uint8_t NOTE_PART = 1 << 1;       // added as a part of the shown note
inline constexpr std::uint8_t NOTE_ON_TOP = 1 << 2;     // keeps its place over two levels

struct NoteKindRow {
  std::uint16_t picture;   // NOTE_NO_PICTURE: none
  std::uint16_t tone;      // NOTE_NO_TONE: none
  std::uint16_t timeout;   // ticks of timer 49; 0: none
  std::uint8_t softkeys;
  std::uint8_t text_window;
  std::uint8_t flags;
  std::uint8_t picture_window;
  std::uint8_t animation;  // 33: none
  std::uint8_t relation;   // NOTE_NO_RELATION: the animation window stays unattached
  std::uint8_t anim_window;
};
extern const std::array<NoteKindRow, NOTE_KINDS> NoteKindTable;

struct NotePart {
  std::uint8_t kind = 0;
  const void* data = nullptr;  // the caller's; the note only shows it
  std::uint8_t anim_slot = 0xFF;
};
struct NoteLevel {
  std::array<NotePart, NOTE_PARTS> part{};
  std::uint8_t parts = 0;
};
struct NoteStack {
  std::array<NoteLevel, NOTE_LEVELS> level{};
  std::uint8_t levels = 0;
  std::uint8_t last_kind = 0;
};
extern NoteStack Notes;

// Event 550. Kinds above 85 do nothing.
void note_show(std::uint8_t kind, const void* data);
void note_close();
// 0 no note, 2 the top note is modal, else 1.
std::uint16_t note_state();
std::uint8_t note_softkeys();
// 0 not shown, 1 in the top level, 2 in the level underneath.
std::uint8_t note_find(std::uint8_t kind);
void note_remove(std::uint8_t kind);
void note_reset();
