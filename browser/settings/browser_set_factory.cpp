// The factory connection sets. Gateways sit on the loopback range, where the emulator's
// tests run their gateway; the dial-up numbers are placeholders no network answers. User
// names and passwords ship empty: a login is the user's (or the operator's) to enter.
#include <array>

#include "browser/settings/browser_set_store.h"

namespace {

constexpr const char* kGateway0 = "127.0.0.1";
constexpr const char* kDial0 = "+440000000001";
constexpr const char* kDialPlaceholder = "+440000000000";
constexpr const char* kSharedHome = "http://home/";

constexpr ConnectionProfileDefaults data_call(const char* ip, const char* dial) {
  ConnectionProfileDefaults p;
  p.ip = ip;
  p.dial = dial;
  return p;
}

constexpr ConnectionSetDefaults set(const char* name, const char* home, std::uint8_t mode, ConnectionProfileDefaults p0,
                                    ConnectionProfileDefaults p1) {
  ConnectionSetDefaults d;
  d.session_mode = mode;
  d.home_page = home;
  d.name = name;
  d.profile[0] = p0;
  d.profile[1] = p1;
  return d;
}

const std::array<ConnectionSetDefaults, BROWSER_SET_COUNT> kFactory = {
    set("Java DWL", "http://127.0.0.1:8080/index.wml", 1, data_call(kGateway0, kDial0), data_call(kGateway0, kDial0)),
    set("Set 2", kSharedHome, 0, data_call("127.0.0.1", kDialPlaceholder), data_call(kGateway0, kDial0)),
    set("Set 3", kSharedHome, 0, data_call("127.0.0.1", kDialPlaceholder), data_call("127.0.0.2", "+440000000003")),
    set("Set 4", kSharedHome, 0, data_call("127.0.0.1", kDialPlaceholder), data_call("127.0.0.3", "+440000000003")),
    set("Set 5", kSharedHome, 0, data_call("127.0.0.1", kDialPlaceholder), data_call(kGateway0, "+440000000005")),
};

}  // namespace

const ConnectionSetDefaults& browser_set_factory(std::uint8_t set) {
  return kFactory[set < kFactory.size() ? set : 0];
}
