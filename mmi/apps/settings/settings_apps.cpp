#include "mmi/apps/settings/settings_apps.h"

#include <array>

#include "mmi/apps/phonebook/pb_apps.h"
#include "mmi/apps/phonebook/pb_store.h"
#include "mmi/apps/settings/settings_defaults.h"
#include "mmi/framework/input/query_editor.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/notes/note.h"
#include "mmi/framework/notes/softi.h"
#include "mmi/framework/rules/router.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_services.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_defs.h"
#include "platform/lib/text_id.h"

namespace {

SettingsAppHooks g_hooks;
constexpr std::uint16_t kEventNote = 550;
constexpr std::uint8_t kNoteDone = 3;
constexpr std::uint16_t kTextRestored = 1053;
constexpr std::uint16_t kTextListsCleared = 458;
constexpr int kWordMemory = 14;
constexpr int kWordList = 63;  // the list the application was started for
constexpr std::uintptr_t kReasonAccepted = 1;

void raise(std::uint16_t code, unsigned count = 0, std::uintptr_t a = 0, std::uintptr_t b = 0) {
  ui_event_raise(ui_event_word(code, count), a, b);
}
void note(std::uint8_t kind, std::uint16_t text) {
  raise(kEventNote, 2, kind, reinterpret_cast<std::uintptr_t>(text_ref(text)));
}
template <typename F, typename... A>
void call(F f, A... a) {
  if (f != nullptr) f(a...);
}

// The confirmation beep: the tone latch set to tone 0 at full volume, then tone 0 played.
void confirm_tone() {
  raise(7001, 2, 0, 255);
  router_call("tone_play", 0, 2, 0);
}

void factory_restore_accepted() {
  const std::uint16_t memory = ui_word(kWordMemory);
  settings_factory_restore(RESTORE_MODE_SETTINGS, RESTORE_UI);
  const SettingsHooks& s = settings_hooks();
  call(s.profiles_factory_reset);
  ui_word(kWordMemory) = memory;
  call(g_hooks.tones_reinit);
  confirm_tone();
  call(g_hooks.network_auto_select);
  call(g_hooks.plmn_softnote_clear);
  raise(2264, 1, 1);
  raise(2103);
  raise(2120, 1, 0);
  for (std::uint8_t n : {7, 5, 4, 3}) softi_clear(n);
  call(s.stopwatch_reset);
  ui_word(124) = 0;
  raise(2681, 1, 0);
  call(g_hooks.alert_setting_refresh);
  if (s.operator_logo_store != nullptr) {
    const std::uint8_t logo[136] = {};
    s.operator_logo_store(logo);
  }
  raise(501);
  note(kNoteDone, kTextRestored);
  raise(1950);
}

// Application 19: the memory chosen, the range being emptied and where the deleting stands.
constexpr int kWordPbView = 126, kWordFdnOn = 127, kWordLeaving = 66;
constexpr std::uint8_t kNoteWarning = 2, kNoteRefused = 30, kNoteError = 0, kNoteProgress = 4, kNoteCleared = 37;
constexpr std::uint16_t kTextFdnOn = 582, kTextEmpty = 1248, kTextConfirm = 473, kTextDeleting = 617,
                        kTextCleared = 1162;
constexpr std::uint16_t kEventSelect = 840, kEventKey = 200, kEventNoteTimeout = 1433, kEventNoteEnded = 5001,
                        kEventNoteEndedB = 5101, kEventLeave = 5046, kEventProgressRemove = 5000;

struct MemoryClear {
  std::uint8_t memory = PB_MEM_PHONE;
  std::uint16_t location = 0, last = 0;
  bool confirming = false, deleting = false, finished = false;
  // Each 692 carries the number of its post: only the latest counts, so a step posted again
  // after a note or a resume never runs beside the one already queued.
  std::uintptr_t step = 0;
  QueryDescriptor ask{};
  std::array<char, 2> ask_text{};
};
MemoryClear g_clear;

void softkeys_show(std::uint8_t set) {
  if (ui_services().softkey_set_show) ui_services().softkey_set_show(set);
}

void step_post() {
  const std::uintptr_t step = ++g_clear.step;
  if (g_hooks.post != nullptr) {
    g_hooks.post(MEMORY_CLEAR_NEXT, step);
    return;
  }
  // A full queue must not strand the deleting half way: the step then runs in this pass.
  if (ui_event_post(ui_event_word(MEMORY_CLEAR_NEXT, 1), step) == 0) raise(MEMORY_CLEAR_NEXT, 1, step);
}

// The progress note and its softkeys back, and the deleting goes on.
void clear_continue() {
  note(kNoteProgress, kTextDeleting);
  softkeys_show(1);
  step_post();
}

void clear_ask() {
  g_clear.confirming = true;
  QueryDescriptor& q = g_clear.ask;
  q = {};
  q.window = WIN_CONFIRMATION_QUERY;
  q.accept_event = kEventSelect;
  q.flags7 = QUERY_F7_EMPTY_ON_OPEN | QUERY_F7_CLOSE_WINDOW;
  q.flags8 = QUERY_F8_VIEW_PROMPT;
  q.softkeys_empty = 74;
  q.prompt = text_ref(kTextConfirm);
  q.prompt_window = WIN_CONFIRMATION_QUERY_PROMPT;
  g_clear.ask_text.fill(0);
  query_open_ex(reinterpret_cast<std::uint8_t*>(g_clear.ask_text.data()), &q, QUERY_EVENT_COMPLETE);
}

// A write that fails takes the progress note away with it; a SIM that is not ready says so,
// the first time and half way alike.
std::uint16_t clear_stopped(std::uint8_t status, bool first) {
  g_clear.deleting = false;
  if (!first) ui_word(kWordPbView) = 0;
  note_remove(kNoteProgress);
  if (status == PB_SIM_NOT_READY) note(kNoteError, kTextFdnOn);
  return first ? APPL_CLOSE : APPL_CLOSE_DONE;
}

std::uint16_t clear_start() {
  confirm_tone();
  softkeys_show(1);
  g_clear.location = pb_first_location(g_clear.memory);
  g_clear.last = pb_last_location(g_clear.memory);
  g_clear.deleting = true;
  const std::uint8_t r = pb_entry_write(g_clear.memory, g_clear.location, "", nullptr);
  if (r != PB_OK) return clear_stopped(r, true);
  // Raised, the note would show after a failed first write had taken it away: it comes with
  // the first success instead, in the same pass.
  note(kNoteProgress, kTextDeleting);
  step_post();
  return UI_EVENT_NONE;
}

std::uint16_t clear_next() {
  if (!g_clear.deleting || UiEventArgs.arg[0] != g_clear.step) return UI_EVENT_NONE;
  if (g_clear.location < g_clear.last) {
    ++g_clear.location;
    const std::uint8_t r = pb_entry_write(g_clear.memory, g_clear.location, "", nullptr);
    if (r != PB_OK) return clear_stopped(r, false);
    if (g_clear.location < g_clear.last) {
      step_post();
      return UI_EVENT_NONE;
    }
  }
  g_clear.deleting = false;
  note_reset();
  note(kNoteCleared, kTextCleared);
  ui_word(kWordPbView) = 0;
  pb_post_refresh();
  g_clear.finished = true;
  return UI_EVENT_NONE;
}

}  // namespace

