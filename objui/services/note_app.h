// NoteApp (object 195): timed notes shown one after another for the panel applications that
// ask for them. New notes are queued at the head; the shown one is the oldest. Under a burst
// the newest note is the one that stays: a new note closes an open one, and a note whose
// window opens while newer ones wait is closed at once. MMI task only.
#pragma once

#include <cstdint>

#include "objui/panels/panel_app.h"
#include "objui/widgets/core_widget.h"

inline constexpr std::uint8_t NOTE_OBJECT_ID = 195;
inline constexpr std::uint16_t NOTE_KEY = 0x0E52;
inline constexpr std::uint16_t NOTE_ADD = 1;
inline constexpr std::uint16_t NOTE_CHANGE = 2;
inline constexpr std::uint16_t NOTE_REMOVE = 3;
// The note screens' command (a property list) and events: 38 two values, 65 the note ended.
inline constexpr std::uint16_t NOTE_CMD_PROPERTIES = 66;
inline constexpr std::uint16_t NOTE_EVENT_VALUES = 38;
inline constexpr std::uint16_t NOTE_EVENT_ENDED = 65;
inline constexpr ObjWord NOTE_POSITION = 0;
inline constexpr ObjWord NOTE_TARGET_INDEX = 3;

enum : std::uint8_t { NOTE_NOT_OPEN = 1, NOTE_OPEN = 2 };

struct NoteRecord {
  NoteRecord* next;
  const PanelDescription* screen;
  Object* owner;
  const PropWord* props;
  std::uint8_t removed;
};

struct NoteApp {
  PanelApp app;
  NoteRecord* queue;  // newest first
  NoteRecord* shown;
  std::uint8_t state;
  std::uint8_t result;
  ObjWord values[2];
};

extern const ClassDescriptor NoteApp_Class;

NoteApp* note_instance();
int note_create(std::uint8_t phase, std::uint8_t object_id, std::uint8_t resource);
