/*
 * Decodes a key string and routes it by what it turns out to be. A service request goes to call
 * control, or straight to ss_request_forward when the dial flags ask for it or no call control is
 * set; other text leaves as USSD unless it came from the SIM toolkit or carries a password. The
 * outcome stays in g_flag, which after_send reads right after the parse to choose between the
 * waiting screen and a note.
 */
#include "mmi/apps/ss/ss_parse.h"

#include <vector>

#include "mmi/apps/ss/ss_request.h"
#include "mmi/apps/ss/ussd.h"

namespace {
SsParseHooks g_hooks;
bool g_flag = false;
bool g_waiting_menu = false;

constexpr std::uint8_t SIMTK_FLAG_SILENT = 0x04;
constexpr std::uint8_t DIAL_FLAGS_DIRECT = 0x03, DIAL_FLAG_KEEP = 0x02;
constexpr std::uint8_t CC_KIND_SIMTK_SS = 3, CC_KIND_SS = 4;

void note(std::uint8_t kind, std::uint16_t text) {
  if (ss_request_hooks().note_show) ss_request_hooks().note_show(kind, text, 0);
}
void after_send(std::uint8_t argument) {
  if (!g_flag) {
    note(0, 329);
    return;
  }
  if (g_hooks.app_start) g_hooks.app_start(SS_RESULT_APP, argument);
}
}  // namespace

void ss_parse_hooks_set(const SsParseHooks& hooks) { g_hooks = hooks; }
bool ss_call_control_flag() { return g_flag; }

int ss_string_parse(const std::string& text, std::uint8_t source, bool carries_password) {
  const SsRequestHooks& h = ss_request_hooks();
  SsRequest request;
  if (!ss_string_decode(text, &request)) {
    // This test precedes the USSD fallback, so a SIM toolkit string that does not decode is
    // answered with 48 and never sent as USSD.
    if (source == SS_SOURCE_SIMTK) {
      if (!(h.simtk_flags && (h.simtk_flags() & SIMTK_FLAG_SILENT))) simtk_terminal_response_send(48, 0);
      g_flag = false;
      return 1;
    }
    if (carries_password) {  // a password must not go out as USSD text
      note(0, 1160);
      g_flag = false;
      return 1;
    }
    const std::vector<Ucs2Char> wide(text.begin(), text.end());
    g_flag = ussd_send(USSD_KIND_NEW, wide.data(), wide.size(), USSD_CODING_DEFAULT);
    return 1;
  }
  const std::uint8_t flags = g_hooks.dial_flags ? g_hooks.dial_flags() : 0;
  if (flags & DIAL_FLAGS_DIRECT) {
    // Flags 3 become 2, which still bypasses call control next time; flags 1 become 0, which does
    // not.
    if (g_hooks.dial_flags_set) g_hooks.dial_flags_set(flags & DIAL_FLAG_KEEP);
    ss_request_forward(request, source);
    g_flag = true;
  } else if (g_hooks.call_control_request) {
    g_flag = g_hooks.call_control_request(source == SS_SOURCE_SIMTK ? CC_KIND_SIMTK_SS : CC_KIND_SS, source, text, request);
    if (!g_flag && source == SS_SOURCE_SIMTK) simtk_terminal_response_send(22, 0);
  } else {
    ss_request_forward(request, source);  // no call control: allowed
    g_flag = true;
  }
  request.wipe();
  // Only a SIM toolkit request refused by call control yields 0.
  return g_flag || source != SS_SOURCE_SIMTK ? 1 : 0;
}

bool ss_string_from_waiting_menu() { return g_waiting_menu; }

void ss_typed_string_handle(const std::string& text) {
  g_waiting_menu = false;
  if (!ss_string_chars_valid(text.c_str())) {
    note(3, 944);
    return;
  }
  ss_string_parse(text, SS_SOURCE_TYPED);
  after_send(1);
}

void ss_built_string_handle(const std::string& text, bool carries_password, bool waiting_menu) {
  g_waiting_menu = waiting_menu;
  ss_string_parse(text, SS_SOURCE_BUILT, carries_password);
  if (carries_password && !g_flag) return;  // refused with its note
  after_send(0);
}
