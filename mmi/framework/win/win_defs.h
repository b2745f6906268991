// The constant window definitions and screen areas.
#pragma once
#include <array>
#include <cstdint>

inline constexpr std::size_t WIN_COUNT = 136;  // ids 0..135; 136 and above are no window
inline constexpr std::uint8_t WIN_NONE = 136;
inline constexpr std::size_t AREA_COUNT = 32;

// Window ids.
inline constexpr std::uint8_t WIN_NEVER_USED = 0;
inline constexpr std::uint8_t WIN_POWER = 1;
inline constexpr std::uint8_t WIN_WAP_SHADOW_ACTION = 2;
inline constexpr std::uint8_t WIN_JAVA_KVM_ACTION = 3;
inline constexpr std::uint8_t WIN_MCD_CROP_FULL = 4;
inline constexpr std::uint8_t WIN_MCD_CROP_SOFTKEYS = 5;
inline constexpr std::uint8_t WIN_NOTE_ICON = 6;
inline constexpr std::uint8_t WIN_NOTE_WAIT_ICON = 7;
inline constexpr std::uint8_t WIN_NOTE_ANIM = 8;
inline constexpr std::uint8_t WIN_NOTE_WAIT_ICON_WITH_ANIM = 9;
inline constexpr std::uint8_t WIN_NOTE_VOICE_WAIT_ICON = 10;
inline constexpr std::uint8_t WIN_DTMF_NOTE_WAIT_ICON_WITH_ANIM = 11;
inline constexpr std::uint8_t WIN_DTMF_NOTE_ANIM = 12;
inline constexpr std::uint8_t WIN_NOTE_1 = 13;
inline constexpr std::uint8_t WIN_NOTE_INCALL = 14;
inline constexpr std::uint8_t WIN_DTMF_NOTE_TEXT = 15;
inline constexpr std::uint8_t WIN_DTMF_NOTE_NUMBER = 16;
inline constexpr std::uint8_t WIN_NOTE_MENU_SHORTCUT = 17;
inline constexpr std::uint8_t WIN_NOTE = 18;
inline constexpr std::uint8_t WIN_NOTE_WAIT = 19;
inline constexpr std::uint8_t WIN_NOTE_VOICE_WAIT = 20;
inline constexpr std::uint8_t WIN_NOTE_VOLUME_TEXT = 21;
inline constexpr std::uint8_t WIN_NOTE_VOLUME_BAR = 22;
inline constexpr std::uint8_t WIN_NOTE_VOLUME_BAR_OFF = 23;
inline constexpr std::uint8_t WIN_NOTE_ALERT_NUMBER = 24;
inline constexpr std::uint8_t WIN_NOTE_ALERT_NAME = 25;
inline constexpr std::uint8_t WIN_NOTE_ALERT = 26;
inline constexpr std::uint8_t WIN_NOTE_VOICE_MATCH_TEXT = 27;
inline constexpr std::uint8_t WIN_NOTE_VOICE_MATCH_NAME = 28;
inline constexpr std::uint8_t WIN_STARTUP_TEXT = 29;
inline constexpr std::uint8_t WIN_STARTUP_LOGO = 30;
inline constexpr std::uint8_t WIN_UI_PE = 31;
inline constexpr std::uint8_t WIN_GAMES_LEVEL_TEXT = 32;
inline constexpr std::uint8_t WIN_STOPWATCH = 33;
inline constexpr std::uint8_t WIN_STOPW_SMALL_DIGITS = 34;
inline constexpr std::uint8_t WIN_GAMES_LEVEL_BAR = 35;
inline constexpr std::uint8_t WIN_GAMES_LEVEL_BAR_OFF = 36;
inline constexpr std::uint8_t WIN_SCROLLER_BOX = 37;
inline constexpr std::uint8_t WIN_SCROLLER_LINE = 38;
inline constexpr std::uint8_t WIN_MENU_CURRENT_TEXT = 39;
inline constexpr std::uint8_t WIN_ROW_RIGHT_MARK = 40;
inline constexpr std::uint8_t WIN_ROW_LEFT_MARK = 41;
inline constexpr std::uint8_t WIN_MENU_MULTISELECTION_ROW = 42;
inline constexpr std::uint8_t WIN_MENU_MAIN_ICON = 43;
inline constexpr std::uint8_t WIN_MENU_TEXT = 44;
inline constexpr std::uint8_t WIN_ROW_TEXT = 45;
inline constexpr std::uint8_t WIN_SHOW_PICTURE = 46;
inline constexpr std::uint8_t WIN_PICTURE_SCROLLER_TAB = 47;
inline constexpr std::uint8_t WIN_PICTURE_SCROLLER_LINE = 48;
inline constexpr std::uint8_t WIN_GMS_LOGO = 49;
inline constexpr std::uint8_t WIN_GMS_TEXT = 50;
inline constexpr std::uint8_t WIN_MSG_SRV_READ = 51;
inline constexpr std::uint8_t WIN_MESSAGE_READ = 52;
inline constexpr std::uint8_t WIN_CB_MESSAGE_READ = 53;
inline constexpr std::uint8_t WIN_CHAT_WRITE = 54;
inline constexpr std::uint8_t WIN_CHAT_HISTORY = 55;
inline constexpr std::uint8_t WIN_MESSAGE_WRITE = 56;
inline constexpr std::uint8_t WIN_MSG_SRV_WRITE = 57;
inline constexpr std::uint8_t WIN_MENU_HELP = 58;
inline constexpr std::uint8_t WIN_MENU_MAIN_ANIM = 59;
inline constexpr std::uint8_t WIN_QUERY_SPECIAL_CHAR_SCREEN = 60;
inline constexpr std::uint8_t WIN_QUERY_ICON = 61;
inline constexpr std::uint8_t WIN_CONFIRMATION_QUERY_PROMPT = 62;
inline constexpr std::uint8_t WIN_CONFIRMATION_QUERY = 63;
inline constexpr std::uint8_t WIN_QUERY_NUMBER = 64;
inline constexpr std::uint8_t WIN_QUERY_DIGITS = 65;
inline constexpr std::uint8_t WIN_QUERY_NAME = 66;
inline constexpr std::uint8_t WIN_DETAIL_NUMBER = 67;
inline constexpr std::uint8_t WIN_DETAIL_NAME = 68;
inline constexpr std::uint8_t WIN_DETAIL_UCS2_NAME = 69;
inline constexpr std::uint8_t WIN_QUERY_CODE = 70;
inline constexpr std::uint8_t WIN_QUERY_WAKEUP_MSG = 71;
inline constexpr std::uint8_t WIN_PHONEBOOK_NAME_LIST = 72;
inline constexpr std::uint8_t WIN_PHONEBOOK_NAME = 73;
inline constexpr std::uint8_t WIN_PHONEBOOK_NUMBER = 74;
inline constexpr std::uint8_t WIN_PHONEBOOK_NAME_IN_NN = 75;
inline constexpr std::uint8_t WIN_PHONEBOOK_NUMBER_IN_NN = 76;
inline constexpr std::uint8_t WIN_PHONEBOOK_TONE_IN_NN = 77;
inline constexpr std::uint8_t WIN_PHONEBOOK_DETAIL_NAME = 78;
inline constexpr std::uint8_t WIN_PHONEBOOK_DETAIL_NUMBER = 79;
inline constexpr std::uint8_t WIN_CALL_STATUS = 80;
inline constexpr std::uint8_t WIN_INCOMING_CALL_ICON = 81;
inline constexpr std::uint8_t WIN_ALERT_NUMBER = 82;
inline constexpr std::uint8_t WIN_ALERT_NAME = 83;
inline constexpr std::uint8_t WIN_ALERT = 84;
inline constexpr std::uint8_t WIN_SOFTNOTE_ICON = 85;
inline constexpr std::uint8_t WIN_SOFTNOTE = 86;
inline constexpr std::uint8_t WIN_SOFTNOTE_ANIM = 87;
inline constexpr std::uint8_t WIN_CALL = 88;
inline constexpr std::uint8_t WIN_CALL_SETUP = 89;
inline constexpr std::uint8_t WIN_CALL_SETUP_NAME = 90;
inline constexpr std::uint8_t WIN_CALL_SETUP_NUMBER = 91;
inline constexpr std::uint8_t WIN_CALL_REPEAT_ANIM = 92;
inline constexpr std::uint8_t WIN_CALL_REPEAT_ICON = 93;
inline constexpr std::uint8_t WIN_CALL_REPEAT_TEXT = 94;
inline constexpr std::uint8_t WIN_CALENDAR = 95;
inline constexpr std::uint8_t WIN_CALENDAR_ICON = 96;
inline constexpr std::uint8_t WIN_CALENDAR_NOTE = 97;
inline constexpr std::uint8_t WIN_OPERATOR_LOGO = 98;
inline constexpr std::uint8_t WIN_ACCESSORY = 99;
inline constexpr std::uint8_t WIN_SIM_TEXT = 100;
inline constexpr std::uint8_t WIN_SIM_NUMBER = 101;
inline constexpr std::uint8_t WIN_APPL_M = 102;
inline constexpr std::uint8_t WIN_APPL_P = 103;
inline constexpr std::uint8_t WIN_APPL_A = 104;
inline constexpr std::uint8_t WIN_APPL_U = 105;
inline constexpr std::uint8_t WIN_APPL_S = 106;
inline constexpr std::uint8_t WIN_APPL_Q = 107;
inline constexpr std::uint8_t WIN_APPL_C = 108;
inline constexpr std::uint8_t WIN_APPL_E = 109;
inline constexpr std::uint8_t WIN_APPL_N = 110;
inline constexpr std::uint8_t WIN_APPL_W1 = 111;
inline constexpr std::uint8_t WIN_APPL_H = 112;
inline constexpr std::uint8_t WIN_APPL_J = 113;
inline constexpr std::uint8_t WIN_APPL_R = 114;
inline constexpr std::uint8_t WIN_APPL_T = 115;
inline constexpr std::uint8_t WIN_APPL_T2 = 116;
inline constexpr std::uint8_t WIN_APPL_G = 117;
inline constexpr std::uint8_t WIN_APPL_I = 118;
inline constexpr std::uint8_t WIN_ROW_NUMBER = 119;
inline constexpr std::uint8_t WIN_SNOOZE_ACTIVE = 120;
inline constexpr std::uint8_t WIN_QUERY_PROMPT = 121;
inline constexpr std::uint8_t WIN_QUERY_PROMPT1 = 122;
inline constexpr std::uint8_t WIN_FIELD_TEST = 123;
inline constexpr std::uint8_t WIN_ANALOG_CLOCK = 124;
inline constexpr std::uint8_t WIN_DIGITAL_CLOCK = 125;
inline constexpr std::uint8_t WIN_SCREEN_SAVER = 126;
inline constexpr std::uint8_t WIN_FULL_SCREEN_SAVER = 127;
inline constexpr std::uint8_t WIN_SOFTI_SHIELD = 128;
inline constexpr std::uint8_t WIN_STATUS_INDICATORS_WIDE = 129;
inline constexpr std::uint8_t WIN_STATUS_INDICATORS_NARROW = 130;
inline constexpr std::uint8_t WIN_SOFTI = 131;
inline constexpr std::uint8_t WIN_SOFTKEY_A = 132;
inline constexpr std::uint8_t WIN_SOFTKEY_B = 133;
inline constexpr std::uint8_t WIN_RF_BAR = 134;
inline constexpr std::uint8_t WIN_BATTERY_BAR = 135;

