/*
 * Takes a prepared submit record and an optional text request through the steps a sending needs
 * and hands both to the SMS server. msg_send_start queues the start with the two pointers; the
 * application takes them over, reads a parameter set, asks for a destination and centre as needed,
 * and sends on EV_SEND. The steps are separate events sharing g, whose state tells a completed
 * query or a late answer which step it belongs to. g holds the blocks until send_now gives them
 * away or release frees them. What the result notes need is kept in g_pending, which outlasts the
 * sender.
 */
#include "mmi/apps/messages/msg_sender.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "mmi/apps/messages/msg_common.h"
#include "mmi/framework/input/query_editor.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/notes/note.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_services.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_defs.h"
#include "platform/kernel/os_mem.h"
#include "platform/kernel/os_task.h"
#include "platform/lib/date_time.h"
#include "platform/lib/sms_codec.h"
#include "platform/lib/text_id.h"
#include "platform/objects/com_hosts.h"
#include "platform/servers/sms/sms_server.h"

namespace {

// Sender states and results.
constexpr std::uint8_t kIdle = 0, kParams = 1, kNumber = 5, kCentre = 6, kEmail = 9, kAlpha = 11, kNext = 14,
                       kConfirm = 16;
constexpr std::uint8_t kFailed = 1, kBack = 2, kSending = 3, kWantParams = 4, kReady = 5;
constexpr std::uint16_t EV_EMAIL = 3118, EV_NUMBER = 3119, EV_CENTRE = 3120, EV_SEND = 3122, EV_DEST_TYPE = 3146,
                        EV_ALPHA = 3157, EV_NEXT = 3196, EV_NEXT_DONE = 3197, EV_OVERLAY_CLOSED = 1517,
                        EV_SENDER_LEFT = 6875, EV_NAMELIST_END = 612;
constexpr std::uint8_t kPidFax = 0x22, kPidPaging = 0x26, kPidEmail = 0x32;
constexpr std::uint8_t kQuerySoftkeys = 74;
// Eleven characters are 77 bits and pack into 10 octets; with the length and type octets they just
// fill the 12 octets of the destination address.
constexpr std::size_t kEmailMax = 50, kAlphaMax = 11;
constexpr std::uint8_t kMenuDestType = 19;

struct Pending {  // what a sending leaves for its sent note, also after the sender has gone
  std::uint8_t* report = nullptr;  // the status-report placeholder slot
  std::array<std::uint8_t, MSG_PARTS> stored{};
  std::size_t stored_count = 0;
  // Copied out of the content record because send_now frees that record before any result is in.
  // The texts themselves are not owned here.
  const std::uint8_t* sent_text = nullptr;
  const std::uint8_t* failed_text = nullptr;
};

// submit and request are owned. For the content kinds, content points at the same record as
// request->text and is no block of its own, so it must be cleared whenever the request goes. The
// address buffers live here because an open query edits them in place.
struct Sender {
  std::uint8_t* submit = nullptr;
  SmsSendRequest* request = nullptr;
  MsgContentRecord* content = nullptr;
  std::uint8_t kind = 0;
  std::uint8_t state = kIdle, result = 0;
  bool params_from_set1 = false;
  std::uint8_t set = 1;
  std::array<std::uint8_t, 17> set_name{};
  std::array<char, MSG_ADDRESS_TEXT> number{};
  std::array<char, MSG_ADDRESS_TEXT> centre{};
  std::array<char, kEmailMax + 1> email{};
  std::array<char, kAlphaMax + 1> alpha{};
  const std::uint8_t* sending_text = nullptr;
  // Send to many: the record and text as they were before the first sending.
  std::array<std::uint8_t, SMS_SUBMIT_RECORD_SIZE> kept_submit{};
  std::vector<std::uint8_t> kept_text;
  std::uint16_t kept_length = 0;
  std::uint8_t kept_coding = 0;
  bool namelist_started = false;
  QueryDescriptor query{};
};
Sender g;
Pending g_pending;
std::array<char, MSG_ADDRESS_TEXT> g_last_number{};
MsgSenderHooks g_hooks;

std::uintptr_t ptr(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }
std::uint8_t* block(std::size_t n) {
  auto* b = static_cast<std::uint8_t*>(os_mem_alloc(n));
  if (b != nullptr) std::memset(b, 0, n);
  return b;
}
void raise(std::uint16_t code, unsigned count = 0, std::uintptr_t a = 0) { msg_raise(code, count, a); }

// For these kinds request->text points to a MsgContentRecord and not to text, so code that reads
// or frees it has to ask here first.
bool content_kind(std::uint8_t kind) { return kind == 5 || kind == 6 || kind == 8; }

void request_free(SmsSendRequest* r) {
  if (r == nullptr) return;
  if (content_kind(r->kind) && r->text != nullptr) {
    auto* c = static_cast<MsgContentRecord*>(r->text);
    os_mem_free(c->text);
    os_mem_free(c);
  } else {
    os_mem_free(r->text);
  }
  os_mem_free(r);
}

// Clearing the pointers lets enter, the leave request and the reset call this whatever came
// before, without freeing a block twice.
void release() {
  os_mem_free(g.submit);
  request_free(g.request);
  g.submit = nullptr;
  g.request = nullptr;
  g.content = nullptr;
}

// The scheme the parts are counted with.
std::uint8_t counting_scheme() {
  if (g.request == nullptr) return g.submit[SUBMIT_DCS];
  // Coding 2 counts as 16-bit text, 3 and above as 8-bit data, the rest as 7-bit text. Ports add a
  // message class: 0x08 becomes 0x19 and 0xF4 becomes 0xF5.
  static constexpr std::uint8_t kByCoding[4] = {0x00, 0x00, 0x08, 0xF4};
  std::uint8_t dcs = kByCoding[std::min<std::uint8_t>(g.request->coding, 3)];
  if (g.content != nullptr && g.content->ports != 0) dcs = g.request->coding == 2 ? (dcs | 0x11) : (dcs | 0xF1);
  return dcs;
}

const void* request_text_of(const SmsSendRequest* r) {
  if (r == nullptr) return nullptr;
  if (content_kind(r->kind)) return r->text != nullptr ? static_cast<const MsgContentRecord*>(r->text)->text : nullptr;
  return r->text;
}

std::uint8_t parts_needed() {
  const void* text = request_text_of(g.request);
  if (text == nullptr) return 1;
  return sms_part_count(text, g.request->length, counting_scheme(), g.content != nullptr && g.content->ports != 0);
}

// The first octet of the centre address counts the octets after it, beginning with the type. A
// value of 1 would be a type without digits, so 2 is the least that gives a usable centre. The
// destination's first octet counts digits, where non-zero is enough.
bool sc_known() { return g.submit[SUBMIT_SC] >= 2; }
bool destination_known() { return g.submit[SUBMIT_DA] != 0; }

// Opens an input query that writes straight into buffer, so buffer and descriptor have to stay
// valid while it is open; both are members of g. The state set here decides what query_accepted
// does with the input. max leaves out the terminating zero, for which the e-mail and alpha buffers
// have one more place.
void number_query(std::uint8_t state, char* buffer, std::size_t max, std::uint16_t prompt, bool phone_number) {
  g.state = state;
  ui_word(UI_WORD_STATE) = state;
  QueryDescriptor& q = g.query;
  q = {};
  q.max_length = static_cast<std::uint16_t>(max);
  q.window = phone_number ? WIN_QUERY_NUMBER : WIN_QUERY_NAME;
  q.accept_event = MSG_QUERY_ACCEPT;
  q.flags6 = phone_number ? QUERY_F6_PHONE_NUMBER : 0;
  q.prompt = text_ref(prompt);
  q.softkeys_empty = kQuerySoftkeys;
  query_open_ex(reinterpret_cast<std::uint8_t*>(buffer), &q, QUERY_EVENT_COMPLETE);
}

std::uint16_t number_prompt() {
  const std::uint8_t pid = g.submit[SUBMIT_PID];
  return pid == kPidFax ? 1383 : pid == kPidPaging ? 1420 : 1401;
}

// A checked number; false (with its note) when it must be asked again.
bool number_ok(const char* number) {
  switch (msg_number_check(number)) {
    case MSG_NUMBER_EMPTY: msg_note(NOTE_ERROR, 1107); return false;
    case MSG_NUMBER_INVALID: msg_note(NOTE_ERROR, 944); return false;
    default: return true;
  }
}

// Builds the placeholder when bit 0x20 of the submit record's first octet asks for a report. It
// has to run before the submit record is given away, as centre and destination are copied from it.
// A placeholder left from an earlier sending is freed first.
void status_report_prepare() {
  os_mem_free(g_pending.report);
  g_pending.report = nullptr;
  if ((g.submit[SUBMIT_FO] & 0x20) == 0) return;
  std::uint8_t* s = block(SMS_SLOT_RECORD);
  if (s == nullptr) return;
  s[0] = 3, s[1] = 1, s[2] = 2;
  std::memcpy(s + 4, g.submit + SUBMIT_SC, 12);
  s[16] = 6;
  s[18] = 0x20;
  std::memcpy(s + 175, g.submit + SUBMIT_DA, 12);
  const MsgHooks& h = msg_hooks();
  const std::int32_t now = h.clock_now != nullptr ? h.clock_now() : 0x7FFFFFFF;
  // The clock's seconds from 1 January 2050 as a BCD stamp, low digit first; a fixed time unset.
  DateTime d{2002, 1, 1, 0, 0, 0};
  if (now != 0x7FFFFFFF) {
    // Division rounds toward zero, so a time before 2050 gives a negative rest that is moved into
    // the day before. One second before 2050 gives day 0 and rest -1, which become day -1 and
    // 86399; the year loop then makes that day 364 of 2049, counted from 0, which is 31 December,
    // 23:59:59.
    std::int64_t days = now / 86400, rest = now % 86400;
    if (rest < 0) rest += 86400, --days;
    std::int64_t y = 2050;
    auto leap = [](std::int64_t yy) { return (yy % 4 == 0 && yy % 100 != 0) || yy % 400 == 0; };
    while (days < 0) days += leap(--y) ? 366 : 365;
    while (days >= (leap(y) ? 366 : 365)) days -= leap(y++) ? 366 : 365;
    static constexpr int kMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int m = 0;
    while (days >= kMonth[m] + (m == 1 && leap(y))) days -= kMonth[m] + (m == 1 && leap(y)), ++m;
    d = {static_cast<std::uint16_t>(y), static_cast<std::uint8_t>(m + 1), static_cast<std::uint8_t>(days + 1),
         static_cast<std::uint8_t>(rest / 3600), static_cast<std::uint8_t>(rest / 60 % 60),
         static_cast<std::uint8_t>(rest % 60)};
  }
  // The tens go into the low half of the octet: 45 gives 0x54. The year is cut to two digits
  // first.
  auto bcd = [](unsigned v) { return static_cast<std::uint8_t>((v % 10) << 4 | (v / 10 % 10)); };
  const std::uint8_t stamp[7] = {bcd(d.year % 100), bcd(d.month), bcd(d.day), bcd(d.hour), bcd(d.minute), bcd(d.second), 0};
  std::memcpy(s + 187, stamp, 7);
  g_pending.report = s;
}

// Hands record and descriptor to the SMS server's sending, which owns them from then on.
void send_now() {
  // The order matters from here on: the report placeholder is built from the submit record and the
  // note texts are read from the content record, so both steps have to come before these are given
  // away.
  std::snprintf(g_last_number.data(), g_last_number.size(), "%s", g.number.data());
  status_report_prepare();
  g_pending.sent_text = g.content != nullptr ? g.content->sent : nullptr;
  g_pending.failed_text = g.content != nullptr ? g.content->failed : nullptr;
  msg_sending_note(g.submit[SUBMIT_PID]);
  g.result = kSending;
  g.state = kIdle;
  ui_word(UI_WORD_STATE) = kIdle;
  g.submit[SUBMIT_DCS] = 0;
  SmsSendRequest* r = g.request;
  if (r != nullptr && g.content != nullptr) {
    // The server's port block in place of the content record.
    auto* b = static_cast<SmsPortBlock*>(os_mem_alloc(sizeof(SmsPortBlock)));
    if (b == nullptr) {
      release();
      return;
    }
    *b = {g.content->text, g.content->destination_port, g.content->source_port, g.content->ports};
    r->length = g.content->length;
    os_mem_free(g.content);
    r->text = b;
  }
  // g lets go of the blocks before the call, so that a release during or after it can't free what
  // the server now owns.
  std::uint8_t* submit = g.submit;
  g.submit = nullptr;
  g.request = nullptr;
  g.content = nullptr;
  sms_send_message(r, submit);
}

std::uint16_t send_step() {
  // An e-mail address that needs one more part asks first.
  if (g.submit[SUBMIT_PID] == kPidEmail && g.email[0] != 0 && g.state != kConfirm) {
    const void* text = request_text_of(g.request);
    const std::size_t address = std::strlen(g.email.data()) + 1;
    const std::uint16_t with = g.request != nullptr ? g.request->length : 0;
    const std::uint8_t without = text != nullptr && with > address
                                     ? sms_part_count(static_cast<const std::uint8_t*>(text) +
                                                          (g.request->coding == 2 ? 2 * address : address),
                                                      static_cast<std::uint16_t>(with - (g.request->coding == 2 ? 2 * address : address)),
                                                      counting_scheme(), false)
                                     : 1;
    if (parts_needed() > without) {
      g.state = kConfirm;
      ui_word(UI_WORD_STATE) = kConfirm;
      msg_confirm_open(416);
      return APPL_HANDLED;
    }
  }
  if (g.kind == MSG_SEND_MANY) {
    std::memcpy(g.kept_submit.data(), g.submit, SMS_SUBMIT_RECORD_SIZE);
    const void* text = request_text_of(g.request);
    // The text is kept once, from the first sending; later requests are copies of it. The two
    // extra octets are the zeros that end the text.
    if (text != nullptr && g.kept_text.empty()) {
      const auto* t = static_cast<const std::uint8_t*>(text);
      g.kept_text.assign(t, t + g.request->length + 2);
      g.kept_length = g.request->length;
      g.kept_coding = g.request->coding;
    }
  }
  send_now();
  return APPL_HANDLED;
}

std::uint16_t after_destination() {
  raise(sc_known() ? EV_SEND : EV_CENTRE);
  return APPL_HANDLED;
}

void e_mail_apply() {
  if (g.request == nullptr || g.email[0] == 0) return;
  const std::size_t a = std::strlen(g.email.data());
  const bool wide = g.request->coding == 2;
  const std::size_t unit = wide ? 2 : 1;
  const std::size_t old = g.request->length;
  auto* t = static_cast<std::uint8_t*>(os_mem_alloc((a + 1) * unit + old + 2));
  if (t == nullptr) return;
  std::size_t n = 0;
  for (std::size_t i = 0; i <= a; ++i) {
    const Ucs2Char c = i < a ? static_cast<std::uint8_t>(g.email[i]) : ' ';
    if (wide) {
      std::memcpy(t + n, &c, 2);
      n += 2;
    } else {
      t[n++] = static_cast<std::uint8_t>(c);
    }
  }
  if (g.request->text != nullptr && old != 0) std::memcpy(t + n, g.request->text, old);
  n += old;
  t[n] = 0;
  t[n + 1] = 0;
  os_mem_free(g.request->text);
  g.request->text = t;
  g.request->length = static_cast<std::uint16_t>(n);
}

// The destination type: a number (1) or an alphanumeric destination (2).
void dest_type_open() {
  // Removing the menu first keeps a second opening from adding the entries twice. The entry's 1 or
  // 2 comes back with EV_DEST_TYPE, where 2 leads to the alphanumeric query.
  menu_dyn_delete(kMenuDestType);
  menu_dyn_create(kMenuDestType, MENU_A_LIST_VIEW, 0, 0, text_ref(1393));
  menu_dyn_item_add(kMenuDestType, 0, msg_menu_item(text_ref(1413), 1, EV_DEST_TYPE));
  menu_dyn_item_add(kMenuDestType, 0, msg_menu_item(text_ref(1404), 2, EV_DEST_TYPE));
  menu_dyn_open(kMenuDestType, 1);
}

// Takes over p and frees it once the name and set number have been copied; a null p is ignored.
// Fields present in the set go into the submit record, and the kind of sending then decides which
// query or step comes next.
std::uint16_t params_taken(std::uint8_t* p) {
  if (p == nullptr) return APPL_HANDLED;
  // The mask in octet 1 is inverted: a clear bit means the field is there. The 0xFD used for a
  // typed centre inverts to 0x02, which is neither the identifier's bit 0x04 nor the validity's
  // 0x10.
  const std::uint8_t present = static_cast<std::uint8_t>(~p[1]);
  const bool plain_pid = g.kind == 3 || content_kind(g.kind);
  if ((present & 0x04) != 0) g.submit[SUBMIT_PID] = plain_pid ? 0 : p[2];
  if ((present & 0x10) != 0) g.submit[SUBMIT_VP] = p[4];
  // A centre already in the record wins over the set's, except for MSG_SEND_OPTIONS, where the
  // chosen set replaces it. If the set has none, the field stays zero and the centre is asked for
  // later.
  if (!sc_known() || g.kind == MSG_SEND_OPTIONS) {
    char centre[SMS_ADDRESS_TEXT] = {};
    msg_params_centre_get(p + 17, centre);
    std::fill(g.submit + SUBMIT_SC, g.submit + SUBMIT_SC + 12, std::uint8_t{0});
    if (centre[0] != 0) sms_text_to_sc_address(centre, g.submit + SUBMIT_SC);
  }
  std::memcpy(g.set_name.data(), p + 29, g.set_name.size());
  g.set = p[0] != 0 ? p[0] : 1;
  g.params_from_set1 = g.set == 1;
  os_mem_free(p);
  if (ui_word(UI_WORD_REPLY_PATH) == 1) g.submit[SUBMIT_FO] |= 0x80;
  if (ui_word(UI_WORD_DELIVERY_REPORTS) == 1) g.submit[SUBMIT_FO] |= 0x20;
  if (g.submit[SUBMIT_PID] == kPidEmail && g.email[0] == 0) {
    if (g.kind == MSG_SEND_MANY) {
      msg_note(NOTE_ERROR, 1113);
      return APPL_CLOSE_BACKSTEP;
    }
    raise(EV_EMAIL);
    return APPL_HANDLED;
  }
  switch (g.kind) {
    case MSG_SEND_MANY: raise(EV_NEXT); return APPL_HANDLED;
    case MSG_SEND_JAVA:
      if (std::strlen(g.number.data()) >= 4) {
        if (!destination_known()) gsm_address_encode(g.number.data(), g.submit + SUBMIT_DA);
        return after_destination();
      }
      raise(EV_NUMBER);
      return APPL_HANDLED;
    case MSG_SEND_OPTIONS:
      dest_type_open();
      return APPL_HANDLED;
    default: raise(EV_NUMBER); return APPL_HANDLED;
  }
}

void params_request() {
  // The state has to be set before the answer comes, since EV_SMS_PARAMS drops a set that arrives
  // in any other state.
  g.state = kParams;
  ui_word(UI_WORD_STATE) = kParams;
  msg_params_read_request(g.set);
}

std::uint16_t enter() {
  auto& arg = UiEventArgs.arg;
  auto* submit = reinterpret_cast<std::uint8_t*>(arg[1]);
  auto* request = reinterpret_cast<SmsSendRequest*>(arg[2]);
  release();
  g.kept_text.clear();
  g.namelist_started = false;
  g.email.fill(0);
  g.alpha.fill(0);
  g.submit = submit != nullptr ? submit : msg_submit_new();
  g.request = request;
  // A caller reads the result when the sender closes: never the last sending's. A centre typed
  // now goes back to set 1 only when this sending read it.
  g.result = kBack;
  g.params_from_set1 = false;
  if (msg_unavailable() || g.submit == nullptr) {
    msg_note(NOTE_ERROR, TEXT_MSG_UNAVAILABLE);
    release();
    return APPL_CLOSE_BACKSTEP;
  }
  g.kind = request != nullptr ? request->kind : MSG_SEND_NORMAL;
  g.content = request != nullptr && content_kind(g.kind) ? static_cast<MsgContentRecord*>(request->text) : nullptr;
  g.sending_text = g.content != nullptr ? g.content->sending : nullptr;
  g.result = 0;
  // For a Java sending the number is the content record's, even if empty. Otherwise it is taken
  // from the submit record, and without one there the last number used is offered.
  g.number.fill(0);
  if (g.kind == MSG_SEND_JAVA && g.content != nullptr) {
    std::snprintf(g.number.data(), g.number.size(), "%s", g.content->destination.data());
  } else if (destination_known()) {
    char text[SMS_ADDRESS_TEXT] = {};
    sms_tp_address_to_text(g.submit + SUBMIT_DA, text);
    std::snprintf(g.number.data(), g.number.size(), "%s", text);
  } else {
    std::snprintf(g.number.data(), g.number.size(), "%s", g_last_number.data());
  }
  g.set = 1;
  // The user picks the set in another application; the choice comes back with APPL_RESUME, which
  // puts it into g.set and requests the parameters.
  if (g.kind == MSG_SEND_OPTIONS) {
    g.state = kParams;
    msg_start(APPL_MSG_PARAM_SETS, 1);
    return APPL_HANDLED;
  }
  // A chat skips the parameter set and the number query, so its submit record has to bring the
  // destination.
  if (g.kind == MSG_SEND_CHAT) {
    g.state = kParams;
    return after_destination();
  }
  params_request();
  return APPL_HANDLED;
}

std::uint16_t query_accepted() {
  switch (g.state) {
    case kNumber:
    case kNext: {
      if (!number_ok(g.number.data())) {
        query_reopen();
        return APPL_HANDLED;
      }
      query_close();
      if (g.state == kNext) {
        // The record and the text as before the first sending.
        g.submit = msg_submit_new();
        if (g.submit == nullptr) return APPL_BACK;
        std::memcpy(g.submit, g.kept_submit.data(), SMS_SUBMIT_RECORD_SIZE);
        if (!g.kept_text.empty()) {
          g.request = static_cast<SmsSendRequest*>(os_mem_alloc(sizeof(SmsSendRequest)));
          auto* t = static_cast<std::uint8_t*>(os_mem_alloc(g.kept_text.size()));
          if (g.request == nullptr || t == nullptr) {
            os_mem_free(t);
            return APPL_BACK;
          }
          std::memcpy(t, g.kept_text.data(), g.kept_text.size());
          *g.request = {g.kept_length, t, MSG_SEND_MANY, g.kept_coding};
        }
      }
      // Clearing the whole field matters when the new number is shorter than the old, whose last
      // digits would otherwise stay behind it.
      std::fill(g.submit + SUBMIT_DA, g.submit + SUBMIT_DA + 12, std::uint8_t{0});
      gsm_address_encode(g.number.data(), g.submit + SUBMIT_DA);
      if (g.state == kNext) {
        raise(EV_SEND);
        return APPL_HANDLED;
      }
      return after_destination();
    }
    case kCentre: {
      if (!number_ok(g.centre.data())) {
        query_reopen();
        return APPL_HANDLED;
      }
      query_close();
      std::fill(g.submit + SUBMIT_SC, g.submit + SUBMIT_SC + 12, std::uint8_t{0});
      sms_text_to_sc_address(g.centre.data(), g.submit + SUBMIT_SC);
      // Saving the centre puts the sending off: EV_SMS_PARAMS_WRITTEN raises EV_SEND, and the
      // state goes to kParams so that this answer is accepted. Without memory for the record the
      // message is sent and the centre just isn't saved.
      if (g.params_from_set1) {
        std::uint8_t* p = block(SMS_PARAMS_RECORD);
        if (p != nullptr) {
          p[0] = 1;
          p[1] = 0xFD;
          msg_params_centre_set(p + 17, g.centre.data());
          std::memcpy(p + 29, g.set_name.data(), g.set_name.size());
          g.state = kParams;
          msg_params_write_request(p);
          return APPL_HANDLED;
        }
      }
      raise(EV_SEND);
      return APPL_HANDLED;
    }
    case kAlpha: {
      query_close();
      const std::size_t n = std::strlen(g.alpha.data());
      std::array<std::uint8_t, kAlphaMax + 1> gsm{};
      std::memcpy(gsm.data(), g.alpha.data(), n);
      sms_charset_convert(SMS_CHARSET_TO_GSM, gsm.data(), n);
      std::uint8_t* da = g.submit + SUBMIT_DA;
      std::fill(da, da + 12, std::uint8_t{0});
      // The length counts half-octets in use: 5 characters are 35 bits, so (35 + 3) / 4 gives 9.
      // Type 0xD0 marks an alphanumeric address, whose characters are packed as septets.
      da[0] = static_cast<std::uint8_t>((n * 7 + 3) / 4);
      da[1] = 0xD0;
      gsm7_pack(da + 2, gsm.data(), n);
      return after_destination();
    }
    case kEmail:
      query_close();
      e_mail_apply();
      if (g.kind == MSG_SEND_OPTIONS) {
        dest_type_open();
        return APPL_HANDLED;
      }
      raise(EV_NUMBER);
      return APPL_HANDLED;
    case kConfirm:
      send_now();
      return APPL_HANDLED;
    default:
      return APPL_HANDLED;
  }
}

// Sending to many goes on to the next recipient after a failure as well as after a success. The
// other kinds go back, with 1 in arg[2] for a failure.
std::uint16_t finished(std::uint8_t result) {
  g.result = result;
  if (g.kind == MSG_SEND_MANY) {
    raise(EV_NEXT);
    return APPL_HANDLED;
  }
  UiEventArgs.arg[2] = result == kFailed ? 1 : 0;
  return APPL_BACK;
}

}  // namespace

