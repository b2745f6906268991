// The natives of the command layer (DefaultEventHandler's command set and menu, the logical
// texts of Resource) and the alert sound of Display.
#include <vector>

#include "java/commands/java_commands.h"
#include "java/vm/native_api.h"
#include "mmi/framework/task/ui_event.h"

namespace {

using jvm::Ref;

// The arguments come off the stack last first, so the count is popped before the array. The count
// is clamped to 0..length, and a null array has length 0: a count of 5 on an array of 3 reads 3
// commands, a count of -1 reads none.
void DEH_updateCommandSet() {
  const std::int32_t count = jvm::native_pop_int();
  Ref array = jvm::native_pop_ref();
  const std::int32_t length = array ? jvm::native_array_length(array) : 0;
  const std::int32_t n = count < 0 ? 0 : (count > length ? length : count);
  std::vector<JavaCommandSpec> specs;
  specs.reserve(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) {
    const Ref cmd = static_cast<const Ref*>(jvm::native_array_data(array))[i];
    // Null elements are skipped, so specs can end up shorter than n. The calls below therefore
    // pass specs.size().
    if (!cmd) continue;
    JavaCommandSpec s;
    s.priority = jvm::native_field_int(cmd, "priority");
    s.type = jvm::native_field_int(cmd, "commandType");
    // The id is cut to its low 20 bits to fit the packed word, so 0x100005 arrives as 5 and a
    // stored id is never negative.
    s.id = static_cast<std::uint32_t>(jvm::native_field_int(cmd, "id")) & (JAVA_COMMAND_ID_LIMIT - 1);
    const Ref label = jvm::native_field_ref(cmd, "label");
    const std::int32_t chars = label ? jvm::native_string_length(label) : 0;
    // The string is sized first because the characters are written straight into its storage. A
    // null label becomes an empty one.
    s.label.resize(static_cast<std::size_t>(chars > 0 ? chars : 0));
    if (chars > 0) jvm::native_string_chars(label, reinterpret_cast<std::uint16_t*>(s.label.data()), chars);
    specs.push_back(std::move(s));
  }
  bool ok = true;
  JavaCommand* list = java_commands_build(specs.data(), specs.size(), &ok);
  java_commands_set(list, specs.size());
  // The exception is raised last, when the set call has already been made with the null list.
  if (!ok) jvm::native_raise("java/lang/OutOfMemoryError", "command list");
}

// Both arguments are popped only to keep the stack balanced. The answer is whether the menu is
// open, whatever the key was.
void DEH_menuKeyEvent() {
  jvm::native_pop_int();
  jvm::native_pop_int();
  jvm::native_push_int(java_menu_state().open ? 1 : 0);
}

// Same rule as for keys, with three arguments to take off the stack.
void DEH_menuPointerEvent() {
  jvm::native_pop_int();
  jvm::native_pop_int();
  jvm::native_pop_int();
  jvm::native_push_int(java_menu_state().open ? 1 : 0);
}

void DEH_paintMenu() { java_menu_paint(); }
void DEH_dismissMenu() { java_menu_close(); }

void Resource_getLogicalText() {
  const std::u16string t = java_logical_text(jvm::native_pop_int());
  jvm::native_push_ref(jvm::native_string_from_utf16(reinterpret_cast<const std::uint16_t*>(t.data()), t.size()));
}

// Alert types 1-3 sound tones 13, 8 and 6 at the setting's volume.
constexpr std::uint16_t kToneRequest = 400;
constexpr std::uintptr_t kSettingVolume = 241;

// Answers 1 once the tone event is posted; another alert type answers 0 and posts nothing.
void Display_playAlertSound() {
  const std::int32_t type = jvm::native_pop_int();
  std::uintptr_t tone = 0;
  switch (type) {
    case 1: tone = 13; break;
    case 2: tone = 8; break;
    case 3: tone = 6; break;
    default: return jvm::native_push_int(0);
  }
  ui_event_post(ui_event_word(kToneRequest, 2), tone, kSettingVolume);
  jvm::native_push_int(1);
}

constexpr const char* kDeh = "com/sun/midp/lcdui/DefaultEventHandler";
const jvm::NativeEntry kNatives[] = {
    {kDeh, "updateCommandSet", "([Ljavax/microedition/lcdui/Command;I)V", DEH_updateCommandSet},
    {kDeh, "menuKeyEvent", "(II)Z", DEH_menuKeyEvent},
    {kDeh, "menuPointerEvent", "(III)Z", DEH_menuPointerEvent},
    {kDeh, "paintMenu", "()V", DEH_paintMenu},
    {kDeh, "dismissMenu", "()V", DEH_dismissMenu},
    {"com/sun/midp/lcdui/Resource", "getLogicalText", "(I)Ljava/lang/String;", Resource_getLogicalText},
    {"javax/microedition/lcdui/Display", "playAlertSound", "(I)Z", Display_playAlertSound},
};

}  // namespace

// The flag makes repeated calls harmless: the table is registered on the first call only.
void java_commands_natives_register() {
  static bool done = false;
  if (done) return;
  done = true;
  jvm::native_register(kNatives, sizeof kNatives / sizeof kNatives[0]);
}