// Areas.
inline constexpr std::uint8_t AREA_NO_AREA = 0;
inline constexpr std::uint8_t AREA_FULL = 1;
inline constexpr std::uint8_t AREA_INCOMING_CALL = 2;
inline constexpr std::uint8_t AREA_WAIT_NOTE = 3;
inline constexpr std::uint8_t AREA_DTMF_WAIT_NOTE = 4;
inline constexpr std::uint8_t AREA_DTMF_NUMBER = 5;
inline constexpr std::uint8_t AREA_CALL_STATUS = 6;
inline constexpr std::uint8_t AREA_MESSAGE = 7;
inline constexpr std::uint8_t AREA_MENU = 8;
inline constexpr std::uint8_t AREA_PICTURE = 9;
inline constexpr std::uint8_t AREA_SCROLLER = 10;
inline constexpr std::uint8_t AREA_1_ROW = 11;
inline constexpr std::uint8_t AREA_3_ROW = 12;
inline constexpr std::uint8_t AREA_FIRST_HALF_ROW = 13;
inline constexpr std::uint8_t AREA_SECOND_HALF_ROW = 14;
inline constexpr std::uint8_t AREA_CALENDAY_DAY_VIEW = 15;
inline constexpr std::uint8_t AREA_PHONEBOOK = 16;
inline constexpr std::uint8_t AREA_CONFIRMATION_QUERY = 17;
inline constexpr std::uint8_t AREA_QUERY = 18;
inline constexpr std::uint8_t AREA_QUERY_DATE_FOR_LUNAR = 19;
inline constexpr std::uint8_t WIN_AREA_LUNAR_DISP_INFO = 20;
inline constexpr std::uint8_t AREA_SOFTNOTE = 21;
inline constexpr std::uint8_t AREA_MAIN_FULL = 22;
inline constexpr std::uint8_t AREA_MAIN = 23;
inline constexpr std::uint8_t AREA_PROGRESS_IN_WAIT_NOTE = 24;
inline constexpr std::uint8_t AREA_SOFTIND = 25;
inline constexpr std::uint8_t AREA_SOFTKEY = 26;
inline constexpr std::uint8_t AREA_STATUS_WIDE = 27;
inline constexpr std::uint8_t AREA_STATUS_NARROW = 28;
inline constexpr std::uint8_t AREA_SIGNAL_BAR = 29;
inline constexpr std::uint8_t AREA_BATTERY_BAR = 30;
inline constexpr std::uint8_t AREA_LAST_AREA = 31;

