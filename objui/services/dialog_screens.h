// The dialog's windows: constant screen records and key tables in zone set 8. Each maps the
// dialog's window commands to its widgets and its keys to the dialog's window events.
// MMI task only.
#pragma once

#include <cstdint>

#include "objui/panels/panel.h"

// Handset keys the dialogs answer.
inline constexpr std::uint16_t DLG_KEY_SELECT = 14;
inline constexpr std::uint16_t DLG_KEY_CLEAR = 15;
inline constexpr std::uint16_t DLG_KEY_UP = 23;
inline constexpr std::uint16_t DLG_KEY_DOWN = 24;
inline constexpr std::uint16_t DLG_KEY_LEFT_SOFT = 25;
inline constexpr std::uint16_t DLG_KEY_RIGHT_SOFT = 26;
inline constexpr std::uint16_t DLG_KEY_OPTION = 33;

// Commands and events of the screens beyond the dialog's own: the list's size and the list's
// request for items passed on.
inline constexpr std::uint16_t DLG_CMD_LIST_SIZE = 137;
inline constexpr std::uint16_t DLG_EVENT_ITEMS_WANTED = 70;

// Widget ids within the windows.
enum : std::uint8_t {
  DLG_W_TEXT = 1,
  DLG_W_LEFT = 2,
  DLG_W_RIGHT = 3,
  DLG_W_LIST = 4,
  DLG_W_SCROLL = 5,
  DLG_W_EDIT = 6,
  DLG_W_COUNTER = 7,
  DLG_W_DETAIL = 8,
  DLG_W_TIMER = 9,
  DLG_W_NUMERIC = 10,
  DLG_W_ALPHA = 11,
  DLG_W_TONE = 12,
};

// The note's display times by style.
std::uint32_t dialog_note_ms(std::uint8_t style);

// The note screens, opened by the note service: its property-list command sets the text.
const PanelDescription* dialog_note_screen(std::uint8_t style);
const PanelDescription* dialog_question_screen();
const PanelDescription* dialog_short_message_screen();
// The editor properties of a text entry: the editor kind (input modes), the length limit, the
// format mask (a UCS-2 mask, or 0), the title reference and the two optional editor flags.
struct DialogEditorProperties {
  std::uint16_t kind;
  std::uint16_t max_length;
  ObjWord mask;
  ObjWord title;
  std::uint16_t c039, c03e;
};
inline constexpr std::uint16_t PROP_EDITOR_TITLE = 0x3020;
inline constexpr std::uint16_t PROP_EDITOR_C039 = 0xC039;
inline constexpr std::uint16_t PROP_EDITOR_C03E = 0xC03E;
// The editor screen's event that sets its text (passed on to the input method).
inline constexpr std::uint16_t IMM_EVENT_SET_TEXT = 0x65;
const PanelDescription* dialog_text_screen(const DialogEditorProperties& properties);
const PanelDescription* dialog_password_screen();
const PanelDescription* dialog_list_screen(std::uint16_t flags);
const PanelDescription* dialog_two_column_screen();
const PanelDescription* dialog_wait_screen();
const ScreenRecord& dialog_radio_item();
const ScreenRecord& dialog_check_item();
const ScreenRecord& dialog_two_column_item();
