// What the browser hands to its neighbours: downloaded content to the Java runtime port and the
// built-in games, a CA certificate to the certificate manager, a compiled script to the script
// bridge, and notes and UI events to the MMI. Each receiver owns the URL and data it is given.
// The neighbours fill these in at start-up; until then content is dropped (and freed) and a
// certificate is refused. UI task only.
#pragma once

#include <cstdint>

#include "platform/lib/ucs2.h"

using ContentHandler = void (*)(Ucs2Char* url, std::uint32_t type, std::uint8_t* data, std::uint16_t length);

struct BrowserNeighbours {
  ContentHandler download_content_handler = nullptr;
  ContentHandler java_descriptor_download = nullptr;
  ContentHandler java_archive_download = nullptr;
  ContentHandler games_data_import = nullptr;
  bool (*java_notify_url_matches)(const Ucs2Char* url) = nullptr;
  void (*java_notify_url_clear)() = nullptr;
  // CERTS_SHOW_SESSION: shown to the user, who decides; the data passes.
  void (*certificate_show)(std::uint8_t* data, std::uint16_t length) = nullptr;
  // UI_NOTE_SHOW of the given kind and text reference.
  void (*note_show)(std::uint8_t kind, const std::uint8_t* text_ref) = nullptr;
  void (*ui_event_post)(std::uint16_t event) = nullptr;
  // The browser options record (group 123, record 0); false when it cannot be read or written.
  bool (*options_read)(std::uint16_t* word) = nullptr;
  bool (*options_write)(std::uint16_t word) = nullptr;
  // The settings application's entry mode back to none (an opening from the phone menu).
  void (*settings_entry_clear)() = nullptr;
  // The browser session's menu-suppression byte: while set, the menu opens no settings page.
  bool (*session_menu_suppressed)() = nullptr;
};

void browser_neighbours_set(const BrowserNeighbours& n);
const BrowserNeighbours& browser_neighbours();

// Calls the handler for that type, or frees url and data when none is there.
void content_hand_over(ContentHandler handler, Ucs2Char* url, std::uint32_t type, std::uint8_t* data,
                       std::uint16_t length);
