#include "mmi/apps/messages/msg_reader.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <new>

#include "mmi/apps/idle_screen.h"
#include "mmi/apps/messages/msg_common.h"
#include "mmi/apps/messages/msg_lists.h"
#include "mmi/apps/messages/msg_sender.h"
#include "mmi/framework/input/query_editor.h"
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
#include "platform/lib/text_format.h"
#include "platform/lib/text_id.h"
#include "platform/servers/sms/sms_server.h"

namespace {

constexpr std::uint8_t kShown = 0, kBusy = 1, kConfirmDelete = 2, kOptions = 3, kConfirmReports = 7, kDetails = 10;
constexpr std::uint16_t EV_SHOW = 3118, EV_SHOW_AGAIN = 3117, EV_OPTIONS_BACK = 904, EV_REPLY = 3123, EV_CHAT = 3060,
                        EV_EDIT = 3127, EV_USE_NUMBER = 3124, EV_USE_ADDRESS = 6865, EV_REMINDER = 6864,
                        EV_FORWARD = 3121, EV_DETAILS = 3153, EV_DELETE = 3125, EV_DELETE_REPORTS = 3128,
                        EV_REREAD = 3192, EV_PICK = 3146, EV_SELECT_KEY = 880, EV_OPTIONS_KEY = 2450;
constexpr std::uint8_t kPurposeDelete = 1, kPurposeRead = 2, kPurposeReports = 4;
constexpr std::uint8_t kMenuPick = 19;

struct Reader {
  std::uint8_t memory = 2, position = 0, location = 0, first_location = 0;
  std::uint8_t state = kShown, before = kShown;
  bool options_built = false;
  MessageRecord record;
  std::array<Ucs2Char, MSG_DISPLAY_CHARS + 1> text{};
  SmsReassembly parts;
  std::uint8_t delete_index = 0;
  std::uint8_t concat = SMS_NO_CONCAT;  // the shown message's concatenation record
  SmsConcatRecord concat_record{};
};
Reader g;

std::array<std::uint16_t, 12> g_option_events{};
std::size_t g_option_count = 0;

void parts_free() {
  for (std::intptr_t& s : g.parts.slot) {
    if (s != 0 && s != -1) os_mem_free(reinterpret_cast<void*>(s));
    s = 0;
  }
  g.parts = SmsReassembly{};
}

void set_state(std::uint8_t s) {
  g.state = s;
  ui_word(UI_WORD_STATE) = s;
}

void read_start(std::uint8_t location) {
  parts_free();
  g.first_location = location;
  g.location = location;
  set_state(kBusy);
  msg_read_request(location);
}

bool restricted() { return msg_hooks().line_restricts != nullptr && msg_hooks().line_restricts(); }

void show_text() {
  set_state(kShown);
  msg_viewer_open(g.text.data());
}

// The locations of the shown message's parts, in order.
std::size_t part_locations(std::uint8_t* out) {
  std::size_t n = 0;
  for (std::size_t p = 0; p < MSG_PARTS && g.record.part_state[p] != MSG_PART_END; ++p)
    if (g.record.part_state[p] == MSG_PART_PRESENT) out[n++] = g.record.part_location[p];
  return n;
}

bool delete_next_part() {
  std::array<std::uint8_t, MSG_PARTS> l{};
  const std::size_t n = part_locations(l.data());
  if (g.delete_index >= n) return false;
  msg_delete_request(l[g.delete_index]);
  return true;
}

void built() {
  msg_record_from_parts(g.record, g.parts);
  msg_display_text(g.text.data(), g.record);
  const std::uint8_t first = g.record.part_location[0];
  g.concat = first >= 1 && first <= SMS_INDEX_ENTRIES ? sms_index_table_get()[first - 1][35] : SMS_NO_CONCAT;
  if (g.concat != SMS_NO_CONCAT) {
    if (const SmsConcatRecord* c = sms_concat_ref_get(g.concat)) g.concat_record = *c;
  }
  if (!g.options_built) {
    options_menu_build(msg_option_set(g.record));
    g.options_built = true;
  }
  note_remove(NOTE_WAIT);
  if (g.before == kOptions) {
    set_state(kOptions);
    return;
  }
  msg_raise(EV_SHOW);
}

std::uint16_t part_read(std::uint8_t* slot) {
  if (slot == nullptr) return APPL_HANDLED;
  if (slot[0] == 0) {
    os_mem_free(slot);
    note_remove(NOTE_WAIT);
    return APPL_CLOSE_BACKSTEP;
  }
  // A slot stored where the SIM chose the place keeps location 0 in its byte 3: the location
  // read is the one asked for.
  if (slot[3] == 0) slot[3] = g.location;
  const std::uint8_t state = sms_concat_part_add(g.parts, slot);
  if (state == 3) {
    const SmsConcatRecord* next = sms_concat_ref_get(g.parts.next);
    if (next != nullptr && next->location != 0) {
      g.location = next->location;
      msg_read_request(next->location);
      return APPL_HANDLED;
    }
  }
  built();
  return APPL_HANDLED;
}

Ucs2Char* body_copy(std::uint8_t form) {
  auto* b = static_cast<Ucs2Char*>(os_mem_alloc(2 * (MSG_BODY_CHARS + 1)));
  if (b != nullptr) msg_body_text(b, g.record, form);
  return b;
}

bool data_message() { return msg_scheme_8bit(g.record.dcs); }

MessageRecord* draft_copy() {
  auto* d = static_cast<MessageRecord*>(os_mem_alloc(sizeof(MessageRecord)));
  if (d != nullptr) new (d) MessageRecord(g.record);
  return d;
}

std::uint16_t reply() {
  if (sms_busy()) {
    msg_note(NOTE_ERROR, TEXT_MSG_BUSY);
    show_text();
    return APPL_HANDLED;
  }
  MessageRecord* d = draft_copy();
  if (d == nullptr) return APPL_HANDLED;
  // The body goes along as the editor's text; the reply keeps the sender as its recipient.
  if ((g.record.first_octet & 0x80) == 0) d->sc_address.fill(0);
  if (g.record.kind != MSG_KIND_RECEIVED) d->address.fill(0);
  d->part_state.fill(MSG_PART_MISSING);
  d->part_state[0] = MSG_PART_END;
  d->dcs = 0;
  d->reserved = 1;  // a reply: the editor starts empty
  msg_start(APPL_MSG_EDITOR, reinterpret_cast<std::uintptr_t>(d));
  return APPL_HANDLED;
}

std::uint16_t forward_or_edit(bool forward) {
  if (sms_busy()) {
    msg_note(NOTE_ERROR, TEXT_MSG_BUSY);
    show_text();
    return APPL_HANDLED;
  }
  if (forward && data_message()) {
    // 8-bit data goes as it is: the stored first part becomes the submit record.
    const auto* slot = reinterpret_cast<const std::uint8_t*>(g.parts.slot[0]);
    std::uint8_t* s = msg_submit_new();
    if (s == nullptr || slot == nullptr || g.parts.slot[0] == -1) {
      os_mem_free(s);
      return APPL_HANDLED;
    }
    const bool sent = slot[1] == 2;
    s[SUBMIT_FO] = static_cast<std::uint8_t>(0x11 | (slot[16] & SMS_TP_UDHI));
    s[SUBMIT_PID] = sent ? slot[18] : slot[17];
    s[SUBMIT_DCS] = sent ? slot[19] : slot[18];
    s[SUBMIT_UDL] = sent ? slot[20] : slot[19];
    std::memcpy(s + SUBMIT_UD, slot + (sent ? 40 : 39), SMS_MAX_OCTETS);
    msg_start(APPL_MSG_SENDER, reinterpret_cast<std::uintptr_t>(s), 0);
    return APPL_HANDLED;
  }
  MessageRecord* d = draft_copy();
  if (d == nullptr) return APPL_HANDLED;
  d->sc_address.fill(0);
  d->address.fill(0);
  d->address_field.fill(0);
  // A copy of a stored sent or unsent message remembers where it came from.
  d->reserved = g.record.kind == MSG_KIND_SENT && !forward ? 2 : 0;
  msg_start(APPL_MSG_EDITOR, reinterpret_cast<std::uintptr_t>(d));
  return APPL_HANDLED;
}

void details_show() {
  std::array<Ucs2Char, MSG_DISPLAY_CHARS + 1>& t = g.text;
  std::size_t n = 0;
  auto put = [&](const Ucs2Char* s) {
    for (; s != nullptr && *s != 0 && n < MSG_DISPLAY_CHARS; ++s) t[n++] = *s;
    t[n] = 0;
  };
  auto put_char = [&](Ucs2Char c) {
    if (n < MSG_DISPLAY_CHARS) t[n++] = c;
    t[n] = 0;
  };
  bool is_number = true;
  std::array<Ucs2Char, 64> name{};
  ucs2_strncpy(name.data(), msg_sender_name(g.record, &is_number), 63);
  text_format(text_ref(1437), {name.data()});
  put(text_format_result());
  if (!is_number && g.record.address[0] != 0) {
    put_char(10);
    std::array<Ucs2Char, MSG_ADDRESS_TEXT> number{};
    ucs2_strcpy_local(number.data(), reinterpret_cast<const std::uint8_t*>(g.record.address.data()));
    put(number.data());
  }
  char centre[SMS_ADDRESS_TEXT] = {};
  sms_sc_address_to_text(g.record.sc_address.data(), centre);
  std::array<Ucs2Char, SMS_ADDRESS_TEXT> wide{};
  ucs2_strcpy_local(wide.data(), reinterpret_cast<const std::uint8_t*>(centre));
  put_char(12);
  text_format(text_ref(1443), {wide.data()});
  put(text_format_result());
  if (g.record.kind != MSG_KIND_SENT || (g.record.first_octet & 0x18) != 0) {
    std::array<Ucs2Char, MSG_TIME_CHARS> time{};
    msg_time_text(time.data(), g.record.kind == MSG_KIND_REPORT ? g.record.time2.data() : g.record.time.data());
    put_char(12);
    text_format(text_ref(1374), {time.data()});
    put(text_format_result());
  }
  if (g.record.first_octet & 0x80) {
    put_char(12);
    put(static_cast<const Ucs2Char*>(text_resolve(text_ref(1424), text_language(), true)));
  }
  if (g.record.part_count > 1) {
    put_char(12);
    text_format(text_ref(1390), {g.record.part_number, g.record.part_count});
    put(text_format_result());
  }
  set_state(kDetails);
  msg_viewer_open(t.data(), false);
}

void deleted_all() {
  note_remove(NOTE_WAIT);
  msg_list_item_remove(g.position);
  const bool report = g.record.kind == MSG_KIND_REPORT;
  if (msg_list_count() != 0) msg_note(NOTE_DONE, report ? 1428 : 1378);
  set_state(kShown);
  msg_raise(EV_BACK);
}

std::uint16_t deleted(std::uintptr_t answer) {
  if (g.state != kBusy && g.state != kConfirmReports) return APPL_HANDLED;
  const bool reports = g.before == kConfirmReports;
  if (answer == 1) {
    if (reports) {
      if (!msg_delete_first_read(MSG_MEMORY_SIM, sms_capacity())) {
        note_remove(NOTE_WAIT);
        if (msg_list_count() != 0) msg_note(NOTE_DONE, 1430);
        set_state(kShown);
        msg_raise(EV_BACK);
      }
      return APPL_HANDLED;
    }
    ++g.delete_index;
    if (!delete_next_part()) deleted_all();
    return APPL_HANDLED;
  }
  if (reports) {
    msg_retry_arm(APPL_MSG_READER, kPurposeReports);
    return APPL_HANDLED;
  }
  if (answer == 2) return APPL_CLOSE_BACKSTEP;
  msg_retry_arm(APPL_MSG_READER, kPurposeDelete);
  return APPL_HANDLED;
}

std::uint16_t accepted() {
  query_close();
  if (g.state == kConfirmDelete) {
    const bool report = g.record.kind == MSG_KIND_REPORT;
    msg_note(NOTE_WAIT, report ? 1380 : 1379);
    g.before = kConfirmDelete;
    set_state(kBusy);
    g.delete_index = 0;
    if (!delete_next_part()) deleted_all();
    return APPL_HANDLED;
  }
  if (g.state == kConfirmReports) {
    msg_note(NOTE_WAIT, 1381);
    g.before = kConfirmReports;
    msg_list_item_remove(g.position);
    std::array<std::uint8_t, MSG_PARTS> l{};
    if (part_locations(l.data()) != 0)
      msg_delete_request(l[0]);
    else
      msg_raise(EV_SMS_DELETED, 1, 1);
    return APPL_HANDLED;
  }
  return APPL_HANDLED;
}

void leave() {
  msg_viewer_close();
  query_close();
  msg_retry_drop(APPL_MSG_READER);
  menu_dyn_delete(MSG_MENU_OPTIONS);
  parts_free();
  g.options_built = false;
  set_state(kShown);
}

// ---- use number ----

struct UseNumber {
  std::array<std::array<char, MSG_NUMBER_MAX + 1>, 11> numbers{};
  alignas(2) std::array<std::array<std::uint8_t, 2 + 2 * (MSG_NUMBER_MAX + 2)>, 11> refs{};
  std::size_t count = 0;
};
UseNumber g_numbers;

std::uint16_t number_take(std::size_t i) {
  if (i >= g_numbers.count) return APPL_HANDLED;
  idle_digits_clear();
  std::snprintf(reinterpret_cast<char*>(idle_digits.data()), idle_digits.size(), "%s", g_numbers.numbers[i].data());
  menu_dyn_delete(kMenuPick);
  msg_raise(APPL_LEAVE_REQ);
  return APPL_HANDLED;
}

// ---- use address ----

struct UseAddress {
  MsgAddressList list;
  alignas(2) std::array<std::array<std::uint8_t, 2 + 2 * 60>, MSG_ADDRESS_CANDIDATES> refs{};
  std::array<Ucs2Char, 51> name{};
  std::size_t chosen = 0;
  bool naming = false;
  EditorDescriptor editor{};
};
UseAddress g_address;

}  // namespace

