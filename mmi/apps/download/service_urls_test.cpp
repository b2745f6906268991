// The content service addresses over records of persistent group 171, the service
// applications that open them through the launcher and the browser shortcuts.
#include "mmi/apps/download/service_urls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/services/phone_heap.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "platform/kernel/os_mem.h"
#include "platform/objects/com_mgr.h"
#include "platform/objects/conn_layer.h"
#include "platform/pmm/pmm_fixture.h"

namespace {

using pmm_test::Bytes;

// Null reads as an empty text, so a test that must tell the two apart needs the null flag of
// get().
std::u16string text_of(const std::uint16_t* s) {
  std::u16string out;
  for (; s && *s; ++s) out.push_back(static_cast<char16_t>(*s));
  return out;
}
// The record as the handset stores an address: UCS-2, least significant byte first.
Bytes record_of(const std::u16string& s) {
  // No terminator is stored, so the end of such a text comes from the record's size.
  Bytes b;
  for (char16_t c : s) {
    b.push_back(static_cast<std::uint8_t>(c & 0xFF));
    b.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  return b;
}

// Filled by ui_object and shared by all tests, hence cleared in SetUp and before each shortcut.
std::vector<std::vector<std::uint8_t>> g_ui_messages;
ObjWord ui_object(Object*, std::uint32_t id, ObjWord, ObjWord b, ObjWord) {
  // The map sends every message id here, but only this one is treated as carrying a buffer. The
  // receiver owns that buffer, so the double frees it after copying the two bytes.
  if (id == CL_SEND_REQ) {
    auto* p = word_ptr<std::uint8_t>(b);
    g_ui_messages.push_back({p[0], p[1]});
    ComMgr_FreeMessage(p);
  }
  return 0;
}
constexpr MessageMapEntry kUiMap[] = {{OBJ_CATCH_ALL, ui_object}, {0, nullptr}};
const ClassDescriptor Ui_Double = {&Ui_Double, &Object_Class, kUiMap, 1, sizeof(Object), "BrowserUiDouble"};

// Gives each test a fresh phone heap, an empty event ring and placeholder defaults. The heap is
// created before the record store's fixture and destroyed after it.
class ServiceUrls : public pmm_test::PmmFixture {
 protected:
  void SetUp() override {
    ASSERT_EQ(PhoneHeapCreate(), 1);
    PmmFixture::SetUp();
    UiEventRing = {};
    service_urls_reset();
    g_ui_messages.clear();
  }
  void TearDown() override {
    events();
    PmmFixture::TearDown();
    PhoneHeapDestroy();
  }
  void store(std::uint16_t n, const Bytes& b) {
    // A failed ASSERT leaves only this helper; the calling test runs on with the failure recorded.
    ASSERT_EQ(pmm_record_write(MCD_SERVICE_GROUP, n, pmm_test::block(b), static_cast<std::uint32_t>(b.size()), nullptr),
              PMM_OK);
    drain();
  }
  static std::u16string get(std::size_t n, bool* null = nullptr) {
    std::uint16_t* u = mcd_service_url_get(n);
    if (null) *null = u == nullptr;
    const std::u16string s = text_of(u);
    // The caller owns the copy, so it is released once its text has been taken.
    if (u) os_mem_free(u);
    return s;
  }
  struct Raised {
    std::uint16_t code;
    std::array<std::uintptr_t, 3> arg;
  };
  static std::vector<Raised> events() {
    std::vector<Raised> out;
    // Taking an event from the ring loads its arguments into the global UiEventArgs, so they are
    // copied before the next call overwrites them.
    for (std::uint16_t code; (code = ui_event_ring_next()) != UI_QUEUE_EMPTY;) out.push_back({code, UiEventArgs.arg});
    return out;
  }
  static std::uint16_t enter(std::uint16_t application, std::uint16_t (*handler)(std::uint16_t)) {
    // A count of 1 makes the handler take the application from the argument instead of the UI
    // word. The handler is called directly, so service_urls_install is not needed.
    UiEventArgs.count = 1;
    UiEventArgs.arg = {application, 0, 0};
    return handler(APPL_ENTER);
  }
};

TEST_F(ServiceUrls, ARecordOverridesTheDefaultAndAShortOneMeansNone) {
  mcd_service_default_set(2, u"http://operator.example/games");
  store(0, record_of(u"http://mine.example/tones"));
  store(2, Bytes{'x', 0});  // 2 bytes: the service is unavailable though a default exists
  // The third byte is half a unit and is dropped, but it lifts the record to the minimum size.
  store(3, Bytes{'a', 0, 0});  // 3 bytes: one character
  bool null = false;
  EXPECT_EQ(get(0), u"http://mine.example/tones");
  EXPECT_EQ(get(1), mcd_service_default(1)) << "no record: the built-in address";
  EXPECT_EQ(get(2, &null), u"");
  EXPECT_TRUE(null);
  EXPECT_EQ(get(3), u"a");
  EXPECT_EQ(get(7, &null), u"");
  EXPECT_TRUE(null) << "only seven services";
  // The placeholders never name a real host.
  for (std::size_t n = 0; n < MCD_SERVICE_COUNT; ++n)
    if (n != 2) {
      // Entry 2 is left out because this test replaced its placeholder with an operator address.
      EXPECT_NE(mcd_service_default(n).find(u".invalid/"), std::u16string::npos) << n;
    }
}

TEST_F(ServiceUrls, EachServiceApplicationOpensItsEntryThroughTheLauncher) {
  struct Case {
    std::uint16_t application;
    int entry;
  };
  // Applications 41 and 45 lie between the served numbers and must find no entry.
  const Case cases[] = {{40, 0}, {46, 1}, {44, 2}, {39, 3}, {43, 5}, {42, 6}, {41, -1}, {45, -1}};
  for (std::size_t n = 0; n < MCD_SERVICE_COUNT; ++n)
    mcd_service_default_set(n, u"http://s.example/" + std::u16string(1, static_cast<char16_t>(u'0' + n)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.application);
    EXPECT_EQ(mcd_service_entry_of(c.application), c.entry);
    // The result is the same whether or not the application has an entry; only the raised events
    // tell the cases apart.
    EXPECT_EQ(enter(c.application, mcd_service_appl), UI_EVENT_NONE);
    const auto r = events();
    if (c.entry < 0) {
      EXPECT_TRUE(r.empty());
      continue;
    }
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].code, APPL_START);
    EXPECT_EQ(r[0].arg[0], APPL_BROWSER_LAUNCHER);
    EXPECT_EQ(r[0].arg[1], 10u);
    // The test stands in for the launcher as receiver of the event, so it must free the address it
    // was handed.
    auto* url = reinterpret_cast<std::uint16_t*>(r[0].arg[2]);
    EXPECT_EQ(text_of(url), u"http://s.example/" + std::u16string(1, static_cast<char16_t>(u'0' + c.entry)));
    os_mem_free(url);
  }
  // An unavailable service opens nothing.
  store(0, Bytes{0, 0});
  // Application 40 maps to entry 0, whose 2-byte record is below the minimum of 3, so the default
  // set above does not step in.
  EXPECT_EQ(enter(40, mcd_service_appl), UI_EVENT_NONE);
  EXPECT_TRUE(events().empty());
}

