// Number capture: the numbers found in card texts (a table against the rules written out by
// hand), and in the real UI task the list the dialog shows, with only the user's confirm
// reaching the WSP disconnect and the phone's call.
#include "objui/services/number_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objui/services/dialog_screens.h"
#include "objui/services/note_app.h"
#include "objui/services/services_ui_test.h"
#include "platform/kernel/os_mem.h"

namespace {

std::vector<std::u16string> collect(const std::vector<std::u16string>& card) {
  std::vector<const std::uint16_t*> texts;
  for (const auto& t : card) texts.push_back(reinterpret_cast<const std::uint16_t*>(t.c_str()));
  texts.push_back(nullptr);
  BcallbackNumber numbers[BCALLBACK_MAX_NUMBERS + 1];
  const std::uint8_t n = bcallback_collect(texts.data(), numbers);
  std::vector<std::u16string> out;
  for (std::uint8_t i = 0; i < n; ++i) {
    EXPECT_EQ(numbers[i].index, i);
    out.emplace_back(reinterpret_cast<const char16_t*>(numbers[i].text));
  }
  EXPECT_EQ(numbers[n].text, nullptr) << "the list ends after the last number";
  bcallback_free_numbers(numbers);
  return out;
}

// --- in the UI task ---------------------------------------------------------------------------

struct Log {
  std::vector<std::string> lines;
};
Log g_log;
void note(const std::string& s) {
  std::lock_guard<std::mutex> lock(objui_test::ServicesUiTest::mutex());
  g_log.lines.push_back(s);
}

std::vector<std::u16string> g_card;
ObjWord card_texts(Object*, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  auto* out = static_cast<const std::uint16_t**>(os_mem_alloc((g_card.size() + 1) * sizeof(std::uint16_t*)));
  for (std::size_t i = 0; i < g_card.size(); ++i) out[i] = reinterpret_cast<const std::uint16_t*>(g_card[i].c_str());
  out[g_card.size()] = nullptr;
  return obj_word(out);
}
ObjWord wsp_request(Object*, std::uint32_t, ObjWord, ObjWord b, ObjWord) {
  auto* p = word_ptr<std::uint8_t>(b);
  std::string s = "wsp";
  for (std::uint16_t i = 0; i < ComMgr_MessageSize(p); ++i) s += " " + std::to_string(p[i]);
  ComMgr_FreeMessage(p);
  note(s);
  return 0;
}
ObjWord options_close(Object*, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  note("options close");
  return 0;
}
ObjWord browser_resume(Object*, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  note("browser resume");
  return 0;
}
constexpr MessageMapEntry kCardMap[] = {{BCALLBACK_GET_TEXTS, card_texts}, {0, nullptr}};
constexpr MessageMapEntry kWspMap[] = {{CL_SEND_REQ, wsp_request}, {CL_RELEASE_REF, Object_Nop}, {0, nullptr}};
constexpr MessageMapEntry kOptionsMap[] = {{BCALLBACK_OPTIONS_CLOSE, options_close}, {0, nullptr}};
constexpr MessageMapEntry kBrowserMap[] = {{BCALLBACK_BROWSER_TIMER_RESUME, browser_resume}, {0, nullptr}};
const ClassDescriptor Card = {&Card, &Object_Class, kCardMap, 1, sizeof(Object), "CardDouble"};
const ClassDescriptor Wsp = {&Wsp, &Object_Class, kWspMap, 2, sizeof(Object), "WspDouble"};
const ClassDescriptor Options = {&Options, &Object_Class, kOptionsMap, 1, sizeof(Object), "OptionsDouble"};
const ClassDescriptor Browser = {&Browser, &Object_Class, kBrowserMap, 1, sizeof(Object), "BrowserDouble"};
Object g_card_object{&Card}, g_wsp{&Wsp}, g_options{&Options}, g_browser{&Browser};

class NumberCaptureTest : public objui_test::ServicesUiTest {
 protected:
  void SetUp() override {
    ServicesUiTest::SetUp();
    log();
    in_ui([] {
      ASSERT_EQ(note_create(0, NOTE_OBJECT_ID, 0), 0);
      ASSERT_EQ(dialog_create(0, DIALOG_OBJECT_ID, 0), 0);
      ASSERT_EQ(bcallback_create(0, BCALLBACK_OBJECT_ID, 0), 0);
      ComMgr_RegisterObject(&g_wsp, 61, BCALLBACK_WSP_RESOURCE);
      ComMgr_RegisterObject(&g_options, BCALLBACK_OPTIONS_ID, 0);
      ComMgr_RegisterObject(&g_browser, BCALLBACK_BROWSER_ID, 0);
      bcallback_set_dial_hook([](const char* number) { note(std::string("dial ") + number); });
      Object_Send1(app(), BCALLBACK_SET_SOURCE, obj_word(&g_card_object));
    });
  }
  void TearDown() override {
    in_ui([] {
      for (Object* o : {app(), &dialog_instance()->app.cl.head, &g_wsp, &g_options, &g_browser}) ComMgr_UnregisterObject(o);
      Object_Send0(app(), OBJ_DISPOSE);
      ComMgr_UnregisterObject(&note_instance()->app.cl.head);
      Object_Send0(&note_instance()->app.cl.head, OBJ_DISPOSE);
      bcallback_set_dial_hook(nullptr);
    });
    ServicesUiTest::TearDown();
  }
  static Object* app() { return &bcallback_instance()->app.cl.head; }
  std::vector<std::string> log() {
    std::lock_guard<std::mutex> lock(mutex());
    std::vector<std::string> out = g_log.lines;
    g_log.lines.clear();
    return out;
  }
  void open(std::vector<std::u16string> card) {
    g_card = std::move(card);
    in_ui([] { Object_Send0(app(), BCALLBACK_OPEN); });
  }
  void disconnected() {
    in_ui([] {
      std::uint8_t* p = ComMgr_AllocMessage(3);
      p[0] = 0, p[1] = 50, p[2] = 0;
      Object_Send(app(), CL_RECV_MESSAGE, 0, obj_word(p), BCALLBACK_WSP_DEINIT_DONE_KEY);
    });
  }
};

TEST_F(NumberCaptureTest, CardTextsGiveTheirNumbers) {
  std::vector<std::u16string> many;
  for (int i = 0; i < 21; ++i) many.push_back(u"n" + std::u16string(1, u'1') + std::u16string(1, static_cast<char16_t>(u'0' + i / 10)) +
                                              std::u16string(1, static_cast<char16_t>(u'0' + i % 10)));
  std::vector<std::u16string> twenty;
  for (int i = 0; i < 20; ++i) twenty.push_back(many[static_cast<std::size_t>(i)].substr(1));
  struct Case {
    const char* what;
    std::vector<std::u16string> card, numbers;
  } cases[] = {
      {"groups joined by a hyphen and spaces, then a word and three digits",
       {u"Call 0123-456 78 now or 999"}, {u"012345678", u"999"}},
      {"two digits between letters are no number", {u"room a12b"}, {}},
      {"a two-digit run is skipped and the scan goes on", {u"12 or 345"}, {u"345"}},
      {"+, * and # are taken; a bracket ends the run", {u"+44 (20) *31#"}, {u"+44", u"*31#"}},
      {"the same number twice is listed once, across texts", {u"555 1234", u"tel 5551234", u"555-1234"}, {u"5551234"}},
      {"a run stops after 30 characters; the rest starts a new one",
       {u"1234567890 1234567890 12345678901234"}, {u"1234567890123456789012345678", u"901234"}},
      {"the 21st number is not collected", many, twenty},
      {"no texts", {}, {}},
  };
  in_ui([&] {
    for (const Case& c : cases) EXPECT_EQ(collect(c.card), c.numbers) << c.what;
  });
}

TEST_F(NumberCaptureTest, OneNumberIsStillOfferedAndOnlyTheConfirmDisconnectsAndDials) {
  open({u"Hotline 555-1234"});
  EXPECT_EQ(dialog_instance()->kind, DIALOG_KIND_LIST);
  EXPECT_EQ(dialog_instance()->count, 1);
  EXPECT_TRUE(log().empty()) << "nothing is disconnected or dialled before the user confirms";
  press(DLG_KEY_LEFT_SOFT);
  EXPECT_EQ(log(), (std::vector<std::string>{"wsp 0 3 0"}));
  disconnected();
  EXPECT_EQ(log(), (std::vector<std::string>{"options close", "dial 5551234"}));
  EXPECT_STREQ(bcallback_dial_buffer(), "5551234");
  EXPECT_EQ(bcallback_instance()->state, BCALLBACK_IDLE);
  EXPECT_EQ(bcallback_instance()->numbers, nullptr);
}

TEST_F(NumberCaptureTest, ThreeNumbersTheUserPicksOneOrGoesBack) {
  const std::vector<std::u16string> card = {u"Office 0123 456", u"Fax 0123 457", u"Mobile 0170 1234567"};
  open(card);
  EXPECT_EQ(dialog_instance()->count, 3);
  press(DLG_KEY_DOWN);
  press(DLG_KEY_RIGHT_SOFT);
  EXPECT_EQ(log(), (std::vector<std::string>{"browser resume"})) << "the right key gives up: no call";

  open(card);
  press(DLG_KEY_DOWN);
  press(DLG_KEY_DOWN);
  press(DLG_KEY_LEFT_SOFT);
  disconnected();
  EXPECT_EQ(log(), (std::vector<std::string>{"wsp 0 3 0", "options close", "dial 01701234567"}));

  // The back key drops the numbers without a word to anyone.
  open(card);
  press(DLG_KEY_CLEAR);
  EXPECT_TRUE(log().empty());
  EXPECT_EQ(bcallback_instance()->state, BCALLBACK_IDLE);
}

TEST_F(NumberCaptureTest, ACardWithoutNumbersShowsANoteThenResumesTheBrowser) {
  open({u"No numbers here", u"12"});
  EXPECT_EQ(dialog_instance()->kind, DIALOG_KIND_NOTE);
  press(DLG_KEY_CLEAR);
  EXPECT_EQ(log(), (std::vector<std::string>{"browser resume"}));
  EXPECT_EQ(bcallback_instance()->state, BCALLBACK_IDLE);
}

}  // namespace
