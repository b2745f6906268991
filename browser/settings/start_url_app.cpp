/*
 * Turns three kinds of request into one browser session through a small state machine. Each
 * request handler stores the requester and a URL, sets a state and runs step, which moves from
 * state to state until the request ends or has to wait. Two states wait, the missing-settings note
 * and the address entry; a dialog result or a confirmation then sets the next state and runs step
 * again. A request that ends passes through done, which returns the machine to idle and reports 1
 * or 0. The one static instance holds a single request, its URL and the dialog records.
 */
#include "browser/settings/start_url_app.h"

#include <cstring>

#include "browser/app/browser_messages.h"
#include "browser/app/browser_neighbours.h"
#include "browser/app/menu_if.h"
#include "browser/settings/browser_set_store.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/text_id.h"
#include "platform/objects/com_mgr.h"

namespace {

// Steps of the machine; 0 is idle.
enum : std::uint8_t {
  ST_IDLE = 0,
  ST_CHECK = 1,
  ST_NO_SETTINGS = 2,
  ST_CHECKED = 3,
  ST_OPEN = 4,
  ST_HOME = 5,
  ST_ASK = 6,
  ST_SEND = 7,
  ST_CANCEL = 8,
};

// BrowserApp's id (its header repeats the dialog service's names, so it is not included).
constexpr std::uint8_t kBrowserApp = 70;
constexpr std::size_t kUrlChars = STARTURL_URL_MAX + 1;  // 496 bytes

StartUrlApp g_app;

// The cast needs the object head at the very start of StartUrlApp, so app must stay its first
// member.
StartUrlApp* self_of(Object* o) { return reinterpret_cast<StartUrlApp*>(o); }
Object* me(StartUrlApp* s) { return &s->app.cl.head; }

ObjWord ref(std::uint16_t id) { return obj_word(text_ref(id)); }

// Nulling the pointer matters: several states call this for one request, and a stale pointer would
// be freed twice.
void drop_url(StartUrlApp* s) {
  os_mem_free(s->url);
  s->url = nullptr;
}

// The requester and the state are cleared before the send, so a requester that starts a new
// request from its STARTURL_DONE handler does not have it wiped here.
void done(StartUrlApp* s, ObjWord opened) {
  Object* r = s->requester;
  s->requester = nullptr;
  s->state = ST_IDLE;
  if (r) Object_Send1(r, STARTURL_DONE, opened);
}

// A text that cannot be read counts as empty, so it fails the settings check as a blank one does.
bool empty_text(std::uint16_t id) {
  char* t = nullptr;
  const PmmResult r = browser_set_text_read_narrow(&t, id);
  const bool empty = r != PMM_OK || t[0] == 0;
  os_mem_free(t);
  return empty;
}

// The active set's home page as a new text; null when it cannot be read or is empty.
Ucs2Char* home_page() {
  ConnectionSetRecord rec;
  if (browser_set_get(&rec, BROWSER_SET_ACTIVE) != PMM_OK) return nullptr;
  Ucs2Char* t = nullptr;
  if (browser_set_text_read(&t, rec.home_page_id) != PMM_OK || t[0] == 0) {
    os_mem_free(t);
    return nullptr;
  }
  return t;
}

// A continue means the next state is already set; a return means the request has ended or waits
// for a message. A checked home request runs ST_CHECK, ST_CHECKED, ST_HOME and ST_SEND in one
// call.
void step(StartUrlApp* s) {
  for (;;) {
    switch (s->state) {
      case ST_CHECK:
        // pending holds the target state, so an empty home page fails the check only when the home
        // page is what will be opened.
        s->state = starturl_settings_ok(s->pending == ST_HOME) ? ST_CHECKED : ST_NO_SETTINGS;
        continue;
      case ST_NO_SETTINGS: {
        if (browser_neighbours().ui_event_post) browser_neighbours().ui_event_post(STARTURL_EVENT_NO_SETTINGS);
        // The dialog gets this record's address and answers in a later message, so the record is
        // kept in the instance and not on the stack.
        s->note = {ref(STARTURL_TEXT_NO_SETTINGS), 0};
        Object* d = ComMgr_ObjectById(DIALOG_OBJECT_ID);
        if (!d) {
          // With no dialog service no answer would ever come, so the request ends now instead of
          // waiting.
          s->state = ST_CANCEL;
          continue;
        }
        Object_Send2(d, DIALOG_NOTE, obj_word(me(s)), obj_word(&s->note));
        return;
      }
      case ST_CHECKED:
        s->confirmed = 1;
        s->state = s->pending;
        continue;
      case ST_OPEN:
        s->state = ST_SEND;
        continue;
      case ST_HOME:
        drop_url(s);
        s->url = home_page();
        // An unreadable or empty home page opens nothing: the requester hears "cancelled".
        s->state = s->url ? ST_SEND : ST_CANCEL;
        continue;
      case ST_ASK: {
        drop_url(s);
        // Room for 247 characters and the terminator. The dialog is told the same
        // STARTURL_URL_MAX, so buffer and limit must change together.
        s->url = static_cast<Ucs2Char*>(os_mem_alloc(kUrlChars * sizeof(Ucs2Char)));
        s->url[0] = 0;
        Object* d = ComMgr_ObjectById(DIALOG_OBJECT_ID);
        if (!d) {
          s->state = ST_CANCEL;
          continue;
        }
        s->entry = {0, 0, ref(STARTURL_TEXT_PROMPT), s->url, 0, STARTURL_URL_MAX, STARTURL_ENTRY_MODE, 0};
        Object_Send2(d, DIALOG_TEXT_INPUT, obj_word(me(s)), obj_word(&s->entry));
        Object_Send1(d, DIALOG_SET_COUNTER_OPTION, 1);
        return;
      }
      case ST_SEND: {
        // The result is a separate buffer, so the stored URL can go at once; from here the local
        // pointer must be freed or handed on.
        Ucs2Char* url = url_add_http_prefix(s->url);
        drop_url(s);
        Object* b = ComMgr_ObjectById(kBrowserApp);
        if (!b) {
          os_mem_free(url);
          done(s, 0);
          return;
        }
        Object_Send2(b, BROWSER_OPEN_URL, obj_word(url), 0);  // now the browser owns the URL
        done(s, 1);
        return;
      }
      case ST_CANCEL:
        drop_url(s);
        done(s, 0);
        return;
      default:
        return;
    }
  }
}

// A new request while one runs drops the old one's URL; the old requester is not told.
void start(StartUrlApp* s, ObjWord requester, Ucs2Char* url, bool check, std::uint8_t target) {
  drop_url(s);
  s->requester = word_ptr<Object>(requester);
  s->url = url;
  s->confirmed = 0;
  // With a check, the target waits in pending while ST_CHECK runs; without one the machine enters
  // it directly.
  if (check) {
    s->state = ST_CHECK;
    s->pending = target;
  } else {
    s->state = target;
  }
  step(s);
}

ObjWord on_open(Object* o, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  start(self_of(o), a, word_ptr<Ucs2Char>(b), c == 1, ST_OPEN);
  return 0;
}
ObjWord on_open_home(Object* o, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  start(self_of(o), a, nullptr, b == 1, ST_HOME);
  return 0;
}
ObjWord on_ask_address(Object* o, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  start(self_of(o), a, nullptr, b == 1, ST_ASK);
  return 0;
}

// Answer 0 resumes at pending without repeating the check. Other answers cancel, and 2 closes the
// menu before the requester hears of it.
ObjWord on_confirm(Object* o, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  StartUrlApp* s = self_of(o);
  if (a == 0) {
    s->confirmed = 1;
    s->state = s->pending;
  } else {
    if (a == 2)
      if (Object* m = ComMgr_ObjectById(MENUIF_OBJECT_ID)) Object_Send0(m, MENUIF_CLOSE_MENU);
    s->state = ST_CANCEL;
  }
  step(s);
  return 0;
}

// During the note, whatever the result, the request is cancelled. During the entry, a result other
// than left, right or back keeps ST_ASK, so step asks again with an empty buffer.
ObjWord on_dialog(Object* o, std::uint32_t, ObjWord, ObjWord b, ObjWord) {
  StartUrlApp* s = self_of(o);
  if (s->state == ST_NO_SETTINGS) {
    s->state = ST_CANCEL;
  } else if (s->state == ST_ASK) {
    // The entry is in the buffer the URL points to.
    if (b == DLG_RESULT_LEFT) s->state = ST_SEND;
    else if (b == DLG_RESULT_RIGHT || b == DLG_RESULT_BACK) s->state = ST_CANCEL;
  } else {
    return 0;
  }
  step(s);
  return 0;
}

constexpr MessageMapEntry kMap[] = {
    {STARTURL_OPEN, on_open},       {STARTURL_OPEN_HOME, on_open_home}, {STARTURL_ASK_ADDRESS, on_ask_address},
    {STARTURL_CONFIRM, on_confirm}, {DLG_RESULT, on_dialog},            {0, nullptr},
};

}  // namespace

