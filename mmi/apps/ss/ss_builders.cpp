/*
 * Builds service strings such as *#21# from menu choices and raises each finished one as an event
 * that owns its text. A start call stores the service code that the later send call reads, so it
 * has to come first. A string that needs no more input goes out at once; otherwise its beginning
 * is kept and a screen is started to append a password or number. The screens are driven by event
 * codes and share one entry buffer, which the query fills between two events. All of this state is
 * file-wide, so one string is under construction at a time.
 */
#include "mmi/apps/ss/ss_builders.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "mmi/apps/ss/ss_parse.h"
#include "mmi/apps/ss/ss_request.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "platform/lib/number_text.h"

namespace {
SsScreenHooks g_hooks;
std::string g_built;         // the string under construction
std::string g_code;          // the service code the menus chose
// Both the passwords and the forwarded-to number are typed into this buffer. The extra byte keeps
// a terminator after 40 characters.
std::array<std::uint8_t, SS_ENTRY_MAX + 1> g_entry{};
// Both passwords have to outlast several events, because the string is built only after the repeat
// has matched.
std::array<char, SS_PASSWORD_LENGTH> g_new_password{};
std::array<char, SS_PASSWORD_LENGTH> g_old_password{};
SsMailboxHooks g_mailbox;
// Application 81 waiting for the mailbox number, and for which line it asked.
struct MailboxWait {
  // While this is false, a mailbox answer is not for this screen and is passed on unhandled.
  bool waiting = false;
  bool line2 = false;
  bool entry_next = false;  // back from the mailbox number entry: the next resume is an entry
  std::array<char, SS_MAILBOX_NUMBER_BYTES> number{};
};
// The service gets a pointer to `number` and answers with a later event, so the buffer must
// outlive the call that asked.
MailboxWait g_mbox;

constexpr int WORD_BEARER = 111, WORD_NO_REPLY_TIME = 54, WORD_TWO_LINES = 121, WORD_LINE_2 = 45;
constexpr std::uint16_t EV_QUERY_CLOSED_BY_USER = 1402, QUERY_COMPLETE = 1400;

// The writes go through a volatile pointer because the compiler may drop ordinary stores to memory
// that is not read again. Clearing comes last, since the loop needs the old size.
void wipe(std::string& s) {
  volatile char* p = s.data();
  for (std::size_t i = 0; i < s.size(); ++i) p[i] = 0;
  s.clear();
}
template <std::size_t N>
void wipe(std::array<char, N>& a) {
  volatile char* p = a.data();
  for (std::size_t i = 0; i < N; ++i) p[i] = 0;
}
void wipe_entry() {
  volatile std::uint8_t* p = g_entry.data();
  for (std::size_t i = 0; i < g_entry.size(); ++i) p[i] = 0;
}

// The event argument carries a bare pointer, and the receiver takes it over with
// `ss_built_string_adopt`. Without an event hook the pointer is not released, so the string is
// wiped and freed here.
void send(std::string text, bool carries_password, bool waiting_menu = false) {
  auto s = std::make_unique<SsBuiltString>();
  s->text = std::move(text);
  s->carries_password = carries_password;
  s->waiting_menu = waiting_menu;
  const SsRequestHooks& h = ss_request_hooks();
  if (h.event_raise) h.event_raise(EV_SS_BUILT_STRING, reinterpret_cast<std::uintptr_t>(s.release()), 0);
}
void start(std::uint16_t app, std::uintptr_t arg = 0) {
  if (g_hooks.app_start) g_hooks.app_start(app, arg);
}
// Wiping first makes the query open empty, with nothing left of the previous password.
void ask(std::uint16_t prompt, std::uint16_t completion) {
  wipe_entry();
  if (g_hooks.query_open) g_hooks.query_open(g_entry.data(), prompt, completion, true);
}
// `completion` decides which step is repeated, so a caller can send the user back to an earlier
// one.
void refuse(std::uint16_t prompt, std::uint16_t completion) {
  if (g_hooks.error_signal) g_hooks.error_signal();
  const SsRequestHooks& h = ss_request_hooks();
  if (h.note_show) h.note_show(0, 1160, 0);
  ask(prompt, completion);
}
// The entry when it is a password: exactly four digits.
bool entry_password(std::array<char, SS_PASSWORD_LENGTH>* out) {
  // Without a terminator this gives the full buffer size, so the search never runs past the end.
  const std::size_t n = static_cast<std::size_t>(std::find(g_entry.begin(), g_entry.end(), 0) - g_entry.begin());
  const char* t = reinterpret_cast<const char*>(g_entry.data());
  if (!ss_password_valid(t, n)) return false;
  std::memcpy(out->data(), t, SS_PASSWORD_LENGTH);
  return true;
}
std::string basic_service_suffix(const char* separator) {
  if (ui_word(WORD_BEARER) == 1) return std::string(separator) + "20";
  if (ui_word(WORD_BEARER) == 2) return std::string(separator) + "13";
  if (ui_word(WORD_TWO_LINES) == 1 && ui_word(WORD_LINE_2) == 1) return std::string(separator) + "89";
  return std::string(separator) + "11";
}
}  // namespace