std::uint8_t msg_option_set(const MessageRecord& r) {
  if ((r.first_octet & 3) == 3 || r.kind == MSG_KIND_OTHER) return MSG_OPTIONS_NONE;
  if (r.part_count > 1 && r.part_state[0] == MSG_PART_PRESENT && r.part_length[0] == 0) return MSG_OPTIONS_NONE;
  const bool sent = r.kind == MSG_KIND_SENT;
  if (r.kind == MSG_KIND_REPORT) return MSG_OPTIONS_REPORT;
  if (msg_scheme_8bit(r.dcs)) return MSG_OPTIONS_DATA;
  if (msg_scheme_ucs2(r.dcs)) return sent ? MSG_OPTIONS_SENT : MSG_OPTIONS_UCS2;
  return sent ? MSG_OPTIONS_SENT : MSG_OPTIONS_RECEIVED;
}

std::size_t options_menu_build(std::uint8_t set) {
  struct Entry {
    std::uint16_t text, event;
    bool line;  // absent when the line forbids it
  };
  static constexpr Entry kReply{1414, 3123, true}, kChat{50, 3060, false}, kEdit{1410, 3127, false},
      kNumber{1408, 3124, false}, kAddress{1415, 6865, false}, kReminder{1407, 6864, false},
      kForward{1412, 3121, true}, kDetails{1409, 3153, false}, kDelete{1405, 3125, false},
      kDeleteReports{1377, 3128, false};
  std::array<Entry, 12> e{};
  std::size_t n = 0;
  auto add = [&](const Entry& x) { e[n++] = x; };
  switch (set) {
    case MSG_OPTIONS_RECEIVED:
    case MSG_OPTIONS_UCS2:
      for (const Entry& x : {kReply, kChat, kEdit, kNumber, kAddress, kReminder, kForward, kDetails}) add(x);
      break;
    case MSG_OPTIONS_SENT:
      for (const Entry& x : {kEdit, kNumber, kAddress, kReminder, kForward}) add(x);
      break;
    case MSG_OPTIONS_DATA:
      for (const Entry& x : {kNumber, kAddress, kReminder, kForward}) add(x);
      break;
    case MSG_OPTIONS_REPORT:
      add(kDelete);
      add(kDeleteReports);
      break;
    default:
      break;
  }
  if (restricted()) n = static_cast<std::size_t>(std::remove_if(e.begin(), e.begin() + n, [](const Entry& x) { return x.line; }) - e.begin());
  if (set != MSG_OPTIONS_REPORT) {
    const std::size_t at = n == 0 ? 0 : 1;
    std::move_backward(e.begin() + at, e.begin() + n, e.begin() + n + 1);
    e[at] = kDelete;
    ++n;
  }
  menu_dyn_delete(MSG_MENU_OPTIONS);
  menu_dyn_create(MSG_MENU_OPTIONS, MENU_A_LIST_VIEW, 0, 0, text_ref(1394));
  g_option_count = n;
  for (std::size_t i = 0; i < n; ++i) {
    g_option_events[i] = e[i].event;
    menu_dyn_item_add(MSG_MENU_OPTIONS, 0, msg_menu_item(text_ref(e[i].text), 0, e[i].event, 515, MSG_SOFTKEYS_PICK));
  }
  return n;
}

