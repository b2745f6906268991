// What the UI task, the application manager and the window manager call in the Parts built
// above them (rule engine, menus, editors, softkeys, status area, device task, the
// applications). Each entry starts as a stand-in: stages pass the event on, the rest do
// nothing. The layers fill in their entries at start-up, before the UI task runs.
#pragma once
#include <cstdint>

using UiStageFn = std::uint16_t (*)(std::uint16_t code);

struct UiServices {
  // The chain's stages from other modules, in chain order.
  UiStageFn rules_run;
  UiStageFn menu_event;
  UiStageFn query_event;
  UiStageFn editor_event;
  UiStageFn pb_namelist_event;
  UiStageFn event_router_b;
  UiStageFn event_router_a;
  // End of pass.
  void (*tone_request_latch)(std::uint16_t code);
  void (*softkey_note_override)();
  void (*dev_lights_update_req)();
  void (*call_deferred_event)(std::uint16_t kind, std::uint16_t arg);
  // Reset.
  void (*settings_restore_ui)();
  // The application manager's calls.
  void (*softkey_set_show)(std::uint8_t set);
  std::uint8_t (*softkey_current_get)();
  void (*status_mode_set)(std::uint16_t mode);
  void (*menu_suspend)();
  void (*menu_resume)();
  void (*menu_deactivate)();
  void (*menu_level_prepare)();
  void (*query_suspend)();
  void (*query_resume)();
  void (*query_close)();
  void (*editor_suspend)();
  void (*editor_resume)();
  void (*editor_close)();
  void (*pb_namelist_close)();
  // The editor and query stages' scroll keys on an empty text: true when the phonebook's
  // name list attached to them took the key.
  bool (*pb_namelist_scroll)(std::uint16_t event);
  // The window manager's: the device task's power state, its display update request and
  // one run of the simulated hardware between layout rounds.
  std::uint8_t (*power_state)();
  void (*dev_display_update_req)();
  void (*dev_hw_idle_poll)();
};

// The power states with the display on (running, and the charging and alarm starts). Before
// then text draws nothing and pictures never reach the LCD.
inline bool power_display_on(std::uint8_t power) { return power == 3 || power == 5 || power == 6 || power == 7; }

// The stand-ins; power state 3 (on).
UiServices ui_services_default();
// UI task (or start-up, before it runs).
UiServices& ui_services();

// The stand-ins with the device task's entries filled in: its power state, display update
// and lights update requests. Start-up installs this and then the other layers' entries.
UiServices ui_services_platform();
