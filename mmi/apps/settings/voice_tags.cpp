#include "mmi/apps/settings/voice_tags.h"

#include <algorithm>
#include <cstring>

#include "mmi/framework/menu/menu.h"
#include "mmi/framework/notes/note.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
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
      note(kNoteListen, VTAG_TEXT_LISTEN);
      engine(0);
      return APPL_HANDLED;
    case 6836:
      note(kNoteListen, VTAG_TEXT_LISTEN);
      engine(0);
      return UI_EVENT_NONE;
    case 6845: {
      const std::uint8_t value = static_cast<std::uint8_t>(UiEventArgs.arg[0]);
      if (value == 0) return UI_EVENT_NONE;
      note(kNoteFailed, value == 11 ? VTAG_TEXT_FAILED : VTAG_TEXT_NO_SERVICE);
      return APPL_BACK;
    }
    case APPL_LEAVE_REQ:
      engine_stop();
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
