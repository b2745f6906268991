#include "mmi/apps/browser/browser_session.h"

#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "browser/app/browser_messages.h"
#include "browser/app/menu_if.h"
#include "browser/bookmarks/bookmark_exchange.h"
#include "browser/bookmarks/bookmarks_app.h"
#include "browser/settings/setting_sender.h"
#include "host/services/esim_trace.h"
#include "java/download/content_download.h"
#include "java/ota/ota_install.h"
#include "java/suite/suite_descriptor.h"
#include "mmi/apps/idle_screen.h"
#include "mmi/apps/java/java_appl.h"
#include "mmi/apps/java/java_menus.h"
#include "mmi/apps/pictures/picture_slots.h"
#include "mmi/framework/gfx/gfx_screen.h"
#include "mmi/framework/input/query_editor.h"
#include "mmi/framework/input/text_editor.h"
#include "mmi/framework/status/status_area.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_services.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_defs.h"
#include "mmi/framework/win/layout_tags.h"
#include "mmi/framework/win/win_manager.h"
#include "objui/services/dialog.h"
#include "objui/services/indicator.h"
#include "objui/widgets/bitmap_widget.h"
#include "objui/widgets/core_widget.h"
#include "objui/widgets/picture.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/text_format.h"
#include "platform/lib/text_id.h"
#include "platform/lib/ui_key_events.h"
#include "platform/objects/com_mgr.h"
#include "platform/objects/com_mmi_event.h"
#include "platform/objects/message_parser.h"

