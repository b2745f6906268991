/*
 * Runs the browser's settings screens as a state machine over the connection sets. show() builds
 * the screen of the current state and hands it to the dialog object; the result returns through
 * on_dialog() to answer(), which makes one transition and calls show() again. on_open() starts the
 * editing path, on_received() and received_key() the path for settings that arrived in a message.
 * Both paths call browser_set_lock() at their start and unlock in leave() or received_end(). The
 * dialog is given pointers into the single BrowserSett object, so a screen's records must stay
 * unchanged while it is up.
 */
#include "browser/settings/browser_sett.h"

#include <cstring>

#include "browser/app/browser_messages.h"
#include "browser/app/browser_neighbours.h"
#include "browser/app/menu_if.h"
#include "browser/settings/setting_sender.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/text_format.h"
#include "platform/lib/text_id.h"
#include "platform/objects/com_mgr.h"
#include "port/byte_order.h"
#include "wap/primitives/wsp_primitives.h"

namespace {

// ST_CLOSED doubles as the test for "nothing is going on" in on_open() and on_received(). The
// ST_RX states belong to received settings and end in ST_RX_END, the others end in one of the
// three ST_LEAVE states.
enum : std::uint8_t {
  ST_CLOSED = 0,
  ST_NOT_READY = 1,
  ST_MAIN = 2,
  ST_SETS = 3,
  ST_SET_MENU = 4,
  ST_ACTIVATED = 5,
  ST_RENAME = 6,
  ST_SEND = 7,
  ST_ITEMS = 8,
  ST_EDIT = 9,
  ST_PASSWORD_NEW = 13,
  ST_PASSWORD_AGAIN = 14,
  ST_PASSWORD_DIFFER = 15,
  ST_PASSWORD_CHANGED = 16,
  ST_LEAVE = 17,
  ST_LEAVE_CLOSE_MENU = 18,
  ST_LEAVE_RETURN = 19,
  ST_RX_START = 20,
  ST_RX_MENU = 21,
  ST_RX_DETAILS = 22,
  ST_RX_SAVED = 23,
  ST_RX_CHOOSE = 24,
  ST_RX_NONE_FREE = 25,
  ST_RX_REPLACE = 26,
  ST_RX_REPLACED = 27,
  ST_RX_DISCARD = 28,
  ST_RX_END = 29,
  ST_RX_SAVE_PICK = 30,  // passes at once: a free set or the question
};

// Texts.
constexpr std::uint16_t T_OK = 1516, T_BACK = 1476, T_TITLE = 840, T_SETS = 930, T_ACTIVE_SET = 1830,
                        T_APPEARANCE = 1937, T_SECURITY = 1829, T_INBOX = 1862, T_ACTIVATE = 1896, T_EDIT = 1898,
                        T_RENAME = 1899, T_SEND = 1900, T_ACTIVATED = 1904, T_RENAME_TITLE = 1894,
                        T_UNNAMED = 1906, T_NOT_READY = 1893, T_NEW_PASSWORD = 1849, T_PASSWORD_AGAIN = 1853,
                        T_PASSWORDS_DIFFER = 1848, T_PASSWORD_CHANGED = 1847, T_MENU_RETURN = 731;
constexpr std::uint16_t T_RX_DETAILS = 1845, T_RX_SAVE = 1843, T_RX_DISCARD = 1897, T_RX_SHORT_LEFT = 1514,
                        T_RX_NAME = 1905, T_RX_TITLE = 1939, T_RX_SAVED = 1903, T_RX_REPLACE_TITLE = 931,
                        T_RX_NONE_FREE = 1962, T_RX_REPLACE = 1901, T_RX_REPLACED = 1902, T_RX_DISCARD_Q = 1766,
                        T_RX_DISCARDED = 1933, T_QUESTION_YES = 1505, T_UNKNOWN_SENDER = 1918;
constexpr std::uint16_t kRxMenuKey = 0x4E03, kRxSaveKey = 0x4E04, kRxDiscardKey = 0x4E0A;
// No length goes with either list: the 0 ends the keys and the null pointer ends the filters. A
// new key goes before the 0.
const std::uint16_t kKeys[] = {COMMGR_KEY_LIST, kRxMenuKey, kRxSaveKey, kRxDiscardKey, 0};
const std::uint16_t* const kFilters[] = {kKeys, nullptr};
constexpr std::uint16_t kEntryModeReturn = 4160;
constexpr std::uint16_t kRenameMode = 0x21;
constexpr std::uint16_t kSetListFlags = 0x10;
// Marks a value that has no text record behind it. store_text_item() writes nothing for such a
// value.
constexpr std::uint16_t kNoText = 0xFFFF;
constexpr Ucs2Char kNameMark = 0xFF04;  // a leading mark some names carry; not edited

// Main-menu and set-menu values.
enum : std::uint16_t { MAIN_SETS = 0, MAIN_APPEARANCE = 1, MAIN_SECURITY = 4, MAIN_INBOX = 5 };
// These are the values carried by the menu rows, not row positions. A locked set has no Edit and
// Rename rows, yet its Send row still answers 3.
enum : std::uint16_t { SET_ACTIVATE = 0, SET_EDIT = 1, SET_RENAME = 2, SET_SEND = 3 };

// The editors' kinds and the items.
enum class Kind : std::uint8_t { kText, kList, kPhone, kIp, kPassword };
struct Option {
  std::uint16_t text;
  std::uint8_t value;
};
// Size of the option array in every item. An item with a third option needs this raised.
constexpr std::size_t kMaxOptions = 2;
// label stands in the item menu and title over the editor. max counts characters and is 0 for
// lists. data_call_only hides the item unless the profile's bearer is the data call, and options
// says how many entries of option are filled.
struct Item {
  std::uint16_t label, title;
  Kind kind;
  std::uint16_t max;
  bool data_call_only;
  std::uint8_t options;
  std::array<Option, kMaxOptions> option;
};
// Each number is an index into both kItems and BrowserSett::values, and also the value of the
// item's menu row. The order here and the order of the table must change together.
enum : std::uint8_t {
  IT_HOME = 0,
  IT_MODE = 1,
  IT_SECURITY = 2,
  IT_BEARER = 3,
  IT_DIAL = 4,
  IT_IP = 5,
  IT_AUTH = 6,
  IT_CALL_TYPE = 7,
  IT_USER = 8,
  IT_PASSWORD = 9,
};
// Options are matched by value, not by position: the security item lists 1 before 0. The bearer
// item offers the data call only, so a profile with another bearer shows an empty right column.
constexpr std::array<Item, BROWSERSETT_ITEMS> kItems = {{
    {1815, 1814, Kind::kText, BROWSER_SET_HOME_MAX, false, 0, {}},
    {1892, 1765, Kind::kList, 0, false, 2, {{{1890, 0}, {1891, 1}}}},
    {1761, 929, Kind::kList, 0, false, 2, {{{1763, 1}, {1762, 0}}}},
    {1700, 1697, Kind::kList, 0, false, 1, {{{1698, 1}}}},
    {1777, 1776, Kind::kPhone, BROWSER_SET_DIAL_MAX, true, 0, {}},
    {1818, 1817, Kind::kIp, BROWSER_SET_IP_MAX, true, 0, {}},
    {1696, 1693, Kind::kList, 0, true, 2, {{{1695, 0}, {1694, 1}}}},
    {1769, 1775, Kind::kList, 0, true, 2, {{{1767, 0}, {1768, 1}}}},
    {1912, 1911, Kind::kText, BROWSER_SET_USER_MAX, true, 0, {}},
    {1852, 1851, Kind::kPassword, BROWSER_SET_PASSWORD_MAX, true, 0, {}},
}};

// The numbers are the input modes put into the text record for the dialog. Lists do not use them,
// and ask_password() passes the password mode 3 directly.
std::uint16_t editor_mode(Kind k) {
  switch (k) {
    case Kind::kPhone: return 0;
    case Kind::kPassword: return 3;
    case Kind::kIp: return 4;
    default: return 1;
  }
}

BrowserSett g_sett;
// Asked once, in browser_sett_create(), so it has to be installed before that. With none installed
// no set is locked.
std::uint8_t (*g_locked_reader)() = nullptr;
void (*g_received_notify)() = nullptr;

// The cast needs app.cl.head to lie at the very start of BrowserSett. me() is the way back.
BrowserSett* self_of(Object* o) { return reinterpret_cast<BrowserSett*>(o); }
Object* me(BrowserSett* s) { return &s->app.cl.head; }
ObjWord ref(std::uint16_t id) { return obj_word(text_ref(id)); }

// An inline reference holding at most the buffer's characters of the text.
ObjWord inline_ref(BrowserSettRef& r, const Ucs2Char* text) {
  return obj_word(text_inline_write(r.data(), r.size(), text));
}

// Allocates room for max characters and the terminator however short the text is, because the
// dialog edits the copy in place. A null text gives an empty copy, a longer one is cut at max. The
// caller frees it.
Ucs2Char* copy_text(const Ucs2Char* t, std::size_t max) {
  auto* c = static_cast<Ucs2Char*>(os_mem_alloc((max + 1) * sizeof(Ucs2Char)));
  std::size_t n = t ? ucs2_strlen(t) : 0;
  if (n > max) n = max;
  if (n) std::memcpy(c, t, n * sizeof(Ucs2Char));
  c[n] = 0;
  return c;
}

// Drops both password entries as well as an ordinary edit. The pointers are cleared because later
// screens free whatever s->edit still holds.
void free_edit(BrowserSett* s) {
  os_mem_free(s->edit);
  s->edit = nullptr;
  os_mem_free(s->first_password);
  s->first_password = nullptr;
}

// Resets text_id along with the text, so that a value whose next read fails cannot be stored under
// the id of the set shown before.
void free_values(BrowserSett* s) {
  for (BrowserSettValue& v : s->values) {
    os_mem_free(v.text);
    v = {nullptr, kNoText, 0};
  }
}

Object* dialog() { return ComMgr_ObjectById(DIALOG_OBJECT_ID); }

// Passes this object as the one to answer and the address of the record. The record must be a
// field of s, not a local, since the answer arrives after this call and answer() reads the
// selection out of the record.
void ask(BrowserSett* s, std::uint32_t message, const void* record) {
  if (Object* d = dialog()) {
    Object_Send2(d, message, obj_word(me(s)), obj_word(record));
  } else {
    // Without the dialog service the application cannot be shown: it closes.
    s->state = ST_LEAVE;
  }
}

// The name of set n: its text, or text 1906 with the number when it is empty.
void set_name_ref(BrowserSettRef& r, std::uint8_t set) {
  ConnectionSetRecord rec;
  Ucs2Char* name = nullptr;
  if (browser_set_read(&rec, set) == PMM_OK) browser_set_text_read(&name, rec.name_id);
  if (name && name[0]) {
    inline_ref(r, name);
  } else {
    // Sets count from 1 on the screen: set 2 without a name is shown with the number 3.
    const std::uint8_t* t = text_format(text_ref(T_UNNAMED), {set + 1});
    inline_ref(r, t ? text_format_result() : nullptr);
  }
  // Can be freed here because inline_ref() has written the characters into the reference's own
  // buffer.
  os_mem_free(name);
}

// Fills s->name, which the set menu, the activation note, the rename editor and the item menu use
// without reading it again. ST_SET_MENU must therefore come before them. A failed read leaves the
// name empty.
void load_name(BrowserSett* s) {
  s->name.fill(0);
  ConnectionSetRecord rec;
  Ucs2Char* name = nullptr;
  if (browser_set_read(&rec, s->current_set) == PMM_OK) browser_set_text_read(&name, rec.name_id);
  if (name) ucs2_strncpy(s->name.data(), name, BROWSER_SET_NAME_MAX);
  s->name[BROWSER_SET_NAME_MAX] = 0;
  os_mem_free(name);
}

// The locked sets are the first ones: with locked_sets at 2, sets 0 and 1 cannot be edited,
// renamed or picked for replacing.
bool locked(const BrowserSett* s, std::uint8_t set) { return set < s->locked_sets; }

// Marks the current set saved: the index's changed flag and the set's defined flag.
void mark_changed(BrowserSett* s) {
  BrowserSetIndex index;
  // Writes only when the flag is not 1 yet, which spares persistent memory a write on every later
  // edit. The same holds for the defined flag below.
  if (browser_set_index_read(&index) == PMM_OK && index.changed != 1) {
    index.changed = 1;
    browser_set_index_write(index);
  }
  ConnectionSetRecord rec;
  if (browser_set_read(&rec, s->current_set) == PMM_OK && rec.defined != 1) {
    rec.defined = 1;
    browser_set_write(rec, s->current_set);
  }
}

// Only notes that the active set was edited. leave() acts on the flag, so several edits lead to a
// single restart of the WSP layer.
void check_active(BrowserSett* s) {
  std::uint8_t active = 0;
  if (browser_set_active_get(&active) == PMM_OK && active == s->current_set) s->active_edited = 1;
}

// Choosing the set that is active already writes no new index and asks for no restart. The flag is
// set only after a successful write, so a failed one does not restart the stack for nothing.
// mark_changed() reads the index afresh, after this write, and so keeps the new active number.
void activate(BrowserSett* s) {
  BrowserSetIndex index;
  if (browser_set_index_read(&index) == PMM_OK && index.active != s->current_set) {
    index.active = s->current_set;
    if (browser_set_index_write(index) == PMM_OK) s->active_changed = 1;
  }
  mark_changed(s);
}

// The values of the current set's items, read afresh.
void load_values(BrowserSett* s) {
  free_values(s);
  ConnectionSetRecord rec;
  BearerRecord bearer;
  CsdSettings csd;
  const bool have_set = browser_set_read(&rec, s->current_set) == PMM_OK;
  // Profile 0 belongs to the connectionless mode and profile 1 to the other, so editing the mode
  // changes which bearer and data-call values the items show. A set that cannot be read counts as
  // mode 0.
  s->profile = have_set && rec.session_mode ? 1 : 0;
  const bool have_bearer = browser_set_bearer_read(&bearer, s->current_set, s->profile) == PMM_OK;
  // An unreadable bearer becomes 0, which hides the data-call items from the menu.
  s->bearer_type = have_bearer ? bearer.bearer_type : 0;
  const bool have_csd = browser_set_csd_read(&csd, s->current_set, s->profile) == PMM_OK;
  // Keeps the record id next to the text, so an edit goes back into the same record. When ok is
  // false the value stays as free_values() left it, with no text and kNoText.
  auto text = [&](std::uint8_t item, bool ok, std::uint16_t id) {
    if (!ok) return;
    browser_set_text_read(&s->values[item].text, id);
    s->values[item].text_id = id;
  };
  text(IT_HOME, have_set, rec.home_page_id);
  s->values[IT_MODE].value = have_set ? rec.session_mode : 0;
  s->values[IT_SECURITY].value = have_set ? rec.security : 0;
  s->values[IT_BEARER].value = s->bearer_type;
  if (s->bearer_type == BROWSER_BEARER_CSD && have_csd) {
    text(IT_DIAL, true, csd.dial_id);
    text(IT_IP, true, csd.ip_id);
    text(IT_USER, true, csd.user_id);
    text(IT_PASSWORD, true, csd.password_id);
    s->values[IT_AUTH].value = csd.authentication;
    s->values[IT_CALL_TYPE].value = csd.call_type;
  }
}

// Answers null when the stored value is not on offer, for instance a USSD bearer. The menu then
// leaves the right column empty.
const Option* option_of(const Item& it, std::uint8_t value) {
  for (std::uint8_t i = 0; i < it.options; ++i)
    if (it.option[i].value == value) return &it.option[i];
  return nullptr;
}

// n counts the rows shown and i the items, and they part as soon as an item is skipped. Each row
// carries i as its value, so the dialog's selection names the item whatever its row. A password
// gets no right column, so it is never displayed.
void build_item_menu(BrowserSett* s) {
  std::size_t n = 0;
  for (std::uint8_t i = 0; i < BROWSERSETT_ITEMS; ++i) {
    const Item& it = kItems[i];
    if (it.data_call_only && s->bearer_type != BROWSER_BEARER_CSD) continue;
    ObjWord right = 0;
    if (it.kind == Kind::kList) {
      const Option* o = option_of(it, s->values[i].value);
      right = o ? ref(o->text) : 0;
    } else if (it.kind != Kind::kPassword) {
      right = inline_ref(s->refs[n], s->values[i].text);
    }
    s->two_items[n++] = {ref(it.label), right, 0, i, 0};
  }
  // The empty entry ends the list, as no count is passed to the dialog.
  s->two_items[n] = {};
}

// The editors: a list item picks an option, the others edit a copy of their text.
void show_edit(BrowserSett* s) {
  const Item& it = kItems[s->item];
  if (it.kind == Kind::kList) {
    for (std::uint8_t i = 0; i < it.options; ++i) s->list_items[i] = {ref(it.option[i].text), it.option[i].value, 0};
    s->list_items[it.options] = {};
    s->list = {ref(T_OK), ref(T_BACK), ref(it.title), s->list_items.data(), s->values[s->item].value, 0};
    ask(s, DIALOG_LIST, &s->list);
    return;
  }
  os_mem_free(s->edit);
  std::uint16_t max = it.max;
  if (s->item == IT_HOME) {
    // Room for the "http://" that storing puts in front of a page without it.
    static const Ucs2Char kHttp[] = {'h', 't', 't', 'p', ':', '/', '/', 0};
    // 93 characters and the seven of the prefix fill the 100 that the record can hold.
    if (!s->values[IT_HOME].text || !ucs2_strstr(s->values[IT_HOME].text, kHttp)) max = BROWSER_SET_HOME_MAX - 7;
  }
  // The buffer is sized by the item's full limit, then the text is cut to the limit of this input.
  // A page of 98 characters without the prefix opens with its first 93.
  s->edit = copy_text(s->values[s->item].text, it.max);
  if (ucs2_strlen(s->edit) > max) s->edit[max] = 0;
  s->text = {0, 0, ref(it.title), s->edit, 0, max, editor_mode(it.kind), 0};
  // Sent before the input itself, so that the option is in place when the dialog opens the text.
  if (s->item == IT_HOME || s->item == IT_USER)
    if (Object* d = dialog()) Object_Send1(d, DIALOG_SET_COUNTER_OPTION, 1);
  ask(s, DIALOG_TEXT_INPUT, &s->text);
}

// Starts with an empty buffer, so the old password is not put on the screen. It frees s->edit, so
// a caller that still needs the previous entry must move it away first.
void ask_password(BrowserSett* s, std::uint16_t title) {
  os_mem_free(s->edit);
  s->edit = copy_text(nullptr, BROWSER_SET_PASSWORD_MAX);
  s->text = {0, 0, ref(title), s->edit, 0, BROWSER_SET_PASSWORD_MAX, 3, 0};
  ask(s, DIALOG_TEXT_INPUT, &s->text);
}

// Builds six bytes: 0, the message number, text 731 and the second number, both high byte first.
// 731 goes out as 0x02 0xDB. Without memory no message is sent and the caller simply goes on.
void menu_return(std::uint16_t second) {
  std::uint8_t* m = ComMgr_AllocMessage(6);
  if (!m) return;
  std::memset(m, 0, 6);
  m[1] = BROWSERSETT_MENU_RETURN;
  store_be16(m + 2, T_MENU_RETURN);
  store_be16(m + 4, second);
  ComMgr_PostToResource(BROWSERSETT_MENU_RESOURCE, &g_sett.app.cl.head, m);
}

void wsp_restart(BrowserSett* s) {
  // The pointer was looked up at creation; if it was null then, the object is looked for again
  // here.
  Object* wsp = s->wsp ? s->wsp : ComMgr_ObjectById(BROWSERSETT_WSP_OBJECT_ID);
  if (!wsp) return;
  WSPInitReq r{};
  r.flags = BROWSERSETT_INIT_FLAGS;
  std::uint8_t* p = WSPInitReq::PACK(WSP_INIT_REQ, &r);
  if (!p) return;
  // Cleared only once there is a packed message, otherwise a failed pack would leave the settings
  // on the not-ready note. It comes before the send, so a ready message handled during that call
  // would still count. on_recv() sets it again.
  s->ready = 0;
  Object_Send(wsp, CL_SEND_REQ, obj_word(me(s)), obj_word(p), 0);
}

// Ends the editing path: restarts the WSP layer if the active set was changed or edited, frees the
// buffers and releases the lock. entry_mode is left alone because the next on_open() looks at it.
void leave(BrowserSett* s) {
  if (s->active_changed || s->active_edited) wsp_restart(s);
  s->active_changed = s->active_edited = 0;
  free_values(s);
  free_edit(s);
  browser_set_unlock();
  s->state = ST_CLOSED;
}

// Each byte becomes one character of the same value. The unsigned cast matters from 0x80 on: a
// signed char of 0xE9 would otherwise widen to 0xFFE9. Null gives an empty string, and the caller
// frees the result.
Ucs2Char* widen(const char* t, std::size_t max) {
  auto* w = static_cast<Ucs2Char*>(os_mem_alloc((max + 1) * sizeof(Ucs2Char)));
  std::size_t n = 0;
  for (; t && t[n] && n < max; ++n) w[n] = static_cast<unsigned char>(t[n]);
  w[n] = 0;
  return w;
}

// Answers the first name with a text, or "" when there is none or no list. The pointer belongs to
// the list or is a literal, so it must not be freed.
const char* received_name(const ReceivedSettings* r) {
  for (std::uint8_t i = 0; r && i < r->count; ++i)
    if (r->items[i].type == RECEIVED_NAME && r->items[i].text) return r->items[i].text;
  return "";
}

// Writes the received settings into a set; the WSP layer starts over with them.
void received_save(BrowserSett* s, std::uint8_t set) {
  if (!s->received) return;
  // The defaults only borrow their strings from s->received. The list therefore has to stay
  // allocated until browser_set_write_set() is done, and received_end() frees it later.
  ConnectionSetDefaults d = received_settings_convert(*s->received);
  if (browser_set_write_set(set, d) == PMM_OK) {
    std::uint8_t active = 0;
    if (browser_set_active_get(&active) == PMM_OK && active == set) s->active_edited = 1;
  }
  wsp_restart(s);
}

// The first set that holds no settings, or 0xFF.
std::uint8_t free_set() {
  // A set counts as free only when its record can be read and its defined flag is 0; an unreadable
  // one is passed over. 0xFF cannot be mistaken for a set, as they end at 4.
  for (std::uint8_t i = 0; i < BROWSER_SET_COUNT; ++i) {
    ConnectionSetRecord rec;
    if (browser_set_read(&rec, i) == PMM_OK && rec.defined == 0) return i;
  }
  return 0xFF;
}

void question(BrowserSett* s, std::uint16_t text) {
  s->question = {ref(T_QUESTION_YES), ref(T_BACK), ref(text)};
  ask(s, DIALOG_QUESTION, &s->question);
}

// Ends the received path. Clearing s->received and the state lets on_received() accept the next
// list. The event goes out last, when the lock is free and the state is closed already.
void received_end(BrowserSett* s) {
  received_settings_free(s->received);
  s->received = nullptr;
  browser_set_unlock();
  s->state = ST_CLOSED;
  if (browser_neighbours().ui_event_post) browser_neighbours().ui_event_post(BROWSERSETT_UI_DONE);
}

// Shows the current state; the leaving states run through at once.
void show(BrowserSett* s) {
  switch (s->state) {
    case ST_NOT_READY:
      s->note = {ref(T_NOT_READY), 0};
      ask(s, DIALOG_NOTE, &s->note);
      break;
    case ST_MAIN: {
      std::uint8_t active = 0;
      // An index that cannot be read shows the name of set 0 and does not stop the screen.
      if (browser_set_active_get(&active) != PMM_OK) active = 0;
      set_name_ref(s->refs[0], active);
      s->two_items[0] = {ref(T_ACTIVE_SET), obj_word(s->refs[0].data()), 0, MAIN_SETS, 0};
      s->two_items[1] = {ref(T_APPEARANCE), 0, 0, MAIN_APPEARANCE, 0};
      s->two_items[2] = {ref(T_SECURITY), 0, 0, MAIN_SECURITY, 0};
      s->two_items[3] = {ref(T_INBOX), 0, 0, MAIN_INBOX, 0};
      s->two_items[4] = {};
      s->two = {ref(T_OK), ref(T_BACK), ref(T_TITLE), s->two_items.data(), s->highlight};
      ask(s, DIALOG_TWO_COLUMN_LIST, &s->two);
      break;
    }
    case ST_SETS:
      for (std::uint8_t i = 0; i < BROWSER_SET_COUNT; ++i) {
        set_name_ref(s->refs[i], i);
        // Each name needs a buffer of its own, because the list items point into refs while the
        // dialog is showing them.
        s->list_items[i] = {obj_word(s->refs[i].data()), i, 0};
      }
      s->list_items[BROWSER_SET_COUNT] = {};
      s->list = {ref(T_OK), ref(T_BACK), ref(T_SETS), s->list_items.data(), s->current_set, kSetListFlags};
      ask(s, DIALOG_LIST, &s->list);
      break;
    case ST_SET_MENU: {
      load_name(s);
      ConnectionSetRecord rec;
      // A set that cannot be read counts as undefined, so it is not offered for sending.
      const bool defined = browser_set_read(&rec, s->current_set) == PMM_OK && rec.defined == 1;
      const bool is_locked = locked(s, s->current_set);
      std::size_t n = 0;
      s->two_items[n++] = {ref(T_ACTIVATE), 0, 0, SET_ACTIVATE, 0};
      if (!is_locked) {
        s->two_items[n++] = {ref(T_EDIT), 0, 0, SET_EDIT, 0};
        s->two_items[n++] = {ref(T_RENAME), 0, 0, SET_RENAME, 0};
      }
      if (defined) s->two_items[n++] = {ref(T_SEND), 0, 0, SET_SEND, 0};
      s->two_items[n] = {};
      s->two = {ref(T_OK), ref(T_BACK), inline_ref(s->title, s->name.data()), s->two_items.data(), s->highlight};
      ask(s, DIALOG_TWO_COLUMN_LIST, &s->two);
      break;
    }
    case ST_ACTIVATED: {
      // Without a formatted text the note falls back to the bare name.
      const std::uint8_t* t = text_format(text_ref(T_ACTIVATED), {s->name.data()});
      s->note = {inline_ref(s->title, t ? text_format_result() : s->name.data()), 2};
      ask(s, DIALOG_NOTE, &s->note);
      break;
    }
    case ST_RENAME: {
      os_mem_free(s->edit);
      // The mark is skipped before copying, so accepting the editor stores the name without it.
      const Ucs2Char* from = s->name[0] == kNameMark ? s->name.data() + 1 : s->name.data();
      s->edit = copy_text(from, BROWSER_SET_NAME_MAX);
      s->text = {0, 0, ref(T_RENAME_TITLE), s->edit, 0, BROWSER_SET_NAME_MAX, kRenameMode, 0};
      ask(s, DIALOG_TEXT_INPUT, &s->text);
      break;
    }
    case ST_SEND:
      // No dialog is up during a send. The state stays ST_SEND until the sender reports back to
      // on_send_done().
      if (SettingSender* sender = setting_sender_create()) {
        Object_Send1(&sender->app.cl.head, SETTINGSENDER_SEND_SET, s->current_set);
      } else {
        // Nothing can send a set: as a failed send, back to the sets.
        s->state = ST_SETS;
        show(s);
      }
      break;
    case ST_ITEMS:
      // The values are read from memory only on entry from the set menu or after a change. Coming
      // back from an editor without a change reuses them.
      if (s->reload) {
        load_values(s);
        s->reload = 0;
      }
      build_item_menu(s);
      s->two = {ref(T_OK), ref(T_BACK), inline_ref(s->title, s->name.data()), s->two_items.data(), s->item};
      ask(s, DIALOG_TWO_COLUMN_LIST, &s->two);
      break;
    case ST_EDIT: show_edit(s); break;
    case ST_PASSWORD_NEW: ask_password(s, T_NEW_PASSWORD); break;
    case ST_PASSWORD_AGAIN:
      os_mem_free(s->first_password);
      // Moves the first entry out of s->edit. Without clearing the pointer, ask_password() would
      // free the very text that the second entry is compared with.
      s->first_password = s->edit;
      s->edit = nullptr;
      ask_password(s, T_PASSWORD_AGAIN);
      break;
    case ST_PASSWORD_DIFFER:
      s->note = {ref(T_PASSWORDS_DIFFER), 2};
      ask(s, DIALOG_NOTE, &s->note);
      break;
    case ST_PASSWORD_CHANGED:
      s->note = {ref(T_PASSWORD_CHANGED), 3};
      ask(s, DIALOG_NOTE, &s->note);
      break;
    case ST_RX_START:
      // Turns into the discard question at once. Back from the received menu or from the list of
      // sets to replace therefore asks whether to discard, and Back from that question leads to
      // the menu.
      s->state = ST_RX_DISCARD;
      show(s);
      return;
    case ST_RX_MENU: {
      s->list_items[0] = {ref(T_RX_DETAILS), 0, 0};
      s->list_items[1] = {ref(T_RX_SAVE), 1, 0};
      s->list_items[2] = {ref(T_RX_DISCARD), 2, 0};
      s->list_items[3] = {};
      // The first screen says who sent the settings.
      Ucs2Char* from = s->received && s->received->originator ? widen(s->received->originator, 40) : nullptr;
      const ObjWord title = from ? inline_ref(s->title, from) : ref(T_UNKNOWN_SENDER);
      os_mem_free(from);
      s->list = {ref(T_OK), ref(T_BACK), title, s->list_items.data(), 0, 0};
      ask(s, DIALOG_LIST, &s->list);
      break;
    }
    case ST_RX_DETAILS: {
      Ucs2Char* name = widen(received_name(s->received), BROWSER_SET_NAME_MAX);
      const std::uint8_t* t = text_format(text_ref(T_RX_NAME), {name});
      const ObjWord text = inline_ref(s->title, t ? text_format_result() : name);
      os_mem_free(name);
      s->message = {ref(T_RX_SHORT_LEFT), ref(T_BACK), text, ref(T_RX_TITLE)};
      ask(s, DIALOG_SHORT_MESSAGE, &s->message);
      break;
    }
    case ST_RX_SAVED:
    case ST_RX_REPLACED:
      s->note = {ref(s->state == ST_RX_SAVED ? T_RX_SAVED : T_RX_REPLACED), 3};
      ask(s, DIALOG_NOTE, &s->note);
      break;
    case ST_RX_CHOOSE: {
      std::size_t n = 0;
      // Row and set number part when sets are locked. With two locked, rows 0 to 2 carry the sets
      // 2 to 4, and the list opens on set 2.
      for (std::uint8_t i = 0; i < BROWSER_SET_COUNT; ++i) {
        if (locked(s, i)) continue;
        set_name_ref(s->refs[n], i);
        s->list_items[n] = {obj_word(s->refs[n].data()), i, 0};
        ++n;
      }
      s->list_items[n] = {};
      // With every set locked there is nothing to replace, so the received settings are dropped
      // through ST_RX_END.
      if (n == 0) {
        s->state = ST_RX_END;
        show(s);
        return;
      }
      s->list = {ref(T_OK), ref(T_BACK), ref(T_RX_REPLACE_TITLE), s->list_items.data(), s->list_items[0].value, 0};
      ask(s, DIALOG_LIST, &s->list);
      break;
    }
    case ST_RX_NONE_FREE: question(s, T_RX_NONE_FREE); break;
    case ST_RX_REPLACE: question(s, T_RX_REPLACE); break;
    case ST_RX_DISCARD: question(s, T_RX_DISCARD_Q); break;
    case ST_RX_END: received_end(s); return;
    case ST_LEAVE: leave(s); return;
    case ST_LEAVE_CLOSE_MENU:
      if (Object* m = ComMgr_ObjectById(MENUIF_OBJECT_ID)) Object_Send0(m, MENUIF_CLOSE_MENU);
      leave(s);
      return;
    case ST_LEAVE_RETURN:
      // Posted before leave(), while the application still counts as open.
      menu_return(0);
      leave(s);
      return;
    default: return;
  }
  // A screen the dialog could not take leaves the application.
  if (s->state == ST_LEAVE) leave(s);
}

void store_text_item(BrowserSett* s) {
  const Item& it = kItems[s->item];
  BrowserSettValue& v = s->values[s->item];
  // No record id means that the text could not be loaded, so there is nowhere to store the edit.
  if (v.text_id == kNoText) return;
  Ucs2Char* text = s->edit;
  Ucs2Char* prefixed = nullptr;
  if (s->item == IT_HOME && text[0]) {
    static const Ucs2Char kMark[] = {':', '/', '/', 0};
    if (!ucs2_strstr(text, kMark)) {
      // 108 characters are exactly enough for the seven of the prefix, 100 of the text and the
      // terminator. The result is cut back to 100 afterwards, the limit of the record.
      prefixed = static_cast<Ucs2Char*>(os_mem_alloc((BROWSER_SET_HOME_MAX + 8) * sizeof(Ucs2Char)));
      const Ucs2Char http[] = {'h', 't', 't', 'p', ':', '/', '/', 0};
      ucs2_strcpy(prefixed, http);
      ucs2_strncat(prefixed, text, BROWSER_SET_HOME_MAX);
      prefixed[BROWSER_SET_HOME_MAX] = 0;
      text = prefixed;
    }
  }
  browser_set_text_write(text, v.text_id, it.max);
  os_mem_free(prefixed);
  // Every text except the home page is part of the data call. Changing one clears the profile's
  // flag, so the profile counts as not yet used with its new values.
  if (s->item != IT_HOME) {
    BearerRecord b;
    if (browser_set_bearer_read(&b, s->current_set, s->profile) == PMM_OK && b.fresh != 0) {
      b.fresh = 0;
      browser_set_bearer_write(b, s->current_set, s->profile);
    }
  }
}

void store_list_item(BrowserSett* s, std::uint8_t value) {
  ConnectionSetRecord rec;
  switch (s->item) {
    case IT_MODE:
    case IT_SECURITY:
      // Reads the record first, so the write keeps the text ids and the other field. answer() asks
      // for a reload afterwards, which moves the items to the other profile when the mode was
      // changed.
      if (browser_set_read(&rec, s->current_set) != PMM_OK) return;
      (s->item == IT_MODE ? rec.session_mode : rec.security) = value;
      browser_set_write(rec, s->current_set);
      return;
    case IT_BEARER:
      // Replaces the whole bearer record, so the new type and the cleared flag go out in one
      // write.
      browser_set_bearer_write({0, value}, s->current_set, s->profile);
      return;
    case IT_AUTH:
    case IT_CALL_TYPE: {
      CsdSettings c;
      // Without the old record the text ids would be lost, so a failed read stores nothing.
      if (browser_set_csd_read(&c, s->current_set, s->profile) != PMM_OK) return;
      (s->item == IT_AUTH ? c.authentication : c.call_type) = value;
      browser_set_csd_write(c, s->current_set, s->profile);
      BearerRecord b;
      if (browser_set_bearer_read(&b, s->current_set, s->profile) == PMM_OK) {
        b.fresh = 0;
        browser_set_bearer_write(b, s->current_set, s->profile);
      }
      return;
    }
    default: return;
  }
}

// One transition on a dialog answer; then the new state is shown.
void answer(BrowserSett* s, ObjWord result) {
  // DLG_RESULT_BACK closes the application, the right key goes one step back, the left key
  // accepts, and DLG_RESULT_ENDED is what a note gives when it is over. In most states a result
  // that fits no case returns early: nothing is drawn again and the buffers in use are kept.
  const bool ended = result == DLG_RESULT_BACK;
  const bool back = result == DLG_RESULT_RIGHT;
  const bool accepted = result == DLG_RESULT_LEFT;
  const bool shown = result == DLG_RESULT_ENDED;
  switch (s->state) {
    case ST_NOT_READY:
      if (shown) s->state = ST_LEAVE;
      else if (ended) s->state = ST_LEAVE_CLOSE_MENU;
      else return;
      break;
    case ST_MAIN:
      if (accepted) {
        switch (s->two.selected) {
          case MAIN_SETS: s->state = ST_SETS; break;
          case MAIN_APPEARANCE:
            if (Object* b = ComMgr_ObjectById(70)) Object_Send2(b, BROWSER_MENU_MODE, 0, 1);
            s->highlight = 1;
            s->state = ST_LEAVE;
            break;
          case MAIN_SECURITY:
            if (Object* c = ComMgr_ObjectById(BROWSERSETT_CERTIFICATES_ID)) Object_Send0(c, BROWSERSETT_CERTIFICATES_OPEN);
            s->state = ST_LEAVE;
            break;
          // Takes the inbox row too, which just leaves the settings.
          default: s->state = ST_LEAVE; break;
        }
      } else if (ended) {
        s->entry_mode = 0;
        s->state = ST_LEAVE_CLOSE_MENU;
      } else if (back) {
        // highlight is 1 when the list was opened on the appearance row, and Back then returns to
        // the menu. Otherwise the menu message goes out only for entry mode 2.
        if (s->highlight == 1) {
          s->state = ST_LEAVE_RETURN;
        } else {
          if (s->entry_mode == 2) menu_return(kEntryModeReturn);
          s->state = ST_LEAVE;
        }
        s->entry_mode = 0;
      } else {
        return;
      }
      break;
    case ST_SETS:
      if (accepted && s->list.selected < BROWSER_SET_COUNT) {
        s->current_set = static_cast<std::uint8_t>(s->list.selected);
        // The main list and the set menu share this field. Without the reset the set menu would be
        // asked to open on a value of the main list, such as 5, which it does not have.
        s->highlight = 0;
        s->state = ST_SET_MENU;
      } else if (back) {
        if (s->entry_mode == 1) s->entry_mode = 2;
        s->state = ST_MAIN;
      } else if (ended) {
        s->state = ST_LEAVE_CLOSE_MENU;
      } else {
        return;
      }
      break;
    case ST_SET_MENU:
      if (accepted) {
        switch (s->two.selected) {
          case SET_ACTIVATE: activate(s); s->state = ST_ACTIVATED; break;
          case SET_EDIT: s->reload = 1; s->item = 0; s->state = ST_ITEMS; break;
          case SET_RENAME: s->state = ST_RENAME; break;
          case SET_SEND: s->state = ST_SEND; break;
          default: return;
        }
      } else if (back) {
        s->state = ST_SETS;
      } else if (ended) {
        s->state = ST_LEAVE_CLOSE_MENU;
      } else {
        return;
      }
      break;
    case ST_ACTIVATED:
    case ST_PASSWORD_DIFFER:
    case ST_PASSWORD_CHANGED: {
      // Indexed by which: after an activation the main list, after differing passwords the first
      // entry again, after a changed password the items.
      static constexpr std::uint8_t kAfter[] = {ST_MAIN, ST_PASSWORD_NEW, ST_ITEMS};
      const std::size_t which = s->state == ST_ACTIVATED ? 0 : s->state == ST_PASSWORD_DIFFER ? 1 : 2;
      if (shown) s->state = kAfter[which];
      else if (ended) s->state = ST_LEAVE_CLOSE_MENU;
      else return;
      break;
    }
    case ST_RENAME:
      if (accepted) {
        ConnectionSetRecord rec;
        if (browser_set_read(&rec, s->current_set) == PMM_OK)
          browser_set_text_write(s->edit, rec.name_id, BROWSER_SET_NAME_MAX);
        mark_changed(s);
        s->state = ST_MAIN;
      } else if (back) {
        s->state = ST_SETS;
      } else if (ended) {
        s->state = ST_LEAVE_CLOSE_MENU;
      } else {
        return;
      }
      // Reached only when the editor is finished, and after the write that reads s->edit. The
      // early return above must not free it, as the dialog is still using the buffer.
      free_edit(s);
      break;
    case ST_ITEMS:
      if (accepted) {
        // A selection beyond the ten items falls back to the home page, which keeps the index into
        // kItems in range.
        s->item = static_cast<std::uint8_t>(s->two.selected < BROWSERSETT_ITEMS ? s->two.selected : 0);
        s->state = kItems[s->item].kind == Kind::kPassword ? ST_PASSWORD_NEW : ST_EDIT;
      } else if (back || ended) {
        free_values(s);
        s->state = back ? ST_SETS : ST_LEAVE_CLOSE_MENU;
      } else {
        return;
      }
      break;
    case ST_EDIT:
      if (accepted) {
        const Item& it = kItems[s->item];
        BrowserSettValue& v = s->values[s->item];
        bool changed;
        if (it.kind == Kind::kList) {
          changed = s->list.selected != v.value;
          if (changed) store_list_item(s, static_cast<std::uint8_t>(s->list.selected));
        } else {
          // A missing old text counts as a change, which also keeps ucs2_strcmp() from being
          // called with null.
          changed = !v.text || ucs2_strcmp(s->edit, v.text) != 0;
          if (changed) store_text_item(s);
        }
        if (changed) {
          mark_changed(s);
          s->reload = 1;
          // The home page is no part of the connection, so editing it alone asks for no restart of
          // the WSP layer.
          if (s->item != IT_HOME) check_active(s);
        }
        s->state = ST_ITEMS;
      } else if (back) {
        s->state = ST_ITEMS;
      } else if (ended) {
        free_values(s);
        s->state = ST_LEAVE_CLOSE_MENU;
      } else {
        return;
      }
      os_mem_free(s->edit);
      s->edit = nullptr;
      break;
    case ST_PASSWORD_NEW:
      // s->edit is kept, as the next state takes it over as the first entry. After Back it stays
      // allocated until another screen or leave() frees it.
      if (accepted) s->state = ST_PASSWORD_AGAIN;
      else if (back) s->state = ST_ITEMS;
      else if (ended) s->state = ST_LEAVE_CLOSE_MENU;
      else return;
      break;
    case ST_PASSWORD_AGAIN:
      if (accepted) {
        if (s->first_password && ucs2_strcmp(s->first_password, s->edit) == 0) {
          // Stores s->edit under the password item, which is still the current one. It has to run
          // before free_edit() below. When the entries differ, both are dropped and the user
          // starts over.
          store_text_item(s);
          mark_changed(s);
          s->reload = 1;
          check_active(s);
          s->state = ST_PASSWORD_CHANGED;
        } else {
          s->state = ST_PASSWORD_DIFFER;
        }
      } else if (back) {
        s->state = ST_ITEMS;
      } else if (ended) {
        s->state = ST_LEAVE_CLOSE_MENU;
      } else {
        return;
      }
      free_edit(s);
      break;
    case ST_RX_MENU:
      if (accepted) {
        if (s->list.selected == 0) s->state = ST_RX_DETAILS;
        else if (s->list.selected == 1) s->state = ST_RX_SAVE_PICK;
        else s->state = ST_RX_DISCARD;
      } else if (back) {
        s->state = ST_RX_START;
      } else if (ended) {
        s->state = ST_RX_END;
      } else {
        return;
      }
      break;
    case ST_RX_DETAILS:
      if (accepted) s->state = ST_RX_SAVE_PICK;
      else if (back) s->state = ST_RX_MENU;
      else if (ended) s->state = ST_RX_END;
      else return;
      break;
    case ST_RX_SAVED:
    case ST_RX_REPLACED:
      s->state = ST_RX_END;
      break;
    case ST_RX_CHOOSE:
      // Checks the number and the lock once more before the set is remembered for overwriting.
      if (accepted && s->list.selected < BROWSER_SET_COUNT && !locked(s, static_cast<std::uint8_t>(s->list.selected))) {
        s->replace_set = static_cast<std::uint8_t>(s->list.selected);
        s->state = ST_RX_REPLACE;
      } else if (back) {
        s->state = ST_RX_START;
      } else if (ended) {
        s->state = ST_RX_END;
      } else {
        return;
      }
      break;
    case ST_RX_NONE_FREE:
      if (accepted) s->state = ST_RX_CHOOSE;
      else if (back) s->state = ST_RX_MENU;
      else if (ended) s->state = ST_RX_END;
      else return;
      break;
    case ST_RX_REPLACE:
      if (accepted) {
        received_save(s, s->replace_set);
        s->state = ST_RX_REPLACED;
      } else if (back) {
        s->state = ST_RX_CHOOSE;
      } else if (ended) {
        s->state = ST_RX_END;
      } else {
        return;
      }
      break;
    case ST_RX_DISCARD:
      if (accepted) {
        if (browser_neighbours().note_show) browser_neighbours().note_show(3, text_ref(T_RX_DISCARDED));
        s->state = ST_RX_END;
      } else if (back) {
        s->state = ST_RX_MENU;
      } else if (ended) {
        s->state = ST_RX_END;
      } else {
        return;
      }
      break;
    default: return;
  }
  // Save: the first set without settings takes them, else the user picks one to replace.
  if (s->state == ST_RX_SAVE_PICK) {
    const std::uint8_t set = free_set();
    if (set != 0xFF) {
      received_save(s, set);
      s->state = ST_RX_SAVED;
    } else {
      s->state = ST_RX_NONE_FREE;
    }
  }
  show(s);
}

// The notification's answers and the browser keys: "=" views, ">" discards, "<" ends.
void received_key(BrowserSett* s, std::uint16_t ch) {
  // The keys mean something only while a received list is waiting. They may arrive at any state of
  // that path and jump straight to the new one.
  if (!s->received) return;
  if (ch == '=') s->state = ST_RX_MENU;
  else if (ch == '>') s->state = ST_RX_DISCARD;
  else if (ch == '<') s->state = ST_RX_END;
  else return;
  show(s);
}

ObjWord on_received(Object* o, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  BrowserSett* s = self_of(o);
  auto* r = word_ptr<ReceivedSettings>(a);
  if (!r) return 0;
  // Takes over the list in either case: it is kept for the user or freed here. It is also dropped
  // while the settings are open.
  if (s->received || s->state != ST_CLOSED) {
    received_settings_free(r);  // one list at a time: a second is dropped
    return 0;
  }
  s->received = r;
  // Taken when the list arrives, before the user has answered, and held until received_end().
  browser_set_lock();
  if (g_received_notify) g_received_notify();
  return 0;
}

// Swallows the three characters only while a received list is held. At other times they reach the
// base class like any other event.
ObjWord on_event(Object* o, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  BrowserSett* s = self_of(o);
  if (s->received && (a == '=' || a == '>' || a == '<')) {
    received_key(s, static_cast<std::uint16_t>(a));
    return 0;
  }
  return Object_SendSuper(&BrowserSett_Class, o, id, a, b, c);
}

// The first argument picks the start: 1 opens the list of sets, 2, 3 and 6 open the main list on
// security, appearance or the inbox, and any other value opens it on the first row.
ObjWord on_open(Object* o, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  BrowserSett* s = self_of(o);
  if (s->state != ST_CLOSED) return 0;  // already up
  std::uint8_t active = 0;
  s->current_set = browser_set_active_get(&active) == PMM_OK ? active : 0;
  s->active_changed = s->active_edited = 0;
  if (a == 1) {
    s->state = ST_SETS;
  } else {
    s->state = ST_MAIN;
    s->highlight = a == 2 ? MAIN_SECURITY : a == 3 ? MAIN_APPEARANCE : a == 6 ? MAIN_INBOX : MAIN_SETS;
    // Carries a note from one opening to the next. Opening with 3 gives mode 1, and choosing
    // appearance leaves without clearing it. A later opening with 2 or 6 then gives mode 2, and
    // Back from the main list posts the menu message with 4160.
    if (a == 3) s->entry_mode = 1;
    else if ((a == 2 || a == 6) && s->entry_mode == 1) s->entry_mode = 2;
  }
  // Comes after the choice above because it overrides it: until the WSP layer has reported ready,
  // only the note is shown.
  if (!s->ready) s->state = ST_NOT_READY;
  // Must precede show(), which runs leave() at once when there is no dialog. The other order would
  // take the lock after that release and keep it.
  browser_set_lock();
  show(s);
  return 0;
}

// Only the result code is in the message. What was selected or typed is read from s->list, s->two
// and s->edit.
ObjWord on_dialog(Object* o, std::uint32_t, ObjWord, ObjWord b, ObjWord) {
  answer(self_of(o), b);
  return 0;
}

ObjWord on_send_done(Object* o, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  BrowserSett* s = self_of(o);
  // The sender is disposed of on every report, even when the state has moved on and the rest is
  // ignored.
  if (Object* sender = ComMgr_ObjectById(SETTINGSENDER_ID)) Object_Send0(sender, OBJ_DISPOSE);
  if (s->state != ST_SEND) return 0;
  // 3 closes the settings and the menu; any other result returns to the list of sets.
  if (a == 3) {
    s->state = ST_LEAVE_CLOSE_MENU;
    if (browser_neighbours().ui_event_post) browser_neighbours().ui_event_post(BROWSERSETT_UI_DONE);
  } else {
    s->state = ST_SETS;
  }
  show(s);
  return 0;
}

ObjWord on_set_param(Object* o, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  self_of(o)->param = static_cast<std::uint32_t>(a);
  return 0;
}

// Translates the three message keys into the characters that received_key() knows. The message
// goes on to the base class in every case, handled here or not.
ObjWord on_recv(Object* o, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  const auto key = static_cast<std::uint16_t>(c);
  if (key == BROWSERSETT_WSP_READY_KEY) self_of(o)->ready = 1;
  if (key == kRxMenuKey) received_key(self_of(o), '=');
  if (key == kRxSaveKey) received_key(self_of(o), '>');
  if (key == kRxDiscardKey) received_key(self_of(o), '<');
  return Object_SendSuper(&BrowserSett_Class, o, id, a, b, c);
}

constexpr MessageMapEntry kMap[] = {
    {BROWSERSETT_OPEN, on_open},      {DLG_RESULT, on_dialog},   {BROWSERSETT_SEND_DONE, on_send_done},
    {BROWSERSETT_SET_PARAM, on_set_param}, {CL_RECV_MESSAGE, on_recv}, {BROWSERSETT_RECEIVED, on_received},
    {PANELAPP_EVENT, on_event},      {0, nullptr},
};

}  // namespace

