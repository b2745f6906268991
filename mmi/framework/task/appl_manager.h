// The application manager: every screen is an application handler in the application
// table; the manager gives each event to the current one and carries out its answer, with
// an eight-level history of suspended applications. UI task only (stage 3 of the chain).
#pragma once
#include <array>
#include <cstdint>

// Application codes: sent to handlers and returned by them.
inline constexpr std::uint16_t APPL_ENTER = 1500;
inline constexpr std::uint16_t APPL_HANDLED = 1501;
inline constexpr std::uint16_t APPL_LEAVE_REQ = 1502;
inline constexpr std::uint16_t APPL_LEAVE_OK = 1503;
inline constexpr std::uint16_t APPL_START = 1504;
inline constexpr std::uint16_t APPL_REENTER = 1505;
inline constexpr std::uint16_t APPL_CLOSE_DONE = 1510;
inline constexpr std::uint16_t APPL_RESUME = 1511;
inline constexpr std::uint16_t APPL_BACK = 1512;
inline constexpr std::uint16_t APPL_CLOSE = 1513;
inline constexpr std::uint16_t APPL_CLOSE_BACKSTEP = 1514;
inline constexpr std::uint16_t APPL_QUERY = 1516;
inline constexpr std::uint16_t APPL_CONSUMED = 1517;
inline constexpr std::uint16_t APPL_CLOSE_TO = 1518;

// Resume reasons (argument 1 of APPL_RESUME).
inline constexpr std::uintptr_t APPL_RESUME_DONE = 1;
inline constexpr std::uintptr_t APPL_RESUME_BACKSTEP = 2;
inline constexpr std::uintptr_t APPL_RESUME_EXIT = 3;
inline constexpr std::uintptr_t APPL_RESUME_FORCED = 4;

// Row flags.
inline constexpr std::uint16_t APPL_FLAG_STACKABLE = 1 << 0;
inline constexpr std::uint16_t APPL_FLAG_CLOSE_MODE = 1 << 1;  // on close raise 812/813 by the saved mode
inline constexpr std::uint16_t APPL_FLAG_START_813 = 1 << 2;
inline constexpr std::uint16_t APPL_FLAG_START_812 = 1 << 3;
inline constexpr std::uint16_t APPL_FLAG_OVERLAY = 1 << 4;

// The events that set UI word 73 to 1 and to 0 through the rule engine.
inline constexpr std::uint16_t APPL_MODE_ON_EVENT = 812;
inline constexpr std::uint16_t APPL_MODE_OFF_EVENT = 813;

inline constexpr std::uint16_t APPL_IDLE = 1;
inline constexpr std::uint16_t APPL_MAIN_MENU = 2;
inline constexpr std::size_t APPL_TABLE_ROWS = 258;  // row 0 is empty
inline constexpr std::uint8_t APPL_HISTORY_DEPTH = 8;
inline constexpr std::uint16_t APPL_KEY_TIMER = 50;  // stopped whenever an application's UI closes

// Takes the event code (arguments in UiEventArgs); answers an event or an application code.
using ApplHandler = std::uint16_t (*)(std::uint16_t code);

struct ApplEntry {
  ApplHandler handler;
  std::uint8_t softkey_set;  // 0 leaves the softkeys as they are
  std::uint16_t flags;
};
using ApplTableArray = std::array<ApplEntry, APPL_TABLE_ROWS>;
// Rows start with the stand-in handler; the applications put theirs in at start-up.
extern ApplTableArray ApplTable;

struct ApplLevel {
  std::uint16_t application;
  std::uint8_t mode;     // low byte of UI word 73 when this level's application became current
  bool overlay_pushed;   // the level was pushed by an overlay start
  std::uint16_t state;   // its UI word 63 while a child runs above it
};
struct ApplHistory {
  std::uint8_t depth = 0;
  // One slot beyond the eight levels keeps the saved mode of the current application when
  // the history is full.
  std::array<ApplLevel, APPL_HISTORY_DEPTH + 1> level{};
  std::uint8_t saved_softkey_set = 1;
  std::uint16_t saved_status_layout = 9;
};
extern ApplHistory appl_history;

// Takes entry, re-entry and resume as handled, agrees to leave and passes everything else
// on: the handler of every row until its application is built (application 1 among them).
std::uint16_t appl_stand_in(std::uint16_t code);
// Puts the table back to its constant rows with the stand-in handler everywhere.
void appl_table_reset();
// False for a number outside 1..257.
bool appl_handler_set(std::uint16_t n, ApplHandler handler);

std::uint16_t appl_manager(std::uint16_t code);
void appl_current_set(std::uint16_t n);
std::uint16_t appl_current();
void appl_softkeys_restore();
std::uint16_t appl_query(std::uint16_t n);
void appl_ui_close();
