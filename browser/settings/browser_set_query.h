// What the WAP stack, the in-call options and the browser session ask of the active
// connection set. The WAP stack reaches these through its own hooks (wap/wsp/wsp_browser.h),
// whose forwarders carry the same names: hence the namespace. UI task.
#pragma once

#include <cstdint>

#include "browser/settings/browser_set_store.h"
#include "wap/wsp/wsp_browser.h"

namespace browser_settings {

// Bearer type 2's built-in numbers.
inline constexpr const char* kBuiltInServiceCentre = "+440000000100";
inline constexpr const char* kBuiltInServiceNumber = "+440000000200";
inline constexpr std::uint16_t kHomePageMaxChars = 247;

// 1 when the active set is connection-oriented; 0 when connectionless or unreadable.
std::uint8_t browser_set_session_mode_get();
bool browser_set_secure_get();
// The bearer type of the active set's current profile; 0xFF on any error.
std::uint8_t browser_set_current_bearer_get();
// A new phone-heap text: the home page, with "http://" in front when it names no scheme,
// cut to 247 characters; null on a read error.
Ucs2Char* browser_set_home_page_get();
// Marks the active set's profile (1 when profile_flag is 1) as used: *first is 1 only on the
// first call for the profile. On an error both outputs are 0.
PmmResult browser_set_first_use(std::uint8_t profile_flag, std::uint8_t* read, std::uint8_t* first);
// The active set's bearer for a session of the given mode (0 connectionless).
PmmResult browser_set_bearer_address_fill(WspBearerSettings* out, std::uint8_t session_mode);

}  // namespace browser_settings
