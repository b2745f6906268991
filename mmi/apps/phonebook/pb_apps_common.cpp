// What the phonebook's screens share: the current entry, the notes of store statuses and
// failed writes, the memory status, the own-number checks and the name clean-up.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "mmi/apps/phonebook/pb_apps.h"
#include "mmi/apps/phonebook/pb_copy.h"
#include "mmi/apps/phonebook/pb_namelist.h"
#include "mmi/apps/phonebook/pb_order.h"
#include "mmi/apps/phonebook/sim_alpha.h"
#include "mmi/framework/input/query_editor.h"
#include "mmi/framework/input/text_editor.h"
#include "mmi/framework/notes/note.h"
#include "mmi/framework/win/win_defs.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "platform/lib/text_format.h"
#include "platform/servers/sim/sim_info.h"
#include "platform/lib/text_id.h"

namespace {

constexpr std::uint16_t kEventRefresh = 630, kEventStatusClear = 1304, kEventSimFailed = 5047,
                        kEventSoftnoteSet = 1520, kEventSoftnoteClear = 1521;
constexpr std::uint8_t kSoftnoteMissed = 9;
constexpr std::uint8_t kSimPhonebookReady = 2;
constexpr std::size_t kNoteChars = TEXT_FORMAT_CHARS;

PbCurrentEntry g_current;
// Each opening of the name editor or number query rewrites its descriptor and passes it by
// address. Being static, the descriptors stay valid after the opener returns.
EditorDescriptor g_name_editor{};
QueryDescriptor g_number_query{};
PbAppHooks g_hooks;

bool sim_ready() { return ui_word(PB_WORD_SIM_STATE) == kSimPhonebookReady; }
bool fdn_mode() { return ui_word(PB_WORD_FDN_ONLY) != 0; }

// A note of a formatted text: notes show the caller's data, so each keeps its own copy (two
// may be up at once, one on each level).
void note_formatted(std::uint8_t kind, const std::uint8_t* formatted) {
  // Room for the two mark bytes, at most kNoteChars - 1 characters and a closing zero. The
  // characters are 16 bits wide, hence the alignment. The buffers are taken in turn, so a note's
  // text is overwritten once NOTE_LEVELS more formatted notes have been made.
  alignas(2) static std::array<std::array<std::uint8_t, 2 * kNoteChars + 4>, NOTE_LEVELS> buffers{};
  static std::size_t next = 0;
  auto& b = buffers[next];
  next = (next + 1) % buffers.size();
  // The loop below copies no terminator, so this fill supplies it and wipes the tail of a longer
  // earlier text.
  b.fill(0);
  b[0] = kTextRefMark;
  b[1] = kTextRefInline;
  // The text is taken from the formatter's own result, so callers must format immediately before
  // calling, with no other formatting in between.
  const Ucs2Char* text = text_format_result();
  for (std::size_t n = 0; text != nullptr && text[n] != 0 && n + 1 < kNoteChars; ++n)
    std::memcpy(b.data() + 2 + 2 * n, &text[n], 2);
  (void)formatted;
  note_show(kind, b.data());
}

// The characters that fit a name field of `bytes` in the form the name needs.
std::uint32_t chars_that_fit(std::size_t bytes, const Ucs2Char* name) {
  // The SIM codings spend part of the field on a header: 0x80 has one tag byte and then two bytes
  // per character, while 0x81 and 0x82 have three and four header bytes and then one byte per
  // character. A 14-byte field thus holds 6, 11 or 10 characters, or 14 in the default alphabet.
  // The guards keep the unsigned subtraction from wrapping on very short fields.
  const auto n = static_cast<std::uint32_t>(bytes);
  switch (sim_alpha_coding_choose(name)) {
    case 0x80: return n >= 1 ? (n - 1) / 2 : 0;
    case 0x81: return n >= 3 ? n - 3 : 0;
    case 0x82: return n >= 4 ? n - 4 : 0;
    default: return n;
  }
}

}  // namespace

PbCurrentEntry& pb_current() { return g_current; }
void pb_app_hooks_set(const PbAppHooks& hooks) { g_hooks = hooks; }
const PbAppHooks& pb_app_hooks() { return g_hooks; }

void pb_raise(std::uint16_t code, unsigned count, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c) {
  ui_event_raise(ui_event_word(code, count), a, b, c);
}
// The application number travels as the first of the three event arguments, so a and b arrive as
// the second and third.
void pb_start(std::uint16_t application, std::uintptr_t a, std::uintptr_t b) { pb_raise(1504, 3, application, a, b); }

