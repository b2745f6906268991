#include "mmi/apps/settings/voice_tags.h"

#include <algorithm>
#include <cstring>

#include "mmi/apps/idle_screen.h"
#include "mmi/framework/input/query_editor.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/notes/note.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_defs.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/text_id.h"
#include "platform/pmm/ee_var.h"

namespace {

constexpr std::uint16_t kEventNote = 550;
constexpr std::uint8_t kNoteInfo = 2;
constexpr std::uint8_t kNoteListen = 33;
constexpr std::uint8_t kNoteFailed = 36;
constexpr std::uint8_t kNotePlaying = 55;
constexpr int kWordNetworkService = 77;

constexpr std::uint16_t kTextListTitle = 926;
constexpr std::uintptr_t kReasonExit = 3;

VoiceTagHooks g_hooks;
VoiceTagTable g_list_table{};  // application 191's copy

// A phone-heap inline text reference of a UCS-2 text; null when the heap refuses.
std::uint8_t* inline_copy(const Ucs2Char* text, std::size_t length) {
  auto* p = static_cast<std::uint8_t*>(os_mem_alloc(2 * length + 4));
  if (p == nullptr) return nullptr;
  std::memcpy(p, text, 2 * length);
  p[2 * length] = 0;
  p[2 * length + 1] = 0;
  return text_make_inline(p);
}

std::uint32_t list_softkeys(std::uint8_t mode) {
  switch (mode) {
    case 0: return 133;
    case 2: return 134;
    case 3: return 135;
    case 4: return 136;
    default: return 74;
  }
}

bool any_used(const VoiceTagTable& table) {
  for (std::size_t k = 0; k < VTAG_SLOTS; ++k)
    if (vtag_slot_used(table, k)) return true;
  return false;
}

std::uint16_t list_leave() {
  if (g_hooks.engine_request != nullptr) g_hooks.engine_request(true, 0);
  dyn_list_release(VTAG_LIST);
  return APPL_LEAVE_OK;
}

void note(std::uint8_t kind, std::uint16_t text) {
  ui_event_raise(ui_event_word(kEventNote, 2), kind, reinterpret_cast<std::uintptr_t>(text_ref(text)));
}

void engine(std::uint8_t x) {
  if (g_hooks.engine_request != nullptr) g_hooks.engine_request(false, x);
}
void engine_stop() {
  if (g_hooks.engine_request != nullptr) g_hooks.engine_request(true, 0);
}

}  // namespace

bool vtag_slot_used(const VoiceTagTable& table, std::size_t slot) {
  const std::uint8_t memory = table[vtag_ref_at(slot)];
  return memory == VTAG_MEMORY_PHONE || memory == VTAG_MEMORY_SIM;
}

std::size_t vtag_slot_find(const VoiceTagTable& table, std::uint8_t memory, std::uint8_t location) {
  for (std::size_t k = 0; k < VTAG_SLOTS; ++k)
    if (vtag_slot_used(table, k) && table[vtag_ref_at(k)] == memory && table[vtag_ref_at(k) + 1] == location) return k;
  return VTAG_SLOTS;
}

bool vtag_exists(const VoiceTagTable& table, std::uint8_t memory, std::uint8_t location) {
  return vtag_slot_find(table, memory, location) < VTAG_SLOTS;
}

std::size_t vtag_free_slot(const VoiceTagTable& table) {
  for (std::size_t k = 0; k < VTAG_SLOTS; ++k)
    if (!vtag_slot_used(table, k)) return k;
  return VTAG_SLOTS;
}

void vtag_ref_clear(VoiceTagTable* table, std::size_t slot) {
  if (slot >= VTAG_SLOTS) return;
  (*table)[vtag_ref_at(slot)] = 0;
  (*table)[vtag_ref_at(slot) + 1] = 0;
}

VoiceTagTable vtag_table_read() {
  VoiceTagTable table{};
  if (!ee_var_read(table.data(), table.size(), VTAG_VAR)) table.fill(0);
  return table;
}

