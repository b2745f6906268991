/*
 * Lets the user view and change the SMS parameter sets on the SIM and the message settings common
 * to all sets. The list application asks for the index, reads the records one at a time to collect
 * their names, and then either returns the picked set to its caller or opens the second
 * application on it. That one reads a single record, offers its fields and writes back one change
 * at a time. Requests are answered by later events, so g_sets and g_one carry the progress between
 * calls and are reset on entry. The text lookups turn stored values into the texts shown beside
 * the menu entries.
 */
#include "mmi/apps/messages/msg_settings.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "mmi/apps/messages/msg_common.h"
#include "mmi/apps/messages/msg_record.h"
#include "mmi/framework/input/query_editor.h"
#include "mmi/framework/input/text_editor.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_defs.h"
#include "mmi/framework/win/win_manager.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/codepage.h"
#include "platform/lib/sms_codec.h"
#include "platform/lib/text_format.h"
#include "platform/lib/text_id.h"
#include "platform/servers/sms/sms_server.h"

namespace {

// The events work in pairs: EV_TYPE, for example, opens the list of choices, and EV_TYPE_CHOSEN
// brings the picked value in arg[0].
constexpr std::uint16_t EV_SET_ITEM = 3146, EV_TYPE = 3144, EV_VALIDITY = 3145, EV_CENTRE = 3147, EV_RENAME = 3148,
                        EV_REPLY_PATH = 3149, EV_REPORTS = 3150, EV_TYPE_CHOSEN = 3133, EV_VALIDITY_CHOSEN = 3136,
                        EV_REPLY_PATH_CHOSEN = 3134, EV_REPORTS_CHOSEN = 3135, EV_CHOICE_CLEAR = 3154;

// Ties a stored value to the text that names it.
struct Choice {
  std::uint8_t value;
  std::uint16_t text;
};
// The first row is also the fallback of msg_type_text: a protocol identifier not listed here is
// shown as text 1400.
constexpr std::array<Choice, 4> kTypes = {{{0x00, 1400}, {0x22, 1382}, {0x26, 1421}, {0x32, 1375}}};
// Relative validity periods as SMS encodes them: 0x0B is (11 + 1) * 5 = 60 minutes, 0x47 is 72 * 5
// minutes = 6 hours, 0xA7 is 12 hours plus 24 half hours = 24 hours, 0xA9 is 169 - 166 = 3 days,
// 0xAD is 7 days and 0xFF is 255 - 192 = 63 weeks, the longest. The first row is again the
// fallback for unlisted values.
constexpr std::array<Choice, 6> kValidity = {{{0x0B, 1592}, {0x47, 1595}, {0xA7, 1594}, {0xA9, 1355}, {0xAD, 1593}, {0xFF, 1391}}};
constexpr std::array<Choice, 2> kReplyPath = {{{0, 1425}, {1, 1426}}};
constexpr std::array<Choice, 2> kReports = {{{1, 1373}, {0, 1372}}};

// ---- the list of sets ----
struct Sets {
  // True when a caller only wants a set picked; the number then goes back in arg[1] and nothing is
  // edited.
  bool choose = false;
  // Sets are numbered from 1. next is the one being read while the list is built; edited is the
  // one last opened, with 0 standing for the common settings.
  std::uint8_t count = 1, next = 1, edited = 0;
  // The menu items point into these rows, so they must stay in place as long as the menu exists. A
  // row is 42 bytes, an even size, which keeps the UCS-2 text of each row aligned. Rows are
  // indexed by set number, and the count is capped at 10, so 12 rows are enough.
  alignas(2) std::array<std::array<std::uint8_t, 2 + 2 * 20>, 12> names{};
  // Tells the two uses of a parameter answer apart: true while the list is being built, false when
  // one set is read again after editing.
  bool listing = false;
};
Sets g_sets;

// ---- one set ----
struct OneSet {
  std::uint8_t set = 0;
  // Set 0: the entries come from the UI words and no SIM record is read.
  bool common = false;
  // The record as last read, with the user's changes put in; each write is copied from it, so a
  // repeated write needs no other source.
  std::array<std::uint8_t, SMS_PARAMS_RECORD> record{};
  std::array<char, MSG_ADDRESS_TEXT> centre{};
  std::array<Ucs2Char, 16> name{};
  std::uint8_t pid = 0, vp = 0xFF;
  std::uint8_t state = 0;  // 1 reading or writing
  // Kept after the request because the answer needs it twice: to repeat the write and to choose
  // the note.
  std::uint8_t written = 0;  // the indicators of the last write
  // The event of the open choice list, 0 when there is none; Back uses it to close just that list.
  std::uint16_t choosing = 0;
  // The number query and the name editor both end in QUERY_EVENT_COMPLETE; these flags say which
  // of them it belongs to.
  bool naming = false, numbering = false;
  QueryDescriptor query{};
  EditorDescriptor editor{};
};
OneSet g_one;

// The set's name as UCS-2; text 1445 with the number when it has none.
void set_name(const std::uint8_t* record, std::array<Ucs2Char, 24>& out) {
  out.fill(0);
  // One byte longer than the field, so that a name filling it completely still ends in a zero.
  std::array<std::uint8_t, PARAMS_NAME_BYTES + 1> local{};
  std::memcpy(local.data(), record + PARAMS_NAME, PARAMS_NAME_BYTES);
  // Unwritten SIM bytes are 0xFF; turned into zeros, the first of them ends the name, and a field
  // of nothing else counts as no name.
  for (auto& c : local)
    if (c == 0xFF) c = 0;
  if (local[0] != 0) {
    ucs2_strncpy_local(out.data(), local.data(), 16);
    return;
  }
  text_format(text_ref(1445), {static_cast<std::uint32_t>(record[PARAMS_SET])});
  ucs2_strncpy(out.data(), text_format_result(), 23);
}

// Only starts the work: the index answer sets off the reads, and the menu opens when the last
// record has arrived. The reset comes before choose is taken from the arguments, or it would wipe
// it.
std::uint16_t sets_enter() {
  if (msg_unavailable()) {
    msg_note(NOTE_ERROR, TEXT_MSG_UNAVAILABLE);
    return APPL_CLOSE_BACKSTEP;
  }
  g_sets = Sets{};
  g_sets.choose = UiEventArgs.arg[1] == 1;
  menu_dyn_delete(MSG_MENU_SETS);
  menu_dyn_create(MSG_MENU_SETS, MENU_A_LIST_VIEW, 0, 0, text_ref(917));
  msg_index_request();
  return APPL_HANDLED;
}

// Builds the menu anew on every call, so it also serves as the refresh after a change, a cancelled
// query or a return.
void set_list_show() {
  menu_dyn_delete(MSG_MENU_SET);
  menu_dyn_create(MSG_MENU_SET, MENU_A_LIST_VIEW, 0, 0, text_ref(g_one.common ? 406 : 917));
  // The entries with a value carry it: the menu engine shows its text (option_value_show).
  auto valued = [](std::uint16_t text, std::uintptr_t value, std::uint16_t event) {
    DynMenuItem i = msg_menu_item(text_ref(text), value, event);
    i.flags |= MENU_ITEM_SHOW_VALUE;
    menu_dyn_item_add(MSG_MENU_SET, 0, i);
  };
  if (g_one.common) {
    valued(1371, ui_word(UI_WORD_DELIVERY_REPORTS), EV_REPORTS);
    // Without the hook the line counts as unrestricted and the reply path entry is shown.
    const bool restricted = msg_hooks().line_restricts != nullptr && msg_hooks().line_restricts();
    if (!restricted) valued(1427, ui_word(UI_WORD_REPLY_PATH), EV_REPLY_PATH);
  } else {
    menu_dyn_item_add(MSG_MENU_SET, 0, msg_menu_item(text_ref(1392), 0, EV_CENTRE));
    valued(1393, g_one.pid, EV_TYPE);
    valued(1470, g_one.vp, EV_VALIDITY);
    menu_dyn_item_add(MSG_MENU_SET, 0, msg_menu_item(text_ref(1444), 0, EV_RENAME));
  }
  menu_dyn_open(MSG_MENU_SET, 1);
}

template <std::size_t N>
void choice_open(const std::array<Choice, N>& choices, std::uint8_t current, std::uint16_t event) {
  menu_deactivate();
  menu_dyn_delete(MSG_MENU_CHOICE);
  menu_dyn_create(MSG_MENU_CHOICE, MENU_A_LIST_VIEW, 0, 0, text_ref(choices[0].text));
  // Menu positions count from 1. A current value missing from the table leaves the first entry
  // selected; validity 0xA9 is at index 3 and so selects entry 4.
  std::uint16_t at = 1;
  for (std::size_t i = 0; i < N; ++i) {
    menu_dyn_item_add(MSG_MENU_CHOICE, 0, msg_menu_item(text_ref(choices[i].text), choices[i].value, event));
    if (choices[i].value == current) at = static_cast<std::uint16_t>(i + 1);
  }
  g_one.choosing = event;
  menu_dyn_open(MSG_MENU_CHOICE, at);
}

// A record with only the changed field present (the name always goes along).
void write_field(std::uint8_t absent) {
  auto* r = static_cast<std::uint8_t*>(os_mem_alloc(SMS_PARAMS_RECORD));
  if (r == nullptr) return;
  std::memcpy(r, g_one.record.data(), SMS_PARAMS_RECORD);
  r[PARAMS_SET] = g_one.set;
  r[PARAMS_ABSENT] = absent;
  g_one.written = absent;
  g_one.state = 1;
  msg_params_write_request(r);
}

void choice_clear() {
  menu_dyn_delete(MSG_MENU_CHOICE);
  g_one.choosing = 0;
}

}  // namespace

