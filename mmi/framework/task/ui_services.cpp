#include "mmi/framework/task/ui_services.h"

#include "platform/kernel/os_task.h"

namespace {

std::uint16_t pass_on(std::uint16_t code) { return code; }
std::uint8_t softkeys_none() { return 0; }
std::uint8_t power_on() { return 3; }
bool no_list(std::uint16_t) { return false; }

}  // namespace

UiServices ui_services_default() {
  UiServices s{};
  s.rules_run = s.menu_event = s.query_event = s.editor_event = s.pb_namelist_event = pass_on;
  s.event_router_b = s.event_router_a = pass_on;
  s.tone_request_latch = no_op;
  s.softkey_note_override = no_op;
  s.dev_lights_update_req = no_op;
  s.call_deferred_event = no_op;
  s.settings_restore_ui = no_op;
  s.softkey_set_show = no_op;
  s.softkey_current_get = softkeys_none;
  s.status_mode_set = no_op;
  s.menu_suspend = s.menu_resume = s.menu_deactivate = s.menu_level_prepare = no_op;
  s.query_suspend = s.query_resume = s.query_close = no_op;
  s.editor_suspend = s.editor_resume = s.editor_close = no_op;
  s.pb_namelist_close = no_op;
  s.pb_namelist_scroll = no_list;
  s.power_state = power_on;
  s.dev_display_update_req = no_op;
  s.dev_hw_idle_poll = no_op;
  return s;
}

UiServices& ui_services() {
  static UiServices services = ui_services_default();
  return services;
}
