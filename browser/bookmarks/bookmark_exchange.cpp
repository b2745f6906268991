// The receiving and sending objects of the bookmark exchange.
#include "browser/bookmarks/bookmark_exchange.h"

#include <array>
#include <cstring>

#include "browser/bookmarks/bookmarks_app.h"
#include "mmi/framework/task/ui_event.h"
#include "objui/panels/panel_app.h"
#include "objui/services/dialog.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/text_format.h"
#include "platform/lib/text_id.h"
#include "platform/objects/com_mgr.h"

namespace {

enum : std::uint16_t {
  T_BACK = 1476,
  T_YES = 1505,
  T_OPTIONS = 1506,
  T_HELP = 1489,
  T_OK = 1516,
  T_SELECT_SOFT = 1514,
  T_TITLE = 1710,
  T_CHOOSE = 1714,
  T_REPLACE_Q = 1708,
  T_SAVED = 1716,
  T_REPLACED = 1715,
  T_DISCARDED = 1913,
  T_RECEIVED = 1914,
  T_VIEW = 1923,
  T_SAVE = 1920,
  T_DISCARD = 1919,
  T_DETAILS_TITLE = 1917,
  T_DETAIL_NAME = 1928,
  T_DETAIL_URL = 1927,
  T_FULL_Q = 1926,
  T_DISCARD_Q = 1925,
};
constexpr std::uint16_t kUiAnnounce = 1520, kUiAnnounceIcon = 1521;

// Screens of a receive.
enum : std::uint8_t {
  RX_IDLE = 0,
  RX_SHOWN = 2,     // the received bookmark, titled with its sender
  RX_OPTIONS = 3,   // view, save, discard
  RX_DETAILS = 4,   // name and URL
  RX_FULL = 6,      // list full: replace one?
  RX_CHOOSE = 8,    // the stored bookmarks
  RX_REPLACE = 9,   // replace the chosen one?
  RX_DISCARD = 11,  // discard?
  RX_SAVED = 13,
  RX_REPLACED = 14,
  RX_DROPPED = 15,
};

// 514 bytes: 256 two-byte characters and two bytes more, enough for the 256-character buffer that
// rx_show fills for the details screen.
constexpr std::size_t kRefBytes = 2 + 2 * 256;
using Ref = std::array<std::uint8_t, kRefBytes>;

ObjWord ref(std::uint16_t id) { return obj_word(text_ref(id)); }

ObjWord inline_ref(Ref& r, const Ucs2Char* text) { return obj_word(text_inline_write(r.data(), r.size(), text)); }

// State of the one receive that can run at a time. The dialog requests and text buffers are
// members because the dialog is given their addresses, and rx_on_dialog reads list.selected when
// the answer comes; locals of rx_show would be gone by then. The three text pointers are owned
// here and freed on a new push or on dispose.
struct BookmarkReceiver {
  PanelApp app;
  Object* owner;
  std::uint8_t state;
  // The screen to return to when the discard question is answered with no.
  std::uint8_t came_from;
  std::uint8_t locked;  // the store lock is ours
  // Store index of the bookmark just saved or chosen for replacement; rx_finish reports it to the
  // owner.
  std::uint8_t selected;
  Ucs2Char* url;
  Ucs2Char* name;
  Ucs2Char* originator;
  // Has room for a full list of stored bookmarks and the empty item that closes it.
  std::array<DialogListItem, BOOKMARK_LIST_MAX + 2> items;
  std::array<Ref, BOOKMARK_LIST_MAX + 1> refs;
  Ref title, text;
  DialogListRequest list;
  DialogNoteRequest note;
  DialogQuestionRequest question;
  DialogMessageRequest message;
};

BookmarkReceiver g_rx;
bool g_rx_exists = false;

Object* rx_me() { return &g_rx.app.cl.head; }

void rx_ask(std::uint32_t what, const void* record) {
  if (Object* d = ComMgr_ObjectById(DIALOG_OBJECT_ID)) Object_Send2(d, what, obj_word(rx_me()), obj_word(record));
}

// A missing or empty name falls back to the URL.
const Ucs2Char* shown_text() { return g_rx.name && g_rx.name[0] ? g_rx.name : g_rx.url; }

// Ends the receive. The lock is given back and the state set to idle before the owner is told, so
// whatever the owner does in response finds the receiver idle, and late dialog results are
// ignored. The texts stay allocated until the next push or dispose.
void rx_finish(std::uint8_t code, std::uint8_t next) {
  if (g_rx.locked) bookmark_lock_release();
  g_rx.locked = 0;
  g_rx.state = RX_IDLE;
  if (g_rx.owner) Object_Send(g_rx.owner, BOOKMARKS_RECEIVE_DONE, code, g_rx.selected, next);
}

// Sends the dialog request that belongs to the current state and never changes that state, so
// callers set s.state first.
void rx_show() {
  BookmarkReceiver& s = g_rx;
  switch (s.state) {
    case RX_SHOWN: {
      s.items[0] = {inline_ref(s.refs[0], shown_text()), 0, 0};
      s.items[1] = {};
      // The sender is named before anything can be saved.
      const ObjWord title = s.originator ? inline_ref(s.title, s.originator) : ref(T_TITLE);
      s.list = {ref(T_OPTIONS), ref(T_HELP), title, s.items.data(), 0, 1};
      rx_ask(DIALOG_LIST, &s.list);
      return;
    }
    case RX_OPTIONS:
      s.items[0] = {ref(T_VIEW), 0, 0};
      s.items[1] = {ref(T_SAVE), 1, 0};
      s.items[2] = {ref(T_DISCARD), 2, 0};
      s.items[3] = {};
      s.list = {ref(T_OK), ref(T_BACK), ref(T_TITLE), s.items.data(), 0, 1};
      rx_ask(DIALOG_LIST, &s.list);
      return;
    case RX_DETAILS: {
      // "<name line>\n<URL line>", each formatted from its text.
      Ucs2Char joined[256];
      joined[0] = 0;
      // The limit of 254 leaves room in the 256 characters for the newline and the closing zero.
      // If formatting fails the line stays empty, but the newline is still added.
      if (text_format(text_ref(T_DETAIL_NAME), {s.name})) ucs2_strncat(joined, text_format_result(), 254);
      std::uint16_t n = ucs2_strlen(joined);
      joined[n] = '\n';
      joined[n + 1] = 0;
      // Fills what is left: a name line of 20 characters puts the URL at 21 and allows 234 more,
      // with the zero at 255 at the latest. With a 254-character name line the URL gets no room.
      if (text_format(text_ref(T_DETAIL_URL), {s.url}))
        ucs2_strncat(joined, text_format_result(), static_cast<std::uint16_t>(255 - (n + 1)));
      s.message = {ref(T_SELECT_SOFT), ref(T_BACK), inline_ref(s.text, joined), ref(T_DETAILS_TITLE)};
      rx_ask(DIALOG_MESSAGE, &s.message);
      return;
    }
    case RX_FULL:
      s.question = {ref(T_YES), ref(T_BACK), ref(T_FULL_Q)};
      rx_ask(DIALOG_QUESTION, &s.question);
      return;
    case RX_CHOOSE: {
      std::size_t n = 0;
      std::uint16_t i = 0;
      // n counts rows while i walks the store's own indexes. The item carries i, because
      // rx_on_dialog uses the selected value as the store index to replace. A failed read ends the
      // walk, and the rows gathered so far are shown.
      for (std::uint8_t r = bookmark_first(&i); r == BOOKMARK_OK && n < BOOKMARK_LIST_MAX; r = bookmark_next(&i)) {
        BookmarkEntry* e = nullptr;
        if (bookmark_read(&e, i) != BOOKMARK_OK) break;
        Ucs2Char* t = bookmark_list_text(e, BOOKMARK_NAME_MAX);
        s.items[n] = {inline_ref(s.refs[n], t), i, 0};
        // The row's text now lives in refs[n], so the temporary one can go.
        os_mem_free(t);
        ++n;
      }
      s.items[n] = {};
      s.list = {ref(T_OK), ref(T_BACK), ref(T_CHOOSE), s.items.data(), 0, 1};
      rx_ask(DIALOG_LIST, &s.list);
      return;
    }
    case RX_REPLACE:
      s.question = {ref(T_YES), ref(T_BACK), ref(T_REPLACE_Q)};
      rx_ask(DIALOG_QUESTION, &s.question);
      return;
    case RX_DISCARD:
      s.question = {ref(T_YES), ref(T_BACK), ref(T_DISCARD_Q)};
      rx_ask(DIALOG_QUESTION, &s.question);
      return;
    case RX_SAVED:
    case RX_REPLACED:
    case RX_DROPPED:
      s.note = {ref(s.state == RX_SAVED ? T_SAVED : s.state == RX_REPLACED ? T_REPLACED : T_DISCARDED), 3};
      rx_ask(DIALOG_NOTE, &s.note);
      return;
    default:
      return;
  }
}

// Save: needs the store lock (the bookmarks list must not be open elsewhere).
void rx_save() {
  BookmarkReceiver& s = g_rx;
  // The lock may already be held: the answer '=' can lead back to RX_SHOWN from the replace
  // screens without releasing it. A second save must then not try to take it again.
  if (!s.locked) {
    if (!bookmark_lock_take()) {
      rx_finish(BOOKMARK_RX_ENDED, 0);
      return;
    }
    s.locked = 1;
  }
  std::uint8_t count = 0;
  if (bookmark_count(&count) != BOOKMARK_OK) {
    rx_finish(BOOKMARK_RX_FAILED, 0);
    return;
  }
  // A full list is detected before adding. The lock stays held while the user decides whether to
  // replace an entry.
  if (count >= BOOKMARK_LIST_MAX) {
    s.state = RX_FULL;
    rx_show();
    return;
  }
  std::uint16_t index = BOOKMARK_NONE;
  const std::uint8_t r = bookmark_add(bookmark_make_entry(s.url, s.name), &index);
  if (r == BOOKMARK_STORE_ERROR) {
    rx_finish(BOOKMARK_RX_FAILED, 0);
    return;
  }
  // The store can also refuse an entry while the count is below the limit; that leads to the same
  // replace question.
  if (r == BOOKMARK_NO_SPACE) {
    s.state = RX_FULL;
    rx_show();
    return;
  }
  s.selected = static_cast<std::uint8_t>(index);
  s.state = RX_SAVED;
  rx_show();
}

// Gives up the lock without ending the receive, for the ways back to the options screen. Clearing
// the flag makes a repeated call harmless.
void rx_release_lock() {
  if (g_rx.locked) bookmark_lock_release();
  g_rx.locked = 0;
}

// Serves two kinds of message. A nonzero a is a BookmarkPush that this handler takes over and
// frees; it replaces the current bookmark whatever screen is open. With a equal to zero, c holds
// the user's answer to the announcement.
ObjWord rx_on_event(Object*, std::uint32_t, ObjWord a, ObjWord, ObjWord c) {
  BookmarkReceiver& s = g_rx;
  if (a) {
    auto* push = word_ptr<BookmarkPush>(a);
    os_mem_free(s.url);
    os_mem_free(s.name);
    os_mem_free(s.originator);
    // Cleared before decoding, so that a failed decode or a push without a sender cannot leave
    // pointers to freed text.
    s.url = s.name = s.originator = nullptr;
    const bool ok = bookmark_ota_decode(push->body, push->body_length, &s.url, &s.name);
    if (push->originator) {
      const std::size_t n = std::strlen(push->originator);
      s.originator = static_cast<Ucs2Char*>(os_mem_alloc((n + 1) * sizeof(Ucs2Char)));
      // The loop runs to n inclusive to copy the closing zero. The cast keeps high bytes positive:
      // 0xE9 becomes 0x00E9 and not 0xFFE9.
      for (std::size_t i = 0; i <= n; ++i) s.originator[i] = static_cast<unsigned char>(push->originator[i]);
    }
    // The body and the sender have both been read by now; nothing below may use push.
    bookmark_push_free(push);
    if (!ok) {
      rx_finish(BOOKMARK_RX_FAILED, 0);
      return 0;
    }
    ui_event_raise(ui_event_word(kUiAnnounceIcon, 1), 18);
    // The slot owns its text and frees it.
    if (std::uint8_t* text = text_ref_copy(text_ref(T_RECEIVED)))
      ui_event_raise(ui_event_word(kUiAnnounce, 2), 18, reinterpret_cast<std::uintptr_t>(text));
    s.state = RX_SHOWN;
    rx_show();
    return 0;
  }
  // The MMI's answers: '=' shows the bookmark, '>' asks to discard it, '<' ends.
  if (s.state == RX_IDLE) return 0;
  // The codes 1, 2 and 9 stand for the three answers in the order above. Other codes change
  // nothing.
  if (c == 1) {
    s.state = RX_SHOWN;
    rx_show();
  } else if (c == 2) {
    // Answering no to the discard question then shows the bookmark, even if another screen was
    // open when '>' came.
    s.came_from = RX_SHOWN;
    s.state = RX_DISCARD;
    rx_show();
  } else if (c == 9) {
    rx_finish(BOOKMARK_RX_ENDED, 0);
  }
  return 0;
}

// Moves from screen to screen. A case that breaks has set a new state, which rx_show draws at the
// end; a case that returns has ended the receive, left the drawing to rx_save, or ignored a result
// with no meaning on that screen. Back is handled before the switch and ends the receive from each
// active state.
ObjWord rx_on_dialog(Object*, std::uint32_t, ObjWord, ObjWord b, ObjWord) {
  BookmarkReceiver& s = g_rx;
  const auto result = static_cast<std::uint8_t>(b);
  if (s.state == RX_IDLE) return 0;
  if (result == DLG_RESULT_BACK) {
    rx_finish(BOOKMARK_RX_ENDED, BOOKMARK_RX_CLOSE);
    return 0;
  }
  const bool yes = result == DLG_RESULT_LEFT || result == DLG_RESULT_SELECT;
  const bool no = result == DLG_RESULT_RIGHT;
  switch (s.state) {
    case RX_SHOWN:
      if (yes) s.state = RX_OPTIONS;
      else if (no) s.came_from = RX_SHOWN, s.state = RX_DISCARD;
      else return 0;
      break;
    case RX_OPTIONS:
      if (no) {
        s.state = RX_SHOWN;
        break;
      }
      if (!yes) return 0;
      // The values 0, 1 and 2 are those rx_show gave to view, save and discard.
      if (s.list.selected == 0) s.state = RX_DETAILS;
      else if (s.list.selected == 1) return rx_save(), 0;
      else s.came_from = RX_OPTIONS, s.state = RX_DISCARD;
      break;
    case RX_DETAILS:
      // Tests the left key alone instead of yes, so select does nothing on the details screen.
      if (result == DLG_RESULT_LEFT) return rx_save(), 0;
      if (no) s.state = RX_OPTIONS;
      else return 0;
      break;
    case RX_FULL:
      if (yes) s.state = RX_CHOOSE;
      else if (no) rx_release_lock(), s.state = RX_OPTIONS;
      else return 0;
      break;
    case RX_CHOOSE:
      if (yes) s.selected = static_cast<std::uint8_t>(s.list.selected), s.state = RX_REPLACE;
      else if (no) rx_release_lock(), s.state = RX_OPTIONS;
      else return 0;
      break;
    case RX_REPLACE:
      if (no) {
        s.state = RX_CHOOSE;
        break;
      }
      if (!yes) return 0;
      if (bookmark_replace(s.selected, bookmark_make_entry(s.url, s.name)) != BOOKMARK_OK) {
        rx_finish(BOOKMARK_RX_FAILED, 0);
        return 0;
      }
      s.state = RX_REPLACED;
      break;
    case RX_DISCARD:
      if (yes) s.state = RX_DROPPED;
      else if (no) s.state = s.came_from;
      else return 0;
      break;
    case RX_SAVED:
    case RX_REPLACED:
      // The closing notes wait for the dialog to report their end, and only then does the owner
      // hear the outcome.
      if (result != DLG_RESULT_ENDED) return 0;
      rx_finish(BOOKMARK_RX_STORED, 0);
      return 0;
    case RX_DROPPED:
      if (result != DLG_RESULT_ENDED) return 0;
      rx_finish(BOOKMARK_RX_ENDED, 0);
      return 0;
    default:
      return 0;
  }
  rx_show();
  return 0;
}

// The object is static, so dispose frees just what it owns. The texts must go here, because
// construct overwrites the whole object and would lose the pointers. Clearing g_rx_exists allows
// the next create.
ObjWord rx_on_dispose(Object* o, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  rx_release_lock();
  ComMgr_UnregisterObject(o);
  os_mem_free(g_rx.url);
  os_mem_free(g_rx.name);
  os_mem_free(g_rx.originator);
  g_rx.url = g_rx.name = g_rx.originator = nullptr;
  g_rx_exists = false;
  return 0;
}

constexpr MessageMapEntry kRxMap[] = {
    {BOOKMARK_RX_EVENT, rx_on_event}, {DLG_RESULT, rx_on_dialog}, {OBJ_DISPOSE, rx_on_dispose}, {0, nullptr}};
const ClassDescriptor BookmarkReceiver_Class = {&BookmarkReceiver_Class, &PanelApp_Class, kRxMap,
                                                static_cast<std::uint16_t>(std::size(kRxMap) - 1),
                                                sizeof(BookmarkReceiver), "BookmarkReceiver"};

// --- sender ---------------------------------------------------------------------------------

struct BookmarkSender {
  PanelApp app;
  std::uint16_t index;
  std::uint8_t state;  // 6: handed over, waiting to be disposed
};
BookmarkSender g_tx;
bool g_tx_exists = false;

void tx_done(std::uint8_t code) {
  if (Object* b = ComMgr_ObjectById(BOOKMARKS_OBJECT_ID)) Object_Send1(b, BOOKMARKS_SEND_DONE, code);
}

// Reads the bookmark at index a, encodes it and raises an event carrying the document and this
// object. tx_done reports failures only; after a successful hand-over nothing is sent from here.
ObjWord tx_on_send(Object* o, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  g_tx.index = static_cast<std::uint16_t>(a);
  BookmarkEntry* e = nullptr;
  BookmarkDocument doc{};
  // The tests run left to right, so encoding is tried only with an entry that was read. The entry
  // is freed on both outcomes, since the event needs only the encoded bytes.
  const bool ok = bookmark_read(&e, g_tx.index) == BOOKMARK_OK && e && bookmark_ota_encode(e->url, e->name, &doc);
  bookmark_entry_free(e);
  if (!ok) {
    g_tx.state = 10;
    tx_done(1);
    return 0;
  }
  g_tx.state = 6;
  // Now the messaging application owns the document.
  if (!ui_event_raise(ui_event_word(UI_SEND_BOOKMARK, 3), reinterpret_cast<std::uintptr_t>(doc.bytes), doc.length,
                      reinterpret_cast<std::uintptr_t>(o))) {
    // The event was not accepted, so the document still belongs to this object.
    os_mem_free(doc.bytes);
    g_tx.state = 10;
    tx_done(1);
  }
  return 0;
}

ObjWord tx_on_dispose(Object* o, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  ComMgr_UnregisterObject(o);
  g_tx_exists = false;
  return 0;
}

constexpr MessageMapEntry kTxMap[] = {{BOOKMARKS_SEND, tx_on_send}, {OBJ_DISPOSE, tx_on_dispose}, {0, nullptr}};
const ClassDescriptor BookmarkSender_Class = {&BookmarkSender_Class, &PanelApp_Class, kTxMap,
                                              static_cast<std::uint16_t>(std::size(kTxMap) - 1),
                                              sizeof(BookmarkSender), "BookmarkSender"};

// Resets a static instance and brings it up in two steps. PANELAPP_CONSTRUCT is sent while the
// class is still PanelApp_Class, so it runs against the base; only then is the final class set.
// Registration comes last, so a lookup by id cannot find a half-built object.
template <typename T>
Object* construct(T& instance, const ClassDescriptor& cls, std::uint8_t id) {
  instance = T{};
  instance.app.cl.head.cls = &PanelApp_Class;
  Object_Send1(&instance.app.cl.head, PANELAPP_CONSTRUCT, obj_word(&instance));
  instance.app.cl.head.cls = &cls;
  ComMgr_RegisterObject(&instance.app.cl.head, id, 0);
  return &instance.app.cl.head;
}

}  // namespace