std::size_t options_menu_events(std::uint16_t* out, std::size_t max) {
  const std::size_t n = std::min(max, g_option_count);
  std::copy(g_option_events.begin(), g_option_events.begin() + n, out);
  return n;
}

const MessageRecord& msg_reader_record() { return g.record; }
const Ucs2Char* msg_reader_text() { return g.text.data(); }
void msg_reader_reset() {
  parts_free();
  menu_dyn_delete(MSG_MENU_OPTIONS);
  g = Reader{};
}

std::uint16_t msg_reader_appl(std::uint16_t code) {
  auto& arg = UiEventArgs.arg;
  switch (code) {
    case APPL_ENTER: {
      if (msg_unavailable()) {
        msg_note(NOTE_ERROR, TEXT_MSG_UNAVAILABLE);
        return APPL_CLOSE_BACKSTEP;
      }
      ui_services().status_mode_set(8);
      msg_note(NOTE_WAIT, 417);
      g.memory = static_cast<std::uint8_t>(arg[1]);
      g.position = static_cast<std::uint8_t>(arg[2]);
      g.options_built = false;
      g.before = kShown;
      const std::uint8_t location = msg_list_location(g.position);
      if (location == 0) {
        note_remove(NOTE_WAIT);
        return APPL_CLOSE_BACKSTEP;
      }
      read_start(location);
      return APPL_HANDLED;
    }
    case EV_SMS_READ:
      if (g.state != kBusy) {
        msg_free(msg_arg_ptr(0));
        return APPL_HANDLED;
      }
      return part_read(msg_arg_ptr(0));
    case EV_SMS_READ_FAILED:
      if (arg[0] == 2) return APPL_CLOSE_BACKSTEP;
      msg_retry_arm(APPL_MSG_READER, kPurposeRead);
      return APPL_HANDLED;
    case EV_MSG_RETRY:
      switch (msg_retry_take(APPL_MSG_READER)) {
        case kPurposeRead: msg_read_request(g.location); break;
        case kPurposeDelete:
          if (!delete_next_part()) deleted_all();
          break;
        case kPurposeReports:
          if (!msg_delete_first_read(MSG_MEMORY_SIM, sms_capacity())) return APPL_CLOSE_DONE;
          break;
        default: break;
      }
      return APPL_HANDLED;
    case EV_REREAD: {
      const auto location = static_cast<std::uint8_t>(arg[1]);
      if (g.concat == SMS_NO_CONCAT || location == 0 || location > SMS_INDEX_ENTRIES ||
          !sms_concat_same_message(static_cast<std::uint8_t>(location - 1), g.concat_record))
        return APPL_HANDLED;
      g.before = g.state;
      if (g.state != kOptions) msg_note(NOTE_WAIT, 420);
      msg_viewer_close();
      // The message's first stored part.
      std::uint8_t first = g.first_location;
      for (std::uint8_t i = 0; i < sms_concat_count(); ++i) {
        const SmsConcatRecord* c = sms_concat_ref_get(i);
        if (c != nullptr && c->first_part && c->reference == g.concat_record.reference &&
            sms_concat_same_message(static_cast<std::uint8_t>(c->location - 1), g.concat_record))
          first = c->location;
      }
      read_start(first);
      return APPL_HANDLED;
    }
    case EV_SHOW:
    case EV_SHOW_AGAIN:
    case EV_OPTIONS_BACK:
      menu_deactivate();
      show_text();
      return APPL_HANDLED;
    case EV_SELECT_KEY:
      if (g.state != kShown) return code;
      msg_raise(EV_USE_NUMBER);
      return APPL_HANDLED;
    case EV_OPTIONS_KEY:
      if (g.state != kShown) return code;
      msg_viewer_close();
      set_state(kOptions);
      menu_dyn_open(MSG_MENU_OPTIONS, 1);
      return APPL_HANDLED;
    case EV_REPLY:
      return reply();
    case EV_FORWARD:
      return forward_or_edit(true);
    case EV_EDIT:
      return forward_or_edit(false);
    case EV_CHAT:
      if (g.record.kind == MSG_KIND_RECEIVED && !sms_busy()) {
        // The chat keeps its partner as an SMS address.
        auto* a = static_cast<std::uint8_t*>(os_mem_alloc(SMS_ADDRESS_FIELD));
        if (a != nullptr) {
          std::memset(a, 0, SMS_ADDRESS_FIELD);
          gsm_address_encode(g.record.address.data(), a);
        }
        msg_start(APPL_CHAT_NICK, reinterpret_cast<std::uintptr_t>(a), APPL_MSG_EDITOR);
      } else {
        msg_start(APPL_CHAT_NUMBER);
      }
      return APPL_HANDLED;
    case EV_USE_NUMBER: {
      Ucs2Char* body = data_message() ? nullptr : body_copy(MSG_FORM_EDIT);
      auto* number = static_cast<char*>(os_mem_alloc(MSG_ADDRESS_TEXT));
      if (number != nullptr) std::memcpy(number, g.record.address.data(), MSG_ADDRESS_TEXT);
      msg_start(APPL_MSG_USE_NUMBER, reinterpret_cast<std::uintptr_t>(body), reinterpret_cast<std::uintptr_t>(number));
      return APPL_HANDLED;
    }
    case EV_USE_ADDRESS:
      if (data_message()) return APPL_HANDLED;
      msg_start(APPL_MSG_USE_ADDRESS, reinterpret_cast<std::uintptr_t>(body_copy(MSG_FORM_EDIT)));
      return APPL_HANDLED;
    case EV_REMINDER: {
      if (data_message()) return APPL_HANDLED;
      const MsgHooks& h = msg_hooks();
      if (h.clock_now == nullptr || h.clock_now() == 0x7FFFFFFF) {
        msg_note(NOTE_WARNING, 1207);
        msg_start(APPL_CLOCK_SET);
        return APPL_HANDLED;
      }
      msg_start(APPL_REMINDER_EDIT, reinterpret_cast<std::uintptr_t>(body_copy(MSG_FORM_EDIT)), 3);
      return APPL_HANDLED;
    }
    case EV_DETAILS:
      menu_deactivate();
      details_show();
      return APPL_HANDLED;
    case EV_DELETE:
      menu_deactivate();
      set_state(kConfirmDelete);
      msg_confirm_open(g.record.kind == MSG_KIND_REPORT ? 1649 : 1648);
      return APPL_HANDLED;
    case EV_DELETE_REPORTS:
      menu_deactivate();
      set_state(kConfirmReports);
      msg_confirm_open(1650);
      return APPL_HANDLED;
    case QUERY_EVENT_COMPLETE:
      return accepted();
    case QUERY_EVENT_CLOSED:
      query_close();
      show_text();
      return APPL_HANDLED;
    case EV_SMS_DELETED:
      return deleted(arg[0]);
    case EV_BACK:
      if (g.state == kDetails) {
        msg_display_text(g.text.data(), g.record);
        show_text();
        return APPL_HANDLED;
      }
      leave();
      return APPL_CLOSE_DONE;
    case APPL_RESUME:
      if (arg[0] == APPL_RESUME_EXIT) {
        leave();
        return APPL_LEAVE_OK;
      }
      show_text();
      return APPL_HANDLED;
    case APPL_LEAVE_REQ:
      leave();
      return APPL_LEAVE_OK;
    case APPL_BACK:
      return APPL_CLOSE_BACKSTEP;
    default:
      return code;
  }
}

