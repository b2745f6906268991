// The browser's connection settings and certificate manager in the whole emulator: pages come
// from the WSP fake (Z7K4_WSP_FAKE), the start deck compiled by Debian's xml2wbxml and a CA
// certificate written by the WTLS tests' writer with a key from the openssl tool; the screens
// reach the remote user interface as the frames tools/images/browser_settings_frames.py
// composes; what the handset kept is read back from the page files the run left.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "browser/settings/browser_set_store.h"
#include "host/services/phone_heap.h"
#include "platform/kernel/os_mem.h"
#include "platform/pmm/pmm_record.h"
#include "tests/emulator/remote_screen.h"
#include "tests/emulator/start_deck.h"
#include "tests/emulator/stored_pages.h"
#include "wap/wtls/wtls_cert_test_support.h"

namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t KEY_DOWN = 23, KEY_SOFT_LEFT = 25, KEY_SOFT_RIGHT = 26, KEY_2 = 2, KEY_3 = 3, KEY_7 = 7,
                       KEY_8 = 8, KEY_9 = 9;
// Where the WTLS layer keeps its trusted certificates.
constexpr std::uint8_t kCertGroup = 106;

constexpr const char* kStartDeck = start_deck::kCards;

class BrowserSettingsRun : public remote_screen::RemoteScreen {
 protected:
  std::string settings() const override { return "BrowserStartHost=fake.host\nTraceLog=1\n"; }
  void SetUp() override {
    decks_ = emu_.dir() / "decks";
    std::filesystem::create_directories(decks_);
    ASSERT_TRUE(compile(kStartDeck, "main.wmlc"));
    prepare();
    if (HasFatalFailure()) return;
    emu_.set_env("Z7K4_WSP_FAKE", decks_.string());
    RemoteScreen::SetUp();
  }
  virtual void prepare() {}
  // The run ends in order, without a sanitizer's report.
  void TearDown() override {
    if (!ended_) {
      std::string err;
      peer_.send_raw({4, 0, 96, 0, 0, 0, 0, 0}, &err);
      EXPECT_EQ(emu_.wait_exit(60s), 0) << emu_.output();
    }
    if (HasFailure()) std::cerr << remote_screen::read_file(emu_.dir() / "LogsAndTraces" / "trace.log");
  }
  // A clean exit, the page files left as the next power-on would load them.
  ::testing::AssertionResult end_run() {
    std::string err;
    peer_.send_raw({4, 0, 96, 0, 0, 0, 0, 0}, &err);
    ended_ = true;
    if (const int rc = emu_.wait_exit(60s); rc != 0) return ::testing::AssertionFailure() << "ended with " << rc << "; " << emu_.output();
    return ::testing::AssertionSuccess();
  }
  // After end_run: a second start on the same files and arguments.
  ::testing::AssertionResult start_again() {
    phone_up_ = false;
    ended_ = false;
    // The first run's frames still queued here would pass for the second run's.
    while (peer_.receive(0ms)) {
    }
    if (!emu_.start(args_)) return ::testing::AssertionFailure() << "no second start; " << emu_.output();
    return ::testing::AssertionSuccess();
  }
  // The persistent memory the run left, loaded in this process while `check` runs.
  template <typename Check>
  void with_stored_pages(Check check) {
    PhoneHeapCreate();
    stored_pages::load_pages(emu_.dir());
    check();
    pmm_task_link_set(nullptr);
    PhoneHeapDestroy();
  }
  ::testing::AssertionResult compile(const char* source, const std::string& name) {
    const std::filesystem::path wml = decks_ / (name + ".wml");
    std::ofstream(wml) << source;
    const std::string cmd = std::string(Z7K4_XML2WBXML) + " -o " + (decks_ / name).string() + " " + wml.string() +
                            " > " + (decks_ / (name + ".log")).string() + " 2>&1";
    if (std::system(cmd.c_str()) != 0 || !std::filesystem::exists(decks_ / name))
      return ::testing::AssertionFailure() << "xml2wbxml failed: " << remote_screen::read_file(decks_ / (name + ".log"));
    std::ofstream(decks_ / (name + ".hdr")) << "status 20\ntype 14\n";
    return ::testing::AssertionSuccess();
  }
  // Frames until the screen stays for a moment (a blinking cursor is no change); its pixels,
  // read with the blinking pixels off.
  std::string settle(std::chrono::milliseconds quiet = 800ms) {
    auto changed = std::chrono::steady_clock::now();
    for (auto until = changed + 30s; std::chrono::steady_clock::now() < until;) {
      if (auto r = receive(200ms); r && r->kind == Record::kFrame) {
        if (watch_.take(remote_screen::pixels_of(RemoteUiClient::frame_to_pbm(r->frame))))
          changed = std::chrono::steady_clock::now();
        shown_ = watch_.screen();
      }
      if (std::chrono::steady_clock::now() - changed > quiet) break;
    }
    return shown_;
  }
  remote_screen::ScreenWatch watch_;
  // A tap that brings up a new screen: frames until one other than the screen before shows and
  // no other follows for a moment. Not held: a held key repeats into the next screen.
  ::testing::AssertionResult step(std::uint8_t k, const char* what) {
    if (auto up = phone_up(); !up) return up;
    const std::string before = settle();
    if (auto t = tap(k); !t) return t;
    for (auto until = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < until;)
      if (settle() != before) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the screen stayed as it was: " << what;
  }
  // From the first screen to the start deck's card, its Options list, the browser's settings
  // menu and the connection settings' main menu.
  ::testing::AssertionResult to_connection_settings() {
    if (auto r = frame_becomes("first_screen"); !r) return r;
    if (auto r = key(KEY_SOFT_LEFT, "menu_main_1"); !r) return r;
    if (auto r = key(KEY_9, "menu_main_9"); !r) return r;
    if (auto r = tap(KEY_SOFT_LEFT); !r) return r;
    if (auto r = frame_becomes("browser_card_one_1"); !r) return r << " (the start deck)";
    if (auto r = key_leaves(KEY_SOFT_LEFT, "browser_card_one_1"); !r) return r << " (the Options list)";
    if (auto r = key(KEY_DOWN, "browser_options_settings"); !r) return r;
    shown_ = remote_screen::golden_pixels("browser_options_settings");
    if (auto r = step(KEY_SOFT_LEFT, "the settings menu"); !r) return r;
    return step(KEY_SOFT_LEFT, "the connection settings");
  }
  std::filesystem::path decks_;
  std::string shown_;
  bool ended_ = false;
};

