/*
 * Runs the user's side of the service inbox as a state machine over one global record, whose view
 * field says what is shown or awaited. Opening asks the server for the message list, and show()
 * puts the current view on the shared dialog. The result returns through on_dialog to the handler
 * for that view, which sends the next request or changes the view. Replies to the application's
 * own requests count only in the view that waits for them. Lists and items arrive as pointers, and
 * the application then owns and frees them. Leaving goes through go_idle, which also runs what was
 * held back.
 */
#include "browser/inbox/inbox_app.h"

#include <cstring>

#include "browser/app/browser_messages.h"
#include "browser/inbox/cui.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/text_format.h"
#include "platform/lib/text_id.h"
#include "platform/objects/com_mgr.h"
#include "platform/objects/zimlink.h"

namespace {

// Text ids.
enum : std::uint16_t {
  T_SELECT = 1505,
  T_BACK = 1476,
  T_EXIT = 1500,
  T_YES = 1505,
  T_NOT_SAVED = 1856,
  T_DELETED = 1857,
  T_LINE_HREF = 1858,
  T_LINE_CREATED = 1859,
  T_LINE_EXPIRES = 1860,
  T_LINE_TEXT = 1861,
  T_SHOWING_DETAILS = 1863,
  T_SHOWING_LIST = 1864,
  T_SHOWING_ACTIONS = 1865,
  T_NO_NEW = 1866,
  T_DETAILS = 1867,
  T_DELETE = 1868,
  T_GO_TO = 1870,
  T_EMPTY = 1871,
  T_FULL = 1872,
  T_ONE_NEW = 1873,
  T_SOME_NEW = 1874,
  T_DELETE_Q = 1875,
  T_NEW_BACK = 1879,
  T_NEW_GO_TO = 1880,
};

// Return codes.
enum : std::uint8_t {
  RET_DETAILS = 1,
  RET_DELETE = 2,
  RET_GO_TO = 3,
  RET_MENU = 4,
  RET_LEAVE = 5,
  RET_LEAVE_QUIETLY = 6,
  RET_ACTIONS = 7,
  RET_OPEN_NEW = 8,
  RET_NEW = 9,
};

// Rows of the actions.
enum : std::uint8_t { ACT_GO_TO = 0, ACT_DETAILS = 1, ACT_DELETE = 2 };

// The MMI's messages on resource 78.
enum : std::uint8_t { CUI_SHOW_LIST = 5, CUI_SHOW_NEW = 6, CUI_DISMISS_NEW = 7, CUI_DISMISS_LIST = 8 };

constexpr std::uint8_t kMenuResource = 24, kBrowserApp = 70;
constexpr std::uint16_t kMenuBackTo = 1255;
constexpr std::uint8_t kNoteStyle = 3, kToneMessage = 6;
constexpr std::uint16_t kUiSoftnoteShow = 1520, kUiSoftnoteClear = 1521, kUiTone = 400, kUiLights = 501,
                        kUiArrived = 7004, kUiBrowserExit = 1981;
constexpr int kUiWordCallState = 66;
// The value of the single row shown for an empty inbox. on_select looks at the mode before the
// value, so it is not taken for a message's row.
constexpr std::uint8_t kEmptyRow = 255;

InboxApp g_app;

// A key is the resource in the high byte and the message id in the low one: 0x4E is 78, so 0x4E05
// to 0x4E08 are the four CUI messages above. on_recv splits it the same way. Zero ends the list.
const std::uint16_t kKeys[] = {COMMGR_KEY_LIST, 0x4D05, 0x4D14, 0x4E05, 0x4E06, 0x4E07, 0x4E08, 0};
const std::uint16_t* const kFilters[] = {kKeys, nullptr};

Object* me() { return &g_app.app.cl.head; }
ObjWord ref(std::uint16_t id) { return obj_word(text_ref(id)); }
Object* dialog() { return ComMgr_ObjectById(DIALOG_OBJECT_ID); }

template <std::size_t N>
ObjWord inline_ref(std::array<std::uint8_t, N>& r, const Ucs2Char* text) {
  // The text is written into the caller's array, which must stay in place while the dialog shows
  // it. The callers therefore pass arrays that live in g_app, not locals.
  return obj_word(text_inline_write(r.data(), N, text));
}

bool has_text(const Ucs2Char* t) { return t && t[0]; }

// --- the MMI's notices ------------------------------------------------------------------------

void softnote_clear(std::uint8_t slot) { ui_event_raise(ui_event_word(kUiSoftnoteClear, 1), slot); }
// The slot owns its text and frees it.
void softnote_show(std::uint8_t slot, const std::uint8_t* text) {
  softnote_clear(slot);
  // The old note is already gone here, so if the copy fails the slot stays empty.
  if (std::uint8_t* copy = text_ref_copy(text))
    ui_event_raise(ui_event_word(kUiSoftnoteShow, 2), slot, reinterpret_cast<std::uintptr_t>(copy));
}
void announce_new(std::uint16_t count) {
  // Counts 0 and 1 both take the fixed singular text; from 2 on the number is formatted in.
  softnote_show(INBOX_SLOT_NEW, count < 2 ? text_ref(T_ONE_NEW) : text_format(text_ref(T_SOME_NEW), {count}));
}
void tone() { ui_event_raise(ui_event_word(kUiTone, 1), kToneMessage); }
void attention() {
  if (ui_word(kUiWordCallState) == 0) tone();
  ui_event_raise(ui_event_word(kUiLights, 0));
}

// --- requests to the server -------------------------------------------------------------------

void request(std::uint8_t id, const void* pointer, bool with_pointer, bool with_index, std::uint8_t index) {
  Object* server = ComMgr_ObjectById(INBOX_SERVER_ID);
  // The layout is transaction, id, then the optional pointer and the optional index byte; with
  // 8-byte pointers a message with both has 2 + 8 + 1 = 11 bytes. Whether a pointer is sent is a
  // separate flag because null is a value too: opening a stored message sends null and its index.
  const std::uint16_t size = static_cast<std::uint16_t>(2 + (with_pointer ? sizeof(void*) : 0) + (with_index ? 1 : 0));
  std::uint8_t* m = server ? ComMgr_AllocMessage(size) : nullptr;
  if (!m) return;
  m[ZL_TRANSACTION] = 0;
  m[ZL_MESSAGE_ID] = id;
  std::size_t at = 2;
  if (with_pointer) {
    // Offset 2 is not aligned for a pointer, so it is copied as bytes; on_recv reads pointers the
    // same way.
    std::memcpy(m + at, &pointer, sizeof pointer);  // a pointer inside the process
    at += sizeof pointer;
  }
  if (with_index) m[at] = index;
  Object_Send2(server, CL_SEND_REQ, obj_word(me()), obj_word(m));
}

void ask_list() {
  // The view changes before the request goes out, because a list is accepted only in this view,
  // even if the reply came during the send.
  g_app.view = INBOX_VIEW_WAIT_LIST;
  request(INBOX_MSG_LIST, nullptr, false, false, 0);
}

// --- the return stack -------------------------------------------------------------------------

void push(std::uint8_t code) {
  InboxApp& s = g_app;
  // A code that finds the stack full is dropped.
  if (s.depth < s.stack.size()) s.stack[s.depth++] = code;
}
// Pops the top when it is the expected code.
bool pop(std::uint8_t expected) {
  InboxApp& s = g_app;
  // A mismatch leaves the stack as it was, so callers can use the answer to ask which path led
  // here.
  if (s.depth == 0 || s.stack[s.depth - 1] != expected) return false;
  --s.depth;
  return true;
}

// --- screens ----------------------------------------------------------------------------------

const InboxListEntry* focused() {
  InboxApp& s = g_app;
  if (!s.list) return nullptr;
  // Walks to the row and does not index it, so a row beyond the end of the list gives null.
  // show_actions and on_select then ask the server for a fresh list.
  for (std::uint8_t k = 0; s.list[k].label; ++k)
    if (k == s.row) return &s.list[k];
  return nullptr;
}

void build_rows() {
  InboxApp& s = g_app;
  std::size_t n = 0;
  auto row = [&](ObjWord text, std::uint16_t value) { s.rows[n++] = {text, value, 0}; };
  switch (s.mode) {
    case INBOX_MODE_MESSAGES:
      // n and k run in step here, so each row's value is its place in the list; on_select stores
      // that value as the focused row.
      for (std::uint8_t k = 0; s.list && s.list[k].label && n < INBOX_ITEMS_MAX; ++k)
        row(inline_ref(s.labels[n], s.list[k].label), k);
      break;
    case INBOX_MODE_ACTIONS_URL:
      // Only a message with a URL gets this row first; the two rows after it are common to both
      // action modes.
      row(ref(T_GO_TO), ACT_GO_TO);
      [[fallthrough]];
    case INBOX_MODE_ACTIONS:
      row(ref(T_DETAILS), ACT_DETAILS);
      row(ref(T_DELETE), ACT_DELETE);
      break;
    default:
      row(ref(T_EMPTY), kEmptyRow);
      break;
  }
  // A zeroed row ends the list, so rows needs one place more than the messages it can hold.
  s.rows[n] = {};
}

void ask(std::uint32_t what, const void* record) {
  InboxApp& s = g_app;
  Object* d = dialog();
  if (!d) return;
  // Set before the send: if the dialog answers during the call, on_dialog clears the flag, and
  // setting it afterwards would leave it standing with no screen up.
  s.dialog_up = 1;
  Object_Send2(d, what, obj_word(me()), obj_word(record));
}

void show_note(std::uint16_t text, std::uint8_t view) {
  g_app.view = view;
  g_app.note = {ref(text), kNoteStyle};
  ask(DIALOG_NOTE, &g_app.note);
}

void show_details(const InboxItem& item, bool stored) {
  InboxApp& s = g_app;
  std::array<Ucs2Char, INBOX_DETAILS_CHARS> text{};
  inbox_details_text(item, stored, text.data(), text.size());
  const bool url = has_text(item.href);
  // The soft keys swap meaning with the kind of item. For a stored one left is exit and right is
  // back; for one not stored left is back, and right goes to the URL or has no label when there is
  // none.
  const ObjWord left = ref(stored ? T_EXIT : T_NEW_BACK);
  const ObjWord right = stored ? ref(T_BACK) : (url ? ref(T_NEW_GO_TO) : 0);
  s.message = {left, right, inline_ref(s.text, text.data()), ref(T_SHOWING_DETAILS)};
  ask(DIALOG_MESSAGE, &s.message);
}

// Puts the current view on the dialog; a screen of ours that still stands is closed first.
void show() {
  InboxApp& s = g_app;
  // Only one screen of ours may stand. The close brings a result to on_dialog, which clears
  // dialog_up, sees reshow and calls show() again, so whatever view is current by then is drawn.
  if (s.dialog_up) {
    s.reshow = 1;
    if (Object* d = dialog()) Object_Send0(d, PANELAPP_CLOSE);
    return;
  }
  switch (s.view) {
    case INBOX_VIEW_LIST: {
      build_rows();
      const bool actions = s.mode == INBOX_MODE_ACTIONS_URL || s.mode == INBOX_MODE_ACTIONS;
      // Actions start on their first row, while the message list returns to the row the user was
      // on.
      const std::uint16_t selected = actions ? s.rows[0].value : (s.mode == INBOX_MODE_MESSAGES ? s.row : kEmptyRow);
      s.list_request = {ref(T_SELECT), ref(T_BACK), ref(actions ? T_SHOWING_ACTIONS : T_SHOWING_LIST), s.rows.data(),
                        selected, 0};
      ask(DIALOG_LIST, &s.list_request);
      return;
    }
    case INBOX_VIEW_DETAILS:
      if (s.details) show_details(*s.details, true);
      return;
    case INBOX_VIEW_NEW_DETAILS:
      if (s.new_item) show_details(*s.new_item, false);
      return;
    case INBOX_VIEW_QUERY:
      s.question = {ref(T_YES), ref(T_BACK), ref(T_DELETE_Q)};
      ask(DIALOG_QUESTION, &s.question);
      return;
    default:
      return;
  }
}

// --- leaving ----------------------------------------------------------------------------------

void drop_new_item() {
  inbox_item_free(g_app.new_item);
  g_app.new_item = nullptr;
  g_app.new_item_mode = 0;
}

// Every way out clears the shared flags and runs what arrived meanwhile.
void go_idle() {
  InboxApp& s = g_app;
  // new_item is left alone: an unstored item may have arrived while the list was open and still
  // wait for the MMI's answer. Callers that are finished with it drop it themselves.
  inbox_list_free(s.list);
  s.list = nullptr;
  inbox_item_free(s.details);
  s.details = nullptr;
  s.depth = 0;
  s.from_notification = 0;
  s.from_mmi = 0;
  s.view = INBOX_VIEW_IDLE;
  inbox_shared().busy = 0;
  inbox_shared().list_open = 0;
  // Has to come last: the arrivals run now must find the view idle and the shared flags cleared.
  inbox_process_pending();
}

// "Back" or "exit" from the message list or the empty inbox.
void leave_list(bool back) {
  InboxApp& s = g_app;
  // Both origin flags have to be read before go_idle, which clears them. The menu position goes
  // out high byte first: 1255 is sent as 4, 231.
  if (back && s.from_notification) {
    if (std::uint8_t* m = ComMgr_AllocMessage(4)) {
      m[ZL_TRANSACTION] = 0;
      m[ZL_MESSAGE_ID] = 4;
      m[2] = static_cast<std::uint8_t>(kMenuBackTo >> 8);
      m[3] = static_cast<std::uint8_t>(kMenuBackTo);
      ComMgr_PostToResource(kMenuResource, me(), m);
    }
  }
  if (back && s.from_mmi) ui_event_raise(ui_event_word(kUiBrowserExit, 0));
  if (Object* b = ComMgr_ObjectById(kBrowserApp)) Object_Send0(b, BROWSER_TIMER_RESUME);
  go_idle();
}

void show_actions() {
  InboxApp& s = g_app;
  const InboxListEntry* e = focused();
  if (!e) return ask_list();
  // Also the way back from the details and the delete question, so the mode is worked out again
  // from the focused message each time.
  s.mode = e->has_url ? INBOX_MODE_ACTIONS_URL : INBOX_MODE_ACTIONS;
  s.view = INBOX_VIEW_LIST;
  show();
}

// --- events -----------------------------------------------------------------------------------

void on_list_reply(InboxListEntry* list) {
  InboxApp& s = g_app;
  inbox_list_free(s.list);
  s.list = list;
  s.mode = list ? INBOX_MODE_MESSAGES : INBOX_MODE_EMPTY;
  std::uint8_t n = 0;
  while (list && list[n].label) ++n;
  // Keeps the user's place if it still exists. With row 2 of three messages deleted, two remain
  // and 2 >= 2 sends the focus to row 0; an empty list gives row 0 too.
  if (s.row >= n) s.row = 0;
  inbox_shared().busy = 0;
  inbox_shared().list_open = 1;
  softnote_clear(INBOX_SLOT_NEW);
  s.depth = 0;
  s.view = INBOX_VIEW_LIST;
  show();
}

void on_select(std::uint16_t value) {
  InboxApp& s = g_app;
  if (s.mode == INBOX_MODE_EMPTY) return show();  // nothing to select
  if (s.mode == INBOX_MODE_MESSAGES) {
    s.row = static_cast<std::uint8_t>(value);
    // From here a single message is being handled, so the list no longer counts as open and
    // on_new_item will not fetch it again under the user.
    inbox_shared().busy = 1;
    inbox_shared().list_open = 0;
    return show_actions();
  }
  const InboxListEntry* e = focused();
  if (!e) return ask_list();
  // Goes below the code of the chosen action, so the way back pops the action first and then this
  // one.
  push(RET_ACTIONS);
  switch (value) {
    case ACT_GO_TO:
      push(RET_GO_TO);
      s.view = INBOX_VIEW_WAIT_OPEN;
      request(INBOX_MSG_OPEN, nullptr, true, true, static_cast<std::uint8_t>(e->index));
      return;
    case ACT_DETAILS:
      push(RET_DETAILS);
      s.view = INBOX_VIEW_WAIT_DETAILS;
      request(INBOX_MSG_DETAILS, nullptr, false, true, static_cast<std::uint8_t>(e->index));
      return;
    default:
      push(RET_DELETE);
      s.view = INBOX_VIEW_QUERY;
      show();
      return;
  }
}

// "Back" from the actions: the list again, with a delete that came meanwhile run first.
void actions_back() {
  InboxApp& s = g_app;
  inbox_list_free(s.list);
  s.list = nullptr;
  s.depth = 0;
  InboxShared& shared = inbox_shared();
  // Runs before the list is asked for, so that the new list can already reflect the deletion.
  if (shared.pending && shared.pending->action == SI_ACTION_DELETE) inbox_process_pending();
  ask_list();
}

void on_list_result(std::uint8_t result) {
  InboxApp& s = g_app;
  const bool actions = s.mode == INBOX_MODE_ACTIONS_URL || s.mode == INBOX_MODE_ACTIONS;
  switch (result) {
    case DLG_RESULT_LEFT:
    case DLG_RESULT_SELECT:
      // The chosen value is read from our own request record, not from the result message.
      return on_select(s.list_request.selected);
    case DLG_RESULT_RIGHT:
    case DLG_RESULT_BACK:
      return actions ? actions_back() : leave_list(true);
    default:
      return leave_list(false);
  }
}

void on_details_result(std::uint8_t result) {
  InboxApp& s = g_app;
  inbox_item_free(s.details);
  s.details = nullptr;
  if (result == DLG_RESULT_RIGHT || result == DLG_RESULT_BACK) {
    // Both codes must come off in this order, the reverse of how on_select pushed them; the second
    // pop is tried only if the first one matched.
    if (pop(RET_DETAILS) && pop(RET_ACTIONS)) return show_actions();
    return;
  }
  leave_list(false);  // exit
}

// The details of an item that was not stored: back, go to its URL, or the clear key.
void on_new_details_result(std::uint8_t result) {
  InboxApp& s = g_app;
  if (result == DLG_RESULT_RIGHT && s.new_item && has_text(s.new_item->href)) {
    push(RET_OPEN_NEW);
    s.view = INBOX_VIEW_WAIT_OPEN;
    // The request carries a pointer to the item's own text, so the item must stay alive. It is
    // dropped only when INBOX_MSG_OPENED arrives and finds RET_OPEN_NEW on the stack.
    request(INBOX_MSG_OPEN, s.new_item->href, true, true, 0);
    return;
  }
  // Every other result gives the item up. The note shown at the end leads to go_idle when it
  // closes.
  pop(RET_NEW);
  drop_new_item();
  inbox_shared().busy = 0;
  if (result == DLG_RESULT_LEFT) ui_event_raise(ui_event_word(kUiBrowserExit, 0));
  show_note(T_NOT_SAVED, INBOX_VIEW_NEW_NOTE);
}

void on_query_result(std::uint8_t result) {
  InboxApp& s = g_app;
  const InboxListEntry* e = focused();
  // Without a focused message there is nothing to delete, so a yes then falls through to leaving
  // the inbox.
  if (result == DLG_RESULT_LEFT && e) {
    s.view = INBOX_VIEW_WAIT_DELETE;
    request(INBOX_MSG_DELETE, nullptr, false, true, static_cast<std::uint8_t>(e->index));
    return;
  }
  if ((result == DLG_RESULT_RIGHT || result == DLG_RESULT_BACK) && pop(RET_DELETE) && pop(RET_ACTIONS))
    return show_actions();
  leave_list(false);
}

void on_note_result(std::uint8_t result) {
  InboxApp& s = g_app;
  switch (s.view) {
    case INBOX_VIEW_DELETED_NOTE:
      // Takes off the two codes on_select pushed for the deletion. Back then leaves the inbox, and
      // any other result loads the shortened list.
      pop(RET_DELETE);
      pop(RET_ACTIONS);
      if (result == DLG_RESULT_BACK) return leave_list(false);
      inbox_list_free(s.list);
      s.list = nullptr;
      return ask_list();
    case INBOX_VIEW_NEW_NOTE:
    case INBOX_VIEW_EMPTY_NOTE:
      return go_idle();
    default:
      return;
  }
}

ObjWord on_dialog(Object*, std::uint32_t, ObjWord, ObjWord b, ObjWord c) {
  InboxApp& s = g_app;
  const auto result = static_cast<std::uint8_t>(b);
  // Cleared before anything else, because a show() below would otherwise try to close a screen
  // that has already gone.
  s.dialog_up = 0;
  if (s.reshow) {
    // This result only reports the close that show() asked for, so its code is ignored and the
    // current view is drawn.
    s.reshow = 0;
    show();
    return 0;
  }
  if (result == DLG_RESULT_BUSY && s.view != INBOX_VIEW_IDLE) {
    // The dialog serves someone else: nothing of ours can be shown.
    if (s.new_item_mode) drop_new_item();
    go_idle();
    return 0;
  }
  const void* record = word_ptr<const void>(c);
  switch (s.view) {
    case INBOX_VIEW_LIST:
      // Comparing the record's address ties the result to the request this view made; a result for
      // another record is ignored.
      if (record == &s.list_request) on_list_result(result);
      break;
    case INBOX_VIEW_DETAILS:
      if (record == &s.message) on_details_result(result);
      break;
    case INBOX_VIEW_NEW_DETAILS:
      if (record == &s.message) on_new_details_result(result);
      break;
    case INBOX_VIEW_QUERY:
      if (record == &s.question) on_query_result(result);
      break;
    default:
      if (record == &s.note) on_note_result(result);
      break;
  }
  return 0;
}

// A processed arrival told by the server; the item is ours.
ObjWord on_new_item(Object*, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  InboxApp& s = g_app;
  auto* item = word_ptr<InboxItem>(a);
  if (!item) return 0;
  // The first argument is the item, the second says whether the inbox is full and the third
  // whether the item was stored.
  const bool stored = c != 0;
  const std::uint8_t action = item->action;
  if (stored) {
    if (action == SI_ACTION_SIGNAL_MEDIUM || action == SI_ACTION_SIGNAL_HIGH) {
      ++s.new_count;
      if (b == 1) s.full_wanted = 1;
    } else if (action == SI_ACTION_SIGNAL_LOW) {
      s.full_wanted = 1;
    }
    // Only the action is needed from a stored item, and it was read above, so the item can go now.
    // An item that was not stored is kept in new_item until the user answers.
    inbox_item_free(item);
  } else {
    // One unstored item is held at a time; a further one is freed before any tone or note
    // announces it.
    if (s.new_item_mode || s.new_item) {
      inbox_item_free(item);  // one is shown already
      return 0;
    }
    s.new_item = item;
  }
  ui_event_post(ui_event_word(kUiArrived, 0));
  if (stored && action == SI_ACTION_SIGNAL_LOW) {
    softnote_show(INBOX_SLOT_FULL, text_ref(T_FULL));
  } else if (stored) {
    tone();
    announce_new(s.new_count);
    if (s.full_wanted) softnote_show(INBOX_SLOT_FULL, text_ref(T_FULL));
  } else {
    attention();
    // Stays set while the unstored item waits, and is cleared when the user dismisses it or
    // go_idle runs.
    inbox_shared().busy = 1;
    softnote_show(INBOX_SLOT_NOT_STORED, text_ref(T_ONE_NEW));
  }
  // Refreshes a list the user is looking at. The old screen stands until the reply comes;
  // on_list_reply then calls show(), which closes it and draws the new list.
  if (inbox_shared().list_open && s.view == INBOX_VIEW_LIST && s.mode >= INBOX_MODE_MESSAGES) ask_list();
  return 0;
}

void open_inbox() {
  if (g_app.view != INBOX_VIEW_IDLE) return;
  g_app.row = 0;
  ask_list();
}

ObjWord on_open(Object*, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  open_inbox();
  return 0;
}

// The MMI's answers on the notifications.
void on_cui(std::uint8_t id) {
  InboxApp& s = g_app;
  switch (id) {
    case CUI_SHOW_LIST:
      // The user has answered the notice, so counting starts afresh even if the application is
      // busy and the list is not opened.
      s.new_count = 0;
      if (s.view != INBOX_VIEW_IDLE) return;
      softnote_clear(INBOX_SLOT_NEW);
      open_inbox();
      // These two make a later "back" return to the menu and raise the browser exit event; go_idle
      // clears them again.
      s.from_notification = 1;
      s.from_mmi = 1;
      return;
    case CUI_SHOW_NEW:
      if (!s.new_item || s.view != INBOX_VIEW_IDLE) return;
      softnote_clear(INBOX_SLOT_NOT_STORED);
      s.new_item_mode = 1;
      s.from_mmi = 1;
      s.depth = 0;
      push(RET_NEW);
      s.view = INBOX_VIEW_NEW_DETAILS;
      show();
      return;
    case CUI_DISMISS_NEW:
      if (!s.new_item) return;
      drop_new_item();
      inbox_shared().busy = 0;
      ui_event_raise(ui_event_word(kUiBrowserExit, 0));
      if (s.view == INBOX_VIEW_IDLE) show_note(T_NOT_SAVED, INBOX_VIEW_NEW_NOTE);
      return;
    case CUI_DISMISS_LIST:
      s.new_count = 0;
      s.full_wanted = 0;
      ui_event_raise(ui_event_word(kUiBrowserExit, 0));
      if (s.view == INBOX_VIEW_IDLE) show_note(T_NO_NEW, INBOX_VIEW_EMPTY_NOTE);
      return;
    default:
      return;
  }
}

ObjWord on_recv(Object* o, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  InboxApp& s = g_app;
  auto* m = word_ptr<std::uint8_t>(b);
  const auto key = static_cast<std::uint16_t>(c);
  const std::uint16_t size = m ? ComMgr_MessageSize(m) : 0;
  const std::uint8_t resource = static_cast<std::uint8_t>(key >> 8);
  // Messages for other resources go to the parent class whole, so the block must not be freed on
  // this path.
  if (resource != INBOX_RESOURCE && resource != CUI_RESOURCE) return Object_SendSuper(&InboxApp_Class, o, id, a, b, c);
  if (size < 2) {
    if (m) ComMgr_FreeMessage(m);
    return 0;
  }
  const std::uint8_t msg = m[ZL_MESSAGE_ID];
  void* pointer = nullptr;
  // The pointer stays null when the message is too short to hold one, and the handlers below take
  // null as an empty list or a missing item.
  if (size >= 2 + sizeof pointer) std::memcpy(&pointer, m + 2, sizeof pointer);
  if (resource == CUI_RESOURCE) {
    ComMgr_FreeMessage(m);
    on_cui(msg);
    return 0;
  }
  switch (msg) {
    case INBOX_MSG_LIST_REPLY: {
      auto* list = static_cast<InboxListEntry*>(pointer);
      if (s.view == INBOX_VIEW_WAIT_LIST) on_list_reply(list);
      else inbox_list_free(list);
      break;
    }
    case INBOX_MSG_OPENED:
      if (s.view == INBOX_VIEW_WAIT_OPEN) {
        // Matches only when an unstored item's URL was opened. For a stored message RET_GO_TO is
        // on top and stays there until go_idle empties the stack.
        if (pop(RET_OPEN_NEW)) drop_new_item();
        go_idle();
      }
      break;
    case INBOX_MSG_NEW_ITEM:
      // Three bytes must follow the pointer: a 16-bit full flag, high byte first, and a stored
      // byte. The bytes 0, 1, 1 mean a full inbox and a stored item.
      if (size >= 2 + sizeof pointer + 3) {
        const std::uint16_t full = static_cast<std::uint16_t>(m[2 + sizeof pointer] << 8 | m[3 + sizeof pointer]);
        Object_Send(o, INBOXAPP_NEW_ITEM, obj_word(pointer), full, m[4 + sizeof pointer]);
      }
      break;
    case INBOX_MSG_DELETED:
      if (s.view == INBOX_VIEW_WAIT_DELETE) {
        softnote_clear(INBOX_SLOT_NEW);
        softnote_clear(INBOX_SLOT_FULL);
        show_note(T_DELETED, INBOX_VIEW_DELETED_NOTE);
      }
      break;
    case INBOX_MSG_DETAILS_REPLY: {
      auto* item = static_cast<InboxItem*>(pointer);
      if (s.view != INBOX_VIEW_WAIT_DETAILS) {
        inbox_item_free(item);
      } else if (!item) {
        // The server has no details for this message, so the two codes from on_select are undone
        // and the actions are shown again.
        pop(RET_DETAILS);
        pop(RET_ACTIONS);
        show_actions();
      } else {
        inbox_item_free(s.details);
        s.details = item;
        s.view = INBOX_VIEW_DETAILS;
        show();
      }
      break;
    }
    case INBOX_MSG_OPEN_INBOX:
      Object_Send0(o, INBOXAPP_OPEN);
      break;
    default:
      break;
  }
  // Frees only the message block; a list or item it pointed to has its own owner by now.
  ComMgr_FreeMessage(m);
  return 0;
}

ObjWord on_startup(Object* o, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  InboxApp& s = g_app;
  inbox_list_free(s.list);
  inbox_item_free(s.details);
  drop_new_item();
  s.list = nullptr;
  s.details = nullptr;
  s.new_count = 0;
  s.full_wanted = 0;
  s.from_notification = s.from_mmi = 0;
  s.dialog_up = s.reshow = 0;
  s.depth = 0;
  s.view = INBOX_VIEW_IDLE;
  return Object_SendSuper(&InboxApp_Class, o, id, a, b, c);
}

ObjWord on_dispose(Object* o, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  InboxApp& s = g_app;
  inbox_list_free(s.list);
  inbox_item_free(s.details);
  drop_new_item();
  s.list = nullptr;
  s.details = nullptr;
  return Object_SendSuper(&InboxApp_Class, o, id, a, b, c);
}

constexpr MessageMapEntry kMap[] = {
    {CL_STARTUP_DONE, on_startup}, {CL_RECV_MESSAGE, on_recv}, {DLG_RESULT, on_dialog},
    {INBOXAPP_NEW_ITEM, on_new_item}, {INBOXAPP_OPEN, on_open},  {OBJ_DISPOSE, on_dispose},
    {0, nullptr},
};

// Appends up to the room left; false when it was cut.
bool append(Ucs2Char* out, std::size_t chars, std::size_t& n, const Ucs2Char* t) {
  for (; t && *t; ++t) {
    // Leaves a place for the closing zero: with room for 4 characters, 3 are taken and the next
    // one makes this return false.
    if (n + 1 >= chars) return false;
    out[n++] = *t;
  }
  out[n] = 0;
  return true;
}

}  // namespace