// The count leaves out the zero entry that ends the map.
const ClassDescriptor BrowserSett_Class = {&BrowserSett_Class, &PanelApp_Class, kMap,
                                           static_cast<std::uint16_t>(std::size(kMap) - 1), sizeof(BrowserSett),
                                           "BrowserSett"};

BrowserSett* browser_sett() { return &g_sett; }
void browser_sett_entry_clear() { g_sett.entry_mode = 0; }

void browser_sett_locked_reader_set(std::uint8_t (*read)()) { g_locked_reader = read; }
void browser_sett_received_notify_set(void (*notify)()) { g_received_notify = notify; }

// Frees the strings of each item, then the items, the sender and the list itself, in that order
// because the later blocks hold the pointers to the earlier ones. Null is accepted, and so is a
// list without items.
void received_settings_free(ReceivedSettings* r) {
  if (!r) return;
  for (std::uint8_t i = 0; i < r->count && r->items; ++i) {
    ReceivedCharacteristic& c = r->items[i];
    for (char* t : {c.text, c.smsc, c.ussd_code, c.dial, c.auth_name, c.auth_secret, c.proxy}) os_mem_free(t);
  }
  os_mem_free(r->items);
  os_mem_free(r->originator);
  os_mem_free(r);
}

// Builds a set record that points into r, so r must outlive the result. A later URL or name
// replaces an earlier one, while for the port and the data call the first match counts. What the
// list does not mention stays at the defaults set here.
ConnectionSetDefaults received_settings_convert(const ReceivedSettings& r) {
  ConnectionSetDefaults d;
  d.session_mode = 1;
  d.security = 0;
  d.defined = 1;
  for (ConnectionProfileDefaults& p : d.profile) {
    p = ConnectionProfileDefaults{};
    p.call_type = 1;  // ISDN
  }
  bool port_seen = false, data_call_seen = false;
  for (std::uint8_t i = 0; i < r.count; ++i) {
    const ReceivedCharacteristic& c = r.items[i];
    if (c.type == RECEIVED_URL && c.text) d.home_page = c.text;
    if (c.type == RECEIVED_NAME && c.text) d.name = c.text;
    if (c.type != RECEIVED_ADDRESS) continue;
    if (!port_seen && c.port >= 9200 && c.port <= 9203) {
      port_seen = true;
      // The low bit of the offset is the mode and the upper half means security: 9200 gives 0 and
      // 0, 9201 gives 1 and 0, 9202 gives 0 and 1, 9203 gives 1 and 1.
      d.session_mode = (c.port - 9200) & 1;
      d.security = c.port >= 9202 ? 1 : 0;
    }
    if (data_call_seen || c.bearer != 0x45) continue;
    data_call_seen = true;
    // Both profiles get the same data call, so the connection works out the same whichever session
    // mode the port chose.
    for (ConnectionProfileDefaults& p : d.profile) {
      p.bearer_type = BROWSER_BEARER_CSD;
      p.ip = c.proxy;
      p.dial = c.dial;
      p.user = c.auth_name;
      p.password = c.auth_secret;
      // The code is compared before it is used, so an unknown one leaves the default:
      // authentication 0 here, ISDN for the call type below.
      if (c.auth_type == 0x70 || c.auth_type == 0x71) p.authentication = c.auth_type == 0x71 ? 1 : 0;
      if (c.call_type == 0x72 || c.call_type == 0x73) p.call_type = c.call_type == 0x73 ? 1 : 0;
      if (c.call_speed == 0x6A) p.speed = 0;
      if (c.call_speed == 0x6B || c.call_speed == 0x6C) {
        // 0x6B gives speed 1 and 0x6C gives 2, and the option takes the same number. Other codes
        // leave both at their defaults.
        p.speed = static_cast<std::uint8_t>(c.call_speed - 0x6A);
        p.option = p.speed;
      }
    }
  }
  return d;
}