void pb_note(std::uint8_t kind, std::uint16_t text) { note_show(kind, text_ref(text)); }
void pb_note_number(std::uint8_t kind, std::uint16_t text, std::uint32_t number) {
  note_formatted(kind, text_format(text_ref(text), {number}));
}

void pb_note_numbers(std::uint8_t kind, std::uint16_t text, std::uint32_t first, std::uint32_t second) {
  note_formatted(kind, text_format(text_ref(text), {first, second}));
}

// Ends the search state that pb_view_update sets, then asks for a refresh with the default-memory
// word as the mark.
void pb_post_refresh() {
  ui_word(PB_WORD_SEARCH) = 0;
  pb_raise(kEventRefresh, 1, ui_word(PB_WORD_SIM_DEFAULT));
}

// Fixed-dialling mode overrides the default-memory word. Without it, 1 selects the SIM and every
// other value the phone.
std::uint8_t pb_default_memory() {
  if (fdn_mode()) return PB_MEM_FDN;
  return ui_word(PB_WORD_SIM_DEFAULT) == 1 ? PB_MEM_SIM : PB_MEM_PHONE;
}

void pb_location_text(std::uint16_t location, char out[4]) {
  // The remainder keeps the text to three digits, which with the terminator fill the four bytes.
  std::snprintf(out, 4, "%u", static_cast<unsigned>(location % 1000));
}

void pb_location_label(std::uint8_t memory, std::uint16_t location, char out[4]) {
  if (memory == PB_MEM_OWN) {
    std::memcpy(out, "   ", 4);
    return;
  }
  // Two digits at least, so that a one-digit location has a leading zero for the switch to
  // replace: missed call 7 goes from "07" to "U7", phone entry 7 to " 7", while phone entry 42
  // stays "42".
  std::snprintf(out, 4, "%02u", static_cast<unsigned>(location % 1000));
  switch (memory) {
    case PB_MEM_DIALLED: out[0] = 'L'; break;
    case PB_MEM_RECEIVED: out[0] = 'A'; break;
    case PB_MEM_MISSED: out[0] = 'U'; break;
    case PB_MEM_PHONE:
    case PB_MEM_SIM:
      if (location < 10) out[0] = ' ';
      break;
    default: break;
  }
}

namespace {
// The label last built by pb_view_update. Readers get a pointer into this buffer, so what they see
// changes with the next update or clear.
std::array<char, 4> g_label{};
}

const char* pb_location_label_shown() { return g_label.data(); }
void pb_location_label_clear() { g_label.fill(0); }

void pb_view_update(std::uint8_t status, std::uint8_t memory, std::uint16_t location) {
  // A failed step leaves the old label in place, but the status note ends the search and empties
  // the current number.
  if (status != PB_OK) {
    pb_status_note(0, status, memory);
    return;
  }
  ui_word(PB_WORD_SEARCH) = 1;
  pb_location_label(memory, location, g_label.data());
  // Relies on the call lists' memory values lying in one run from dialled to missed. These lists
  // raise the status-clear event and return before the memory mark is sent.
  if (memory >= PB_MEM_DIALLED && memory <= PB_MEM_MISSED) {
    pb_raise(kEventStatusClear, 1, 6);
    return;
  }
  const std::uint16_t mark = memory == PB_MEM_PHONE ? 0 : memory == PB_MEM_SIM ? 1 : ui_word(PB_WORD_SIM_DEFAULT) & 0xFF;
  pb_raise(kEventRefresh, 1, mark);
}

// The refresh and the emptied number happen for every status, even one that shows no note, so a
// caller needing the number must copy it first. A status that leaves text at 0 is silent. The kind
// argument is not the note's kind: it only picks between two texts for an empty dialled list.
void pb_status_note(std::uint8_t kind, std::uint8_t status, std::uint8_t memory) {
  pb_post_refresh();
  g_current.number[0] = 0;
  std::uint8_t note_kind = PB_NOTE_PLAIN;
  std::uint16_t text = 0;
  switch (status) {
    case PB_OUT_OF_RANGE: text = sim_ready() ? 1253 : (fdn_mode() ? 582 : 1281); break;
    case 4:
      note_kind = PB_NOTE_ERROR;
      text = 1107;
      break;
    case PB_UNAVAILABLE:
    case PB_ALL_UNAVAILABLE: text = 1113; break;
    case PB_NONE_USED:
      switch (memory) {
        case PB_MEM_DIALLED:
          note_kind = PB_NOTE_LIST;
          text = kind == 4 ? 1256 : 1266;
          break;
        case PB_MEM_RECEIVED:
          note_kind = PB_NOTE_LIST;
          text = 1269;
          break;
        case PB_MEM_MISSED:
          note_kind = PB_NOTE_LIST;
          text = 1267;
          break;
        default: text = 1248; break;
      }
      break;
    case PB_ENTRY_EMPTY:
      if (memory == PB_MEM_SIM) {
        text = 1248;
      } else if (memory == PB_MEM_DIALLED) {
        note_kind = PB_NOTE_INFO;
        text = 1266;
      } else {
        note_kind = PB_NOTE_ERROR;
        text = 1253;
      }
      break;
    case 9:
      note_kind = PB_NOTE_ERROR;
      text = 1257;
      break;
    case PB_SIM_NOT_READY:
      if (ui_word(PB_WORD_FDN_SECOND) == 1)
        text = ui_word(PB_WORD_FDN_ONLY) != 0 ? 1248 : 582;
      else
        text = 1281;
      break;
    case PB_ORDER_NOT_READY:
      // While the name list is paging, text stays 0 and no note appears.
      if (!pb_namelist_paging()) text = 1248;
      break;
    case PB_NO_MATCH: text = 1262; break;
    default: break;
  }
  if (text != 0) pb_note(note_kind, text);
}

