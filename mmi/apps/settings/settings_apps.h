// The applications of the settings: restore factory settings (16), clear all recent-call lists
// (17) and one of them (18), delete all entries of a phonebook memory (19). UI task only.
#pragma once
#include <cstdint>

inline constexpr std::uint16_t APPL_FACTORY_RESTORE = 16;
inline constexpr std::uint16_t APPL_CALL_LISTS_CLEAR = 17;
inline constexpr std::uint16_t APPL_CALL_LIST_CLEAR = 18;
inline constexpr std::uint16_t APPL_MEMORY_CLEAR = 19;
inline constexpr std::uint16_t APPL_SECURITY_CODE = 8;
// Application 19 deletes one location per event 692, posted so that other events run between.
inline constexpr std::uint16_t MEMORY_CLEAR_STEP = 691, MEMORY_CLEAR_NEXT = 692;

// What the applications reach beyond the settings; unset, nothing is called.
struct SettingsAppHooks {
  void (*tones_reinit)() = nullptr;
  void (*network_auto_select)() = nullptr;
  void (*plmn_softnote_clear)() = nullptr;
  void (*alert_setting_refresh)() = nullptr;
  void (*pb_list_clear)(std::uint8_t list) = nullptr;
  void (*pb_missed_seen)() = nullptr;
  // Where application 19 posts its next step; unset, the UI task's queue.
  void (*post)(std::uint16_t code, std::uintptr_t step) = nullptr;
};
void settings_app_hooks_set(const SettingsAppHooks& hooks);

std::uint16_t factory_restore_handler(std::uint16_t code);
std::uint16_t call_lists_clear_handler(std::uint16_t code);
std::uint16_t call_list_clear_handler(std::uint16_t code);
std::uint16_t memory_clear_handler(std::uint16_t code);
void settings_apps_install();