const ClassDescriptor InboxApp_Class = {&InboxApp_Class, &PanelApp_Class, kMap,
                                        static_cast<std::uint16_t>(std::size(kMap) - 1), sizeof(InboxApp),
                                        "inboxApplication"};

InboxApp* inbox_app() { return &g_app; }

// Writes "hh:mm:ss", a line feed and "dd.mm.yyyy": 8 + 1 + 10 = 19 characters and the closing
// zero, which fills the 20 places exactly. Hour 9 and minute 5 give "09:05".
void inbox_date_text(const InboxDate& d, Ucs2Char out[20]) {
  const unsigned fields[] = {d.hour, d.minute, d.second, d.day, d.month};
  std::size_t n = 0;
  auto two = [&](unsigned v) {
    // The final remainder keeps each field at two digits even when the value is too large, so 123
    // gives "23" and the length never changes.
    out[n++] = static_cast<Ucs2Char>('0' + v / 10 % 10);
    out[n++] = static_cast<Ucs2Char>('0' + v % 10);
  };
  for (int k = 0; k < 5; ++k) {
    two(fields[k]);
    out[n++] = k < 2 ? ':' : k == 2 ? '\n' : '.';
  }
  const unsigned y = d.year;
  out[n++] = static_cast<Ucs2Char>('0' + y / 1000 % 10);
  out[n++] = static_cast<Ucs2Char>('0' + y / 100 % 10);
  two(y % 100);
  out[n] = 0;
}

