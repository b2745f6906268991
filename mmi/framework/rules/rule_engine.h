// The event rule engine: the first stage of the UI event chain. For an event code, a row of
// constant rules, each comparing one state value (a UI word, a byte of an event argument or
// a guard's answer) and firing an action: replace the event, raise events (with arguments),
// chain to another rule or row, and note a small value to assign to the compared UI word.
// UI task only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Variables.
inline constexpr std::uint8_t UI_RULE_VAR_WORD_LAST = 205;  // 0..205: UiWords entry v (UI word v - 9)
inline constexpr std::uint8_t UI_RULE_VAR_ARG1 = 206;       // 206..208: low byte of argument 1..3
inline constexpr std::uint8_t UI_RULE_VAR_ARG3 = 208;
inline constexpr std::uint8_t UI_RULE_VAR_GUARD_FIRST = 209;  // 209..252: guards (209 has none)
inline constexpr std::uint8_t UI_RULE_VAR_GUARD_LAST = 252;
inline constexpr std::uint8_t UI_RULE_VAR_NONE = 255;
inline constexpr std::size_t UI_RULE_GUARDS = UI_RULE_VAR_GUARD_LAST - UI_RULE_VAR_GUARD_FIRST + 1;
// The applications' rule guard n is variable 210 + n (guard 13, the dial-string class, is 223).
constexpr std::uint8_t ui_rule_app_guard(int n) { return static_cast<std::uint8_t>(210 + n); }

// Flags.
inline constexpr std::uint8_t UI_RULE_ASSIGN_MASK = 0x3F;
inline constexpr std::uint8_t UI_RULE_NO_ASSIGN = 0x3F;
inline constexpr std::uint8_t UI_RULE_ALWAYS = 0x40;
inline constexpr std::uint8_t UI_RULE_NOT_EQUAL = 0x80;

// Actions.
inline constexpr std::uint16_t UI_RULE_ACTION_NONE = 0xFFFF;
inline constexpr std::uint16_t UI_RULE_ACTION_TARGET = 0x1FFF;

// The limits of the handset's tables.
inline constexpr std::size_t UI_RULE_INDEX_MAX = 240;
inline constexpr std::size_t UI_RULE_MAX = 1591;
// Assignments noted in one evaluation; the notes beyond are dropped (traced).
inline constexpr std::size_t UI_RULE_NOTES_MAX = 20;
// Replacements followed for one event: a cycle of replacing rows ends here (traced), so a
// faulty table cannot hang the UI task.
inline constexpr int UI_RULE_REPLACEMENTS_MAX = 16;
// Chained rules and rows followed from one rule; deeper chains count as not applying.
inline constexpr int UI_RULE_CHAIN_DEPTH_MAX = 32;

inline constexpr std::uint16_t UI_TRACE_RULE_REPLACEMENTS = 0x0510;
inline constexpr std::uint16_t UI_TRACE_RULE_NOTES = 0x0511;
inline constexpr std::uint16_t UI_TRACE_RULE_CHAIN = 0x0512;

struct UiRuleIndexRow {
  std::uint16_t code;
  std::uint16_t first;  // the row's first rule
  std::uint8_t count;
};

struct UiRule {
  std::uint8_t variable;
  std::uint16_t compare;
  std::uint8_t flags;
  std::uint16_t action;
};

using UiRuleGuard = std::uint16_t (*)();

// A set of tables: the handset's, or a test's.
struct UiRuleTables {
  std::span<const UiRuleIndexRow> index;  // ascending codes
  std::span<const UiRule> rules;          // the rows' own rules first, in row order
  std::size_t own_rules;                  // how many of them
  std::span<const std::uintptr_t> lists;  // list k begins at entry k (entry 0 unused)
  const std::array<UiRuleGuard, UI_RULE_GUARDS>* guards;
};

// The handset's tables.
const UiRuleTables& ui_rule_tables();

// The chain stage over the handset's tables: the code later stages see (the same, a
// replacement, or 220).
std::uint16_t ui_rules_run(std::uint16_t code);
// The same over any tables.
std::uint16_t ui_rules_run_with(const UiRuleTables& tables, std::uint16_t code);
// The row of a code; 0xFFFF when it has none.
std::uint16_t ui_rule_row_find(const UiRuleTables& tables, std::uint16_t code);

// The guard places the other modules fill in at start-up; an empty place answers 0.
void ui_rule_guard_set(std::uint8_t variable, UiRuleGuard guard);
std::array<UiRuleGuard, UI_RULE_GUARDS>& ui_rule_guard_table();

// The tables' consistency, one line per fault (empty when sound). Host side (tests).
std::vector<std::string> ui_rule_tables_check(const UiRuleTables& tables);