std::uint16_t msg_type_text(std::uint8_t pid) {
  for (const Choice& c : kTypes)
    if (c.value == pid) return c.text;
  return kTypes[0].text;
}
std::uint16_t msg_validity_text(std::uint8_t vp) {
  for (const Choice& c : kValidity)
    if (c.value == vp) return c.text;
  return kValidity[0].text;
}

// Returns 0 for an event whose entry carries no value, which option_value_show passes on as false
// without touching the window.
std::uint16_t option_value_text(std::uint16_t event, std::uintptr_t value) {
  switch (event) {
    case EV_TYPE: return msg_type_text(static_cast<std::uint8_t>(value));
    case EV_VALIDITY: return msg_validity_text(static_cast<std::uint8_t>(value));
    case EV_REPLY_PATH: return value == 1 ? 1426 : 1425;
    case EV_REPORTS: return value == 1 ? 1373 : 1372;
    default: return 0;
  }
}

bool option_value_show(std::uint16_t event, std::uintptr_t value) {
  const std::uint16_t id = option_value_text(event, value);
  if (id == 0) return false;
  win_show(WIN_MENU_CURRENT_TEXT, text_ref(id));
  return true;
}

std::uint16_t msg_param_sets_appl(std::uint16_t code) {
  auto& arg = UiEventArgs.arg;
  switch (code) {
    case APPL_ENTER:
      return sets_enter();
    case EV_SMS_INDEX: {
      const std::uint8_t* m = msg_arg_ptr(0);
      // Brings the count into 1 to 10: no block or a zero becomes 1, and 14 becomes 10. It must be
      // taken before the block is released on the next line.
      g_sets.count = m != nullptr && m[0] != 0 ? std::min<std::uint8_t>(m[0], 10) : 1;
      msg_free(msg_arg_ptr(0));
      // With a single set there is nothing to choose, so set 1 is returned at once and no menu
      // appears.
      if (g_sets.choose && g_sets.count == 1) {
        menu_dyn_delete(MSG_MENU_SETS);
        arg[1] = 1;
        return APPL_CLOSE_DONE;
      }
      g_sets.next = 1;
      g_sets.listing = true;
      msg_params_read_request(1);
      return APPL_HANDLED;
    }
    case EV_SMS_PARAMS: {
      std::uint8_t* r = msg_arg_ptr(0);
      if (r == nullptr) return APPL_HANDLED;
      if (r[PARAMS_SET] == 0) r[PARAMS_SET] = g_sets.next;
      std::array<Ucs2Char, 24> name{};
      set_name(r, name);
      msg_free(r);
      const std::uint8_t n = g_sets.listing ? g_sets.next : g_sets.edited;
      auto& ref = g_sets.names[std::min<std::size_t>(n, g_sets.names.size() - 1)];
      msg_inline_ref(ref.data(), ref.size(), name.data());
      // The set was read again after editing: its row now holds the current name, and the menu
      // opens on that row.
      if (!g_sets.listing) {
        if (DynMenuItem* i = menu_dyn_item_get(MSG_MENU_SETS, n)) i->data = ref.data();
        menu_dyn_open(MSG_MENU_SETS, n);
        return APPL_HANDLED;
      }
      menu_dyn_item_add(MSG_MENU_SETS, 0, msg_menu_item(ref.data(), n, EV_SET_ITEM));
      // One read is outstanding at a time, and each answer asks for the next. With three sets the
      // answers for 1 and 2 request 2 and 3, and the third falls through to open the menu.
      if (g_sets.next < g_sets.count) {
        msg_params_read_request(++g_sets.next);
        return APPL_HANDLED;
      }
      g_sets.listing = false;
      // The common settings come last, at position count + 1, with value 0; a caller that is
      // choosing a set does not see them.
      if (!g_sets.choose) menu_dyn_item_add(MSG_MENU_SETS, 0, msg_menu_item(text_ref(1365), 0, EV_SET_ITEM));
      menu_dyn_open(MSG_MENU_SETS, 1);
      return APPL_HANDLED;
    }
    case EV_SMS_PARAMS_FAILED:
      // Only results 0 and 3 arm another attempt; EV_MSG_RETRY then repeats the read that was
      // under way.
      if (arg[0] == 0 || arg[0] == 3) msg_retry_arm(APPL_MSG_PARAM_SETS, 1);
      return APPL_HANDLED;
    case EV_MSG_RETRY:
      if (msg_retry_take(APPL_MSG_PARAM_SETS) == 1) msg_params_read_request(g_sets.listing ? g_sets.next : g_sets.edited);
      return APPL_HANDLED;
    case EV_SET_ITEM: {
      const auto set = static_cast<std::uint8_t>(arg[0]);
      if (g_sets.choose) {
        menu_dyn_delete(MSG_MENU_SETS);
        arg[1] = set;
        return APPL_CLOSE_DONE;
      }
      g_sets.edited = set;
      msg_start(APPL_MSG_PARAM_SET, set);
      return APPL_HANDLED;
    }
    case APPL_RESUME:
      if (arg[0] == APPL_RESUME_EXIT) {
        menu_dyn_delete(MSG_MENU_SETS);
        return APPL_LEAVE_OK;
      }
      // The name may have changed in the editor, so that set is read again before the menu opens.
      // After the common settings no name can differ, and the menu opens directly on their entry.
      if (g_sets.edited != 0) {
        msg_params_read_request(g_sets.edited);
        return APPL_HANDLED;
      }
      menu_dyn_open(MSG_MENU_SETS, static_cast<std::uint16_t>(g_sets.count + 1));
      return APPL_HANDLED;
    case EV_SMS_INDEX_FAILED:
      msg_free(msg_arg_ptr(0));
      msg_note(NOTE_ERROR, 1442);
      menu_dyn_delete(MSG_MENU_SETS);
      return APPL_CLOSE_BACKSTEP;
    case APPL_LEAVE_REQ:
      // A retry still armed must not fire once the application has gone.
      msg_retry_drop(APPL_MSG_PARAM_SETS);
      menu_dyn_delete(MSG_MENU_SETS);
      return APPL_LEAVE_OK;
    case APPL_BACK:
      return APPL_CLOSE_BACKSTEP;
    default:
      return code;
  }
}