namespace {

// BrowserApp's object id (its header and the dialog's both name the dialog object).
constexpr std::uint8_t BROWSER_OBJECT_ID = 70;

constexpr std::uint16_t kEventNote = 550;
constexpr std::uint16_t kNoteClosed = 552;
// A note that ends on its own time-out is closed by this event alone: no 552 follows.
constexpr std::uint16_t kNoteTimeout = 1433;
// The device's power-up is done: the display is on.
constexpr std::uint16_t kPhoneUp = 1845;
constexpr int kUiWordBrowserShown = 65;
constexpr int kUiWordCallState = 66;
constexpr std::uint8_t kNoteKindError = 0, kNoteKindInfo = 7;
constexpr std::uint16_t kScreenColour = 8;
constexpr std::uint16_t kServicesMenu = 729, kServicesMenuFlags = 0x1040;
constexpr std::uint8_t kMenuServerOpen = 17;
constexpr std::uint8_t kIndicatorMessage = 80;
constexpr std::uint16_t kIndicatorAdd = INDICATOR_ADD, kIndicatorRemove = INDICATOR_REMOVE;
constexpr std::uint16_t kTextUnsupported = 1005;
constexpr std::uint16_t kTextInstallGame = 140, kTextInstallApplication = 176, kTextPortConflicts = 181,
                        kTextConflictList = 188, kTextUpdateSame = 208, kTextInstall = 209, kTextNoMemory = 214,
                        kTextUpdate = 215;
constexpr std::uint32_t kSoftkeysInstall = 207, kSoftkeysYesNo = 88, kSoftkeysOk = 74;
constexpr std::uint16_t kApplSuiteFree = 145;
// The raised event that follows 6109: a picture message.
constexpr std::uint16_t kEventPictureMessage = 0x17DE;

// The call indicator's constant description: the shared bitmap indicator.
const ScreenRecord kCallIndicator = {INDICATOR_SHARED_ID, &BitmapWidget_Class.base, 0, nullptr, nullptr, 0};

struct Session {
  std::uint8_t mode = 0;
  std::uint8_t substate = 0;
  std::uint8_t exit_kind = 0;
  bool leave_allowed = false;
  bool sim_started = false;
  std::uint8_t dialog_state = SESSION_DIALOG_NONE;
  DialogTextRequest* dialog_request = nullptr;
  Object* dialog_requester = nullptr;
  std::u16string dialog_text;  // the request's unedited text
  bool query_active = false;
  std::uint8_t query_kind = 0;
  std::uint8_t kept_mode = 0;
  std::uintptr_t query_argument = 0;
  char* new_suite_path = nullptr;  // phone heap
  bool start_offer = false;
  std::u16string conflict_text;
  std::uint8_t key_char = 0;
  bool end_pressed = false;
  bool keys_forwarded = false;
  bool challenge_query = false;
  bool cod_pending = false;
  std::uint8_t* picture = nullptr;  // a picture waiting for the slot chooser
  std::size_t picture_length = 0;
  std::uint8_t menu_suppress = 0;  // session_menu_suppress
  bool note_over_card = false;     // the screen was released for a note over the browser
  // The message sender ended on its own and the session is shown again: the sender's end event
  // (6875) that follows gives the browser back instead of ending it.
  bool sender_ended = false;
};
Session g;
bool g_indicator_shown = false;

// An inline text reference: the marker bytes 4, 255, then the UCS-2 text.
template <std::size_t N>
constexpr std::array<std::uint8_t, 2 + 2 * N> inline_text(const char (&s)[N]) {
  std::array<std::uint8_t, 2 + 2 * N> out{};
  out[0] = 4;
  out[1] = 255;
  for (std::size_t i = 0; i < N; ++i) out[2 + 2 * i] = static_cast<std::uint8_t>(s[i]);
  return out;
}
constexpr auto g_param_count_note = inline_text("Incorrect param count");
BrowserSessionHooks g_hooks;

// A page asked for before the display was on (a URL given at the start): drawn then, its
// card would stay blank, so it opens at the power-up.
struct Waiting {
  bool page = false;
  std::uint16_t* url = nullptr;  // null: the start page
  bool fresh = false;
} g_waiting;

void raise(std::uint16_t code, unsigned count = 0, std::uintptr_t a = 0, std::uintptr_t b = 0, std::uintptr_t c = 0) {
  ui_event_raise(ui_event_word(code, count), a, b, c);
}
void note(std::uint8_t kind, const std::uint8_t* ref) { raise(kEventNote, 2, kind, reinterpret_cast<std::uintptr_t>(ref)); }
void start(std::uint16_t application, unsigned count = 0, std::uintptr_t a = 0, std::uintptr_t b = 0) {
  raise(APPL_START, count + 1, application, a, b);
}

Object* object(std::uint8_t id) {
  ComMgrRegistry* reg = ComMgr_Current();
  ComMgrEntry* e = reg ? com_entry_by_id(reg, id) : nullptr;
  return e ? e->object : nullptr;
}
ObjWord to_browser(std::uint32_t message, ObjWord a = 0) {
  Object* b = object(BROWSER_OBJECT_ID);
  return b ? Object_Send1(b, message, a) : 0;
}
bool browser_has_page() { return to_browser(BROWSER_IS_CARD_SHOWN) != 0; }
void menu_close() {
  if (Object* m = object(MENUIF_OBJECT_ID)) Object_Send0(m, MENUIF_CLOSE_MENU);
}

std::uintptr_t key_of() { return UiEventArgs.count >= 1 ? UiEventArgs.arg[0] : 0; }

// The page goes to the browser, which takes the block over; without the browser it is freed.
// A fresh page is fetched from the server, never answered from the browser's cache: an update
// check must see the server's descriptor, not the copy kept from the install.
void open(std::uint16_t* url, bool fresh = false) {
  if (!power_display_on(ui_services().power_state())) {
    if (g_waiting.page) os_mem_free(g_waiting.url);
    g_waiting = {true, url, fresh};
    return;
  }
  EsimTrace("BrowserSession: open %s", url ? "the page given" : "the start page");
  if (Object* b = object(BROWSER_OBJECT_ID)) {
    wap_screen_take();
    Object_Send(b, BROWSER_OPEN_URL, obj_word(url), 0, fresh ? BROWSER_OPEN_FRESH : 0);
  } else {
    os_mem_free(url);
  }
}

// The whole of the object world is painted again: the MMI may have drawn over any part of it
// (the screen was filled when it was released), so a repaint of the changed widgets only
// would leave the card away.
void object_world_redraw() {
  widget_mark_repaint(REPAINT_ORDER_CHANGED);
  if (Object* parser = ComMgr_GetObject(MESSAGE_PARSER_RESOURCE)) {
    Object_Send0(parser, MP_REDRAW);
    Object_Send0(parser, CL_RELEASE_REF);
  }
}

void conflict_free() { g.conflict_text.clear(); }

// The text viewer of the SMS ports' owners: the editor read-only in the message window under
// the header "Applications"; no label on the left, the right softkey declines.
constexpr std::uint16_t kTextViewerHeader = 188;
constexpr std::uint32_t kSoftkeysViewer = 17;
constexpr std::uint16_t kViewerBack = 1515;  // set 17's right key
std::vector<Ucs2Char> g_viewer_text;  // lives while the viewer is open
bool g_viewing = false;
EditorDescriptor g_viewer = [] {
  EditorDescriptor d{};
  d.max_length = EDITOR_VIEW_PAGES;
  d.window = WIN_MESSAGE_READ;
  d.softkeys_empty = kSoftkeysViewer;
  return d;
}();

void viewer_close() {
  if (g_viewing && editor_is_open()) editor_close(0);
  // A closed view leaves its window showing the text.
  if (g_viewing) win_show(g_viewer.window, nullptr);
  g_viewing = false;
  g_viewer_text.clear();
}
void viewer_show(const std::u16string& text) {
  viewer_close();
  status_item_clear(10);
  status_item_clear(9);
  status_item_set(STATUS_KIND_HEADER, reinterpret_cast<std::uintptr_t>(text_ref(kTextViewerHeader)));
  g_viewer_text.assign(text.begin(), text.end());
  g_viewer_text.push_back(0);
  editor_open(g_viewer_text.data(), &g_viewer);
  g_viewing = true;
}
void suite_path_free() {
  if (g.new_suite_path) os_mem_free(std::exchange(g.new_suite_path, nullptr));
}
void picture_free() {
  if (g.picture) os_mem_free(std::exchange(g.picture, nullptr));
  g.picture_length = 0;
}

// ---- the input request ----

std::u16string text_of(const Ucs2Char* s) {
  std::u16string out;
  for (; s && *s; ++s) out.push_back(static_cast<char16_t>(*s));
  return out;
}

// The unedited text goes back into the request's own buffer, never past its maximum.
void dialog_restore() {
  DialogTextRequest* r = g.dialog_request;
  if (!r || !r->buffer) return;
  const std::size_t room = r->max_length < SESSION_INPUT_MAX_CHARS ? r->max_length : SESSION_INPUT_MAX_CHARS;
  const std::size_t n = g.dialog_text.size() < room ? g.dialog_text.size() : room;
  for (std::size_t i = 0; i < n; ++i) r->buffer[i] = g.dialog_text[i];
  r->buffer[n] = 0;
}

void dialog_answer(std::uintptr_t result) {
  if (g.dialog_requester && g.dialog_request)
    Object_Send(g.dialog_requester, DLG_RESULT, DLG_ANSWER_ENTRY, result, obj_word(g.dialog_request));
  g.dialog_request = nullptr;
  g.dialog_requester = nullptr;
  g.dialog_text.clear();
  g.dialog_state = SESSION_DIALOG_NONE;
}

std::uint16_t input_request() {
  if (UiEventArgs.count != 2) {
    note(kNoteKindError, g_param_count_note.data());
    return APPL_LEAVE_REQ;
  }
  auto* r = reinterpret_cast<DialogTextRequest*>(UiEventArgs.arg[0]);
  auto* requester = reinterpret_cast<Object*>(UiEventArgs.arg[1]);
  if (!r || !r->buffer) return UI_EVENT_NONE;
  g.dialog_request = r;
  g.dialog_requester = requester;
  g.dialog_text = text_of(r->buffer);
  g.dialog_state = SESSION_DIALOG_OPEN;
  wap_screen_release(false);
  start(BROWSER_INPUT_APPL, 1, reinterpret_cast<std::uintptr_t>(r));
  return UI_EVENT_NONE;
}

// ---- the installer's questions ----

std::u16string u16_of(const char16_t* s, std::size_t n) {
  std::u16string out;
  for (std::size_t i = 0; i < n && s[i]; ++i) out.push_back(s[i]);
  return out;
}

void question_show(const std::uint8_t* formatted, std::uint32_t softkeys) {
  wap_screen_release(false);
  suite_query_open(text_of(reinterpret_cast<const Ucs2Char*>(formatted + 2)), 0, softkeys);
}

void question_end() {
  g.query_active = false;
  if (query_is_open()) query_close();
  viewer_close();
}

void question_open(std::uintptr_t kind, std::uintptr_t a2, std::uintptr_t a3) {
  const SuiteRecord* rec = ota_record_get();
  g.query_kind = static_cast<std::uint8_t>(kind);
  g.query_argument = a2;
  switch (kind) {
    case OTA_ASK_INSTALL: {
      if (!rec) return ota_reset();
      const std::u16string name = u16_of(rec->name.data(), rec->name.size());
      const std::u16string version = u16_of(rec->version.data(), rec->version.size());
      const std::u16string vendor = u16_of(rec->vendor.data(), rec->vendor.size());
      const std::uint32_t kb = static_cast<std::uint32_t>((rec->jar_size + 1023) / 1024);
      question_show(text_format(text_ref(kTextInstall),
                                {reinterpret_cast<const Ucs2Char*>(name.c_str()),
                                 reinterpret_cast<const Ucs2Char*>(version.c_str()), kb,
                                 reinterpret_cast<const Ucs2Char*>(vendor.c_str())}),
                    kSoftkeysInstall);
      break;
    }
    case OTA_ASK_UPDATE: {
      if (!rec) return ota_reset();
      const std::u16string name = u16_of(rec->name.data(), rec->name.size());
      const std::u16string installed = suite_version_installed(name, rec->is_game == 1 ? 1 : 0);
      const std::u16string offered = u16_of(rec->version.data(), rec->version.size());
      question_show(text_format(text_ref(installed == offered ? kTextUpdateSame : kTextUpdate),
                                {reinterpret_cast<const Ucs2Char*>(installed.c_str())}),
                    kSoftkeysYesNo);
      break;
    }
    case OTA_ASK_MEMORY:
      question_show(text_format(text_ref(kTextNoMemory), {static_cast<std::uint32_t>(a2)}), kSoftkeysOk);
      break;
    case OTA_ASK_START: {
      // The name and its category come from the download: a name that could reach outside
      // the suites' folder gives no question, and the installer starts over.
      auto* name_block = reinterpret_cast<Ucs2Char*>(a2);
      const std::u16string name = text_of(name_block);
      if (name_block) os_mem_free(name_block);
      const int category = a3 ? *reinterpret_cast<const int*>(a3) : 0;
      suite_path_free();
      const std::string path = browser_new_suite_path(name, category);
      if (path.empty()) {
        EsimTrace("BrowserSession: installed suite name refused");
        g.query_active = false;
        ota_reset();
        return;
      }
      g.new_suite_path = static_cast<char*>(os_mem_alloc(path.size() + 1));
      std::memcpy(g.new_suite_path, path.c_str(), path.size() + 1);
      question_show(text_format(text_ref(category == 1 ? kTextInstallGame : kTextInstallApplication), {}),
                    kSoftkeysYesNo);
      break;
    }
    case OTA_ASK_SMS_CONFLICTS: {
      auto* list = reinterpret_cast<Ucs2Char*>(a2);
      g.conflict_text = text_of(list);
      if (list) os_mem_free(list);
      question_show(text_format(text_ref(kTextPortConflicts), {}), kSoftkeysOk);
      break;
    }
    case 6:
      wap_screen_release(false);
      viewer_show(g.conflict_text);
      break;
    default:
      return;
  }
  g.query_active = true;
}

void question_accept() {
  switch (g.query_kind) {
    case OTA_ASK_INSTALL:
      question_end();
      ota_install_confirmed();
      wap_screen_take();
      break;
    case OTA_ASK_UPDATE:
      question_end();
      ota_update_confirmed();
      wap_screen_take();
      break;
    case OTA_ASK_MEMORY:
      question_end();
      g.kept_mode = g.mode;
      g.mode = SESSION_QUESTION;
      start(kApplSuiteFree, 1, g.query_argument);
      break;
    case OTA_ASK_START:
      question_end();
      raise(SESSION_EVENT_INSTALLER_DONE, 1, reinterpret_cast<std::uintptr_t>(g.new_suite_path));
      break;
    case OTA_ASK_SMS_CONFLICTS:
      question_end();
      raise(SESSION_EVENT_INSTALLER_QUESTION, 1, 6);
      break;
    default:
      break;
  }
}

void question_decline() {
  if (g.query_kind == OTA_ASK_INSTALL || g.query_kind == OTA_ASK_UPDATE) {
    if (const SuiteRecord* rec = ota_record_get()) {
      const std::u16string notify = u16_of(rec->install_notify.data(), rec->install_notify.size());
      if (!notify.empty()) ota_notify(reinterpret_cast<const Ucs2Char*>(notify.c_str()), OTA_STATUS_CANCELLED);
    }
  }
  ota_reset();
  conflict_free();
  question_end();
  wap_screen_take();
}

// ---- keys ----

std::uint16_t key_down(std::uint16_t code) {
  const std::uintptr_t key = key_of();
  // Keys 1-9 are their digits, 10 is '0', 11 '#' and 12 '*'.
  if (key >= 1 && key <= 9) g.key_char = static_cast<std::uint8_t>('0' + key);
  if (key == 10) g.key_char = '0';
  if (key == 11) g.key_char = '#';
  if (key == 12) g.key_char = '*';
  if (key == SESSION_KEY_END) g.end_pressed = true;
  if (g.query_active) {
    if ((g.query_kind == OTA_ASK_SMS_CONFLICTS || g.query_kind == 6) &&
        (key == 14 || key == SESSION_KEY_DOWN || key == SESSION_KEY_UP))
      return UI_EVENT_NONE;
    if (key == SESSION_KEY_LEFT) {
      question_accept();
      return UI_EVENT_NONE;
    }
    if (key == SESSION_KEY_RIGHT) {
      question_decline();
      return UI_EVENT_NONE;
    }
  } else if (g.challenge_query && (key == SESSION_KEY_LEFT || key == SESSION_KEY_RIGHT)) {
    wap_screen_take();
    if (g_hooks.challenge_answer) g_hooks.challenge_answer(key == SESSION_KEY_LEFT);
    g.challenge_query = false;
  } else if (key == SESSION_KEY_RIGHT && g.cod_pending) {
    return UI_EVENT_NONE;
  }
  if (key == SESSION_KEY_END) {
    if (ui_word(kUiWordCallState) != 0 && browser_has_page()) {
      to_browser(BROWSER_CLOSE, 1);
      return code;
    }
    const std::uint16_t r = browser_event_forward(code, true);
    to_browser(BROWSER_CLOSE, 0);
    menu_close();
    return r;
  }
  return browser_event_forward(code, g.keys_forwarded);
}

// ---- content downloads ----

void content_done() {
  g.cod_pending = false;
  const std::uintptr_t handled = UiEventArgs.arg[1], not_back = UiEventArgs.arg[2];
  auto* record = reinterpret_cast<DownloadRecord*>(UiEventArgs.arg[0]);
  if (not_back != 0) {
    raise(UI_KEY_DOWN, 1, SESSION_KEY_END);
  } else if (record && record->cod) {
    Ucs2Char* next = handled != 0 ? record->cod->next_url : record->cod->next_url_error;
    switch (cod_next_kind(next)) {
      case COD_NEXT_LOCAL:
        raise(UI_KEY_DOWN, 1, SESSION_KEY_END);
        break;
      case COD_NEXT_ADDRESS: {
        // Only web addresses leave the download; the browser takes the block over.
        const std::u16string a = text_of(next);
        if (a.rfind(u"http://", 0) == 0 || a.rfind(u"https://", 0) == 0) {
          if (handled != 0) record->cod->next_url = nullptr;
          else record->cod->next_url_error = nullptr;
          open(next);
        }
        break;
      }
      default:
        break;
    }
  }
  if (record) download_record_free(&record);
}

std::uint16_t leave_request() {
  browser_call_indicator_sync();
  if (g.mode == SESSION_SETTINGS_SENDING) {
    g.mode = SESSION_PLAIN;
    if (Object* s = object(SETTINGSENDER_ID)) Object_Send1(s, SETTINGSENDER_RESULT, 3);
    wap_screen_take();
  } else if (g.mode == SESSION_BOOKMARK_SENDING) {
    g.mode = SESSION_PLAIN;
    if (Object* b = object(BOOKMARKS_OBJECT_ID)) Object_Send1(b, BOOKMARKS_SEND_DONE, 2);
    wap_screen_take();
  }
  if (!g.leave_allowed) return UI_EVENT_NONE;
  if (g_waiting.page) os_mem_free(std::exchange(g_waiting, {}).url);
  wap_screen_release(true);
  ui_word(kUiWordBrowserShown) = 0;
  g.leave_allowed = false;
  const bool digit_waiting = idle_digits[0] != 0;
  // Back to the screen the browser was opened from (a digit or the end key still goes on).
  std::uint16_t answer = digit_waiting || g.end_pressed ? APPL_LEAVE_OK : APPL_CLOSE_BACKSTEP;
  // A suite the user just chose to start is started however the session was opened: a
  // session opened with an address would otherwise drop the accepted offer.
  const bool start_suite = g.start_offer && g.new_suite_path && !g.end_pressed;
  if ((g.exit_kind == SESSION_ADDRESS || g.exit_kind == SESSION_UPDATE_ADDRESS) && !g.end_pressed && !digit_waiting &&
      !start_suite) {
    answer = APPL_CLOSE_BACKSTEP;
  } else if (g.start_offer && g.new_suite_path) {
    g.start_offer = false;
    answer = APPL_LEAVE_OK;
    if (!g.end_pressed) {
      // The Java application takes the block over.
      if (ui_event_raise(ui_event_word(APPL_START, 2), JAVA_APPL, reinterpret_cast<std::uintptr_t>(g.new_suite_path)))
        g.new_suite_path = nullptr;
    }
  }
  g.exit_kind = 0;
  ota_reset();
  conflict_free();
  return answer;
}

std::uint16_t resume() {
  browser_call_indicator_sync();
  if (UiEventArgs.arg[0] == APPL_RESUME_EXIT) raise(UI_KEY_DOWN, 1, SESSION_KEY_END);
  if (g.dialog_request) {
    if (g.dialog_state == SESSION_DIALOG_OPEN) {
      dialog_answer(SESSION_INPUT_ACCEPTED);
    } else if (g.dialog_state == SESSION_DIALOG_CANCELLED) {
      dialog_restore();
      dialog_answer(SESSION_INPUT_CANCELLED);
    }
    g.dialog_state = SESSION_DIALOG_NONE;
    wap_screen_take();
    return APPL_HANDLED;
  }
  if (g.sim_started) return APPL_HANDLED;
  ui_word(kUiWordBrowserShown) = 1;
  if (g.mode == SESSION_BOOKMARK_SENDING || g.mode == SESSION_SETTINGS_SENDING) {
    if (g.mode == SESSION_BOOKMARK_SENDING) {
      if (Object* b = object(BOOKMARKS_OBJECT_ID)) Object_Send1(b, BOOKMARKS_SEND_DONE, 0);
    } else if (Object* s = object(SETTINGSENDER_ID)) {
      Object_Send1(s, SETTINGSENDER_RESULT, UiEventArgs.arg[2]);
    }
    // The sending is over and answered: a later leave must not answer it again.
    g.mode = SESSION_PLAIN;
    g.sender_ended = true;
    if (UiEventArgs.arg[2] == 2) wap_screen_take();
  } else if (browser_has_page() || g.mode == SESSION_QUESTION) {
    wap_screen_take();
  } else {
    g.leave_allowed = true;
    raise(APPL_LEAVE_REQ);
  }
  if (g.mode == SESSION_QUESTION) {
    g.mode = g.kept_mode;
    question_open(g.query_kind, g.query_argument, 0);
  }
  return APPL_HANDLED;
}

std::uint16_t enter() {
  picture_free();
  suite_path_free();
  const Session fresh;
  g = fresh;
  ui_word(kUiWordBrowserShown) = 1;
  wap_screen_take();
  browser_call_indicator_sync();
  auto& arg = UiEventArgs.arg;
  if (UiEventArgs.count >= 2) g.mode = static_cast<std::uint8_t>(arg[1]);
  auto* url = UiEventArgs.count >= 3 ? reinterpret_cast<std::uint16_t*>(arg[2]) : nullptr;
  switch (g.mode) {
    case SESSION_MODE_2:
      g.substate = 2;
      break;
    case SESSION_ADDRESS:
    case SESSION_UPDATE_ADDRESS:
      g.exit_kind = g.mode;
      [[fallthrough]];
    case SESSION_DOWNLOAD_PAGE:
      open(url, g.mode == SESSION_UPDATE_ADDRESS);
      url = nullptr;
      break;
    case SESSION_BROWSER_8:
      break;
    default:
      // The browser's services menu is its start page here.
      open(nullptr);
      break;
  }
  if (url) os_mem_free(url);
  g.keys_forwarded = true;
  return APPL_HANDLED;
}

std::uint16_t forward_plain(std::uint16_t code) {
  ComMgr_HandleMmiEvent(code, UiEventArgs.count, UiEventArgs.arg.data());
  return code;
}

}  // namespace