void msg_sender_hooks_set(const MsgSenderHooks& hooks) { g_hooks = hooks; }

std::uint8_t* msg_submit_new() {
  std::uint8_t* s = block(SMS_SUBMIT_RECORD_SIZE);
  if (s == nullptr) return nullptr;
  s[0] = 2;
  // 0x11 is a submit message with a relative validity period. The caller owns the block and gets
  // null when there is no memory.
  s[SUBMIT_FO] = 0x11;
  return s;
}

bool msg_send_start(std::uint8_t* submit, SmsSendRequest* request) {
  // A MIDlet's send comes from the Java task: the start is posted to the UI task there.
  const UiEvent start = ui_event_word(1504, 3);
  const auto queue = [&] {
    return os_current_task() == COMMGR_JAVA_TASK ? ui_event_post(start, APPL_MSG_SENDER, ptr(submit), ptr(request)) != 0
                                                 : ui_event_raise(start, APPL_MSG_SENDER, ptr(submit), ptr(request));
  };
  // The blocks pass to this function whatever happens: when the server is busy or the event can't
  // be queued they are freed here, so a caller must not touch them after the call.
  if (sms_busy() || !queue()) {
    os_mem_free(submit);
    request_free(request);
    return false;
  }
  return true;
}

namespace {

// A request of the content kinds with its content record and a copy of the data.
bool content_send(std::uint8_t kind, const char* destination, const void* data, std::uint16_t length,
                  std::uint16_t destination_port, std::uint16_t source_port, std::uint8_t coding) {
  if (sms_busy()) return false;
  auto* r = static_cast<SmsSendRequest*>(os_mem_alloc(sizeof(SmsSendRequest)));
  auto* c = static_cast<MsgContentRecord*>(os_mem_alloc(sizeof(MsgContentRecord)));
  auto* t = static_cast<std::uint8_t*>(os_mem_alloc(static_cast<std::size_t>(length) + 2));
  if (r == nullptr || c == nullptr || t == nullptr) {
    os_mem_free(r);
    os_mem_free(c);
    os_mem_free(t);
    return false;
  }
  if (length != 0 && data != nullptr) std::memcpy(t, data, length);
  t[length] = 0;
  t[length + 1] = 0;
  *c = {};
  c->text = t;
  c->destination_port = destination_port;
  c->source_port = source_port;
  c->length = length;
  // The destination port alone decides whether ports are sent; a source port without it has no
  // effect.
  c->ports = destination_port != 0 ? 1 : 0;
  std::snprintf(c->destination.data(), c->destination.size(), "%s", destination != nullptr ? destination : "");
  *r = {length, c, kind, coding};
  return msg_send_start(nullptr, r);
}

}  // namespace