// The set list from the browser's menu; set 2 renamed and made active; after a clean exit and a
// second start the list shows the new name, focused as the active set.
TEST_F(BrowserSettingsRun, ARenamedAndActivatedSetIsKeptAcrossARestart) {
  ASSERT_TRUE(to_connection_settings()) << emu_.output();
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "browser_sett_sets_factory")) << "the five factory sets, the active first";
  shown_ = remote_screen::golden_pixels("browser_sett_sets_factory");
  ASSERT_TRUE(tap(KEY_DOWN));
  ASSERT_TRUE(step(KEY_SOFT_LEFT, "the second set's menu"));
  ASSERT_TRUE(step(KEY_DOWN, "edit"));
  ASSERT_TRUE(step(KEY_DOWN, "rename"));
  ASSERT_TRUE(step(KEY_SOFT_LEFT, "the name's editor"));
  // One tap of key 2 after the name (a capital A: a digit stands before it); once its multi-tap
  // has ended the name is accepted.
  ASSERT_TRUE(tap(KEY_2));
  settle(2s);
  ASSERT_TRUE(tap(KEY_SOFT_LEFT));
  settle();
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "browser_sett_sets_renamed")) << "the main menu's sets: the new name";
  shown_ = remote_screen::golden_pixels("browser_sett_sets_renamed");
  ASSERT_TRUE(step(KEY_SOFT_LEFT, "the second set's menu"));
  ASSERT_TRUE(step(KEY_SOFT_LEFT, "activated"));
  settle();
  ASSERT_TRUE(end_run());
  with_stored_pages([] {
    std::uint8_t active = 0xFF;
    EXPECT_EQ(browser_set_active_get(&active), PMM_OK);
    EXPECT_EQ(active, 1);
    ConnectionSetRecord set;
    ASSERT_EQ(browser_set_read(&set, 1), PMM_OK);
    char* name = nullptr;
    EXPECT_EQ(browser_set_text_read_narrow(&name, set.name_id), PMM_OK);
    EXPECT_STREQ(name, "Set 2A");
    os_mem_free(name);
    // The factory's dial-up logins ship empty.
    for (std::uint8_t s = 0; s < BROWSER_SET_COUNT; ++s)
      for (std::uint8_t p = 0; p < BROWSER_SET_PROFILES; ++p) {
        CsdSettings csd;
        ASSERT_EQ(browser_set_csd_read(&csd, s, p), PMM_OK) << int{s} << "/" << int{p};
        for (std::uint16_t id : {csd.user_id, csd.password_id}) {
          char* text = nullptr;
          EXPECT_EQ(browser_set_text_read_narrow(&text, id), PMM_OK);
          EXPECT_STREQ(text, "") << "set " << int{s} << " profile " << int{p};
          os_mem_free(text);
        }
      }
  });

  ASSERT_TRUE(start_again());
  ASSERT_TRUE(to_connection_settings()) << emu_.output();
  EXPECT_TRUE(key(KEY_SOFT_LEFT, "browser_sett_sets_renamed")) << "the name and the active set were kept";
}