// Takes over body and headers, which bookmark_push_free later releases, so the caller must not
// free them. The sender is copied and stays the caller's; null is allowed and makes the receiver
// use its standard title.
BookmarkPush* bookmark_push_make(std::uint8_t* body, std::uint32_t body_length, std::uint8_t* headers,
                                 std::uint16_t header_length, const char* originator) {
  auto* p = static_cast<BookmarkPush*>(os_mem_alloc(sizeof(BookmarkPush)));
  p->body = body;
  p->body_length = body_length;
  p->headers = headers;
  p->header_length = header_length;
  p->originator = nullptr;
  if (originator) {
    const std::size_t n = std::strlen(originator);
    p->originator = static_cast<char*>(os_mem_alloc(n + 1));
    std::memcpy(p->originator, originator, n + 1);
  }
  return p;
}

void bookmark_push_free(BookmarkPush* push) {
  if (!push) return;
  os_mem_free(push->body);
  os_mem_free(push->headers);
  os_mem_free(push->originator);
  os_mem_free(push);
}

// Returns null while a receiver exists, until its dispose has run.
Object* bookmark_receiver_create(Object* owner) {
  if (g_rx_exists) return nullptr;
  g_rx_exists = true;
  Object* o = construct(g_rx, BookmarkReceiver_Class, BOOKMARK_RECEIVER_ID);
  // Set after construct, which would otherwise wipe it.
  g_rx.owner = owner;
  return o;
}

// Follows the same rule as the receiver: a second sender is refused until tx_on_dispose has
// cleared the flag.
Object* bookmark_sender_create() {
  if (g_tx_exists) return nullptr;
  g_tx_exists = true;
  return construct(g_tx, BookmarkSender_Class, BOOKMARK_SENDER_ID);
}
