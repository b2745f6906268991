// Cell broadcast's settings and subscriptions, and its menu (application 56): reception on,
// off or index only, the entries that start the topic list, the reader and the languages.
// UI task only.
#pragma once
#include <cstdint>

inline constexpr std::uint16_t APPL_CB_MENU = 56, APPL_CB_TOPICS = 57, APPL_CB_READER = 58, APPL_CB_LANGUAGES = 59;
inline constexpr std::uint8_t CB_MENU_LIST = 2, CB_TOPIC_CHOICE_LIST = 3;
inline constexpr std::uint16_t CB_EV_ON = 3176, CB_EV_OFF = 3177, CB_EV_INDEX = 3178, CB_EV_TOPICS = 3179,
                               CB_EV_READ = 3180, CB_EV_LANGUAGES = 3181, CB_EV_TOPIC_CHOSEN = 3168;
inline constexpr std::uint16_t CB_MODE_OFF = 0, CB_MODE_TOPICS = 1, CB_MODE_INDEX = 3;
inline constexpr std::uint8_t CB_REQUESTER = 0x66;

// The settings from the EEPROM (unreadable ones stay at their defaults) and back.
void cb_settings_load();
void cb_settings_save();
bool cb_topics_exist();
// A topic number as text; 0xFFFF for an empty or malformed one.
std::uint16_t cb_topic_number(std::uint8_t topic);

// The mode set, in UI word 46 and saved.
void cb_mode_set(std::uint16_t mode);
bool cb_topic_received(std::uint8_t topic);
// The slot of a complete or read message of the identifier; CB_MESSAGE_SLOTS when none.
std::uint8_t cb_message_of(std::uint16_t identifier);

// Subscriptions handed to the SMS server (requester 0x66).
void cb_subscribe_topics(bool switched_on);
void cb_subscribe_index();
// Stops reception; the SIM's own identifiers are asked for again.
void cb_unsubscribe();
// 5123: the SIM's identifier list read again; with entries, the subscription is made anew.
void cb_sim_list_changed();
// Factory restore: no topics, every language, reception off; all saved.
void cb_topics_clear();
void cb_languages_reset();
void cb_factory_reset();
// After the SIM's start (5005): a new SIM stops reception; otherwise the saved mode resumes.
void cb_start(bool known_sim);
// 4010: an active reception is made again from scratch.
void cb_resubscribe();

std::uint16_t cb_menu_handler(std::uint16_t code);
void cb_apps_install();
