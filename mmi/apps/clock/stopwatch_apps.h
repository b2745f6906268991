// The stopwatch's screens: the running stopwatch (application 102), its save and options
// screen (103) and the saved times (104). The timing itself is in stopwatch.cpp. UI task only.
#pragma once
#include <cstdint>

#include "mmi/apps/clock/stopwatch.h"

inline constexpr std::uint16_t APPL_STOPWATCH = 102;
inline constexpr std::uint16_t APPL_STOPWATCH_OPTIONS = 103;
inline constexpr std::uint16_t APPL_STOPWATCH_SAVED = 104;
// The status area's header item: the running watch's title, a saved measurement's name.
inline constexpr std::uint8_t STATUS_ITEM_SW_HEADER = 8;

inline constexpr std::uint16_t EV_SW_RUN = 6301;
inline constexpr std::uint16_t EV_SW_STOP = 6302;
inline constexpr std::uint16_t EV_SW_RESET = 6304;
inline constexpr std::uint16_t EV_SW_CONTINUE = 6307;
inline constexpr std::uint16_t EV_SW_SHOW_MODE = 6308;
inline constexpr std::uint16_t EV_SW_SPLIT_TIMING = 6309;
inline constexpr std::uint16_t EV_SW_LAP_TIMING = 6310;
inline constexpr std::uint16_t EV_SW_SAVED = 6311;
inline constexpr std::uint16_t EV_SW_SAVE = 6312;
inline constexpr std::uint16_t EV_SW_NAME = 6313;
inline constexpr std::uint16_t EV_SW_SPLIT = 6315;
inline constexpr std::uint16_t EV_SW_LAP = 6316;
inline constexpr std::uint16_t EV_SW_DELETE = 6317;
inline constexpr std::uint16_t EV_SW_LIST = 6318;
inline constexpr std::uint16_t EV_SW_DELETE_ALL = 6319;
// UI word 63: what the stopwatch's screens show or confirm.
inline constexpr int UI_WORD_SW_STATE = 63;
inline constexpr std::uint16_t SW_CONFIRM_MODE = 10, SW_RESTART = 11, SW_VIEWING = 13, SW_RUNNING_VIEW = 14,
                               SW_NAMING = 2, SW_CLEAR_ALL = 5, SW_CLEAR_ONE = 6, SW_OVERWRITE = 30;
// The stopwatch query's softkey sets.
inline constexpr std::uint8_t SW_KEYS_READY = 43, SW_KEYS_STOPPED = 45, SW_KEYS_SPLIT = 46, SW_KEYS_LAP = 47,
                              SW_KEYS_FULL = 48;

std::uint16_t stopwatch_handler(std::uint16_t code);
std::uint16_t stopwatch_options_handler(std::uint16_t code);
std::uint16_t stopwatch_saved_handler(std::uint16_t code);

// What the running stopwatch's query shows: the running time and the list (tests).
const char* stopwatch_screen_text();
std::uint8_t stopwatch_softkeys();
// The name editor's text (tests).
std::uint16_t* stopwatch_name_text();
// The saved times' list: how many entries and the record behind entry n (1-based) (tests).
std::uint8_t stopwatch_saved_count();
std::uint8_t stopwatch_saved_record(std::uint8_t entry);
// Start-up: the handlers into the application table.
void stopwatch_apps_install();