void pb_status_note_current(std::uint8_t status) { pb_status_note(0, status, g_current.memory); }

// Unlike pb_status_note, this leaves the current entry and the search state alone, so the user's
// input is still there to be edited again.
void pb_write_error_note(std::uint8_t status, std::uint8_t memory) {
  switch (status) {
    case PB_OUT_OF_RANGE: pb_note(PB_NOTE_PLAIN, 1253); break;
    case PB_SIM_NOT_READY:
    case 12: pb_note(PB_NOTE_PLAIN, 1281); break;
    // The limit shown depends on the characters of the refused name, so the current entry must
    // still hold that name. The field size is the SIM's or the fixed-dialling list's own length,
    // and PB_NAME_FIELD for other memories.
    case PB_NAME_TOO_LONG: {
      std::size_t bytes = PB_NAME_FIELD;
      if (memory == PB_MEM_SIM) bytes = pb_sim_name_length();
      if (memory == PB_MEM_FDN) bytes = pb_fdn_name_length();
      pb_note_number(PB_NOTE_PLAIN, 1263, chars_that_fit(bytes, g_current.name));
      break;
    }
    case PB_BAD_NUMBER: pb_note(PB_NOTE_PLAIN, 1282); break;
    case PB_SIM_FAILED_105: pb_raise(kEventSimFailed, 1, 105); break;
    case PB_SIM_FAILED_106: pb_note(PB_NOTE_PLAIN, 1277); break;
    case PB_SIM_TOO_LONG: pb_note_number(PB_NOTE_PLAIN, 1273, 20); break;
    default: break;
  }
}

void pb_missed_count_note(std::uint8_t count) {
  if (count == 0) {
    pb_raise(kEventSoftnoteClear, 2, kSoftnoteMissed, 4);
    return;
  }
  if (count == 1)
    pb_raise(kEventSoftnoteSet, 2, kSoftnoteMissed, reinterpret_cast<std::uintptr_t>(text_ref(1126)));
  else
    pb_raise(kEventSoftnoteSet, 2, kSoftnoteMissed,
             reinterpret_cast<std::uintptr_t>(text_format(text_ref(559), {static_cast<std::uint32_t>(count)})));
  ui_word(PB_WORD_MISSED_NOTE) = 1;
}

void pb_memory_status_show(std::uint8_t memory) {
  // Both counts are read before either note goes up. Exactly one has its own text; zero takes the
  // numbered one.
  const std::uint16_t empty = pb_count_empty(memory), used = pb_count_used(memory);
  if (empty == 1)
    pb_note(PB_NOTE_INFO, 1251);
  else
    pb_note_number(PB_NOTE_INFO, 1252, empty);
  if (used == 1)
    pb_note(PB_NOTE_INFO, 1254);
  else
    pb_note_number(PB_NOTE_INFO, 1255, used);
}

// Returns 1 for an acceptable entry, 3 for a name that does not fit, 4 for a number that is too
// long and 2 for a misplaced character. The first failure wins, in the order name, length,
// characters. A blank name passes whatever the fit test says, and an empty number gives 1.
std::uint8_t pb_own_number_check(const char* number, const Ucs2Char* name) {
  if (!sim_alpha_fits(pb_own_number_name_length(), name, nullptr, nullptr) && !pb_name_blank(name)) return 3;
  constexpr std::size_t sim_number = 20;  // ten BCD bytes of dialling digits
  // 19 characters pass and 20 give 4; a leading '+' counts as one of them.
  if (std::strlen(number) > sim_number - 1) return 4;
  for (const char* p = number; *p != 0; ++p)
    if (*p == 'w' || (*p == '+' && p != number)) return 2;
  return 1;
}