int browser_sett_create(std::uint8_t, std::uint8_t object_id, std::uint8_t resource) {
  g_sett = BrowserSett{};
  // The construct message is sent while the object still has the base class, so it runs through
  // the base's map. The own class is put in afterwards.
  g_sett.app.cl.head.cls = &PanelApp_Class;
  Object_Send1(&g_sett.app.cl.head, PANELAPP_CONSTRUCT, obj_word(&g_sett));
  g_sett.app.cl.head.cls = &BrowserSett_Class;
  // Needed after the reset, because an id of 0 could be taken for a real text record.
  for (BrowserSettValue& v : g_sett.values) v.text_id = kNoText;
  g_sett.ready = 1;
  g_sett.wsp = ComMgr_ObjectById(BROWSERSETT_WSP_OBJECT_ID);
  const std::uint8_t locked_sets = g_locked_reader ? g_locked_reader() : 0;
  // Held to at most five, the number of sets that exist.
  g_sett.locked_sets = locked_sets < BROWSER_SET_COUNT ? locked_sets : BROWSER_SET_COUNT;
  // Runs before the object is registered, so the sets exist by the time messages can reach it.
  browser_set_ensure();
  const int r = ComMgr_RegisterObject(&g_sett.app.cl.head, object_id ? object_id : BROWSERSETT_OBJECT_ID, resource);
  // The received-settings notification answers through CUI (resource 78) to its subscribers.
  ComMgr_SetFilterList(&g_sett.app.cl.head, kFilters);
  return r;
}