SsBuiltString::~SsBuiltString() { wipe(text); }
// To be called once for each event: a second call with the same argument would make two owners of
// one string. Zero gives an empty pointer.
std::unique_ptr<SsBuiltString> ss_built_string_adopt(std::uintptr_t arg) {
  return std::unique_ptr<SsBuiltString>(reinterpret_cast<SsBuiltString*>(arg));
}
void ss_screen_hooks_set(const SsScreenHooks& hooks) { g_hooks = hooks; }
void ss_mailbox_hooks_set(const SsMailboxHooks& hooks) { g_mailbox = hooks; }
const std::string& ss_string_built() { return g_built; }

// Kinds 4 to 6 and those above 7 have no code. They send the string that cancels all forwarding at
// once and leave the stored code as it was.
void ss_forwarding_string_start(std::uint8_t kind) {
  static constexpr const char* kCodes[] = {"21", "67", "61", "62", nullptr, nullptr, nullptr, "004"};
  const char* code = kind < std::size(kCodes) ? kCodes[kind] : nullptr;
  if (!code) {
    send("##002#", false);
    return;
  }
  g_code = code;
}

void ss_forwarding_string_send(std::uint8_t action) {
  switch (action) {
    case 4:
      if (ui_word(WORD_BEARER) == 0) return;  // the forwarding menu stays open
      [[fallthrough]];
    case 0:
    case 1:
      g_built = "**" + g_code;
      // Argument 1 makes the number screen open its own entry. With 0 it asks for the mailbox
      // number first, if that hook is set.
      start(SS_FORWARD_NUMBER_SCREEN, action == 1 ? 1 : 0);
      return;
    // With code 21 and the default service this gives ##21**11#.
    case 2: send("##" + g_code + basic_service_suffix("**") + "#", false); return;
    case 3:
    case 5: {
      std::string s = "*#" + g_code;
      const std::string bs = basic_service_suffix("**");
      // Action 3 leaves the default service out and sends *#21#, while action 5 keeps it and sends
      // *#21**11#. Any other service is named in both.
      if (!(action == 3 && bs == "**11")) s += bs;
      send(s + "#", false);
      return;
    }
    default: return;
  }
}

// Has to run after the basic service and before the closing #, as the time is the last field. With
// code 61 and an accepted time of 20, **61*+49123456*11 becomes **61*+49123456*11*20.
void ss_no_reply_time_append() {
  if (g_code != "61" && g_code != "004") return;
  // A time the network would not take makes no field, so the string stays a service string.
  const std::string t = std::to_string(ui_word(WORD_NO_REPLY_TIME));
  if (ss_no_reply_time_valid(t.data(), t.size())) g_built += "*" + t;
}

void ss_barring_string_start(std::uint8_t kind) {
  static constexpr const char* kCodes[] = {"33", "331", "332", "35", "351"};
  if (kind < std::size(kCodes)) {
    g_code = kCodes[kind];
    return;
  }
  // Any kind past the table means all barring services. This choice skips the action menu and goes
  // straight to the password, ending as #330*1234#.
  g_code = "330";
  g_built = "#330";
  start(SS_BARRING_PASSWORD_SCREEN);
}

void ss_barring_string_send(std::uint8_t action) {
  switch (action) {
    case 0:
    case 1:
      // Switching barring on or off needs the password, so just the beginning is stored, such as
      // *33. The query in action 2 needs none and is sent directly.
      g_built = (action == 0 ? "*" : "#") + g_code;
      start(SS_BARRING_PASSWORD_SCREEN);
      return;
    case 2: send("*#" + g_code + "#", false); return;
    default: return;
  }
}

void ss_waiting_string_send(std::uint8_t action) {
  send(std::string(action == 0 ? "*" : action == 1 ? "#" : "*#") + "43#", false, true);
}

