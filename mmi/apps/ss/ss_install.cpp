/*
 * Joins the supplementary service and USSD code to the handset in both directions. Outward,
 * ss_install fills one table of hooks per module with small adapters to the server, timers,
 * settings, SIM, notes, menus and editors, and then registers the screens. Inward, ss_router_call
 * takes a call by name with three integers and hands it to the transaction by event code, and what
 * is left ends in unclaimed. Records cross the event queue as integers, so the branch that turns
 * one back into a pointer also settles who frees it. Descriptors and texts that an open view or
 * note still uses are kept in file-level variables.
 */
#include "mmi/apps/ss/ss_install.h"

#include <cstring>
#include <memory>
#include <vector>

#include "host/services/esim_trace.h"
#include "mmi/apps/idle_screen.h"
#include "mmi/apps/ss/ss_bridge.h"
#include "mmi/apps/ss/ss_builders.h"
#include "mmi/apps/ss/ss_notes.h"
#include "mmi/apps/ss/ss_parse.h"
#include "mmi/apps/ss/ss_request.h"
#include "mmi/apps/ss/ss_result_screen.h"
#include "mmi/apps/ss/ussd.h"
#include "mmi/apps/ss/ussd_dialogue.h"
#include "mmi/framework/input/query_editor.h"
#include "mmi/framework/input/text_editor.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/notes/note.h"
#include "mmi/framework/notes/softnote.h"
#include "mmi/framework/status/status_area.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_defs.h"
#include "platform/kernel/os_mem.h"
#include "platform/kernel/os_timer.h"
#include "platform/lib/text_format.h"
#include "platform/lib/text_id.h"
#include "platform/pmm/ee_var.h"
#include "platform/servers/network/ss_sim.h"
#include "platform/servers/sim/sim_info.h"

