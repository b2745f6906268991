// PushApp (object 75): every WSP push the WAP stack delivers is dispatched here by its content
// type: service indications to the service inbox, bookmark documents to the bookmarks
// application, browser settings to the settings decoder and on to BrowserSett; anything else
// is freed unread. MMI task only.
#pragma once

#include <cstdint>

#include "browser/inbox/inbox_creators.h"
#include "browser/settings/browser_sett.h"

inline constexpr std::uint16_t PUSHAPP_PUSH_KEY = 0x2914;
inline constexpr std::uint32_t PUSHAPP_DECODE_SETTINGS = 0x58B1;
inline constexpr std::uint8_t PUSHAPP_WSP_RESOURCE = 41;

inline constexpr char PUSH_TYPE_SI[] = "application/vnd.wap.sic";
inline constexpr std::uint8_t PUSH_WELL_KNOWN_SI = 0x2E;
inline constexpr char PUSH_TYPE_SETTINGS[] = "application/x-wap-prov.browser-settings";
inline constexpr char PUSH_TYPE_BOOKMARKS[] = "application/x-wap-prov.browser-bookmarks";

// Characteristics one settings document may carry; further ones are ignored.
inline constexpr std::size_t PUSH_SETTINGS_MAX = 16;
// Element nesting a settings document may use; deeper ones are refused.
inline constexpr std::uint16_t PUSH_SETTINGS_DEPTH_MAX = 64;

enum class PushKind : std::uint8_t { none, si, bookmarks, settings };

// What a push's headers say it carries: the Content-Type at their start, as text or as a
// well-known value.
PushKind push_content_kind(const std::uint8_t* headers, std::uint16_t length);

// Dispatches one push; takes over body and headers (phone heap). The originator (the push's
// source address or the SMS sender; null when unknown) travels with bookmarks and settings.
void push_dispatch(std::uint8_t* headers, std::uint16_t header_length, std::uint8_t* body, std::uint32_t body_length,
                   const char* originator);

// The settings decoder: a new block for BROWSERSETT_RECEIVED, or null when the document is
// malformed or describes nothing. The document stays the caller's.
ReceivedSettings* push_settings_decode(const std::uint8_t* document, std::uint32_t length, const char* originator);

// The creator of "PushApp".
int push_app_create(std::uint8_t phase, std::uint8_t object_id, std::uint8_t resource);
