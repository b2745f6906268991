#include "mmi/framework/input/multitap_keys.h"

#include "mmi/framework/rules/rule_engine.h"
#include "mmi/framework/task/ui_event.h"

constexpr std::array<MultitapKeyRow, MULTITAP_KEY_ROWS> MultitapKeyTable = {{
    {18, 860}, {24, 870}, {23, 871}, {16, 872}, {17, 873}, {41, 887}, {31, 888}, {25, 890},
    {26, 891}, {1, '1'}, {2, '2'}, {3, '3'}, {4, '4'}, {5, '5'}, {6, '6'}, {7, '7'},
    {8, '8'}, {9, '9'}, {10, '0'}, {12, '*'}, {11, '#'}, {220, 0},
}};

namespace {
constexpr std::uint8_t kPlainGuard = 215;
constexpr std::uint16_t kCharLimit = 100;
}  // namespace

const MultitapKeyRow* multitap_key_row(std::uint8_t key) {
  for (const MultitapKeyRow& row : MultitapKeyTable) {
    if (row.key == 220) break;
    if (row.key == key) return &row;
  }
  return nullptr;
}

std::uint16_t multitap_key_plain() {
  const MultitapKeyRow* row = multitap_key_row(static_cast<std::uint8_t>(UiEventArgs.arg[0]));
  if (row == nullptr) return 0;
  if (row->plain <= kCharLimit)
    ui_event_raise(ui_event_word(MULTITAP_CHAR_EVENT, 1), row->plain);
  else
    ui_event_raise(ui_event_word(row->plain, 0));
  return 1;
}

void multitap_guards_install() { ui_rule_guard_set(kPlainGuard, multitap_key_plain); }
