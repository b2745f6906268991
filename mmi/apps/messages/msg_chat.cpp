/*
 * Runs a chat over SMS with one partner, from entering the number to writing, sending and reading
 * the lines. The number application encodes the partner's address into a heap block, the nickname
 * application passes it on, and the chat screen copies and frees it. The screen's state lives in
 * g, where a first partner byte of 0xFF means that no chat is open. Sending hands the line to the
 * sender application, and the result is known only when the chat resumes. History and nickname are
 * kept through the message hooks, which may be absent.
 */
#include "mmi/apps/messages/msg_chat.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "mmi/apps/messages/msg_common.h"
#include "mmi/apps/messages/msg_record.h"
#include "mmi/apps/messages/msg_sender.h"
#include "mmi/apps/messages/msg_templates.h"
#include "mmi/framework/input/query_editor.h"
#include "mmi/framework/input/t9_glue.h"
#include "mmi/framework/input/text_editor.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/notes/note.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_services.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_defs.h"
#include "platform/kernel/os_mem.h"
#include "port/byte_order.h"
#include "platform/lib/codepage.h"
#include "platform/lib/sms_codec.h"
#include "platform/lib/text_id.h"
#include "platform/servers/sms/sms_send.h"
#include "platform/servers/sms/sms_server.h"

