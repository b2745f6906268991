// The rule tables' consistency, checked by the tests over the handset's table: every field in
// range, the layout the engine relies on, lists that end, and no chain that loops.
#include <algorithm>
#include <string>
#include <vector>

#include "mmi/framework/rules/rule_engine.h"
#include "mmi/framework/task/ui_event.h"

namespace {

struct Checker {
  explicit Checker(const UiRuleTables& tables) : t(tables) {}
  const UiRuleTables& t;
  std::vector<std::string> faults;

  void fault(std::string text) { faults.push_back(std::move(text)); }
  static std::string rule_name(std::size_t r) { return "rule " + std::to_string(r); }

  bool variable_ok(std::uint8_t v) const {
    return v <= UI_RULE_VAR_ARG3 || (v > UI_RULE_VAR_GUARD_FIRST && v <= UI_RULE_VAR_GUARD_LAST) ||
           v == UI_RULE_VAR_NONE;
  }

  // A list from entry k: items of at most 3 arguments up to its end mark, inside the area.
  bool list_ok(std::size_t k, bool first_replaces, const std::string& who) {
    if (k == 0 || k >= t.lists.size()) {
      fault(who + ": list " + std::to_string(k) + " outside the list area");
      return false;
    }
    bool first = true;
    for (std::size_t at = k;;) {
      if (at >= t.lists.size()) {
        fault(who + ": list " + std::to_string(k) + " runs off the area without its end mark");
        return false;
      }
      const std::uintptr_t entry = t.lists[at];
      if ((entry & 0xFFFF) == UI_EVENT_NONE) {
        if (first && first_replaces) fault(who + ": list " + std::to_string(k) + " has no item to replace with");
        return true;
      }
      if (entry > 0xFFFF || (entry & 0x2000)) {
        fault(who + ": list " + std::to_string(k) + " entry " + std::to_string(at) + " is no event word");
        return false;
      }
      at += 1 + ui_event_count(static_cast<UiEvent>(entry));
      first = false;
    }
  }

  // Depth-first over chain edges (to a rule, or to every rule of a row): a cycle or a chain
  // deeper than the engine follows is a fault.
  std::vector<std::uint8_t> mark;  // 0 new, 1 on the path, 2 done
  std::vector<int> depth;
  int walk(std::size_t r) {
    if (mark[r] == 2) return depth[r];
    if (mark[r] == 1) {
      fault(rule_name(r) + ": chain cycle");
      return 0;
    }
    mark[r] = 1;
    int d = 0;
    const std::uint16_t a = t.rules[r].action;
    if (a != UI_RULE_ACTION_NONE && (a & 0x8000)) {
      const std::size_t target = a & UI_RULE_ACTION_TARGET;
      if (a & 0x4000) {
        if (target < t.index.size())
          for (int i = 0; i < t.index[target].count; ++i) {
            const std::size_t next = t.index[target].first + i;
            if (next < t.rules.size()) d = std::max(d, 1 + walk(next));
          }
      } else if (target < t.rules.size()) {
        d = 1 + walk(target);
      }
    }
    mark[r] = 2;
    depth[r] = d;
    return d;
  }

  void run() {
    if (t.index.size() > UI_RULE_INDEX_MAX) fault("index has more rows than UI_RULE_INDEX_MAX");
    if (t.rules.size() > UI_RULE_MAX) fault("more rules than UI_RULE_MAX");
    if (t.own_rules > t.rules.size()) fault("own rules beyond the rule table");

    std::size_t next_own = 0;
    for (std::size_t i = 0; i < t.index.size(); ++i) {
      const UiRuleIndexRow& row = t.index[i];
      const std::string who = "row " + std::to_string(i) + " (" + std::to_string(row.code) + ")";
      if (i > 0 && row.code <= t.index[i - 1].code) fault(who + ": codes not ascending");
      if (row.code > UI_EVENT_CODE_MASK) fault(who + ": code beyond 13 bits");
      if (row.code == UI_EVENT_NONE || row.code == UI_QUEUE_EMPTY) fault(who + ": a row for a no-event code");
      if (row.count == 0) fault(who + ": no rules");
      if (row.first != next_own) fault(who + ": its rules do not follow the previous row's");
      next_own = row.first + row.count;
    }
    if (next_own != t.own_rules) fault("the rows' rules do not end where the chained rules begin");

    std::vector<bool> chained_to(t.rules.size(), false);
    for (std::size_t r = 0; r < t.rules.size(); ++r) {
      const UiRule& rule = t.rules[r];
      const std::string who = rule_name(r);
      if (!variable_ok(rule.variable)) fault(who + ": variable " + std::to_string(rule.variable) + " is none of the kinds");
      if ((rule.flags & UI_RULE_ASSIGN_MASK) != UI_RULE_NO_ASSIGN && rule.variable > UI_RULE_VAR_WORD_LAST)
        fault(who + ": assigns to a variable that is no UI word");
      const std::uint16_t a = rule.action;
      const std::size_t target = a & UI_RULE_ACTION_TARGET;
      if (a == UI_RULE_ACTION_NONE) continue;
      if (a & 0x8000) {
        if (a & 0x4000) {
          if (target >= t.index.size()) fault(who + ": chains to a row beyond the index");
        } else if (target >= t.rules.size()) {
          fault(who + ": chains to a rule beyond the table");
        } else {
          chained_to[target] = true;
        }
      } else if (a & 0x2000) {
        list_ok(target, (a & 0x4000) == 0, who);
      }
    }
    for (std::size_t r = t.own_rules; r < t.rules.size(); ++r)
      if (!chained_to[r]) fault(rule_name(r) + ": a chained rule that nothing chains to");

    mark.assign(t.rules.size(), 0);
    depth.assign(t.rules.size(), 0);
    for (std::size_t r = 0; r < t.rules.size(); ++r)
      if (walk(r) > UI_RULE_CHAIN_DEPTH_MAX) fault(rule_name(r) + ": chain deeper than UI_RULE_CHAIN_DEPTH_MAX");
  }
};

}  // namespace

std::vector<std::string> ui_rule_tables_check(const UiRuleTables& tables) {
  Checker c(tables);
  c.run();
  return c.faults;
}