void browser_session_hooks_set(const BrowserSessionHooks& hooks) { g_hooks = hooks; }

std::uint16_t browser_event_forward(std::uint16_t event, bool keys_allowed) {
  auto& arg = UiEventArgs.arg;
  if (event == UI_KEY_DOWN) {
    if (key_of() == SESSION_KEY_NONE || !keys_allowed) return event;
    if (arg[0] == SESSION_KEY_18) arg[0] = SESSION_KEY_RIGHT;
  }
  const std::uint16_t given = event;
  ComMgr_HandleMmiEvent(given, UiEventArgs.count, arg.data());
  if (event == UI_KEY_DOWN) {
    const std::uintptr_t key = arg[0];
    if (key != SESSION_KEY_END && key != SESSION_KEY_DOWN && key != SESSION_KEY_UP) return UI_EVENT_NONE;
  }
  return event;
}

void wap_screen_take() {
  if (!scr_guard_get()) {
    static const std::uint16_t kEmpty[] = {static_cast<std::uint16_t>(4 | 255 << 8), 0};
    // Whatever the MMI still has to draw (the menu just closed, a note just gone) is drawn
    // now; the objects' windows are drawn over it at the end of the pass.
    win_show(WIN_WAP_SHADOW_ACTION, kEmpty);
    win_layout();
    scr_guard_on();
  }
  object_world_redraw();
}

