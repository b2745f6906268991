// The picture message screens: the picture list (199), the viewers of a received or handed-in
// message (202-205) and of a stored picture (206), a picture's options (207), its text editing
// (208), the sender details (209), the OTA bitmap viewer (219) and the picture choice (222).
// A picture shows in WIN_GMS_LOGO, its text and sender line in WIN_GMS_TEXT. UI task.
#pragma once

#include <cstdint>

#include "mmi/apps/content/ota_picture.h"

inline constexpr std::uint16_t APPL_PICTURE_LIST = 199, APPL_PICTURE_VIEW = 202, APPL_PICTURE_VIEW_SAVE = 203,
                               APPL_PICTURE_VIEW_KEEP = 204, APPL_PICTURE_PREVIEW = 205,
                               APPL_PICTURE_STORED = 206, APPL_PICTURE_OPTIONS_MENU = 207,
                               APPL_PICTURE_TEXT_EDIT = 208, APPL_PICTURE_DETAILS = 209,
                               APPL_PICTURE_OTA_VIEW = 219, APPL_MESSAGE_USE_NUMBER = 54,
                               APPL_TEMPLATES_INSERT = 213, APPL_TEMPLATES_LIST = 210;
inline constexpr std::uint8_t PICTURE_LIST_ALL = 33, PICTURE_CHOOSE_LIST = 42, PICTURE_OPTIONS_LIST = 35,
                              PICTURE_EDIT_OPTIONS_LIST = 36;
// Viewer and option events.
inline constexpr std::uint16_t EV_PICTURE_KEY = 200, EV_PICTURE_OPTIONS = 6526, EV_PICTURE_SAVE = 6528,
                               EV_PICTURE_REDRAW = 6531, EV_PICTURE_HIDE = 5000, EV_PICTURE_DELETE = 1400,
                               EV_PICTURE_EDIT = 3430, EV_PICTURE_EDIT_TEXT = 6527, EV_PICTURE_SEND = 6529,
                               EV_PICTURE_EMPTY_TEXT = 6532, EV_PICTURE_USE_NUMBER = 6533,
                               EV_PICTURE_DETAILS = 6539;
// Text editing events.
inline constexpr std::uint16_t EV_PICTURE_TEXT_OPEN = 6537, EV_PICTURE_TEXT_TOO_LONG = 1796,
                               EV_PICTURE_TEXT_CLEAR = 6534, EV_PICTURE_TEXT_PREVIEW = 6536,
                               EV_PICTURE_TEXT_SEND = 1010, EV_PICTURE_TEXT_INSERT = 6410,
                               EV_PICTURE_TEXT_TEMPLATES = 6574, EV_PICTURE_TEXT_OPTIONS = 1400;
inline constexpr std::uint16_t TEXT_PICTURE_NONE = 817, TEXT_PICTURE_SAVE_ASK = 826, TEXT_PICTURE_EDIT_TEXT = 829,
                               TEXT_PICTURE_EDIT_PICTURE = 830, TEXT_PICTURE_SENDER_LINE = 1437,
                               TEXT_PICTURE_CHOSEN = 339, TEXT_PICTURE_TEXT_TOO_LONG = 413,
                               TEXT_PICTURE_DELETED = 1582, TEXT_PICTURE_NO_NUMBER = 1468,
                               TEXT_PICTURE_EMPTY_TEXT = 296;
inline constexpr std::uint8_t PICTURE_NOTE_CHOSEN = 37;
// The room of a picture message: 373 - picture bytes characters, halved for UCS-2 text.
inline constexpr std::uint16_t PICTURE_TEXT_ROOM = 373;
std::uint16_t picture_text_limit(const PictureMessageRecord* record);

std::uint16_t picture_list_appl(std::uint16_t code);      // 199
std::uint16_t picture_viewer_appl(std::uint16_t code);    // 202-206
std::uint16_t picture_options_appl(std::uint16_t code);   // 207
std::uint16_t picture_text_edit_appl(std::uint16_t code); // 208
std::uint16_t picture_details_appl(std::uint16_t code);   // 209
std::uint16_t picture_ota_view_appl(std::uint16_t code);  // 219
std::uint16_t picture_choose_appl(std::uint16_t code);    // 222

// What the viewer shows (tests): the record, its display text and bitmap, the index (255
// none), and whether the save query is open.
struct PictureViewerState {
  std::uint16_t application;
  const PictureMessageRecord* record;
  const Ucs2Char* display_text;
  const struct MonoBitmap* bitmap;
  std::uint8_t index;
  bool saved, clip_art, inbox, save_query;
};
PictureViewerState picture_viewer_state();
// The option items shown for a picture: events in order.
std::uint8_t picture_options_items(std::uint16_t* events, std::uint8_t room);
// The text being edited by 208.
const Ucs2Char* picture_text_edit_buffer();
void picture_screens_reset();
