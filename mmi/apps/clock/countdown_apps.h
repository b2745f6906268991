// The countdown timer's screens: its menu (application 99), the single countdown (100) and
// the interval sets (101). The counting itself runs in countdown.cpp. UI task only.
#pragma once
#include <cstdint>

#include "mmi/apps/clock/countdown.h"

inline constexpr std::uint16_t APPL_COUNTDOWN_MENU = 99;
inline constexpr std::uint16_t APPL_COUNTDOWN_SINGLE = 100;
inline constexpr std::uint16_t APPL_COUNTDOWN_SETS = 101;

// Events of the screens.
inline constexpr std::uint16_t EV_CD_STOP = 1222;
inline constexpr std::uint16_t EV_CD_TIME = 1223;
inline constexpr std::uint16_t EV_CD_TIME_DONE = 1227;
inline constexpr std::uint16_t EV_CD_INTERVAL_EDIT = 1228;
inline constexpr std::uint16_t EV_CD_INTERVAL_INSERT = 1229;
inline constexpr std::uint16_t EV_CD_INTERVAL_DELETE = 1230;
inline constexpr std::uint16_t EV_CD_SET_START = 1231;
inline constexpr std::uint16_t EV_CD_SET_VIEW = 1232;
inline constexpr std::uint16_t EV_CD_SET_NAME = 1233;
inline constexpr std::uint16_t EV_CD_SET_NEW = 1234;
inline constexpr std::uint16_t EV_CD_SET_DELETE = 1235;
inline constexpr std::uint16_t EV_CD_INTERVAL_SHOW = 1238;
inline constexpr std::uint16_t EV_CD_INTERVAL_TIME = 1239;
inline constexpr std::uint16_t EV_CD_INTERVAL_NOTE = 1240;
inline constexpr std::uint16_t EV_CD_SET_CHOSEN = 1241;
inline constexpr std::uint16_t EV_CD_SET_LIST = 1242;
inline constexpr std::uint16_t EV_CD_SET_SAVE = 1243;
inline constexpr std::uint16_t EV_CD_VIEW = 1244;
inline constexpr std::uint16_t EV_CD_VIEW_DONE = 1245;
inline constexpr std::uint16_t EV_CD_INTERVAL_DELETED = 1246;
inline constexpr std::uint16_t EV_CD_SET_DELETED = 1247;
inline constexpr std::uint16_t EV_CD_RUNNING_STOP = 1248;
inline constexpr std::uint16_t EV_CD_RUNNING_CHANGE = 1249;
// UI word 63: what application 101 shows (1 the set list, 2 an interval, 3 the interval menu).
inline constexpr int UI_WORD_LIST_MODE = 63;

std::uint16_t countdown_menu_handler(std::uint16_t code);
std::uint16_t countdown_single_handler(std::uint16_t code);
std::uint16_t countdown_sets_handler(std::uint16_t code);

// What application 101 edits (tests).
struct CountdownEdit {
  CountdownSet set{};
  std::uint8_t number = 0;   // the set's record
  std::uint8_t current = 0;  // the interval shown
  std::uint8_t highest = 0;
  std::uint8_t step = 0;     // 1 the name, 2 the time, 3 the note
  bool fresh = false;        // a new set, not yet written
};
const CountdownEdit& countdown_edit();
// The time query's text of 100 and 101 (tests).
char* countdown_time_text();
// The note or name editor's text (tests).
std::uint16_t* countdown_editor_text();
// The menus the screens open (tests): 99's for a stopped and a running countdown, 100's for a
// running one, 101's set list, set menu and interval menu.
struct MenuDescriptor;
const MenuDescriptor& countdown_menu(int which);
// Start-up: the handlers into the application table.
void countdown_apps_install();