std::uint16_t msg_use_number_appl(std::uint16_t code) {
  auto& arg = UiEventArgs.arg;
  switch (code) {
    case APPL_ENTER: {
      auto* body = reinterpret_cast<Ucs2Char*>(arg[1]);
      auto* sender = reinterpret_cast<char*>(arg[2]);
      g_numbers = UseNumber{};
      const Ucs2Char* p = body;
      std::size_t found = 0;
      while (p != nullptr && g_numbers.count < 10) {
        const std::size_t used = msg_number_find(g_numbers.numbers[g_numbers.count].data(), p, MSG_NUMBER_MAX, &found);
        if (used == 0) break;
        p += used;
        ++g_numbers.count;
      }
      if (sender != nullptr && sender[0] != 0 && msg_number_check(sender) == MSG_NUMBER_VALID)
        std::snprintf(g_numbers.numbers[g_numbers.count++].data(), MSG_NUMBER_MAX + 1, "%s", sender);
      os_mem_free(body);
      os_mem_free(sender);
      if (g_numbers.count == 0) {
        msg_note(NOTE_WARNING, 1398);
        return APPL_CLOSE_BACKSTEP;
      }
      if (g_numbers.count == 1) return number_take(0);
      menu_dyn_delete(kMenuPick);
      menu_dyn_create(kMenuPick, MENU_A_LIST_VIEW, 0, 0, text_ref(1408));
      for (std::size_t i = 0; i < g_numbers.count; ++i) {
        std::array<Ucs2Char, MSG_NUMBER_MAX + 1> w{};
        ucs2_strcpy_local(w.data(), reinterpret_cast<const std::uint8_t*>(g_numbers.numbers[i].data()));
        menu_dyn_item_add(kMenuPick, 0,
                          msg_menu_item(msg_inline_ref(g_numbers.refs[i].data(), g_numbers.refs[i].size(), w.data()),
                                        i, EV_PICK));
      }
      menu_dyn_open(kMenuPick, 1);
      return APPL_HANDLED;
    }
    case EV_PICK:
      return number_take(arg[0]);
    case APPL_LEAVE_REQ:
      menu_dyn_delete(kMenuPick);
      return APPL_LEAVE_OK;
    case APPL_BACK:
      return APPL_CLOSE_BACKSTEP;
    default:
      return code;
  }
}


