/*
 * Runs the bookmarks screens as a state machine over the shared dialog object. show() puts up the
 * screen or does the action for the current state, the dialog answers with a result, on_result()
 * turns that into the next state, and on_dialog() stores it and calls show() again. The url and
 * name buffers in the one static BookmarksApp carry a bookmark from screen to screen, and selected
 * holds a record index, not a list position. Sending, receiving and opening a page are left to
 * other objects, whose done messages set the next state. Both ways of closing reset the state and
 * release the store lock.
 */
#include "browser/bookmarks/bookmarks_app.h"

#include <cstring>

#include "browser/app/browser_messages.h"
#include "browser/app/browser_neighbours.h"
#include "browser/app/menu_if.h"
#include "browser/bookmarks/bookmark_exchange.h"
#include "browser/loader/loader_server.h"
#include "browser/settings/start_url_app.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/text_format.h"
#include "platform/lib/text_id.h"
#include "platform/objects/com_mgr.h"
#include "platform/objects/conn_layer.h"

namespace {

// Text ids.
enum : std::uint16_t {
  T_SELECT = 1506,
  T_BACK = 1476,
  T_OPTIONS = 1516,
  T_YES = 1505,
  T_TITLE = 1710,
  T_EMPTY = 1820,
  T_OPEN = 1826,
  T_EDIT = 1711,
  T_DELETE = 1825,
  T_SEND = 1922,
  T_NEW = 1712,
  T_ADD_PAGE = 1713,
  T_SAVED = 1716,
  T_FULL = 1709,
  T_CHOOSE = 1714,
  T_REPLACE_Q = 1708,
  T_REPLACED = 1715,
  T_DELETE_Q = 1706,
  T_DELETED = 1707,
  T_EDIT_URL = 1703,
  T_EDIT_NAME = 1702,
  T_EDITED = 1701,
  T_NEW_URL = 1705,
  T_NEW_NAME = 1704,
};

// These ids travel as item values, and on_result switches on them, so they hold whichever items
// are shown. In an empty store New comes first in the menu and still reports 4.
enum : std::uint8_t { OPT_OPEN = 0, OPT_EDIT = 1, OPT_DELETE = 2, OPT_SEND = 3, OPT_NEW = 4, OPT_ADD_PAGE = 5 };
constexpr std::uint16_t kListFlags = 515, kEmptyListFlags = 12, kChooseFlags = 2;
constexpr std::uint16_t kUrlMode = 17, kNameMode = 1;
constexpr std::uint8_t kBrowserApp = 70;

BookmarksApp g_app;
// Set by a menu key message whose code is not 9. It decides in state 20 whether leaving goes to
// idle or back to the browser.
bool g_opened_from_menu = false;

// The key list ends with 0 and the list of filters with a null pointer.
const std::uint16_t kKeys[] = {COMMGR_KEY_LIST, BOOKMARKS_KEY_MMI_1, BOOKMARKS_KEY_MMI_2, BOOKMARKS_KEY_MMI_9, 0};
const std::uint16_t* const kFilters[] = {kKeys, nullptr};

// The cast relies on app.cl.head lying at offset 0 of BookmarksApp.
BookmarksApp* self_of(Object* o) { return reinterpret_cast<BookmarksApp*>(o); }
Object* me(BookmarksApp* s) { return &s->app.cl.head; }
ObjWord ref(std::uint16_t id) { return obj_word(text_ref(id)); }
Object* dialog() { return ComMgr_ObjectById(DIALOG_OBJECT_ID); }

// Builds the reference inside the caller's array, so that array must last as long as the dialog
// may use the text. The callers pass members of the app for this reason.
template <std::size_t N>
ObjWord inline_ref(std::array<std::uint8_t, N>& r, const Ucs2Char* text) {
  return obj_word(text_inline_write(r.data(), N, text));
}

// Cuts to N - 1 characters so that the terminator fits; a null source gives an empty text.
template <std::size_t N>
void set_text(std::array<Ucs2Char, N>& dst, const Ucs2Char* src) {
  std::size_t n = src ? ucs2_strlen(src) : 0;
  if (n > N - 1) n = N - 1;
  if (n) std::memcpy(dst.data(), src, n * sizeof(Ucs2Char));
  dst[n] = 0;
}

// Returns a heap block even for null or empty input, where it holds just the terminator. The
// caller owns it.
Ucs2Char* copy_of(const Ucs2Char* t) {
  const std::size_t n = t ? ucs2_strlen(t) : 0;
  auto* c = static_cast<Ucs2Char*>(os_mem_alloc((n + 1) * sizeof(Ucs2Char)));
  if (n) std::memcpy(c, t, n * sizeof(Ucs2Char));
  c[n] = 0;
  return c;
}

// Clearing the pointers keeps a later close or dispose from freeing the same blocks again.
void drop_copies(BookmarksApp* s) {
  os_mem_free(s->url_copy);
  os_mem_free(s->name_copy);
  s->url_copy = s->name_copy = nullptr;
}

void ui_event(std::uint16_t e) {
  if (browser_neighbours().ui_event_post) browser_neighbours().ui_event_post(e);
}

std::uint8_t stored_count() {
  std::uint8_t n = 0;
  bookmark_count(&n);
  return n;
}

// The selected bookmark into the URL and name buffers; both empty when it cannot be read.
void load_selected(BookmarksApp* s) {
  BookmarkEntry* e = nullptr;
  if (bookmark_read(&e, s->selected) == BOOKMARK_OK && e) {
    set_text(s->url, e->url);
    set_text(s->name, e->name);
    bookmark_entry_free(e);
  } else {
    s->url[0] = 0;
    s->name[0] = 0;
  }
}

// The list items: every bookmark readable along the chain, or the one empty item.
std::size_t build_items(BookmarksApp* s) {
  std::size_t n = 0;
  // The item value is the record index i, which is how the list can hand back a record in
  // list.selected.
  std::uint16_t i = 0;
  for (std::uint8_t r = bookmark_first(&i); r == BOOKMARK_OK && n < BOOKMARK_LIST_MAX; r = bookmark_next(&i)) {
    BookmarkEntry* e = nullptr;
    if (bookmark_read(&e, i) != BOOKMARK_OK) break;
    // bookmark_list_text frees e, so the loop has no free of its own. The text is released as soon
    // as it has been written into item_refs.
    Ucs2Char* t = bookmark_list_text(e, BOOKMARK_NAME_MAX);
    s->items[n] = {inline_ref(s->item_refs[n], t), i, 0};
    os_mem_free(t);
    ++n;
  }
  // Taken before the placeholder goes in: count stays 0 for an empty store, and both the list
  // flags and the select key in on_result depend on that.
  s->count = static_cast<std::uint8_t>(n);
  if (n == 0) s->items[n++] = {ref(T_EMPTY), BOOKMARKS_EMPTY_ITEM, 0};
  // A zeroed item ends the list, so the array needs one place more than the items shown.
  s->items[n] = {};
  return n;
}

// Sends a pointer to a record inside the app, not to a local. The list record is read again later,
// when on_result takes the user's choice from list.selected.
void ask(BookmarksApp* s, std::uint32_t what, const void* record) {
  if (Object* d = dialog()) Object_Send2(d, what, obj_word(me(s)), obj_word(record));
}

void note(BookmarksApp* s, std::uint16_t text, std::uint8_t style) {
  s->note = {ref(text), style};
  ask(s, DIALOG_NOTE, &s->note);
}

void confirm(BookmarksApp* s, ObjWord question) {
  s->question = {ref(T_YES), ref(T_BACK), question};
  ask(s, DIALOG_QUESTION, &s->question);
}

// The dialog edits the caller's buffer in place; on_result finds the typed text in s->url or
// s->name when the left key comes back.
void input(BookmarksApp* s, std::uint16_t title, Ucs2Char* buffer, std::uint16_t max, std::uint16_t mode) {
  s->entry = {0, 0, ref(title), buffer, 0, max, mode, 0};
  ask(s, DIALOG_TEXT_INPUT, &s->entry);
  if (mode == kUrlMode)
    if (Object* d = dialog()) Object_Send1(d, DIALOG_SET_COUNTER_OPTION, 1);
}

// Reads the record into a temporary entry and leaves the url and name buffers alone. In state 7
// those buffers still hold the new bookmark that is waiting to replace an old one.
void view(BookmarksApp* s, std::uint16_t left) {
  BookmarkEntry* e = nullptr;
  const Ucs2Char* t = nullptr;
  if (bookmark_read(&e, s->selected) == BOOKMARK_OK && e) t = e->name[0] ? e->name : e->url;
  s->view = {ref(left), ref(T_BACK), inline_ref(s->text, t), 0};
  // Only now, because t points into the entry until inline_ref has written the text.
  bookmark_entry_free(e);
  ask(s, DIALOG_SHORT_MESSAGE, &s->view);
}

// State 0 makes bookmarks_app_open() false and lets on_result ignore dialog results that still
// arrive. The lock goes last, after the app has finished with its data.
void close_app(BookmarksApp* s) {
  s->state = 0;
  drop_copies(s);
  ui_event(BOOKMARKS_UI_CLOSED);
  bookmark_lock_release();
}

// Unlike close_app, this also closes the menu and forgets that the app was opened from it, so the
// next run starts without the flag.
void close_to_idle(BookmarksApp* s) {
  if (Object* m = ComMgr_ObjectById(MENUIF_OBJECT_ID)) Object_Send0(m, MENUIF_CLOSE_MENU);
  s->state = 0;
  drop_copies(s);
  g_opened_from_menu = false;
  ui_event(BOOKMARKS_UI_BROWSER_EXIT);
  bookmark_lock_release();
}

// Carries out s->state. States 1 to 18 are screens, apart from 10, which hands a URL over; 19 to
// 21 are ways of leaving and 23 starts a send. It does not choose the state that follows.
void show(BookmarksApp* s) {
  switch (s->state) {
    case 1:
    case 6: {
      // State 6 is the same list used to pick the bookmark that gives way when the store is full.
      const bool choose = s->state == 6;
      const std::size_t n = build_items(s);
      (void)n;
      const std::uint16_t flags = choose ? kChooseFlags : (s->count ? kListFlags : kEmptyListFlags);
      s->list = {ref(choose ? T_OPTIONS : T_SELECT), ref(T_BACK), ref(choose ? T_CHOOSE : T_TITLE), s->items.data(),
                 s->selected, flags};
      ask(s, DIALOG_LIST, &s->list);
      return;
    }
    case 2:
      view(s, T_SELECT);
      return;
    case 3: {
      std::size_t n = 0;
      // Open, edit, delete and send need a bookmark to act on, so an empty store offers only the
      // items below.
      if (stored_count()) {
        s->items[n++] = {ref(T_OPEN), OPT_OPEN, 0};
        s->items[n++] = {ref(T_EDIT), OPT_EDIT, 0};
        s->items[n++] = {ref(T_DELETE), OPT_DELETE, 0};
        s->items[n++] = {ref(T_SEND), OPT_SEND, 0};
      }
      s->items[n++] = {ref(T_NEW), OPT_NEW, 0};
      if (s->may_add_page) s->items[n++] = {ref(T_ADD_PAGE), OPT_ADD_PAGE, 0};
      s->items[n] = {};
      s->list = {ref(T_OPTIONS), ref(T_BACK), ref(T_TITLE), s->items.data(), 0, 0};
      ask(s, DIALOG_LIST, &s->list);
      return;
    }
    case 4:
      note(s, T_SAVED, 3);
      return;
    case 5:
      note(s, T_FULL, 2);
      return;
    case 7:
      view(s, T_OPTIONS);
      return;
    case 8:
      confirm(s, ref(T_REPLACE_Q));
      return;
    case 9:
      note(s, T_REPLACED, 3);
      return;
    case 10: {
      // A heap copy, because the receiving object takes the block over while s->url stays a buffer
      // of the app.
      Ucs2Char* url = copy_of(s->url.data());
      ui_event(BOOKMARKS_UI_OPENING);
      if (Object* st = ComMgr_ObjectById(STARTURL_OBJECT_ID)) {
        Object_Send(st, STARTURL_OPEN, obj_word(me(s)), obj_word(url), s->may_add_page ? 0 : 1);  // now it owns the URL
      } else {
        os_mem_free(url);
      }
      return;
    }
    case 11: {
      // Uses the buffers that load_selected filled when the user left the list, and falls back to
      // the URL if the name is empty.
      const std::uint8_t* t = text_format(text_ref(T_DELETE_Q), {s->name[0] ? s->name.data() : s->url.data()});
      confirm(s, inline_ref(s->text, t ? text_format_result() : nullptr));
      return;
    }
    case 12:
      note(s, T_DELETED, 3);
      return;
    case 13:
      drop_copies(s);
      // Keeps the text as it was before editing, for the comparison at the end of state 14.
      s->url_copy = copy_of(s->url.data());
      input(s, T_EDIT_URL, s->url.data(), BOOKMARK_URL_MAX, kUrlMode);
      return;
    case 14:
      os_mem_free(s->name_copy);
      s->name_copy = copy_of(s->name.data());
      input(s, T_EDIT_NAME, s->name.data(), BOOKMARK_NAME_MAX, kNameMode);
      return;
    case 15:
      note(s, T_EDITED, 3);
      return;
    case 16: {
      static const char kHttp[] = "http://";
      for (std::size_t i = 0; i < sizeof kHttp; ++i) s->url[i] = static_cast<unsigned char>(kHttp[i]);
      input(s, T_NEW_URL, s->url.data(), BOOKMARK_URL_MAX, kUrlMode);
      return;
    }
    case 17:
      s->name[0] = 0;
      input(s, T_NEW_NAME, s->name.data(), BOOKMARK_NAME_MAX, kNameMode);
      return;
    case 18:
      // Reached by going back from the name input. Unlike state 16 it leaves s->url alone, so the
      // user finds the address already typed.
      input(s, T_NEW_URL, s->url.data(), BOOKMARK_URL_MAX, kUrlMode);
      return;
    case 19:
      close_app(s);
      return;
    case 20:
      if (g_opened_from_menu) {
        close_to_idle(s);
        return;
      }
      // Leaving towards the browser: its timer is resumed before the app closes.
      if (Object* b = ComMgr_ObjectById(kBrowserApp)) Object_Send0(b, BROWSER_TIMER_RESUME);
      close_app(s);
      return;
    case 21:
      close_to_idle(s);
      return;
    case 23:
      if (!s->sender) {
        // A sender that already exists is kept, so showing this state twice does not start a
        // second send.
        s->sender = bookmark_sender_create();
        if (s->sender) Object_Send2(s->sender, BOOKMARKS_SEND, s->selected, 0);
      }
      return;
    default:
      return;
  }
}

// "http://" in front of a URL that names no scheme, within the buffer.
void prefix_http(BookmarksApp* s) {
  // The result is a separate block, so it can be copied back over the buffer it was made from;
  // set_text cuts it if the prefix made it too long.
  Ucs2Char* p = url_add_http_prefix(s->url.data());
  set_text(s->url, p);
  os_mem_free(p);
}

// The current page as a bookmark (at most 255 and 50 characters), into the buffers.
void take_current_page(BookmarksApp* s) {
  // Cleared first, so that without a browser object the buffers are empty and do not keep an older
  // bookmark.
  s->url[0] = 0;
  s->name[0] = 0;
  if (Object* b = ComMgr_ObjectById(kBrowserApp)) {
    auto* url = word_ptr<Ucs2Char>(Object_Send0(b, BROWSER_GET_URL));
    auto* title = word_ptr<Ucs2Char>(Object_Send0(b, BROWSER_GET_CARD_TITLE));
    set_text(s->url, url);
    set_text(s->name, title);
    os_mem_free(url);
    os_mem_free(title);
  }
}

// bookmark_add frees the entry on every path, so nothing is left to release here. The buffers keep
// their texts.
std::uint8_t add_buffers(BookmarksApp* s, std::uint16_t* index) {
  return bookmark_add(bookmark_make_entry(s->url.data(), s->name.data()), index);
}

bool differs(const Ucs2Char* a, const Ucs2Char* b) {
  static const Ucs2Char kEmpty[] = {0};
  return ucs2_strcmp(a ? a : kEmpty, b ? b : kEmpty) != 0;
}

// The next state for a result; 0 when the result changes nothing.
std::uint8_t on_result(BookmarksApp* s, std::uint8_t result) {
  const std::uint8_t st = s->state;
  // Back leaves for idle from states 1 to 18. In state 0, or while a send runs in state 23, it
  // does nothing.
  if (result == DLG_RESULT_BACK) return (st >= 1 && st <= 18) ? 21 : 0;
  switch (st) {
    case 1:
      s->selected = static_cast<std::uint8_t>(s->list.selected);
      // Loaded for each result from the list, so the options, edit, delete and open states can
      // count on the buffers matching selected. For the empty item the read fails and both become
      // empty.
      load_selected(s);
      if (result == DLG_RESULT_LEFT) return 3;
      if (result == DLG_RESULT_RIGHT) return 20;
      if (result == DLG_RESULT_SELECT || result == DLG_RESULT_OPTION) return s->count ? 10 : 0;
      if (result == DLG_RESULT_EXTRA) return 2;
      return 0;
    case 2:
      return result == DLG_RESULT_LEFT ? 3 : result == DLG_RESULT_RIGHT ? 1 : 0;
    case 3:
      if (result == DLG_RESULT_RIGHT) return 1;
      if (result != DLG_RESULT_LEFT) return 0;
      switch (s->list.selected) {
        case OPT_OPEN:
          return 10;
        case OPT_EDIT:
          return 13;
        case OPT_DELETE:
          return 11;
        case OPT_SEND:
          return 23;
        case OPT_NEW:
          return 16;
        case OPT_ADD_PAGE:
          // Done before the count check, because on a full store the page must already be in the
          // buffers when states 5, 6 and 8 lead to its replacement.
          take_current_page(s);
          s->after_note = 20;
          if (stored_count() >= BOOKMARK_LIST_MAX) return 5;
          add_buffers(s, nullptr);
          return 4;
        default:
          return 0;
      }
    case 4:
    case 9:
      // after_note was set before the note went up: 20 after adding the current page, 1 after
      // typing a new bookmark.
      return result == DLG_RESULT_ENDED ? s->after_note : 0;
    case 5:
      if (result != DLG_RESULT_ENDED) return 0;
      // Record 0 is the head and never a bookmark, so 0 stands for no selection.
      s->selected = 0;
      return 6;
    case 6:
      // Only the index is taken. Calling load_selected here would overwrite the new bookmark with
      // the old one.
      s->selected = static_cast<std::uint8_t>(s->list.selected);
      return result == DLG_RESULT_LEFT ? 8 : result == DLG_RESULT_RIGHT ? 20 : result == DLG_RESULT_EXTRA ? 7 : 0;
    case 7:
      return result == DLG_RESULT_LEFT ? 8 : result == DLG_RESULT_RIGHT ? 6 : 0;
    case 8:
      if (result == DLG_RESULT_RIGHT) return 6;
      if (result != DLG_RESULT_LEFT) return 0;
      // Deletes before adding because 15 bookmarks and the head already use all 16 records. The
      // new bookmark therefore goes to the end of the chain, not to the place of the old one.
      bookmark_delete(s->selected);
      add_buffers(s, nullptr);
      return 9;
    case 11:
      if (result == DLG_RESULT_RIGHT) return 1;
      if (result != DLG_RESULT_LEFT) return 0;
      bookmark_delete(s->selected);
      return 12;
    case 12:
      if (result != DLG_RESULT_ENDED) return 0;
      s->selected = 0;
      return 1;
    case 13:
    case 14:
      if (result == DLG_RESULT_RIGHT) {
        drop_copies(s);
        return 1;
      }
      if (result != DLG_RESULT_LEFT) return 0;
      if (st == 13) {
        prefix_http(s);
        return 14;
      } else {
        const bool changed = differs(s->url.data(), s->url_copy) || differs(s->name.data(), s->name_copy);
        bookmark_replace(s->selected, bookmark_make_entry(s->url.data(), s->name.data()));
        drop_copies(s);
        return changed ? 15 : 1;
      }
    case 15:
      return result == DLG_RESULT_ENDED ? 1 : 0;
    case 16:
    case 18:
      if (result == DLG_RESULT_RIGHT) {
        s->url[0] = 0;
        return 1;
      }
      if (result != DLG_RESULT_LEFT) return 0;
      prefix_http(s);
      return 17;
    case 17: {
      if (result == DLG_RESULT_RIGHT) return 18;
      if (result != DLG_RESULT_LEFT) return 0;
      // Checked only after both texts are typed; they stay in the buffers while the user chooses
      // what to replace.
      if (stored_count() >= BOOKMARK_LIST_MAX) {
        s->after_note = 1;
        return 5;
      }
      s->selected = 0;
      std::uint16_t index = BOOKMARK_NONE;
      // Puts the list cursor on the new bookmark once the note has ended.
      if (add_buffers(s, &index) == BOOKMARK_OK) s->selected = static_cast<std::uint8_t>(index);
      s->after_note = 1;
      return 4;
    }
    default:
      return 0;
  }
}

ObjWord on_open(Object* o, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  BookmarksApp* s = self_of(o);
  // a equal to 1 means the current page cannot be added; show() passes the same distinction on
  // when it opens a URL.
  s->may_add_page = a != 1;
  s->selected = static_cast<std::uint8_t>(b);
  s->state = 1;
  bookmark_lock_take();
  show(s);
  return 0;
}

// The result arrives in b. A next state of 0 leaves the present screen as it is.
ObjWord on_dialog(Object* o, std::uint32_t, ObjWord, ObjWord b, ObjWord) {
  BookmarksApp* s = self_of(o);
  const std::uint8_t next = on_result(s, static_cast<std::uint8_t>(b));
  if (next == 0) return 0;
  s->state = next;
  show(s);
  return 0;
}

ObjWord on_starturl_done(Object* o, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  BookmarksApp* s = self_of(o);
  // An answer can come after the user has left state 10. Without this check it would bring a
  // closed app back to the screen.
  if (s->state != 10) return 0;
  s->state = a ? 19 : 1;
  show(s);
  return 0;
}

// A push that waited behind the finished receive starts its own, over the screen just shown.
void start_receive(BookmarksApp* s, BookmarkPush* push) {
  // The receiver must exist before the push is handed over; if it cannot be created, the push
  // still belongs to this function and is freed.
  s->receiver = bookmark_receiver_create(me(s));
  if (!s->receiver) {
    bookmark_push_free(push);
    return;
  }
  Object_Send(s->receiver, BOOKMARK_RX_EVENT, obj_word(push), 0, 0);  // now the receiver owns it
}

void run_queued(BookmarksApp* s) {
  // Taken out of the slot before the start, so that the slot is free for a push arriving meanwhile
  // and this one cannot be run twice.
  BookmarkPush* q = s->queued;
  s->queued = nullptr;
  if (q) start_receive(s, q);
}

ObjWord on_send_done(Object* o, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  BookmarksApp* s = self_of(o);
  if (s->sender) Object_Send0(s->sender, OBJ_DISPOSE);
  s->sender = nullptr;
  // The value 2 closes the app to idle; any other outcome returns to the list.
  s->state = a == 2 ? 21 : 1;
  show(s);
  run_queued(s);
  return 0;
}

ObjWord on_receive_done(Object* o, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  BookmarksApp* s = self_of(o);
  if (s->receiver) Object_Send0(s->receiver, OBJ_DISPOSE);
  // Cleared before the queued push is run, since s->receiver is also what on_push tests to see
  // whether a receive is in progress.
  s->receiver = nullptr;
  if (a == BOOKMARK_RX_STORED && c != BOOKMARK_RX_CLOSE) {
    // b is the index of the stored record, so the list opens with the new bookmark selected.
    s->selected = static_cast<std::uint8_t>(b);
    s->state = 1;
  } else {
    s->state = 21;
  }
  show(s);
  run_queued(s);
  return 0;
}

ObjWord on_push(Object* o, std::uint32_t, ObjWord a, ObjWord, ObjWord);

ObjWord on_recv(Object* o, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  BookmarksApp* s = self_of(o);
  auto* m = word_ptr<std::uint8_t>(b);
  switch (static_cast<std::uint16_t>(c)) {
    case BOOKMARKS_KEY_MMI_1:
    case BOOKMARKS_KEY_MMI_2:
    case BOOKMARKS_KEY_MMI_9: {
      // The low byte of the key is the code. It goes to a running receiver with a null push,
      // whereas start_receive sends a push with code 0.
      const std::uint8_t code = static_cast<std::uint8_t>(c & 0xFF);
      if (code != 9) g_opened_from_menu = true;
      if (s->receiver) Object_Send(s->receiver, BOOKMARK_RX_EVENT, 0, 0, code);
      ComMgr_FreeMessage(m);
      return 0;
    }
    case BOOKMARKS_KEY_PEER_ANSWER:
      ComMgr_FreeMessage(m);
      return 0;
    case BOOKMARKS_KEY_PEER_PUSH: {
      // The blocks pass to the push; the relay's own payload is freed here.
      if (m && ComMgr_MessageSize(m) >= LOADER_RELAY_SIZE) {
        // Copied with memcpy because the fields may be unaligned in the byte buffer; the size
        // check above makes sure they lie inside the message.
        std::uint16_t body_length = 0, header_length = 0;
        std::memcpy(&body_length, m + LOADER_RELAY_BODY_LENGTH, 2);
        std::memcpy(&header_length, m + LOADER_RELAY_HEADER_LENGTH, 2);
        BookmarkPush* push = bookmark_push_make(word_ptr<std::uint8_t>(loader_msg_word(m, LOADER_RELAY_BODY)), body_length,
                                                word_ptr<std::uint8_t>(loader_msg_word(m, LOADER_RELAY_HEADERS)),
                                                header_length,
                                                word_ptr<const char>(loader_msg_word(m, LOADER_RELAY_ORIGINATOR)));
        // The push keeps a copy of the originator.
        os_mem_free(word_ptr<char>(loader_msg_word(m, LOADER_RELAY_ORIGINATOR)));
        on_push(o, BOOKMARKS_PUSH, obj_word(push), 0, 0);
      }
      ComMgr_FreeMessage(m);
      return 0;
    }
    default:
      return Object_SendSuper(&BookmarksApp_Class, o, id, a, b, c);
  }
}

// Takes ownership of the push. With three arriving in a row, the first starts a receiver, the
// second waits in queued and the third is freed.
ObjWord on_push(Object* o, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  BookmarksApp* s = self_of(o);
  auto* push = word_ptr<BookmarkPush>(a);
  if (!push) return 0;
  if (!s->receiver) {
    start_receive(s, push);
  } else if (s->queued) {
    bookmark_push_free(push);  // one waits already
  } else {
    s->queued = push;
  }
  return 0;
}

ObjWord on_dispose(Object* o, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  // The copies go first, while the object is still whole; the superclass then does the rest of the
  // disposal.
  drop_copies(self_of(o));
  return Object_SendSuper(&BookmarksApp_Class, o, id, a, b, c);
}

constexpr MessageMapEntry kMap[] = {
    {BOOKMARKS_OPEN, on_open},
    {DLG_RESULT, on_dialog},
    {STARTURL_DONE, on_starturl_done},
    {BOOKMARKS_RECEIVE_DONE, on_receive_done},
    {BOOKMARKS_SEND_DONE, on_send_done},
    {CL_RECV_MESSAGE, on_recv},
    {BOOKMARKS_PUSH, on_push},
    {OBJ_DISPOSE, on_dispose},
    {0, nullptr},
};

}  // namespace

