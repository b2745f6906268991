/*
 * Runs the call cost screens: a menu that shows the last and total cost, and from it the reset of
 * the costs, the price per unit and the cost limit. Each screen is a handler called with one event
 * code at a time, so its progress is held in a state variable between calls. The three that change
 * something first refuse during a call, then ask for PIN2 where the meter mode wants it, then
 * write to the SIM and wait for its answer event. Price and limit depend on each other: a new
 * price recalculates a set limit, and a valid price makes the limit editor work in currency.
 */
#include "mmi/apps/calls/call_cost_apps.h"

#include <array>
#include <cstdio>
#include <string>

#include "mmi/apps/calls/call_guards.h"
#include "mmi/apps/calls/call_meters.h"
#include "mmi/framework/input/query_editor.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_defs.h"
#include "mmi/framework/win/win_manager.h"
#include "platform/lib/text_id.h"
#include "platform/lib/ucs2.h"
#include "platform/servers/sim/sim_info.h"
#include "platform/servers/sim/sim_sim.h"

namespace {

CallCostAppHooks g_hooks;

constexpr std::uint16_t APPL_PIN2_CHECK = 67;
constexpr std::uintptr_t PIN2_RIGHT = 0;  // the PIN2 check's result when the code was right
constexpr std::uint16_t EV_COST_VALUE = 2205;
constexpr std::uint16_t EV_LIMIT_OFF = 2203, EV_LIMIT_EDIT = 2204, EV_CURRENCY_TYPED = 2208, EV_PRICE_TYPED = 2209,
                        EV_PRICE_EDIT = 2210, EV_PRICE_UNITS = 2221;
// The SIM's answers: the ACM set (130), ACMmax set (132), the price set (133).
constexpr std::uint16_t EV_ACM_SET = 5117, EV_ACM_MAX_SET = 5118, EV_PRICE_SET = 5120;
// The first argument of a SIM answer must match the number for that write; a handler takes any
// other value as a failure.
constexpr std::uint8_t SIM_ACM_SET = 130, SIM_ACM_MAX_SET = 132, SIM_PRICE_SET = 133;
constexpr std::uint16_t EV_SELECT = 840;
constexpr int UI_WORD_MENU_ENTRY = 63, UI_WORD_LIMIT_REACHED = 107, UI_WORD_LINE = 123, UI_WORD_PRICE_VALID = 132,
              UI_WORD_ACM_MAX_SET = 133, UI_WORD_LIMIT_ON = 134;
// The PIN2 check closes at once while the menu entry word is 3.
constexpr std::uint16_t PIN2_CLOSES_AT_ONCE = 3;
constexpr std::uint8_t kNoteInfo = 0, kNoteDone = 3;
constexpr std::uint32_t LIMIT_UNITS_END = 0x1000000;  // a SIM meter's three bytes

constexpr std::uint16_t kTextCosts = 1090, kTextLastCost = 1101, kTextAllCost = 1102, kTextPrice = 1103,
                        kTextLimit = 1108, kTextReset = 1121, kTextSetPrice = 1122, kTextUnitsOnly = 1127,
                        kTextPricePrompt = 1128, kTextCurrencyPrompt = 1134, kTextNoLimit = 1135,
                        kTextSetLimit = 1136, kTextLimitCurrency = 1149, kTextLimitUnits = 1075;
constexpr std::uint16_t kTextDuringCall = 560, kTextNotPossible = 1113, kTextCostsReset = 686, kTextDone = 740,
                        kTextInvalidPrice = 945, kTextValueNotAllowed = 981, kTextFailed = 1309;

// The longest typed amount and currency. Their buffers are one byte longer, so a zero still ends a
// full entry.
constexpr std::size_t kAmountChars = 10, kCurrencyChars = 3;

// The value, 0 or 1, tells the two costs apart. It later goes to aoc_menu_cost_text as the choice
// of cost.
MenuEntry value_entry(std::uint16_t text, std::uintptr_t value) {
  return {text_ref(text), value, MENU_NO_ICON, EV_COST_VALUE, 0, MENU_ITEM_SHOW_VALUE, MENU_NO_ANIMATION};
}
// Here the value is the number of the application to start. The highlight case compares it with
// the cost values 0 and 1, so those two numbers must not be used for an application in this menu.
MenuEntry start_entry(std::uint16_t text, std::uintptr_t appl) {
  return {text_ref(text), appl, MENU_NO_ICON, MENU_EVENT_START, 0, 0, MENU_NO_ANIMATION};
}
MenuEntry event_entry(std::uint16_t text, std::uint16_t event, std::uintptr_t value) {
  return {text_ref(text), value, MENU_NO_ICON, event, 0, 0, MENU_NO_ANIMATION};
}
// The two-entry menus open on their first entry, whose value is 1.
constexpr std::uintptr_t kFirstEntry = 1, kSecondEntry = 2;

// The costs menu shows one entry at a time, the two costs with their values below.
std::array<MenuEntry, 6> g_cost_items;
// The count leaves out the title, which is item 0 of the array: 5 entries for 6 items. The item
// pointers of the three menus stay null until menus_build fills them in.
MenuDescriptor g_costs_menu = {nullptr, 5, 0, MENU_B_REPORT_HIGHLIGHT, 0, nullptr};
std::array<MenuEntry, 3> g_price_items;
MenuDescriptor g_price_menu = {nullptr, 2, MENU_A_LIST_VIEW, 0, 0, nullptr};
std::array<MenuEntry, 3> g_limit_items;
MenuDescriptor g_limit_menu = {nullptr, 2, MENU_A_LIST_VIEW, 0, 0, nullptr};

void menus_build() {
  g_cost_items = {{{text_ref(kTextCosts), 0, MENU_NO_ICON, MENU_EVENT_NONE, 0, 0, MENU_NO_ANIMATION},
                   value_entry(kTextLastCost, 0), value_entry(kTextAllCost, 1),
                   start_entry(kTextPrice, APPL_PRICE_PER_UNIT), start_entry(kTextLimit, APPL_COST_LIMIT),
                   start_entry(kTextReset, APPL_COSTS_RESET)}};
  g_costs_menu.items = g_cost_items.data();
  g_price_items = {{{text_ref(kTextPrice), 0, MENU_NO_ICON, MENU_EVENT_NONE, 0, 0, MENU_NO_ANIMATION},
                    event_entry(kTextSetPrice, EV_PRICE_EDIT, kFirstEntry),
                    event_entry(kTextUnitsOnly, EV_PRICE_UNITS, kSecondEntry)}};
  g_price_menu.items = g_price_items.data();
  g_limit_items = {{{text_ref(kTextLimit), 0, MENU_NO_ICON, MENU_EVENT_NONE, 0, 0, MENU_NO_ANIMATION},
                    event_entry(kTextNoLimit, EV_LIMIT_OFF, kFirstEntry),
                    event_entry(kTextSetLimit, EV_LIMIT_EDIT, kSecondEntry)}};
  g_limit_menu.items = g_limit_items.data();
}

// Arguments count from 1, so arg(1) reads UiEventArgs.arg[0]. n must be at least 1, since 0 - 1
// wraps round to a huge index.
std::uintptr_t arg(std::size_t n) { return UiEventArgs.arg[n - 1]; }
void raise(std::uint16_t code, unsigned count = 0, std::uintptr_t a = 0) { ui_event_raise(ui_event_word(code, count), a); }
void note(std::uint16_t text, std::uint8_t kind) {
  ui_event_raise(ui_event_word(550, 2), kind, reinterpret_cast<std::uintptr_t>(text_ref(text)));
}
void settings_save() {
  if (g_hooks.ui_settings_save != nullptr) g_hooks.ui_settings_save();
}
std::uint8_t current_line() { return (ui_word(UI_WORD_LINE) & 0xFF) == 1 ? 1 : 0; }

// The limit in units. 0 stands both for no limit and for a failed read, and the callers treat the
// two alike.
std::uint32_t acm_max() {
  std::uint32_t v = 0;
  return sim_info_read_acm_max(&v) == SIM_INFO_OK ? v : 0;
}
// Packs up to three characters with the first in the lowest byte: "EUR" becomes 0x00525545.
// Shorter text leaves the upper bytes zero. The cast to unsigned char keeps a character above 0x7F
// from spreading its sign into the other bytes.
std::uint32_t currency_word(const char* text) {
  std::uint32_t w = 0;
  for (std::size_t i = 0; i < kCurrencyChars && text[i] != 0; ++i)
    w |= static_cast<std::uint32_t>(static_cast<unsigned char>(text[i])) << (8 * i);
  return w;
}

// The costs menu's entry, kept beside UI word 63 while a child runs.
std::uintptr_t g_cost_entry = 0;
std::array<std::uint8_t, 2 * 26> g_value{};

// An amount typed as digits with one optional point; false for anything else or for more
// digits than 32 bits hold.
bool amount_parse(const char* text, Decimal* out) {
  std::uint64_t m = 0;
  int exponent = 0;
  // The size is tested before the value is narrowed to 32 bits; otherwise 4294967296 would come
  // out as 0.
  if (!decimal_digits_parse(text, &m, &exponent) || m > 0xFFFFFFFFull) return false;
  *out = Decimal{static_cast<std::uint32_t>(m), static_cast<std::int8_t>(exponent)};
  return true;
}

// Whole units of a decimal (the fraction cut off); saturates above 32 bits.
std::uint64_t whole(Decimal d) {
  std::uint64_t v = d.mantissa;
  // v is at most 32 bits before each multiplication, so the product fits in 64 bits and the loop
  // can stop at the first overflow. Mantissa 5 with exponent 3 gives 5000.
  for (int e = d.exponent; e > 0; --e) {
    v *= 10;
    if (v > 0xFFFFFFFFull) return 0x100000000ull;
  }
  // Integer division drops one fraction digit a round: 1234 with exponent -2 goes to 123, then 12.
  for (int e = d.exponent; e < 0; ++e) v /= 10;
  return v;
}

// PIN2, where the meter mode asks for it: 0 go on, 1 asked (wait for the resume), 2 the
// meter mode cannot be read (note shown).
int pin2_step(bool* asked) {
  bool needed = false;
  if (!aoc_pin2_needed(&needed)) {
    note(kTextNotPossible, kNoteInfo);
    return 2;
  }
  if (!needed) return 0;
  *asked = true;
  raise(APPL_START, 1, APPL_PIN2_CHECK);
  return 1;
}
// Both tests are needed: PIN2_RIGHT is 0, so a zero third argument means nothing unless the resume
// also reports that the check was completed.
bool pin2_answered_right() { return arg(1) == APPL_RESUME_DONE && arg(3) == PIN2_RIGHT; }

// The reset, the price and the limit start the same way: refused during a call, behind PIN2
// where the meter mode asks for it; `start` runs once they may (at once or after PIN2).
template <typename State, typename Start>
std::uint16_t guarded_enter(State* state, Start start) {
  *state = State::IDLE;
  if (calls_exist()) {
    note(kTextDuringCall, kNoteInfo);
    return APPL_CLOSE;
  }
  bool asked = false;
  const int step = pin2_step(&asked);
  if (step == 2) return APPL_CLOSE;
  if (step == 1) {
    *state = State::PIN2;
    return APPL_HANDLED;
  }
  return start();
}
template <typename State, typename Start>
std::uint16_t guarded_resume(State* state, Start start) {
  // Only a resume that finds the state at PIN2 is the check's result. A wrong or abandoned check
  // closes the application. In the later states a resume changes nothing, so an open menu or a
  // pending SIM answer is kept.
  if (*state == State::PIN2) {
    if (!pin2_answered_right()) {
      *state = State::IDLE;
      return APPL_CLOSE;
    }
    return start();
  }
  return *state == State::IDLE ? APPL_CLOSE : APPL_HANDLED;
}
template <typename State>
auto menu_start(State* state, const MenuDescriptor& menu) {
  // The state pointer is captured by value, since the parameter is gone when the lambda runs. The
  // menu is captured by reference and must outlive it, which the menus at namespace level do.
  return [state, &menu] {
    *state = State::MENU;
    menu_open(&menu, kFirstEntry, 0xFFFF);
    return APPL_HANDLED;
  };
}
template <typename State>
std::uint16_t guarded_menu_enter(State* state, const MenuDescriptor& menu) {
  return guarded_enter(state, menu_start(state, menu));
}
template <typename State>
std::uint16_t guarded_menu_resume(State* state, const MenuDescriptor& menu) {
  return guarded_resume(state, menu_start(state, menu));
}

// ---- 25: reset costs ----
enum class ResetState : std::uint8_t { IDLE, PIN2, WAITING };
// WAITING marks that a reset was sent from here. An ACM answer in any other state is passed on
// unhandled.
ResetState g_reset = ResetState::IDLE;

std::uint16_t reset_start() {
  // The state is set before the request goes out, so the answer finds WAITING however soon it
  // comes.
  g_reset = ResetState::WAITING;
  aoc_acm_reset(current_line());
  return APPL_HANDLED;
}

// ---- 26: price per unit ----
enum class PriceState : std::uint8_t { IDLE, PIN2, MENU, PRICE, CURRENCY, WAITING };
// The full path is PIN2 if needed, MENU, PRICE, CURRENCY, WAITING. Choosing units only jumps from
// MENU straight to WAITING.
PriceState g_price = PriceState::IDLE;
std::array<std::uint8_t, kAmountChars + 1> g_price_text{};
std::array<std::uint8_t, kCurrencyChars + 1> g_currency_text{};
// The accepted price and the limit worked out for it wait here while the currency is typed.
// Nothing goes to the SIM before both entries are complete.
Decimal g_new_price{};
bool g_limit_converted = false;
std::uint32_t g_converted_limit = 0;

const QueryDescriptor kPriceQuery = {kAmountChars, WIN_QUERY_NUMBER, EV_SELECT, 0, QUERY_F7_CLOSE_WINDOW,
                                     QUERY_F8_DECIMAL_POINT, 0, text_ref(kTextPricePrompt), 0, 0, 0};
const QueryDescriptor kCurrencyQuery = {kCurrencyChars, WIN_QUERY_NAME, EV_SELECT, 0, QUERY_F7_CLOSE_WINDOW,
                                        0, 0, text_ref(kTextCurrencyPrompt), 0, 0, 0};

void price_query_open() {
  g_price = PriceState::PRICE;
  g_price_text.fill(0);
  query_open_ex(g_price_text.data(), &kPriceQuery, EV_PRICE_TYPED);
}

// Opens with the currency already stored, so the user can confirm it unchanged.
void currency_query_open() {
  g_price = PriceState::CURRENCY;
  g_currency_text.fill(0);
  Decimal old;
  char currency[4] = {};
  price_read(&old, currency);
  for (std::size_t i = 0; i < kCurrencyChars && currency[i] != 0; ++i)
    g_currency_text[i] = static_cast<std::uint8_t>(currency[i]);
  query_open_ex(g_currency_text.data(), &kCurrencyQuery, EV_CURRENCY_TYPED);
}

// A set limit keeps its cost under the new price: false when it cannot.
bool limit_convert(Decimal price) {
  g_limit_converted = false;
  // With no limit set, or no old price to value it by, there is nothing to convert and the new
  // price is accepted as it is.
  const std::uint32_t max = acm_max();
  Decimal old;
  char currency[4];
  if (max == 0 || !price_read(&old, currency)) return true;
  Decimal cost, units;
  // Units times old price gives the cost, and the cost divided by the new price gives the new
  // units. A limit of 1000 units at 0.10 is worth 100; at a new price of 0.25 it becomes 400
  // units.
  if (!decimal_multiply(Decimal{max, 0}, old, &cost) || !decimal_divide(cost, price, &units)) return false;
  const std::uint64_t n = whole(units);
  // The result must fit the meter's three bytes, so 16777215 is the highest. It must not drop to 0
  // while a limit is on, because 0 units means no limit and the new price would silently remove
  // it.
  if (n >= LIMIT_UNITS_END || (n == 0 && ui_word(UI_WORD_LIMIT_ON) == 1)) return false;
  g_limit_converted = true;
  g_converted_limit = static_cast<std::uint32_t>(n);
  return true;
}

void price_store(Decimal price, std::uint32_t currency) {
  // Written only when limit_convert has just produced a new value; otherwise the limit on the SIM
  // is left alone.
  if (g_limit_converted) sim_acm_max_write(&g_converted_limit);
  // The currency goes first, then the price. A zero price is stored as the word 0 without asking
  // price_word.
  const std::uint32_t words[2] = {currency, price.mantissa == 0 ? 0 : price_word(price)};
  g_price = PriceState::WAITING;
  sim_puct_write(words);
}

// ---- 27: cost limit ----
enum class LimitState : std::uint8_t { IDLE, PIN2, MENU, EDITOR, WAITING };
// EDITOR is reached from MENU, or again after a refused entry or a failed write. Switching the
// limit off goes from MENU straight to WAITING.
LimitState g_limit = LimitState::IDLE;
std::array<std::uint8_t, kAmountChars + 1> g_limit_text{};
std::uint32_t g_limit_units = 0;
// Not const like the price queries, because the prompt and the digit flags are chosen each time
// the editor opens.
QueryDescriptor g_limit_query = {kAmountChars, WIN_QUERY_NUMBER, EV_SELECT, 0, QUERY_F7_CLOSE_WINDOW, 0, 0,
                                 nullptr, 0, 0, 0};

// True when the price is marked valid and can also be read; it then fills in the price. The editor
// and limit_units both ask here, so an amount is shown and read back in the same unit.
bool currency_mode(Decimal* price) {
  char currency[4];
  return ui_word(UI_WORD_PRICE_VALID) == 1 && price_read(price, currency);
}

// The editor opens on the limit as it stands: its cost in currency mode, else its units.
void limit_editor_open() {
  g_limit = LimitState::EDITOR;
  g_limit_text.fill(0);
  const std::uint32_t max = acm_max();
  Decimal price;
  std::string shown;
  if (currency_mode(&price)) {
    g_limit_query.prompt = text_ref(kTextLimitCurrency);
    g_limit_query.flags8 = QUERY_F8_DECIMAL_POINT;
    Decimal cost;
    // The cost gets as many decimals as the price: with a price of 0.25 (exponent -2) two are
    // asked for. With no limit set the field stays empty.
    if (max != 0 && decimal_multiply(Decimal{max, 0}, price, &cost))
      shown = decimal_text(cost, price.exponent < 0 ? static_cast<unsigned>(-price.exponent) : 0);
  } else {
    g_limit_query.prompt = text_ref(kTextLimitUnits);
    g_limit_query.flags8 = QUERY_F8_DIGITS_ONLY;
    if (max != 0) shown = std::to_string(max);
  }
  // A text that does not fit is left out whole, since a cut one would show a different limit:
  // "12345678.90" has 11 characters, so the editor opens empty.
  if (shown.size() <= kAmountChars)
    for (std::size_t i = 0; i < shown.size(); ++i) g_limit_text[i] = static_cast<std::uint8_t>(shown[i]);
  query_open_ex(g_limit_text.data(), &g_limit_query, QUERY_EVENT_COMPLETE);
}

// The typed limit in units; false (note 981) when it gives none from a non-zero entry or
// more than the meter holds.
bool limit_units(const char* text, std::uint32_t* units) {
  Decimal value, price;
  if (!amount_parse(text, &value)) return false;
  std::uint64_t n = whole(value);
  // In currency mode the amount is divided by the price: 10 at 0.25 per unit gives 40 units. A
  // typed zero skips the division and stays 0, which means no limit.
  if (currency_mode(&price)) {
    Decimal u;
    if (value.mantissa != 0 && !decimal_divide(value, price, &u)) return false;
    n = value.mantissa == 0 ? 0 : whole(u);
  }
  // An amount below the price of one unit, such as 0.10 at 0.25, cuts down to 0 units. It is
  // refused, because writing 0 would switch the limit off instead of setting a low one.
  if ((n == 0 && value.mantissa != 0) || n >= LIMIT_UNITS_END) return false;
  *units = static_cast<std::uint32_t>(n);
  return true;
}

void limit_write(std::uint32_t units) {
  // Kept until the SIM answers, when cost_limit_handler needs it to tell whether a limit is now
  // on.
  g_limit_units = units;
  g_limit = LimitState::WAITING;
  sim_acm_max_write(&g_limit_units);
}

}  // namespace

