#include "mmi/apps/location_recall.h"

#include <cstring>

#include "mmi/apps/idle_screen.h"
#include "mmi/framework/notes/softnote.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "platform/lib/text_id.h"

namespace {

constexpr std::uint8_t kModeRecall = 10;
constexpr std::uint8_t kMemoryList = 4;
constexpr std::uint16_t kEventNote = 550;
constexpr std::uint16_t kEventMemoryMark = 630;
constexpr std::uint16_t kEventTimerStart = 7002;
constexpr std::uint16_t kEventTimedOut = 1010;
constexpr std::uint16_t kEventLeaveQuietly = 811;
constexpr std::uint16_t kTimer = 50;  // expires as 1435
constexpr std::uint16_t kShowTicks = 41, kShowTicksList = 83;
constexpr std::uint8_t kNoteInfo = 0;
constexpr std::uint8_t kNoteStatus = 30;
constexpr std::uint16_t kTextEmpty = 1113;
constexpr int kWordLetterMode = 73;
constexpr int kWordNoRecall = 96;
constexpr std::uint8_t kKeyUp = 16, kKeyDown = 17;

// The phonebook is not there yet: every location is empty.
std::uint8_t stand_in_location_read(PbLocationRecord*) { return PB_EMPTY; }
bool stand_in_speed_dial(std::uint8_t, std::uint8_t*, std::uint16_t*) { return false; }
std::uint8_t stand_in_entry_read(std::uint8_t, std::uint16_t, PbLocationRecord*) { return PB_EMPTY; }
const void* stand_in_label() { return nullptr; }
void stand_in_status_note(std::uint8_t, PbLocationRecord* record) {
  record->number[0] = 0;
  ui_event_raise(ui_event_word(kEventNote, 2), kNoteStatus, reinterpret_cast<std::uintptr_t>(text_ref(kTextEmpty)));
}

LocationRecallHooks g_hooks;
PbLocationRecord g_record;

void raise(std::uint16_t code, unsigned count = 0, std::uintptr_t a = 0, std::uintptr_t b = 0) {
  ui_event_raise(ui_event_word(code, count), a, b);
}

void note(const void* text) { raise(kEventNote, 2, kNoteInfo, reinterpret_cast<std::uintptr_t>(text)); }

// The location the digits give, up to a "#"; 0 for none.
unsigned location_of(const std::uint8_t* d) {
  unsigned n = 0;
  std::size_t i = 0;
  for (; d[i] >= '0' && d[i] <= '9' && i < IDLE_DIGITS_MAX; ++i) n = n * 10 + (d[i] - '0');
  return i == 0 ? 0 : n;
}

std::uint8_t read_entry(const std::uint8_t* digits) {
  g_record = PbLocationRecord{};
  g_record.mode = kModeRecall;
  g_record.digits = digits;
  const unsigned n = location_of(digits);
  if (n >= 2 && n <= 9) {
    std::uint8_t memory = 0;
    std::uint16_t location = 0;
    if (!g_hooks.speed_dial_get(static_cast<std::uint8_t>(n), &memory, &location)) return PB_EMPTY;
    return g_hooks.pb_entry_read(memory, location, &g_record);
  }
  return g_hooks.pb_location_read(&g_record);
}

void number_show() {
  const auto* number = g_record.number.data();
  const std::size_t n = std::min(std::strlen(reinterpret_cast<const char*>(number)), IDLE_DIGITS_MAX);
  if (ui_word(kWordLetterMode) != 0) {
    if (g_record.memory == 2 || g_record.memory == 3) raise(kEventMemoryMark, 1, 1);
    std::memcpy(idle_digits_alt.data(), number, n);
    idle_digits_alt[n] = 0;
    idle_digits_alt_show();
  } else {
    std::memcpy(idle_digits.data(), number, n);
    idle_digits[n] = 0;
    idle_digits_show();
  }
}

std::uint16_t enter() {
  if (ui_word(kWordNoRecall) == 1) {
    note(g_hooks.location_label());
    return APPL_CLOSE_BACKSTEP;
  }
  const std::uint8_t* digits = idle_digits.data();
  if (digits[0] == '#' || digits[0] == '*' || digits[0] == '+' || location_of(digits) == 0) return APPL_LEAVE_OK;
  const std::uint8_t status = read_entry(digits);
  if (status != PB_FOUND) {
    g_hooks.pb_status_note(status, &g_record);
    return APPL_LEAVE_OK;
  }
  if (g_record.number[0] == 0) {
    note(g_hooks.location_label());
    return APPL_LEAVE_OK;
  }
  number_show();
  (void)g_hooks.location_label();  // the label goes with the number
  const bool list = g_record.memory == kMemoryList && g_record.flag == 0;
  raise(kEventTimerStart, 2, kTimer, list ? kShowTicksList : kShowTicks);
  return APPL_HANDLED;
}

}  // namespace

void location_recall_hooks_set(const LocationRecallHooks& hooks) {
  g_hooks = hooks;
  if (g_hooks.pb_location_read == nullptr) g_hooks.pb_location_read = stand_in_location_read;
  if (g_hooks.speed_dial_get == nullptr) g_hooks.speed_dial_get = stand_in_speed_dial;
  if (g_hooks.pb_entry_read == nullptr) g_hooks.pb_entry_read = stand_in_entry_read;
  if (g_hooks.location_label == nullptr) g_hooks.location_label = stand_in_label;
  if (g_hooks.pb_status_note == nullptr) g_hooks.pb_status_note = stand_in_status_note;
}

std::uint16_t location_recall_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      return enter();
    case APPL_LEAVE_REQ:
      return APPL_LEAVE_OK;
    case 1435:
      raise(kEventTimedOut);
      return APPL_LEAVE_OK;
    case UI_KEY_DOWN: {
      const std::uint8_t key = static_cast<std::uint8_t>(UiEventArgs.arg[0]);
      raise(APPL_LEAVE_REQ);
      if (key == kKeyUp || key == kKeyDown) raise(UI_KEY_DOWN, 1, key);
      return UI_EVENT_NONE;
    }
    case 810:
      raise(kEventLeaveQuietly);
      return APPL_LEAVE_OK;
    case 840:
    case 850:
    case 860:
    case 3212:
      // Leave, and let the event reach the screen underneath.
      raise(APPL_LEAVE_REQ);
      ui_event_raise(ui_event_word(code, UiEventArgs.count), UiEventArgs.arg[0], UiEventArgs.arg[1], UiEventArgs.arg[2]);
      return UI_EVENT_NONE;
    default:
      return code;
  }
}

void location_recall_install() {
  // Reads the phonebook filled in before stay; the others answer "empty".
  location_recall_hooks_set(g_hooks);
  appl_handler_set(APPL_LOCATION_RECALL, location_recall_handler);
  softnote_hooks_set({[] { return static_cast<const std::uint8_t*>(idle_digits.data()); }});
}