// The entry count leaves out the closing {0, nullptr}, so the 9 rows of kMap count as 8.
const ClassDescriptor BookmarksApp_Class = {&BookmarksApp_Class, &PanelApp_Class, kMap,
                                            static_cast<std::uint16_t>(std::size(kMap) - 1), sizeof(BookmarksApp),
                                            "BookmarksApp"};

BookmarksApp* bookmarks_app() { return &g_app; }
bool bookmarks_app_open() { return g_app.state != 0; }

int bookmarks_app_create(std::uint8_t, std::uint8_t object_id, std::uint8_t resource) {
  // Comes before the app is registered, so the chain has its head and the lock is free when the
  // first message arrives.
  bookmark_store_init();
  g_app = BookmarksApp{};
  g_opened_from_menu = false;
  // The construct message is sent while the object still counts as a PanelApp. The switch to
  // BookmarksApp_Class has to come before registration, or messages would miss the handlers in
  // kMap.
  g_app.app.cl.head.cls = &PanelApp_Class;
  Object_Send1(&g_app.app.cl.head, PANELAPP_CONSTRUCT, obj_word(&g_app));
  g_app.app.cl.head.cls = &BookmarksApp_Class;
  const int r = ComMgr_RegisterObject(&g_app.app.cl.head, object_id ? object_id : BOOKMARKS_OBJECT_ID, resource);
  ComMgr_SetFilterList(&g_app.app.cl.head, kFilters);
  // The loader server's peer: it relays the bookmark pushes (its answer, 0x6101, is freed).
  if (Object* server = ComMgr_GetObject(LOADER_RESOURCE)) {
    if (std::uint8_t* m = ComMgr_AllocMessage(4)) {
      const std::uint8_t bytes[4] = {0, LOADER_REQ_REGISTER, 111, 112};
      std::memcpy(m, bytes, sizeof bytes);
      Object_Send(server, CL_SEND_REQ, obj_word(&g_app.app.cl.head), obj_word(m), 0);
    }
    // Gives back the reference from ComMgr_GetObject, also when no message could be allocated.
    Object_Send0(server, CL_RELEASE_REF);
  }
  return r;
}
