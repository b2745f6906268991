#include "mmi/apps/settings/voice_tags.h"

#include <algorithm>
#include <cstring>

#include "mmi/framework/notes/note.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "platform/lib/text_id.h"
#include "platform/pmm/ee_var.h"

namespace {

constexpr std::uint16_t kEventNote = 550;
constexpr std::uint8_t kNoteInfo = 2;
constexpr std::uint8_t kNoteListen = 33;
constexpr std::uint8_t kNoteFailed = 36;
constexpr std::uint8_t kNotePlaying = 55;
constexpr int kWordNetworkService = 77;

VoiceTagHooks g_hooks;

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

void voice_tags_install() { appl_handler_set(APPL_VOICE_DIAL, voice_dial_handler); }
