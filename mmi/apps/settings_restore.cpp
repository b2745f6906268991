#include "mmi/apps/settings_restore.h"

#include "mmi/framework/task/ui_words.h"
#include "platform/lib/text_id.h"

namespace {
constexpr int kFirstSettingsWord = 13;
}

void settings_restore_ui() {
  for (int n = kFirstSettingsWord; n <= UI_WORD_LAST; ++n) ui_word(n) = 0;
  // What the language menu's build does at start-up before it needs the menus.
  codepage_load();
  lang_text_check();
}