void call_cost_app_hooks_set(const CallCostAppHooks& hooks) { g_hooks = hooks; }

std::uint16_t call_costs_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      // A fresh start goes to the last cost. A resume skips this line, so the menu reopens on the
      // entry the user left.
      g_cost_entry = 0;
      [[fallthrough]];
    case APPL_RESUME:
      menu_open(&g_costs_menu, g_cost_entry, 0xFFFF);
      return APPL_HANDLED;
    case MENU_EVENT_HIGHLIGHT: {
      g_cost_entry = arg(1);
      // Turns the entry's value into its position, 1 to 5: the costs 0 and 1 become 1 and 2, the
      // price 3, the limit 4 and the reset 5.
      const std::uint16_t n = arg(1) <= 1                        ? static_cast<std::uint16_t>(arg(1) + 1)
                              : arg(1) == APPL_PRICE_PER_UNIT    ? 3
                              : arg(1) == APPL_COST_LIMIT        ? 4
                                                                 : 5;
      ui_word(UI_WORD_MENU_ENTRY) = n;
      return code;
    }
    case EV_COST_VALUE: {
      // Select on a cost left the menu: it comes back with the value.
      if (UiEventArgs.count >= 1) {
        menu_activate();
        return APPL_HANDLED;
      }
      // The costs changed: the value again.
      if (g_cost_entry <= 1) {
        // Runs only while one of the two costs is highlighted; the other entries hold application
        // numbers and have no cost to show.
        char text[24];
        if (aoc_menu_cost_text(static_cast<std::uint8_t>(g_cost_entry), text, sizeof text))
          win_show(WIN_MENU_CURRENT_TEXT, text_inline_write_latin1(g_value.data(), g_value.size(), text));
      }
      return APPL_HANDLED;
    }
    case MENU_EVENT_START:
      // The entry word would close the PIN2 check at once on the third entry.
      if (ui_word(UI_WORD_MENU_ENTRY) == PIN2_CLOSES_AT_ONCE) ui_word(UI_WORD_MENU_ENTRY) = 0;
      return code;
    case APPL_LEAVE_REQ:
      return APPL_LEAVE_OK;
    case APPL_BACK:
      return APPL_CLOSE_BACKSTEP;
    default:
      return code;
  }
}

