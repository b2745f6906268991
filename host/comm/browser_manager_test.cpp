#include "host/comm/browser_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/services/browser_sets_memory.h"
#include "host/services/browser_settings_record.h"
#include "host/services/phone_heap.h"

namespace {

struct Seen {
  bool app = true;
  bool session_ok = true;
  std::vector<std::u16string> opened;    // BROWSER_OPEN_URL
  std::vector<std::u16string> sessions;  // APPL_START 138
  std::vector<std::string> keys;
  std::vector<std::string> errors;
  int level = 0, deepest_at_post = 0;
};
Seen g;

void take(std::vector<std::u16string>* into, std::uint16_t* block) {
  g.deepest_at_post = std::max(g.deepest_at_post, g.level);
  into->emplace_back(reinterpret_cast<const char16_t*>(block));
  PhoneHeapFree(block);  // as the receiver does
}

class BrowserManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g = Seen{};
    ASSERT_EQ(PhoneHeapCreate(), 1);
    heap_free_ = PhoneHeapBytesFree();
    services_.app_exists = [] { return g.app; };
    services_.open_url = [](std::uint16_t* b) { take(&g.opened, b); };
    services_.session_start = [](std::uint16_t* b) {
      if (!g.session_ok) return false;
      take(&g.sessions, b);
      return true;
    };
    browser_sets_memory_install(services_);
    BrowserManagerHooks hooks;
    hooks.error = [](const char* t) { g.errors.emplace_back(t); };
    hooks.int_level_raise = [] { ++g.level; };
    hooks.int_level_lower = [] { --g.level; };
    hooks.key_event = [](std::uint8_t key, bool pressed, bool also_release) {
      g.keys.push_back(std::to_string(key) + (pressed ? " down" : " up") + (also_release ? " + up" : ""));
    };
    m_.set_hooks(hooks);
    m_.attach(&services_);
  }
  void TearDown() override {
    EXPECT_EQ(g.level, 0) << "the interrupt level was left raised";
    EXPECT_EQ(PhoneHeapBytesFree(), heap_free_) << "a phone-heap block was left behind";
    PhoneHeapDestroy();
  }

  // A PHMSG_SETTINGS_SET packet as a remote tool builds it from the documented offsets.
  static Packet settings_packet(std::uint8_t selector, const std::vector<std::string>& fields,
                                std::size_t record_bytes = 4 + 11 * 256) {
    Packet p(4 + record_bytes, 0);
    p[0] = 4;
    p[2] = 23;
    p[4] = selector;
    for (std::size_t k = 0; k < fields.size(); ++k)
      std::memcpy(&p[8 + 256 * k], fields[k].data(), std::min<std::size_t>(fields[k].size(), 256));
    return p;
  }

  BrowserServices services_;
  CBrowserManager m_;
  std::size_t heap_free_ = 0;
};

const std::vector<std::string> kSet2 = {"http://127.0.0.1:8080/home.wml", "Office", "1", "0", "1",
                                        "+44123456", "10.0.0.2", "1", "0", "anna", "s3cret"};

TEST_F(BrowserManagerTest, AWrittenSetMadeActiveComesBackByteForByte) {
  const Packet written = settings_packet(2, kSet2);
  m_.SetSettings(written);
  m_.SetSettings(settings_packet(102, {}));
  auto r = m_.RequestSetting({});
  ASSERT_EQ(r->type, kUiResultSettings);
  EXPECT_EQ(r->texts[0], "2");
  EXPECT_EQ(r->texts[1], kSet2[0]);
  EXPECT_EQ(r->texts[2], std::string(written.begin() + 4, written.end()));
  EXPECT_EQ(r->next, nullptr);

  // Selectors that name no set, and records shorter than their layout, change nothing.
  const std::string before = r->texts[2];
  for (const Packet& p : {settings_packet(7, {"x"}), settings_packet(99, {"x"}), settings_packet(105, {}),
                          settings_packet(255, {"x"}), settings_packet(2, {"cut"}, 4 + 11 * 256 - 1),
                          settings_packet(101, {}, 3), Packet{4, 0, 23, 0}}) {
    m_.SetSettings(p);
    auto again = m_.RequestSetting({});
    EXPECT_EQ(again->texts[0], "2") << "selector " << int(p.size() > 4 ? p[4] : -1);
    EXPECT_EQ(again->texts[2], before) << "selector " << int(p.size() > 4 ? p[4] : -1);
  }
}

TEST_F(BrowserManagerTest, AFieldWithoutItsEndIsCutToItsField) {
  Packet p = settings_packet(0, {});
  std::memset(&p[8], 'h', 256);  // the home page fills its field and runs into the name's
  std::memcpy(&p[8 + 256], "Name", 4);
  m_.SetSettings(p);
  auto r = m_.RequestSetting({});
  ASSERT_EQ(r->type, kUiResultSettings);
  EXPECT_EQ(r->texts[0], "0");
  EXPECT_EQ(r->texts[1], std::string(255, 'h'));
  EXPECT_EQ(std::string(r->texts[2].c_str() + 4 + 256), "Name");
}

