/*
 * Fills three function slots of the object wsp_browser() returns, so that WAP header code gets its
 * time, clock offset and URL scheme from the browser.
 */
#include "browser/loader/loader_wsp_hooks.h"

#include <vector>

#include "browser/loader/loader_clock.h"
#include "browser/url/url.h"
#include "wap/wsp/wsp_browser.h"

namespace {
// Read at each time_now call, so a later install changes the clock at once.
std::int64_t (*g_now)() = loader_now;
}

int loader_scheme_index(const char* url) {
  if (!url) return -1;
  std::vector<Ucs2Char> wide;
  // The unsigned cast keeps bytes above 0x7F from sign-extending.
  for (const char* p = url; *p; ++p) wide.push_back(static_cast<unsigned char>(*p));
  wide.push_back(0);
  const int id = url_scheme_id(wide.data());
  return id == URL_SCHEME_HTTP || id == URL_SCHEME_HTTPS ? id : -1;
}

void loader_wsp_hooks_install(std::int64_t (*now)()) {
  g_now = now ? now : loader_now;
  wsp_browser().time_now = [] { return static_cast<std::int32_t>(g_now()); };
  wsp_browser().gateway_clock_offset = [] { return time_offset_get(); };
  wsp_browser().url_scheme_index = loader_scheme_index;
}