// A dial-up password typed twice for the first set: stored as typed, and nowhere in the trace
// log of a run that traces everything.
class BrowserPasswordRun : public BrowserSettingsRun {
 protected:
  std::string settings() const override { return "BrowserStartHost=fake.host\nTraceFilter=ALL\nTraceLog=1\n"; }
};

TEST_F(BrowserPasswordRun, ANewPasswordIsStoredAndNeverTraced) {
  ASSERT_TRUE(to_connection_settings()) << emu_.output();
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "browser_sett_sets_factory"));
  shown_ = remote_screen::golden_pixels("browser_sett_sets_factory");
  ASSERT_TRUE(step(KEY_SOFT_LEFT, "the first set's menu"));
  ASSERT_TRUE(step(KEY_DOWN, "edit"));
  ASSERT_TRUE(step(KEY_SOFT_LEFT, "the set's items"));
  // The password is the last of the data call's ten items.
  for (int i = 0; i < 9; ++i) ASSERT_TRUE(step(KEY_DOWN, "the next item")) << i;
  ASSERT_TRUE(step(KEY_SOFT_LEFT, "the new password's entry"));
  // "pwdt", each letter one tap, its multi-tap ended before the next; the entry accepted.
  for (int twice = 0; twice < 2; ++twice) {
    for (std::uint8_t k : {KEY_7, KEY_9, KEY_3, KEY_8}) {
      ASSERT_TRUE(tap(k));
      settle(1500ms);
    }
    ASSERT_TRUE(step(KEY_SOFT_LEFT, twice == 0 ? "the repeated password's entry" : "the note"));
  }
  settle(4s);
  ASSERT_TRUE(end_run());
  int stored = 0;
  with_stored_pages([&] {
    for (std::uint8_t p = 0; p < BROWSER_SET_PROFILES; ++p) {
      CsdSettings csd;
      ASSERT_EQ(browser_set_csd_read(&csd, 0, p), PMM_OK);
      char* text = nullptr;
      EXPECT_EQ(browser_set_text_read_narrow(&text, csd.password_id), PMM_OK);
      stored += std::string(text ? text : "") == "pwdt";
      os_mem_free(text);
    }
  });
  EXPECT_EQ(stored, 1) << "the password of the set's current profile";
  const std::string trace = remote_screen::read_file(emu_.dir() / "LogsAndTraces" / "trace.log");
  EXPECT_FALSE(trace.empty()) << "the run wrote its trace log";
  EXPECT_EQ(trace.find("pwdt"), std::string::npos) << trace;
}

