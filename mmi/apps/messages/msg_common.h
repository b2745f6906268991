// What the messages application's screens share: their numbers and events, the requests to
// the SMS server (raised as events for the routers), the notes, the busy-store retry on
// timer 50, and the hooks into modules outside the application. UI task only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/lib/ucs2.h"

// Applications.
inline constexpr std::uint16_t APPL_MSG_OUTBOX = 28, APPL_MSG_INBOX = 29, APPL_MSG_FLASH = 30, APPL_MSG_READER = 31,
                               APPL_MSG_EDITOR = 32, APPL_MSG_SENDER = 33, APPL_MSG_PARAM_SETS = 34,
                               APPL_MSG_PARAM_SET = 35, APPL_MSG_SAVE = 36, APPL_MSG_USE_NUMBER = 54,
                               APPL_MSG_USE_ADDRESS = 55, APPL_MSG_FOLDER_DELETE = 216;
inline constexpr std::uint16_t APPL_TEMPLATE_LIST = 210, APPL_TEMPLATE_VIEW = 211, APPL_TEMPLATE_OPTIONS = 212,
                               APPL_SHORT_LIST = 213, APPL_SHORT_VIEW = 214, APPL_SHORT_OPTIONS = 215;
inline constexpr std::uint16_t APPL_CHAT_NUMBER = 224, APPL_CHAT_NICK = 225, APPL_CHAT_SCREEN = 223, APPL_REMINDER_EDIT = 179,
                               APPL_CLOCK_SET = 131;

// The SMS server's answers and the requests raised to it.
inline constexpr std::uint16_t EV_SMS_STORED = 3101, EV_SMS_STORE_FAILED = 3102, EV_SMS_READ = 3103,
                               EV_SMS_DELETED = 3104, EV_SMS_READ_FAILED = 3105, EV_SMS_PARAMS_FAILED = 3109,
                               EV_SMS_PARAMS = 3110, EV_SMS_SENT = 3113, EV_SMS_SEND_FAILED = 3114,
                               EV_SMS_INDEX = 3115, EV_SMS_INDEX_FAILED = 3116, EV_SMS_PARAMS_WRITTEN = 3131;
inline constexpr std::uint16_t REQ_SMS_STORE = 5211, REQ_SMS_READ = 5212, REQ_SMS_DELETE = 5213,
                               REQ_SMS_PARAMS_READ = 5223, REQ_SMS_PARAMS_WRITE = 5224, REQ_SMS_INDEX = 5235;
inline constexpr std::uintptr_t MSG_REQUESTER = 'f';

// The retry timer and its expiry.
inline constexpr std::uint16_t MSG_RETRY_TIMER = 50, MSG_RETRY_TICKS = 12, EV_MSG_RETRY = 1435;
inline constexpr std::uint16_t EV_BACK = 1515, EV_STOP = 5000, EV_SETTINGS_SAVE = 1950;

// UI words.
inline constexpr int UI_WORD_REPLY_PATH = 23, UI_WORD_DELIVERY_REPORTS = 24, UI_WORD_EDITOR_FLAG = 30,
                     UI_WORD_LINE = 45, UI_WORD_STATE = 63, UI_WORD_CANCEL = 70, UI_WORD_MSG_UNAVAILABLE = 96;

// Notes.
inline constexpr std::uint8_t NOTE_ERROR = 0, NOTE_WARNING = 2, NOTE_INFO = 3, NOTE_WAIT = 51, NOTE_SENDING = 53,
                              NOTE_DONE = 70, NOTE_SENT = 73, NOTE_CANCEL = 74;
inline constexpr std::uint16_t TEXT_MSG_UNAVAILABLE = 1114, TEXT_MSG_BUSY = 1435;

struct MsgHooks {
  void (*alert_tone)() = nullptr;                                    // the message alert
  void (*tone_request)(std::uint16_t tone, std::uint8_t volume) = nullptr;
  std::int32_t (*clock_now)() = nullptr;                             // 0x7FFFFFFF: not set
  bool (*group_read)(std::uint8_t group, std::uint16_t index, std::uint8_t* out, std::size_t n) = nullptr;
  bool (*group_write)(std::uint8_t group, std::uint16_t index, const std::uint8_t* in, std::size_t n) = nullptr;
  // The PC link's reply (it releases the record).
  void (*pc_text_entry_reply)(void* record) = nullptr;
  // Whether the SIM offers two lines and the current line's profile keeps reply and forward.
  bool (*line_restricts)() = nullptr;
  // Permanent settings by id (the chat's nickname).
  bool (*setting_read)(std::uint16_t id, std::uint8_t* out, std::size_t n) = nullptr;
  bool (*setting_write)(std::uint16_t id, const std::uint8_t* in, std::size_t n) = nullptr;
};
void msg_hooks_set(const MsgHooks& hooks);
const MsgHooks& msg_hooks();

void msg_raise(std::uint16_t code, unsigned count = 0, std::uintptr_t a = 0, std::uintptr_t b = 0,
               std::uintptr_t c = 0);
// APPL_START with the application and up to two arguments.
void msg_start(std::uint16_t application, std::uintptr_t a = 0, std::uintptr_t b = 0);
void msg_note(std::uint8_t kind, std::uint16_t text);
// A note of a formatted or built text: the text is copied into one of two rotating buffers.
void msg_note_text(std::uint8_t kind, const Ucs2Char* text);
bool msg_unavailable();

// Requests to the SMS server.
void msg_index_request();
void msg_read_request(std::uint8_t location);
void msg_delete_request(std::uint8_t location);
void msg_store_request(std::uint8_t* slot);  // a 255-byte phone-heap slot, now the server's
void msg_params_read_request(std::uint8_t set);
void msg_params_write_request(std::uint8_t* record);  // a 46-byte phone-heap record, now the server's

// The busy-store retry: armed by one screen, its expiry taken only by that screen.
void msg_retry_arm(std::uint16_t owner, std::uint8_t purpose);
// The purpose when the expiry belongs to owner (and disarms it), else 0.
std::uint8_t msg_retry_take(std::uint16_t owner);
void msg_retry_drop(std::uint16_t owner);

// The first argument of the event being run as a record pointer.
template <typename T = std::uint8_t>
T* msg_arg_ptr(int n);
void msg_free(void* block);

// Screens shared by the applications.
// A yes/no query on a text id; acceptance raises 1400 (QUERY_EVENT_COMPLETE).
void msg_confirm_open(std::uint16_t text);
// The text viewer on a UCS-2 text that stays the caller's while shown: with the current
// application's softkeys, or the viewer's own Exit (details and the like).
void msg_viewer_open(Ucs2Char* text, bool own_softkeys = true);
void msg_viewer_close();
// A run-time list entry. The options lists pick with Select and go back with Back (set 74):
// the reader's, the editor's and the chat's own softkeys would leave them no way to choose.
inline constexpr std::uint32_t MSG_SOFTKEYS_PICK = 74;
// The left softkey of set 74 (Select, OK): the event that accepts the messages' queries.
inline constexpr std::uint16_t MSG_QUERY_ACCEPT = 840;
struct DynMenuItem;
DynMenuItem msg_menu_item(const std::uint8_t* text, std::uintptr_t value, std::uint16_t event, std::uint16_t icon = 515,
                          std::uint32_t softkeys = 0);
// An inline text reference of a UCS-2 text in a caller's buffer (2 + 2 * (n + 1) bytes).
const std::uint8_t* msg_inline_ref(std::uint8_t* buffer, std::size_t size, const Ucs2Char* text);
