// Message ids of the browser application and of the card renderer it drives, shared by the
// browser's objects and by those that talk to them.
#pragma once

#include <cstdint>

// BrowserApp (object 70).
inline constexpr std::uint32_t BROWSER_ACTIVATE_ITEM = 0x5741;
inline constexpr std::uint32_t BROWSER_LOAD_URL = 0x5742;
inline constexpr std::uint32_t BROWSER_GET_ITEM_ATTR = 0x5744;
inline constexpr std::uint32_t BROWSER_GET_CARD_ID = 0x5745;
inline constexpr std::uint32_t BROWSER_GET_URL = 0x5746;
inline constexpr std::uint32_t BROWSER_CLOSE = 0x5747;
inline constexpr std::uint32_t BROWSER_GET_INPUT_VALUE = 0x5748;
inline constexpr std::uint32_t BROWSER_TIMER_CREATE = 0x5749;
inline constexpr std::uint32_t BROWSER_RELOAD = 0x574a;
inline constexpr std::uint32_t BROWSER_GET_PREV_DO = 0x574b;
inline constexpr std::uint32_t BROWSER_LOAD_IMAGE = 0x574c;
inline constexpr std::uint32_t BROWSER_GET_CARD_TITLE = 0x574d;
inline constexpr std::uint32_t BROWSER_WAE_ERROR = 0x574e;
inline constexpr std::uint32_t BROWSER_TIMER_RESUME = 0x574f;
inline constexpr std::uint32_t BROWSER_TIMER_PAUSE = 0x5750;
inline constexpr std::uint32_t BROWSER_CLEAR_CACHE = 0x5751;
inline constexpr std::uint32_t BROWSER_BACK = 0x5752;
inline constexpr std::uint32_t BROWSER_LOAD_ERROR = 0x5753;
inline constexpr std::uint32_t BROWSER_OPEN_URL = 0x5754;
// BROWSER_OPEN_URL's third word: the page is fetched from the server, never from the cache.
inline constexpr std::uintptr_t BROWSER_OPEN_FRESH = 1;
inline constexpr std::uint32_t BROWSER_IS_CARD_SHOWN = 0x5755;
inline constexpr std::uint32_t BROWSER_TERMINATE = 0x5756;
inline constexpr std::uint32_t BROWSER_GET = 0x5757;
inline constexpr std::uint32_t BROWSER_POST = 0x5758;
inline constexpr std::uint32_t BROWSER_DEFER_REQUEST = 0x5759;
inline constexpr std::uint32_t BROWSER_RESUME_REQUESTS = 0x575a;
inline constexpr std::uint32_t BROWSER_HOLD_REQUESTS = 0x575b;
inline constexpr std::uint32_t BROWSER_SHOW_WAIT = 0x575c;
inline constexpr std::uint32_t BROWSER_MENU_MODE = 0x575d;
inline constexpr std::uint32_t BROWSER_SET_OPTION = 0x575e;
inline constexpr std::uint32_t BROWSER_GET_OPTION = 0x575f;
inline constexpr std::uint32_t BROWSER_OPTION_HAS_ONPICK = 0x5760;
inline constexpr std::uint32_t BROWSER_HISTORY_BACK = 0x5761;
inline constexpr std::uint32_t BROWSER_CANCEL_WAIT = 0x5d09;

// The card renderer (PanelEncoder, object 71).
inline constexpr std::uint32_t PANELENC_BEGIN_CARD = 0x5890;
inline constexpr std::uint32_t PANELENC_ADD_ELEMENT = 0x5891;
inline constexpr std::uint32_t PANELENC_END_CARD = 0x5892;
inline constexpr std::uint32_t PANELENC_CLOSE = 0x5896;
inline constexpr std::uint32_t PANELENC_SELECT_OPTION = 0x5897;
inline constexpr std::uint32_t PANELENC_IS_SELECTED = 0x5898;
inline constexpr std::uint32_t PANELENC_REDRAW = 0x589c;
inline constexpr std::uint32_t PANELENC_IMAGE_ARRIVED = 0x589d;
inline constexpr std::uint32_t PANELENC_STOP_IMAGE = 0x58a4;

// The record that closes a container in the renderer's element list.
inline constexpr int PANELENC_END_RECORD = 15;

// User-agent errors reported with BROWSER_WAE_ERROR.
enum WaeError : int {
  WAE_NO_CARD = 0,         // the fragment names no card; prev without an earlier page
  WAE_ACCESS_DENIED = 1,   // the deck's access control refuses the referring page
  WAE_BAD_CONTENT = 2,     // deck fails to open, invalid URL, no handler, loop, body not encodable
  WAE_DECK_TOO_LARGE = 3,  // a compiled deck above BROWSER_MAX_DECK_BYTES
};