namespace {

constexpr std::uint16_t EV_OPEN = 3053, EV_OPTIONS_BACK = 904, EV_OPTIONS_KEY = 1429, EV_POWER_UP = 1506,
                        EV_REPLY = 3050, EV_VIEW = 3058, EV_VIEW_END = 3052, EV_SEND = 3054, EV_CLEAR = 3056,
                        EV_EXIT = 3057, EV_NICK = 3059, EV_TEMPLATE = 6574, EV_SHORT_TEXT = 6410,
                        EV_TOO_LONG = 1796, EV_NICK_AGAIN = 3062, EV_TONE = 400, EV_ALERT_DONE = 501,
                        EV_EDITOR_SHOWN = 1407;
constexpr std::uint8_t kModeEdit = 1, kModeHistory = 2, kModePick = 3;
constexpr std::uint8_t kMenuOptions = 35;
// The editor's keys: Options (1429) and Back (1409); Options and Clear once there is a text.
constexpr std::uint32_t kSoftkeysEditEmpty = 180, kSoftkeysEditFilled = 159;
constexpr std::uint16_t kPrefixRoom = 20;  // the editor keeps room for "nickname: "
constexpr std::uint16_t kCutAfterTooLong = CHAT_LINE_CHARS - CHAT_NICK_CHARS;
constexpr std::size_t kParamsCentre = 17;
constexpr Ucs2Char kInlineMark = 0xFF04;  // bytes 4, 255 in memory order
// Sets a nickname that was not read yet apart from an empty one, which starts with 0.
constexpr Ucs2Char kNotLoaded = 0x00FF;
constexpr int UI_WORD_CALL_ACTIVE = 66, UI_WORD_MESSAGE_ALERT = -3;

// The flags options, editing and viewing record which window the chat has open, so that closing
// acts only on its own. The mode tells resumed() what the chat was doing when another application
// took over. While prefixed is true, line begins with the nickname and ": ".
struct Chat {
  std::array<std::uint8_t, CHAT_ADDRESS> partner;
  // [0] the inline mark, then the lines, newest first.
  std::array<Ucs2Char, 1 + CHAT_HISTORY_CHARS> history{};
  std::array<Ucs2Char, CHAT_LINE_CHARS + 1> line{};
  std::uint8_t mode = kModeEdit;
  bool options = false, editing = false, viewing = false, sc_known = false, prefixed = false;
  std::uint16_t cursor = 0;
  // Heap block owned by the chat: freed when replaced, on leaving and on reset.
  std::uint8_t* params = nullptr;
  EditorDescriptor editor{};
  EditorDescriptor viewer{};
  std::array<char, SMS_ADDRESS_TEXT> partner_text{};
};
// Chat{} alone does not mark the chat as closed or set the inline mark, so both are done here, and
// again in chat_reset.
Chat g = [] {
  Chat c;
  c.partner.fill(0xFF);
  c.history[0] = kInlineMark;
  return c;
}();

std::array<Ucs2Char, CHAT_NICK_CHARS + 1> g_nick = {kNotLoaded};

// last keeps the number that was accepted, so that stepping back from the nickname can offer it
// again.
struct NumberEntry {
  std::array<char, MSG_ADDRESS_TEXT> number{};
  std::array<char, MSG_ADDRESS_TEXT> last{};
  QueryDescriptor query{};
};
NumberEntry g_number;
ChatHooks g_hooks;

// address is owned here until the chat takes it, and is null when the nickname is edited from
// inside the chat.
struct NickEntry {
  std::uint8_t* address = nullptr;
  std::uintptr_t caller = 0;
  std::array<Ucs2Char, CHAT_NICK_BYTES / 2> text{};
  EditorDescriptor editor{};
};
NickEntry g_nick_entry;

std::uintptr_t ptr(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }
bool open() { return g.partner[0] != 0xFF; }
Ucs2Char* history_text() { return g.history.data() + 1; }

// Reads the setting once. The cache is zeroed before the read, so a missing hook or a failed read
// leaves an empty nickname and is not tried again until chat_reset. A first unit of 0xFFFF or
// 0x00FF also counts as no nickname.
void nick_load() {
  if (g_nick[0] != kNotLoaded) return;
  g_nick.fill(0);
  std::array<std::uint8_t, CHAT_NICK_BYTES> v{};
  const MsgHooks& h = msg_hooks();
  if (h.setting_read == nullptr || !h.setting_read(CHAT_NICK_SETTING, v.data(), v.size())) return;
  const Ucs2Char first = load_le16(v.data());
  if (first == 0xFFFF || first == kNotLoaded) return;
  for (std::size_t i = 0; i < CHAT_NICK_CHARS; ++i) g_nick[i] = load_le16(v.data() + 2 * i);
}

// Updates the cache even when no write hook is set, so the name then lasts only until chat_reset.
// Unused units are written as zero.
void nick_store(const Ucs2Char* text) {
  g_nick.fill(0);
  ucs2_strncpy(g_nick.data(), text, CHAT_NICK_CHARS);
  std::array<std::uint8_t, CHAT_NICK_BYTES> v{};
  for (std::size_t i = 0; i < CHAT_NICK_CHARS && g_nick[i] != 0; ++i) store_le16(v.data() + 2 * i, g_nick[i]);
  const MsgHooks& h = msg_hooks();
  if (h.setting_write != nullptr) h.setting_write(CHAT_NICK_SETTING, v.data(), v.size());
}

void alert() {
  const std::uint16_t call = ui_word(UI_WORD_CALL_ACTIVE);
  // With this word at 1 the reply stays silent and EV_ALERT_DONE is not raised either.
  if (call == 1) return;
  if (call != 0)
    msg_raise(EV_TONE, 2, 20, 241);
  else if (ui_word(UI_WORD_MESSAGE_ALERT) == 0)
    msg_raise(EV_TONE, 2, 60, 240);
  else
    msg_raise(EV_TONE, 2, 62, 242);
  msg_raise(EV_ALERT_DONE);
}

void history_load() {
  // Emptied first, so that each early return below leaves a valid empty history.
  history_text()[0] = 0;
  const MsgHooks& h = msg_hooks();
  if (h.group_read == nullptr) return;
  std::array<std::uint8_t, CHAT_PARTNER_RECORD> who{};
  std::array<std::uint8_t, CHAT_HISTORY_RECORD> r{};
  if (!h.group_read(CHAT_GROUP, 0, who.data(), who.size()) || !h.group_read(CHAT_GROUP, 1, r.data(), r.size()))
    return;
  // The stored text belongs to one partner only; for a different address the chat starts empty.
  // g.partner must therefore be set before this is called.
  if (!std::equal(g.partner.begin(), g.partner.end(), who.begin())) return;
  if (r[0] != kTextRefMark || r[1] != kTextRefInline) return;
  for (std::size_t i = 0; i < CHAT_HISTORY_CHARS; ++i) history_text()[i] = load_le16(r.data() + 2 + 2 * i);
  // Ends the text even if the stored record has no zero in it.
  history_text()[CHAT_HISTORY_CHARS - 1] = 0;
}

// Writes the layout history_load expects: record 1 holds the marked text, record 0 the partner. It
// reads g.partner, so it has to run before the partner is wiped.
void history_save() {
  const MsgHooks& h = msg_hooks();
  if (h.group_write == nullptr) return;
  std::array<std::uint8_t, CHAT_PARTNER_RECORD> who{};
  std::copy(g.partner.begin(), g.partner.end(), who.begin());
  std::array<std::uint8_t, CHAT_HISTORY_RECORD> r{};
  r[0] = kTextRefMark;
  r[1] = kTextRefInline;
  for (std::size_t i = 0; i < CHAT_HISTORY_CHARS && history_text()[i] != 0; ++i)
    store_le16(r.data() + 2 + 2 * i, history_text()[i]);
  h.group_write(CHAT_GROUP, 1, r.data(), r.size());
  h.group_write(CHAT_GROUP, 0, who.data(), who.size());
}

void options_close() {
  // menu_deactivate is given no menu number, so this flag is what ties the call to the chat's own
  // list.
  if (!g.options) return;
  menu_deactivate();
  menu_dyn_delete(kMenuOptions);
  g.options = false;
}

// Closes whichever of the two windows is open. For the editor it first saves the cursor, which can
// no longer be asked for once the editor is closed; editor_show and the template insertion rely on
// that position.
void editor_hide() {
  if (g.editing) {
    // An editor that ended by itself has closed already: the cursor goes behind the text.
    g.cursor = editor_is_open() ? editor_cursor_get() : static_cast<std::uint16_t>(ucs2_strlen(g.line.data()));
    if (editor_is_open()) editor_close(0);
    g.editing = false;
  }
  if (g.viewing) {
    if (editor_is_open()) editor_close(0);
    g.viewing = false;
  }
}

void editor_show() {
  g.mode = kModeEdit;
  options_close();
  editor_hide();
  EditorDescriptor& d = g.editor;
  d = {};
  // With this limit the nickname and ": " can still be put in front of a full line on sending.
  d.max_length = static_cast<std::uint16_t>(CHAT_LINE_CHARS - kPrefixRoom);
  d.window = WIN_CHAT_WRITE;
  d.flags8 = EDITOR_F8_CHARS_LEFT | EDITOR_F8_GSM_LENGTH;
  d.flags10 = ui_word(UI_WORD_EDITOR_FLAG) != 0 ? 0x2000 : 0;
  // Options raise 1429, which opens the options list while editing; Back (1409) closes the
  // editor, whose 1408 leaves the chat; once there is a text the right key clears.
  d.softkeys_empty = kSoftkeysEditEmpty;
  d.softkeys_filled = kSoftkeysEditFilled;
  if (ui_word(UI_WORD_EDITOR_FLAG) == 0) msg_raise(812);
  ui_services().status_mode_set(4);
  editor_open(g.line.data(), &d);
  // The line may have become shorter since the cursor was saved: a cursor of 12 in a line of 5
  // characters is placed at 5.
  editor_cursor_place(std::min<std::uint16_t>(g.cursor, ucs2_strlen(g.line.data())));
  g.editing = true;
  msg_raise(EV_EDITOR_SHOWN);
}

void viewer_show() {
  g.mode = kModeHistory;
  options_close();
  editor_hide();
  g.viewer = {};
  g.viewer.max_length = EDITOR_VIEW_PAGES;
  g.viewer.window = WIN_CHAT_HISTORY;
  g.viewer.softkeys_empty = 17;
  // Exit (1515) comes back from the chat as 1429, which ends the viewer: 3052, the editor.
  g.viewer.accept_event = EV_OPTIONS_KEY;
  // The buffer is passed from its first unit, because the editor needs the inline mark there;
  // history_text() skips it. The end of the viewer comes back as EV_VIEW_END.
  editor_open_ex(g.history.data(), &g.viewer, EV_VIEW_END);
  g.viewing = true;
}

void options_open() {
  msg_raise(813);
  editor_hide();
  const std::uint8_t m = kMenuOptions;
  // The list is rebuilt on each opening since its items vary: the history item appears only when
  // there is a history.
  menu_dyn_delete(m);
  menu_dyn_create(m, MENU_A_LIST_VIEW, 0, 0, text_ref(48));
  auto add = [&](std::uint16_t text, std::uint16_t event) { menu_dyn_item_add(m, 0, msg_menu_item(text_ref(text), 0, event, 515, MSG_SOFTKEYS_PICK)); };
  add(1416, EV_SEND);
  add(1387, EV_TEMPLATE);
  add(373, EV_SHORT_TEXT);
  editor_options_add(m);
  if (history_text()[0] != 0) add(51, EV_VIEW);
  add(49, EV_NICK);
  add(1405, EV_CLEAR);
  add(811, EV_EXIT);
  menu_dyn_open(m, 1);
  g.options = true;
}

void line_clear() {
  g.line.fill(0);
  g.cursor = 0;
  // Has to fall together with the text, otherwise prefix_remove would later cut characters from a
  // line without a prefix.
  g.prefixed = false;
}

// Undoes the prefix after a failed send. The cut is the nickname's length plus 2, so for "Ann" it
// is 5 and "Ann: hello" becomes "hello". It measures the current nickname, which therefore must
// not change between sending and this call.
void prefix_remove() {
  if (!g.prefixed) return;
  const std::size_t cut = std::min<std::size_t>(ucs2_strlen(g_nick.data()) + 2, ucs2_strlen(g.line.data()));
  std::memmove(g.line.data(), g.line.data() + cut, (g.line.size() - cut) * sizeof(Ucs2Char));
  // Zeroes the units freed at the end, so that nothing of the old tail remains behind the moved
  // text.
  std::fill(g.line.end() - static_cast<std::ptrdiff_t>(cut), g.line.end(), Ucs2Char{0});
  g.prefixed = false;
}

// Prefixes the line in place, encodes it and starts the sender. The prefixed line stays in g.line,
// because resumed() either moves it into the history or strips it for another try.
std::uint16_t send() {
  options_close();
  editor_hide();
  // Checked before the prefix is added, so the user gets the line back unchanged.
  if (sms_busy()) {
    msg_note(NOTE_ERROR, TEXT_MSG_BUSY);
    editor_show();
    return APPL_HANDLED;
  }
  nick_load();
  g.mode = kModeHistory;
  chat_history_insert(g.line.data(), g_nick.data(), sizeof(Ucs2Char) * g.line.size(), CHAT_PREFIX);
  g.prefixed = true;
  const auto chars = static_cast<std::uint16_t>(ucs2_strlen(g.line.data()));
  const bool gsm = ucs2_is_gsm(g.line.data());
  // Ten characters take 11 bytes in the GSM form, one each and a zero, or 22 in UCS-2, two each
  // and a two-byte zero. The request's length leaves out the zero: 10 or 20.
  const std::size_t bytes = gsm ? chars + 1u : 2u * chars + 2u;
  auto* r = static_cast<SmsSendRequest*>(os_mem_alloc(sizeof(SmsSendRequest)));
  auto* submit = static_cast<std::uint8_t*>(os_mem_alloc(SMS_SUBMIT_RECORD_SIZE));
  auto* t = static_cast<std::uint8_t*>(os_mem_alloc(bytes));
  // Gives back what was allocated and restores the line; editor_show also sets the mode back to
  // editing.
  if (r == nullptr || submit == nullptr || t == nullptr) {
    os_mem_free(r);
    os_mem_free(submit);
    os_mem_free(t);
    prefix_remove();
    editor_show();
    return APPL_HANDLED;
  }
  if (gsm) {
    ucs2_to_local(t, g.line.data(), chars);
    t[chars] = 0;
    *r = {chars, t, MSG_SEND_CHAT, SMS_CODING_GSM_LOCAL};
  } else {
    std::memcpy(t, g.line.data(), 2u * chars);
    t[2u * chars] = t[2u * chars + 1] = 0;
    *r = {static_cast<std::uint16_t>(2u * chars), t, MSG_SEND_CHAT, SMS_CODING_UCS2};
  }
  // Without parameters yet the centre stays empty and the sender asks for it.
  std::array<std::uint8_t, CHAT_ADDRESS> centre{};
  if (g.sc_known && g.params != nullptr) {
    char text[SMS_ADDRESS_TEXT] = {};
    msg_params_centre_get(g.params + kParamsCentre, text);
    if (text[0] != 0) sms_text_to_sc_address(text, centre.data());
  }
  chat_submit_build(submit, centre.data(), g.partner.data(), gsm ? 0 : 8);
  // Both blocks, and the text the request points to, go to the sender application and are not
  // freed here.
  msg_start(APPL_MSG_SENDER, ptr(submit), ptr(r));
  return APPL_HANDLED;
}

// The answer arrives later as EV_SMS_PARAMS.
void params_request() { msg_params_read_request(1); }

// The history is saved first, while g.partner still names whom it belongs to. Wiping the partner
// afterwards marks the chat closed, so a late EV_SMS_PARAMS is only freed.
void leave() {
  history_save();
  options_close();
  editor_hide();
  g.partner.fill(0xFF);
  line_clear();
  os_mem_free(g.params);
  g.params = nullptr;
  g.sc_known = false;
  g.mode = kModeEdit;
}

std::uint16_t resumed() {
  auto& arg = UiEventArgs.arg;
  if (arg[0] == APPL_RESUME_EXIT) {
    leave();
    return APPL_LEAVE_OK;
  }
  // Both conditions hold only after a send. Result 0 moves the line, prefix included, to the
  // history and shows it; any other result strips the prefix and reopens the editor with the
  // cursor at the end.
  if (g.mode == kModeHistory && g.prefixed) {
    const std::uint8_t result = msg_sender_last_result();
    if (result == 0) {
      chat_history_insert(history_text(), g.line.data(), sizeof(Ucs2Char) * CHAT_HISTORY_CHARS, CHAT_SENT);
      line_clear();
      msg_raise(EV_VIEW);
    } else {
      prefix_remove();
      g.cursor = static_cast<std::uint16_t>(ucs2_strlen(g.line.data()));
      msg_raise(EV_OPEN);
    }
    // Asks again for a centre that is still unknown, so that the next line can carry it; result 2
    // is left out.
    if (!g.sc_known && result != 2) params_request();
    return APPL_HANDLED;
  }
  if (g.mode == kModePick) {
    g.mode = kModeEdit;
    auto* r = reinterpret_cast<MsgTextRecord*>(arg[2]);
    // The record is taken over from the event argument, which is cleared so that it is not used
    // twice. Record and text are both freed below.
    arg[2] = 0;
    if (r != nullptr && r->text != nullptr) {
      const std::uint16_t at = std::min<std::uint16_t>(g.cursor, ucs2_strlen(g.line.data()));
      const Ucs2InsertRecord ins{g.line.data(), r->text, at, static_cast<std::uint16_t>(CHAT_LINE_CHARS - kPrefixRoom),
                                 static_cast<std::uint8_t>(ucs2_is_gsm(g.line.data()) ? 1 : 0)};
      // Puts the cursor behind the inserted text: at 3 with 4 characters inserted it becomes 7.
      g.cursor = static_cast<std::uint16_t>(at + ucs2_insert_limited(&ins));
    }
    if (r != nullptr) os_mem_free(r->text);
    os_mem_free(r);
  }
  msg_raise(EV_OPEN);
  return APPL_HANDLED;
}

std::uint16_t enter() {
  auto* address = msg_arg_ptr(1);
  // Without an address nothing has been changed yet, so an earlier state stays as it was.
  if (address == nullptr) return APPL_CLOSE_BACKSTEP;
  options_close();
  editor_hide();
  std::copy(address, address + CHAT_ADDRESS, g.partner.begin());
  os_mem_free(address);
  g.mode = kModeEdit;
  line_clear();
  os_mem_free(g.params);
  g.params = nullptr;
  g.sc_known = false;
  history_load();
  if (ui_word(UI_WORD_EDITOR_FLAG) == 0) msg_raise(812);
  msg_raise(EV_OPEN);
  // The editor does not wait for the parameters; a line sent before they arrive goes out with an
  // empty centre.
  params_request();
  return APPL_HANDLED;
}

}  // namespace