std::uint16_t costs_reset_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      return guarded_enter(&g_reset, reset_start);
    case APPL_RESUME:
      return guarded_resume(&g_reset, reset_start);
    case EV_ACM_SET:
      // An answer that comes when no reset is pending, for instance after leaving, belongs to
      // nobody here and is passed on.
      if (g_reset != ResetState::WAITING) return code;
      g_reset = ResetState::IDLE;
      if (static_cast<std::uint8_t>(arg(1)) != SIM_ACM_SET) {
        note(kTextFailed, kNoteInfo);
        return APPL_CLOSE;
      }
      // With the meter back at zero the limit no longer counts as reached. This and the display
      // are updated only once the SIM has confirmed.
      ui_word(UI_WORD_LIMIT_REACHED) = 0;
      aoc_cost_display_update();
      note(kTextCostsReset, kNoteDone);
      settings_save();
      return APPL_CLOSE_DONE;
    case APPL_LEAVE_REQ:
      g_reset = ResetState::IDLE;
      return APPL_LEAVE_OK;
    default:
      return code;
  }
}

std::uint16_t price_per_unit_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      return guarded_menu_enter(&g_price, g_price_menu);
    case APPL_RESUME:
      return guarded_menu_resume(&g_price, g_price_menu);
    case EV_PRICE_EDIT:
      if (g_price != PriceState::MENU) return code;
      menu_deactivate();
      price_query_open();
      return APPL_HANDLED;
    case EV_PRICE_TYPED: {
      if (g_price != PriceState::PRICE) return code;
      Decimal price{};
      // An unusable price brings up the note and an empty field again, as price_query_open clears
      // the text.
      if (!price_parse(reinterpret_cast<const char*>(g_price_text.data()), &price) || !price_normalize(&price)) {
        note(kTextInvalidPrice, kNoteInfo);
        price_query_open();
        return APPL_HANDLED;
      }
      // The limit is tried before the currency is asked, so a price it cannot live with is turned
      // down at once.
      if (!limit_convert(price)) {
        note(kTextValueNotAllowed, kNoteInfo);
        price_query_open();
        return APPL_HANDLED;
      }
      g_new_price = price;
      currency_query_open();
      return APPL_HANDLED;
    }
    case EV_CURRENCY_TYPED:
      if (g_price != PriceState::CURRENCY) return code;
      // A currency is required: an empty entry opens the query again with the stored one.
      if (g_currency_text[0] == 0) {
        currency_query_open();
        return APPL_HANDLED;
      }
      price_store(g_new_price, currency_word(reinterpret_cast<const char*>(g_currency_text.data())));
      ui_word(UI_WORD_PRICE_VALID) = 1;
      return APPL_HANDLED;
    case EV_PRICE_UNITS: {
      if (g_price != PriceState::MENU) return code;
      menu_deactivate();
      std::uint32_t currency = 0, word = 0;
      // The currency is read so that it can be written back beside the zero price; both words are
      // written together.
      sim_info_read_puct(&currency, &word);
      // An edit given up at the currency query can leave this set. Without clearing it,
      // price_store would write that old converted limit.
      g_limit_converted = false;
      price_store(Decimal{}, currency);
      ui_word(UI_WORD_PRICE_VALID) = 0;
      return APPL_HANDLED;
    }
    case EV_PRICE_SET:
      if (g_price != PriceState::WAITING) return code;
      if (static_cast<std::uint8_t>(arg(1)) != SIM_PRICE_SET) {
        note(kTextFailed, kNoteInfo);
        price_query_open();
        return APPL_HANDLED;
      }
      g_price = PriceState::IDLE;
      note(kTextDone, kNoteDone);
      return APPL_CLOSE_DONE;
    case APPL_LEAVE_REQ:
      // Back to IDLE, so a SIM answer that arrives after leaving is ignored.
      g_price = PriceState::IDLE;
      if (query_is_open()) query_close();
      return APPL_LEAVE_OK;
    case APPL_BACK:
      return APPL_CLOSE_BACKSTEP;
    default:
      return code;
  }
}

