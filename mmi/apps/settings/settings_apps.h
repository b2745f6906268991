// The applications of the settings: restore factory settings (16), clear all recent-call lists
// (17) and one of them (18). UI task only.
#pragma once
#include <cstdint>

inline constexpr std::uint16_t APPL_FACTORY_RESTORE = 16;
inline constexpr std::uint16_t APPL_CALL_LISTS_CLEAR = 17;
inline constexpr std::uint16_t APPL_CALL_LIST_CLEAR = 18;
inline constexpr std::uint16_t APPL_SECURITY_CODE = 8;

// What the applications reach beyond the settings; unset, nothing is called.
struct SettingsAppHooks {
  void (*tones_reinit)() = nullptr;
  void (*network_auto_select)() = nullptr;
  void (*plmn_softnote_clear)() = nullptr;
  void (*alert_setting_refresh)() = nullptr;
  void (*pb_list_clear)(std::uint8_t list) = nullptr;
  void (*pb_missed_seen)() = nullptr;
};
void settings_app_hooks_set(const SettingsAppHooks& hooks);

std::uint16_t factory_restore_handler(std::uint16_t code);
std::uint16_t call_lists_clear_handler(std::uint16_t code);
std::uint16_t call_list_clear_handler(std::uint16_t code);
void settings_apps_install();