// Puts one piece of text at the front of a zero-terminated buffer and shifts the old content back.
// Received and sent lines get '>' or '<' in front and a line feed behind, while the prefix form
// adds ": ". What no longer fits falls off the end, which in the history is the oldest text.
// size_bytes counts bytes, not characters.
void chat_history_insert(Ucs2Char* buffer, const Ucs2Char* text, std::size_t size_bytes, std::uint8_t form) {
  const std::size_t room = size_bytes / sizeof(Ucs2Char);
  if (buffer == nullptr || room == 0) return;
  const std::size_t text_chars = text != nullptr ? ucs2_strlen(text) : 0;
  std::array<Ucs2Char, CHAT_HISTORY_CHARS + 3> line{};
  std::size_t n = 0;
  auto put = [&](Ucs2Char c) {
    if (n < line.size()) line[n++] = c;
  };
  if (form != CHAT_PREFIX) put(form == CHAT_RECEIVED ? '>' : '<');
  for (std::size_t i = 0; i < text_chars; ++i) put(text[i]);
  if (form == CHAT_PREFIX) {
    put(':');
    put(' ');
  } else {
    put(10);
  }
  // One unit is reserved for the zero. With room for 10, 7 old units and 4 new ones, take is 4 and
  // keep is min(7, 9 - 4) = 5, so the last two old units are dropped and the zero goes to index 9.
  const std::size_t kept_room = room - 1;
  std::size_t old = 0;
  while (old < kept_room && buffer[old] != 0) ++old;
  const std::size_t take = std::min(n, kept_room);
  const std::size_t keep = std::min(old, kept_room - take);
  // The old text has to move before the new one is copied over its start, and the two ranges may
  // overlap.
  std::memmove(buffer + take, buffer, keep * sizeof(Ucs2Char));
  std::memcpy(buffer, line.data(), take * sizeof(Ucs2Char));
  buffer[take + keep] = 0;
  buffer[room - 1] = 0;
}

