// The menu engine: constant menu descriptors and run-time list menus, ten menu slots shared
// by the levels of the application history, the highlight, the single-entry and list views,
// multiple selection, the number shortcut and the numbered path. Stage 5 of the UI event
// chain and the handler of application 2, the main menu. UI task only.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_services.h"

inline constexpr std::uint16_t MENU_NO_ICON = 515;
inline constexpr std::uint16_t MENU_NO_ANIMATION = 33;
inline constexpr std::uint16_t MENU_EVENT_NONE = 220;

// Entry events the engine answers itself.
inline constexpr std::uint16_t MENU_EVENT_SUBMENU = 903;
inline constexpr std::uint16_t MENU_EVENT_LIST = 916;
inline constexpr std::uint16_t MENU_EVENT_START = 1504;
// Events the engine raises.
inline constexpr std::uint16_t MENU_EVENT_SELECTED = 905;
inline constexpr std::uint16_t MENU_EVENT_HIGHLIGHT = 908;
inline constexpr std::uint16_t MENU_EVENT_HIGHLIGHT_NONE = 910;
inline constexpr std::uint16_t MENU_EVENT_MULTI_DONE = 920;
inline constexpr std::uint16_t MENU_EVENT_SETTING_CHANGED = 1950;
inline constexpr std::uint16_t MENU_EVENT_LIST_OPENING = 813;
inline constexpr std::uint16_t MENU_EVENT_NOTE = 550;
inline constexpr std::uint16_t MENU_EVENT_BACK = 1515;

// MenuDescriptor::flags_a.
inline constexpr std::uint8_t MENU_A_MULTI = 1 << 0;
inline constexpr std::uint8_t MENU_A_COMMIT_SILENTLY = 1 << 1;
inline constexpr std::uint8_t MENU_A_NO_SCROLL_BAR = 1 << 2;
inline constexpr std::uint8_t MENU_A_NO_PATH = 1 << 3;
inline constexpr std::uint8_t MENU_A_SHORTCUT_MASK = 3 << 4;
inline constexpr std::uint8_t MENU_A_SHORTCUT_OPEN = 1 << 4;
inline constexpr std::uint8_t MENU_A_SHORTCUT_CLOSE = 2 << 4;
inline constexpr std::uint8_t MENU_A_LIST_VIEW = 1 << 6;
inline constexpr std::uint8_t MENU_A_PUSH = 1 << 7;
// MenuDescriptor::flags_b.
inline constexpr std::uint8_t MENU_B_START_FROM_SETTING = 1 << 0;
inline constexpr std::uint8_t MENU_B_SETTING_IS_WORD = 1 << 1;
inline constexpr std::uint8_t MENU_B_START_GIVEN = 1 << 2;
inline constexpr std::uint8_t MENU_B_STORE_CHOICE = 1 << 3;
inline constexpr std::uint8_t MENU_B_MARK_BYTES = 1 << 4;
inline constexpr std::uint8_t MENU_B_IN_PATH = 1 << 5;
inline constexpr std::uint8_t MENU_B_REPORT_HIGHLIGHT = 1 << 6;
// MenuEntry::flags.
inline constexpr std::uint8_t MENU_ITEM_CLOSE_APPL = 1 << 0;
inline constexpr std::uint8_t MENU_ITEM_HELP = 1 << 1;
inline constexpr std::uint8_t MENU_ITEM_SHORTCUT_OPENS = 1 << 2;
inline constexpr std::uint8_t MENU_ITEM_SHOW_VALUE = 1 << 3;
inline constexpr std::uint8_t MENU_ITEM_BACK_AFTER = 1 << 4;
inline constexpr std::uint8_t MENU_ITEM_REPORT = 1 << 5;
inline constexpr std::uint8_t MENU_ITEM_AVAILABILITY = 1 << 6;

struct MenuEntry {
  const std::uint8_t* text;  // a text reference
  // A submenu's descriptor, an application number, a run-time list id, or in bit-mask
  // multiple selection the settings byte.
  std::uintptr_t value;
  std::uint16_t icon;
  std::uint16_t event;     // in bit-mask multiple selection: the bit within the settings byte
  std::uint16_t softkeys;  // 0: the application's own
  std::uint8_t flags;
  std::uint16_t animation;
};

struct MenuDescriptor {
  const MenuEntry* items;  // item 0 is the title, 1..count the entries
  std::uint8_t count;
  std::uint8_t flags_a;
  std::uint8_t flags_b;
  std::uint8_t setting;  // a UiWords index (entry v is UI word v - 9), or the start item
  std::uint16_t* availability;  // null: the mask given to menu_open
};

// Run-time lists.
inline constexpr std::size_t MENU_DYN_LISTS = 12;
inline constexpr std::size_t MENU_DYN_ITEMS = 80;
struct DynMenuHeader {
  std::uint8_t id;     // 0: free
  std::uint8_t first;  // 1-based pool index of the title, 0 none
  std::uint8_t count;  // entries after the title
  std::uint8_t flags_a, flags_b, setting;
};
struct DynMenuItem {
  const std::uint8_t* data;  // the title's or entry's text reference
  void* second;              // the application's
  void* third;
  std::uintptr_t value;
  std::uint16_t icon;
  std::uint16_t event;
  std::uint32_t softkeys;
  std::uint8_t flags;
  std::uint8_t in_use;
  std::uint8_t next;  // 1-based pool index, 0 the end
};
// A run-time list's entry without an icon, as most lists build theirs.
inline DynMenuItem menu_dyn_entry(const std::uint8_t* text, std::uintptr_t value, std::uint16_t event,
                                  std::uint32_t softkeys = 0, std::uint8_t flags = 0) {
  DynMenuItem i{};
  i.data = text;
  i.value = value;
  i.icon = MENU_NO_ICON;
  i.event = event;
  i.softkeys = softkeys;
  i.flags = flags;
  return i;
}
struct DynMenuState {
  std::array<DynMenuHeader, MENU_DYN_LISTS> headers;
  std::array<DynMenuItem, MENU_DYN_ITEMS> pool;
};
extern DynMenuState DynMenu;

