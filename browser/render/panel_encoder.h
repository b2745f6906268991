// PanelEncoder (object 71): shows the current card. Card entry hands it the card as a flat
// list of element records; it opens a window, builds the records into widgets in two passes
// that the window pulls (create, then give properties), puts the card's `do` elements into
// the Options list, opens inputs in the text-entry dialog, loads inline images one after
// another, and turns the user's commands into user-agent actions. It holds the browser's
// requests while a card is built. A panel application inside the browser; MMI task only.
#pragma once

#include <cstdint>

#include "browser/app/browser_app.h"
#include "browser/app/browser_messages.h"
#include "browser/render/render_rules.h"
#include "objui/panels/panel.h"
#include "objui/panels/panel_app.h"
#include "objui/services/dialog.h"
#include "objui/services/select_list.h"
#include "objui/widgets/core_widget.h"

inline constexpr std::uint8_t PANELENC_OBJECT_ID = 71;
inline constexpr std::uint32_t PANELENC_LIST_RESULT = 0x5893;
inline constexpr std::uint32_t PANELENC_GET_TEXTS = 0x5894;
inline constexpr std::uint32_t PANELENC_GET_ATTR = 0x5895;
inline constexpr std::uint32_t PANELENC_FREE = 0x589b;
inline constexpr std::uint32_t PANELENC_OPTION_HAS_ONPICK = 0x58aa;
inline constexpr std::uint32_t PANELENC_DLG_RESULT = 0x57D9;
inline constexpr std::uint32_t PANELENC_PICVIEW_DONE = 0x5951;

// Neighbours the renderer drives, by object id and message.
inline constexpr std::uint8_t BCALLBACK_OBJECT_ID = 95;
inline constexpr std::uint8_t PICTURE_VIEWER_OBJECT_ID = 228;
inline constexpr std::uint32_t OPTIONS_OPEN = 0x57C4;
inline constexpr std::uint32_t OPTIONS_ADD = 0x57C5;
inline constexpr std::uint32_t OPTIONS_RESET = 0x57C6;
inline constexpr std::uint32_t OPTIONS_SET = 0x57C7;
inline constexpr std::uint32_t BCALLBACK_SET_SOURCE = 0x5811;
inline constexpr std::uint32_t BCALLBACK_OPEN = 0x5810;
inline constexpr std::uint32_t WAITNOTE_ACTIVE = 0x5D0C;
inline constexpr std::uint32_t PICVIEW_OPEN_MESSAGE = 0x5950;

// Window commands the renderer sends and window events it answers.
enum PanelEncoderCommand : std::uint16_t {
  PENC_CMD_LAYOUT = 102,
  PENC_CMD_SELECT = 103,
  PENC_CMD_SET_WIDGET = 109,
  PENC_CMD_CREATE = 113,
  PENC_CMD_NEXT = 114,
  PENC_CMD_OPTIONS = 115,
  PENC_CMD_NOTE = 116,
  PENC_CMD_DONE = 118,
  PENC_CMD_PAUSE = 119,
  PENC_CMD_NEXT_OWN = 120,
  PENC_CMD_RIGHT_LABEL = 121,
  PENC_CMD_BACK = 122,
  PENC_CMD_FOCUS = 123,
  PENC_CMD_CALLBACK = 124,
  PENC_CMD_SHOWN = 129,
  PENC_CMD_SHOWN_AT = 130,
  PENC_CMD_PICTURES = 132,
  PENC_CMD_VIEWER = 133,
};

// Widgets above this many give the fallback screen instead of the card.
inline constexpr std::uint16_t PANELENC_MAX_WIDGETS = 200;
// Decoded GIFs and WBMPs above these are left out (the card keeps the alt text).
inline constexpr std::uint32_t PANELENC_PICTURE_HEADER = 32;
inline constexpr std::uint8_t PANELENC_IMAGE_OK = 0x20;
inline constexpr std::uint16_t OPTIONS_ENTRY_PICTURES = 300;
inline constexpr std::uint16_t OPTIONS_ENTRY_SELECT = 255;

// One element record; the index in the array is the item key of card entry.
struct PanelRecord {
  std::uint8_t code;
  std::uint8_t flag;    // option: selected; img: picture loaded; an img's text: 1
  std::uint8_t kind;    // bit 0: ends the line
  std::uint8_t widget;  // focus order, 0 when the record makes no widget
  std::uint8_t closes;  // end records: the element they close
  std::uint16_t number; // the widget number at full width (cards above 255 widgets)
  Ucs2Char* text;       // fetched when first needed; owned
  std::uint8_t* data;   // img: the decoded picture (32-byte header, then the frames); do: its label
  std::uint8_t* shown;  // the text reference its widget shows; owned, replaced on each pass
};

// Table widget requests and their records; the widget frees what it is given.
inline constexpr std::uint32_t TABLEWIDGET_SET_SIZE = 0x5D60;
inline constexpr std::uint32_t TABLEWIDGET_INSERT_CELLS = 0x5D61;
inline constexpr std::uint32_t TABLEWIDGET_REPLACE_CELLS = 0x5D64;
inline constexpr std::uint8_t TABLE_CELL_EMPTY = 1;
inline constexpr std::uint8_t TABLE_CELL_IMAGE = 2;
inline constexpr std::uint8_t TABLE_CELL_TEXT = 3;
inline constexpr std::uint8_t TABLE_CELL_LINK = 4;
inline constexpr std::size_t RENDER_MAX_COLUMNS = 255;
struct TableSizeRecord {
  std::uint8_t rows;
  std::uint8_t columns;
};
// A cell: UCS-2 text (kinds 3, 4; the renderer's, kept in the td's record while the widget
// shows it) or an image record (kind 2; one block the widget takes over and frees).
struct TableCell {
  void* content;
  std::uint16_t id;
  std::uint8_t kind;
  std::uint8_t spare;
  std::uint32_t align;
};
struct TableCellRecord {
  std::uint8_t count;
  TableCell* cells;
};
// A cell's picture as the table widget reads it: its size, then the first frame's bitmap
// (without its frame header), which follows the record in the same block.
struct TableCellImage {
  std::uint8_t width;
  std::uint8_t height;
  const std::uint8_t* bits;
};