void chat_submit_build(std::uint8_t* record, const std::uint8_t* centre, const std::uint8_t* partner,
                       std::uint8_t dcs) {
  std::memset(record, 0, SMS_SUBMIT_RECORD_SIZE);
  record[0] = 2;
  std::memcpy(record + SUBMIT_SC, centre, CHAT_ADDRESS);
  // 0x11 is an SMS-SUBMIT with a relative validity period, which makes the SUBMIT_VP byte below
  // count: 0xA7 is 167, or 12 hours plus (167 - 143) * 30 minutes, together 24 hours.
  record[SUBMIT_FO] = 0x11;
  record[SUBMIT_DCS] = dcs;
  std::memcpy(record + SUBMIT_DA, partner, CHAT_ADDRESS);
  record[SUBMIT_VP] = 0xA7;
}

void chat_hooks_set(const ChatHooks& hooks) { g_hooks = hooks; }

std::uint16_t chat_number_appl(std::uint16_t code) {
  NumberEntry& n = g_number;
  // Sets up the descriptor afresh for each opening; a hook may open the query instead and gets the
  // same buffer and descriptor.
  auto query_open = [&] {
    QueryDescriptor& q = n.query;
    q = {};
    q.max_length = MSG_NUMBER_MAX;
    q.window = WIN_QUERY_NUMBER;
    q.accept_event = MSG_QUERY_ACCEPT;
    q.flags6 = QUERY_F6_PHONE_NUMBER;
    q.prompt = text_ref(1401);
    q.softkeys_empty = 74;
    auto* buffer = reinterpret_cast<std::uint8_t*>(n.number.data());
    if (g_hooks.number_query_open != nullptr)
      g_hooks.number_query_open(buffer, &q);
    else
      query_open_ex(buffer, &q, QUERY_EVENT_COMPLETE);
  };
  switch (code) {
    case APPL_ENTER:
      n.number.fill(0);
      query_open();
      return APPL_HANDLED;
    case QUERY_EVENT_COMPLETE: {
      // An empty or invalid number brings up a note and the query again, with n.number left as it
      // was typed.
      switch (msg_number_check(n.number.data())) {
        case MSG_NUMBER_EMPTY: msg_note(NOTE_ERROR, 1107); query_reopen(); return APPL_HANDLED;
        case MSG_NUMBER_INVALID: msg_note(NOTE_ERROR, 944); query_reopen(); return APPL_HANDLED;
        default: break;
      }
      query_close();
      n.last = n.number;
      auto* a = static_cast<std::uint8_t*>(os_mem_alloc(CHAT_ADDRESS));
      if (a == nullptr) return APPL_HANDLED;
      std::memset(a, 0, CHAT_ADDRESS);
      gsm_address_encode(n.number.data(), a);
      // The address block now belongs to the nickname application.
      msg_start(APPL_CHAT_NICK, ptr(a), APPL_CHAT_NUMBER);
      return APPL_CONSUMED;
    }
    case QUERY_EVENT_CLOSED:
      query_close();
      return APPL_CLOSE_BACKSTEP;
    case APPL_LEAVE_REQ:
      query_close();
      return APPL_LEAVE_OK;
    case APPL_RESUME:
      // Only a step back from the nickname returns to the number; any other return closes this
      // application too.
      if (UiEventArgs.arg[0] != APPL_RESUME_BACKSTEP) return APPL_CLOSE_DONE;
      n.number = n.last;
      query_open();
      return APPL_HANDLED;
    default:
      return code;
  }
}

