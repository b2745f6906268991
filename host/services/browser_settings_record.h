// The settings record a remote user interface exchanges with the browser manager: the body of
// PHMSG_SETTINGS_SET and the third text of the type-21 answer to PHMSG_SETTINGS_REQ. It is
// also the record BrowserServices::set_write takes. Fixed offsets, no padding rules beyond
// these; tools/remote_ui/settings_record.md describes it for remote tools.
//
//   offset 0        set number (0..4), or in PHMSG_SETTINGS_SET the selector (100..104 make
//                   set value - 100 active)
//   offsets 1..3    0
//   offset 4 + 256k text field k (kSettingsField*): 8-bit text, ended by a 0 byte and padded
//                   with 0; a field holds at most 255 characters
//
// In the packet the record starts at byte 4, behind byte 0 (4), byte 1 and the 16-bit type.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/services/browser_services.h"

enum SettingsField : std::uint8_t {
  kSettingsHomePage = 0,
  kSettingsName = 1,
  // The bearer data.
  kSettingsSessionMode = 2,      // "0" connectionless, "1" connection-oriented
  kSettingsSecurity = 3,         // "0" or "1"
  kSettingsDataBearer = 4,       // bearer type "0".."3"
  kSettingsDialUpNumber = 5,
  kSettingsIpAddress = 6,
  kSettingsAuthenticationType = 7,
  kSettingsDataCallType = 8,
  kSettingsUserName = 9,
  kSettingsPassword = 10,
};

constexpr std::size_t kSettingsFields = 11;
constexpr std::size_t kSettingsHeaderBytes = 4;
constexpr std::size_t kSettingsFieldBytes = kBrowserSetTextBytes;
constexpr std::size_t kSettingsFieldMaxChars = kSettingsFieldBytes - 1;
constexpr std::size_t kSettingsRecordBytes = kSettingsHeaderBytes + kSettingsFields * kSettingsFieldBytes;
constexpr std::size_t kSettingsRecordAt = 4;  // in the PHMSG_SETTINGS_SET packet
constexpr std::uint8_t kSettingsActivateBase = 100;

constexpr std::size_t settings_field_offset(std::size_t field) {
  return kSettingsHeaderBytes + field * kSettingsFieldBytes;
}

using SettingsTexts = std::array<std::string, kSettingsFields>;

// Field k's text, read no further than its field: at most 255 characters, up to its first 0.
std::string settings_field_get(const std::uint8_t* record, std::size_t field);
// A whole record; each text is cut to the 255 characters its field holds.
std::array<std::uint8_t, kSettingsRecordBytes> settings_record_make(std::uint8_t set, const SettingsTexts& texts);