const ClassDescriptor StartUrlApp_Class = {&StartUrlApp_Class, &PanelApp_Class, kMap,
                                           static_cast<std::uint16_t>(std::size(kMap) - 1), sizeof(StartUrlApp),
                                           "StartUrlApp"};

StartUrlApp* start_url_app() { return &g_app; }

// PANELAPP_CONSTRUCT runs with the parent class in place; the object gets its own class before it
// is registered. Meant for start-up: the reset of g_app forgets its pointers without freeing them.
int start_url_app_create(std::uint8_t, std::uint8_t object_id, std::uint8_t resource) {
  g_app = StartUrlApp{};
  g_app.app.cl.head.cls = &PanelApp_Class;
  Object_Send1(&g_app.app.cl.head, PANELAPP_CONSTRUCT, obj_word(&g_app));
  g_app.app.cl.head.cls = &StartUrlApp_Class;
  return ComMgr_RegisterObject(&g_app.app.cl.head, object_id ? object_id : STARTURL_OBJECT_ID, resource);
}

bool starturl_settings_ok(bool home) {
  ConnectionSetRecord rec;
  BearerRecord bearer;
  if (browser_set_get(&rec, BROWSER_SET_ACTIVE) != PMM_OK) return false;
  if (browser_set_bearer_read(&bearer, BROWSER_SET_ACTIVE, BROWSER_SET_PROFILE_MODE) != PMM_OK) return false;
  std::uint8_t field[BROWSER_SET_FIELD_MAX_BYTES];
  // Types 0 to 2 serve directly as the field kind; 3 and above are read as the USSD kind.
  const std::uint8_t kind = bearer.bearer_type < 3 ? bearer.bearer_type : BROWSER_SET_KIND_USSD;
  if (browser_set_field_read(field, BROWSER_SET_ACTIVE, BROWSER_SET_PROFILE_MODE, kind) != PMM_OK) return false;
  if (home && empty_text(rec.home_page_id)) return false;
  if (bearer.bearer_type == BROWSER_BEARER_CSD) {
    CsdSettings csd;
    if (browser_set_csd_read(&csd, BROWSER_SET_ACTIVE, BROWSER_SET_PROFILE_MODE) != PMM_OK) return false;
    if (empty_text(csd.ip_id) || empty_text(csd.dial_id)) return false;
  }
  return true;
}