void wap_screen_release(bool remove_indicator) {
  if (scr_guard_get()) {
    scr_guard_off();
    scr_rect_fill(0, 0, GFX_SCREEN_WIDTH, GFX_SCREEN_HEIGHT, kScreenColour);
    if (WinInstance* w = win_find_any(WIN_WAP_SHADOW_ACTION)) win_destroy(w);
    win_refresh();
  }
  if (remove_indicator) browser_call_indicator_set(&kCallIndicator, 0, kIndicatorRemove);
}

void browser_call_indicator_set(const ScreenRecord* description, ObjWord value, std::uint16_t request) {
  if (request == kIndicatorAdd && g_indicator_shown) return;
  if (request == kIndicatorRemove && !g_indicator_shown) return;
  constexpr std::size_t W = sizeof(ObjWord);
  std::uint8_t* p = ComMgr_AllocMessage(static_cast<std::uint16_t>(MP_REQ_ARGS + 3 * W));
  if (!p) return;
  std::memset(p, 0, MP_REQ_ARGS + 3 * W);
  p[1] = kIndicatorMessage;
  std::memcpy(p + MP_REQ_MESSAGE, &request, 2);
  const ObjWord words[] = {obj_word(description), value, 0};
  std::memcpy(p + MP_REQ_ARGS, words, sizeof words);
  Object* parser = ComMgr_GetObject(MESSAGE_PARSER_RESOURCE);
  if (!parser) {
    ComMgr_FreeMessage(p);
    return;
  }
  Object_Send(parser, CL_SEND_REQ, 0, obj_word(p), 0);
  Object_Send0(parser, CL_RELEASE_REF);
  g_indicator_shown = request == kIndicatorAdd;
}