namespace {
constexpr std::uint16_t EV_APPL_START = 1504;
constexpr std::uint16_t EV_SS_SHORT_FIRST = 5060, EV_SS_SHORT_LAST = 5069;
constexpr std::uint16_t EV_ERROR_SIGNAL = 410, EV_ATTENTION_TONE = 411, EV_SOFTKEY_SELECT = 840;
constexpr std::uint8_t SOFTKEYS_ENTRY = 74;

// Text 1639 with the network's text, as a phone-heap reference for its receiver.
std::uint8_t* ussd_notice_text(const std::vector<Ucs2Char>& text) {
  // The formatter gets a bare pointer without a length, so the text needs a zero at its end.
  std::vector<Ucs2Char> terminated(text);
  terminated.push_back(0);
  return text_ref_copy(text_format(text_ref(USSD_TEXT_NOTICE), {terminated.data()}));
}
std::uint8_t* g_notice_shown = nullptr;  // the note only shows its text: kept until the next

// A list value's note: the text with the value in its place, or, for a text that has no place
// for it (a heading such as "Number"), the value on the line below.
std::uint8_t* value_note_text(std::uint16_t text, const char* value) {
  const auto* words = static_cast<const Ucs2Char*>(text_resolve(text_ref(text), ui_word(UI_WORD_LANGUAGE), true));
  // The search runs over the text as resolved in the current language, so the layout follows the
  // translation in use. A text that does not resolve counts as having no place.
  bool has_place = false;
  for (const Ucs2Char* p = words; p && *p; ++p) has_place = has_place || *p == '%';
  if (has_place) return text_ref_copy(text_format(text_ref(text), {value}));
  // Builds an inline text reference by hand: two mark bytes, then each character with its low byte
  // first, then a zero character.
  std::vector<std::uint8_t> ref = {kTextRefMark, kTextRefInline};
  auto put = [&](Ucs2Char c) {
    ref.push_back(static_cast<std::uint8_t>(c & 0xFF));
    ref.push_back(static_cast<std::uint8_t>(c >> 8));
  };
  std::size_t n = 0;
  // The heading may take half the space at most, so a long one cannot push the value out. If the
  // limit were 100 characters, the heading would stop at 50 and the value at 98, and the line
  // break and the final zero would bring it to 100.
  for (const Ucs2Char* p = words; p && *p && n < TEXT_WIDE_CHARS / 2; ++p, ++n) put(*p);
  // Without a heading there is no line break, so the value does not start on a second line.
  if (n != 0) put('\n');
  // The step through unsigned char keeps a byte above 127 from being sign-extended into a wrong
  // wide character.
  for (const char* v = value; v && *v && n < TEXT_WIDE_CHARS - 2; ++v, ++n) put(static_cast<unsigned char>(*v));
  put(0);
  return text_ref_copy(ref.data());
}

// The list entry of a basic service: its name (or "?") in the frame its flag picks.
std::uint8_t* service_text(std::uint8_t basic_service, std::uint8_t flag) {
  static constexpr Ucs2Char kUnknown[] = {'?', 0};
  // An id of 0 means the service is not in the table. That case and a name that does not resolve
  // both end as "?".
  const std::uint16_t id = ss_service_text_id(basic_service);
  const void* name = id != 0 ? text_resolve(text_ref(id), ui_word(UI_WORD_LANGUAGE), true) : nullptr;
  const auto* resolved = name ? static_cast<const Ucs2Char*>(name) : kUnknown;
  // Copied out first: resolving the frame's text reuses the buffer the name was resolved into.
  std::vector<Ucs2Char> wide(resolved, resolved + ucs2_strlen(resolved) + 1);
  return text_ref_copy(text_format(text_ref(ss_service_frame_text(flag)), {wide.data()}));
}

// Rebuilds the list from its items on each opening. A row shows its own text number if it has one,
// and otherwise the name of its basic service.
void list_open(std::uint8_t menu, std::uint8_t attributes, std::uint16_t title, const SsListItem* items, std::size_t n) {
  constexpr std::uint8_t LIST_FLAGS_B = 5;
  // An earlier list under the same menu number goes first, so its rows do not mix with the new
  // ones.
  menu_dyn_delete_free(menu, 1);
  if (!menu_dyn_create(menu, attributes, LIST_FLAGS_B, 0, text_ref(title))) return;
  for (std::size_t i = 0; i < n; ++i) {
    const SsListItem& it = items[i];
    const std::uint8_t* text = it.text != 0 ? text_ref(it.text) : service_text(it.basic_service, it.flag);
    // A row whose text could not be made is left out and the others are still shown. Each row
    // carries its own parameter, so a gap does not shift what the later rows stand for.
    if (!text) continue;
    menu_dyn_item_add(menu, 0, {text, nullptr, nullptr, it.parameter, MENU_NO_ICON, it.event, it.softkeys, 0, 0, 0});
  }
  menu_dyn_open(menu, 1);
}

// The dialogue's text in a read-only view, and the reply entry; both live while open.
std::vector<Ucs2Char> g_view_text;
EditorDescriptor g_view, g_reply_entry;
void view_open(const std::vector<Ucs2Char>& text, std::uint8_t softkeys) {
  // The caller's text may be gone while the view is open, so the view reads this copy. Opening
  // another view overwrites it.
  g_view_text = text;
  g_view_text.push_back(0);
  // Cleared as a whole, so no field keeps a value from the view before.
  g_view = {};
  g_view.max_length = EDITOR_VIEW_PAGES;
  g_view.window = WIN_MESSAGE_READ;
  g_view.accept_event = EV_SOFTKEY_SELECT;
  g_view.softkeys_empty = softkeys;
  editor_open_ex(g_view_text.data(), &g_view, QUERY_EVENT_COMPLETE);
}
void reply_open(Ucs2Char* buffer, std::size_t max_chars) {
  // Unlike the view's text, the reply is edited directly in the caller's buffer, which must
  // therefore outlive the entry.
  g_reply_entry = ussd_reply_entry_descriptor(max_chars);
  editor_open_ex(buffer, &g_reply_entry, QUERY_EVENT_COMPLETE);
}

// The password entries: four digits, each shown as '*'.
QueryDescriptor g_entry;
// Serves both kinds of entry: masked means a password, unmasked a phone number. The completion
// event is passed through, which lets a screen with several entries tell which one has ended.
void entry_open(std::uint8_t* buffer, std::uint16_t prompt, std::uint16_t completion, bool masked) {
  g_entry = {};
  // The number entry takes one character beyond the digit limit, so a number of full length still
  // fits with a leading '+'.
  g_entry.max_length = masked ? SS_PASSWORD_LENGTH : SS_NUMBER_DIGITS_MAX + 1;
  g_entry.window = WIN_QUERY_NUMBER;
  g_entry.accept_event = EV_SOFTKEY_SELECT;
  g_entry.flags7 = static_cast<std::uint8_t>(QUERY_F7_CLOSE_WINDOW | QUERY_F7_EMPTY_ON_OPEN | (masked ? QUERY_F7_MASKED : 0));
  g_entry.flags6 = masked ? 0 : QUERY_F6_PHONE_NUMBER;
  g_entry.flags8 = masked ? QUERY_F8_DIGITS_ONLY : 0;
  // A prompt of 0 opens the query without one, as the forwarded-to number entry does.
  g_entry.prompt = prompt != 0 ? text_ref(prompt) : nullptr;
  g_entry.softkeys_empty = SOFTKEYS_ENTRY;
  query_open_ex(buffer, &g_entry, completion);
}

// A phone-heap copy for the SS server, which frees it.
void* heap_copy(const void* bytes, std::size_t n) {
  // The allocation does not wait, so it gives null when there is no room. The callers pass that
  // null on as it is.
  void* block = os_mem_alloc_nowait(n);
  if (block) std::memcpy(block, bytes, n);
  return block;
}
void* password_copy(const char* password) {
  // A request without a password stays a null pointer and is not turned into an empty string.
  if (!password) return nullptr;
  char text[SS_PASSWORD_LENGTH + 1] = {};
  // Copies a fixed length, so the source must hold at least that many bytes. The extra zero in the
  // array keeps the copy terminated.
  std::memcpy(text, password, SS_PASSWORD_LENGTH);
  void* block = heap_copy(text, sizeof text);
  // Clears the stack copy once the heap block holds the password.
  std::memset(text, 0, sizeof text);
  return block;
}

void raise(std::uint16_t code, std::uintptr_t a, std::uintptr_t b) {
  // The 2 says that two arguments come with the event. Events raised without arguments use 0
  // instead.
  ui_event_raise(ui_event_word(code, 2), a, b);
}

// What no screen took: records are freed, a notification is shown.
void unclaimed(std::uint16_t event, std::uintptr_t record) {
  switch (event) {
    case EV_SS_SHORT_RESULT:
    // The adopted record is not kept, so it is released as soon as the statement ends.
    case EV_SS_RESULT_BROWSER: ss_result_adopt(record); break;
    case EV_SS_LONG_RESULT: ss_long_result_adopt(record); break;
    case EV_SS_USSD_RECORD:
      // The record is consumed either way. The notice is shown only if the text was taken.
      if (ussd_received_take(ussd_received_adopt(record))) ussd_notice_show(0);
      break;
    case EV_SS_USSD_BROWSER: ussd_received_adopt(record); break;
    case EV_SS_NOTIFICATION: {
      // The owner goes out of scope after the display, so the record must not be used by anything
      // shown later.
      std::unique_ptr<SsNotification> n(reinterpret_cast<SsNotification*>(record));
      if (n) ss_notify_show(*n);
      break;
    }
    default: break;
  }
}
}  // namespace

