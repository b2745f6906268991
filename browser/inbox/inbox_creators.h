// The start-up creators of the push dispatcher and the service inbox, for the wiring.
#pragma once

#include <cstdint>

// PushApp (object 75), which takes every WSP push.
inline constexpr std::uint8_t PUSHAPP_OBJECT_ID = 75;
int push_app_create(std::uint8_t phase, std::uint8_t object_id, std::uint8_t resource);
// INBOXServer (object 200 on resource 77): resets an empty store first.
int inbox_server_create(std::uint8_t phase, std::uint8_t object_id, std::uint8_t resource);
// InboxSettings (object 201).
int inbox_settings_create(std::uint8_t phase, std::uint8_t object_id, std::uint8_t resource);
// URLFromSMS (object 98).
int url_from_sms_create(std::uint8_t phase, std::uint8_t object_id, std::uint8_t resource);
// inboxApplication (object 199).
int inbox_app_create(std::uint8_t phase, std::uint8_t object_id, std::uint8_t resource);
// CUI (object 202 on resource 78).
int cui_create(std::uint8_t phase, std::uint8_t object_id, std::uint8_t resource);