std::uint16_t msg_param_set_appl(std::uint16_t code) {
  auto& arg = UiEventArgs.arg;
  switch (code) {
    case APPL_ENTER:
      if (msg_unavailable()) {
        msg_note(NOTE_ERROR, TEXT_MSG_UNAVAILABLE);
        return APPL_CLOSE_BACKSTEP;
      }
      g_one = OneSet{};
      g_one.set = static_cast<std::uint8_t>(arg[1]);
      g_one.common = g_one.set == 0;
      if (g_one.common) {
        set_list_show();
        return APPL_HANDLED;
      }
      g_one.state = 1;
      msg_params_read_request(g_one.set);
      return APPL_HANDLED;
    case EV_SMS_PARAMS: {
      std::uint8_t* r = msg_arg_ptr(0);
      if (r == nullptr) return APPL_HANDLED;
      std::memcpy(g_one.record.data(), r, SMS_PARAMS_RECORD);
      msg_free(r);
      g_one.state = 0;
      const std::uint8_t absent = g_one.record[PARAMS_ABSENT];
      // A field marked absent holds no usable value, so a default is shown: type 0, or the longest
      // validity.
      g_one.pid = (absent & 0x04) ? 0 : g_one.record[PARAMS_PID];
      g_one.vp = (absent & 0x10) ? 0xFF : g_one.record[PARAMS_VP];
      char text[SMS_ADDRESS_TEXT] = {};
      msg_params_centre_get(g_one.record.data() + PARAMS_SC, text);
      std::snprintf(g_one.centre.data(), g_one.centre.size(), "%s", text);
      set_list_show();
      return APPL_HANDLED;
    }
    case EV_SMS_PARAMS_FAILED:
      if (arg[0] == 0 || arg[0] == 3) msg_retry_arm(APPL_MSG_PARAM_SET, 1);
      return APPL_HANDLED;
    case EV_MSG_RETRY:
      if (msg_retry_take(APPL_MSG_PARAM_SET) == 1) msg_params_read_request(g_one.set);
      return APPL_HANDLED;
    case EV_TYPE:
      choice_open(kTypes, g_one.pid, EV_TYPE_CHOSEN);
      return APPL_HANDLED;
    case EV_VALIDITY:
      choice_open(kValidity, g_one.vp, EV_VALIDITY_CHOSEN);
      return APPL_HANDLED;
    case EV_REPLY_PATH:
      choice_open(kReplyPath, static_cast<std::uint8_t>(ui_word(UI_WORD_REPLY_PATH)), EV_REPLY_PATH_CHOSEN);
      return APPL_HANDLED;
    case EV_REPORTS:
      choice_open(kReports, static_cast<std::uint8_t>(ui_word(UI_WORD_DELIVERY_REPORTS)), EV_REPORTS_CHOSEN);
      return APPL_HANDLED;
    case EV_TYPE_CHOSEN:
      g_one.record[PARAMS_PID] = static_cast<std::uint8_t>(arg[0]);
      choice_clear();
      // The list returns when the write is answered, not here.
      write_field(0xFB);
      return APPL_HANDLED;
    case EV_VALIDITY_CHOSEN:
      g_one.record[PARAMS_VP] = static_cast<std::uint8_t>(arg[0]);
      choice_clear();
      write_field(0xEF);
      return APPL_HANDLED;
    case EV_REPLY_PATH_CHOSEN:
    case EV_REPORTS_CHOSEN:
      // These two settings live in UI words rather than on the SIM, so they are saved by an event
      // and the list can be shown at once.
      ui_word(code == EV_REPLY_PATH_CHOSEN ? UI_WORD_REPLY_PATH : UI_WORD_DELIVERY_REPORTS) =
          static_cast<std::uint16_t>(arg[0]);
      choice_clear();
      msg_raise(EV_SETTINGS_SAVE);
      set_list_show();
      return APPL_HANDLED;
    case EV_CENTRE: {
      menu_deactivate();
      g_one.numbering = true;
      QueryDescriptor& q = g_one.query;
      q = {};
      q.max_length = MSG_NUMBER_MAX;
      q.window = WIN_QUERY_NUMBER;
      q.accept_event = MSG_QUERY_ACCEPT;
      q.flags6 = QUERY_F6_PHONE_NUMBER;
      q.prompt = text_ref(1385);
      q.softkeys_empty = 74;
      // The query edits g_one.centre in place; the record takes the number over only after it has
      // passed the check on completion.
      query_open_ex(reinterpret_cast<std::uint8_t*>(g_one.centre.data()), &q, QUERY_EVENT_COMPLETE);
      return APPL_HANDLED;
    }
    case EV_RENAME: {
      menu_deactivate();
      g_one.naming = true;
      g_one.name.fill(0);
      std::array<std::uint8_t, PARAMS_NAME_BYTES + 1> local{};
      std::memcpy(local.data(), g_one.record.data() + PARAMS_NAME, PARAMS_NAME_BYTES);
      for (auto& c : local)
        if (c == 0xFF) c = 0;
      // At most 15 characters, which leaves the last of the 16 units as terminator; the editor's
      // limit is the same.
      ucs2_strncpy_local(g_one.name.data(), local.data(), 15);
      EditorDescriptor& d = g_one.editor;
      d = {};
      d.max_length = 15;
      d.window = WIN_MESSAGE_READ;
      d.softkeys_empty = 74;
      editor_open(g_one.name.data(), &d);
      return APPL_HANDLED;
    }
    case QUERY_EVENT_COMPLETE:
      if (g_one.numbering) {
        // numbering stays set on a refusal, so the next completion comes back to this check.
        if (msg_number_check(g_one.centre.data()) != MSG_NUMBER_VALID) {
          msg_note(NOTE_ERROR, 944);
          query_reopen();
          return APPL_HANDLED;
        }
        query_close();
        g_one.numbering = false;
        msg_params_centre_set(g_one.record.data() + PARAMS_SC, g_one.centre.data());
        write_field(0xFD);
        g_one.naming = false;
        return APPL_HANDLED;
      }
      if (g_one.naming) {
        if (editor_is_open()) editor_close(0);
        g_one.naming = false;
        std::array<std::uint8_t, 17> local{};
        ucs2_to_local(local.data(), g_one.name.data(), std::min<std::uint16_t>(ucs2_strlen(g_one.name.data()), 16));
        // Clears the whole field first, so that a shorter name leaves no tail of the old one:
        // "Home" over "Homework" must not keep "work".
        std::fill(g_one.record.begin() + PARAMS_NAME, g_one.record.end(), std::uint8_t{0});
        std::memcpy(g_one.record.data() + PARAMS_NAME, local.data(), 16);
        write_field(0xFF);
        g_one.naming = true;  // the note after the write names what was saved
        return APPL_HANDLED;
      }
      return APPL_HANDLED;
    case EV_SMS_PARAMS_WRITTEN:
      // An answer that arrives with no write pending is ignored.
      if (g_one.state != 1) return APPL_HANDLED;
      // Result 0 sends the same change again, rebuilt from the record with the same indicators.
      if (arg[0] == 0) {
        write_field(g_one.written);
        return APPL_HANDLED;
      }
      g_one.state = 0;
      if (g_one.written == 0xFD) msg_note(NOTE_INFO, 1432);
      if (g_one.written == 0xFF) msg_note(NOTE_INFO, 1358);
      g_one.pid = g_one.record[PARAMS_PID];
      g_one.vp = g_one.record[PARAMS_VP];
      g_one.naming = false;
      set_list_show();
      return APPL_HANDLED;
    case QUERY_EVENT_CLOSED:
      query_close();
      g_one.numbering = false;
      set_list_show();
      return APPL_HANDLED;
    case EV_BACK:
      // Back out of a choice list returns to the set's menu with nothing changed; otherwise the
      // event is handed back unhandled.
      if (g_one.choosing != 0) {
        choice_clear();
        set_list_show();
        return APPL_HANDLED;
      }
      return code;
    // Leaving can happen with a query, an editor or a choice list still open, so each is closed
    // along with the pending retry and the menu.
    case APPL_LEAVE_REQ:
      query_close();
      if (editor_is_open()) editor_close(0);
      msg_retry_drop(APPL_MSG_PARAM_SET);
      choice_clear();
      menu_dyn_delete(MSG_MENU_SET);
      return APPL_LEAVE_OK;
    case APPL_RESUME:
      if (arg[0] == APPL_RESUME_EXIT) return APPL_LEAVE_OK;
      set_list_show();
      return APPL_HANDLED;
    case APPL_BACK:
      return APPL_CLOSE_BACKSTEP;
    default:
      return code;
  }
}
