/*
 * Supplies the windows of the select list and the hooks that drive them. A hook sends a numbered
 * command to the list's app, and the key table turns it into messages to the child widgets; in the
 * other direction the same table passes list events and keys to the owner. The hooks also convert
 * between level entries and list rows, which differ by one. The hook tables and the Back label are
 * shared static data, completed by the two functions at the end, so a window needs one of them
 * called first.
 */
#include "browser/render/select_window.h"

#include "browser/render/card_window.h"
#include "browser/render/panel_encoder.h"
#include "browser/render/render_rules.h"
#include "objui/layouts/layouts.h"
#include "objui/layouts/zone_tables.h"
#include "objui/panels/list_panel.h"
#include "objui/services/dialog_screens.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/text_id.h"

namespace {

constexpr std::uint16_t kTextBack = 1476;
// Ends an action array. The key table names these arrays without a length, so the final entry of
// each must carry it.
constexpr std::uint32_t kLast = ACT_LAST;
constexpr std::uint32_t kArgs12 = ACT_EVENT_A1 | ACT_EVENT_A2;

// --- the row widget -----------------------------------------------------------------------------

SelectRowWidget* row_of(Object* o) { return obj_cast<SelectRowWidget>(o); }

// Rebuilds the drawn text from the mark and the source, so either can change without the other
// being sent again. "Green" with SELECT_MARK_CHOSEN becomes "(*) Green"; an unknown mark adds no
// prefix.
void compose(SelectRowWidget* r) {
  const char* mark = "";
  switch (r->mark) {
    case SELECT_MARK_ON: mark = "[x] "; break;
    case SELECT_MARK_OFF: mark = "[ ] "; break;
    case SELECT_MARK_CHOSEN: mark = "(*) "; break;
    case SELECT_MARK_NOT_CHOSEN: mark = "( ) "; break;
    case SELECT_MARK_GROUP: mark = "> "; break;
    default: break;
  }
  std::size_t n = 0;
  for (; mark[n]; ++n) r->shown[n] = static_cast<unsigned char>(mark[n]);
  // Stops one short of the end to leave room for the terminator. A four-character mark and the
  // longest source, 47 characters, take 51 of the 52 places, so the mark never cuts the text.
  for (std::size_t i = 0; r->source[i] && n + 1 < r->shown.size(); ++i) r->shown[n++] = r->source[i];
  r->shown[n] = 0;
}

ObjWord row_init(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  Object_SendSuper(&SelectRowWidget_Class.base, self, id, a, b, c);
  SelectRowWidget* r = row_of(self);
  r->mark = 0;
  r->source.fill(0);
  compose(r);
  // Sent to the superclass because the row's own handler would take `shown` for a new source text.
  Object_SendSuper(&SelectRowWidget_Class.base, self, WIDGET_SET_PROPERTY, PROP_TEXT, obj_word(r->shown.data()), 0);
  return obj_word(self);
}

// The row keeps its own copy of the text: the list frees its texts once a row has taken one.
ObjWord row_set_property(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  SelectRowWidget* r = row_of(self);
  if (a == PROP_SELECT_MARK) {
    r->mark = static_cast<std::uint16_t>(b);
  } else if (a == PROP_TEXT) {
    // Clearing first also supplies the terminator, since the copy stops at 47 characters. A null
    // text leaves the row with its mark alone.
    r->source.fill(0);
    const auto* t = word_ptr<const Ucs2Char>(b);
    for (std::size_t i = 0; t && t[i] && i + 1 < r->source.size(); ++i) r->source[i] = t[i];
  } else {
    return Object_SendSuper(&SelectRowWidget_Class.base, self, id, a, b, c);
  }
  compose(r);
  // A mark change is also passed on as PROP_TEXT, since what the label draws has changed. The
  // label gets `shown`, not the caller's pointer, which may be freed afterwards.
  return Object_SendSuper(&SelectRowWidget_Class.base, self, id, PROP_TEXT, obj_word(r->shown.data()), c);
}

constexpr MessageMapEntry kRowMap[] = {{OBJ_INIT, row_init}, {WIDGET_SET_PROPERTY, row_set_property}, {0, nullptr}};

// --- the windows ----------------------------------------------------------------------------------

const LayoutDescriptor kSet8 = {nullptr, 8};
const LayoutDescriptor kRows = {&ListLayout_Class, 106};
// The first word counts the whole list, itself included: 3 here, 6 in `kListProps`. A wide
// property takes its value from the next word, a packed one carries it along.
const PropWord kEmptyText[] = {3, prop_wide(PROP_TEXT), 0};
// Not constant: `render_select_hooks` writes the label's text reference into the last word.
PropWord g_back_text[] = {3, prop_wide(PROP_TEXT), 0};
// PROP_LIST_LAST is the index of the last row, so -1 means an empty list until `fill_start` sends
// the real size.
const PropWord kListProps[] = {6, prop_packed(PROP_LIST_VIRTUAL, 1), prop_packed(PROP_LIST_HIGHLIGHT, 1),
                               prop_packed(PROP_LIST_MODE, 1), prop_wide(PROP_LIST_LAST), static_cast<PropWord>(-1)};
const PanelDescription kListBody = {nullptr, nullptr, &kRows};
// The title and the left label start empty and are set by commands. The end of the table is a flag
// in the last record's zone word, so a child added after it must take the flag over.
const ScreenRecord kChildren[] = {
    {SELECT_W_TITLE, &LabelWidget_Class.base, ZONE_TITLE, kEmptyText, nullptr, 0},
    {SELECT_W_LIST, &ListPanel_Class.base, ZONE_CONTENT, kListProps, &kListBody, 0},
    {SELECT_W_LEFT, &LabelWidget_Class.base, ZONE_SOFTKEY_LEFT, kEmptyText, nullptr, 0},
    {SELECT_W_RIGHT, &LabelWidget_Class.base, ZONE_SOFTKEY_RIGHT | SCREEN_RECORD_LAST, g_back_text, nullptr, 0}};
// A template only: `prepare_row` copies it and gives the copy its own id.
const ScreenRecord kRow = {1, &SelectRowWidget_Class.base, 0, kEmptyText, nullptr, 0};

// The property is set before the widget is invalidated, so that the redraw shows the new text.
constexpr PanelAction kTitle[] = {{SELECT_W_TITLE, WIDGET_SET_PROPERTY, kArgs12, 0, 0, 0},
                                  {SELECT_W_TITLE, WIDGET_INVALIDATE, kLast, 1, 0, 0}};
constexpr PanelAction kSoftkey[] = {{SELECT_W_LEFT, WIDGET_SET_PROPERTY, kArgs12, 0, 0, 0},
                                    {SELECT_W_LEFT, WIDGET_INVALIDATE, kLast, 1, 0, 0}};
constexpr PanelAction kItems[] = {{SELECT_W_LIST, LISTPANEL_SET_ITEMS, ACT_EVENT_A1 | kLast, 0, 0, 0}};
constexpr PanelAction kRowMessage[] = {{SELECT_W_LIST, LISTPANEL_ITEM_MESSAGE, kArgs12 | kLast, 0, 0, 0}};
// Serves both the focus and the size command, because the property id travels as the event's first
// argument.
constexpr PanelAction kListProperty[] = {{SELECT_W_LIST, WIDGET_SET_PROPERTY, kArgs12, 0, 0, 0},
                                         {SELECT_W_LIST, WIDGET_INVALIDATE, kLast, 1, 0, 0}};
constexpr PanelAction kDone[] = {{ACT_OWNER, SELECTLIST_EVENT_DONE, kArgs12 | kLast, 0, 0, 0}};
constexpr PanelAction kFocus[] = {{ACT_OWNER, SELECTLIST_EVENT_FOCUS, kArgs12 | kLast, 0, 0, 0}};
constexpr PanelAction kWanted[] = {{ACT_OWNER, SELECTLIST_EVENT_WANTED, kArgs12 | kLast, 0, 0, 0}};
constexpr PanelAction kDown[] = {{SELECT_W_LIST, LISTPANEL_MOVE_FOCUS, kLast, 1, 0, 0}};
constexpr PanelAction kUp[] = {{SELECT_W_LIST, LISTPANEL_MOVE_FOCUS, kLast, static_cast<ObjWord>(-1), 0, 0}};
constexpr PanelAction kSelect[] = {{ACT_OWNER, SELECTLIST_EVENT_SELECT, kLast, 0, 0, 0}};
constexpr PanelAction kBack[] = {{ACT_OWNER, SELECTLIST_EVENT_BACK, kLast, 0, 0, 0}};
constexpr PanelAction kDetails[] = {{ACT_OWNER, SELECTLIST_EVENT_DETAILS, kLast, 0, 0, 0}};

// The left soft key and the select key pick (its label says what picking does), the right
// soft key and clear go back, the option key asks for the option's details.
constexpr PanelKeyEntry kKeys[] = {
    {SELECTLIST_CMD_TITLE, PANEL_SUB_COMMAND, kTitle},
    {SELECTLIST_CMD_ITEMS, PANEL_SUB_COMMAND, kItems},
    {SELECTLIST_CMD_FOCUS, PANEL_SUB_COMMAND, kListProperty},
    {SELECTLIST_CMD_ROW, PANEL_SUB_COMMAND, kRowMessage},
    {SELECTLIST_CMD_SOFTKEY, PANEL_SUB_COMMAND, kSoftkey},
    {SELECTLIST_CMD_SIZE, PANEL_SUB_COMMAND, kListProperty},
    {LIST_RECORD_DONE, SELECT_W_LIST, kDone},
    {LIST_FOCUS_CHANGED, SELECT_W_LIST, kFocus},
    {LIST_ITEMS_WANTED, SELECT_W_LIST, kWanted},
    {PANEL_KEY_DOWN | DLG_KEY_DOWN, PANEL_SUB_HANDSET, kDown},
    {PANEL_KEY_DOWN | DLG_KEY_UP, PANEL_SUB_HANDSET, kUp},
    {PANEL_KEY_DOWN | DLG_KEY_LEFT_SOFT, PANEL_SUB_HANDSET, kSelect},
    {PANEL_KEY_DOWN | DLG_KEY_SELECT, PANEL_SUB_HANDSET, kSelect},
    {PANEL_KEY_DOWN | DLG_KEY_OPTION, PANEL_SUB_HANDSET, kDetails},
    {PANEL_KEY_DOWN | DLG_KEY_RIGHT_SOFT, PANEL_SUB_HANDSET, kBack},
    {PANEL_KEY_DOWN | DLG_KEY_CLEAR, PANEL_SUB_HANDSET | KEY_ENTRY_LAST, kBack},
};
// The two lists differ only in their rows' marks, which the select list chooses.
const PanelDescription kSingle = {kChildren, kKeys, &kSet8};
const PanelDescription kMultiple = {kChildren, kKeys, &kSet8};

// --- the hooks --------------------------------------------------------------------------------------

void command(SelectList* l, std::uint16_t n, ObjWord a = 0, ObjWord b = 0) {
  // `n` is matched against the PANEL_SUB_COMMAND entries of the key table; `a` and `b` become the
  // event arguments that the actions forward.
  Object_Send(&l->app.cl.head, PANELAPP_COMMAND, n, a, b);
}

ObjWord fill_start(SelectList* l) {
  // Entry 0 of a level is not a row. A count of 4 gives 3 rows and a last index of 2; without a
  // level the last index is -1, an empty list.
  const std::int32_t rows = l->level ? l->level->count - 1 : 0;
  command(l, SELECTLIST_CMD_SIZE, PROP_LIST_LAST, static_cast<ObjWord>(static_cast<std::intptr_t>(rows - 1)));
  // Filling starts at entry 1, after the list has been told its size.
  return Object_Send1(&l->app.cl.head, SELECTLIST_FILL_ITEM, 1);
}
void prepare_row(SelectList* l, std::uint16_t entry) {
  // The record, the pointer and the item set live in the select list, so they outlast this call,
  // but the next row overwrites them. Entry 5 gives a record with id 5 and an item set of one row
  // starting at row 4.
  l->row_record = kRow;
  l->row_record.id = entry;
  l->row_pointer = &l->row_record;
  l->item_set = {static_cast<std::int32_t>(entry) - 1, 1, &l->row_pointer};
}
// Turns a row number into an entry number, row 0 into entry 1; `show_focus` does the reverse. A
// second call for the same focus would move it one entry too far.
void adjust_focus(SelectList* l) { ++l->focus; }
void show_focus(SelectList* l) {
  if (l->focus > 0) command(l, SELECTLIST_CMD_FOCUS, PROP_LIST_FOCUS, static_cast<ObjWord>(l->focus - 1));
}
void row_message(SelectList* l, std::uint16_t entry, const ListItemMessage* record) {
  // Entry 0 has no row, and subtracting one from it would send -1 as the row number.
  if (entry > 0) command(l, SELECTLIST_CMD_ROW, static_cast<ObjWord>(entry - 1), obj_word(record));
}
std::uint16_t header(SelectList* l, std::uint16_t entry) {
  // The title is left as it was when there is no such entry; the answer is 1 either way.
  if (!l->level || entry >= l->level->count) return 1;
  SelectLevelEntry& e = l->level->entries[entry];
  // The entry owns its text, so the old string is released before the requester's answer replaces
  // it. Without a requester the text becomes null and the title empty.
  os_mem_free(e.text);
  e.text = l->requester ? word_ptr<Ucs2Char>(Object_Send(l->requester, SELECTLIST_ASK_ATTR, e.element, SELECT_AT_TITLE, 0))
                        : nullptr;
  l->title.fill(0);
  // The window is given this copy, cut to fit with its terminator, and so does not depend on the
  // entry's string.
  for (std::size_t i = 0; e.text && e.text[i] && i + 1 < l->title.size(); ++i) l->title[i] = e.text[i];
  command(l, SELECTLIST_CMD_TITLE, PROP_TEXT, obj_word(l->title.data()));
  return 1;
}

SelectListHooks g_hooks{fill_start, prepare_row, adjust_focus, show_focus, row_message, header, &kSingle, &kMultiple};

// The card's own entries. There is one window record for cards, so beginning a card selects
// that one; the layout is the card title, or none in the languages that show no title.
PanelEncoderDisplayHooks g_display{};
void card_begin(const Ucs2Char*) { g_display.card_window = card_window_screens().card_window; }
void window_layout(Object* renderer, const Ucs2Char* title) {
  Object_Send(renderer, PANELAPP_COMMAND, PENC_CMD_LAYOUT, ui_language_without_title() ? 0 : obj_word(title), 0);
}
bool always() { return true; }

}  // namespace

// The 2 counts the handlers in `kRowMap` without the closing zero entry.
const WidgetClass SelectRowWidget_Class = {
    {&SelectRowWidget_Class.base, &LabelWidget_Class.base, kRowMap, 2, sizeof(SelectRowWidget), "SelectRowWidget"},
    nullptr};

const SelectListHooks* render_select_hooks() {
  // The reference is obtained at run time, and `kChildren` already points at this array, so it
  // must be stored before a window is built. Further calls just store it again.
  g_back_text[2] = obj_word(text_ref(kTextBack));
  return &g_hooks;
}

const PanelEncoderDisplayHooks* render_display_hooks() {
  // Each call rewrites the one static table, so pointers handed out earlier see the new values
  // too. The nested call also fills in the Back label.
  g_display = {card_begin, window_layout, card_window_screens().card_window, render_select_hooks(), always};
  return &g_display;
}
