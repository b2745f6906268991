// The guard places of the rule table. The modules behind them (notes, soft notes, multi-tap
// input, accessories, the query editor, the applications) fill their places at start-up;
// until then a place answers 0.
#include "mmi/framework/rules/rule_engine.h"

namespace {

// The hardware status queries that read as zero on this handset.
std::uint16_t hw_status_zero() { return 0; }

std::array<UiRuleGuard, UI_RULE_GUARDS> make_guards() {
  std::array<UiRuleGuard, UI_RULE_GUARDS> g{};
  g[234 - UI_RULE_VAR_GUARD_FIRST] = hw_status_zero;
  g[251 - UI_RULE_VAR_GUARD_FIRST] = hw_status_zero;
  return g;
}

std::array<UiRuleGuard, UI_RULE_GUARDS> g_guards = make_guards();

}  // namespace

std::array<UiRuleGuard, UI_RULE_GUARDS>& ui_rule_guard_table() { return g_guards; }

// Start-up, before the UI task runs. 209 has no place.
void ui_rule_guard_set(std::uint8_t variable, UiRuleGuard guard) {
  if (variable > UI_RULE_VAR_GUARD_FIRST && variable <= UI_RULE_VAR_GUARD_LAST)
    g_guards[variable - UI_RULE_VAR_GUARD_FIRST] = guard;
}
