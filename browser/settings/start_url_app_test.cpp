// The start-URL application over the store in persistent memory, with the dialog service,
// the browser and the requester caught by doubles.
#include "browser/settings/start_url_app.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/app/browser_messages.h"
#include "browser/app/menu_if.h"
#include "browser/settings/browser_set_store.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/text_id.h"
#include "platform/objects/com_mgr.h"
#include "platform/pmm/pmm_fixture.h"
#include "platform/lib/ucs2_test_text.h"

namespace pmm_test {
namespace {

using ucs2_test::narrow;
using ucs2_test::wide;

// One message caught by a double. Only the requester's double keeps the first argument, because
// its 1 or 0 is the outcome; the others store 0, so expectations need no buffer addresses.
struct Sent {
  std::string to;
  std::uint32_t message;
  ObjWord a;
  bool operator==(const Sent&) const = default;
};
std::vector<Sent> g_sent;
std::vector<std::string> g_opened;      // the URLs BrowserApp took
const void* g_record = nullptr;         // the last dialog request record

// Keeps the address of the request record, not a copy, so a test sees the application's own note
// or entry. The counter option follows each text input and carries no record, so it must not
// replace the pointer.
ObjWord dialog(Object*, std::uint32_t id, ObjWord, ObjWord b, ObjWord) {
  g_sent.push_back({"dialog", id, 0});
  if (id != DIALOG_SET_COUNTER_OPTION) g_record = word_ptr<void>(b);
  return 0;
}
ObjWord browser(Object*, std::uint32_t id, ObjWord a, ObjWord, ObjWord) {
  g_sent.push_back({"browser", id, 0});
  if (id == BROWSER_OPEN_URL) {
    // The text is copied into a string first, because the buffer is freed on the next line.
    g_opened.push_back(narrow(word_ptr<Ucs2Char>(a)));
    os_mem_free(word_ptr<void>(a));  // as BrowserApp does with the URL it takes
  }
  return 0;
}
ObjWord requester(Object*, std::uint32_t id, ObjWord a, ObjWord, ObjWord) {
  g_sent.push_back({"requester", id, a});
  return 0;
}
ObjWord menu(Object*, std::uint32_t id, ObjWord, ObjWord, ObjWord) {
  g_sent.push_back({"menu", id, 0});
  return 0;
}
// A single catch-all entry lets a double record messages whatever their id, so an unexpected one
// shows up in g_sent. The count of 1 in the class descriptors leaves out the terminator.
constexpr MessageMapEntry kDialogMap[] = {{OBJ_CATCH_ALL, dialog}, {0, nullptr}};
constexpr MessageMapEntry kBrowserMap[] = {{OBJ_CATCH_ALL, browser}, {0, nullptr}};
constexpr MessageMapEntry kRequesterMap[] = {{OBJ_CATCH_ALL, requester}, {0, nullptr}};
constexpr MessageMapEntry kMenuMap[] = {{OBJ_CATCH_ALL, menu}, {0, nullptr}};
const ClassDescriptor Dialog_Double = {&Dialog_Double, &Object_Class, kDialogMap, 1, sizeof(Object), "DialogDouble"};
const ClassDescriptor Browser_Double = {&Browser_Double, &Object_Class, kBrowserMap, 1, sizeof(Object), "BrowserDouble"};
const ClassDescriptor Requester_Double = {&Requester_Double, &Object_Class, kRequesterMap, 1, sizeof(Object),
                                          "RequesterDouble"};
const ClassDescriptor Menu_Double = {&Menu_Double, &Object_Class, kMenuMap, 1, sizeof(Object), "MenuDouble"};

const Sent kOpened{"requester", STARTURL_DONE, 1};
const Sent kCancelled{"requester", STARTURL_DONE, 0};
const Sent kToBrowser{"browser", BROWSER_OPEN_URL, 0};

// Runs the real application against the real store, with doubles for its neighbours. The requester
// is not registered, because the application gets it by pointer in each request and does not look
// it up by id.
class StartUrlTest : public PmmFixture {
 protected:
  void SetUp() override {
    PmmFixture::SetUp();
    g_sent.clear();
    g_opened.clear();
    g_record = nullptr;
    ASSERT_EQ(browser_set_ensure(), PMM_OK);
    drain();
    ComMgr_Init(&reg_);
    dialog_.cls = &Dialog_Double;
    browser_.cls = &Browser_Double;
    requester_.cls = &Requester_Double;
    menu_.cls = &Menu_Double;
    ASSERT_EQ(ComMgr_RegisterObject(&dialog_, DIALOG_OBJECT_ID, 0), 0);
    // 70 repeats kBrowserApp, which is private to start_url_app.cpp; the two must stay equal or no
    // URL reaches this double.
    ASSERT_EQ(ComMgr_RegisterObject(&browser_, 70, 0), 0);
    ASSERT_EQ(ComMgr_RegisterObject(&menu_, MENUIF_OBJECT_ID, 0), 0);
    // An object id of 0 selects STARTURL_OBJECT_ID. The creator also resets the static instance,
    // so no state is carried over from an earlier test.
    ASSERT_EQ(start_url_app_create(0, 0, 0), 0);
  }
  void TearDown() override {
    // A test that stopped halfway may leave a URL behind; it is freed here because the next
    // creator call would overwrite the pointer.
    os_mem_free(app()->url);
    app()->url = nullptr;
    ComMgr_Exit();
    PmmFixture::TearDown();
  }
  StartUrlApp* app() { return start_url_app(); }
  Object* o() { return &app()->app.cl.head; }
  ObjWord req() { return obj_word(&requester_); }
  // Replaces the text behind the active record's home page id and leaves the record alone. A
  // failed ASSERT here leaves only this helper, not the test that called it.
  void set_home(const char* text) {
    ConnectionSetRecord r;
    ASSERT_EQ(browser_set_get(&r, BROWSER_SET_ACTIVE), PMM_OK);
    ASSERT_EQ(browser_set_text_write_const(text, r.home_page_id, BROWSER_SET_HOME_MAX), PMM_OK);
  }
  // An empty address makes starturl_settings_ok fail only for a CSD bearer, so the gateway cases
  // rely on the factory set using one.
  void set_gateway(const char* ip) {
    CsdSettings c;
    ASSERT_EQ(browser_set_csd_read(&c, BROWSER_SET_ACTIVE, BROWSER_SET_PROFILE_MODE), PMM_OK);
    ASSERT_EQ(browser_set_text_write_const(ip, c.ip_id, BROWSER_SET_IP_MAX), PMM_OK);
  }
  ComMgrRegistry reg_{64, 0, nullptr};
  Object dialog_{}, browser_{}, requester_{}, menu_{};
};

// Each URL is sent unchecked and then checked, with the same outcome: the factory settings pass
// the check, and a given URL needs no home page.
TEST_F(StartUrlTest, AUrlWithoutASchemeOpensWithHttpInFrontCutTo247) {
  struct Case {
    std::string url, opened;
  };
  // Longer than the limit on purpose. The bare host keeps 240 characters behind the 7 of the
  // prefix; with the prefix already there, the plain cut at 247 gives the same text.
  const std::string long_host(300, 'h');
  const Case cases[] = {
      {"wap.example/x", "http://wap.example/x"},
      {"http://127.0.0.1/", "http://127.0.0.1/"},
      {"https://secure/", "https://secure/"},
      {long_host, "http://" + long_host.substr(0, 240)},
      {"http://" + long_host, "http://" + long_host.substr(0, 240)},
  };
  for (const Case& c : cases) {
    g_sent.clear();
    g_opened.clear();
    for (ObjWord check : {0, 1}) {
      // The application takes the URL over and frees it, so each send needs a new buffer from
      // wide.
      Object_Send(o(), STARTURL_OPEN, req(), obj_word(wide(c.url)), check);
      // check doubles as the pass number: one URL has been opened after the unchecked pass, two
      // after the checked one.
      ASSERT_EQ(g_opened.size(), static_cast<std::size_t>(check + 1)) << c.url;
      EXPECT_EQ(g_opened.back(), c.opened);
      EXPECT_EQ(g_opened.back().size(), std::min<std::size_t>(c.opened.size(), STARTURL_URL_MAX));
    }
    EXPECT_EQ(g_sent, (std::vector<Sent>{kToBrowser, kOpened, kToBrowser, kOpened}));
  }
  EXPECT_EQ(app()->state, 0);
}

// A checked request with a missing item stops at the note. An unchecked one ignores a missing
// gateway, but an empty home page still cancels it, as there is nothing to send.
TEST_F(StartUrlTest, HomeOpensTheActiveSetsPageOnceTheSettingsPass) {
  struct Case {
    const char* what;
    const char* home;
    const char* gateway;
    ObjWord check;
    std::vector<Sent> sent;
    std::string opened;
  };
  const Case cases[] = {
      {"factory set 0", nullptr, nullptr, 1, {kToBrowser, kOpened}, "http://127.0.0.1:8080/index.wml"},
      {"a page without a scheme", "home.example", nullptr, 1, {kToBrowser, kOpened}, "http://home.example"},
      {"no home page", "", nullptr, 1, {{"dialog", DIALOG_NOTE, 0}}, ""},
      {"no gateway address", nullptr, "", 1, {{"dialog", DIALOG_NOTE, 0}}, ""},
      {"no gateway, unchecked", nullptr, "", 0, {kToBrowser, kOpened}, "http://127.0.0.1:8080/index.wml"},
      {"no home page, unchecked", "", nullptr, 0, {kCancelled}, ""},
  };
  for (const Case& c : cases) {
    // The cases blank texts in the store, so each starts again from the factory sets.
    ASSERT_EQ(browser_set_restore_defaults(), PMM_OK);
    drain();
    if (c.home) set_home(c.home);
    if (c.gateway) set_gateway(c.gateway);
    g_sent.clear();
    g_opened.clear();
    Object_Send2(o(), STARTURL_OPEN_HOME, req(), c.check);
    EXPECT_EQ(g_sent, c.sent) << c.what;
    if (!c.opened.empty()) {
      EXPECT_EQ(g_opened, std::vector<std::string>{c.opened}) << c.what;
    } else {
      EXPECT_TRUE(g_opened.empty()) << c.what;
    }
    if (c.sent.front().to == "dialog") {
      // The note says the settings are missing; once it is over the requester hears "cancelled".
      const auto* note = static_cast<const DialogNoteRequest*>(g_record);
      ASSERT_NE(note, nullptr);
      EXPECT_EQ(word_ptr<const std::uint8_t>(note->text), text_ref(STARTURL_TEXT_NO_SETTINGS));
      // The double never answers by itself, so the end of the note is played here.
      Object_Send(o(), DLG_RESULT, DLG_ANSWER_NOTE, DLG_RESULT_ENDED, obj_word(note));
      EXPECT_EQ(g_sent.back(), kCancelled) << c.what;
    }
  }
}

// DLG_RESULT_ENDED is none of the three answers the entry acts on, so the application stays in its
// asking state and puts the question again.
TEST_F(StartUrlTest, ATypedAddressOpensOrIsCancelledOrAskedAgain) {
  struct Case {
    const char* what;
    std::vector<ObjWord> results;  // the dialog's answers, in turn
    std::vector<Sent> after;       // what follows the first question
    bool opened;
  };
  const Case cases[] = {
      {"accepted", {DLG_RESULT_LEFT}, {kToBrowser, kOpened}, true},
      {"back", {DLG_RESULT_RIGHT}, {kCancelled}, false},
      {"ended", {DLG_RESULT_BACK}, {kCancelled}, false},
      {"asked again, then accepted",
       {DLG_RESULT_ENDED, DLG_RESULT_LEFT},
       {{"dialog", DIALOG_TEXT_INPUT, 0}, {"dialog", DIALOG_SET_COUNTER_OPTION, 0}, kToBrowser, kOpened},
       true},
  };
  for (const Case& c : cases) {
    g_sent.clear();
    g_opened.clear();
    Object_Send2(o(), STARTURL_ASK_ADDRESS, req(), 1);
    ASSERT_EQ(g_sent, (std::vector<Sent>{{"dialog", DIALOG_TEXT_INPUT, 0}, {"dialog", DIALOG_SET_COUNTER_OPTION, 0}}))
        << c.what;
    // Clears the first question, so that the case's after list holds only what the answers cause.
    g_sent.clear();
    for (ObjWord result : c.results) {
      // Read again in each round: a repeated question fills the same record anew and points it at
      // a new buffer.
      const auto* entry = static_cast<const DialogTextRequest*>(g_record);
      ASSERT_NE(entry, nullptr);
      EXPECT_EQ(entry->max_length, STARTURL_URL_MAX);
      EXPECT_EQ(entry->flags, STARTURL_ENTRY_MODE);
      EXPECT_EQ(word_ptr<const std::uint8_t>(entry->title), text_ref(STARTURL_TEXT_PROMPT));
      ASSERT_EQ(entry->buffer[0], 0) << "the entry starts empty";
      const char typed[] = "wap.example";
      // sizeof counts the terminator, so the loop ends the typed text as well.
      for (std::size_t i = 0; i < sizeof typed; ++i) entry->buffer[i] = static_cast<unsigned char>(typed[i]);
      Object_Send(o(), DLG_RESULT, DLG_ANSWER_ENTRY, result, obj_word(entry));
    }
    EXPECT_EQ(g_sent, c.after) << c.what;
    EXPECT_EQ(g_opened, c.opened ? std::vector<std::string>{"http://wap.example"} : std::vector<std::string>{})
        << c.what;
    EXPECT_EQ(app()->url, nullptr) << c.what << ": the entry was freed or handed on";
  }
  // A dialog result that arrives with nothing asked changes nothing.
  g_sent.clear();
  // The application is idle, so it returns before it looks at the result or the record, and the 0
  // given as record does no harm.
  Object_Send(o(), DLG_RESULT, DLG_ANSWER_ENTRY, DLG_RESULT_LEFT, 0);
  EXPECT_TRUE(g_sent.empty());
}

// Answer 0 goes on with the pending home request and sends the factory page although no check has
// passed. 1 only cancels, and 2 must show the menu closing ahead of the cancelled report.
TEST_F(StartUrlTest, AConfirmationGoesOnOrCancelsAndMayCloseTheMenu) {
  struct Case {
    ObjWord answer;
    std::vector<Sent> sent;
  };
  const Case cases[] = {
      {0, {kToBrowser, kOpened}},
      {1, {kCancelled}},
      {2, {{"menu", MENUIF_CLOSE_MENU, 0}, kCancelled}},
  };
  for (const Case& c : cases) {
    // A check that fails leaves the request waiting on its note: the confirmation decides.
    app()->requester = &requester_;
    // 5 and 2 are ST_HOME and ST_NO_SETTINGS, whose names are private to start_url_app.cpp; a
    // renumbering there must be repeated here.
    app()->pending = 5;
    app()->state = 2;
    g_sent.clear();
    Object_Send1(o(), STARTURL_CONFIRM, c.answer);
    EXPECT_EQ(g_sent, c.sent) << c.answer;
    EXPECT_EQ(app()->state, 0);
  }
}

}  // namespace
}  // namespace pmm_test