bool vtag_table_write(const VoiceTagTable& table) { return ee_var_write(table.data(), table.size(), VTAG_VAR); }

bool vtag_any() {
  const VoiceTagTable table = vtag_table_read();
  for (std::size_t k = 0; k < VTAG_SLOTS; ++k)
    if (vtag_slot_used(table, k)) return true;
  return false;
}

void voice_tag_hooks_set(const VoiceTagHooks& hooks) { g_hooks = hooks; }

void dyn_list_release(std::uint8_t list) {
  const DynMenuHeader* h = menu_dyn_header(list);
  if (h == nullptr) return;
  for (std::uint8_t n = h->count; n >= 1; --n) {
    DynMenuItem* item = menu_dyn_item_get(list, n);
    if (item != nullptr) os_mem_free(const_cast<std::uint8_t*>(item->data));
    menu_dyn_item_remove(list, n);
  }
  menu_dyn_delete(list);
}

void vtag_list_build(const VoiceTagTable& table, std::uint8_t mode) {
  if (const DynMenuHeader* h = menu_dyn_header(VTAG_LIST)) {
    for (std::uint8_t n = h->count; n >= 1; --n) {
      DynMenuItem* item = menu_dyn_item_get(VTAG_LIST, n);
      if (item != nullptr) os_mem_free(const_cast<std::uint8_t*>(item->data));
      menu_dyn_item_remove(VTAG_LIST, n);
    }
  }
  if (g_hooks.entry_read == nullptr) return;
  for (std::size_t k = 0; k < VTAG_SLOTS; ++k) {
    if (!vtag_slot_used(table, k)) continue;
    std::array<char, VTAG_NUMBER_CHARS> number{};
    std::array<Ucs2Char, VTAG_NAME_CHARS> name{};
    if (!g_hooks.entry_read(table[vtag_ref_at(k)], table[vtag_ref_at(k) + 1], number.data(), name.data())) continue;
    number.back() = 0;
    name.back() = 0;
    std::uint8_t* text = nullptr;
    if (name[0] != 0) {
      text = inline_copy(name.data(), ucs2_strlen(name.data()));
    } else {
      std::array<Ucs2Char, VTAG_NUMBER_CHARS> wide{};
      std::size_t n = 0;
      for (; number[n] != 0; ++n) wide[n] = static_cast<std::uint8_t>(number[n]);
      text = inline_copy(wide.data(), n);
    }
    if (text == nullptr) continue;
    DynMenuItem item{};
    item.data = text;
    item.value = k;
    item.icon = MENU_NO_ICON;
    item.event = VTAG_EVENT_ITEM;
    item.softkeys = list_softkeys(mode);
    if (!menu_dyn_item_add(VTAG_LIST, 0, item)) os_mem_free(text);
  }
}

void vtag_sim_check() {
  std::array<std::uint8_t, VTAG_FINGERPRINT_BYTES> fingerprint{};
  if (g_hooks.sim_fingerprint == nullptr || !g_hooks.sim_fingerprint(fingerprint.data())) return;
  VoiceTagTable table = vtag_table_read();
  if (std::equal(fingerprint.begin(), fingerprint.end(), table.begin())) return;
  std::copy(fingerprint.begin(), fingerprint.end(), table.begin());
  for (std::size_t k = 0; k < VTAG_SLOTS; ++k)
    if (table[vtag_ref_at(k)] == VTAG_MEMORY_SIM) {
      vtag_ref_clear(&table, k);
      engine(static_cast<std::uint8_t>(k + 1));
    }
  vtag_table_write(table);
}

