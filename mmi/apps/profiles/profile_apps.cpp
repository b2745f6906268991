#include "mmi/apps/profiles/profile_apps.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "mmi/apps/profiles/profiles.h"
#include "mmi/framework/input/text_editor.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "platform/kernel/os_mem.h"
#include "mmi/framework/win/win_defs.h"
#include "mmi/framework/win/win_manager.h"
#include "platform/lib/text_id.h"

namespace {

constexpr std::uint16_t kEventNote = 550, kEventSelect = 560, kEventSend = 566, kEventFocus = 2450;
constexpr std::uint16_t kTextBusy = 1435;
constexpr std::uint16_t QUERY_EVENT_DONE_RENAME = 1400;
constexpr std::uint8_t kNoteBusy = 7;

constexpr std::uint16_t kTextNamePrompt = 1063;
constexpr std::uint8_t kNoteInfo = 3;

struct State {
  ProfileSender sender;
  std::uint16_t focus_saved = 0;
  // The rename editor's buffer: ten characters and the end.
  std::array<Ucs2Char, PROFILE_NAME_CHARS + 1> name{};
  EditorDescriptor editor{};
  bool renaming = false;
};
State g;

void raise(std::uint16_t code, unsigned count = 0, std::uintptr_t a = 0, std::uintptr_t b = 0) {
  ui_event_raise(ui_event_word(code, count), a, b);
}

void activate_focused() {
  ui_word(UI_WORD_PROFILE_ACTIVE) = ui_word(UI_WORD_PROFILE_FOCUS);
  profile_activate(true);
  profile_settings_save();
}

void lists_free() {
  menu_hide();
  profile_list_free(PROFILE_LIST);
  menu_dyn_delete(PROFILE_OPTIONS_LIST);
}

// The focused profile's message through the messages application's sender.
void send_profile() {
  if (g.sender.send == nullptr || (g.sender.busy != nullptr && g.sender.busy())) {
    raise(kEventNote, 2, kNoteBusy, reinterpret_cast<std::uintptr_t>(text_ref(kTextBusy)));
    menu_activate();
    return;
  }
  ProfileExport* r = profile_export_prepare(static_cast<std::uint8_t>(ui_word(UI_WORD_PROFILE_FOCUS)));
  auto* message = static_cast<std::uint8_t*>(os_mem_alloc(PROFILE_EXPORT_MAX));
  const std::size_t length = message != nullptr ? profile_export_encode(r, message) : 0;
  profile_export_free(r);
  if (length == 0 || !g.sender.send(message, length, PROFILE_SEND_REQUEST)) os_mem_free(message);
}

}  // namespace

void profile_sender_set(const ProfileSender& sender) { g.sender = sender; }

std::uint16_t profile_list_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      g.focus_saved = ui_word(UI_WORD_PROFILE_FOCUS);
      profile_menu_build(1);
      menu_dyn_open(PROFILE_LIST, 1);
      return APPL_HANDLED;
    case kEventSelect:
      activate_focused();
      lists_free();
      return APPL_LEAVE_OK;
    case kEventSend:
      send_profile();
      return APPL_HANDLED;
    case kEventFocus:
      ui_word(UI_WORD_PROFILE_FOCUS) = static_cast<std::uint16_t>(UiEventArgs.arg[0] < PROFILE_COUNT ? UiEventArgs.arg[0] : 0);
      menu_dyn_delete(PROFILE_OPTIONS_LIST);
      profile_edit_load(static_cast<std::uint8_t>(ui_word(UI_WORD_PROFILE_FOCUS)));
      profile_options_build();
      menu_dyn_open(PROFILE_OPTIONS_LIST, 1);
      return APPL_HANDLED;
    case APPL_RESUME:
      if (UiEventArgs.arg[0] == APPL_RESUME_EXIT) {
        ui_word(UI_WORD_PROFILE_FOCUS) = g.focus_saved;
        lists_free();
        return APPL_LEAVE_OK;
      }
      menu_activate();
      return APPL_HANDLED;
    case APPL_LEAVE_REQ:
    case 1820: case 1821: case 1823: case 1824: case 1825:
      // A personalising screen works on the profile in focus: only leaving without one
      // brings the earlier focus back.
      if (code == APPL_LEAVE_REQ) ui_word(UI_WORD_PROFILE_FOCUS) = g.focus_saved;
      lists_free();
      profile_edit_load(static_cast<std::uint8_t>(ui_word(UI_WORD_PROFILE_FOCUS)));
      return APPL_LEAVE_OK;
    default:
      return code;
  }
}

