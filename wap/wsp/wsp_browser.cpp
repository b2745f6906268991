#include "wap/wsp/wsp_browser.h"

WspBrowserServices& wsp_browser() {
  static WspBrowserServices services;
  return services;
}

int browser_set_session_mode_get() { return wsp_browser().session_mode_get ? wsp_browser().session_mode_get() : 0; }
int browser_set_security_get() { return wsp_browser().security_get ? wsp_browser().security_get() : 0; }
int browser_set_bearer_changed(std::uint8_t mode, std::uint8_t* opened_for_real, std::uint8_t* changed) {
  return wsp_browser().bearer_changed ? wsp_browser().bearer_changed(mode, opened_for_real, changed) : 1;
}
int browser_set_bearer_load(WspBearerSettings* out) {
  return wsp_browser().bearer_load ? wsp_browser().bearer_load(out) : 1;
}
std::int32_t browser_time_now() { return wsp_browser().time_now ? wsp_browser().time_now() : 0; }
std::int32_t browser_gateway_clock_offset() {
  return wsp_browser().gateway_clock_offset ? wsp_browser().gateway_clock_offset() : 0;
}
int url_scheme_index(const char* url) {
  return wsp_browser().url_scheme_index && url ? wsp_browser().url_scheme_index(url) : -1;
}