bool java_sms_send(const char* destination, const void* text, std::uint16_t length, std::uint16_t destination_port,
                   std::uint16_t source_port, std::uint8_t coding) {
  if (g_hooks.java_sms_permitted == nullptr ||
      !g_hooks.java_sms_permitted(destination != nullptr ? destination : "", destination_port))
    return false;
  return content_send(MSG_SEND_JAVA, destination, text, length, destination_port, source_port, coding);
}

bool msg_content_send(const std::uint8_t* data, std::uint16_t length, std::uint16_t destination_port,
                      std::uint16_t source_port) {
  return content_send(MSG_SEND_CONTENT, nullptr, data, length, destination_port, source_port, SMS_CODING_8BIT);
}

bool sms_raw_send(std::uint16_t length, const std::uint8_t* user_data) {
  if (sms_busy()) return false;
  std::uint8_t* s = msg_submit_new();
  if (s == nullptr) return false;
  const std::size_t n = std::min<std::size_t>(length, SMS_MAX_OCTETS);
  // 0x51 is 0x11 with the user data header flag added, so user_data has to begin with a header.
  // The data travels in the submit record itself, and longer data is cut to SMS_MAX_OCTETS.
  s[SUBMIT_FO] = 0x51;
  s[SUBMIT_MR] = 0xFF;
  s[SUBMIT_DCS] = 0xF5;
  s[SUBMIT_UDL] = static_cast<std::uint8_t>(n);
  if (user_data != nullptr) std::memcpy(s + SUBMIT_UD, user_data, n);
  return msg_send_start(s, nullptr);
}