namespace {

std::uint8_t focused() {
  const std::uint16_t n = ui_word(UI_WORD_PROFILE_FOCUS);
  return static_cast<std::uint8_t>(n < PROFILE_COUNT ? n : 0);
}

// The built-in name of a profile as characters.
void builtin_name(std::uint8_t n, std::array<Ucs2Char, PROFILE_NAME_CHARS + 1>* out) {
  out->fill(0);
  const auto* t = static_cast<const Ucs2Char*>(text_resolve(text_ref(ProfileTable[n].name_text), text_language(), true));
  for (std::size_t i = 0; t != nullptr && i < PROFILE_NAME_CHARS && t[i] != 0; ++i) (*out)[i] = t[i];
}

}  // namespace

std::uint16_t profile_rename_handler(std::uint16_t code) {
  const std::uint8_t n = focused();
  switch (code) {
    case APPL_ENTER:
      menu_hide();
      if (!profile_user_name(n, &g.name)) builtin_name(n, &g.name);
      g.editor = EditorDescriptor{};
      g.editor.max_length = PROFILE_NAME_CHARS;
      g.editor.window = WIN_QUERY_NAME;
      g.editor.accept_event = QUERY_EVENT_DONE_RENAME;
      g.editor.prompt = text_ref(kTextNamePrompt);
      g.editor.softkeys_empty = 74;
      g.renaming = true;
      editor_open_ex(g.name.data(), &g.editor, QUERY_EVENT_DONE_RENAME);
      return APPL_HANDLED;
    case QUERY_EVENT_DONE_RENAME: {
      if (!g.renaming) return code;
      g.renaming = false;
      editor_close(0);
      std::array<Ucs2Char, PROFILE_NAME_CHARS + 1> builtin{};
      builtin_name(n, &builtin);
      // The built-in name typed again is no user name.
      const bool same = std::equal(g.name.begin(), g.name.end(), builtin.begin());
      const std::size_t length = same ? 0 : ucs2_strlen(g.name.data());
      profile_user_name_set(n, g.name.data(), length);
      profile_indicator_show(static_cast<std::uint8_t>(ui_word(UI_WORD_PROFILE_ACTIVE) < PROFILE_COUNT ? ui_word(UI_WORD_PROFILE_ACTIVE) : 0));
      profile_list_free(PROFILE_LIST);
      profile_menu_build(1);
      profile_menu_build(2);
      profile_menu_build(3);
      raise(kEventNote, 2, kNoteInfo, reinterpret_cast<std::uintptr_t>(text_ref(740)));
      return APPL_CLOSE_DONE;
    }
    case 1408:
      g.renaming = false;
      return APPL_CLOSE_BACKSTEP;
    case APPL_LEAVE_REQ:
      if (g.renaming) editor_close(0);
      g.renaming = false;
      return APPL_LEAVE_OK;
    case APPL_QUERY:
      win_show(WIN_MENU_CURRENT_TEXT, profile_name_ref(n));
      return APPL_HANDLED;
    default:
      return code;
  }
}

std::uint16_t profile_select_handler(std::uint16_t code) {
  switch (code) {
    case APPL_REENTER:
      profile_list_free(PROFILE_LIST);
      [[fallthrough]];
    case APPL_ENTER:
      profile_menu_build(0);
      menu_dyn_open(PROFILE_LIST, 1);
      return APPL_HANDLED;
    case kEventSelect: {
      const std::uintptr_t n = UiEventArgs.arg[0];
      if (n < PROFILE_COUNT) {
        ui_word(UI_WORD_PROFILE_FOCUS) = static_cast<std::uint16_t>(n);
        activate_focused();
      }
      lists_free();
      return APPL_LEAVE_OK;
    }
    case APPL_LEAVE_REQ:
      lists_free();
      return APPL_LEAVE_OK;
    default:
      return code;
  }
}

void profile_apps_install() {
  appl_handler_set(APPL_PROFILE_LIST, profile_list_handler);
  appl_handler_set(APPL_PROFILE_RENAME, profile_rename_handler);
  appl_handler_set(APPL_PROFILE_SELECT, profile_select_handler);
}
