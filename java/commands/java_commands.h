// The current screen's commands on the two soft keys: the ranked command list, the soft-key
// assignment and labels, the full-screen command menu, and the rewriting of soft-key and menu
// key presses into command events. Java task only (the machine's fiber); the UI task never
// calls here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "java/port/java_port.h"
#include "mmi/framework/gfx/gfx_bitmap.h"

inline constexpr std::size_t JAVA_COMMAND_LABEL_MAX = 127;  // characters kept of a label
// Ids travel in the packed word's 20 bits.
inline constexpr std::uint32_t JAVA_COMMAND_ID_LIMIT = 1u << 20;

// MIDP command types; the ranking tables know 1..9.
inline constexpr int JAVA_COMMAND_SCREEN = 1, JAVA_COMMAND_BACK = 2, JAVA_COMMAND_CANCEL = 3, JAVA_COMMAND_OK = 4,
                     JAVA_COMMAND_HELP = 5, JAVA_COMMAND_STOP = 6, JAVA_COMMAND_EXIT = 7, JAVA_COMMAND_ITEM = 8,
                     JAVA_COMMAND_SYSTEM = 9;
inline constexpr int JAVA_COMMAND_RANK_OTHER = 127;

// What a soft key does when it holds no command id (ids are 0 or more). Kept apart from the
// key codes below, which share some of the numbers.
inline constexpr std::int32_t JAVA_SOFTKEY_NONE = -3;
inline constexpr std::int32_t JAVA_SOFTKEY_MENU_OPEN = -1;
inline constexpr std::int32_t JAVA_SOFTKEY_MENU_SELECT = -4;
inline constexpr std::int32_t JAVA_SOFTKEY_MENU_BACK = -2;

// Java key codes the command layer looks at.
inline constexpr std::int32_t JAVA_KEYCODE_UP = -1;
inline constexpr std::int32_t JAVA_KEYCODE_DOWN = -2;
inline constexpr std::int32_t JAVA_KEYCODE_SELECT = -5;
inline constexpr std::int32_t JAVA_KEYCODE_SOFT_LEFT = -6;
inline constexpr std::int32_t JAVA_KEYCODE_SOFT_RIGHT = -7;

// Command events that are no command: the menu was opened (paint it) or closed (repaint the
// screen). They never reach a CommandListener.
inline constexpr std::int32_t JAVA_COMMAND_EVENT_MENU_OPENED = -1;
inline constexpr std::int32_t JAVA_COMMAND_EVENT_MENU_CLOSED = -2;

// Texts of the language package.
inline constexpr std::uint16_t JAVA_TEXT_MENU = 1506;         // title and the menu soft key
inline constexpr std::uint16_t JAVA_TEXT_MENU_SELECT = 1516;  // left in the menu
inline constexpr std::uint16_t JAVA_TEXT_MENU_BACK = 1476;    // right in the menu
inline constexpr std::size_t JAVA_MENU_TITLE_CHARS = 20;
inline constexpr std::size_t JAVA_LOGICAL_TEXTS = 17;
inline constexpr std::size_t JAVA_LOGICAL_TEXT_CHARS = 20;

// One command of the current screen. The label is a UCS-2 copy from the phone heap.
struct JavaCommand {
  std::int32_t index;     // in the screen's array
  std::int32_t priority;
  std::uint16_t* label;
  std::uint32_t packed;   // bits 0-7 label length, 8-11 type, 12-31 id
};
inline std::uint32_t java_command_pack(std::size_t length, int type, std::uint32_t id) {
  return static_cast<std::uint32_t>(length & 0xFF) | (static_cast<std::uint32_t>(type & 0xF) << 8) |
         ((id & (JAVA_COMMAND_ID_LIMIT - 1)) << 12);
}
inline std::size_t java_command_length_of(const JavaCommand& c) { return c.packed & 0xFF; }
inline int java_command_type_of(const JavaCommand& c) { return static_cast<int>((c.packed >> 8) & 0xF); }
inline std::int32_t java_command_id_of(const JavaCommand& c) { return static_cast<std::int32_t>(c.packed >> 12); }

// A command as the screen gives it, before ranking.
struct JavaCommandSpec {
  std::int32_t priority;
  int type;
  std::uint32_t id;
  std::u16string label;
};

int java_command_rank_first(int type);
int java_command_rank_rest(int type);

// Builds the ranked list (null for no command, and null with ok false when memory ran out:
// nothing is left allocated then).
JavaCommand* java_commands_build(const JavaCommandSpec* specs, std::size_t count, bool* ok);
void java_commands_list_free(JavaCommand* list, std::size_t count);

// Takes the list (now the port's) and assigns the soft keys; a different previous list is freed.
void java_commands_set(JavaCommand* list, std::size_t count);
std::size_t java_commands_count();
const JavaCommand* java_commands_list();
// The soft key's command id or special: key code -6 left, -7 right; anything else none.
std::int32_t java_softkey_command(std::int32_t key_code);
// The label of a command by id into buffer (at most max characters); the length, 0 when none.
std::size_t java_command_label(std::int32_t id, std::uint16_t* buffer, std::size_t max);
int java_command_type(std::int32_t id);        // 0 when no command has the id
std::int32_t java_command_id_at(std::size_t index);  // -1 beyond the list

// Rewrites a key press (kind 0): 1 when the event became a command (kind 7) or was dropped
// (kind -1), 0 when it passes unchanged.
int java_command_key(JavaNativeEvent* event);

// The command menu.
struct JavaMenuState {
  bool open = false;
  GfxBitmap* bitmap = nullptr;
  int selected = 0;  // row, relative to the top
  int top = 0;       // item shown first
  int rows = 0;      // rows shown
  int item_height = 0;
  int list_height = 0;
  int highest_top = 1;
};
const JavaMenuState& java_menu_state();
void java_menu_open();
void java_menu_paint();
void java_menu_close();
// The command the menu highlights: its id, or -3 when the menu has no item.
std::int32_t java_menu_highlighted();

void java_commands_reset();  // start of a run
void java_commands_free();   // end of a run

// The logical text of an index (0..16; else "---"), at most 20 characters.
std::u16string java_logical_text(std::int32_t index);

void java_commands_natives_register();