// The fax, paging and e-mail texts win over the caller's own. g.sending_text was copied in enter,
// so it can still be shown again after the content record has been freed.
void msg_sending_note(std::uint8_t pid) {
  ui_services().status_mode_set(8);
  const std::uint16_t id = pid == kPidFax ? 1439 : pid == kPidPaging ? 1441 : pid == kPidEmail ? 1438 : 0;
  if (id != 0)
    msg_note(NOTE_SENDING, id);
  else
    note_show(NOTE_SENDING, g.sending_text != nullptr ? g.sending_text : text_ref(419));
}

void msg_sent_note(const std::uint8_t* result) {
  if (ui_word(UI_WORD_CANCEL) != 0) {
    note_remove(NOTE_CANCEL);
    ui_word(UI_WORD_CANCEL) = 0;
  } else {
    note_show(NOTE_SENT, g_pending.sent_text != nullptr ? g_pending.sent_text : text_ref(1303));
  }
  if (g_pending.report != nullptr) {
    std::uint8_t* r = g_pending.report;
    // The pointer leaves g_pending before the record goes to the store or is freed, so the next
    // sending doesn't free it again.
    g_pending.report = nullptr;
    if (ui_word(UI_WORD_DELIVERY_REPORTS) == 1 && result != nullptr) {
      r[17] = result[0];
      // Stored silently: nobody waits for this store's answer.
      msg_raise(REQ_SMS_STORE, 2, SMS_SILENT, ptr(r));
    } else {
      os_mem_free(r);
    }
  }
  // The stored parts are marked as sent only now that the server has confirmed; a failure just
  // forgets the list.
  for (std::size_t i = 0; i < g_pending.stored_count; ++i) sms_status_set(g_pending.stored[i], MSG_STATUS_SENT);
  g_pending.stored_count = 0;
}