// The reply entry only sets a flag and leaves the counting to the editor. The build stops here if
// one side's limits change without the other's.
static_assert(EDITOR_CLASS_LIMIT_ASCII == USSD_DEFAULT_CHARS_MAX && EDITOR_CLASS_LIMIT_8BIT == USSD_8BIT_CHARS_MAX &&
                  EDITOR_CLASS_LIMIT_WIDE == USSD_UCS2_CHARS_MAX,
              "the editor's class limits must be what one USSD request holds");

EditorDescriptor ussd_reply_entry_descriptor(std::size_t max_chars) {
  EditorDescriptor d{};
  // The field has 16 bits, so the caller's limit must stay within that range.
  d.max_length = static_cast<std::uint16_t>(max_chars);
  d.window = WIN_MESSAGE_WRITE;
  d.accept_event = EV_SOFTKEY_SELECT;
  d.flags7 = EDITOR_F7_CLOSE_WINDOW;
  // Each key is refused (the editor's too-long note) once the coding the text needs would not
  // fit one request: 182 characters of the default alphabet, 81 of 8 bits, 40 of UCS-2.
  d.flags10 = EDITOR_F10_CLASS_LIMIT;
  d.softkeys_empty = SOFTKEYS_ENTRY;
  return d;
}

void ss_install(SsCallControlFn call_control) {
  SsRequestHooks h;
  h.server_invoke = [](std::uint8_t op, std::uint16_t code, const char* password) {
    ss_invoke(op, code, password_copy(password));
  };
  h.server_register = [](std::uint16_t code, const SsRequest& r) {
    // The server gets a block of fixed size: the length in the first byte, the number after it and
    // zeros to the end. The copy is capped at the field's size.
    std::uint8_t number[SS_NUMBER_FIELD + 1] = {};
    number[0] = r.number_length;
    std::memcpy(number + 1, r.number.data(), std::min<std::size_t>(r.number_length, SS_NUMBER_FIELD));
    // No subaddress is passed as null. Otherwise the whole field is copied, whatever length is in
    // use.
    void* sub = r.subaddress_length ? heap_copy(r.subaddress.data(), SS_SUBADDRESS_FIELD) : nullptr;
    ss_register(code, heap_copy(number, sizeof number), sub);
  };
  h.server_register_password = [](std::uint16_t code, const SsRequest& r) {
    ss_register_password(code, password_copy(r.passwords[0].data()), password_copy(r.passwords[1].data()),
                         password_copy(r.passwords[2].data()));
  };
  h.server_ussd = ss_ussd_invoke;
  h.timer_start = os_timer_start;
  h.timer_stop = [](std::uint16_t id) { os_timer_stop(id); };
  h.event_raise = raise;
  h.request_post = [](std::uint8_t requester, SsRequest* r) { ss_request_5074_ddi(requester, r); };
  // The adapter exists for the order of the arguments: the hook has the id first, the settings
  // call has it last.
  h.setting_read = [](std::uint16_t id, std::uint8_t* b, std::size_t n) { return ee_var_read(b, n, id); };
  h.setting_write = [](std::uint16_t id, const std::uint8_t* b, std::size_t n) { return ee_var_write(b, n, id); };
  h.sim_cf_flags_read = [](std::uint8_t* flags) {
    // The SIM call fills 16 bits, of which only the low byte is passed on. On failure the caller's
    // flags are left untouched.
    std::uint16_t v = 0;
    if (sim_info_read_cf_flags(&v) != SIM_INFO_OK) return false;
    *flags = static_cast<std::uint8_t>(v);
    return true;
  };
  h.sim_cf_flags_write = [](std::uint8_t flags) { sim_info_write_cf_flags(flags); };
  h.status_item_set = status_item_set;
  h.status_item_clear = status_item_clear;
  h.note_show = [](std::uint8_t kind, std::uint16_t text, std::uint16_t) { note_show(kind, text_ref(text)); };
  h.note_remove = note_remove;
  ss_request_hooks_set(h);

  UssdHooks u;
  u.request_post = [](UssdRequestRecord* r) { ss_request_5075_ddi(SS_REQUESTER_MMI, r); };
  u.idle_digits_clear = idle_digits_clear;
  u.trace_request = [](const UssdRequestRecord& r) {
    // The bytes as the network gets them: packed, in their coding.
    std::string hex;
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // The stated length is capped at the record's array, so a trace cannot read past it.
    for (std::size_t i = 0; i < std::min<std::size_t>(r.length, r.data.size()); ++i) {
      // The high half of the byte comes first, so 0x5A is written as "5A".
      hex += kDigits[r.data[i] >> 4];
      hex += kDigits[r.data[i] & 0xF];
    }
    EsimTrace("ussd_request: coding %02X kind %u length %u data %s\n", unsigned{r.coding}, unsigned{r.kind},
              unsigned{r.length}, hex.c_str());
  };
  ussd_hooks_set(u);

  SsParseHooks p;
  p.call_control_request = call_control;
  p.app_start = [](std::uint16_t app, std::uintptr_t arg) { raise(EV_APPL_START, app, arg); };
  ss_parse_hooks_set(p);

  // The simulation answers in the caller's task: its answer waits in the UI task's mailbox.
  SsHooks server;
  server.ui_event_post = [](std::uint16_t code, unsigned, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c) {
    // The first value goes into the low byte and the second above it, so 3 and 33 become 3 + 33 *
    // 256 = 8451. This is the layout the EV_SS_LONG_ANSWER branch takes apart again, and it holds
    // only while the first value is below 256.
    if (code == SS_ANSWER_EVENT)  // kind and code in one argument: the routers pass two
      ui_event_post(ui_event_word(code, 2), a | b << 8, c);
    else
      ui_event_post(ui_event_word(code, 2), a, b);
  };
  ss_hooks_set(server);

  UssdUiHooks dialogue;
  dialogue.attention_tone = [] { ui_event_raise(ui_event_word(EV_ATTENTION_TONE, 0)); };
  // The digits end with a zero, so a zero in first place means that nothing is typed.
  dialogue.idle_digits_typed = [] { return idle_digits[0] != 0; };
  dialogue.note_text_show = [](std::uint8_t kind, const std::vector<Ucs2Char>& text) {
    std::uint8_t* ref = ussd_notice_text(text);
    if (!ref) return;
    // The new note is shown before the old text is freed, so the note on display does not point at
    // freed memory.
    note_show(kind, ref);
    mem_free(g_notice_shown);
    g_notice_shown = ref;
  };
  dialogue.softnote_set = [](std::uint8_t type, const std::vector<Ucs2Char>& text) {
    if (std::uint8_t* ref = ussd_notice_text(text)) softnote_set(type, ref);  // the slot owns it
  };
  dialogue.softnote_clear = [](std::uint8_t type) { softnote_clear(type, 4); };
  dialogue.app_start = p.app_start;
  ussd_ui_hooks_set(dialogue);

  UssdScreenHooks ussd_screens;
  ussd_screens.view_open = view_open;
  ussd_screens.editor_open = reply_open;
  ussd_screen_hooks_set(ussd_screens);

  SsScreenHooks screens;
  screens.query_open = entry_open;
  screens.error_signal = [] { ui_event_raise(ui_event_word(EV_ERROR_SIGNAL, 0)); };
  screens.app_start = p.app_start;
  screens.list_open = list_open;
  screens.idle_digits = [] { return static_cast<const std::uint8_t*>(idle_digits.data()); };
  screens.idle_digits_clear = idle_digits_clear;
  screens.lists_free = [] {
    menu_dyn_delete_free(SS_LIST_MENU, 1);  // the entries' texts are copies; static ones are ignored
    menu_dyn_delete_free(SS_ENTRY_MENU, 1);
  };
  screens.menu_activate = menu_activate;
  // Shares g_notice_shown with the USSD note above, so showing either kind releases the text of
  // the one before it. The order of showing first and freeing after must be kept here too.
  screens.note_string_show = [](std::uint8_t kind, std::uint16_t text, const char* value) {
    std::uint8_t* ref = value_note_text(text, value);
    if (!ref) return;
    note_show(kind, ref);
    mem_free(g_notice_shown);
    g_notice_shown = ref;
  };
  ss_screen_hooks_set(screens);
  // The result screen gets the same table, so both sets of screens open their queries and lists in
  // the same way.
  ss_result_screen_hooks_set(screens);

  // The screens are registered after the hook tables are filled, so a screen that starts finds its
  // hooks in place.
  appl_handler_set(SS_RESULT_SCREEN, ss_result_screen);
  appl_handler_set(SS_PASSWORD_CHANGE_SCREEN, ss_password_change_screen);
  appl_handler_set(SS_BARRING_PASSWORD_SCREEN, ss_barring_password_screen);
  appl_handler_set(SS_FORWARD_NUMBER_SCREEN, ss_forward_number_screen);
  appl_handler_set(USSD_DIALOGUE_SCREEN, ussd_dialogue_screen);
  appl_handler_set(USSD_REPLY_SCREEN, ussd_reply_screen);
  ss_bridge_install();
}