std::uint16_t cost_limit_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      return guarded_menu_enter(&g_limit, g_limit_menu);
    case APPL_RESUME:
      return guarded_menu_resume(&g_limit, g_limit_menu);
    case EV_LIMIT_OFF:
      if (g_limit != LimitState::MENU) return code;
      menu_deactivate();
      limit_write(0);
      return APPL_HANDLED;
    case EV_LIMIT_EDIT:
      if (g_limit != LimitState::MENU) return code;
      menu_deactivate();
      limit_editor_open();
      return APPL_HANDLED;
    case QUERY_EVENT_COMPLETE: {
      // The limit editor reports with the general completion event, not one of its own as the
      // price queries do, so the state has to show that the entry is meant for it.
      if (g_limit != LimitState::EDITOR) return code;
      std::uint32_t units = 0;
      if (!limit_units(reinterpret_cast<const char*>(g_limit_text.data()), &units)) {
        note(kTextValueNotAllowed, kNoteInfo);
        limit_editor_open();
        return APPL_HANDLED;
      }
      limit_write(units);
      return APPL_HANDLED;
    }
    case EV_ACM_MAX_SET:
      if (g_limit != LimitState::WAITING) return code;
      if (static_cast<std::uint8_t>(arg(1)) != SIM_ACM_MAX_SET) {
        note(kTextFailed, kNoteInfo);
        // The editor reads the limit again, so after a failed write it shows the stored one and
        // not what was typed.
        limit_editor_open();
        return APPL_HANDLED;
      }
      g_limit = LimitState::IDLE;
      // These words change only after the SIM has accepted the write, so a refused limit leaves
      // them as they were. A limit of 0 clears both.
      ui_word(UI_WORD_LIMIT_ON) = g_limit_units != 0 ? 1 : 0;
      ui_word(UI_WORD_ACM_MAX_SET) = g_limit_units != 0 ? 1 : 0;
      ui_word(UI_WORD_LIMIT_REACHED) = 0;
      aoc_last_call_clear();
      note(kTextDone, kNoteDone);
      return APPL_CLOSE_DONE;
    case APPL_LEAVE_REQ:
      g_limit = LimitState::IDLE;
      if (query_is_open()) query_close();
      return APPL_LEAVE_OK;
    case APPL_BACK:
      return APPL_CLOSE_BACKSTEP;
    default:
      return code;
  }
}

void call_cost_apps_install() {
  // The menus come first, since the handlers open descriptors whose item pointers are null until
  // then.
  menus_build();
  appl_handler_set(APPL_CALL_COSTS, call_costs_handler);
  appl_handler_set(APPL_COSTS_RESET, costs_reset_handler);
  appl_handler_set(APPL_PRICE_PER_UNIT, price_per_unit_handler);
  appl_handler_set(APPL_COST_LIMIT, cost_limit_handler);
}
