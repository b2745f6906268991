// The content services: the seven service addresses that the handset's menus and the games
// open in the browser, the service applications (39, 40, 42-44, 46) that open them through
// the launcher, and the browser shortcuts of the services menu (227-234). UI task.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr std::size_t MCD_SERVICE_COUNT = 7;
// The user's addresses: persistent group 171, record n; a record shorter than this is "none".
inline constexpr std::uint8_t MCD_SERVICE_GROUP = 171;
inline constexpr std::uint32_t MCD_SERVICE_MIN_RECORD = 3;
// The longest address read from a record.
inline constexpr std::size_t MCD_SERVICE_MAX_CHARS = 255;
// The browser's user-interface object, which the shortcuts address.
inline constexpr std::uint8_t BROWSER_UI_RESOURCE = 78;
inline constexpr std::uint16_t APPL_BROWSER_LAUNCHER = 139;

// The built-in address of entry n (the shell's settings "ContentService0" to "ContentService6";
// placeholders of our own under a reserved domain until set). Start-up.
void mcd_service_default_set(std::size_t n, const std::u16string& address);
const std::u16string& mcd_service_default(std::size_t n);
// A new UCS-2 copy (phone heap, the caller frees it) of address n, or null: n above 6, a
// record shorter than 3 bytes, or an empty address.
std::uint16_t* mcd_service_url_get(std::size_t n);
// The service entry of an application, or -1.
int mcd_service_entry_of(std::uint16_t application);
// The shortcut message of applications 227-234 and whether it starts the session first; -1
// for another application.
int services_shortcut_message(std::uint16_t application, bool* starts_session);

std::uint16_t mcd_service_appl(std::uint16_t code);
std::uint16_t services_shortcut_appl(std::uint16_t code);
void service_urls_install();
// Tests: the defaults back to the placeholders.
void service_urls_reset();
