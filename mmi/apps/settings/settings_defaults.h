// The settings words' factory values and limits: the start-up check, the factory restore by
// groups, the load and save of the UI settings, and the remote link's setting query.
// UI task only.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr std::uint8_t SETTING_F_RESTORE = 0x01;
inline constexpr std::uint8_t SETTING_F_CHECK = 0x02;

// Setting s is UI word s - 9; settings 0-8 are the active profile's words.
constexpr int setting_word(int setting) { return setting - 9; }

struct SettingDefault {
  std::uint8_t setting;
  std::uint16_t factory;
  std::uint8_t flags;
  std::uint16_t limit;
};
inline constexpr std::size_t SETTING_DEFAULTS = 59;
extern const std::array<SettingDefault, SETTING_DEFAULTS> SettingDefaults;

// The persistent UI settings: UI words 13-60 as variable 1794.
inline constexpr int UI_SETTINGS_FIRST_WORD = 13;
inline constexpr int UI_SETTINGS_LAST_WORD = 60;
inline constexpr std::int32_t UI_SETTINGS_VAR = 1794;
inline constexpr std::int32_t SECURITY_RECORD_VAR = 1793;
inline constexpr std::int32_t SETTINGS_RECORD_VAR = 1795;
inline constexpr std::int32_t KEYGUARD_DELAY_VAR = 1853;
inline constexpr std::int32_t CURRENCY_RATE_VAR = 1869;
inline constexpr std::uint16_t KEYGUARD_FACTORY_SECONDS = 10;

// Restore groups (the second argument of event 2400).
inline constexpr std::uint16_t RESTORE_UI = 0x01;
inline constexpr std::uint16_t RESTORE_PICTURES = 0x02;
inline constexpr std::uint16_t RESTORE_PHONEBOOK = 0x04;
inline constexpr std::uint16_t RESTORE_MESSAGES = 0x08;
inline constexpr std::uint16_t RESTORE_TEXTS = 0x10;
inline constexpr std::uint16_t RESTORE_CALL_LISTS = 0x20;
inline constexpr std::uint16_t RESTORE_CALL_METERS = 0x40;
inline constexpr std::uint16_t RESTORE_SECURITY = 0x80;
inline constexpr std::uint16_t RESTORE_ALARM = 0x100;
inline constexpr std::uint8_t RESTORE_MODE_FULL = 1;
inline constexpr std::uint8_t RESTORE_MODE_SETTINGS = 2;

// What the settings reach of the other applications and the platform; unset, nothing is
// called (and the security record counts as sound).
struct SettingsHooks {
  // The security-code application: whether the stored code record holds a well-formed code,
  // and re-creating it from the factory lock code (record, check word, variables 1793 and
  // 1803). The code itself never passes through here.
  bool (*security_record_valid)() = nullptr;
  void (*security_record_factory)() = nullptr;
  void (*security_record_load)() = nullptr;    // variable 1793 into the application's record
  void (*security_check_refresh)() = nullptr;  // check word and variable 1803
  // The six profiles.
  bool (*profiles_save)() = nullptr;
  bool (*profiles_load)() = nullptr;
  void (*profiles_factory_reset)() = nullptr;
  // Group 1.
  void (*alarm_time_clear)() = nullptr;       // the alarm time 00:00
  void (*status_item_remove)(std::uint8_t item) = nullptr;
  void (*cell_broadcast_reset)() = nullptr;
  void (*savers_factory_reset)() = nullptr;
  void (*personal_tones_clear)() = nullptr;
  void (*predictive_words_reset)() = nullptr;
  void (*templates_reset)() = nullptr;
  void (*chat_nickname_reset)() = nullptr;
  void (*countdown_reset)() = nullptr;
  std::int32_t (*clock_time)() = nullptr;
  // Group 4.
  void (*pb_tones_clear)() = nullptr;
  void (*pb_phone_clear)() = nullptr;
  void (*stopwatch_reset)() = nullptr;
  // Group 2.
  void (*pictures_factory_restore)() = nullptr;
  void (*browser_feature_reset)() = nullptr;
  // Group 0x20.
  void (*pb_lists_clear_all)() = nullptr;
  // Group 0x80.
  void (*operator_logo_store)(const std::uint8_t* record) = nullptr;  // 136 bytes
  // Group 0x100.
  void (*clock_alarm_clear)() = nullptr;
  // Mode 1.
  void (*hw_test_mode_reset)(std::uint8_t how) = nullptr;
  bool (*phone_mode_normal)() = nullptr;  // unset: normal
  // The remote link's reply entry, which takes the block (the emulator's frees it).
  void (*pc_link_reply)(std::uint8_t* block, std::size_t length) = nullptr;
  // Setting query: the profile's byte of a setting up to 21.
  std::uint8_t (*profile_setting_get)(std::uint8_t profile, std::uint16_t setting) = nullptr;
};
void settings_hooks_set(const SettingsHooks& hooks);
const SettingsHooks& settings_hooks();

// Event 304: words above their limits get their factory values, a damaged security code is
// re-created; the settings are saved when anything changed. True when something changed.
bool settings_validate();
// Event 2400 (mode, groups).
void settings_factory_restore(std::uint8_t mode, std::uint16_t groups);
void ui_settings_load();
bool ui_settings_save();
// Guard 4 of the rule engine: 1 in the normal phone mode.
std::uint16_t phone_mode_normal_guard();

// Event 5331: the reply {profile or 255, setting, value, factory, 0, limit}; false (no reply)
// for a request outside the accepted ranges.
inline constexpr std::size_t SETTING_QUERY_REPLY_BYTES = 6;
bool setting_query_answer(std::uint8_t profile, std::uint8_t setting,
                          std::array<std::uint8_t, SETTING_QUERY_REPLY_BYTES>* reply);
void setting_query_request(std::uint8_t profile, std::uint8_t setting);

// The record of variable 1795 as last loaded or restored.
inline constexpr std::size_t SETTINGS_RECORD_BYTES = 8;
extern std::array<std::uint8_t, SETTINGS_RECORD_BYTES> SettingsRecord;

// The routers' calls by name this module answers ("settings_validate", "settings_factory_restore",
// "setting_query_request", "language_choice", "field_test_event", "menu_availability_update",
// "volume_note_show");
// false for any other name.
bool settings_router_call(const char* name, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c);
