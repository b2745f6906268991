#include "mmi/framework/rules/rule_engine.h"

#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "platform/kernel/os_trace.h"

namespace {

constexpr std::uint16_t kAbsent = 0xFFFF;

// Evaluation results.
constexpr int kFiredGoOn = 0;
constexpr int kFiredStop = 1;
constexpr int kNotApplied = 2;

// One call of the engine: the current event and the notes of pending assignments.
struct Run {
  const UiRuleTables& t;
  std::uint16_t current;
  std::array<std::uint16_t, UI_RULE_NOTES_MAX> notes{};
  std::size_t noted = 0;
};

int group_eval(Run& run, std::uint16_t row, int depth);

std::uint16_t guard_value(const UiRuleTables& t, std::uint8_t variable) {
  if (!t.guards) return 0;
  const UiRuleGuard g = (*t.guards)[variable - UI_RULE_VAR_GUARD_FIRST];
  return g ? g() : 0;
}

bool condition(const Run& run, const UiRule& rule) {
  const std::uint8_t v = rule.variable;
  if (v == UI_RULE_VAR_NONE) return true;
  std::uint16_t value = 0;
  if (v <= UI_RULE_VAR_WORD_LAST)
    value = UiWords[v];
  else if (v <= UI_RULE_VAR_ARG3)
    value = static_cast<std::uint16_t>(UiEventArgs.arg[v - UI_RULE_VAR_ARG1] & 0xFF);
  else if (v <= UI_RULE_VAR_GUARD_LAST)
    value = guard_value(run.t, v);  // called even for an always-true rule: guards may act
  if (rule.flags & UI_RULE_ALWAYS) return true;
  if (rule.flags & UI_RULE_NOT_EQUAL) return value != rule.compare;
  return value == rule.compare;
}

// Raises the list's items from entry `at` on, up to its end mark.
void list_raise_from(const UiRuleTables& t, std::size_t at) {
  while (at < t.lists.size() && (t.lists[at] & 0xFFFF) != UI_EVENT_NONE) {
    const auto word = static_cast<UiEvent>(t.lists[at] & 0xFFFF);
    const unsigned n = ui_event_count(word);
    std::array<std::uintptr_t, 3> a{};
    for (unsigned i = 0; i < n && at + 1 + i < t.lists.size(); ++i) a[i] = t.lists[at + 1 + i];
    ui_event_raise(word, a[0], a[1], a[2]);
    at += 1 + n;
  }
}

// The first item becomes the current event, its arguments overwriting arguments 1..n.
void list_replace(Run& run, std::size_t at) {
  const UiRuleTables& t = run.t;
  if (at >= t.lists.size() || (t.lists[at] & 0xFFFF) == UI_EVENT_NONE) return;
  const auto word = static_cast<UiEvent>(t.lists[at] & 0xFFFF);
  const unsigned n = ui_event_count(word);
  run.current = ui_event_code(word);
  for (unsigned i = 0; i < n && at + 1 + i < t.lists.size(); ++i) UiEventArgs.arg[i] = t.lists[at + 1 + i];
  list_raise_from(t, at + 1 + n);
}

int rule_eval(Run& run, std::uint16_t number, int depth) {
  if (number >= run.t.rules.size()) return kNotApplied;
  if (depth > UI_RULE_CHAIN_DEPTH_MAX) {
    mcu_trace_word(UI_TRACE_RULE_CHAIN, number);
    return kNotApplied;
  }
  const UiRule& rule = run.t.rules[number];
  if (!condition(run, rule)) return kNotApplied;
  const std::uint16_t a = rule.action;
  const std::uint16_t target = a & UI_RULE_ACTION_TARGET;
  int result;
  if (a == UI_RULE_ACTION_NONE) {
    result = kFiredGoOn;
  } else if (a & 0x8000) {
    result = (a & 0x4000) ? group_eval(run, target, depth + 1) : rule_eval(run, target, depth + 1);
    if (result == kNotApplied) return kNotApplied;
  } else if (a & 0x2000) {
    if (a & 0x4000) {
      list_raise_from(run.t, target);
      result = kFiredGoOn;
    } else {
      list_replace(run, target);
      result = kFiredStop;
    }
  } else if (a & 0x4000) {
    ui_event_raise(target);
    result = kFiredGoOn;
  } else {
    run.current = target;
    result = kFiredStop;
  }
  if ((rule.flags & UI_RULE_ASSIGN_MASK) != UI_RULE_NO_ASSIGN) {
    if (run.noted < run.notes.size())
      run.notes[run.noted++] = number;
    else
      mcu_trace_word(UI_TRACE_RULE_NOTES, number);
  }
  return result;
}

int group_eval(Run& run, std::uint16_t row, int depth) {
  if (row >= run.t.index.size()) return kNotApplied;
  const UiRuleIndexRow& r = run.t.index[row];
  bool any_fired = false;
  for (int i = 0; i < r.count; ++i) {
    const int result = rule_eval(run, static_cast<std::uint16_t>(r.first + i), depth);
    if (result == kFiredStop) return kFiredStop;
    if (result == kFiredGoOn) any_fired = true;
  }
  return any_fired ? kFiredGoOn : kNotApplied;
}

void assignments_apply(Run& run) {
  for (std::size_t i = 0; i < run.noted; ++i) {
    const UiRule& rule = run.t.rules[run.notes[i]];
    if (rule.variable <= UI_RULE_VAR_WORD_LAST) UiWords[rule.variable] = rule.flags & UI_RULE_ASSIGN_MASK;
  }
  run.noted = 0;
}

}  // namespace

std::uint16_t ui_rule_row_find(const UiRuleTables& tables, std::uint16_t code) {
  const auto& key = tables.index;
  if (key.empty()) return kAbsent;
  std::size_t lo = 0, hi = key.size() - 1;
  for (;;) {
    if (code == key[hi].code) return static_cast<std::uint16_t>(hi);
    if (code == key[lo].code) return static_cast<std::uint16_t>(lo);
    if (hi <= lo + 1) return kAbsent;
    const std::size_t mid = (lo + hi) / 2;
    if (code > key[mid].code)
      lo = mid;
    else
      hi = mid;
  }
}

std::uint16_t ui_rules_run_with(const UiRuleTables& tables, std::uint16_t code) {
  Run run{tables, code};
  std::uint16_t row = ui_rule_row_find(tables, code);
  if (row == kAbsent) return code;
  for (int replacements = 0;; ++replacements) {
    const std::uint16_t found_for = run.current;
    const int result = group_eval(run, row, 0);
    assignments_apply(run);
    if (result != kFiredStop || run.current == found_for) return run.current;
    if (replacements == UI_RULE_REPLACEMENTS_MAX) {
      mcu_trace_word(UI_TRACE_RULE_REPLACEMENTS, run.current);
      return run.current;
    }
    row = ui_rule_row_find(tables, run.current);
    if (row == kAbsent) return run.current;
  }
}

std::uint16_t ui_rules_run(std::uint16_t code) { return ui_rules_run_with(ui_rule_tables(), code); }
