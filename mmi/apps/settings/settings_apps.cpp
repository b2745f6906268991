#include "mmi/apps/settings/settings_apps.h"

#include "mmi/apps/settings/settings_defaults.h"
#include "mmi/framework/notes/softi.h"
#include "mmi/framework/rules/router.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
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
  if (code == APPL_ENTER) ui_word(kWordList) = static_cast<std::uint16_t>(UiEventArgs.arg[0]);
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

void settings_apps_install() {
  appl_handler_set(APPL_FACTORY_RESTORE, factory_restore_handler);
  appl_handler_set(APPL_CALL_LISTS_CLEAR, call_lists_clear_handler);
  appl_handler_set(APPL_CALL_LIST_CLEAR, call_list_clear_handler);
}