void browser_call_indicator_sync() {
  browser_call_indicator_set(&kCallIndicator, 0, ui_word(kUiWordCallState) != 0 ? kIndicatorAdd : kIndicatorRemove);
}

void browser_close() {
  to_browser(BROWSER_CLOSE, 0);
  menu_close();
}

void menu_server_open(std::uint16_t menu, std::uint16_t flags) {
  std::uint8_t* p = ComMgr_AllocMessage(6);
  if (!p) return;
  const std::uint8_t bytes[] = {0, kMenuServerOpen, static_cast<std::uint8_t>(menu >> 8), static_cast<std::uint8_t>(menu),
                                static_cast<std::uint8_t>(flags >> 8), static_cast<std::uint8_t>(flags)};
  std::memcpy(p, bytes, sizeof bytes);
  ComMgr_PostToResource(MENU_RESOURCE, nullptr, p);
}

void wap_shadow_paint(std::uint8_t, WinInstance* window, std::uint8_t kind, std::uint8_t) {
  if (kind == WIN_PAINT_DRAW || kind == WIN_PAINT_REDRAW) {
    object_world_redraw();
  } else if (kind == WIN_PAINT_MEASURE && window) {
    // The browser draws the whole window itself: its content is as large as it was made.
    window->content_width = window->width;
    window->content_height = window->height;
  } else if (kind == WIN_PAINT_APPLY_TAGS && window) {
    win_layout_apply(&window->style, window);
  }
}