namespace {

constexpr std::uint8_t kNoteError = 0;
constexpr std::uint16_t kTextPlayingName = 1659, kTextNotRecognisedTone = 1665, kTextNotRecognised = 1666,
                        kTextTryAgain = 1667, kTextNoNumber = 1107, kTextUnreadable = 1281;
constexpr std::uint32_t kSoftkeysAgain = 128;
constexpr int kWordRecogniseTone = 135, kWordDialOrigin = 69, kWordNameKnown = 92;
constexpr std::uint16_t kEventTone = 400, kToneNotRecognised = 40, kToneVolume = 241;

struct VoiceDial {
  std::uint8_t tag = 0;  // the recognised tag, 1 to 8
  bool asking = false;
  QueryDescriptor ask{};
  std::array<std::uint8_t, 4> ask_text{};
};
VoiceDial g_dial;

// The engine's record: its tag number and status; the record is freed here.
struct EngineResult {
  std::uint8_t tag = 0;
  std::uint8_t status = 0xFF;  // no record: a failure
};
EngineResult engine_result(std::uintptr_t argument) {
  EngineResult r;
  auto* record = reinterpret_cast<std::uint8_t*>(argument);
  if (record == nullptr) return r;
  r.tag = record[1];
  r.status = record[2];
  os_mem_free(record);
  return r;
}

void question(std::uint16_t text) {
  g_dial.asking = true;
  QueryDescriptor& q = g_dial.ask;
  q = {};
  q.window = WIN_CONFIRMATION_QUERY;
  q.flags7 = QUERY_F7_EMPTY_ON_OPEN | QUERY_F7_CLOSE_WINDOW;
  q.flags8 = QUERY_F8_VIEW_PROMPT;
  q.softkeys_empty = kSoftkeysAgain;
  q.prompt = text_ref(text);
  q.prompt_window = WIN_CONFIRMATION_QUERY_PROMPT;
  g_dial.ask_text.fill(0);
  query_open_ex(g_dial.ask_text.data(), &q, QUERY_EVENT_COMPLETE);
}

void question_close() {
  if (!g_dial.asking) return;
  g_dial.asking = false;
  query_close();
}

std::uint16_t failed() {
  note(kNoteFailed, VTAG_TEXT_FAILED);
  return APPL_BACK;
}

std::uint16_t recognised(const EngineResult& r) {
  note_remove(kNoteListen);
  switch (r.status) {
    case 0:
      if (r.tag < 1 || r.tag > VTAG_SLOTS) return failed();
      g_dial.tag = r.tag;
      note(kNotePlaying, kTextPlayingName);
      engine(r.tag);
      return UI_EVENT_NONE;
    case 9:
    case 17:
      if (ui_word(kWordRecogniseTone) == 1) {
        note(kNoteFailed, kTextNotRecognisedTone);
        ui_event_raise(ui_event_word(kEventTone, 2), kToneNotRecognised, kToneVolume);
        return APPL_BACK;
      }
      question(kTextNotRecognised);
      return UI_EVENT_NONE;
    case 10:
      return failed();
    default:
      question(kTextTryAgain);
      return UI_EVENT_NONE;
  }
}

// The entry behind the recognised tag is dialled: its number typed as in idle, its name known.
std::uint16_t played(const EngineResult& r) {
  note_remove(kNotePlaying);
  if (r.status != 0 || g_dial.tag < 1 || g_dial.tag > VTAG_SLOTS) return failed();
  const VoiceTagTable table = vtag_table_read();
  const std::size_t at = vtag_ref_at(g_dial.tag - 1u);
  char number[VTAG_NUMBER_CHARS] = {};
  Ucs2Char name[VTAG_NAME_CHARS] = {};
  if (!vtag_slot_used(table, g_dial.tag - 1u) || g_hooks.entry_read == nullptr ||
      !g_hooks.entry_read(table[at], table[at + 1], number, name)) {
    note(kNoteInfo, kTextUnreadable);
    return APPL_CLOSE_BACKSTEP;
  }
  number[VTAG_NUMBER_CHARS - 1] = '\0';
  if (number[0] == '\0') {
    note(kNoteError, kTextNoNumber);
    return APPL_LEAVE_OK;
  }
  idle_digits.fill(0);
  std::strncpy(reinterpret_cast<char*>(idle_digits.data()), number, IDLE_DIGITS_MAX);
  // The name as 8-bit text, cut to the buffer; a character beyond 8 bits shows as '?'.
  idle_digits_alt.fill(0);
  for (std::size_t i = 0; i < IDLE_DIGITS_MAX && i + 1 < VTAG_NAME_CHARS && name[i] != 0; ++i)
    idle_digits_alt[i] = name[i] < 0x100 ? static_cast<std::uint8_t>(name[i]) : '?';
  if (g_hooks.dial_number_set != nullptr) g_hooks.dial_number_set(reinterpret_cast<const char*>(idle_digits.data()));
  ui_word(kWordDialOrigin) = 3;
  ui_word(kWordNameKnown) = 1;
  ui_event_raise(ui_event_word(VTAG_EVENT_DIAL, 0));
  return APPL_CLOSE_BACKSTEP;
}

}  // namespace