TEST_F(BrowserManagerTest, NavigationOpensTheUrlAndPressesAndReleasesTheKeyOnce) {
  struct Case {
    const char* what;
    bool app, session_ok;
    std::size_t url_chars;
    bool opened, session, key;
  };
  const Case cases[] = {
      {"the browser exists", true, true, 20, true, false, true},
      {"before the browser", false, true, 20, false, true, true},
      {"nothing takes it", false, false, 20, false, false, false},
      {"the longest URL", true, true, kBrowserUrlMaxChars, true, false, true},
      {"one character too long", true, true, kBrowserUrlMaxChars + 1, false, false, false},
      {"empty", true, true, 0, false, false, false},
  };
  for (const Case& c : cases) {
    g.app = c.app;
    g.session_ok = c.session_ok;
    g.opened.clear();
    g.sessions.clear();
    g.keys.clear();
    g.deepest_at_post = 0;
    const std::string url = c.url_chars ? "http://" + std::string(c.url_chars - 7, 'a') : "";
    m_.NavigateTo(url);
    const std::u16string wide(url.begin(), url.end());
    EXPECT_EQ(g.opened, c.opened ? std::vector<std::u16string>{wide} : std::vector<std::u16string>{}) << c.what;
    EXPECT_EQ(g.sessions, c.session ? std::vector<std::u16string>{wide} : std::vector<std::u16string>{}) << c.what;
    EXPECT_EQ(g.keys, c.key ? std::vector<std::string>{"18 down + up"} : std::vector<std::string>{}) << c.what;
    if (c.opened || c.session) {
      EXPECT_EQ(g.deepest_at_post, 1) << c.what << ": posted without the interrupt level";
    }
  }
  // The URL ends at its first 0; a character above 127 keeps its code.
  g.app = true;
  g.opened.clear();
  m_.NavigateTo(std::string("http://a/\xE9") + '\0' + "tail");
  EXPECT_EQ(g.opened, std::vector<std::u16string>{u"http://a/\u00E9"});
}

TEST_F(BrowserManagerTest, HomeOpensTheActiveSetsHomePageWhenItHasOne) {
  m_.NavigateHome();
  EXPECT_TRUE(g.opened.empty()) << "an empty home page opens nothing";
  EXPECT_TRUE(g.keys.empty());
  m_.SetSettings(settings_packet(3, {"http://127.0.0.1/start"}));
  m_.SetSettings(settings_packet(103, {}));
  m_.NavigateHome();
  EXPECT_EQ(g.opened, std::vector<std::u16string>{u"http://127.0.0.1/start"});
  EXPECT_EQ(g.keys, std::vector<std::string>{"18 down + up"});
}

TEST_F(BrowserManagerTest, HistoryAndVariableRecordsCarryTheirTextsCutToTheirLimits) {
  auto pop = m_.PopHistory();
  EXPECT_EQ(pop->type, 14);
  EXPECT_EQ(pop->texts[0], "");
  auto clear = m_.ClearHistory();
  EXPECT_EQ(clear->type, 13);
  EXPECT_EQ(clear->texts[0], "clear");
  auto vars = m_.ClearVars();
  EXPECT_EQ(vars->type, 11);
  EXPECT_EQ(vars->texts[0], "clear");
  EXPECT_EQ(m_.PushHistory(nullptr)->type, kUiResultNone);

  struct Case {
    std::size_t chars, expect;
  };
  for (const Case c : {Case{0, 0}, Case{1049, 1049}, Case{1050, 1049}, Case{5000, 1049}}) {
    const std::u16string text(c.chars, u'w');
    auto r = m_.PushHistory(text.c_str());
    EXPECT_EQ(r->type, 12);
    EXPECT_EQ(r->texts[0], std::string(c.expect, 'w')) << c.chars;
    EXPECT_EQ(r->texts[1], "12");
  }
  for (const Case name : {Case{299, 299}, Case{300, 299}})
    for (const Case value : {Case{999, 999}, Case{1000, 999}}) {
      const std::u16string n(name.chars, u'n'), v(value.chars, u'v');
      auto r = m_.ClearVars(n.c_str(), v.c_str());
      EXPECT_EQ(r->type, 10);
      EXPECT_EQ(r->texts[0], std::string(name.expect, 'n'));
      EXPECT_EQ(r->texts[1], std::string(value.expect, 'v'));
    }
  // Characters beyond the 8-bit code page become '?'.
  EXPECT_EQ(m_.PushHistory(u"caf\u00E9 \u20AC")->texts[0], "caf\xE9 ?");
  EXPECT_TRUE(g.errors.empty());
}

TEST_F(BrowserManagerTest, WithoutABrowserEachCallSaysWhichOne) {
  m_.attach(nullptr);
  struct Case {
    const char* text;
    std::unique_ptr<UiResult> (*call)(CBrowserManager&);
  };
  const Case cases[] = {
      {"** Error: CBrowserManager::PopHistory(): No browser defined", [](CBrowserManager& m) { return m.PopHistory(); }},
      {"** Error: CBrowserManager::ClearHistory(): No browser defined",
       [](CBrowserManager& m) { return m.ClearHistory(); }},
      {"** Error: CBrowserManager::PushHistory(): No browser defined",
       [](CBrowserManager& m) { return m.PushHistory(u"x"); }},
      {"** Error: CBrowserManager::ClearVars(): No browser defined", [](CBrowserManager& m) { return m.ClearVars(); }},
      {"** Error: CBrowserManager::ClearVars(): No browser defined",
       [](CBrowserManager& m) { return m.ClearVars(u"n", u"v"); }},
      {"** Error: CBrowserManager::RequestSetting(): No browser defined",
       [](CBrowserManager& m) { return m.RequestSetting({}); }},
  };
  for (const Case& c : cases) {
    g.errors.clear();
    EXPECT_EQ(c.call(m_)->type, kUiResultNone) << c.text;
    EXPECT_EQ(g.errors, std::vector<std::string>{c.text});
  }
  g.errors.clear();
  m_.NavigateTo("http://a/");
  m_.NavigateHome();
  m_.SetSettings(settings_packet(0, {"x"}));
  EXPECT_TRUE(g.keys.empty());
  EXPECT_TRUE(g.opened.empty() && g.sessions.empty());
}

}  // namespace