std::uint16_t chat_nickname_appl(std::uint16_t code) {
  NickEntry& e = g_nick_entry;
  auto editor_show = [&] {
    e.editor = {};
    e.editor.max_length = CHAT_NICK_CHARS;
    e.editor.window = WIN_CHAT_WRITE;
    e.editor.prompt = text_ref(49);
    e.editor.softkeys_empty = 74;
    // Select (840 in set 74) ends the entry, as it accepts the messages' queries.
    e.editor.accept_event = MSG_QUERY_ACCEPT;
    editor_open(e.text.data(), &e.editor);
  };
  auto release = [&] {
    os_mem_free(e.address);
    e.address = nullptr;
    // Compares descriptors so that only this application's own editor is closed, not one opened by
    // another.
    if (editor_is_open() && editor_descriptor_get() == &e.editor) editor_close(0);
  };
  switch (code) {
    case APPL_ENTER: {
      // An address left from an earlier entry is freed before the new one overwrites the pointer.
      release();
      e.address = msg_arg_ptr(1);
      e.caller = UiEventArgs.arg[2];
      nick_load();
      e.text.fill(0);
      // The entry edits a copy, so closing it without accepting keeps the old nickname.
      ucs2_strncpy(e.text.data(), g_nick.data(), CHAT_NICK_CHARS);
      editor_show();
      return APPL_HANDLED;
    }
    case EV_NICK_AGAIN:
      editor_show();
      return APPL_HANDLED;
    case EDITOR_EVENT_COMPLETE:
      if (ucs2_strcmp(e.text.data(), g_nick.data()) != 0) nick_store(e.text.data());
      if (e.address != nullptr) {
        msg_start(APPL_CHAT_SCREEN, ptr(e.address));
        // Must be cleared before release(), which would otherwise free the block just given to the
        // chat.
        e.address = nullptr;  // now the chat's
        release();
        return APPL_CLOSE_DONE;
      }
      return APPL_BACK;
    case EDITOR_EVENT_CLOSED:
      release();
      return APPL_BACK;
    case APPL_LEAVE_REQ:
      release();
      return APPL_LEAVE_OK;
    default:
      return code;
  }
}