// True means the call is used up, and false leaves it to others. That is why the SIM branch
// returns false although it has done something.
bool ss_router_call(const char* name, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c) {
  if (std::strcmp(name, "ss_request_timeout") == 0) {
    ss_request_timeout();
    return true;
  }
  if (std::strcmp(name, "ss_request_reset") == 0) {
    ss_request_reset();
    ss_bridge_hooks_add();  // the UI task's start emptied the hook list
    return true;
  }
  if (std::strcmp(name, "sim_ready_setup") == 0) {
    // Until the known-SIM status exists every SIM would count as new and lose the remembered
    // number: the indicator is only shown again. Others may act on this call too.
    ss_forward_indicator_show();
    return false;
  }
  if (std::strcmp(name, "ss_event") != 0) return false;
  // For "ss_event" the first integer is the event code, and the other two are its arguments,
  // numbers or pointers depending on the code.
  const auto event = static_cast<std::uint16_t>(a);
  switch (event) {
    case EV_SS_TYPED_STRING:
      if (b) ss_typed_string_handle(reinterpret_cast<const char*>(b));
      break;
    case EV_SS_BUILT_STRING:
      if (auto s = ss_built_string_adopt(b)) ss_built_string_handle(s->text, s->carries_password, s->waiting_menu);
      break;
    case EV_SS_LONG_ANSWER:
      // Takes the packed argument apart: 8451 gives 8451 & 0xFF = 3 and 8451 >> 8 = 33.
      ss_result_record_build(static_cast<std::uint8_t>(b & 0xFF), static_cast<std::uint16_t>(b >> 8),
                             reinterpret_cast<std::uint8_t*>(c));
      break;
    case EV_SS_REQUEST: ss_request_start(static_cast<std::uint8_t>(b), reinterpret_cast<SsRequest*>(c)); break;
    case EV_USSD_REQUEST:
      ussd_request_start(static_cast<std::uint8_t>(b), reinterpret_cast<UssdRequestRecord*>(c));
      break;
    case EV_USSD_NETWORK:
      // The message moves to the handler together with its ownership. Here c is only a flag, not a
      // pointer.
      ss_ussd_handle(std::unique_ptr<UssdNetworkMessage>(reinterpret_cast<UssdNetworkMessage*>(b)), c != 0);
      break;
    case EV_USSD_REPLY_TIMEOUT: ussd_timeout(); break;
    case EV_SS_NOTIFY: {
      auto* bytes = reinterpret_cast<std::uint8_t*>(b);
      // Reads a fixed number of bytes, so the sender's block must be at least that long. It is
      // freed here once the post has returned.
      if (bytes) ss_notify_post(bytes, SS_NOTIFICATION_BYTES);
      mem_free(bytes);
      break;
    }
    case EV_SS_SIM_READY: ss_settings_sim_reset(); break;
    default:
      // Codes 5060 to 5069 carry two small values that fit a byte each. Other codes go on with b
      // as a record, so a new event that carries one needs its own case in unclaimed.
      if (event >= EV_SS_SHORT_FIRST && event <= EV_SS_SHORT_LAST)
        ss_short_answer(event, static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(c));
      else
        unclaimed(event, b);
      break;
  }
  // An "ss_event" counts as handled even if its code is unknown.
  return true;
}