// Definition flags.
inline constexpr std::uint8_t WIN_DEF_CLOSE_ON_LEAVE = 1 << 0;
inline constexpr std::uint8_t WIN_DEF_HIDE_ON_OVERLAP = 1 << 1;
inline constexpr std::uint8_t WIN_DEF_UCS2 = 1 << 2;
inline constexpr std::uint8_t WIN_DEF_MESSAGE_TEXT = 1 << 3;
inline constexpr int WIN_DEF_FONT_SHIFT = 5;  // bits 5-7 of an instance's copy
inline constexpr std::uint8_t WIN_DEF_FONT_MASK = 0xE0;

struct WinDef {
  const char* name;
  std::uint8_t painter;
  std::uint8_t area;
  std::uint8_t tag;  // layout-tag index
  std::uint8_t flags;
};
using WinDefTable = std::array<WinDef, WIN_COUNT>;
extern const WinDefTable WinDefs;

struct AreaRectRow {
  const char* name;
  std::uint8_t x, y, width, height;
  std::uint8_t mode_mask;  // display modes the row serves
  std::uint8_t painter;    // 0 none, else painter slot WIN_AREA_PAINTER_BASE + painter
};
// One row per area: each area's variants are its own row.
using AreaRectTable = std::array<AreaRectRow, AREA_COUNT>;
extern const AreaRectTable AreaRect;
extern const std::array<std::uint8_t, AREA_COUNT + 1> AreaRectStart;