void inbox_details_text(const InboxItem& item, bool stored, Ucs2Char* out, std::size_t chars) {
  if (!out || chars == 0) return;
  out[0] = 0;
  std::size_t n = 0;
  static const Ucs2Char kLineFeed[] = {'\n', 0};
  auto line = [&](std::uint16_t text, const Ucs2Char* value, bool skip_first) {
    text_format(text_ref(text), {value});
    const Ucs2Char* t = text_format_result();
    // Lines for stored items may drop the first character of the formatted text; the message
    // text's own line never does.
    if (skip_first && *t) ++t;
    // The line feed goes in front of each line but the first, so the text does not end with one.
    if (n > 0 && !append(out, chars, n, kLineFeed)) return;
    append(out, chars, n, t);
  };
  // One buffer serves both dates, since line() has copied the first into the output before the
  // second is written.
  Ucs2Char date[20];
  if (has_text(item.text)) line(T_LINE_TEXT, item.text, false);
  if (has_text(item.href)) line(T_LINE_HREF, item.href, stored);
  if (inbox_date_present(item.created)) {
    inbox_date_text(item.created, date);
    line(T_LINE_CREATED, date, stored);
  }
  if (inbox_date_present(item.expires)) {
    inbox_date_text(item.expires, date);
    line(T_LINE_EXPIRES, date, stored);
  }
}

int inbox_app_create(std::uint8_t, std::uint8_t object_id, std::uint8_t resource) {
  // Creating again must free what the last instance still held, because the assignment below
  // overwrites the pointers.
  inbox_list_free(g_app.list);
  inbox_item_free(g_app.details);
  inbox_item_free(g_app.new_item);
  g_app = InboxApp{};
  g_app.view = INBOX_VIEW_IDLE;
  // The object is constructed as a plain PanelApp and becomes an InboxApp only afterwards, so the
  // construct message goes to the parent class and not through this file's map.
  g_app.app.cl.head.cls = &PanelApp_Class;
  Object_Send1(&g_app.app.cl.head, PANELAPP_CONSTRUCT, obj_word(&g_app));
  g_app.app.cl.head.cls = &InboxApp_Class;
  const int r = ComMgr_RegisterObject(&g_app.app.cl.head, object_id ? object_id : INBOX_APP_ID, resource);
  ComMgr_SetFilterList(&g_app.app.cl.head, kFilters);
  return r;
}