TEST_F(ServiceUrls, TheShortcutsSendTheirMessageToTheBrowsersInterface) {
  ComMgrRegistry reg{64, 0, nullptr};
  ComMgr_Init(&reg);
  Object ui{};
  ui.cls = &Ui_Double;
  // Registered under the resource number that the handler posts to, so the messages reach the
  // double.
  ASSERT_EQ(ComMgr_RegisterObject(&ui, 77, BROWSER_UI_RESOURCE), 0);
  struct Case {
    std::uint16_t application;
    std::uint8_t message;
    bool session;
  };
  const Case cases[] = {{227, 5, true}, {228, 8, false}, {229, 6, true}, {230, 7, false},
                        {231, 4, true}, {232, 3, true},  {233, 1, true}, {234, 2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.application);
    g_ui_messages.clear();
    EXPECT_EQ(enter(c.application, services_shortcut_appl), APPL_LEAVE_OK);
    ASSERT_EQ(g_ui_messages.size(), 1u);
    // The first byte stays zero and the second is the shortcut's message, {0, 5} for application
    // 227.
    EXPECT_EQ(g_ui_messages[0], (std::vector<std::uint8_t>{0, c.message}));
    const auto r = events();
    if (!c.session) {
      // Shortcuts 228 and 230 send their message alone, without a session start event.
      EXPECT_TRUE(r.empty());
      continue;
    }
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].code, APPL_START);
    EXPECT_EQ(r[0].arg[0], 138u);
    EXPECT_EQ(r[0].arg[1], 8u);
  }
  // Closed while the local ui object, which the manager has registered, still exists.
  ComMgr_Exit();
}

}  // namespace
