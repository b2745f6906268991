// BrowserSessionAppl (UI application 138, the main menu's "Services"): hosts the WML browser.
// It hands the display to the object world and takes it back, forwards the MMI's events to
// the objects, opens addresses, answers the browser's input requests with the handset's
// editor, asks the over-the-air installer's questions and reacts to content downloads. The
// browser's end (UI event 1981) closes it. UI task only.
#pragma once

#include <cstdint>
#include <string>

#include "platform/lib/ucs2.h"
#include "platform/objects/object.h"

struct ScreenRecord;
struct WinInstance;

inline constexpr std::uint16_t BROWSER_SESSION_APPL = 138;
// Session modes (argument 2 of the start, or what a browser application is doing).
enum BrowserSessionMode : std::uint8_t {
  SESSION_PLAIN = 0,
  SESSION_BOOKMARK_SENDING = 1,
  SESSION_MODE_2 = 2,
  SESSION_ADDRESS = 3,  // an address from the launcher
  SESSION_BROWSER_4 = 4,
  SESSION_BROWSER_5 = 5,
  SESSION_DOWNLOAD_PAGE = 6,
  SESSION_BROWSER_7 = 7,
  SESSION_BROWSER_8 = 8,
  SESSION_SETTINGS_SENDING = 9,
  SESSION_UPDATE_ADDRESS = 10,  // an address for a MIDlet update or a web page
  SESSION_QUESTION = 11,        // an installer question is showing
};
// The argument that marks a start with a URL (APPL_START 138, 3, URL block).
inline constexpr std::uintptr_t BROWSER_SESSION_WITH_URL = SESSION_ADDRESS;
inline constexpr std::uint16_t BROWSER_SESSION_CLOSING = 1980;
inline constexpr std::uint16_t BROWSER_SESSION_EXIT = 1981;

// Events the session takes.
inline constexpr std::uint16_t SESSION_EVENT_INPUT_REQUEST = 1975;
inline constexpr std::uint16_t SESSION_EVENT_DIGIT_END = 1982;
inline constexpr std::uint16_t SESSION_EVENT_PICTURE_SAVE = 1983;
inline constexpr std::uint16_t SESSION_EVENT_SLOT_CHOSEN = 1984;
inline constexpr std::uint16_t SESSION_EVENT_INSTALLER_DONE = 1996;
inline constexpr std::uint16_t SESSION_EVENT_INSTALLER_QUESTION = 1997;
inline constexpr std::uint16_t SESSION_EVENT_EDITOR_LEFT = 6874;
inline constexpr std::uint16_t SESSION_EVENT_EDITOR_DONE = 6875;
inline constexpr std::uint16_t SESSION_EVENT_CONTENT_DONE = 6100;
inline constexpr std::uint16_t SESSION_EVENT_COD = 6120;

// The browser's text editor application (152) and the content views the session starts.
inline constexpr std::uint16_t BROWSER_INPUT_APPL = 152;
inline constexpr std::uint16_t APPL_VIEW_TONE = 38, APPL_VIEW_PICTURE_MESSAGE = 41, APPL_VIEW_GAME_DATA = 45,
                               APPL_VIEW_LOGO = 47, APPL_VIEW_PICTURE = 48, APPL_DOWNLOAD_SCREEN = 51,
                               APPL_VIEW_SAVER_3D = 52;

// Keys as the MMI numbers them.
inline constexpr std::uintptr_t SESSION_KEY_NONE = 13, SESSION_KEY_END = 15, SESSION_KEY_18 = 18,
                                SESSION_KEY_DOWN = 23, SESSION_KEY_UP = 24, SESSION_KEY_LEFT = 25,
                                SESSION_KEY_RIGHT = 26;

// DLG_RESULT's answers to an input request.
inline constexpr std::uintptr_t SESSION_INPUT_ACCEPTED = 2, SESSION_INPUT_CANCELLED = 3,
                                SESSION_INPUT_EDITOR_LEFT = 6;
// The longest text the editor edits for the browser (the request's own buffer holds at least
// this many characters and its terminator when its maximum is not smaller).
inline constexpr std::uint16_t SESSION_INPUT_MAX_CHARS = 838;

// The text editor's input request state (application 152 reads and writes it).
enum BrowserDialogState : std::uint8_t { SESSION_DIALOG_NONE = 0, SESSION_DIALOG_OPEN = 1, SESSION_DIALOG_CANCELLED = 9 };

// What the session uses of modules not built yet; unset, each does nothing (and a challenge
// question is not shown).
struct BrowserSessionHooks {
  // The games challenge question and its answers (command 17, the negative acknowledgement).
  void (*challenge_open)() = nullptr;
  void (*challenge_answer)(bool accept) = nullptr;
  // The message editor for sending settings (settings true) or a bookmark: the document (a
  // phone-heap block, taken over even when the start fails) and its length; false when the
  // editor could not be started.
  bool (*send_start)(bool settings, std::uint8_t* document, std::uint16_t length) = nullptr;
  // The SIM toolkit's start of application n with two arguments.
  void (*simtk_start)(std::uint16_t application, std::uintptr_t a, std::uintptr_t b) = nullptr;
};
void browser_session_hooks_set(const BrowserSessionHooks& hooks);

// Hands an MMI event with the current arguments to the object world; a consumed event goes
// on as UI_EVENT_NONE with the same arguments. Key 13 is never given, key 18 is given as 26;
// a forwarded key-down is consumed unless it is key 15, 23 or 24.
std::uint16_t browser_event_forward(std::uint16_t event, bool keys_allowed);
void wap_screen_take();
void wap_screen_release(bool remove_indicator);
// Indicator requests to IndicatorApp (1 add, 3 remove); an add while shown or a remove while
// hidden is not sent.
void browser_call_indicator_set(const ScreenRecord* description, ObjWord value, std::uint16_t request);
void browser_call_indicator_sync();
void browser_close();
void menu_server_open(std::uint16_t menu, std::uint16_t flags);
// The painter of window 2 (painter slot 13).
void wap_shadow_paint(std::uint8_t painter, WinInstance* window, std::uint8_t kind, std::uint8_t area);
inline constexpr std::uint8_t WAP_SHADOW_PAINTER = 13;

// The session's state that the input editor and the tests read.
struct BrowserSessionView {
  std::uint8_t mode;
  std::uint8_t dialog_state;
  bool leave_allowed;
  bool keys_forwarded;
  bool query_active;
  std::uint8_t query_kind;
  bool start_offer;
  bool cod_pending;
  bool call_indicator_shown;
  bool end_pressed;
  const char* new_suite_path;  // null: none
};
BrowserSessionView browser_session_view();
void browser_session_dialog_state_set(std::uint8_t state);
std::uint8_t browser_session_dialog_state();
// The menu-suppression byte: while it is set, the browser's menu opens no settings page.
std::uint8_t session_menu_suppress();
// The input request being edited: its text buffer and the maximum the editor may fill.
Ucs2Char* browser_session_input_text();

// The ".jar" path of a suite the installer just stored, from its name and category (1 the
// games); empty when the name could lead outside the suites' folder.
std::string browser_new_suite_path(const std::u16string& name, int category);

std::uint16_t browser_session_handler(std::uint16_t code);
// Start-up: the handler and the painter of window 2. Tests: back to the power-on state.
void browser_session_install();
void browser_session_reset();
