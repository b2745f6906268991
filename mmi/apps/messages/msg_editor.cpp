#include "mmi/apps/messages/msg_editor.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "mmi/apps/messages/msg_common.h"
#include "mmi/apps/messages/msg_record.h"
#include "mmi/apps/messages/msg_sender.h"
#include "mmi/apps/messages/msg_templates.h"
#include "mmi/framework/input/text_editor.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/notes/note.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_services.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_defs.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/codepage.h"
#include "platform/lib/sms_codec.h"
#include "platform/lib/text_id.h"
#include "platform/servers/sms/sms_send.h"
#include "platform/servers/sms/sms_server.h"

namespace {

constexpr std::uint16_t EV_OPEN = 3118, EV_SEND = 3121, EV_SEND_MANY = 3191, EV_SEND_OPTIONS = 3151, EV_SAVE = 3126,
                        EV_CLEAR = 3125, EV_TEMPLATE = 6574, EV_SHORT_TEXT = 6410, EV_OPTIONS_KEY = 2450,
                        EV_SELECT_KEY = 880, EV_TOO_LONG = 1796, EV_STORE = 3122;
constexpr std::array<std::uint16_t, 3> kMax = {459, 70, 7};
constexpr std::uint16_t kCutAt = 201;

struct Editor {
  std::uint8_t mode = MSG_EDIT_MESSAGE;
  std::uint8_t index = 0;
  MessageRecord record;
  std::array<Ucs2Char, MSG_BODY_CHARS + 1> text{};
  EditorDescriptor descriptor{};
  std::uint16_t cursor = 0;
  bool from_store = false, changed = false, sending = false, picking = false;
  std::array<std::uint8_t, MSG_PARTS> stored{};
  std::size_t stored_count = 0;
};
Editor g;

struct Save {
  Ucs2Char* text = nullptr;
  std::uint8_t scheme = 0;
  std::uint8_t parts = 0, stored = 0;
  bool only_part = false;
  std::array<std::uint8_t, MSG_PARTS> locations{};
};
Save g_save;

std::uint16_t maximum() { return kMax[std::min<std::size_t>(g.mode, 2)]; }

void editor_show() {
  ui_services().status_mode_set(4);
  if (ui_word(UI_WORD_EDITOR_FLAG) == 0) msg_raise(812);
  EditorDescriptor& d = g.descriptor;
  d = {};
  d.max_length = maximum();
  d.window = WIN_MESSAGE_READ;
  d.flags8 = EDITOR_F8_CHARS_LEFT | (g.mode == MSG_EDIT_MESSAGE ? EDITOR_F8_GSM_LENGTH : 0);
  d.flags10 = ui_word(UI_WORD_EDITOR_FLAG) != 0 ? 0x2000 : 0;
  d.softkeys_empty = 115;
  d.softkeys_filled = 81;  // Options and Clear once there is a text
  editor_open(g.text.data(), &d);
  editor_cursor_place(std::min<std::uint16_t>(g.cursor, ucs2_strlen(g.text.data())));
}

void editor_hide() {
  if (editor_is_open()) {
    g.cursor = editor_cursor_get();
    editor_close(0);
  }
}

void options_open() {
  editor_hide();
  const std::uint8_t m = MSG_MENU_EDITOR_OPTIONS;
  menu_dyn_delete(m);
  menu_dyn_create(m, MENU_A_LIST_VIEW, 0, 0, text_ref(1506));
  auto add = [&](std::uint16_t text, std::uint16_t event) { menu_dyn_item_add(m, 0, msg_menu_item(text_ref(text), 0, event, 515, MSG_SOFTKEYS_PICK)); };
  const std::uint16_t n = ucs2_strlen(g.text.data());
  switch (g.mode) {
    case MSG_EDIT_MESSAGE:
      add(1416, EV_SEND);
      add(1434, EV_SEND_MANY);
      if (n < kMax[0]) {
        add(1387, EV_TEMPLATE);
        add(373, EV_SHORT_TEXT);
      }
      add(1436, EV_SEND_OPTIONS);
      add(1417, EV_SAVE);
      add(1405, EV_CLEAR);
      break;
    case MSG_EDIT_TEMPLATE:
      add(1416, EV_SEND);
      if (n != 0) add(1417, EV_SAVE);
      add(1405, EV_CLEAR);
      break;
    default:
      if (n != 0) add(1417, EV_SAVE);
      add(1405, EV_CLEAR);
      break;
  }
  menu_dyn_open(m, 1);
}

std::uint16_t send(std::uint8_t kind) {
  menu_deactivate();
  if (sms_busy()) {
    msg_note(NOTE_ERROR, TEXT_MSG_BUSY);
    editor_show();
    return APPL_HANDLED;
  }
  const std::uint16_t chars = ucs2_strlen(g.text.data());
  auto* r = static_cast<SmsSendRequest*>(os_mem_alloc(sizeof(SmsSendRequest)));
  std::uint8_t* submit = msg_submit_new();
  const bool gsm = ucs2_is_gsm(g.text.data());
  const std::size_t bytes = gsm ? chars + 1u : 2u * chars + 2u;
  auto* t = static_cast<std::uint8_t*>(os_mem_alloc(bytes));
  if (r == nullptr || submit == nullptr || t == nullptr) {
    os_mem_free(r);
    os_mem_free(submit);
    os_mem_free(t);
    return APPL_HANDLED;
  }
  if (gsm) {
    ucs2_to_local(t, g.text.data(), chars);
    t[chars] = 0;
    *r = {chars, t, kind, SMS_CODING_GSM_LOCAL};
  } else {
    std::memcpy(t, g.text.data(), 2u * chars);
    t[2u * chars] = t[2u * chars + 1] = 0;
    *r = {static_cast<std::uint16_t>(2u * chars), t, kind, SMS_CODING_UCS2};
  }
  if (g.record.sc_address[0] != 0) std::memcpy(submit + SUBMIT_SC, g.record.sc_address.data(), 12);
  if (g.record.address[0] != 0) gsm_address_encode(g.record.address.data(), submit + SUBMIT_DA);
  submit[SUBMIT_PID] = g.record.pid;
  submit[SUBMIT_DCS] = gsm ? 0 : 8;
  submit[SUBMIT_VP] = 0xA7;
  if (g.from_store && !g.changed && g.stored_count != 0) msg_sender_stored_parts_set(g.stored.data(), g.stored_count);
  g.sending = true;
  msg_start(APPL_MSG_SENDER, reinterpret_cast<std::uintptr_t>(submit), reinterpret_cast<std::uintptr_t>(r));
  return APPL_HANDLED;
}

std::uint16_t save() {
  menu_deactivate();
  if (g.mode == MSG_EDIT_MESSAGE) {
    const std::uint16_t chars = ucs2_strlen(g.text.data());
    auto* t = static_cast<Ucs2Char*>(os_mem_alloc(2u * chars + 2));
    if (t == nullptr) return APPL_HANDLED;
    std::memcpy(t, g.text.data(), 2u * chars + 2);
    msg_start(APPL_MSG_SAVE, reinterpret_cast<std::uintptr_t>(t), ucs2_is_gsm(g.text.data()) ? 0 : 8);
    return APPL_HANDLED;
  }
  const MsgTextRecord r{g.text.data(), g.index};
  if (g.mode == MSG_EDIT_TEMPLATE) {
    template_text_set(g.index, r);
    msg_note(NOTE_INFO, 385);
  } else {
    short_text_set(g.index, r);
    msg_note(NOTE_INFO, 372);
  }
  editor_show();
  return APPL_HANDLED;
}

void insert(const MsgTextRecord* r) {
  if (r == nullptr || r->text == nullptr) return;
  const std::uint16_t at = std::min<std::uint16_t>(g.cursor, ucs2_strlen(g.text.data()));
  Ucs2InsertRecord ins{g.text.data(), r->text, at, kMax[0], static_cast<std::uint8_t>(ucs2_is_gsm(g.text.data()) ? 1 : 0)};
  const std::uint16_t n = ucs2_insert_limited(&ins);
  g.cursor = static_cast<std::uint16_t>(at + n);
  g.changed = true;
}

void editor_leave() {
  editor_hide();
  menu_dyn_delete(MSG_MENU_EDITOR_OPTIONS);
}

std::uint16_t enter() {
  auto& arg = UiEventArgs.arg;
  if (msg_unavailable()) {
    msg_note(NOTE_ERROR, TEXT_MSG_UNAVAILABLE);
    return APPL_CLOSE_BACKSTEP;
  }
  if (!sms_client_ready()) {
    msg_note(NOTE_WARNING, 1281);
    return APPL_CLOSE_BACKSTEP;
  }
  g = Editor{};
  const std::uintptr_t first = arg[1], second = arg[2];
  if (first != 0 && (second == MSG_EDIT_TEMPLATE || second == MSG_EDIT_SHORT_TEXT)) {
    auto* r = reinterpret_cast<MsgTextRecord*>(first);
    g.mode = static_cast<std::uint8_t>(second);
    g.index = r->index;
    const auto* empty = static_cast<const Ucs2Char*>(text_resolve(text_ref(TEXT_TEMPLATE_EMPTY), text_language(), true));
    if (r->text != nullptr && (empty == nullptr || ucs2_strcmp(r->text, empty) != 0))
      ucs2_strncpy(g.text.data(), r->text, maximum());
    os_mem_free(r->text);
    os_mem_free(r);
  } else if (first != 0 && second == MSG_EDIT_TO_NUMBER) {
    std::snprintf(g.record.address.data(), g.record.address.size(), "%s", reinterpret_cast<const char*>(first));
  } else if (first != 0) {
    auto* r = reinterpret_cast<MessageRecord*>(first);
    g.record = *r;
    os_mem_free(r);
    // A reply starts empty; forward and edit take the body.
    if (g.record.reserved != 1) msg_body_text(g.text.data(), g.record, MSG_FORM_EDIT);
    g.from_store = g.record.reserved == 2;
    if (g.from_store)
      for (std::size_t p = 0; p < MSG_PARTS && g.record.part_state[p] != MSG_PART_END; ++p)
        if (g.record.part_state[p] == MSG_PART_PRESENT) g.stored[g.stored_count++] = g.record.part_location[p];
  }
  g.cursor = ucs2_strlen(g.text.data());
  msg_raise(EV_OPEN);
  return APPL_HANDLED;
}

}  // namespace

