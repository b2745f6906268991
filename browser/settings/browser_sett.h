// BrowserSett (object 79): the connection settings application. The user views and edits the
// five connection sets, chooses the active one, renames and sends sets; every screen is a
// request to the dialog service. Leaving after the active set changed asks the WSP layer to
// start over (WSPInitReq with 2). MMI task only.
#pragma once

#include <array>
#include <cstdint>

#include "browser/settings/browser_set_store.h"
#include "objui/panels/panel_app.h"
#include "objui/services/dialog.h"
#include "browser/settings/settings_creators.h"
#include "platform/lib/ucs2.h"

inline constexpr std::uint8_t BROWSERSETT_OBJECT_ID = 79;
inline constexpr std::uint32_t BROWSERSETT_SET_PARAM = 0x5840;
inline constexpr std::uint32_t BROWSERSETT_OPEN = 0x5841;  // a: opening type
inline constexpr std::uint32_t BROWSERSETT_RECEIVED = 0x5842;
inline constexpr std::uint32_t BROWSERSETT_SEND_DONE = 0x5843;  // a: the sender's result
inline constexpr std::uint8_t BROWSERSETT_WSP_OBJECT_ID = 108;  // the WSP server (resource 41)
inline constexpr std::uint16_t BROWSERSETT_WSP_READY_KEY = 0x2902;
inline constexpr std::uint8_t BROWSERSETT_INIT_FLAGS = 2;
inline constexpr std::uint8_t BROWSERSETT_MENU_RESOURCE = 24;
inline constexpr std::uint8_t BROWSERSETT_MENU_RETURN = 0x11;
// Raised when a send failed and when received settings are done with.
inline constexpr std::uint16_t BROWSERSETT_UI_DONE = 1981;
inline constexpr std::uint32_t BROWSERSETT_CERTIFICATES_OPEN = 0x58C0;
inline constexpr std::uint8_t BROWSERSETT_CERTIFICATES_ID = 81;

inline constexpr std::size_t BROWSERSETT_ITEMS = 10;
inline constexpr std::size_t BROWSERSETT_NAME_CHARS = BROWSER_SET_NAME_MAX + 1;
inline constexpr std::size_t BROWSERSETT_VALUE_CHARS = BROWSER_SET_HOME_MAX + 1;
// An inline text reference {4, 255, text}: two marker bytes and a 100-character text.
inline constexpr std::size_t BROWSERSETT_REF_BYTES = 2 + 2 * BROWSERSETT_VALUE_CHARS;
using BrowserSettRef = std::array<std::uint8_t, BROWSERSETT_REF_BYTES>;

// One characteristic of received settings (the push's settings decoder makes them).
inline constexpr std::uint8_t RECEIVED_ADDRESS = 6, RECEIVED_URL = 7, RECEIVED_NAME = 8;
struct ReceivedCharacteristic {
  std::uint8_t type;
  char* text;  // URL and NAME: the URL or the name
  // ADDRESS: value tokens (0 unset), the port, and strings (null unset).
  std::uint8_t bearer, call_type, call_speed, auth_type, proxy_type;
  std::uint16_t port;
  char* smsc;
  char* ussd_code;
  char* dial;
  char* auth_name;
  char* auth_secret;
  char* proxy;
};
// What BROWSERSETT_RECEIVED carries; the block, its array and every string are phone-heap
// blocks the application takes over. The originator is the push's sender (null: unknown).
struct ReceivedSettings {
  std::uint8_t count;
  ReceivedCharacteristic* items;
  char* originator;
};
void received_settings_free(ReceivedSettings* r);
// The set the characteristics describe, over the defaults of a received set; the strings
// stay the characteristics'.
ConnectionSetDefaults received_settings_convert(const ReceivedSettings& r);

// One item's value while the item menu is up: a text (owned) or a list value.
struct BrowserSettValue {
  Ucs2Char* text;
  std::uint16_t text_id;  // 0xFFFF for a list value
  std::uint8_t value;
};

struct BrowserSett {
  PanelApp app;
  Object* wsp;
  std::uint8_t state;
  std::uint8_t current_set;
  std::uint8_t profile;
  std::uint8_t bearer_type;
  std::array<Ucs2Char, BROWSERSETT_NAME_CHARS> name;
  std::uint8_t reload;
  std::uint8_t active_edited;
  std::uint8_t active_changed;
  std::uint8_t ready;
  std::uint8_t highlight;
  std::uint8_t entry_mode;
  std::uint8_t item;
  std::uint8_t locked_sets;  // operator-locked sets: 0..5
  std::uint32_t param;
  ReceivedSettings* received;  // pending, owned
  std::uint8_t replace_set;
  Ucs2Char* edit;            // the text being edited, owned
  Ucs2Char* first_password;  // owned
  std::array<BrowserSettValue, BROWSERSETT_ITEMS> values;
  // What the dialog reads while a screen is up.
  DialogNoteRequest note;
  DialogTextRequest text;
  DialogListRequest list;
  DialogTwoColumnRequest two;
  DialogQuestionRequest question;
  DialogMessageRequest message;
  std::array<DialogListItem, BROWSER_SET_COUNT + 1> list_items;
  std::array<DialogTwoColumnItem, BROWSERSETT_ITEMS + 1> two_items;
  std::array<BrowserSettRef, BROWSERSETT_ITEMS + 1> refs;  // the texts of the items above
  BrowserSettRef title;
};

extern const ClassDescriptor BrowserSett_Class;

BrowserSett* browser_sett();
// An opening from the phone menu: the entry mode back to none.
void browser_sett_entry_clear();
// The start-up creator: builds the instance, makes the store's factory sets at the first
// start and registers object 79.
int browser_sett_create(std::uint8_t phase, std::uint8_t object_id, std::uint8_t resource);
// The received-settings soft notification (text 1908 with the message alert), when set.
void browser_sett_received_notify_set(void (*notify)());
// The number of operator-locked sets (the 4-bit value of feature settings 36..39), read once
// at creation; null reads none.
void browser_sett_locked_reader_set(std::uint8_t (*read)());
