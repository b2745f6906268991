// WML_WaitNoteApp (object 83): the "please wait" windows of the browser's long operations.
// Several may be pending, newest first, each with its own window; its owner is told when the
// window opens, when the user cancels it and when it has closed. MMI task only.
#pragma once

#include <cstdint>

#include "objui/panels/panel_app.h"

inline constexpr std::uint32_t WAITNOTE_OPEN = 0x5D03;    // a owner, b screen, c text reference or 0
inline constexpr std::uint32_t WAITNOTE_CLOSE = 0x5D04;   // answers 1 when none is pending
inline constexpr std::uint32_t WAITNOTE_ACTIVE = 0x5D0C;  // answers 1 while one is pending
// To the owner.
inline constexpr std::uint32_t WAITNOTE_SHOWN = 0x5D07;
inline constexpr std::uint32_t WAITNOTE_CLOSED = 0x5D08;
inline constexpr std::uint32_t WAITNOTE_CANCELLED = 0x5D09;  // a: 0 the user left, 1 cancelled

inline constexpr std::uint8_t WAITNOTE_OBJECT_ID = 83;

// The screens (WAITNOTE_OPEN's b).
inline constexpr std::uint32_t WAITNOTE_SCREEN_FULL = 0;
inline constexpr std::uint32_t WAITNOTE_SCREEN_OVERLAY = 1;

// Window events of the screens and commands to them.
inline constexpr std::uint16_t WAITNOTE_EVENT_LEFT = 0x5D02;
inline constexpr std::uint16_t WAITNOTE_EVENT_CANCEL = 0x5D05;
inline constexpr std::uint16_t WAITNOTE_EVENT_BACK = 0x5D06;
inline constexpr std::uint16_t WAITNOTE_CMD_TEXT = 102;
inline constexpr std::uint16_t WAITNOTE_CMD_LEFT = 103;
inline constexpr std::uint16_t WAITNOTE_CMD_RIGHT = 104;
inline constexpr std::uint16_t WAITNOTE_TEXT_DEFAULT = 1881;

enum : std::uint8_t { WAITNOTE_OPENING = 0, WAITNOTE_IS_OPEN = 1, WAITNOTE_CLOSE_ON_OPEN = 2 };

struct WaitNoteRecord {
  WaitNoteRecord* next;
  std::uint8_t state;
  std::uint16_t window;  // the panel handler's window number
  Object* owner;
};

struct WaitNoteApp {
  PanelHandler handler;
  WaitNoteRecord* notes;  // newest first
  std::uint16_t* text;    // phone heap, owned
};

extern const ClassDescriptor WaitNoteApp_Class;

WaitNoteApp* wait_note_instance();
// The start-up creator: builds the one instance and registers it as object 83; 0 or the
// registry's error.
int wait_note_create(std::uint8_t phase, std::uint8_t object_id, std::uint8_t resource);