std::uint16_t ss_barring_password_screen(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER: ask(1158, EV_SS_PASSWORD_ENTERED); return APPL_HANDLED;
    case EV_SS_PASSWORD_ENTERED: {
      std::array<char, SS_PASSWORD_LENGTH> pw{};
      // The screen stays open after a bad entry and `g_built` is untouched, so the next try
      // completes the same string.
      if (!entry_password(&pw)) {
        refuse(1158, EV_SS_PASSWORD_ENTERED);
        return APPL_HANDLED;
      }
      // *33 with the password 1234 becomes *33*1234#.
      std::string s = g_built + "*";
      s.append(pw.data(), pw.size()).append(1, '#');
      wipe(pw);
      wipe_entry();
      wipe(g_built);
      send(std::move(s), true);
      return APPL_LEAVE_OK;
    }
    case EV_QUERY_CLOSED_BY_USER:
    case APPL_LEAVE_REQ: wipe_entry(); return APPL_LEAVE_OK;
    case APPL_RESUME: return APPL_CLOSE_DONE;
    default: return code;
  }
}

std::uint16_t ss_forward_number_screen(std::uint16_t code) {
  const std::uint16_t setting = ui_word(WORD_TWO_LINES) == 1 && ui_word(WORD_LINE_2) == 1
                                    ? SS_SETTING_FORWARD_NUMBER_LINE_2
                                    : SS_SETTING_FORWARD_NUMBER;
  const SsRequestHooks& h = ss_request_hooks();
  // Unlike `ask`, this leaves the entry as it is, so a number put there beforehand is offered for
  // editing.
  auto open = [] {
    if (g_hooks.query_open) g_hooks.query_open(g_entry.data(), 0, QUERY_COMPLETE, false);
  };
  // The string completed with a valid number; only a typed one is remembered.
  auto complete = [&h, setting](const char* number, bool typed) {
    const std::size_t n = std::strlen(number);
    // Of the 17 bytes, 16 hold two characters each, so up to 32 fit. A longer number is still sent
    // but not remembered.
    if (typed && n <= 2 * (SS_PACKED_NUMBER_BYTES - 1)) {  // what the remembered number has room for
      std::uint8_t packed[SS_PACKED_NUMBER_BYTES] = {};
      number_pack(number, packed);
      if (h.setting_write) h.setting_write(setting, packed, sizeof packed);
    }
    // The fields must follow in this order: number, service, time. **21 with +49123456 and the
    // default service ends as **21*+49123456*11#.
    g_built += "*" + std::string(number) + basic_service_suffix("*");
    ss_no_reply_time_append();
    g_built += "#";
    send(g_built, false);
    g_built.clear();
  };
  auto mailbox_ask = [](bool line2) {
    // The flag and the empty buffer are set before the request, so even an answer raised during
    // the call finds them ready.
    g_mbox.waiting = true;
    g_mbox.line2 = line2;
    g_mbox.number.fill(0);
    g_mailbox.number_request(line2, g_mbox.number.data());
  };
  switch (code) {
    case APPL_ENTER: {
      g_entry.fill(0);
      g_mbox = MailboxWait{};
      if (UiEventArgs.arg[1] == 0 && g_mailbox.number_request != nullptr) {  // no argument after the number
        mailbox_ask(ui_word(WORD_TWO_LINES) == 1 && ui_word(WORD_LINE_2) == 1);
        return APPL_HANDLED;
      }
      const std::uint8_t* digits = g_hooks.idle_digits ? g_hooks.idle_digits() : nullptr;
      if (digits && digits[0]) {
        // Stops at 40 characters. The entry was zeroed above, so its last byte still ends the
        // text.
        for (std::size_t i = 0; i < SS_ENTRY_MAX && digits[i]; ++i) g_entry[i] = digits[i];
      } else {
        std::uint8_t packed[SS_PACKED_NUMBER_BYTES] = {};
        char text[2 * SS_PACKED_NUMBER_BYTES] = {};
        // Digits typed in idle come first; the remembered number is used only without them. A
        // first byte of 0 means nothing is stored.
        if (h.setting_read && h.setting_read(setting, packed, sizeof packed) && packed[0] != 0) {
          number_unpack(packed, text);
          std::strncpy(reinterpret_cast<char*>(g_entry.data()), text, SS_ENTRY_MAX);
        }
      }
      open();
      return APPL_HANDLED;
    }
    case QUERY_COMPLETE: {
      const char* number = reinterpret_cast<const char*>(g_entry.data());
      const std::size_t n = std::strlen(number);
      if (!ss_number_valid(number, n)) {
        // An empty entry opens the query again without a note; only a wrong number gets one.
        if (n != 0 && h.note_show) h.note_show(0, 944, 0);
        open();
        return APPL_HANDLED;
      }
      complete(number, true);
      return APPL_LEAVE_OK;
    }
    case SS_EV_MAILBOX_NUMBER:
    case SS_EV_NO_MAILBOX_NUMBER: {
      if (!g_mbox.waiting) return code;
      g_mbox.waiting = false;
      // Ends the text before its length is taken, however much the service wrote.
      g_mbox.number.back() = 0;
      if (g_mailbox.number_cut) g_mailbox.number_cut(g_mbox.number.data());
      const char* number = g_mbox.number.data();
      // The answer without a number counts as empty, whatever the buffer holds.
      const std::size_t n = code == SS_EV_MAILBOX_NUMBER ? std::strlen(number) : 0;
      if (n == 0) {
        // No mailbox number: a line-2 request of this operator is asked again for line 1;
        // otherwise its entry is offered, and what comes back counts as entered.
        if (g_mbox.line2 && g_mailbox.operator_b && g_mailbox.operator_b()) {
          mailbox_ask(false);
          return APPL_HANDLED;
        }
        if (h.note_show) h.note_show(2, 1110, 0);
        if (g_hooks.idle_digits_clear) g_hooks.idle_digits_clear();
        g_mbox.entry_next = true;
        start(APPL_MAILBOX_NUMBER_ENTRY);
        return APPL_HANDLED;
      }
      if (!ss_number_valid(number, n)) {
        if (h.note_show) h.note_show(0, 944, 0);
        // The mailbox number is offered for correction. Once confirmed it counts as typed and is
        // therefore remembered.
        std::strncpy(reinterpret_cast<char*>(g_entry.data()), number, SS_ENTRY_MAX);
        open();
        return APPL_HANDLED;
      }
      // A number taken from the mailbox service must not replace the one the user typed last.
      complete(number, false);
      return APPL_LEAVE_OK;
    }
    case EV_QUERY_CLOSED_BY_USER:
    // Clearing the wait makes an answer that comes after closing pass by this screen.
    case APPL_LEAVE_REQ: g_mbox = MailboxWait{}; return APPL_LEAVE_OK;
    case APPL_RESUME:
      if (g_mbox.entry_next) {
        g_mbox.entry_next = false;
        // Treats the return as a finished query: a valid number in the entry completes the string,
        // and an empty one opens the query.
        return ss_forward_number_screen(QUERY_COMPLETE);
      }
      return APPL_CLOSE_DONE;
    default: return code;
  }
}

