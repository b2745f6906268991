/*
 * Drives the browser manager with settings packets, as a remote user interface would, and checks
 * what reaches the connection-set store and what comes back. The fixture prepares the store, fills
 * the manager's services from it and records the pages the manager opens in a global list that is
 * emptied before each test. A test writes a set with one packet, makes it active with another, and
 * then reads the active set back or navigates home.
 */
#include "browser/settings/browser_set_services.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "browser/settings/browser_set_store.h"
#include "host/comm/browser_manager.h"
#include "host/services/browser_settings_record.h"
#include "platform/kernel/os_mem.h"
#include "platform/pmm/pmm_fixture.h"

namespace pmm_test {
namespace {

std::vector<std::u16string> g_opened;

// The browser manager over the store in persistent memory, as a remote tool drives it.
class BrowserSetServices : public PmmFixture {
 protected:
  // The base fixture comes first because the store lives in the persistent memory it sets up, and
  // the store must hold its records before the manager asks for any.
  void SetUp() override {
    PmmFixture::SetUp();
    g_opened.clear();
    ASSERT_EQ(browser_set_ensure(), PMM_OK);
    drain();
    services_.app_exists = [] { return true; };
    services_.open_url = [](std::uint16_t* b) {
      // The text is copied out before its block is freed; the hook owns the block it is given.
      g_opened.emplace_back(reinterpret_cast<const char16_t*>(b));
      os_mem_free(b);
    };
    browser_set_services_fill(services_);
    BrowserManagerHooks hooks;
    hooks.key_event = [](std::uint8_t, bool, bool) {};
    m_.set_hooks(hooks);
    m_.attach(&services_);
  }
  // The record starts at byte 4 with its selector, and field k fills the 256 bytes from 8 + 256 *
  // k, so the name, field 1, starts at byte 264. Fields left out stay zero and read as empty
  // texts.
  static Packet settings_packet(std::uint8_t selector, const std::vector<std::string>& fields) {
    Packet p(4 + kSettingsRecordBytes, 0);
    p[0] = 4;
    p[2] = 23;
    p[4] = selector;
    for (std::size_t k = 0; k < fields.size(); ++k)
      std::memcpy(&p[8 + 256 * k], fields[k].data(), std::min<std::size_t>(fields[k].size(), 256));
    return p;
  }
  // Element 0 is the active set's number and field k is element 1 + k. An answer whose record has
  // the wrong length gives an empty list, which the size checks in the tests catch.
  std::vector<std::string> answer_fields() {
    auto r = m_.RequestSetting({});
    EXPECT_EQ(r->type, kUiResultSettings);
    std::vector<std::string> f;
    if (r->texts[2].size() != kSettingsRecordBytes) return f;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(r->texts[2].data());
    f.push_back(r->texts[0]);
    for (std::size_t k = 0; k < kSettingsFields; ++k) f.push_back(settings_field_get(bytes, k));
    return f;
  }
  BrowserServices services_;
  CBrowserManager m_;
};

TEST_F(BrowserSetServices, AWrittenSetMadeActiveComesBackWithinTheStoresLimits) {
  // The factory's active set first: set 0, connection-oriented data call, no login.
  const std::vector<std::string> factory = answer_fields();
  // The indexing below needs the full list, so a short answer must end the test here.
  ASSERT_EQ(factory.size(), 1 + kSettingsFields);
  EXPECT_EQ(factory[0], "0");
  EXPECT_EQ(factory[1 + kSettingsName], "Java DWL");
  EXPECT_EQ(factory[1 + kSettingsSessionMode], "1");
  EXPECT_EQ(factory[1 + kSettingsDataBearer], "1");
  EXPECT_EQ(factory[1 + kSettingsPassword], "");

  struct Case {
    const char* what;
    std::vector<std::string> written, read;
  };
  // The prefix has 17 characters, so the address has 217; the store keeps the first 100, which are
  // the prefix and 83 of the p's.
  const std::string long_home = "http://127.0.0.1/" + std::string(200, 'p');
  // The cases share set 2, so the last one also shows that fields left out, here the user name and
  // password, replace the longer texts of the case before with empty ones.
  const Case cases[] = {
      {"within every limit",
       {"http://127.0.0.1:8080/home.wml", "Office", "1", "0", "1", "+44123456", "10.0.0.2", "1", "0", "anna", "s3cret"},
       {"http://127.0.0.1:8080/home.wml", "Office", "1", "0", "1", "+44123456", "10.0.0.2", "1", "0", "anna", "s3cret"}},
      {"texts past their limits",
       {long_home, std::string(25, 'n'), "0", "1", "1", std::string(30, '5'), "127.0.0.1", "0", "1",
        std::string(40, 'u'), std::string(30, 'w')},
       {long_home.substr(0, 100), std::string(20, 'n'), "0", "1", "1", std::string(21, '5'), "127.0.0.1", "0", "1",
        std::string(32, 'u'), std::string(20, 'w')}},
      {"values that are no option", {"", "", "x", "7", "9", "", "", "2", "11"}, {"", "", "0", "0", "0", "", "", "0", "0", "", ""}},
  };
  for (const Case& c : cases) {
    // Selector 2 writes set 2 without making it active; selector 102 then makes it the active one.
    m_.SetSettings(settings_packet(2, c.written));
    m_.SetSettings(settings_packet(102, {}));
    const std::vector<std::string> got = answer_fields();
    ASSERT_EQ(got.size(), 1 + kSettingsFields) << c.what;
    EXPECT_EQ(got[0], "2") << c.what;
    EXPECT_EQ(std::vector<std::string>(got.begin() + 1, got.end()), c.read) << c.what;
  }
  // Selectors that name no set change nothing.
  const std::vector<std::string> before = answer_fields();
  // The whole answer is compared, so a change of active set would show as well as a change to its
  // fields.
  for (std::uint8_t selector : {7, 99, 105, 255}) {
    m_.SetSettings(settings_packet(selector, {"x", "y"}));
    EXPECT_EQ(answer_fields(), before) << int(selector);
  }
  // Written sets are defined, and the index says set 2 is the active one.
  ConnectionSetRecord r;
  ASSERT_EQ(browser_set_read(&r, 2), PMM_OK);
  EXPECT_EQ(r.defined, 1);
  std::uint8_t active = 0;
  ASSERT_EQ(browser_set_active_get(&active), PMM_OK);
  EXPECT_EQ(active, 2);
}

TEST_F(BrowserSetServices, HomeOpensTheActiveSetsHomePage) {
  m_.NavigateHome();
  EXPECT_EQ(g_opened, std::vector<std::u16string>{u"http://127.0.0.1:8080/index.wml"});
  g_opened.clear();
  // Set 3 is written while another set is active, so the home page changes only once selector 103
  // has made set 3 active.
  m_.SetSettings(settings_packet(3, {"http://127.0.0.1/start", "Start"}));
  m_.SetSettings(settings_packet(103, {}));
  m_.NavigateHome();
  EXPECT_EQ(g_opened, std::vector<std::u16string>{u"http://127.0.0.1/start"});
  // An empty home page opens nothing.
  g_opened.clear();
  // Set 3 is still active from above, so rewriting it is enough and no second packet is needed.
  m_.SetSettings(settings_packet(3, {"", "Start"}));
  m_.NavigateHome();
  EXPECT_TRUE(g_opened.empty());
}

}  // namespace
}  // namespace pmm_test
