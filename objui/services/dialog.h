// Dialog (object 82): the standard dialogs other objects ask for with a request record they
// own: a timed note, a question, a text or password entry, a single-choice list, a two-column
// list, a wait note and two message windows. One runs at a time; the requester gets
// DLG_RESULT when the window has closed (a wait note at once). MMI task only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "objui/panels/list_panel.h"
#include "objui/panels/panel_app.h"

inline constexpr std::uint32_t DIALOG_NOTE = 0x57D0;
inline constexpr std::uint32_t DIALOG_QUESTION = 0x57D1;
inline constexpr std::uint32_t DIALOG_TEXT_INPUT = 0x57D2;
inline constexpr std::uint32_t DIALOG_LIST = 0x57D3;
inline constexpr std::uint32_t DIALOG_TWO_COLUMN_LIST = 0x57D4;
inline constexpr std::uint32_t DIALOG_WAIT_NOTE = 0x57D5;
inline constexpr std::uint32_t DIALOG_WAIT_NOTE_CLOSE = 0x57D6;
inline constexpr std::uint32_t DIALOG_MESSAGE = 0x57D7;
inline constexpr std::uint32_t DIALOG_SHORT_MESSAGE = 0x57D8;
inline constexpr std::uint32_t DLG_RESULT = 0x57D9;
inline constexpr std::uint32_t DIALOG_BUSY_ON = 0x57DA;
inline constexpr std::uint32_t DIALOG_BUSY_OFF = 0x57DB;
inline constexpr std::uint32_t DIALOG_SET_COUNTER_OPTION = 0x57DC;

inline constexpr std::uint8_t DIALOG_OBJECT_ID = 82;

// DLG_RESULT's answer kinds (a).
enum : std::uint8_t {
  DLG_ANSWER_NOTE = 0,
  DLG_ANSWER_QUESTION = 1,
  DLG_ANSWER_ENTRY = 2,
  DLG_ANSWER_LIST = 3,
  DLG_ANSWER_WAIT_OPENED = 5,
  DLG_ANSWER_WAIT_CLOSED = 6,
  DLG_ANSWER_MESSAGE = 7,
  DLG_ANSWER_SHORT_MESSAGE = 8,
};

// Result codes (b).
enum : std::uint8_t {
  DLG_RESULT_BUSY = 0,
  DLG_RESULT_ENDED = 1,
  DLG_RESULT_LEFT = 2,
  DLG_RESULT_RIGHT = 3,
  DLG_RESULT_SELECT = 4,
  DLG_RESULT_OPTION = 5,
  DLG_RESULT_BACK = 6,
  DLG_RESULT_EXTRA = 7,
};

// Kinds of the running dialog.
enum : std::uint8_t {
  DIALOG_KIND_IDLE = 0,
  DIALOG_KIND_NOTE = 1,
  DIALOG_KIND_QUESTION = 2,
  DIALOG_KIND_TEXT = 3,
  DIALOG_KIND_PASSWORD = 4,
  DIALOG_KIND_LIST = 5,
  DIALOG_KIND_TWO_COLUMN = 6,
  DIALOG_KIND_WAIT = 7,
  DIALOG_KIND_WAIT_CLOSING = 8,
  DIALOG_KIND_MESSAGE = 9,
  DIALOG_KIND_SHORT_MESSAGE = 10,
};

// The window events of the dialog's screens.
enum : std::uint16_t {
  DLG_EVENT_NOTE_ENDED = 65,
  DLG_EVENT_NEXT_ROW = 120,
  DLG_EVENT_PREVIOUS_ROW = 121,
  DLG_EVENT_LEFT = 123,
  DLG_EVENT_RIGHT = 124,
  DLG_EVENT_SELECT = 125,
  DLG_EVENT_OPTION = 126,
  DLG_EVENT_BACK = 127,
  DLG_EVENT_EXTRA = 128,
  DLG_EVENT_ITEMS_ADDED = 129,
  DLG_EVENT_FOCUS_MOVED = 130,
  DLG_EVENT_NOT_EMPTY = 131,
  DLG_EVENT_EMPTIED = 132,
  DLG_EVENT_CHANGED = 133,
  DLG_EVENT_FULL = 134,
};

// The window commands the screens map to their widgets.
enum : std::uint16_t {
  DLG_CMD_EDITOR_RIGHT = 103,
  DLG_CMD_LEFT = 104,
  DLG_CMD_RIGHT = 105,
  DLG_CMD_INITIAL_TEXT = 106,
  DLG_CMD_OPTION_MENU = 107,
  DLG_CMD_NUMERIC_FIELD = 109,
  DLG_CMD_ALPHA_FIELD = 110,
  DLG_CMD_ITEM_MESSAGE = 111,
  DLG_CMD_ITEMS = 112,
  DLG_CMD_SECOND_COLUMN = 113,
  DLG_CMD_TWO_COLUMN_FOCUS = 114,
  DLG_CMD_LIST_FOCUS = 115,
  DLG_CMD_TEXT = 116,
  DLG_CMD_COUNTER_OPTION = 117,
  DLG_CMD_SHOW_COUNTER = 118,
  DLG_CMD_EDITOR_READY = 119,
  DLG_CMD_DETAIL = 122,
  DLG_CMD_SCROLL_SIZE = 135,
  DLG_CMD_SCROLL_POSITION = 136,
};

