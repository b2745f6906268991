// The SIM application toolkit in the UI task: the intake of the SIM's proactive commands,
// their screening, the applications that run them (69 the SIM services menu, 70-77 the
// command screens) and the terminal responses. One proactive command runs at a time; its
// record is owned by the module from the intake until it is answered or the session ends,
// and released exactly once. UI task only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mmi/apps/simtk/simtk_command.h"
#include "platform/lib/ucs2.h"

inline constexpr std::uint16_t SIMTK_APPL_MENU = 69;
inline constexpr std::uint16_t SIMTK_APPL_SELECT = 70;
inline constexpr std::uint16_t SIMTK_APPL_SMS = 71;
inline constexpr std::uint16_t SIMTK_APPL_DISPLAY = 72;
inline constexpr std::uint16_t SIMTK_APPL_TONE = 73;
inline constexpr std::uint16_t SIMTK_APPL_INPUT = 74;
inline constexpr std::uint16_t SIMTK_APPL_CALL = 75;
inline constexpr std::uint16_t SIMTK_APPL_SS = 76;
inline constexpr std::uint16_t SIMTK_APPL_USSD = 77;

// Events of the intake (from the SIM server) and of the module's timers.
inline constexpr std::uint16_t SIMTK_EV_SETUP_MENU = 6005;
inline constexpr std::uint16_t SIMTK_EV_ITEM = 6006;
inline constexpr std::uint16_t SIMTK_EV_SELECT_ITEM = 6007;
inline constexpr std::uint16_t SIMTK_EV_SESSION_END = 6008;
inline constexpr std::uint16_t SIMTK_EV_SEND_SMS = 6009;
inline constexpr std::uint16_t SIMTK_EV_TONE_TIMER = 6011;
inline constexpr std::uint16_t SIMTK_EV_SETUP_CALL = 6012;
inline constexpr std::uint16_t SIMTK_EV_DISPLAY_TEXT = 6013;
inline constexpr std::uint16_t SIMTK_EV_REDIAL_TIMER = 6014;
inline constexpr std::uint16_t SIMTK_EV_CLEAR = 6015;
inline constexpr std::uint16_t SIMTK_EV_GET_INKEY = 6016;
inline constexpr std::uint16_t SIMTK_EV_GET_INPUT = 6017;
inline constexpr std::uint16_t SIMTK_EV_SEND_SS = 6018;
inline constexpr std::uint16_t SIMTK_EV_IGNORED = 6020;
inline constexpr std::uint16_t SIMTK_EV_WAIT_END = 6021;
inline constexpr std::uint16_t SIMTK_EV_CALL_NOW = 6022;
inline constexpr std::uint16_t SIMTK_EV_RUN = 6024;
inline constexpr std::uint16_t SIMTK_EV_SEND_USSD = 6026;
inline constexpr std::uint16_t SIMTK_EV_SEND_DTMF = 6029;
inline constexpr std::uint16_t SIMTK_EV_NOTE_TIMER = 6036;
inline constexpr std::uint16_t SIMTK_EV_NOTE2_TIMER = 6037;
inline constexpr std::uint16_t SIMTK_EV_SMS_TIMEOUT = 6039;
inline constexpr std::uint16_t SIMTK_EV_BACK_TIMER = 2917;
inline constexpr std::uint16_t SIMTK_EV_INCOMING_CALL = 5000;

inline constexpr std::uint16_t SIMTK_TIMER_BACK = 86;
inline constexpr std::uint16_t SIMTK_TIMER_TONE = 106;
inline constexpr std::uint16_t SIMTK_TIMER_REDIAL = 107;
inline constexpr std::uint16_t SIMTK_TIMER_WAIT = 108;
inline constexpr std::uint16_t SIMTK_TIMER_SMS = 109;
inline constexpr std::uint16_t SIMTK_TIMER_NOTE = 110;
inline constexpr std::uint16_t SIMTK_TIMER_NOTE2 = 111;
inline constexpr std::uint16_t SIMTK_BACK_TICKS = 58;
inline constexpr std::uint16_t SIMTK_BACK_TICKS_SHORT = 20;
inline constexpr std::uint16_t SIMTK_WAIT_TICKS = 208;
inline constexpr std::uint16_t SIMTK_SMS_TICKS = 5000;
inline constexpr std::uint32_t SIMTK_TICK_MS = 24;

// UI words read here.
inline constexpr int SIMTK_WORD_CONFIRM = 29;     // 1: the user confirms what the SIM sends
inline constexpr int SIMTK_WORD_LOCKED = 60;
inline constexpr int SIMTK_WORD_HIGHLIGHT = 63;
inline constexpr int SIMTK_WORD_BROWSER = 65;     // 1: the browser session is active
inline constexpr int SIMTK_WORD_CALL_STEP = 69;   // 2: a toolkit call waits for its result
inline constexpr int SIMTK_WORD_SERVICE = 77;     // 1: network service