// Slots and levels.
inline constexpr std::uint8_t MENU_SLOTS = 10;
inline constexpr std::uint8_t MENU_NO_SLOT = 10;
inline constexpr std::size_t MENU_LEVELS = APPL_HISTORY_DEPTH + 1;
struct MenuRecord {
  const void* menu;  // a MenuDescriptor, or a DynMenuHeader when dynamic
  std::uint16_t availability;
  std::uint8_t highlight;  // 0 none
  std::uint8_t first_row;
  std::uint8_t previous;
  bool dynamic;
};
struct MenuLevel {
  std::uint8_t first_slot;
  std::uint8_t current_slot;  // MENU_NO_SLOT: none opened yet
  bool active;
};

inline constexpr std::size_t MENU_SHORTCUT_DIGITS = 3;
inline constexpr std::size_t MENU_HEADER_BYTES = 40;
inline constexpr std::size_t MENU_PATH_CHARS = 32;
inline constexpr std::uint16_t MENU_TIMER_STATUS = 54;    // 12 ticks, expires as 1432
inline constexpr std::uint16_t MENU_TIMER_DIRECT = 70;    // 62 ticks, expires as 1446
inline constexpr std::uint16_t MENU_STATUS_TICKS = 12;
inline constexpr std::uint16_t MENU_DIRECT_TICKS = 62;

struct MenuState {
  std::array<MenuRecord, MENU_SLOTS> slots;
  std::array<MenuLevel, MENU_LEVELS> levels;
  std::uint8_t* marks;  // one byte per entry: bit 0 marked, bit 7 before editing
  std::uint16_t mask, mask_saved;
  std::uint8_t shortcut;  // 0 closed, 1 open, 2 suspended
  std::array<std::uint8_t, MENU_SHORTCUT_DIGITS + 1> digits;
  std::uint8_t direct;  // 0 none, 1 chosen by number, 2 waiting to open
  bool confirming;
  std::uint8_t thumb_top, thumb_height;
  alignas(2) std::array<std::uint8_t, MENU_HEADER_BYTES> header;
  alignas(2) std::array<std::uint8_t, 2 + 2 * (MENU_PATH_CHARS + 1)> path;
};
extern MenuState Menu;

// Stage 5 and application 2.
std::uint16_t menu_event(std::uint16_t code);
std::uint16_t menu_main(std::uint16_t code);

void menu_level_prepare();
void menu_open(const MenuDescriptor* descriptor, std::uint16_t wanted, std::uint16_t availability);
void menu_dyn_open(std::uint8_t id, std::uint16_t wanted);
void menu_activate();
void menu_deactivate();
void menu_hide();
const void* menu_current_get();
void menu_suspend();
void menu_resume();
void menu_item_text_show(const MenuDescriptor* descriptor, std::uint16_t wanted);
void menu_header_set(const MenuRecord* record);
bool menu_highlight_set(std::uint8_t n);
void menu_leave_refresh();

bool menu_dyn_create(std::uint8_t id, std::uint8_t flags_a, std::uint8_t flags_b, std::uint8_t setting,
                     const std::uint8_t* title);
bool menu_dyn_item_add(std::uint8_t id, std::uint8_t position, const DynMenuItem& item);
void menu_dyn_item_remove(std::uint8_t id, std::uint8_t n);
DynMenuItem* menu_dyn_item_get(std::uint8_t id, std::uint8_t n);
void menu_dyn_delete(std::uint8_t id);
void menu_dyn_delete_free(std::uint8_t id, std::uint8_t which);
void menu_dyn_reset();
DynMenuHeader* menu_dyn_header(std::uint8_t id);

bool ui_language_shows_header();
void ucs2_newlines_to_spaces(std::uint16_t* text);

// The scroll-bar thumb for N selectable entries, the highlight at selectable position P
// (1-based, 0 none) and a box H pixels high.
struct MenuThumb {
  int top, height;
};
MenuThumb menu_thumb(int n, int p, int h);

// What the engine calls of modules not built yet; unset, availability stays as it is and
// entries show no value text.
struct MenuHooks {
  void (*availability_update)() = nullptr;
  void (*value_text_show)(std::uint16_t event, std::uintptr_t value) = nullptr;
};
void menu_hooks_set(const MenuHooks& hooks);

// The main menu's descriptor and its availability word.
extern const MenuDescriptor MenuMainDescriptor;
extern const MenuDescriptor MenuSettingsDescriptor;
extern std::uint16_t MenuMainAvailability;
// The SIM services entry's text: text 1349 until the SIM's toolkit gives its menu a title
// (an inline reference then); the entry starts the toolkit's menu, application 69.
inline constexpr std::size_t MENU_SIM_TITLE_BYTES = 2 + 2 * (48 + 1);
extern std::array<std::uint8_t, MENU_SIM_TITLE_BYTES> MenuSimServicesText;
// Sets every availability word of the static menus to all ones.
void menu_availability_all();

// Power-on state (tests and start-up).
void menu_reset();
// Start-up: the stage, the application manager's calls and application 2's handler.
void menu_services_install(UiServices& services);