// Text-entry flags.
inline constexpr std::uint16_t DLG_TEXT_PHONE_EDITOR = 1 << 0;
inline constexpr std::uint16_t DLG_TEXT_PASSWORD = 1 << 1;
inline constexpr std::uint16_t DLG_TEXT_MODE_9 = 1 << 2;
inline constexpr std::uint16_t DLG_TEXT_MODE_18 = 1 << 3;
inline constexpr std::uint16_t DLG_TEXT_NOT_EMPTY = 1 << 4;
inline constexpr std::uint16_t DLG_TEXT_EDITOR_C039 = 1 << 5;
inline constexpr std::uint16_t DLG_TEXT_EDITOR_C03E = 1 << 6;
inline constexpr std::uint16_t DLG_TEXT_ALT_LEFT = 1 << 8;
inline constexpr std::uint16_t DLG_TEXT_OPTION = 1 << 9;
// List flags.
inline constexpr std::uint16_t DLG_LIST_SELECT_ANSWERS = 1 << 0;
inline constexpr std::uint16_t DLG_LIST_EXTRA_KEY = 1 << 1;
inline constexpr std::uint16_t DLG_LIST_LAYOUT_B = 1 << 2;
inline constexpr std::uint16_t DLG_LIST_CHECK_MARKS = 1 << 3;
inline constexpr std::uint16_t DLG_LIST_LAYOUT_C = 1 << 4;
inline constexpr std::uint16_t DLG_LIST_OPTION = 1 << 9;

// The MMI events the dialog raises: a note ended by its timer, and the phone's own editor.
inline constexpr std::uint16_t DLG_MMI_NOTE_ENDED = 5266;
inline constexpr std::uint16_t DLG_MMI_PHONE_EDITOR = 1975;

// Request records: the client's, read while the dialog runs. Text fields point to text
// references (an id or an inline text); 0 means none.
struct DialogNoteRequest {
  ObjWord text;
  std::uint8_t style;
};
struct DialogQuestionRequest {
  ObjWord left, right, text;
};
struct DialogTextRequest {
  ObjWord left, right, title;
  std::uint16_t* buffer;  // the initial text in, the result out
  ObjWord mask;
  std::uint16_t max_length;
  std::uint16_t flags;
  ObjWord alt_left;
};
struct DialogListItem {
  ObjWord text;  // 0 ends the items
  std::uint16_t value;
  std::uint16_t spare;
};
struct DialogListRequest {
  ObjWord left, right, title;
  const DialogListItem* items;
  std::uint16_t selected;  // in and out
  std::uint16_t flags;
};
struct DialogTwoColumnItem {
  ObjWord left;  // 0 ends the items
  ObjWord right, detail;
  std::uint16_t value;
  std::uint16_t spare;
};
struct DialogTwoColumnRequest {
  ObjWord left, right, title;
  const DialogTwoColumnItem* items;
  std::uint16_t selected;  // in and out
};
struct DialogWaitRequest {
  ObjWord text;
  std::uint16_t bitmap;  // 0: 113
};
struct DialogMessageRequest {
  ObjWord left, right, text, title;
};

// Bounds of the texts the dialog copies (each with its terminator).
inline constexpr std::size_t DIALOG_LABEL_CHARS = 24;
inline constexpr std::size_t DIALOG_TITLE_CHARS = 48;
inline constexpr std::size_t DIALOG_TEXT_CHARS = 256;
inline constexpr std::size_t DIALOG_ENTRY_CHARS = 51;  // 50 characters
inline constexpr std::size_t DIALOG_COUNTER_CHARS = 5;  // 4 characters
// A list shows at most this many items; later ones are left out.
inline constexpr std::size_t DIALOG_LIST_MAX = 64;

using DialogLabel = std::array<std::uint16_t, DIALOG_LABEL_CHARS>;

struct Dialog {
  PanelApp app;
  Object* requester;
  ScreenRecord* item_records;      // single-choice list
  ListItemMessage* item_messages;  // one per item, then the mark and unmark records
  ScreenRecord* left_column;
  ScreenRecord* right_column;
  const void* request;
  ListItemsRecord item_set;
  ListItemsRecord wanted_set;  // the part of item_set a scrolled list asked for
  std::uint16_t marked;
  std::uint16_t count;
  std::uint16_t current;
  std::uint8_t kind;
  std::uint8_t result;
  std::uint8_t option_chosen;
  std::uint8_t flags;  // bit 0: the title is in the indicator line
  std::uint8_t busy_shown;
  std::uint8_t counter_option;
  DialogLabel left, right, alt_left, clear_label;
  std::array<std::uint16_t, DIALOG_TITLE_CHARS> title;
  std::array<std::uint16_t, DIALOG_TEXT_CHARS> text;
  std::array<std::uint16_t, DIALOG_ENTRY_CHARS> entry;
  std::array<std::uint16_t, DIALOG_COUNTER_CHARS> counter;
  std::uint16_t entry_length;
  std::uint16_t max_length;
  PropWord note_props[3];  // the note's text, handed to the note service with the note
};

extern const ClassDescriptor Dialog_Class;

// The one instance, in static storage; built and registered as object 82 by dialog_create
// (the start-up creator: answers 0 or the registry's error).
Dialog* dialog_instance();
int dialog_create(std::uint8_t phase, std::uint8_t object_id, std::uint8_t resource);

// The counter text: 4 characters, the number right-aligned with spaces.
void dialog_counter_text(std::uint16_t value, std::uint16_t out[DIALOG_COUNTER_CHARS]);