// The CA certificate the page serves: "Delta Services CA" issued by "Alpha Root CA", valid
// from 1300000000 to 2100000000 (browser_settings_frames.py composes its details from these).
wtls_test::Bytes delivered_certificate() {
  const wtls_test::Key& key = wtls_test::Ca::get().key("ca");
  wtls_test::Spec spec;
  spec.issuer = wtls_test::text("Alpha Root CA");
  spec.subject = wtls_test::text("Delta Services CA");
  spec.not_before = 1300000000u;
  spec.not_after = 2100000000u;
  return wtls_test::issue(spec, key, key);
}

// A page that is a CA certificate (application/vnd.wap.wtls-ca-certificate): the certificate
// manager's notification, its details, and the user's answer; then what the run left in the
// certificate store.
class BrowserCertificate : public BrowserSettingsRun {
 protected:
  void prepare() override {
    const wtls_test::Bytes cert = delivered_certificate();
    ASSERT_FALSE(cert.empty());
    std::ofstream(decks_ / "ca.wtls", std::ios::binary).write(reinterpret_cast<const char*>(cert.data()), cert.size());
    std::ofstream(decks_ / "ca.wtls.hdr") << "status 20\ntype 18\n";  // 200, content type 0x18
  }
  std::vector<std::string> extra_args() const override { return {"-url", "http://fake.host/ca.wtls"}; }
  // The notification's Details: the certificate's details view.
  ::testing::AssertionResult details() {
    if (!emu_.wait_output("url http://fake.host/ca.wtls", 60s)) return ::testing::AssertionFailure() << "never loaded";
    if (auto up = phone_up(); !up) return up;
    settle(1500ms);
    if (auto t = tap(KEY_SOFT_LEFT); !t) return t;
    return frame_becomes("certs_session_details");
  }
  // The certificates the page files hold.
  std::uint16_t stored_certificates() {
    std::uint16_t n = 0xFFFF;
    with_stored_pages([&] { EXPECT_EQ(pmm_record_count(kCertGroup, &n), PMM_OK); });
    return n;
  }
};

TEST_F(BrowserCertificate, RefusedItIsShownAndNothingIsStored) {
  ASSERT_TRUE(details()) << emu_.output();
  shown_ = remote_screen::golden_pixels("certs_session_details");
  ASSERT_TRUE(step(KEY_SOFT_RIGHT, "back to the notification"));
  ASSERT_TRUE(step(KEY_SOFT_RIGHT, "discard"));
  EXPECT_EQ(shown_, remote_screen::golden_pixels("certs_discard_question"));
  ASSERT_TRUE(step(KEY_SOFT_LEFT, "discarded"));
  settle(2s);
  ASSERT_TRUE(end_run());
  EXPECT_EQ(stored_certificates(), 0u);
}

// The same page, the certificate saved from the details' options: the store holds it after the
// run (so the refusal above is what left the store empty).
TEST_F(BrowserCertificate, SavedFromItsDetailsItIsStored) {
  ASSERT_TRUE(details()) << emu_.output();
  shown_ = remote_screen::golden_pixels("certs_session_details");
  ASSERT_TRUE(step(KEY_SOFT_LEFT, "the options"));
  ASSERT_TRUE(step(KEY_SOFT_LEFT, "saved"));
  settle(2s);
  ASSERT_TRUE(end_run());
  EXPECT_EQ(stored_certificates(), 1u);
}