void settings_app_hooks_set(const SettingsAppHooks& hooks) { g_hooks = hooks; }

std::uint16_t factory_restore_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      raise(APPL_START, 1, APPL_SECURITY_CODE);
      return APPL_HANDLED;
    case APPL_LEAVE_REQ:
      return APPL_LEAVE_OK;
    case APPL_RESUME:
      // Only an accepted security code restores.
      if (UiEventArgs.arg[0] == kReasonAccepted) factory_restore_accepted();
      return APPL_CLOSE;
    default:
      return code;
  }
}

std::uint16_t call_lists_clear_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      confirm_tone();
      call(settings_hooks().pb_lists_clear_all);
      note(kNoteDone, kTextListsCleared);
      return APPL_HANDLED;
    case 905:
      return UiEventArgs.arg[0] == 255 ? APPL_LEAVE_OK : APPL_CLOSE_DONE;
    default:
      return code;
  }
}

std::uint16_t call_list_clear_handler(std::uint16_t code) {
  // The start's argument follows the application's number.
  if (code == APPL_ENTER) ui_word(kWordList) = static_cast<std::uint16_t>(UiEventArgs.arg[1]);
  if (code != APPL_ENTER && code != APPL_RESUME) return code;
  confirm_tone();
  const std::uint16_t list = ui_word(kWordList);
  call(g_hooks.pb_list_clear, static_cast<std::uint8_t>(list));
  if (list == 4) {
    note(kNoteDone, 971);
  } else if (list == 5) {
    note(kNoteDone, 1214);
  } else if (list == 6) {
    call(g_hooks.pb_missed_seen);
    note(kNoteDone, 1057);
  }
  return APPL_CLOSE;
}

