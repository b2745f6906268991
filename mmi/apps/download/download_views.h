// The download views: started with a content record (first argument 2), each shows or plays
// its kind of content, saves it where that kind lives and reports the end of its work with
// event 6100. Ringing tones (application 38), picture messages (41), game data (45), operator
// logos (47), pictures and screen savers (48) and 3D screen savers (52); the prompt (50) that
// announces the content before the options list (run-time list 64). UI task.
#pragma once

#include <cstddef>
#include <cstdint>

#include "java/download/content_download.h"

inline constexpr std::uint16_t APPL_TONE_VIEW = 38, APPL_PICTURE_MESSAGE_VIEW = 41, APPL_GAME_DATA_VIEW = 45,
                               APPL_LOGO_VIEW = 47, APPL_PICTURE_VIEW = 48, APPL_CONTENT_PROMPT = 50,
                               APPL_SAVER_3D_VIEW = 52;
// The content record's view_flags.
inline constexpr std::uint16_t MCD_FLAG_SAVE = DOWNLOAD_VIEW_SAVE, MCD_FLAG_SHOW_AT_ONCE = DOWNLOAD_VIEW_AT_ONCE,
                               MCD_FLAG_MORE = DOWNLOAD_VIEW_MORE;
inline constexpr std::uint16_t MCD_EVENT_SAVE_AND_SET = 6130, MCD_EVENT_SAVE = 6131, MCD_EVENT_SHOW = 6132,
                               MCD_EVENT_DISCARD = 6133;
enum McdViewState : std::uint8_t {
  MCD_VIEW_IDLE = 0,
  MCD_VIEW_SHOWING = 4,
  MCD_VIEW_DISCARD = 5,
  MCD_VIEW_FINISHED = 6,
  MCD_VIEW_SAVING = 7,  // an application that stores the content is open
};
// An OTA ringing tone longer than the player's note-list input is refused.
inline constexpr std::size_t MCD_TONE_MAX = 300;
inline constexpr std::uint16_t MCD_SAVER_GROUP = 128;
inline constexpr int MCD_SAVER_KIND_FIRST = 20, MCD_SAVER_KIND_LAST = 25;

// The options list and the view's own flags for it.
inline constexpr std::uint8_t MCD_OPTIONS_LIST = 64;
inline constexpr std::uint8_t MCD_OPT_SHOW = 1;    // the view can show or play its content
inline constexpr std::uint8_t MCD_OPT_SET_AS = 2;  // saving can also make it the current one
inline constexpr std::uint8_t MCD_OPT_OPEN = 4;    // open the list at once
inline constexpr std::uint8_t MCD_OPT_TONE = 8;    // "play" and the ringing tone's set-as text
// Texts of the list's items.
inline constexpr std::uint16_t MCD_TEXT_PLAY = 985, MCD_TEXT_SHOW = 986, MCD_TEXT_SAVE = 987,
                               MCD_TEXT_SET_TONE = 988, MCD_TEXT_SET_SAVER = 990, MCD_TEXT_DISCARD = 993;
inline constexpr std::uint16_t MCD_TEXT_DISCARD_QUERY = 982, MCD_TEXT_PROMPT_DEFAULT = 979,
                               MCD_TEXT_LOGO_SAVED = 978;

// Builds run-time list `list` for a record's flags: with MCD_FLAG_MORE an item to show the
// content (when the view can) and one to save it, with MCD_FLAG_SAVE the item to save too;
// with MCD_FLAG_SHOW_AT_ONCE the item that also sets it as current (when the view can); always
// the discard item. The items post 6132, 6131, 6130 and 6133. False when the list could not
// be made.
bool content_options_build(std::uint8_t list, std::uint16_t flags, std::uint8_t second, const std::uint8_t* title);

struct McdViewInfo {
  std::uint8_t state;
  bool crop_asked;
  bool saved;
};
McdViewInfo mcd_view_info();

// What the views reach of modules built elsewhere; unset: game data is refused.
struct McdViewHooks {
  // Checks, loads and stores downloaded game data; non-zero when accepted.
  int (*games_data_handover)(const std::uint8_t* data, std::size_t length) = nullptr;
};
void mcd_view_hooks_set(const McdViewHooks& hooks);

std::uint16_t mcd_tone_view(std::uint16_t code);
std::uint16_t mcd_picture_message_view(std::uint16_t code);
std::uint16_t mcd_game_data_view(std::uint16_t code);
std::uint16_t mcd_logo_view(std::uint16_t code);
std::uint16_t mcd_picture_view(std::uint16_t code);
std::uint16_t mcd_saver_3d_view(std::uint16_t code);
std::uint16_t mcd_prompt_appl(std::uint16_t code);
void download_views_install();
void download_views_reset();
