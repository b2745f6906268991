// Sending a connection set over the air: settings_ota_encode writes a set as a WSP push of a
// browser-settings document (application/x-wap-prov.browser-settings, WBXML), and
// SettingSender (object 203) hands it to the messaging application with UI event 5259 and
// passes the answer on to the settings application. MMI task only.
#pragma once

#include <cstdint>

#include "objui/panels/panel_app.h"
#include "platform/pmm/pmm_groups.h"

inline constexpr std::uint8_t SETTINGSENDER_ID = 203;
inline constexpr std::uint32_t SETTINGSENDER_SEND_SET = 0x6080;  // a: set number
inline constexpr std::uint32_t SETTINGSENDER_RESULT = 0x6081;    // a: the messaging application's answer
inline constexpr std::uint16_t UI_SEND_SETTINGS = 5259;          // document, length, sender
// The WSP push in front of the document: transaction id, push, header length, content type
// and charset.
inline constexpr std::uint16_t SETTINGS_OTA_HEADER_BYTES = 47;

struct SettingsDocument {
  std::uint8_t* bytes;  // a phone-heap block
  std::uint16_t length;
};

// The set's document in a new phone-heap block; false (nothing allocated) when the set cannot
// be read, its current bearer is not a data call or USSD, or an option is outside the tables.
bool settings_ota_encode(std::uint8_t set, SettingsDocument* out);

struct SettingSender {
  PanelApp app;
  std::uint8_t state;
  std::uint8_t set;
  std::uint8_t answer;
  SettingsDocument* document;  // the 8-byte record allocated at creation
};

extern const ClassDescriptor SettingSender_Class;

// Builds and registers the one sender; null while it exists already.
SettingSender* setting_sender_create();

// Where the document goes: a transport that takes a copy and answers whether it accepted it
// (the answer then comes back at once as 0 sent, 1 refused). Without one the document goes to
// the messaging application as UI event 5259, which answers with SETTINGSENDER_RESULT.
void setting_sender_transport_set(bool (*send)(const std::uint8_t* document, std::uint16_t length));
