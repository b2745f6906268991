#include "mmi/apps/settings/settings_restore.h"

#include "mmi/apps/settings/settings_defaults.h"
#include "mmi/framework/task/ui_words.h"
#include "platform/lib/text_id.h"

namespace {
constexpr int kFirstSettingsWord = 13;
constexpr int kFirstTransientWord = 63;  // outside the normal mode the saved words stay
}

void settings_restore_ui() {
  const bool normal = phone_mode_normal_guard() != 0;
  for (int n = normal ? kFirstSettingsWord : kFirstTransientWord; n <= UI_WORD_LAST; ++n) ui_word(n) = 0;
  if (normal) {
    ui_settings_load();
  } else {
    const SettingsHooks& h = settings_hooks();
    if (h.security_record_load != nullptr) h.security_record_load();
    if (h.profiles_load != nullptr) h.profiles_load();
  }
  // What the language menu's build does at start-up before it needs the menus.
  codepage_load();
  lang_text_check();
}