std::uint16_t msg_failure_text(const std::uint8_t* r, std::uint16_t fallback) {
  if (r == nullptr) return fallback;
  if (r[0] == 0) return r[1] == 4 ? 1113 : 1435;
  // Octet 2 says which code counts: 1 for the failure cause in octet 4, anything else for the
  // cause in octet 1. With r[2] = 1 and r[4] = 0xC1 the text is 1423; with r[2] = 0 and r[1] = 28
  // it is 1628. An unlisted code gives the fallback.
  const bool failure = r[2] == 1;
  const std::uint8_t f = r[4], cause = r[1];
  auto in = [](std::uint8_t v, std::initializer_list<std::uint8_t> set) {
    return std::find(set.begin(), set.end(), v) != set.end();
  };
  if (failure && ((f >= 0x80 && f <= 0x82) || f == 0x8F)) return 1384;
  if (failure ? in(f, {0xC0, 0xC2}) : in(cause, {21, 27, 38, 41, 42})) return 1459;
  if (failure ? f == 0xC1 : in(cause, {8, 10, 29, 47, 50, 69})) return 1423;
  if (failure ? f == 0xC3 : in(cause, {1, 28, 30})) return 1628;
  return fallback;
}

void msg_send_failed_note(const std::uint8_t* result) {
  os_mem_free(g_pending.report);
  g_pending.report = nullptr;
  g_pending.stored_count = 0;
  if (ui_word(UI_WORD_CANCEL) != 0) {
    note_remove(NOTE_CANCEL);
    msg_note(NOTE_ERROR, 1644);
    ui_word(UI_WORD_CANCEL) = 0;
    return;
  }
  g.result = kFailed;
  // Passing 0 as the fallback shows whether the cause has a text of its own; if not, the caller's
  // failure text comes before the general 1433.
  const std::uint16_t id = msg_failure_text(result, 0);
  if (id != 0)
    msg_note(NOTE_ERROR, id);
  else
    note_show(NOTE_ERROR, g_pending.failed_text != nullptr ? g_pending.failed_text : text_ref(1433));
}