Ucs2Char* msg_editor_text() { return g.text.data(); }
void msg_editor_text_set(const Ucs2Char* text) {
  g.text.fill(0);
  ucs2_strncpy(g.text.data(), text, MSG_BODY_CHARS);
  g.changed = true;
  // As typed: the cursor behind the text.
  g.cursor = ucs2_strlen(g.text.data());
  if (editor_is_open()) editor_cursor_place(g.cursor);
}
void msg_editor_reset() {
  editor_leave();
  g = Editor{};
  os_mem_free(g_save.text);
  g_save = Save{};
}

std::uint16_t msg_editor_appl(std::uint16_t code) {
  auto& arg = UiEventArgs.arg;
  switch (code) {
    case APPL_ENTER:
      return enter();
    case EV_OPEN:
      editor_show();
      return APPL_HANDLED;
    case EV_OPTIONS_KEY:
      options_open();
      return APPL_HANDLED;
    case EV_SELECT_KEY:
      if (editor_mode_get() == 6) return code;
      editor_hide();
      return send(MSG_SEND_NORMAL);
    case EV_SEND:
      return send(MSG_SEND_NORMAL);
    case EV_SEND_OPTIONS:
      return send(MSG_SEND_OPTIONS);
    case EV_SEND_MANY:
      return send(MSG_SEND_MANY);
    case EV_SAVE:
      return save();
    case EV_CLEAR:
      menu_deactivate();
      g.text.fill(0);
      g.cursor = 0;
      g.changed = true;
      editor_show();
      return APPL_HANDLED;
    case EV_TEMPLATE:
    case EV_SHORT_TEXT:
      menu_deactivate();
      g.picking = true;
      msg_start(code == EV_TEMPLATE ? APPL_TEMPLATE_LIST : APPL_SHORT_LIST, 1);
      return APPL_HANDLED;
    case EV_TOO_LONG:
      msg_note(NOTE_WARNING, 413);
      if (ucs2_strlen(g.text.data()) > kCutAt) g.text[kCutAt] = 0;
      if (editor_mode_get() != 2 && editor_is_open()) editor_cursor_place(kCutAt);
      return APPL_HANDLED;
    case 202:
    case 203:
      g.changed = true;
      return code;
    case APPL_RESUME:
      if (arg[0] == APPL_RESUME_EXIT) {
        editor_leave();
        return APPL_LEAVE_OK;
      }
      if (g.picking) {
        g.picking = false;
        auto* r = reinterpret_cast<MsgTextRecord*>(arg[2]);
        arg[2] = 0;
        insert(r);
        if (r != nullptr) os_mem_free(r->text);
        os_mem_free(r);
      }
      if (g.sending) {
        g.sending = false;
        if (msg_sender_last_result() == 0) {
          editor_leave();
          return APPL_CLOSE_DONE;
        }
      }
      editor_show();
      return APPL_HANDLED;
    case APPL_LEAVE_REQ:
      editor_leave();
      return APPL_LEAVE_OK;
    case APPL_BACK:
      editor_leave();
      return APPL_CLOSE_BACKSTEP;
    default:
      return code;
  }
}