// Connection settings pushed through the fake's push folder (an OTA settings document compiled
// by xml2wbxml), beside a text/plain push that changes nothing: the idle screen's soft note,
// the received settings' menu, and with every set defined the choice of a set to replace.
// Only the confirmed replacement is stored.
class BrowserSettingsPush : public BrowserSettingsRun {
 protected:
  void prepare() override {
    const std::filesystem::path push = decks_ / "push";
    std::filesystem::create_directories(push);
    const std::filesystem::path xml = decks_ / "settings.xml", log = decks_ / "settings.log";
    std::ofstream(xml) << "<?xml version=\"1.0\"?>\n"
                          "<!DOCTYPE CHARACTERISTIC-LIST SYSTEM \"/DTD/characteristic_list.xml\">\n"
                          "<CHARACTERISTIC-LIST><CHARACTERISTIC TYPE=\"ADDRESS\">"
                          "<PARM NAME=\"BEARER\" VALUE=\"GSM/CSD\"/><PARM NAME=\"PROXY\" VALUE=\"10.1.2.3\"/>"
                          "<PARM NAME=\"PORT\" VALUE=\"9201\"/><PARM NAME=\"CSD_DIALSTRING\" VALUE=\"+4412345\"/>"
                          "</CHARACTERISTIC><CHARACTERISTIC TYPE=\"URL\" VALUE=\"http://pushed.host/\"/>"
                          "<CHARACTERISTIC TYPE=\"NAME\"><PARM NAME=\"NAME\" VALUE=\"Pushed\"/></CHARACTERISTIC>"
                          "</CHARACTERISTIC-LIST>\n";
    const std::string cmd = std::string(Z7K4_XML2WBXML) + " -o " + (push / "1-settings").string() + " " + xml.string() +
                            " > " + log.string() + " 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << remote_screen::read_file(log);
    std::ofstream(push / "1-settings.hdr") << "type application/x-wap-prov.browser-settings\n";
    std::ofstream(push / "2-plain") << "Set 2 is not yours\n";
    std::ofstream(push / "2-plain.hdr") << "type text/plain\n";
  }
  // The names and home pages of the five sets the run left.
  std::vector<std::string> stored_sets() {
    std::vector<std::string> out;
    with_stored_pages([&] {
      for (std::uint8_t i = 0; i < BROWSER_SET_COUNT; ++i) {
        ConnectionSetRecord set;
        ASSERT_EQ(browser_set_read(&set, i), PMM_OK);
        char *name = nullptr, *home = nullptr;
        EXPECT_EQ(browser_set_text_read_narrow(&name, set.name_id), PMM_OK);
        EXPECT_EQ(browser_set_text_read_narrow(&home, set.home_page_id), PMM_OK);
        out.push_back(std::string(name ? name : "") + " " + (home ? home : ""));
        os_mem_free(name);
        os_mem_free(home);
      }
    });
    return out;
  }
};

TEST_F(BrowserSettingsPush, TheReplacedSetIsStoredOnlyOnceTheUserConfirms) {
  ASSERT_TRUE(phone_up());
  ASSERT_TRUE(frame_becomes("browser_settings_soft_note")) << emu_.output();
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "browser_settings_received_menu")) << "the soft note's options";
  ASSERT_TRUE(key(KEY_DOWN, "browser_settings_received_save"));
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "browser_settings_none_free")) << "every set is defined";
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "browser_settings_replace_first"));
  ASSERT_TRUE(key(KEY_DOWN, "browser_settings_replace_second"));
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "browser_settings_replace_this"));
  shown_ = remote_screen::golden_pixels("browser_settings_replace_this");
  ASSERT_TRUE(step(KEY_SOFT_LEFT, "the replaced note"));
  settle(2s);
  ASSERT_TRUE(end_run());
  const std::vector<std::string> sets = stored_sets();
  ASSERT_EQ(sets.size(), 5u);
  EXPECT_EQ(sets[1], "Pushed http://pushed.host/");
  EXPECT_EQ(sets[0].rfind("Java DWL ", 0), 0u) << sets[0];
  EXPECT_EQ(sets[2].rfind("Set 3 ", 0), 0u) << sets[2];
}

// Left unanswered, the pushed settings change no set.
TEST_F(BrowserSettingsPush, UnansweredNothingIsStored) {
  ASSERT_TRUE(phone_up());
  ASSERT_TRUE(frame_becomes("browser_settings_soft_note")) << emu_.output();
  ASSERT_TRUE(end_run());
  const std::vector<std::string> sets = stored_sets();
  ASSERT_EQ(sets.size(), 5u);
  const char* factory[] = {"Java DWL ", "Set 2 ", "Set 3 ", "Set 4 ", "Set 5 "};
  for (std::size_t i = 0; i < sets.size(); ++i) EXPECT_EQ(sets[i].rfind(factory[i], 0), 0u) << sets[i];
}

}  // namespace