void msg_sender_stored_parts_set(const std::uint8_t* locations, std::size_t count) {
  g_pending.stored_count = std::min(count, g_pending.stored.size());
  std::copy(locations, locations + g_pending.stored_count, g_pending.stored.begin());
}

std::uint16_t msg_sender_appl(std::uint16_t code) {
  auto& arg = UiEventArgs.arg;
  switch (code) {
    case APPL_ENTER:
      return enter();
    case EV_SMS_PARAMS:
      // A set that comes too late still has to be freed here, as the event handed it over.
      if (g.state != kParams || g.submit == nullptr) {
        os_mem_free(msg_arg_ptr(0));
        return APPL_HANDLED;
      }
      return params_taken(msg_arg_ptr(0));
    case EV_SMS_PARAMS_FAILED:
      if (g.state == kParams && (arg[0] == 0 || arg[0] == 3)) msg_retry_arm(APPL_MSG_SENDER, 1);
      return APPL_HANDLED;
    case EV_MSG_RETRY:
      if (msg_retry_take(APPL_MSG_SENDER) == 1) params_request();
      return APPL_HANDLED;
    case EV_SMS_PARAMS_WRITTEN:
      if (g.state != kParams) return APPL_HANDLED;
      if (arg[0] == 0) {
        std::uint8_t* p = block(SMS_PARAMS_RECORD);
        if (p != nullptr) {
          p[0] = 1, p[1] = 0xFD;
          msg_params_centre_set(p + 17, g.centre.data());
          std::memcpy(p + 29, g.set_name.data(), g.set_name.size());
          msg_params_write_request(p);
        }
        return APPL_HANDLED;
      }
      raise(EV_SEND);
      return APPL_HANDLED;
    case EV_NUMBER:
      number_query(kNumber, g.number.data(), MSG_NUMBER_MAX, number_prompt(), true);
      return APPL_HANDLED;
    case EV_CENTRE: {
      char text[SMS_ADDRESS_TEXT] = {};
      if (g.submit[SUBMIT_SC] != 0) sms_sc_address_to_text(g.submit + SUBMIT_SC, text);
      std::snprintf(g.centre.data(), g.centre.size(), "%s", text);
      number_query(kCentre, g.centre.data(), MSG_NUMBER_MAX, 1431, true);
      return APPL_HANDLED;
    }
    case EV_ALPHA:
      number_query(kAlpha, g.alpha.data(), kAlphaMax, 1356, false);
      return APPL_HANDLED;
    case EV_EMAIL:
      number_query(kEmail, g.email.data(), kEmailMax, 1376, false);
      return APPL_HANDLED;
    case EV_DEST_TYPE:
      menu_dyn_delete(kMenuDestType);
      raise(arg[0] == 2 ? EV_ALPHA : EV_NUMBER);
      return APPL_HANDLED;
    case EV_SEND:
      if (g.submit == nullptr) return APPL_HANDLED;
      return send_step();
    case QUERY_EVENT_COMPLETE:
      return query_accepted();
    case QUERY_EVENT_CLOSED:
      if (g.state == kNext) return APPL_BACK;
      if (g.state == kNumber || g.state == kCentre || g.state == kEmail || g.state == kAlpha || g.state == kConfirm) {
        query_close();
        g.result = kBack;
        return APPL_BACK;
      }
      return APPL_HANDLED;
    case EV_SMS_SENT:
      note_remove(NOTE_SENDING);
      msg_sent_note(msg_arg_ptr(0));
      os_mem_free(msg_arg_ptr(0));
      return finished(0);
    case EV_SMS_SEND_FAILED:
      note_remove(NOTE_SENDING);
      msg_send_failed_note(msg_arg_ptr(0));
      os_mem_free(msg_arg_ptr(0));
      return finished(kFailed);
    case EV_NEXT:
      // The name list writes into g.number. When there is no hook or it declines, the user types
      // the number in a query, in the same state kNext, so both ways end in query_accepted.
      if (g_hooks.pb_namelist_open != nullptr &&
          g_hooks.pb_namelist_open(g.number.data(), g.namelist_started ? 4 : 2, EV_NEXT_DONE)) {
        g.namelist_started = true;
        g.state = kNext;
        return APPL_HANDLED;
      }
      g.namelist_started = true;
      number_query(kNext, g.number.data(), MSG_NUMBER_MAX, 1401, true);
      return APPL_HANDLED;
    case EV_NEXT_DONE:
      // The name list has put the picked entry's number into the buffer it was given.
      if (g.state != kNext) return code;
      // The buffer was filled from outside, so its end is made sure of before it is read as a
      // string.
      g.number.back() = 0;
      if (!number_ok(g.number.data()) && g_hooks.pb_namelist_open != nullptr &&
          g_hooks.pb_namelist_open(g.number.data(), 4, EV_NEXT_DONE))
        return APPL_HANDLED;  // an entry without a usable number: the list again
      return query_accepted();
    case EV_NAMELIST_END:
      return g.state == kNext ? APPL_BACK : code;
    case EV_OVERLAY_CLOSED:
      switch (g.result) {
        case kSending: msg_sending_note(0); return APPL_HANDLED;
        case kWantParams: params_request(); return APPL_HANDLED;
        case kReady: raise(EV_SEND); return APPL_HANDLED;
        default:
          if (g.kind == MSG_SEND_MANY) {
            raise(EV_NEXT);
            return APPL_HANDLED;
          }
          return g.result == kSending || g.submit != nullptr ? code : APPL_BACK;
      }
    case APPL_RESUME:
      if (arg[0] == APPL_RESUME_BACKSTEP) return APPL_CLOSE_BACKSTEP;
      if (g.submit == nullptr) return APPL_BACK;
      g.set = arg[1] != 0 ? static_cast<std::uint8_t>(arg[1]) : 1;
      params_request();
      return APPL_HANDLED;
    case APPL_LEAVE_REQ:
      query_close();
      menu_dyn_delete(kMenuDestType);
      msg_retry_drop(APPL_MSG_SENDER);
      // g_pending is left alone here: the result may come after the sender has closed, and its
      // notes and stored parts still need it.
      release();
      g.kept_text.clear();
      g.state = kIdle;
      g.sending_text = nullptr;
      ui_word(UI_WORD_STATE) = 0;
      raise(EV_SENDER_LEFT);
      return APPL_LEAVE_OK;
    case APPL_BACK:
      return APPL_CLOSE_BACKSTEP;
    default:
      return code;
  }
}

std::uint8_t msg_sender_last_result() { return g.result; }
std::uint8_t msg_sender_state() { return g.state; }
const char* msg_sender_number() { return g.number.data(); }
void msg_sender_reset() {
  release();
  // Unlike a leave, the reset also drops the pending placeholder and the last number; the hooks
  // stay.
  os_mem_free(g_pending.report);
  g_pending = Pending{};
  g.kept_text.clear();
  g.state = kIdle;
  g.result = 0;
  g_last_number.fill(0);
}
