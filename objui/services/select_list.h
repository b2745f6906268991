// SelectList (object 73): a card's selection element as a list window over a ListPanel. It
// walks the renderer's element array, shows one level of options and option groups at a
// time (a group opens its own level, back returns to the parent with the focus on the group),
// toggles the options of a multiple selection and reports each choice to the renderer. The
// rows, the window records and the focus rules are the renderer's display hooks, which the
// browser fills in at start-up. MMI task only.
#pragma once

#include <array>
#include <cstdint>

#include "objui/panels/list_panel.h"
#include "objui/panels/panel_app.h"
#include "platform/lib/ucs2.h"

inline constexpr std::uint8_t SELECTLIST_OBJECT_ID = 73;

inline constexpr std::uint32_t SELECTLIST_OPEN = 0x5820;  // a element array, b selection index, c requester
inline constexpr std::uint32_t SELECTLIST_COUNT = 0x5821;
inline constexpr std::uint32_t SELECTLIST_PUSH_LEVEL = 0x5822;
inline constexpr std::uint32_t SELECTLIST_SHOW = 0x5823;
inline constexpr std::uint32_t SELECTLIST_TOGGLE = 0x5824;
inline constexpr std::uint32_t SELECTLIST_SOFTKEY = 0x5825;
inline constexpr std::uint32_t SELECTLIST_ANSWER = 0x5826;  // to the requester: a kind, b element
inline constexpr std::uint32_t SELECTLIST_START = 0x5827;
inline constexpr std::uint32_t SELECTLIST_CLOSE = 0x5828;
inline constexpr std::uint32_t SELECTLIST_FILL_ITEM = 0x5829;
inline constexpr std::uint32_t SELECTLIST_FILL_BEGIN = 0x582A;
inline constexpr std::uint32_t SELECTLIST_FILL_TEXT = 0x582B;
inline constexpr std::uint32_t SELECTLIST_OPTION_TEXT = 0x582C;

// What the list asks its requester (the renderer's own messages): an element's attribute as a
// heap text the caller frees (a key, b attribute code), and whether an option carries an action.
inline constexpr std::uint32_t SELECTLIST_ASK_ATTR = 0x5895;
inline constexpr std::uint32_t SELECTLIST_ASK_ONPICK = 0x58aa;

// Answer kinds.
enum : std::uint8_t {
  SELECTLIST_CHOSEN = 2,   // a single selection closed (element 0 when backed out)
  SELECTLIST_TOGGLED = 3,  // a multiple selection's option flipped, the list stays
  SELECTLIST_DONE = 4,     // a multiple selection closed, or an option with an action flipped
};

// Window events and commands of the list windows.
enum : std::uint16_t {
  SELECTLIST_EVENT_BACK = 101,
  SELECTLIST_EVENT_SELECT = 103,
  SELECTLIST_EVENT_FOCUS = 104,     // argument: the focused row
  SELECTLIST_EVENT_DONE = 106,      // argument: the record the window finished
  SELECTLIST_EVENT_WANTED = 70,     // the list wants rows (first, count) that scrolled in
  SELECTLIST_EVENT_DETAILS = 134,
  SELECTLIST_CMD_TITLE = 102,
  SELECTLIST_CMD_ITEMS = 105,
  SELECTLIST_CMD_FOCUS = 107,
  SELECTLIST_CMD_ROW = 109,
  SELECTLIST_CMD_SOFTKEY = 117,
  SELECTLIST_CMD_SIZE = 137,
};

// Row marks, set on a row with WIDGET_SET_PROPERTY of PROP_SELECT_MARK.
enum : std::uint16_t {
  SELECT_MARK_ON = 102,        // an option of a multiple selection, selected
  SELECT_MARK_OFF = 103,
  SELECT_MARK_GROUP = 104,
  SELECT_MARK_CHOSEN = 105,    // an option of a single selection, selected
  SELECT_MARK_NOT_CHOSEN = 106,
};
inline constexpr std::uint16_t PROP_SELECT_MARK = 0xC0F0;