// The request record of DIALOG_TEXT_INPUT, laid out as the dialog service reads it (its
// label, title and mask words are pointer-sized).
struct TextEntryRequest {
  ObjWord left_label;
  ObjWord right_label;
  const std::uint8_t* title;
  Ucs2Char* buffer;
  const void* mask;
  std::uint16_t max_length;
  std::uint16_t mode;
  ObjWord alt_left;  // 0: the dialog's own left label
};

// What the toolkit gives the renderer: the window records and widget classes of its screens.
// Missing classes fall back to the label widget.
struct PanelEncoderScreens {
  const PanelDescription* card_window = nullptr;
  const ClassDescriptor* label = nullptr;
  const ClassDescriptor* anchor = nullptr;
  const ClassDescriptor* input = nullptr;
  const ClassDescriptor* bitmap = nullptr;
  const ClassDescriptor* bitmap_anchor = nullptr;
  const ClassDescriptor* fallback = nullptr;
  const ClassDescriptor* table = nullptr;
  const ClassDescriptor* line = nullptr;
  // The input widget's template properties (null: none).
  const PropWord* input_properties = nullptr;
};

// The display hooks the browser selects for its cards: entries 0 to 2 and 9 of the renderer's
// twelve; entries 3 to 8, 10 and 11 are the select list's, which the table shares with it.
struct PanelEncoderDisplayHooks {
  void (*card_begin)(const Ucs2Char* title);                   // 0: selects the window record
  void (*window_layout)(Object* renderer, const Ucs2Char* title);  // 1: command 102, the layout
  const PanelDescription* card_window;                         // 2: passed with PANELAPP_OPEN
  const SelectListHooks* list;                                 // 3-8, 10, 11
  bool (*always)();                                            // 9
};

// The value check of an edited input (without commit); true when the value may be stored.
using PanelEncoderInputCheck = bool (*)(std::uint16_t key, const Ucs2Char* text);

enum PanelEncoderState : std::uint8_t {
  PENC_CLOSED = 0,
  PENC_SHOWN = 1,
  PENC_BUILDING = 2,
  PENC_REBUILDING = 3,
  PENC_CLOSING = 4,
};

// Which dialog the renderer waits for.
enum PanelEncoderDialog : std::uint8_t { PENC_DLG_NONE = 0, PENC_DLG_NOTE, PENC_DLG_QUESTION, PENC_DLG_ENTRY, PENC_DLG_FAILED_NOTE };

struct PanelEncoder {
  PanelApp app;
  Object* records;  // Xarray of PanelRecord
  Object* browser;
  ScreenRecord widget;
  std::uint16_t text_records;
  std::int32_t prev_do;
  std::uint16_t next;
  std::uint16_t align;
  std::uint8_t wrap;
  std::int32_t pending_image;  // index after the last image scanned, -1 none
  std::uint8_t rebuild;
  std::uint8_t too_many;
  std::uint8_t state;
  std::uint8_t mode;
  std::uint8_t pass;  // 1 create, 2 properties
  std::uint8_t dialog;
  std::uint8_t pictures;
  std::uint16_t widget_count;
  std::uint16_t editing;  // the record of the input in the text entry
  std::int32_t open_anchor;
  std::uint8_t anchor_content;
  Ucs2Char* title;
  TextEntryRequest* entry;
  DialogNoteRequest note;
  DialogQuestionRequest question;
  StyleStack style;
  PropWord props[12];
  // The request of command 109: a message for the widget and its arguments.
  struct {
    std::uint32_t message;
    std::uint16_t event;
    ObjWord a, b, c;
  } request;
  // The table being built: its columns, their alignments and rows.
  std::uint8_t columns;
  std::uint8_t rows;
  std::uint16_t table_number;
  std::uint8_t size_sent;
  std::uint8_t column_align[RENDER_MAX_COLUMNS];
  // The row view (mode 1): the row's records, its table, and the column being built.
  std::uint16_t row_tr;
  std::uint16_t row_end;
  std::uint16_t row_table;
  std::uint16_t row_column;
  std::uint16_t return_row;  // the row to focus when the card comes back, 0 none
};

extern const ClassDescriptor PanelEncoder_Class;

void panel_encoder_set_screens(const PanelEncoderScreens& screens);
// The table used from the next card on, and handed on to the select list (null: the card
// window of the screens, the layout command straight, and no select list hooks).
void panel_encoder_set_display_hooks(const PanelEncoderDisplayHooks* hooks);
void panel_encoder_set_input_check(PanelEncoderInputCheck check);
// Constructs the renderer in storage for the browser object it serves (OBJ_INIT follows).
void panel_encoder_construct(PanelEncoder* enc, Object* browser);
// The queries BrowserApp asks of its renderer.
BrowserRendererQueries panel_encoder_queries();
// The record with that index, or null.
PanelRecord* panel_encoder_record(PanelEncoder* enc, std::uint16_t index);
std::uint16_t panel_encoder_record_count(PanelEncoder* enc);