// A null pointer and an empty name both count as blank.
bool pb_name_blank(const Ucs2Char* name) {
  for (const Ucs2Char* p = name; p != nullptr && *p != 0; ++p)
    if (*p != ' ') return false;
  return true;
}

// Works in place, which is possible because out never overtakes in. Leading blanks are dropped and
// inner runs shrink to one: "  Ann  Lee " becomes "Ann Lee", and a name of blanks only becomes
// empty.
void pb_name_trim(Ucs2Char* name) {
  std::size_t out = 0;
  bool blank = true;  // the last character written was a blank (or nothing yet)
  for (std::size_t in = 0; name[in] != 0; ++in) {
    if (name[in] == ' ') {
      if (!blank) name[out++] = ' ';
      blank = true;
    } else {
      name[out++] = name[in];
      blank = false;
    }
  }
  // The loop can leave one blank at the end, never more, so a single step back is enough.
  if (out > 0 && name[out - 1] == ' ') --out;
  name[out] = 0;
}

void pb_sim_tones_reset() {
  ui_word(PB_WORD_TONE) = PB_TONE_NONE;
  // The tone word is reset in either case, but the stored tones are cleared only when the SIM is
  // not a known one.
  if (pb_entry_sim_is_known()) return;
  pb_tones_clear(2);
}

bool pb_missed_pending() { return pb_missed_new_count() != 0; }

std::uint16_t pb_name_editor_length(std::uint8_t memory) {
  if (memory == PB_MEM_SIM) return std::min<std::uint16_t>(pb_sim_name_length(), PB_NAME_FIELD);
  if (memory == PB_MEM_FDN) return std::min<std::uint16_t>(pb_fdn_name_length(), PB_NAME_FIELD);
  return PB_NAME_FIELD;
}

void pb_name_editor_open(Ucs2Char* name, std::uint16_t max_chars) {
  // The name editor and the number query replace each other: each opener first closes the other
  // kind.
  query_close();
  EditorDescriptor& d = g_name_editor;
  d = {};
  d.max_length = std::min<std::uint16_t>(max_chars, PB_NAME_FIELD);
  d.window = WIN_QUERY_NAME;
  d.accept_event = 840;
  d.flags10 = EDITOR_F10_SIM_NAME;
  d.softkeys_empty = 74;
  // Cuts a longer name to the limit before editing starts, so the buffer needs max_length + 1
  // characters.
  name[d.max_length] = 0;
  // The keys' rules type letters into a name only in the name mode (812's word).
  ui_word(PB_WORD_ORDER_MODE) = 1;
  editor_open_ex(name, &d, EDITOR_EVENT_COMPLETE);
}

void pb_number_query_open(char* number, std::uint16_t max_chars, const std::uint8_t* prompt) {
  if (editor_is_open()) editor_close(0);
  // Digits, not multi-tap letters, in the number mode (813's word).
  ui_word(PB_WORD_ORDER_MODE) = 0;
  QueryDescriptor& q = g_number_query;
  // Starting from an empty descriptor keeps the prompt and its flag from an earlier query out of
  // one opened without a prompt.
  q = {};
  q.max_length = std::min<std::uint16_t>(max_chars, PB_NUMBER_MAX);
  q.window = WIN_QUERY_NUMBER;
  q.accept_event = 840;
  // Closed, the number's window goes too: it would stay over the screens that follow.
  q.flags7 = QUERY_F7_CLOSE_WINDOW;
  q.flags6 = QUERY_F6_PHONE_NUMBER;
  q.softkeys_empty = 74;
  if (prompt != nullptr) {
    q.prompt = prompt;
    q.flags8 = QUERY_F8_VIEW_PROMPT;
  }
  number[q.max_length] = 0;
  query_open_ex(reinterpret_cast<std::uint8_t*>(number), &q, QUERY_EVENT_COMPLETE);
}

bool pb_imsi_operator_a() {
  std::uint8_t imsi[9] = {};
  sim_info_read_imsi(imsi);
  // The first byte counts the digits that follow as text. Five are needed, three for the country
  // and two for the network. The buffer starts zeroed, so if nothing is read into it the answer is
  // false.
  if (imsi[0] < 5) return false;
  const auto* d = reinterpret_cast<const char*>(imsi + 1);
  const bool country = std::strncmp(d, "234", 3) == 0 || std::strncmp(d, "235", 3) == 0;
  // The network code is compared right after the three country digits: "23433" matches, "23410"
  // fails here and "26233" fails on the country.
  const bool network = std::strncmp(d + 3, "33", 2) == 0 || std::strncmp(d + 3, "88", 2) == 0;
  return country && network;
}