// Text ids.
inline constexpr std::uint16_t SIMTK_TEXT_WAIT = 1683;
inline constexpr std::uint16_t SIMTK_TEXT_MENU = 1331;
inline constexpr std::uint16_t SIMTK_TEXT_CALL_CONFIRM = 1325;
inline constexpr std::uint16_t SIMTK_TEXT_SEND_CONFIRM = 1337;
inline constexpr std::uint16_t SIMTK_TEXT_SMS_CONFIRM = 1336;
inline constexpr std::uint16_t SIMTK_TEXT_INPUT_DIGITS = 1330;
inline constexpr std::uint16_t SIMTK_TEXT_INPUT_ALPHA = 1328;
inline constexpr std::uint16_t SIMTK_TEXT_INKEY_DIGITS = 1329;
inline constexpr std::uint16_t SIMTK_TEXT_INKEY_ALPHA = 1327;
inline constexpr std::uint16_t SIMTK_TEXT_INPUT_LENGTH = 1335;
inline constexpr std::uint16_t SIMTK_TEXT_BUSY = 1326;
inline constexpr std::uint16_t SIMTK_TEXT_LOCKED = 1338;

// The owner marks of a toolkit SS or USSD request with the SS module.
inline constexpr std::uint8_t SIMTK_OWNER_SS = 3;
inline constexpr std::uint8_t SIMTK_OWNER_USSD = 4;
inline constexpr std::uint8_t SIMTK_OWNER_ANSWERED = 6;

// What a screen of the toolkit shows; the screens of simtk_screens.cpp fill it in, tests
// record it. Texts are UCS-2 with a terminator, the caller's for the length of the call
// (screens copy what they keep).
struct SimtkItemText {
  std::uint8_t id;
  const Ucs2Char* text;
  const Ucs2Char* second = nullptr;  // a second line (an information number's digits)
};
struct SimtkInputSpec {
  const Ucs2Char* prompt;
  const Ucs2Char* initial;
  std::uint8_t min_length, max_length;
  bool digits_only, hidden, ucs2, one_key;
};
struct SimtkScreens {
  // A list of items (list 36 for the menu, 37 for SELECT ITEM, 32 the service numbers) at
  // the default item; choosing one raises event with the item's identifier.
  bool (*list_open)(std::uint8_t list, const Ucs2Char* title, const SimtkItemText* items, std::size_t count,
                    std::uint8_t default_index, std::uint16_t event) = nullptr;
  void (*list_close)(std::uint8_t list) = nullptr;
  // Note kinds: 52 please wait, 80 and 81 the SIM's text, 82 after 81, 2 an error note.
  void (*note_show)(std::uint8_t kind, const Ucs2Char* text) = nullptr;
  void (*note_remove)(std::uint8_t kind) = nullptr;
  // A read-only text (DISPLAY TEXT with the user clear, PLAY TONE's alpha) or a text to
  // accept (1400 when accepted).
  void (*text_show)(const Ucs2Char* text, bool accept) = nullptr;
  void (*input_open)(const SimtkInputSpec& spec) = nullptr;
  // The input's text once the user ends it (1400).
  const Ucs2Char* (*input_text)() = nullptr;
  void (*view_close)() = nullptr;
  // Soft note 1520 (kind and text id).
  void (*soft_note)(std::uint8_t kind, std::uint16_t text) = nullptr;
  // A language text as UCS-2 into out (chars with terminator).
  void (*text_get)(std::uint16_t id, Ucs2Char* out, std::size_t chars) = nullptr;
};

// What the module reaches outside its folder; filled in at start-up.
struct SimtkHooks {
  // The SIM server's result functions (the simp_* entries); unset, the default answers go
  // to them directly.
  void (*respond)(const SimtkCommand& command, const SimtkResponse& response, bool hidden) = nullptr;
  void (*menu_selection)(std::uint8_t item, bool help) = nullptr;
  void (*setup_menu_status)() = nullptr;
  // The UI task's event ring, its kernel timers and its current application.
  void (*event_raise)(std::uint16_t code, unsigned count, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c) =
      nullptr;
  void (*timer_start)(std::uint16_t id, std::uint16_t ticks) = nullptr;
  void (*timer_stop)(std::uint16_t id) = nullptr;
  std::uint16_t (*current_application)() = nullptr;
  std::uint16_t (*ui_word_get)(int n) = nullptr;
  void (*ui_word_set)(int n, std::uint16_t v) = nullptr;
  void (*menu_availability_update)() = nullptr;
  // Calls: whether an emergency call runs, whether a number is an emergency number, the
  // call set-up of a toolkit call (number, alpha, redial attempts; the call module answers
  // the command with simtk_setup_call_answer), and the call-control request (kind 2 DTMF, 5 USSD): false when refused.
  bool (*emergency_call_active)() = nullptr;
  bool (*emergency_number)(const char* number) = nullptr;
  void (*call_setup)(const char* number, const Ucs2Char* alpha, std::uint8_t redial_attempts) = nullptr;
  bool (*call_control)(std::uint8_t kind, const SimtkCommand& command) = nullptr;
  // The SS module: an SS string or a USSD string with the owner mark; false when refused.
  bool (*ss_send)(const char* ss, std::uint8_t owner) = nullptr;
  bool (*ussd_send)(std::uint8_t dcs, const std::uint8_t* data, std::size_t length, std::uint8_t owner) = nullptr;
  // The SMS server: sends a TPDU with its service centre (null: the default); false when refused.
  bool (*sms_send)(const SimtkCommand& command, bool pack) = nullptr;
  // The tone player.
  void (*tone_play)(std::uint8_t tone) = nullptr;
  void (*tone_stop)() = nullptr;
  // The browser session takes GET INPUT and DISPLAY TEXT while it is active (event 2920);
  // false when it is not built, and the command runs here.
  bool (*browser_take)(SimtkCommand* command) = nullptr;
  // The next command after an answer (the SIM's side); tests and the command feed.
  void (*answered)() = nullptr;
};
void simtk_hooks_set(const SimtkHooks& hooks);
SimtkHooks& simtk_hooks();
void simtk_screens_set(const SimtkScreens& screens);
const SimtkScreens& simtk_screens();

