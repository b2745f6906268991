// Cell broadcast's topic list (application 57), message reader (58) and language list (59).
// UI task only.
#pragma once
#include <cstdint>

inline constexpr std::uint8_t CB_TOPIC_LIST = 4, CB_READER_OPTIONS = 8, CB_LANGUAGE_LIST = 11;
inline constexpr std::uint16_t CB_EV_ADD = 3169, CB_EV_EDIT = 3170, CB_EV_DELETE = 3172, CB_EV_SELECT = 3173;
// A topic chosen in list 3 for editing or deleting, and the reader's two options.
inline constexpr std::uint16_t CB_EV_EDIT_CHOSEN = 3171, CB_EV_DELETE_CHOSEN = 3174, CB_EV_STOP_TOPIC = 3183,
                               CB_EV_USE_TEXT = 3184;
inline constexpr std::uint16_t CB_EV_OPTIONS = 2450;
// The new-message note's Show (3175) starts the reader at the first complete message.
inline constexpr std::uint16_t CB_EV_NOTE_SHOW = 3175;
inline constexpr std::uintptr_t CB_READER_FIRST = 0xFFFF;
inline constexpr std::uint16_t APPL_USE_TEXT = 54;

std::uint16_t cb_topics_handler(std::uint16_t code);
std::uint16_t cb_reader_handler(std::uint16_t code);
std::uint16_t cb_languages_handler(std::uint16_t code);
// A message just completed: shown at once while the reader shows a message; false otherwise.
bool cb_reader_show_new(std::uint8_t slot);
void cb_screens_install();