// Element codes the list reads from the renderer's records.
enum : std::uint8_t {
  SELECT_EL_TEXT = 1,
  SELECT_EL_END = 15,
  SELECT_EL_OPTION = 16,
  SELECT_EL_GROUP = 17,
  SELECT_EL_PICTURE = 20,  // two slots; its text is its alt attribute
  SELECT_EL_BREAK = 31,    // a space
};
inline constexpr std::uint16_t SELECT_AT_ALT = 3;
inline constexpr std::uint16_t SELECT_AT_MULTIPLE = 23;
inline constexpr std::uint16_t SELECT_AT_TITLE = 38;
inline constexpr std::uint16_t SELECT_AT_TEXT = 44;

// The head of each renderer element record as the list reads it.
struct SelectElement {
  std::uint8_t code;
  std::uint8_t selected;
};

inline constexpr std::uint16_t SELECT_LEVEL_END = 0xFFFF;
struct SelectLevelEntry {
  std::uint16_t element;  // SELECT_LEVEL_END ends the level
  std::uint8_t kind;
  std::uint8_t spare;
  Ucs2Char* text;  // heap, or null
};
// Entry 0 is the selection or option group the level shows; its options and groups follow.
struct SelectLevel {
  SelectLevel* previous;
  std::uint16_t count;  // entries before the end
  SelectLevelEntry entries[1];
};

inline constexpr std::size_t SELECTLIST_TITLE_CHARS = 48;

struct SelectList;
// The display hooks the list calls, always with itself; the browser's renderer fills them in.
struct SelectListHooks {
  ObjWord (*fill_start)(SelectList* l);                                         // 3: the next entry to fill
  void (*prepare_row)(SelectList* l, std::uint16_t entry);                      // 4: the row's item record
  void (*adjust_focus)(SelectList* l);                                          // 5
  void (*show_focus)(SelectList* l);                                            // 6
  void (*row_message)(SelectList* l, std::uint16_t entry, const ListItemMessage* record);  // 7
  std::uint16_t (*header)(SelectList* l, std::uint16_t entry);                  // 8: the first row entry
  const PanelDescription* single_window;                                        // 10
  const PanelDescription* multiple_window;                                      // 11
};

struct SelectList {
  PanelApp app;
  Object* requester;
  Object* elements;  // the renderer's Xarray
  SelectLevel* level;
  Ucs2Char* temp_text;  // the text being sent to a row
  ScreenRecord row_record;
  const ScreenRecord* row_pointer;
  ListItemsRecord item_set;
  ListItemMessage text_record;
  ListItemMessage mark_record;
  ListItemMessage toggle_record;  // a toggled row's mark, apart from the fill's
  std::uint16_t next_fill;
  std::uint16_t focus;  // level entry; 0 the header
  std::uint16_t select_index;
  std::uint16_t fill_first, fill_last;      // the entries this fill covers
  std::uint16_t wanted_first, wanted_last;  // entries asked for while a fill ran; 0 none
  std::uint8_t open;
  std::uint8_t multiple;
  std::uint8_t reopen;
  std::uint8_t filling;     // 0 idle, 1 the rows' item records, 2 their texts
  std::uint8_t texts_only;  // a refill: the rows keep their marks
  std::uint8_t fill_focus;  // a whole level's fill: the focus is shown at its end
  std::array<Ucs2Char, SELECTLIST_TITLE_CHARS> title;  // the window's title, as shown
};

extern const ClassDescriptor SelectList_Class;

int select_list_create(std::uint8_t phase, std::uint8_t object_id, std::uint8_t resource);
SelectList* select_list();
void select_list_set_hooks(const SelectListHooks* hooks);
const SelectListHooks* select_list_hooks();
// An element of the array the list walks, or null.
const SelectElement* select_list_element(const SelectList* l, std::uint32_t index);