// A cleared command record in the phone heap (null when the heap is out); released by the
// module once the command ends.
SimtkCommand* simtk_command_alloc();
void simtk_command_release(SimtkCommand* record);
// Decodes a proactive command into a new record and hands it to the intake as the SIM
// server's event would: a record that does not read whole is answered 0x32 (0x30 for too
// many items) at once. False when it was dropped (no command details) or the heap is out.
bool simtk_command_feed(const std::uint8_t* bytes, std::size_t n);

// The intake. Each takes the record (a phone-heap block) over.
void simtk_setup_menu(SimtkCommand* record);
void simtk_command_start(SimtkCommand* record);
void simtk_command_run();
// A GET INPUT or DISPLAY TEXT the browser session was handed comes back to run as
// application (72 or 74; third 6017 for GET INPUT) over the browser.
void simtk_command_resume(SimtkCommand* record, std::uint16_t application, std::uintptr_t third);
// Event 6008: every toolkit application closes and the record is released without an answer.
void simtk_session_end();
// A record the decoder could not read whole: answered at once (0x32 or 0x30) and released.
void simtk_command_refuse(SimtkCommand* record, std::uint8_t result);

// Answers the current command and releases its record.
void simtk_terminal_response(std::uint8_t result, std::uint8_t additional = 0xFF);
bool simtk_command_pending();
const SimtkCommand* simtk_current_command();
bool simtk_redial_active();
// The call module's end of a toolkit call: answers the SET UP CALL (0x00 connected, 0x20 or
// 0x21 with the cause, 0x23 refused) unless the redial period already did.
void simtk_setup_call_answer(std::uint8_t result, std::uint8_t additional = 0xFF);
// The SS module's ends of a toolkit request (kind 0: one data byte; error: the module's code
// with the network's error block).
void simtk_ss_answer(std::uint8_t kind, const std::uint8_t* data, std::size_t length);
void simtk_ss_error_answer(std::uint8_t error, const std::uint8_t* data, std::size_t length);
std::uint8_t simtk_ss_owner();
// The SS module's end of a toolkit USSD (or its refusal of either request): the result, its
// additional byte (0xFF none) and the network's text in its coding scheme. Answered only while
// the toolkit's request is with the module, and only once.
void simtk_ussd_answer(std::uint8_t result, std::uint8_t additional, const std::uint8_t* text, std::size_t length,
                       std::uint8_t dcs);
// Bit 0 SMS confirmation shown, 1 a request confirmed, 2 answered, 3 a request with the network.
std::uint8_t simtk_busy_flags();

// The SIM services menu as the main menu shows it.
bool simtk_menu_present();
const Ucs2Char* simtk_menu_title();

// The routers' calls by name (simtk_setup_menu, simtk_command_start, simtk_command,
// simtk_command_run): true when taken.
bool simtk_router_call(const char* name, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c);
// Puts the handlers of applications 69-77 into the application table.
void simtk_install();
// Tests: the state, hooks and screens back to their start; the records held are released.
void simtk_reset();

// The handlers (the current event's arguments in UiEventArgs).
std::uint16_t simtk_menu_handler(std::uint16_t code);
std::uint16_t simtk_select_item_handler(std::uint16_t code);
std::uint16_t simtk_send_sms_handler(std::uint16_t code);
std::uint16_t simtk_display_text_handler(std::uint16_t code);
std::uint16_t simtk_play_tone_handler(std::uint16_t code);
std::uint16_t simtk_get_input_handler(std::uint16_t code);
std::uint16_t simtk_setup_call_handler(std::uint16_t code);
std::uint16_t simtk_send_ss_handler(std::uint16_t code);
std::uint16_t simtk_send_ussd_handler(std::uint16_t code);
