/*
 * Three setting screens run as event handlers that open a query on entry and act when it
 * completes. The group index and mailbox screens check the typed text; a refused text brings a
 * note and the query again, an accepted one is stored and the screen closes. The line confirmation
 * has no text to check and just raises its event. The text lives in file-scope buffers because the
 * query edits it between two handler calls. Codes a handler does not know are returned unchanged.
 * line_settings_install must run before the screens can be started.
 */
#include "mmi/apps/network/line_settings.h"

#include <array>
#include <cstring>

#include "mmi/apps/network/voice_mail.h"
#include "mmi/apps/idle_screen.h"
#include "mmi/framework/input/query_editor.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_defs.h"
#include "platform/lib/text_id.h"
#include "platform/pmm/ee_var.h"

namespace {

// With no hook set, mailbox_entry_accept leaves out the emergency number comparison.
LineSettingsHooks g_hooks;

constexpr std::uint16_t kEventNote = 550;
constexpr std::uint8_t kNoteInfo = 0, kNoteDone = 3;
constexpr std::uint16_t kTextCugPrompt = 804, kTextCugInvalid = 709;
constexpr std::uint16_t kTextMailboxPrompt = 1119, kTextInvalidNumber = 944, kTextStored = 1587;
// Five digits and a terminating zero, which is also the size of the stored EEPROM field.
constexpr std::size_t kCugField = 6;
constexpr std::uint16_t kTextLineConfirm = 467, kQueryAccept = 840;

std::array<std::uint8_t, kCugField> g_cug{};
// One byte more than the entry takes, so a copy of 30 characters still ends in a zero.
std::array<std::uint8_t, MAILBOX_ENTRY_CHARS + 1> g_number{};
std::array<std::uint8_t, 1> g_confirm{};
// At file scope so that the address given to query_open_ex stays valid after line_confirm_open
// returns.
QueryDescriptor g_confirm_query{};

void raise(std::uint16_t code, unsigned count = 0, std::uintptr_t a = 0, std::uintptr_t b = 0) {
  ui_event_raise(ui_event_word(code, count), a, b);
}
void note(std::uint8_t kind, std::uint16_t text) {
  raise(kEventNote, 2, kind, reinterpret_cast<std::uintptr_t>(text_ref(text)));
}

const QueryDescriptor kCugQuery = {CUG_INDEX_DIGITS, WIN_QUERY_NUMBER, CUG_EV_DONE, 0, 0,
                                   QUERY_F8_DIGITS_ONLY, 0, text_ref(kTextCugPrompt), 0, 0, 0};
const QueryDescriptor kMailboxQuery = {MAILBOX_ENTRY_CHARS, WIN_QUERY_NUMBER, QUERY_EVENT_COMPLETE,
                                       QUERY_F6_PHONE_NUMBER, 0, 0, 0, text_ref(kTextMailboxPrompt), 98, 73, 0};

// Offers the stored index for editing. The field is not trusted to be text: its last byte is
// forced to zero and it is cut at the first byte that is no digit, so a field of 0xFF bytes opens
// as an empty entry and "12" followed by 0xFF as "12".
void cug_query_open() {
  g_cug.fill(0);
  if (!ee_var_read(g_cug.data(), kCugField, CUG_VAR_INDEX)) g_cug.fill(0);
  g_cug[CUG_INDEX_DIGITS] = 0;
  for (std::size_t i = 0; i < CUG_INDEX_DIGITS; ++i)
    if (g_cug[i] < '0' || g_cug[i] > '9') {
      g_cug[i] = 0;
      break;
    }
  query_open_ex(g_cug.data(), &kCugQuery, CUG_EV_DONE);
}

// The yes/no query of the line confirmation: acceptance completes with QUERY_EVENT_COMPLETE.
void line_confirm_open() {
  g_confirm_query = {};
  g_confirm_query.window = WIN_CONFIRMATION_QUERY;
  g_confirm_query.accept_event = kQueryAccept;
  g_confirm_query.flags7 = QUERY_F7_EMPTY_ON_OPEN | QUERY_F7_CLOSE_WINDOW;
  g_confirm_query.flags8 = QUERY_F8_VIEW_PROMPT;
  g_confirm_query.softkeys_empty = 74;
  g_confirm_query.prompt = text_ref(kTextLineConfirm);
  g_confirm_query.prompt_window = WIN_CONFIRMATION_QUERY_PROMPT;
  g_confirm.fill(0);
  query_open_ex(g_confirm.data(), &g_confirm_query, QUERY_EVENT_COMPLETE);
}

}  // namespace

void line_settings_hooks_set(const LineSettingsHooks& hooks) { g_hooks = hooks; }

// Writes *value on success and leaves it alone otherwise. Leading zeros count towards the five
// digits, so "00042" gives 42.
bool cug_index_accept(const char* text, std::uint16_t* value) {
  if (text == nullptr || text[0] == 0) return false;
  std::uint32_t v = 0;
  std::size_t n = 0;
  for (; text[n] != 0; ++n) {
    // The length is tested before the digit is added, so v never exceeds 99999 and cannot
    // overflow.
    if (n >= CUG_INDEX_DIGITS || text[n] < '0' || text[n] > '9') return false;
    v = v * 10 + static_cast<std::uint32_t>(text[n] - '0');
  }
  if (v >= CUG_INDEX_LIMIT) return false;
  *value = static_cast<std::uint16_t>(v);
  return true;
}