std::uint16_t memory_clear_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER: {
      g_clear = MemoryClear{};
      if (ui_word(kWordPbView) == 5)
        g_clear.memory = PB_MEM_FDN;
      else
        g_clear.memory = ui_word(kWordMemory) == 1 ? PB_MEM_SIM : PB_MEM_PHONE;
      // With fixed dialling on the SIM's own memory stays as it is.
      if (ui_word(kWordFdnOn) == 1 && ui_word(kWordPbView) == 0 && ui_word(kWordMemory) == 1) {
        note(kNoteRefused, kTextFdnOn);
        return APPL_CLOSE;
      }
      if (!pb_memory_has_entries(g_clear.memory)) {
        note(kNoteWarning, kTextEmpty);
        return APPL_CLOSE_DONE;
      }
      clear_ask();
      return APPL_HANDLED;
    }
    case QUERY_EVENT_COMPLETE:
      if (!g_clear.confirming) return code;
      g_clear.confirming = false;
      query_close();
      // Only the phone and SIM memories ask for the security code.
      if (g_clear.memory == PB_MEM_FDN)
        raise(MEMORY_CLEAR_STEP);
      else
        raise(APPL_START, 1, APPL_SECURITY_CODE);
      return UI_EVENT_NONE;
    case MENU_EVENT_BACK:
    case QUERY_EVENT_CLOSED:
      if (!g_clear.confirming) return code;
      g_clear.confirming = false;
      query_close();
      return APPL_CLOSE_BACKSTEP;
    case APPL_RESUME:
      // Back from an application that came on top while deleting: its steps went there.
      if (g_clear.deleting) {
        clear_continue();
        return APPL_HANDLED;
      }
      if (g_clear.finished) return APPL_HANDLED;
      if (UiEventArgs.arg[0] != kReasonAccepted) return APPL_CLOSE;
      raise(MEMORY_CLEAR_STEP);
      return APPL_HANDLED;
    case MEMORY_CLEAR_STEP:
      if (g_clear.deleting || g_clear.finished) return UI_EVENT_NONE;
      return clear_start();
    case MEMORY_CLEAR_NEXT:
      return clear_next();
    case kEventNoteEnded:
    case kEventNoteEndedB:
      if (g_clear.deleting && note_state() == 0) clear_continue();
      return code;
    case kEventKey:
    case kEventNoteTimeout:
      if (!g_clear.finished) return code;
      return ui_word(kWordLeaving) == 4 ? APPL_LEAVE_OK : APPL_CLOSE_DONE;
    case kEventLeave:
      ui_word(kWordPbView) = 0;
      return APPL_LEAVE_OK;
    case kEventProgressRemove:
      note_remove(kNoteProgress);
      return code;
    case APPL_LEAVE_REQ:
      // Sent away half way: no step of this run may write after it.
      if (g_clear.deleting) note_remove(kNoteProgress);
      g_clear.deleting = false;
      return APPL_LEAVE_OK;
    default:
      return code;
  }
}

void settings_apps_install() {
  appl_handler_set(APPL_FACTORY_RESTORE, factory_restore_handler);
  appl_handler_set(APPL_CALL_LISTS_CLEAR, call_lists_clear_handler);
  appl_handler_set(APPL_CALL_LIST_CLEAR, call_list_clear_handler);
  appl_handler_set(APPL_MEMORY_CLEAR, memory_clear_handler);
}