BrowserSessionView browser_session_view() {
  return {g.mode,          g.dialog_state, g.leave_allowed, g.keys_forwarded, g.query_active, g.query_kind,
          g.start_offer,   g.cod_pending,  g_indicator_shown, g.end_pressed,  g.new_suite_path};
}
void browser_session_dialog_state_set(std::uint8_t state) { g.dialog_state = state; }
std::uint8_t browser_session_dialog_state() { return g.dialog_state; }
std::uint8_t session_menu_suppress() { return g.menu_suppress; }
Ucs2Char* browser_session_input_text() { return g.dialog_request ? g.dialog_request->buffer : nullptr; }

std::string browser_new_suite_path(const std::u16string& name, int category) {
  if (name.empty() || name.find(u"..") != std::u16string::npos || !suite_name_valid(name)) return {};
  const std::u16string path = suite_file_path(name, 1, category);
  const std::u16string root = std::u16string(suite_root_of(category)) + u"/";
  if (path.empty() || path.compare(0, root.size(), root) != 0) return {};
  std::string out;
  for (char16_t c : path) {
    if (c > 0xFF) return {};  // the Java application takes an 8-bit path
    out.push_back(static_cast<char>(c));
  }
  return out;
}

std::uint16_t browser_session_handler(std::uint16_t code) {
  auto& arg = UiEventArgs.arg;
  switch (code) {
    case APPL_ENTER:
      return enter();
    case APPL_REENTER:
      // A page opened while the browser is shown: only a start with an address opens one.
      if (UiEventArgs.count >= 3 && (arg[1] == SESSION_ADDRESS || arg[1] == SESSION_UPDATE_ADDRESS ||
                                     arg[1] == SESSION_DOWNLOAD_PAGE))
        open(reinterpret_cast<std::uint16_t*>(arg[2]), arg[1] == SESSION_UPDATE_ADDRESS);
      return APPL_HANDLED;
    case APPL_LEAVE_REQ:
      return leave_request();
    case 1506:
      // Passed on: the power-up round goes on only when router A sees it.
      g.mode = SESSION_PLAIN;
      return code;
    case APPL_RESUME:
      return resume();
    case APPL_BACK:
      ui_word(kUiWordBrowserShown) = 0;
      wap_screen_release(true);
      return APPL_CLOSE_BACKSTEP;
    case 2921:
      if (!g.sim_started) return UI_EVENT_NONE;
      g.sim_started = false;
      [[fallthrough]];
    case APPL_CONSUMED:
      if (!browser_has_page()) {
        menu_close();
        to_browser(BROWSER_CLOSE, 0);
      } else {
        ui_word(kUiWordBrowserShown) = 1;
        wap_screen_take();
      }
      return UI_EVENT_NONE;
    case UI_KEY_DOWN:
      return key_down(code);
    case 202:
    case UI_EVENT_NONE:
    case 891:
      return UI_EVENT_NONE;
    case kEventNote:
      if (scr_guard_get()) g.note_over_card = true;
      wap_screen_release(false);
      return code;
    case kNoteClosed:
      g.note_over_card = false;
      ComMgr_HandleMmiEvent(code, UiEventArgs.count, arg.data());
      wap_screen_take();
      return code;
    case kNoteTimeout:
      // Without the screen back the browser's windows would stay undrawn under the MMI's for
      // good; a note over anything else (a question, the editor) leaves that alone.
      code = browser_event_forward(code, g.keys_forwarded);
      if (std::exchange(g.note_over_card, false)) wap_screen_take();
      return code;
    case 870:
    case 871:
    case 890:
      return g.query_active && g.query_kind != 6 ? UI_EVENT_NONE : browser_event_forward(code, g.keys_forwarded);
    case 882:
      raise(UI_KEY_DOWN, 1, SESSION_KEY_END);
      return UI_EVENT_NONE;
    case 1411:
      wap_screen_release(false);
      viewer_show(g.conflict_text);
      return UI_EVENT_NONE;
    case kViewerBack:
      // The viewer's right softkey: the list seen, the question ends as declined.
      if (g.query_active && g.query_kind == 6) {
        question_decline();
        return UI_EVENT_NONE;
      }
      if (g_viewing) {
        viewer_close();
        wap_screen_take();
        return UI_EVENT_NONE;
      }
      return browser_event_forward(code, g.keys_forwarded);
    case SESSION_EVENT_INPUT_REQUEST:
      return input_request();
    case BROWSER_SESSION_CLOSING:
      g.keys_forwarded = false;
      return UI_EVENT_NONE;
    case BROWSER_SESSION_EXIT:
      EsimTrace("BrowserSession: the browser ended");
      g.leave_allowed = true;
      raise(APPL_LEAVE_REQ);
      return UI_EVENT_NONE;
    case SESSION_EVENT_DIGIT_END:
      if (!g.key_char) {
        raise(APPL_BACK);
      } else {
        idle_digits.fill(0);
        idle_digits[0] = g.key_char;
        g.leave_allowed = true;
        raise(APPL_LEAVE_REQ);
      }
      return UI_EVENT_NONE;
    case SESSION_EVENT_PICTURE_SAVE: {
      // The event carries the picture alone; its header tells its length.
      auto* picture = reinterpret_cast<std::uint8_t*>(arg[0]);
      if (!picture) return UI_EVENT_NONE;
      const std::size_t length = picture_total_size(picture);
      if (length <= PICTURE_HEADER_SIZE || PICTURE_SLOT_RECORD_HEADER + length > PICTURE_SLOT_RECORD_MAX) {
        os_mem_free(picture);
        return UI_EVENT_NONE;
      }
      // Kept a copy for the slot chooser in case all slots are used.
      picture_free();
      g.picture = static_cast<std::uint8_t*>(os_mem_alloc(length));
      if (g.picture) std::memcpy(g.picture, picture, length);
      g.picture_length = g.picture ? length : 0;
      if (picture_slot_save(picture, length, -1, PICTURE_SLOT_VALUE)) picture_free();
      return UI_EVENT_NONE;
    }
    case SESSION_EVENT_SLOT_CHOSEN:
      if (static_cast<std::intptr_t>(arg[0]) != -1 && g.picture) {
        picture_slot_save(std::exchange(g.picture, nullptr), g.picture_length, static_cast<int>(arg[0]),
                          PICTURE_SLOT_VALUE);
        g.picture_length = 0;
      } else {
        wap_screen_take();
        picture_free();
      }
      return UI_EVENT_NONE;
    case SESSION_EVENT_INSTALLER_DONE:
      if (arg[0] == 0) {
        g.start_offer = false;
        suite_path_free();
        if (UiEventArgs.count >= 2 && arg[1] != 0) {
          const Ucs2Char* t = static_cast<const Ucs2Char*>(text_resolve_checked(text_ref(static_cast<std::uint16_t>(arg[1])), true));
          suite_options_note_set(text_of(t));
        }
      } else {
        g.start_offer = true;
      }
      browser_close();
      return UI_EVENT_NONE;
    case SESSION_EVENT_INSTALLER_QUESTION:
      question_open(arg[0], UiEventArgs.count >= 2 ? arg[1] : 0, UiEventArgs.count >= 3 ? arg[2] : 0);
      return UI_EVENT_NONE;
    case 2606:
      if (UiEventArgs.count >= 1 && arg[0] != 0) wap_screen_release(false);
      return browser_event_forward(code, g.keys_forwarded);
    case 2760:
    case 5320:
    case 5321:
      browser_call_indicator_sync();
      return code;
    case 2624:
      // The last call has gone. A call's end reaches the session as 2760 before the call list
      // clears the call state, so that sync still saw the call; this one removes the indicator.
      browser_call_indicator_sync();
      return browser_event_forward(code, g.keys_forwarded);
    case 2920:
      g.mode = SESSION_PLAIN;
      g.sim_started = true;
      wap_screen_release(false);
      if (g_hooks.simtk_start) {
        if (arg[0] == 0x21) g_hooks.simtk_start(72, arg[1], 0);
        else if (arg[0] == 0x23) g_hooks.simtk_start(74, arg[1], arg[2]);
        else if (arg[0] == 0x24) g_hooks.simtk_start(70, arg[1], 0);
      }
      return UI_EVENT_NONE;
    case 3025: case 3026: case 3027: case 3028: case 3029:
      return forward_plain(code);
    case 4423:
      wap_screen_release(false);
      g.challenge_query = true;
      if (g_hooks.challenge_open) g_hooks.challenge_open();
      return UI_EVENT_NONE;
    case 5000:
      if (!browser_has_page()) {
        g.key_char = 0;
        const std::uintptr_t end_key[3] = {SESSION_KEY_END, 0, 0};
        ComMgr_HandleMmiEvent(UI_KEY_DOWN, 1, end_key);
      }
      wap_screen_release(false);
      return code;
    case UI_SEND_SETTINGS:
    case UI_SEND_BOOKMARK:
      // The message editor takes the document over; without it the event goes on as before.
      if (!g_hooks.send_start) return browser_event_forward(code, g.keys_forwarded);
      wap_screen_release(false);
      if (!g_hooks.send_start(code == UI_SEND_SETTINGS, reinterpret_cast<std::uint8_t*>(arg[0]),
                              static_cast<std::uint16_t>(arg[1]))) {
        // Not started (the SMS client busy, no memory): the document is gone, and the sender
        // hears of the failure at once, or it would wait for good.
        if (code == UI_SEND_SETTINGS) {
          if (Object* s = object(SETTINGSENDER_ID)) Object_Send1(s, SETTINGSENDER_RESULT, 1);
        } else if (Object* b = object(BOOKMARKS_OBJECT_ID)) {
          Object_Send1(b, BOOKMARKS_SEND_DONE, 1);
        }
        wap_screen_take();
        return UI_EVENT_NONE;
      }
      g.mode = code == UI_SEND_SETTINGS ? SESSION_SETTINGS_SENDING : SESSION_BOOKMARK_SENDING;
      g.sender_ended = false;
      return UI_EVENT_NONE;
    case 5262:
      if (g.mode == SESSION_MODE_2 || g.mode == SESSION_BROWSER_4 || (g.mode == SESSION_BROWSER_7 && g.substate == 2))
        raise(APPL_BACK);
      return UI_EVENT_NONE;
    case 5263:
      g.mode = SESSION_BROWSER_4;
      return UI_EVENT_NONE;
    case 5264:
      g.mode = SESSION_BROWSER_5;
      return browser_event_forward(code, g.keys_forwarded);
    case 5265:
      if (g.mode != SESSION_BROWSER_8) g.mode = SESSION_BROWSER_7;
      return browser_event_forward(code, g.keys_forwarded);
    case 5266:
      if (g.mode == SESSION_BROWSER_8) raise(BROWSER_SESSION_EXIT);
      return browser_event_forward(code, g.keys_forwarded);
    case 5270: {
      auto* record = reinterpret_cast<void**>(arg[1]);
      if (record) {
        if (record[0]) os_mem_free(record[0]);
        os_mem_free(record);
      }
      idle_digits[0] = 0;
      return UI_EVENT_NONE;
    }
    case 5271:
      open(reinterpret_cast<std::uint16_t*>(arg[0]));
      return UI_EVENT_NONE;
    case SESSION_EVENT_CONTENT_DONE:
      content_done();
      return UI_EVENT_NONE;
    case 6101:
      wap_screen_release(false);
      start(APPL_VIEW_TONE, 2, 2, arg[0]);
      return UI_EVENT_NONE;
    case 6102:
    case 6103:
      wap_screen_release(false);
      start(APPL_VIEW_PICTURE, 2, 2, arg[0]);
      return UI_EVENT_NONE;
    case 6104:
      wap_screen_release(false);
      start(APPL_VIEW_SAVER_3D, 2, 2, arg[0]);
      return UI_EVENT_NONE;
    case 6105:
    case 6106:
    case 6107: {
      auto* record = reinterpret_cast<DownloadRecord*>(arg[0]);
      if (record) download_record_free(&record);
      wap_screen_release(false);
      note(kNoteKindInfo, text_ref(kTextUnsupported));
      return UI_EVENT_NONE;
    }
    case 6108:
      wap_screen_release(false);
      start(APPL_VIEW_GAME_DATA, 2, 2, arg[0]);
      return UI_EVENT_NONE;
    case 6109:
      wap_screen_release(false);
      start(APPL_VIEW_LOGO, 2, 2, arg[0]);
      return UI_EVENT_NONE;
    case kEventPictureMessage:
      wap_screen_release(false);
      start(APPL_VIEW_PICTURE_MESSAGE, 2, 2, arg[0]);
      return UI_EVENT_NONE;
    case SESSION_EVENT_COD:
      g.mode = SESSION_UPDATE_ADDRESS;
      wap_screen_release(false);
      start(APPL_DOWNLOAD_SCREEN, 2, 2, arg[0]);
      g.cod_pending = true;
      return UI_EVENT_NONE;
    case SESSION_EVENT_EDITOR_LEFT:
      if (g.dialog_state == SESSION_DIALOG_CANCELLED && g.dialog_request) {
        dialog_restore();
        dialog_answer(SESSION_INPUT_EDITOR_LEFT);
        wap_screen_take();
      }
      raise(UI_KEY_DOWN, 1, SESSION_KEY_END);
      return UI_EVENT_NONE;
    case SESSION_EVENT_EDITOR_DONE:
      // The message sender raises this whenever it is asked to leave, and the application
      // manager asks that of it also when it goes back after sending. Only a sender that was
      // left on the way to somewhere else (the end key, a call) takes the browser with it.
      g.dialog_state = SESSION_DIALOG_NONE;
      wap_screen_take();
      if (!std::exchange(g.sender_ended, false)) raise(UI_KEY_DOWN, 1, SESSION_KEY_END);
      return UI_EVENT_NONE;
    case kPhoneUp:
      ComMgr_HandleMmiEvent(code, UiEventArgs.count, arg.data());
      if (g_waiting.page) {
        const Waiting w = std::exchange(g_waiting, {});
        open(w.url, w.fresh);
      }
      return code;
    default:
      return browser_event_forward(code, g.keys_forwarded);
  }
}

void browser_session_install() {
  appl_handler_set(BROWSER_SESSION_APPL, browser_session_handler);
  WinPainterTable[WAP_SHADOW_PAINTER] = wap_shadow_paint;
}

void browser_session_reset() {
  picture_free();
  suite_path_free();
  g_viewer_text.clear();
  g_viewing = false;
  const Session fresh;
  g = fresh;
  g_indicator_shown = false;
  if (g_waiting.page) os_mem_free(g_waiting.url);
  g_waiting = {};
  g_hooks = {};
}