bool mailbox_entry_accept(const char* text) {
  if (text == nullptr) return false;
  const std::size_t n = std::strlen(text);
  // Returned here because the digit rule below would refuse an empty entry.
  if (n == 0) return true;
  if (n > MAILBOX_ENTRY_CHARS) return false;
  bool digit = false;
  for (std::size_t i = 0; i < n; ++i) {
    const char c = text[i];
    // "+" may stand only at the start and a pause only after it: "0123p45" passes, "p12" and "1+2"
    // do not.
    const bool ok = (c >= '0' && c <= '9') || c == '*' || c == '#' || (c == '+' && i == 0) ||
                    ((c == 'p' || c == 'w') && i > 0);
    if (!ok) return false;
    digit = digit || (c >= '0' && c <= '9');
  }
  // Signs without a digit, such as "#", are no number.
  if (!digit) return false;
  return !(g_hooks.emergency_number && g_hooks.emergency_number(text));
}

std::uint16_t cug_index_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      cug_query_open();
      return APPL_HANDLED;
    case CUG_EV_DONE: {
      std::uint16_t value = 0;
      const char* text = reinterpret_cast<const char*>(g_cug.data());
      if (!cug_index_accept(text, &value)) {
        note(kNoteInfo, kTextCugInvalid);
        // Reads the stored index again, so the refused text is dropped. The mailbox entry below
        // instead reopens with the refused text for correction.
        cug_query_open();
        return UI_EVENT_NONE;
      }
      // The sixth byte stays zero, so a five-digit index is stored with its terminator.
      std::array<std::uint8_t, kCugField> field{};
      std::memcpy(field.data(), g_cug.data(), CUG_INDEX_DIGITS);
      ee_var_write(field.data(), kCugField, CUG_VAR_INDEX);
      // The event carries the address of g_cug and not a copy, so the buffer must stay unchanged
      // until the receiver has read it.
      raise(CUG_EV_SET, 2, 1, reinterpret_cast<std::uintptr_t>(g_cug.data()));
      return APPL_CLOSE;
    }
    // Both ways out clear the mode word and raise the set event with a single 0, where a stored
    // index sends 1 and its text. They differ in the code returned.
    case APPL_LEAVE_REQ:
    case APPL_BACK:
      ui_word(UI_WORD_CUG_MODE) = 0;
      raise(CUG_EV_SET, 1, 0);
      return code == APPL_BACK ? APPL_CLOSE_BACKSTEP : APPL_LEAVE_OK;
    default:
      return code;
  }
}

std::uint16_t mailbox_entry_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER: {
      g_number.fill(0);
      const char* stored = mailbox_number_of_line(static_cast<std::uint8_t>(ui_word(VM_WORD_LINE)));
      std::strncpy(reinterpret_cast<char*>(g_number.data()), stored, MAILBOX_ENTRY_CHARS);
      // The line's stored number comes first; idle digits are used only when there is none. The
      // buffer was zeroed above, so the copied digits are terminated.
      if (g_number[0] == 0) {
        // Digits typed in idle are offered; a longer number than the entry takes is not cut.
        const std::size_t n = std::strlen(reinterpret_cast<const char*>(idle_digits.data()));
        if (n <= MAILBOX_ENTRY_CHARS) std::memcpy(g_number.data(), idle_digits.data(), n);
      }
      query_open(g_number.data(), &kMailboxQuery);
      return APPL_HANDLED;
    }
    case QUERY_EVENT_COMPLETE: {
      const char* text = reinterpret_cast<const char*>(g_number.data());
      if (!mailbox_entry_accept(text)) {
        note(kNoteInfo, kTextInvalidNumber);
        query_open(g_number.data(), &kMailboxQuery);
        return UI_EVENT_NONE;
      }
      // A failed store shows its own note and closes the screen as well; the query does not come
      // back.
      if (!mailbox_number_store(text)) {
        note(kNoteInfo, 1586);
        return APPL_CLOSE_DONE;
      }
      note(kNoteDone, kTextStored);
      return APPL_CLOSE_DONE;
    }
    // These two codes also wipe the typed number; the pair below closes and leaves it in the
    // buffer.
    case 1409:
    case 1515:
      g_number.fill(0);
      return APPL_CLOSE_DONE;
    case 1402:
    case 3204:
      return APPL_CLOSE_DONE;
    case APPL_LEAVE_REQ:
      return APPL_LEAVE_OK;
    default:
      return code;
  }
}

std::uint16_t line_confirm_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      line_confirm_open();
      return APPL_HANDLED;
    case QUERY_EVENT_COMPLETE:
      // Only acceptance raises the event. Leaving the screen raises nothing, so the receiver never
      // hears of a refusal.
      raise(LINE_EV_CONFIRMED);
      return APPL_CLOSE_BACKSTEP;
    case APPL_LEAVE_REQ:
      return APPL_LEAVE_OK;
    default:
      return code;
  }
}

void line_settings_install() {
  appl_handler_set(APPL_LINE_CONFIRM, line_confirm_handler);
  appl_handler_set(APPL_CUG_INDEX, cug_index_handler);
  appl_handler_set(APPL_MAILBOX_ENTRY, mailbox_entry_handler);
}