// The caller owns the result, which is an empty text for a null or empty url.
Ucs2Char* url_add_http_prefix(const Ucs2Char* url) {
  static const Ucs2Char kMark[] = {':', '/', '/', 0};
  static const char kPrefix[] = "http://";
  constexpr std::size_t kPrefixChars = sizeof kPrefix - 1;
  auto* out = static_cast<Ucs2Char*>(os_mem_alloc(kUrlChars * sizeof(Ucs2Char)));
  std::size_t n = url ? ucs2_strlen(url) : 0;
  if (n > STARTURL_URL_MAX) n = STARTURL_URL_MAX;
  if (n) std::memcpy(out, url, n * sizeof(Ucs2Char));
  out[n] = 0;
  if (n > 0 && !ucs2_strstr(out, kMark)) {
    // The prefix has 7 characters: a URL of 247 keeps its first 240 and fills the limit exactly,
    // while one of 240 or fewer is kept whole.
    const std::size_t keep = n + kPrefixChars > STARTURL_URL_MAX ? STARTURL_URL_MAX - kPrefixChars : n;
    // Source and target lie in the same buffer and may overlap, so memcpy would not do.
    std::memmove(out + kPrefixChars, out, keep * sizeof(Ucs2Char));
    for (std::size_t i = 0; i < kPrefixChars; ++i) out[i] = static_cast<unsigned char>(kPrefix[i]);
    out[kPrefixChars + keep] = 0;
  }
  return out;
}
