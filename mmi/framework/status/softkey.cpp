// The current softkey set, presses, the note override and the run-time labels. UI task.
#include "mmi/framework/status/softkey.h"

#include <cstring>

#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_manager.h"

SoftkeyState Softkeys;

namespace {

constexpr int kUiWordNoteSoftkeys = 61;  // 3: notes keep the application's softkeys
constexpr std::uint16_t kNoteSoftkeysKept = 3;
constexpr std::uint8_t kInlineMark[2] = {4, 0xFF};

SoftkeyNoteHooks g_notes;

std::uint16_t note_state() { return g_notes.note_state ? g_notes.note_state() : 0; }
std::uint8_t note_softkeys() { return g_notes.note_softkeys ? g_notes.note_softkeys() : 0; }

void label_write(const SoftkeyHalf& half, const Ucs2Char* text, std::uint32_t value) {
  // A writable half's cell and label buffer share their index.
  const auto index = static_cast<std::size_t>(half.cell - SoftkeyRunTime.cell.data());
  std::uint8_t* buffer = SoftkeyRunTime.label[index].data();
  std::memset(buffer, 0, SOFTKEY_LABEL_BYTES);
  std::memcpy(buffer, kInlineMark, sizeof kInlineMark);
  std::size_t n = 0;
  while (n < SOFTKEY_LABEL_CHARS && text[n] != 0) ++n;
  std::memcpy(buffer + sizeof kInlineMark, text, n * sizeof(Ucs2Char));
  *half.cell = value;
}

}  // namespace

void softkey_note_hooks_set(const SoftkeyNoteHooks& hooks) { g_notes = hooks; }

std::uint8_t softkey_set_show(std::uint8_t n) {
  if (n == 0 || n >= SOFTKEY_SETS) return n;
  if (Softkeys.note_override) {
    Softkeys.remembered = n;
    return n;
  }
  Softkeys.current = n;
  const SoftkeySet& set = SoftkeySetTable[n];
  win_show(WIN_SOFTKEY_A, set.half[SOFTKEY_LEFT].label);
  win_show(WIN_SOFTKEY_B, set.half[SOFTKEY_RIGHT].label);
  return n;
}

void softkey_press(std::uint8_t half) {
  if (half > SOFTKEY_RIGHT) return;
  const SoftkeyHalf& h = SoftkeySetTable[Softkeys.current].half[half];
  const std::uintptr_t argument = h.cell ? reinterpret_cast<std::uintptr_t>(h.cell) : h.argument;
  ui_event_raise(ui_event_word(h.event, 1), argument);
  if (h.event == SOFTKEY_EVENT_CHOOSE) ui_event_raise(ui_event_word(SOFTKEY_EVENT_CHOSEN, 0));
  if (h.flag == 1) ui_event_raise(ui_event_word(SOFTKEY_EVENT_FLAGGED, 0));
}

std::uint8_t softkey_current_get() { return Softkeys.current; }

bool softkey_labels_set(std::uint8_t set, const Ucs2Char* left, std::uint32_t left_value, const Ucs2Char* right,
                        std::uint32_t right_value) {
  if (set < SOFTKEY_RUNTIME_FIRST || set > SOFTKEY_RUNTIME_LAST) return false;
  const SoftkeySet& s = SoftkeySetTable[set];
  if (left != nullptr && s.half[SOFTKEY_LEFT].cell != nullptr) label_write(s.half[SOFTKEY_LEFT], left, left_value);
  if (right != nullptr && s.half[SOFTKEY_RIGHT].cell != nullptr)
    label_write(s.half[SOFTKEY_RIGHT], right, right_value);
  return true;
}

void softkey_note_override() {
  if (note_state() != 0 && ui_word(kUiWordNoteSoftkeys) != kNoteSoftkeysKept) {
    const std::uint8_t s = note_softkeys();
    if (s == Softkeys.current) return;
    if (!Softkeys.note_override) Softkeys.remembered = Softkeys.current;
    Softkeys.note_override = false;
    softkey_set_show(s);
    Softkeys.note_override = true;
    return;
  }
  Softkeys.note_override = false;
  if (Softkeys.remembered != 0) {
    softkey_set_show(Softkeys.remembered);
    Softkeys.remembered = 0;
  }
}

void softkey_reset() {
  Softkeys = {};
  SoftkeyRunTime = {};
}

void softkey_services_install(UiServices& services) {
  services.softkey_set_show = [](std::uint8_t set) { softkey_set_show(set); };
  services.softkey_current_get = softkey_current_get;
  services.softkey_note_override = softkey_note_override;
}
