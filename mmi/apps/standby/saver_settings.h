// The screen-saver settings of the profile being edited: the settings list (application
// 192), the time-out (193), the picture or 3D choice (194) and the 3D gallery list (195).
// They change the edited profile's words and write the profile back. UI task only.
#pragma once
#include <cstdint>

inline constexpr std::uint16_t APPL_SAVER_SETTINGS = 192, APPL_SAVER_TIMEOUT = 193, APPL_SAVER_PICTURE = 194,
                               APPL_SAVER_3D_LIST = 195;
inline constexpr std::uint8_t SAVER_SETTINGS_LIST = 43, SAVER_TIMEOUT_LIST = 44, SAVER_PICTURE_LIST = 47;
inline constexpr std::uint8_t SAVER_TIMEOUTS = 6;
// The edited profile's saver words: the time-out index and the picture kind.
inline constexpr int UI_WORD_SAVER_TIMEOUT = 179, UI_WORD_SAVER_KIND = 180;
inline constexpr std::uint16_t SAVER_3D_OFF = 1;

// What the settings ask of the rest of the handset; unset, no fifth entry.
struct SaverSettingsHooks {
  // Phone feature 33 (a character): the picture choice is offered unless it is ' ' or '0'.
  std::uint8_t (*phone_feature_33)() = nullptr;
};
void saver_settings_hooks_set(const SaverSettingsHooks& hooks);

std::uint16_t saver_settings_handler(std::uint16_t code);
std::uint16_t saver_timeout_handler(std::uint16_t code);
std::uint16_t saver_picture_handler(std::uint16_t code);
std::uint16_t saver_3d_list_handler(std::uint16_t code);
void saver_settings_install();
