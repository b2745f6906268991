// The start-up creators of the connection-settings applications, for the wiring: kept apart
// from their headers, which carry the dialog service's records.
#pragma once

#include <cstdint>

// BrowserSett (object 79): also makes the store's factory sets at the first start.
int browser_sett_create(std::uint8_t phase, std::uint8_t object_id, std::uint8_t resource);
// StartUrlApp (object 76).
int start_url_app_create(std::uint8_t phase, std::uint8_t object_id, std::uint8_t resource);
// Certificates (object 81).
int certificates_create(std::uint8_t phase, std::uint8_t object_id, std::uint8_t resource);
// A page's CA certificate (phone-heap bytes, taken over) to the certificate manager as
// CERTS_SHOW_SESSION; dropped without the manager.
void certificates_show_session(std::uint8_t* data, std::uint16_t length);