std::uint16_t chat_appl(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      return enter();
    case EV_OPEN:
    case EV_OPTIONS_BACK:
      editor_show();
      return UI_EVENT_NONE;
    case EDITOR_EVENT_COMPLETE:
      options_open();
      return APPL_HANDLED;
    case EV_OPTIONS_KEY:
      // Opens the list only from the editor. In the history the event is passed on, since the
      // viewer uses it as its accept event.
      if (g.mode != kModeEdit || g.options) return code;
      options_open();
      return APPL_HANDLED;
    case EV_BACK:
      // Back in the history is turned into the viewer's accept event, so it leads to EV_VIEW_END
      // and the editor rather than out of the chat.
      if (g.viewing) return EV_OPTIONS_KEY;
      return code;
    case EDITOR_EVENT_CLOSED:
      return APPL_BACK;
    case EV_POWER_UP:
      // Passed on: the power-up round goes on only when router A sees it.
      line_clear();
      return code;
    case EV_REPLY: {
      auto* text = msg_arg_ptr<void>(0);
      // The windows are closed before the history changes under the viewer. A half-written line
      // stays in g.line with its cursor saved.
      options_close();
      editor_hide();
      alert();
      chat_history_insert(history_text(), static_cast<const Ucs2Char*>(text), sizeof(Ucs2Char) * CHAT_HISTORY_CHARS,
                          CHAT_RECEIVED);
      // The insertion copied the characters, so the event's block can go.
      os_mem_free(text);
      viewer_show();
      return APPL_HANDLED;
    }
    case EV_VIEW:
      viewer_show();
      return APPL_HANDLED;
    case EV_VIEW_END:
      // The viewer has ended by itself; with the flag still set, editor_hide could close the next
      // editor in its place.
      g.viewing = false;
      msg_raise(EV_OPEN);
      return APPL_HANDLED;
    case EV_SEND:
      return send();
    case EV_CLEAR:
      line_clear();
      g.viewing = false;
      msg_raise(EV_OPEN);
      return APPL_HANDLED;
    case EV_EXIT:
      options_close();
      return APPL_BACK;
    case EV_NICK:
      options_close();
      msg_start(APPL_CHAT_NICK, 0, APPL_CHAT_SCREEN);
      return APPL_HANDLED;
    case EV_TEMPLATE:
    case EV_SHORT_TEXT:
      options_close();
      // Tells resumed() to expect a picked text, which it inserts at the cursor saved when the
      // options opened.
      g.mode = kModePick;
      msg_start(code == EV_TEMPLATE ? APPL_TEMPLATE_LIST : APPL_SHORT_LIST, 1);
      return APPL_HANDLED;
    case EV_SMS_PARAMS: {
      auto* p = msg_arg_ptr(0);
      // An answer that arrives after the chat was left has no owner, so it is freed at once.
      if (!open() || p == nullptr) {
        os_mem_free(p);
        return APPL_HANDLED;
      }
      os_mem_free(g.params);
      g.params = p;
      char text[SMS_ADDRESS_TEXT] = {};
      msg_params_centre_get(p + kParamsCentre, text);
      // The centre counts as known only if its first byte is above 2 and it converts to a
      // non-empty text.
      g.sc_known = p[kParamsCentre] > 2 && text[0] != 0;
      return APPL_HANDLED;
    }
    case EV_TOO_LONG:
      msg_note(NOTE_WARNING, 413);
      if (ucs2_strlen(g.line.data()) > kCutAfterTooLong) g.line[kCutAfterTooLong] = 0;
      // An open editor has to be given the shortened text as well, or it would go on with the old
      // length.
      if (g.editing && editor_is_open())
        editor_text_set(g.line.data(), ucs2_strlen(g.line.data()), static_cast<std::uint16_t>(g.line.size()));
      return APPL_HANDLED;
    case APPL_RESUME:
      return resumed();
    case APPL_LEAVE_REQ:
      leave();
      return APPL_LEAVE_OK;
    case APPL_BACK:
      return APPL_CLOSE_BACKSTEP;
    default:
      // While the options are open, events not handled above go to the text input's own options.
      return g.options ? t9_options_event(code) : code;
  }
}

