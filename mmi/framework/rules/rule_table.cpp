// The handset's rule table: the framework's own rows (keys, the display light, the idle
// reset, the mode word, application starts) and the calls' rows (SEND and END, dialling what
// was typed, ending every call, SEND at the code requests). The rows of the applications'
// events join it as the applications are written. Layout: the rows' own rules first, in row
// order; the rules reached only by chaining behind them.
#include <array>

#include "mmi/framework/rules/rule_engine.h"
#include "mmi/framework/task/ui_event.h"

namespace {

// UI word n as a rule variable.
constexpr std::uint8_t word(int n) { return static_cast<std::uint8_t>(n + 9); }
constexpr std::uint8_t ARG1 = UI_RULE_VAR_ARG1;
constexpr std::uint8_t NONE = UI_RULE_VAR_NONE;

constexpr std::uint8_t keep = UI_RULE_NO_ASSIGN;
constexpr std::uint8_t set(int value) { return static_cast<std::uint8_t>(value); }
constexpr std::uint8_t ALWAYS = UI_RULE_ALWAYS;
constexpr std::uint8_t NOT = UI_RULE_NOT_EQUAL;

constexpr std::uint16_t none = UI_RULE_ACTION_NONE;
constexpr std::uint16_t chain(int rule) { return static_cast<std::uint16_t>(0x8000 | rule); }
constexpr std::uint16_t replace(int code) { return static_cast<std::uint16_t>(code); }
constexpr std::uint16_t raise(int code) { return static_cast<std::uint16_t>(0x4000 | code); }
constexpr std::uint16_t list_first_replaces(int list) { return static_cast<std::uint16_t>(0x2000 | list); }
constexpr std::uint16_t list_raised(int list) { return static_cast<std::uint16_t>(0x6000 | list); }

// Events.
constexpr int KEY_SOFT_LEFT = 25, KEY_SOFT_RIGHT = 26, KEY_STAR = 12, KEY_NONE = 62, KEY_PREV = 23, KEY_NEXT = 24;
constexpr int KEY_SEND = 14, KEY_END = 15;
constexpr int EV_NEXT = 870, EV_PREVIOUS = 871;
constexpr int EV_SOFTKEY_LEFT = 890, EV_SOFTKEY_RIGHT = 891;
constexpr int EV_LIGHTS_ON = 7004, EV_LIGHTS_OFF = 7005;
constexpr int EV_TIMER_START = 7002, EV_TIMER_STOP = 7003;
constexpr int EV_APPS_RESET = 304, EV_NOTE_SHOW = 550;
constexpr int TIMER_LIGHT = 68;          // expires as 1445
constexpr int LIGHT_TICKS = 416;         // 10 s of phone time
constexpr int TIMER_STAR_KEY = 114;
constexpr int APPL_IDLE = 1, APPL_INCOMING_CALL = 89;
constexpr int APPL_PIN_REQUEST = 64, APPL_CODE_AT_SIM_START = 97;  // the code requests that dial emergency numbers
constexpr int EV_CALL_KEY = 880;
constexpr int EV_DIAL_TYPED = 1010;    // dial dial_buffer as a typed number
constexpr int EV_CALLS_END = 2605;     // END during calls
constexpr int EV_CALL_ANSWER = 2625, EV_CALL_REJECT = 2673;  // the incoming-call screen's keys
constexpr int EV_DIAL_REQUEST = 2606;  // call_dial_request (kind)
constexpr int DIAL_KIND_TYPED = 2;     // dial_buffer through dial_number
constexpr int EV_SS_TYPED = 3000;      // argument 0: the string is dial_buffer
constexpr int EV_DIALLED_LIST = 640;
constexpr int EV_SIM_PB_STATUS = 5111, SIM_PB_READY = 119;
constexpr int EV_SERVICE_ON = 5005, EV_SERVICE_OFF = 5006;
constexpr int WORD_IN_SERVICE = 77;
constexpr int EV_DTMF_SENT = 5010, EV_DTMF_NEXT = 2504;
constexpr int WORD_DTMF = 91, DTMF_SENDING = 1;
// What the calls' guards answer.
constexpr int DIAL_EMPTY = 1, DIAL_LOCATION = 23, DIAL_SS_STRING = 26, DIAL_EMERGENCY = 2, LAST_NUMBER = 21;

// Action lists: list k begins at entry k.
constexpr std::uintptr_t END = UI_EVENT_NONE;
constexpr std::uintptr_t ev(int code, unsigned args) { return ui_event_word(static_cast<std::uint16_t>(code), args); }

// The constant record of the note that 900 shows instead; its contents are the notes' to
// define (a text reference for now).
constexpr std::uint8_t kNote900[4] = {4, 0, 0, 0};
// "Not allowed" (text 197): a number that fixed dialling keeps out.
constexpr std::uint8_t kNoteNotAllowed[4] = {4, 0, 197, 0};

enum List : int {
  L_LIGHT_TIMER_STOP = 1,   // 7003 (68)
  L_LIGHT_TIMER_START = 4,  // 7002 (68, 416)
  L_STAR_TIMER_STOP = 8,    // 7003 (114)
  L_2724 = 11,      // 2724 (2)
  L_NOTE_900 = 14,       // 862, then 550 (0, note)
  L_DIAL_TYPED = 19,     // 2606 (2)
  L_SS_TYPED = 22,       // 3000 (0)
  L_NOT_ALLOWED = 25,    // 550 (0, "Not allowed")
  L_END = 29,
};

const std::array<std::uintptr_t, L_END> kLists = {
    0,
    ev(EV_TIMER_STOP, 1), TIMER_LIGHT, END,
    ev(EV_TIMER_START, 2), TIMER_LIGHT, LIGHT_TICKS, END,
    ev(EV_TIMER_STOP, 1), TIMER_STAR_KEY, END,
    ev(2724, 1), 2, END,
    ev(862, 0), ev(EV_NOTE_SHOW, 2), 0, reinterpret_cast<std::uintptr_t>(kNote900), END,
    ev(EV_DIAL_REQUEST, 1), DIAL_KIND_TYPED, END,
    ev(EV_SS_TYPED, 1), 0, END,
    ev(EV_NOTE_SHOW, 2), 0, reinterpret_cast<std::uintptr_t>(kNoteNotAllowed), END,
};

// Guards.
constexpr std::uint8_t G_KEY_PLAIN = 215;    // raises the key's plain value
constexpr std::uint8_t G_KEY_AGAIN = 217;    // multi-tap: the pending key again, else a first press
constexpr std::uint8_t G_STAR_PENDING = 220;  // "*" becomes the pending key; another key ends it
constexpr std::uint8_t G_STAR_AGAIN = 221;    // "*" again in time: the next of "*+pw" (raises 207)
constexpr std::uint8_t G_QUERY_FILL = 246;   // 0 while no editor takes keys
// The calls' places 13-23 (variables 223-233).
constexpr std::uint8_t G_DIAL_CLASS = 223;   // dial_string_classify (dial_buffer)
constexpr std::uint8_t G_LAST_NUMBER = 224;  // 21 when a last number exists
constexpr std::uint8_t G_EMERGENCY = 227;    // 2 for an emergency number
constexpr std::uint8_t G_FDN_ALLOWED = 232;  // fixed dialling lets dial_buffer through
constexpr std::uint8_t G_CALLS_END = 233;    // ends every call, answers 1

// The rows' first rules and counts.
enum Row : int {
  R_200 = 0, N_200 = 15,
  R_201 = R_200 + N_200, N_201 = 7,
  R_302 = R_201 + N_201, N_302 = 6,
  R_812 = R_302 + N_302,
  R_813 = R_812 + 1,
  R_900 = R_813 + 1, N_900 = 2,
  R_1010 = R_900 + N_900, N_1010 = 4,
  R_1445 = R_1010 + N_1010,
  R_1504 = R_1445 + 1, N_1504 = 4,
  R_2605 = R_1504 + N_1504,
  R_5005 = R_2605 + 1,
  R_5006 = R_5005 + 1,
  R_5010 = R_5006 + 1,
  R_5111 = R_5010 + 1, N_5111 = 2,
  R_OWN_END = R_5111 + N_5111,
};

// Chained rules, numbered from the end of the own rules.
enum Chained : int {
  C_STAR_UP = R_OWN_END,  // key up of * while UI word 30 is set
  C_START_254,          // application 254 starts
  C_START_136_BUSY,     // 136 refused while UI word 151 is 3
  C_START_136_NOTE,     // 136 refused while the current soft note answers 1
  C_START_23_BUSY,      // 23 refused while UI word 61 is not 0
  C_900_BOTH,           // UI word 97 also 1
  C_QUERY_KEY,          // a key while an editor is open, typing digits: its plain value
  C_QUERY_KEY_NOT_RIGHT,
  C_QUERY_KEY_DIGITS,
  C_KEY_PLAIN,
  C_KEY_PLAIN_FIRST,    // not "*" again: the plain value, and "*" is marked pending
  C_STAR_MARK,
  C_LETTER_KEY,         // the same, typing letters: multi-tap
  C_LETTER_KEY_NOT_RIGHT,
  C_LETTER_KEY_LETTERS,
  C_KEY_AGAIN,
  C_NEXT_KEY,           // the scroll keys step a menu without a query
  C_PREV_KEY,
  C_SEND_INCOMING,      // SEND answers on the incoming-call screen
  C_SEND_IDLE,          // SEND in idle with digits typed dials them
  C_SEND_TYPED,
  C_SEND_EMPTY_IDLE,    // SEND in idle without digits opens the dialled numbers
  C_SEND_EMPTY,
  C_SEND_LAST,
  C_SEND_PIN_REQUEST,   // SEND at a code request is its call key: the digits typed may be an
  C_SEND_CODE_AT_SIM_START,  // emergency number, which the request dials
  C_END_INCOMING,       // END rejects on the incoming-call screen
  C_END_CALLS,          // END while calls exist ends them
  C_FDN_EMERGENCY,      // fixed dialling on: an emergency number passes
  C_FDN_REFUSED,
  C_SIM_PB_READY,       // the SIM's phonebook answered ready: UI word 100 is 2
  C_SIM_PB_ABSENT,      // any other answer: a state that is not ready
  C_END,
};

constexpr std::array<UiRule, C_END> kRules = {{
    // 200 UI_KEY_DOWN: the display light on and its off-timer stopped; softkeys; SEND and
    // END by the screen and the calls; keys typed into an open editor, as digits or
    // letters; the scroll keys without one.
    {NONE, 0, keep, raise(EV_LIGHTS_ON)},
    {NONE, 0, keep, list_raised(L_LIGHT_TIMER_STOP)},
    {ARG1, KEY_SOFT_LEFT, keep, raise(EV_SOFTKEY_LEFT)},
    {ARG1, KEY_SOFT_RIGHT, keep, raise(EV_SOFTKEY_RIGHT)},
    {ARG1, KEY_SEND, keep, chain(C_SEND_INCOMING)},
    {ARG1, KEY_SEND, keep, chain(C_SEND_IDLE)},
    {ARG1, KEY_SEND, keep, chain(C_SEND_EMPTY_IDLE)},
    {ARG1, KEY_SEND, keep, chain(C_SEND_PIN_REQUEST)},
    {ARG1, KEY_SEND, keep, chain(C_SEND_CODE_AT_SIM_START)},
    {ARG1, KEY_END, keep, chain(C_END_INCOMING)},
    {ARG1, KEY_END, keep, chain(C_END_CALLS)},
    {G_QUERY_FILL, 0, NOT | keep, chain(C_QUERY_KEY)},
    {G_QUERY_FILL, 0, NOT | keep, chain(C_LETTER_KEY)},
    {G_QUERY_FILL, 0, keep, chain(C_NEXT_KEY)},
    {G_QUERY_FILL, 0, keep, chain(C_PREV_KEY)},
    // 201 UI_KEY_UP.
    {ARG1, KEY_STAR, keep, chain(C_STAR_UP)},
    {word(139), 1, set(0), none},
    {word(144), 1, set(0), none},
    {word(85), 24, keep, raise(1414)},
    {word(85), 23, keep, raise(1414)},
    {word(85), 0, ALWAYS | set(KEY_NONE), none},
    {NONE, 0, keep, list_raised(L_LIGHT_TIMER_START)},
    // 302 UI_RESET_IDLE.
    {word(83), 0, ALWAYS | set(0), raise(EV_APPS_RESET)},
    {word(87), 0, ALWAYS | set(1), none},
    {word(64), 0, ALWAYS | set(0), none},
    {NONE, 0, keep, list_raised(L_2724)},
    {word(89), 0, ALWAYS | set(0), none},
    {word(95), 0, ALWAYS | set(0), none},
    // 812, 813: the mode word each history level saves.
    {word(73), 0, ALWAYS | set(1), none},
    {word(73), 0, ALWAYS | set(0), none},
    // 900: while UI words 96 and 97 are 1, 862 and a note instead; 115 is cleared
    // first, since the replacement ends the row.
    {word(115), 0, ALWAYS | set(0), none},
    {word(96), 1, keep, chain(C_900_BOTH)},
    // 1010: dial dial_buffer. A network string goes to the supplementary services; a
    // phonebook location goes to the request, which dials the number stored there as typed
    // (so fixed dialling judges that number, not the location's digits); with fixed dialling
    // on, a number outside the list is refused unless it is an emergency number; anything
    // else is requested, and one that cannot be encoded gets the request's own note.
    {G_DIAL_CLASS, DIAL_SS_STRING, keep, list_first_replaces(L_SS_TYPED)},
    {G_DIAL_CLASS, DIAL_LOCATION, keep, list_first_replaces(L_DIAL_TYPED)},
    {word(127), 1, keep, chain(C_FDN_EMERGENCY)},
    {G_DIAL_CLASS, DIAL_EMPTY, NOT | keep, list_first_replaces(L_DIAL_TYPED)},
    // 1445, the light timer's expiry: the display light off.
    {NONE, 0, keep, raise(EV_LIGHTS_OFF)},
    // 1504 APPL_START.
    {word(161), 0, ALWAYS | set(3), chain(C_START_254)},
    {ARG1, 136, keep, chain(C_START_136_BUSY)},
    {ARG1, 136, keep, chain(C_START_136_NOTE)},
    {ARG1, 23, keep, chain(C_START_23_BUSY)},
    // 2605, END during calls: every call is released; the event goes on.
    {G_CALLS_END, 0, ALWAYS | keep, none},
    // 5005, 5006: the network's service on and off; the calls, messages, menus and the
    // phonebook read it from UI word 77.
    {word(WORD_IN_SERVICE), 0, ALWAYS | set(1), none},
    {word(WORD_IN_SERVICE), 0, ALWAYS | set(0), none},
    // 5010, the network took the last DTMF tone: the next queued one goes while sending.
    {word(WORD_DTMF), DTMF_SENDING, keep, raise(EV_DTMF_NEXT)},
    // 5111, the SIM server's phonebook start-up result (119 ready): the phonebook's state of
    // the SIM memory.
    {ARG1, SIM_PB_READY, keep, chain(C_SIM_PB_READY)},
    {ARG1, SIM_PB_READY, NOT | keep, chain(C_SIM_PB_ABSENT)},
    // Chained.
    {word(30), 0, NOT | keep, list_raised(L_STAR_TIMER_STOP)},
    {ARG1, 254, keep, none},
    {word(151), 3, keep, replace(UI_EVENT_NONE)},
    {212, 1, keep, replace(UI_EVENT_NONE)},
    {word(61), 0, NOT | keep, replace(UI_EVENT_NONE)},
    {word(97), 1, keep, list_first_replaces(L_NOTE_900)},
    {ARG1, KEY_SOFT_LEFT, NOT | keep, chain(C_QUERY_KEY_NOT_RIGHT)},
    {ARG1, KEY_SOFT_RIGHT, NOT | keep, chain(C_QUERY_KEY_DIGITS)},
    {word(73), 1, NOT | keep, chain(C_KEY_PLAIN)},
    // Digits: "*" pressed again within the multi-tap time-out turns into "+", "p", "w" and
    // back, so a number can carry its international prefix and its post-dial part.
    {G_STAR_AGAIN, 0, keep, chain(C_KEY_PLAIN_FIRST)},
    {G_KEY_PLAIN, 1, keep, chain(C_STAR_MARK)},
    {G_STAR_PENDING, 0, ALWAYS | keep, none},
    {ARG1, KEY_SOFT_LEFT, NOT | keep, chain(C_LETTER_KEY_NOT_RIGHT)},
    {ARG1, KEY_SOFT_RIGHT, NOT | keep, chain(C_LETTER_KEY_LETTERS)},
    {word(73), 1, keep, chain(C_KEY_AGAIN)},
    {G_KEY_AGAIN, 0, ALWAYS | keep, none},
    {ARG1, KEY_NEXT, keep, raise(EV_NEXT)},
    {ARG1, KEY_PREV, keep, raise(EV_PREVIOUS)},
    {word(76), APPL_INCOMING_CALL, keep, replace(EV_CALL_ANSWER)},
    {word(76), APPL_IDLE, keep, chain(C_SEND_TYPED)},
    {G_QUERY_FILL, 2, keep, replace(EV_DIAL_TYPED)},
    {word(76), APPL_IDLE, keep, chain(C_SEND_EMPTY)},
    {G_QUERY_FILL, 1, keep, chain(C_SEND_LAST)},
    {G_LAST_NUMBER, LAST_NUMBER, keep, replace(EV_DIALLED_LIST)},
    {word(76), APPL_PIN_REQUEST, keep, replace(EV_CALL_KEY)},
    {word(76), APPL_CODE_AT_SIM_START, keep, replace(EV_CALL_KEY)},
    {word(76), APPL_INCOMING_CALL, keep, replace(EV_CALL_REJECT)},
    {word(66), 0, NOT | keep, replace(EV_CALLS_END)},
    {G_EMERGENCY, DIAL_EMERGENCY, NOT | keep, chain(C_FDN_REFUSED)},
    {G_FDN_ALLOWED, 0, keep, list_first_replaces(L_NOT_ALLOWED)},
    {word(100), 0, ALWAYS | set(2), none},
    {word(100), 0, ALWAYS | set(1), none},
}};

constexpr std::array<UiRuleIndexRow, 14> kIndex = {{
    {200, R_200, N_200},
    {201, R_201, N_201},
    {302, R_302, N_302},
    {812, R_812, 1},
    {813, R_813, 1},
    {900, R_900, N_900},
    {EV_DIAL_TYPED, R_1010, N_1010},
    {1445, R_1445, 1},
    {1504, R_1504, N_1504},
    {EV_CALLS_END, R_2605, 1},
    {EV_SERVICE_ON, R_5005, 1},
    {EV_SERVICE_OFF, R_5006, 1},
    {EV_DTMF_SENT, R_5010, 1},
    {EV_SIM_PB_STATUS, R_5111, N_5111},
}};
static_assert(R_OWN_END == 47, "the own rules' count matches the rows");

}  // namespace

const UiRuleTables& ui_rule_tables() {
  static const UiRuleTables tables{kIndex, kRules, R_OWN_END, kLists, &ui_rule_guard_table()};
  return tables;
}
