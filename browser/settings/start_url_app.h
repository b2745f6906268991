// StartUrlApp (object 76): starts a browsing session from a URL, from the active connection
// set's home page or from an address the user types, after checking the connection settings;
// the page goes to BrowserApp as BROWSER_OPEN_URL and the requester hears STARTURL_DONE.
// MMI task only.
#pragma once

#include <cstdint>

#include "objui/panels/panel_app.h"
#include "objui/services/dialog.h"
#include "browser/settings/settings_creators.h"
#include "platform/lib/ucs2.h"

inline constexpr std::uint8_t STARTURL_OBJECT_ID = 76;
inline constexpr std::uint32_t STARTURL_OPEN = 0x5d10;        // a requester, b URL (taken over), c 1: check first
inline constexpr std::uint32_t STARTURL_OPEN_HOME = 0x5d11;   // a requester, b 1: check first
inline constexpr std::uint32_t STARTURL_ASK_ADDRESS = 0x5d12;  // a requester, b 1: check first
inline constexpr std::uint32_t STARTURL_DONE = 0x5d13;        // to the requester: a 1 opened, 0 cancelled
inline constexpr std::uint32_t STARTURL_CONFIRM = 0x58b9;     // a 0 go on, 1 cancel, 2 cancel and close the menu

inline constexpr std::uint16_t STARTURL_URL_MAX = 247;
inline constexpr std::uint16_t STARTURL_TEXT_PROMPT = 1705;
inline constexpr std::uint16_t STARTURL_TEXT_NO_SETTINGS = 1907;
inline constexpr std::uint16_t STARTURL_EVENT_NO_SETTINGS = 5265;
inline constexpr std::uint16_t STARTURL_ENTRY_MODE = 17;

struct StartUrlApp {
  PanelApp app;
  Object* requester;
  std::uint8_t state;
  std::uint8_t pending;
  std::uint8_t confirmed;
  Ucs2Char* url;  // owned
  DialogNoteRequest note;
  DialogTextRequest entry;
};

extern const ClassDescriptor StartUrlApp_Class;

StartUrlApp* start_url_app();
// The start-up creator: builds the one instance and registers it as object 76.
int start_url_app_create(std::uint8_t phase, std::uint8_t object_id, std::uint8_t resource);

// Whether the active set can carry a session: its records read, a data call has a gateway
// address and a dial-up number, and (home_page) its home page is not empty.
bool starturl_settings_ok(bool home_page);
// A new 248-character buffer with at most 247 characters of url, "http://" in front when it
// names no scheme and is not empty.
Ucs2Char* url_add_http_prefix(const Ucs2Char* url);
