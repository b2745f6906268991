// EditorApp (object 130): holds one short text for its client objects and shows either a small
// key-watching window (layer target 9) while it waits, or the entry window (target 11) with
// the editing panel, soft keys, the long-press timer and the key-tone sound. Clients register,
// give it a text or a first key, read the text back and are told of keys and of the result;
// it asks the menu server (resource 24) to open or leave menus. MMI task only.
#pragma once

#include <array>
#include <cstdint>

#include "objui/panels/panel.h"
#include "objui/panels/panel_app.h"

inline constexpr std::uint8_t EDITOR_OBJECT_ID = 130;
inline constexpr std::size_t EDITOR_CLIENTS = 20;
inline constexpr std::size_t EDITOR_TEXT_CHARS = 50;

inline constexpr std::uint32_t EDITOR_ADD_CLIENT = 0x2050;
inline constexpr std::uint32_t EDITOR_REMOVE_CLIENT = 0x2051;
inline constexpr std::uint32_t EDITOR_SET_TEXT = 0x2052;
inline constexpr std::uint32_t EDITOR_GET_TEXT = 0x2053;
inline constexpr std::uint32_t EDITOR_CLEAR = 0x2054;
inline constexpr std::uint32_t EDITOR_START = 0x2058;
inline constexpr std::uint32_t EDITOR_RESULT = 0x2060;  // to the clients: (0, b)
inline constexpr std::uint32_t EDITOR_RELEASE = 0x4561;

enum : std::uint8_t { EDITOR_IDLE = 0, EDITOR_WAITING = 1, EDITOR_ENTRY = 2 };

// Window events and commands.
enum : std::uint16_t {
  EDITOR_EVENT_FINISHED = 6,
  EDITOR_EVENT_KEY_CHAR = 15,
  EDITOR_EVENT_KEY_UP = 16,
  EDITOR_EVENT_SELECT = 17,
  EDITOR_EVENT_DETECTED = 104,
  EDITOR_EVENT_CLEARED = 105,
  EDITOR_EVENT_SOFT_BUTTON = 107,
  EDITOR_EVENT_OPTIONS = 108,
  EDITOR_EVENT_OPTIONS_HELD = 109,
  EDITOR_EVENT_RIGHT_DOWN = 112,
  EDITOR_EVENT_RIGHT_UP = 113,
  EDITOR_EVENT_RIGHT_HELD = 114,
  EDITOR_CMD_CLEAR = 102,
  EDITOR_CMD_TEXT = 103,
  EDITOR_CMD_LEFT_OFF = 110,
  EDITOR_CMD_LEFT_ON = 111,
};

inline constexpr ObjWord EDITOR_WATCH_TARGET = 9;
inline constexpr ObjWord EDITOR_ENTRY_TARGET = 11;

struct EditorApp {
  PanelApp app;
  std::array<Object*, EDITOR_CLIENTS> clients;
  std::array<std::uint16_t, EDITOR_TEXT_CHARS + 1> text;  // the first 0 ends it
  std::uint16_t first_key;
  std::uint8_t state;
  std::uint8_t client_count;
  std::uint8_t started;
  std::uint8_t right_pending;  // key 26 went down in the watch window
  std::uint8_t window;         // the window asked for: 0 none, 9 watch, 11 entry
  PanelKeyRecord replay_key;   // the first key replayed into the entry window
  ObjUiInputEvent replay;
};

extern const ClassDescriptor EditorApp_Class;

int editor_create(std::uint8_t phase, std::uint8_t object_id, std::uint8_t resource);
EditorApp* editor_instance();
const PanelDescription* editor_watch_screen();
const PanelDescription* editor_entry_screen();