std::uint16_t voice_dial_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      if (ui_word(kWordNetworkService) == 0) {
        note(kNoteFailed, VTAG_TEXT_NO_SERVICE);
        return APPL_CLOSE_BACKSTEP;
      }
      vtag_sim_check();
      if (!vtag_any()) {
        note(kNoteInfo, VTAG_TEXT_NO_TAGS);
        return APPL_CLOSE_BACKSTEP;
      }
      g_dial = VoiceDial{};
      note(kNoteListen, VTAG_TEXT_LISTEN);
      engine(0);
      return APPL_HANDLED;
    case VTAG_EVENT_AGAIN:
      question_close();
      note(kNoteListen, VTAG_TEXT_LISTEN);
      engine(0);
      return UI_EVENT_NONE;
    case VTAG_EVENT_RECOGNISED:
      return recognised(engine_result(UiEventArgs.arg[0]));
    case VTAG_EVENT_PLAYED:
      return played(engine_result(UiEventArgs.arg[0]));
    case 6845: {
      const std::uint8_t value = static_cast<std::uint8_t>(UiEventArgs.arg[0]);
      if (value == 0) return UI_EVENT_NONE;
      note(kNoteFailed, value == 11 ? VTAG_TEXT_FAILED : VTAG_TEXT_NO_SERVICE);
      return APPL_BACK;
    }
    case APPL_LEAVE_REQ:
      engine_stop();
      question_close();
      note_remove(kNoteListen);
      note_remove(kNotePlaying);
      return APPL_LEAVE_OK;
    case APPL_CONSUMED:
      return APPL_LEAVE_OK;
    case 5000:
      engine_stop();
      note_remove(kNoteListen);
      note_remove(kNotePlaying);
      return code;
    default:
      return code;
  }
}

std::uint16_t voice_tag_list_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      vtag_sim_check();
      g_list_table = vtag_table_read();
      if (!any_used(g_list_table)) {
        note(kNoteInfo, VTAG_TEXT_NO_TAGS);
        return APPL_CLOSE_BACKSTEP;
      }
      if (!menu_dyn_create(VTAG_LIST, 224, 5, 1, text_ref(kTextListTitle))) return APPL_CLOSE_BACKSTEP;
      vtag_list_build(g_list_table, 0);
      menu_dyn_open(VTAG_LIST, 1);
      return APPL_HANDLED;
    case VTAG_EVENT_ITEM: {
      const std::size_t slot = UiEventArgs.arg[0];
      if (slot >= VTAG_SLOTS) return UI_EVENT_NONE;
      ui_event_raise(ui_event_word(APPL_START, 3), APPL_VOICE_TAG, g_list_table[vtag_ref_at(slot)],
                     g_list_table[vtag_ref_at(slot) + 1]);
      return UI_EVENT_NONE;
    }
    case APPL_RESUME:
      if (UiEventArgs.arg[0] != kReasonExit) {
        g_list_table = vtag_table_read();
        if (any_used(g_list_table)) {
          vtag_list_build(g_list_table, 0);
          menu_activate();
          return APPL_HANDLED;
        }
      }
      return list_leave();
    case APPL_LEAVE_REQ:
      return list_leave();
    default:
      return code;
  }
}

void voice_tags_install() {
  appl_handler_set(APPL_VOICE_DIAL, voice_dial_handler);
  appl_handler_set(APPL_VOICE_TAG_LIST, voice_tag_list_handler);
}
