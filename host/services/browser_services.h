// What the shell's browser manager uses of the WML browser: opening a page and the store of
// the five connection sets. The browser fills these in at start-up; until then every call
// answers "nothing there".
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kBrowserSets = 5;
constexpr std::uint8_t kBrowserActiveSet = 255;  // "the active set" where a set number is asked
constexpr std::size_t kBrowserSetRecordBytes = 8;
constexpr std::size_t kBrowserSetTextBytes = 256;
constexpr std::uint16_t kBrowserSessionApplication = 138;  // started with 3 and a URL

struct BrowserServices {
  // True when BrowserApp exists; then open_url sends it BROWSER_OPEN_URL with the UCS-2 URL
  // block, which it takes over. Otherwise the shell starts the browser session application.
  bool (*app_exists)() = nullptr;
  void (*open_url)(std::uint16_t* url_block) = nullptr;
  // Starts the browser session application with the URL block (APPL_START 138 with 3 and the
  // text); false when the event could not be posted, and the block is still the caller's.
  bool (*session_start)(std::uint16_t* url_block) = nullptr;
  // The connection-set store.
  int (*set_active_get)() = nullptr;  // 0..4
  bool (*set_record_read)(std::uint8_t set, std::uint8_t record[kBrowserSetRecordBytes]) = nullptr;
  // A settings text by id as a new 8-bit string from the phone heap; the caller releases it.
  char* (*set_text_read_narrow)(std::uint16_t text_id) = nullptr;
  bool (*set_read)(std::uint8_t set, void* out, std::size_t size) = nullptr;
  // One text of a set (255 = the active set) by its settings-record field (SettingsField of
  // browser_settings_record.h), ended by a 0 within size bytes.
  bool (*set_field_read)(std::uint8_t set, std::uint8_t field, void* out, std::size_t size) = nullptr;
  // A whole set from a settings record (browser_settings_record.h): its number, then 256-byte
  // text fields.
  bool (*set_write)(const std::uint8_t* record, std::size_t size) = nullptr;
  bool (*set_index_read)(std::uint8_t* out, std::size_t size) = nullptr;
  bool (*set_index_write)(const std::uint8_t* record, std::size_t size) = nullptr;
};

void browser_services_set(const BrowserServices& services);
const BrowserServices& browser_services();