std::uint16_t msg_save_appl(std::uint16_t code) {
  auto& arg = UiEventArgs.arg;
  switch (code) {
    case APPL_ENTER:
      os_mem_free(g_save.text);
      g_save = Save{};
      g_save.text = reinterpret_cast<Ucs2Char*>(arg[1]);
      g_save.scheme = static_cast<std::uint8_t>(arg[2]);
      if (g_save.text == nullptr) return APPL_CLOSE_BACKSTEP;
      msg_index_request();
      return APPL_HANDLED;
    case EV_SMS_INDEX: {
      const std::uint8_t* m = msg_arg_ptr(0);
      const unsigned capacity = m != nullptr ? m[2] : 0, used = m != nullptr ? m[5] : 0;
      msg_free(msg_arg_ptr(0));
      const std::size_t chars = ucs2_strlen(g_save.text);
      std::vector<std::uint8_t> bytes;
      if (g_save.scheme == 8) {
        g_save.parts = sms_part_count(g_save.text, 0, 8, false);
      } else {
        std::uint8_t* gsm = nullptr;
        const std::size_t n = sms_ucs2_text_to_gsm(g_save.text, chars, &gsm);
        g_save.parts = sms_part_count(gsm, static_cast<std::uint16_t>(n), 0, false);
        os_mem_free(gsm);
      }
      if (g_save.parts == 0) g_save.parts = 1;
      if (capacity == 0) {
        msg_note(NOTE_ERROR, 1113);
        return APPL_CLOSE_BACKSTEP;
      }
      if (used >= capacity) {
        msg_note(NOTE_WARNING, 1054);
        return APPL_CLOSE_BACKSTEP;
      }
      msg_note(NOTE_SENDING, 418);
      g_save.only_part = capacity - used < g_save.parts;
      msg_raise(EV_STORE);
      return APPL_HANDLED;
    }
    case EV_STORE:
      g_save.stored = 0;
      sms_send_text(g_save.text, g_save.scheme);
      return APPL_HANDLED;
    case EV_SMS_STORED: {
      const std::uint8_t* l = msg_arg_ptr(0);
      if (l != nullptr && g_save.stored < g_save.locations.size()) g_save.locations[g_save.stored] = l[0];
      ++g_save.stored;
      msg_free(msg_arg_ptr(0));
      msg_free(msg_arg_ptr(1));
      if (g_save.stored < g_save.parts) return APPL_HANDLED;
      note_remove(NOTE_SENDING);
      msg_note(NOTE_INFO, g_save.only_part ? 412 : 1446);
      return APPL_BACK;
    }
    case EV_SMS_STORE_FAILED:
      // 0 busy (retried while nothing is stored yet), 2 invalid, 3 SIM error, 4 storage full.
      if (arg[0] == 0 && g_save.stored == 0) {
        msg_retry_arm(APPL_MSG_SAVE, 1);
        return APPL_HANDLED;
      }
      note_remove(NOTE_SENDING);
      if (g_save.stored != 0 || arg[0] == 4)
        msg_note(g_save.stored != 0 ? NOTE_INFO : NOTE_WARNING, g_save.stored != 0 ? 412 : 1054);
      else
        msg_note(NOTE_ERROR, 1113);
      return APPL_BACK;
    case EV_MSG_RETRY:
      if (msg_retry_take(APPL_MSG_SAVE) == 1) msg_raise(EV_STORE);
      return APPL_HANDLED;
    case APPL_LEAVE_REQ:
      msg_retry_drop(APPL_MSG_SAVE);
      note_remove(NOTE_SENDING);
      os_mem_free(g_save.text);
      g_save.text = nullptr;
      return APPL_LEAVE_OK;
    case APPL_BACK:
      return APPL_CLOSE_BACKSTEP;
    default:
      return code;
  }
}