std::uint16_t msg_use_address_appl(std::uint16_t code) {
  auto& arg = UiEventArgs.arg;
  switch (code) {
    case APPL_ENTER: {
      auto* body = reinterpret_cast<Ucs2Char*>(arg[1]);
      g_address = UseAddress{};
      if (body != nullptr) {
        for (Ucs2Char* c = body; *c != 0; ++c)
          if (*c < 0x20 && *c != 10) *c = ' ';
        msg_address_find(g_address.list, body);
      }
      os_mem_free(body);
      if (g_address.list.count == 0) {
        msg_note(NOTE_WARNING, 1399);
        return APPL_CLOSE_BACKSTEP;
      }
      [[fallthrough]];
    }
    case EV_BACK:
      if (code == EV_BACK && !g_address.naming) return APPL_CLOSE_BACKSTEP;
      g_address.naming = false;
      if (editor_is_open()) editor_close(0);
      menu_dyn_delete(kMenuPick);
      menu_dyn_create(kMenuPick, MENU_A_LIST_VIEW, 0, 0, text_ref(1415));
      for (std::size_t i = 0; i < g_address.list.count; ++i)
        menu_dyn_item_add(kMenuPick, 0,
                          msg_menu_item(msg_inline_ref(g_address.refs[i].data(), g_address.refs[i].size(),
                                                       g_address.list.item[i].text.data()),
                                        i, EV_PICK));
      menu_dyn_open(kMenuPick, 1);
      return APPL_HANDLED;
    case EV_PICK: {
      g_address.chosen = std::min<std::size_t>(arg[0], g_address.list.count - 1);
      g_address.naming = true;
      g_address.name.fill(0);
      EditorDescriptor& d = g_address.editor;
      d = {};
      d.max_length = 50;
      d.window = WIN_MESSAGE_READ;
      d.softkeys_empty = 74;
      editor_open(g_address.name.data(), &d);
      return APPL_HANDLED;
    }
    case QUERY_EVENT_COMPLETE: {
      if (!g_address.naming) return APPL_HANDLED;
      // The bookmark {address, name} for the browser session.
      auto* r = static_cast<Ucs2Char*>(os_mem_alloc(2 * (MSG_DISPLAY_CHARS + 1 + 51)));
      if (r == nullptr) return APPL_HANDLED;
      ucs2_strcpy(r, g_address.list.item[g_address.chosen].text.data());
      ucs2_strcpy(r + MSG_DISPLAY_CHARS + 1, g_address.name.data());
      msg_raise(6868, 2, APPL_MSG_USE_ADDRESS, reinterpret_cast<std::uintptr_t>(r));
      return APPL_HANDLED;
    }
    case 6871:
      if (arg[0] == 1)
        msg_note(NOTE_INFO, 1715);
      else
        msg_note(NOTE_WARNING, 1709);
      return APPL_CLOSE_DONE;
    case 6866:
      msg_note(NOTE_WARNING, arg[0] == 0 ? 1716 : 1709);
      if (arg[0] != 0) msg_raise(6869, 1, APPL_MSG_USE_ADDRESS);
      return APPL_CLOSE_DONE;
    case APPL_LEAVE_REQ:
      if (editor_is_open()) editor_close(0);
      menu_dyn_delete(kMenuPick);
      g_address.naming = false;
      return APPL_LEAVE_OK;
    case APPL_BACK:
      return APPL_CLOSE_BACKSTEP;
    default:
      return code;
  }
}