// Three queries run in a fixed order, old password, new password and repeat, each completing with
// its own event that leads to the next step.
std::uint16_t ss_password_change_screen(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      g_built = "**03*330*";
      ask(1123, EV_SS_PASSWORD_ENTERED);
      return APPL_HANDLED;
    case EV_SS_PASSWORD_ENTERED:
      if (!entry_password(&g_old_password)) {
        refuse(1123, EV_SS_PASSWORD_ENTERED);
        return APPL_HANDLED;
      }
      ask(1080, EV_SS_NEW_PASSWORD);
      return APPL_HANDLED;
    case EV_SS_NEW_PASSWORD:
      if (!entry_password(&g_new_password)) {
        refuse(1080, EV_SS_NEW_PASSWORD);
        return APPL_HANDLED;
      }
      ask(1641, EV_SS_PASSWORD_REPEAT);
      return APPL_HANDLED;
    case EV_SS_PASSWORD_REPEAT: {
      std::array<char, SS_PASSWORD_LENGTH> again{};
      // A mismatch leads back to the new password and not to the repeat, since the slip may be in
      // either. The old password is kept and not asked for again.
      if (!entry_password(&again) || again != g_new_password) {
        wipe(again);
        refuse(1080, EV_SS_NEW_PASSWORD);  // the new password again
        return APPL_HANDLED;
      }
      std::string s = g_built;
      // With 1111 and 2222 the string becomes **03*330*1111*2222*2222#, the new password standing
      // twice because the repeat is a field of its own.
      s.append(g_old_password.data(), SS_PASSWORD_LENGTH).append(1, '*');
      s.append(g_new_password.data(), SS_PASSWORD_LENGTH).append(1, '*');
      s.append(g_new_password.data(), SS_PASSWORD_LENGTH).append(1, '#');
      wipe(again);
      wipe(g_old_password);
      wipe(g_new_password);
      wipe_entry();
      wipe(g_built);
      send(std::move(s), true);
      return APPL_LEAVE_OK;
    }
    case EV_QUERY_CLOSED_BY_USER:
    case APPL_LEAVE_REQ:
      // Leaving halfway can happen with one or both passwords already stored, so both are wiped
      // along with the entry.
      wipe(g_old_password);
      wipe(g_new_password);
      wipe_entry();
      return APPL_LEAVE_OK;
    case APPL_RESUME: return APPL_CLOSE_DONE;
    default: return code;
  }
}
