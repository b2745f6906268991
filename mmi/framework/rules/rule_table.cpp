// The handset's rule table: the framework's own rows (keys, the display light, the idle
// reset, the mode word, application starts). The rows of the applications' events join it
// as the applications are written. Layout: the rows' own
// rules first, in row order; the rules reached only by chaining behind them.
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
constexpr int EV_NEXT = 870, EV_PREVIOUS = 871;
constexpr int EV_SOFTKEY_LEFT = 890, EV_SOFTKEY_RIGHT = 891;
constexpr int EV_LIGHTS_ON = 7004, EV_LIGHTS_OFF = 7005;
constexpr int EV_TIMER_START = 7002, EV_TIMER_STOP = 7003;
constexpr int EV_APPS_RESET = 304, EV_NOTE_SHOW = 550;
constexpr int TIMER_LIGHT = 68;          // expires as 1445
constexpr int LIGHT_TICKS = 416;         // 10 s of phone time
constexpr int TIMER_STAR_KEY = 114;

// Action lists: list k begins at entry k.
constexpr std::uintptr_t END = UI_EVENT_NONE;
constexpr std::uintptr_t ev(int code, unsigned args) { return ui_event_word(static_cast<std::uint16_t>(code), args); }

// The constant record of the note that 900 shows instead; its contents are the notes' to
// define (a text reference for now).
constexpr std::uint8_t kNote900[4] = {4, 0, 0, 0};

enum List : int {
  L_LIGHT_TIMER_STOP = 1,   // 7003 (68)
  L_LIGHT_TIMER_START = 4,  // 7002 (68, 416)
  L_STAR_TIMER_STOP = 8,    // 7003 (114)
  L_2724 = 11,      // 2724 (2)
  L_NOTE_900 = 14,       // 862, then 550 (0, note)
  L_END = 19,
};

const std::array<std::uintptr_t, L_END> kLists = {
    0,
    ev(EV_TIMER_STOP, 1), TIMER_LIGHT, END,
    ev(EV_TIMER_START, 2), TIMER_LIGHT, LIGHT_TICKS, END,
    ev(EV_TIMER_STOP, 1), TIMER_STAR_KEY, END,
    ev(2724, 1), 2, END,
    ev(862, 0), ev(EV_NOTE_SHOW, 2), 0, reinterpret_cast<std::uintptr_t>(kNote900), END,
};

// Guards.
constexpr std::uint8_t G_KEY_PLAIN = 215;    // raises the key's plain value
constexpr std::uint8_t G_KEY_AGAIN = 217;    // multi-tap: the pending key again, else a first press
constexpr std::uint8_t G_QUERY_FILL = 246;   // 0 while no editor takes keys

// Chained rules, numbered from the end of the own rules (30).
enum Chained : int {
  C_STAR_UP = 30,       // key up of * while UI word 30 is set
  C_START_254,          // application 254 starts
  C_START_136_BUSY,     // 136 refused while UI word 151 is 3
  C_START_136_NOTE,     // 136 refused while the current soft note answers 1
  C_START_23_BUSY,      // 23 refused while UI word 61 is not 0
  C_900_BOTH,           // UI word 97 also 1
  C_QUERY_KEY,          // a key while an editor is open, typing digits: its plain value
  C_QUERY_KEY_NOT_RIGHT,
  C_QUERY_KEY_DIGITS,
  C_KEY_PLAIN,
  C_LETTER_KEY,         // the same, typing letters: multi-tap
  C_LETTER_KEY_NOT_RIGHT,
  C_LETTER_KEY_LETTERS,
  C_KEY_AGAIN,
  C_NEXT_KEY,           // the scroll keys step a menu without a query
  C_PREV_KEY,
  C_END,
};

constexpr std::array<UiRule, C_END> kRules = {{
    // 200 UI_KEY_DOWN (0-7): the display light on and its off-timer stopped; softkeys; keys
    // typed into an open editor, as digits or letters; the scroll keys without one.
    {NONE, 0, keep, raise(EV_LIGHTS_ON)},
    {NONE, 0, keep, list_raised(L_LIGHT_TIMER_STOP)},
    {ARG1, KEY_SOFT_LEFT, keep, raise(EV_SOFTKEY_LEFT)},
    {ARG1, KEY_SOFT_RIGHT, keep, raise(EV_SOFTKEY_RIGHT)},
    {G_QUERY_FILL, 0, NOT | keep, chain(C_QUERY_KEY)},
    {G_QUERY_FILL, 0, NOT | keep, chain(C_LETTER_KEY)},
    {G_QUERY_FILL, 0, keep, chain(C_NEXT_KEY)},
    {G_QUERY_FILL, 0, keep, chain(C_PREV_KEY)},
    // 201 UI_KEY_UP (8-14).
    {ARG1, KEY_STAR, keep, chain(C_STAR_UP)},
    {word(139), 1, set(0), none},
    {word(144), 1, set(0), none},
    {word(85), 24, keep, raise(1414)},
    {word(85), 23, keep, raise(1414)},
    {word(85), 0, ALWAYS | set(KEY_NONE), none},
    {NONE, 0, keep, list_raised(L_LIGHT_TIMER_START)},
    // 302 UI_RESET_IDLE (15-20).
    {word(83), 0, ALWAYS | set(0), raise(EV_APPS_RESET)},
    {word(87), 0, ALWAYS | set(1), none},
    {word(64), 0, ALWAYS | set(0), none},
    {NONE, 0, keep, list_raised(L_2724)},
    {word(89), 0, ALWAYS | set(0), none},
    {word(95), 0, ALWAYS | set(0), none},
    // 812, 813: the mode word each history level saves (21, 22).
    {word(73), 0, ALWAYS | set(1), none},
    {word(73), 0, ALWAYS | set(0), none},
    // 900 (23, 24): while UI words 96 and 97 are 1, 862 and a note instead; 115 is cleared
    // first, since the replacement ends the row.
    {word(115), 0, ALWAYS | set(0), none},
    {word(96), 1, keep, chain(C_900_BOTH)},
    // 1445, the light timer's expiry (25): the display light off.
    {NONE, 0, keep, raise(EV_LIGHTS_OFF)},
    // 1504 APPL_START (26-29).
    {word(161), 0, ALWAYS | set(3), chain(C_START_254)},
    {ARG1, 136, keep, chain(C_START_136_BUSY)},
    {ARG1, 136, keep, chain(C_START_136_NOTE)},
    {ARG1, 23, keep, chain(C_START_23_BUSY)},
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
    {G_KEY_PLAIN, 1, keep, none},
    {ARG1, KEY_SOFT_LEFT, NOT | keep, chain(C_LETTER_KEY_NOT_RIGHT)},
    {ARG1, KEY_SOFT_RIGHT, NOT | keep, chain(C_LETTER_KEY_LETTERS)},
    {word(73), 1, keep, chain(C_KEY_AGAIN)},
    {G_KEY_AGAIN, 0, ALWAYS | keep, none},
    {ARG1, KEY_NEXT, keep, raise(EV_NEXT)},
    {ARG1, KEY_PREV, keep, raise(EV_PREVIOUS)},
}};

constexpr std::array<UiRuleIndexRow, 8> kIndex = {{
    {200, 0, 8},
    {201, 8, 7},
    {302, 15, 6},
    {812, 21, 1},
    {813, 22, 1},
    {900, 23, 2},
    {1445, 25, 1},
    {1504, 26, 4},
}};

}  // namespace

const UiRuleTables& ui_rule_tables() {
  static const UiRuleTables tables{kIndex, kRules, C_STAR_UP, kLists, &ui_rule_guard_table()};
  return tables;
}