// Adds a reply to the history without opening the viewer, unlike EV_REPLY. The text is freed in
// either case, and without an open chat it is dropped.
void chat_reply_store(Ucs2Char* text) {
  if (open()) {
    alert();
    chat_history_insert(history_text(), text, sizeof(Ucs2Char) * CHAT_HISTORY_CHARS, CHAT_RECEIVED);
  }
  os_mem_free(text);
}

const Ucs2Char* chat_nickname_get() {
  nick_load();
  return g_nick.data();
}

// Writes zeros, which nick_load reads back as an empty nickname, and empties the cache to match.
void chat_nickname_reset() {
  const std::array<std::uint8_t, CHAT_NICK_BYTES> zeros{};
  const MsgHooks& h = msg_hooks();
  if (h.setting_write != nullptr) h.setting_write(CHAT_NICK_SETTING, zeros.data(), zeros.size());
  g_nick.fill(0);
}

// Returns a buffer inside g that the next call overwrites, or null when no chat is open.
const char* chat_partner_number() {
  if (!open()) return nullptr;
  g.partner_text.fill(0);
  sms_tp_address_to_text(g.partner.data(), g.partner_text.data());
  return g.partner_text.data();
}

const Ucs2Char* chat_history_text() { return history_text(); }
// Returns the live line, not a copy, so it changes with editing, sending and clearing.
Ucs2Char* chat_line_text() { return g.line.data(); }

// Windows are closed and heap blocks freed before the structures are overwritten, since the flags
// and pointers needed for that would be lost. The history is not saved here, unlike in leave(),
// and the hooks stay set.
void chat_reset() {
  options_close();
  editor_hide();
  os_mem_free(g.params);
  g = Chat{};
  g.partner.fill(0xFF);
  g.history[0] = kInlineMark;
  // Makes the next use read the nickname from the settings again.
  g_nick = {kNotLoaded};
  os_mem_free(g_nick_entry.address);
  g_nick_entry = NickEntry{};
  g_number = NumberEntry{};
}
