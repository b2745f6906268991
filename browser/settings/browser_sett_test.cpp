// The connection settings application over the store in persistent memory, with the dialog
// service and the WSP layer caught by doubles: the screens it asks for and what it stores.
#include "browser/settings/browser_sett.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/kernel/os_mem.h"
#include "platform/lib/text_id.h"
#include "platform/objects/com_mgr.h"
#include "platform/pmm/pmm_fixture.h"
#include "wap/primitives/wsp_primitives.h"

namespace pmm_test {
namespace {

struct Asked {
  std::uint32_t message = 0;
  const void* record = nullptr;
};
Asked g_asked;
std::vector<std::uint8_t> g_init_flags;  // every WSPInitReq the WSP layer got

ObjWord dialog(Object*, std::uint32_t id, ObjWord, ObjWord b, ObjWord) {
  if (id != DIALOG_SET_COUNTER_OPTION) g_asked = {id, word_ptr<void>(b)};
  return 0;
}
ObjWord wsp(Object*, std::uint32_t id, ObjWord, ObjWord b, ObjWord) {
  if (id != CL_SEND_REQ) return 0;
  auto* p = word_ptr<std::uint8_t>(b);
  WSPInitReq r{};
  if (p[1] == WSP_INIT_REQ && WSPInitReq::UNPACK(p, &r)) g_init_flags.push_back(r.flags);
  WSPInitReq::FREE(&r);
  ComMgr_FreeMessage(p);
  return 0;
}
constexpr MessageMapEntry kDialogMap[] = {{OBJ_CATCH_ALL, dialog}, {0, nullptr}};
constexpr MessageMapEntry kWspMap[] = {{OBJ_CATCH_ALL, wsp}, {0, nullptr}};
const ClassDescriptor Dialog_Double = {&Dialog_Double, &Object_Class, kDialogMap, 1, sizeof(Object), "DialogDouble"};
const ClassDescriptor Wsp_Double = {&Wsp_Double, &Object_Class, kWspMap, 1, sizeof(Object), "WspDouble"};

std::uint8_t g_locked_sets = 0;

// A text reference as the dialog would read it: "#id" for a language text, else the text.
std::string text_of(ObjWord w) {
  const auto* r = word_ptr<const std::uint8_t>(w);
  if (!r) return "";
  if (r[1] != kTextRefInline) return "#" + std::to_string(r[1] << 8 | r[2]);
  std::string s;
  for (std::size_t i = 2;; i += 2) {
    Ucs2Char c;
    std::memcpy(&c, r + i, sizeof c);
    if (!c) break;
    s.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  }
  return s;
}
std::string id(std::uint16_t n) { return "#" + std::to_string(n); }

class BrowserSettTest : public PmmFixture {
 protected:
  void SetUp() override {
    PmmFixture::SetUp();
    g_asked = {};
    g_init_flags.clear();
    g_locked_sets = 0;
    ComMgr_Init(&reg_);
    dialog_.cls = &Dialog_Double;
    wsp_.cls = &Wsp_Double;
    ASSERT_EQ(ComMgr_RegisterObject(&dialog_, DIALOG_OBJECT_ID, 0), 0);
    ASSERT_EQ(ComMgr_RegisterObject(&wsp_, BROWSERSETT_WSP_OBJECT_ID, 0), 0);
    browser_sett_locked_reader_set([] { return g_locked_sets; });
    ASSERT_EQ(browser_sett_create(0, 0, 0), 0);
    drain();
  }
  void TearDown() override {
    if (s()->state != 0) answer(DLG_RESULT_BACK);  // ended: leaves and frees what it holds
    browser_sett_locked_reader_set(nullptr);
    ComMgr_Exit();
    PmmFixture::TearDown();
  }
  BrowserSett* s() { return browser_sett(); }
  Object* o() { return &s()->app.cl.head; }
  void open(ObjWord type) { Object_Send1(o(), BROWSERSETT_OPEN, type); }
  void answer(ObjWord result) { Object_Send(o(), DLG_RESULT, 0, result, obj_word(g_asked.record)); }
  // Chooses the entry of that value in the list or menu shown and accepts it.
  void choose(std::uint16_t value) {
    if (g_asked.message == DIALOG_LIST)
      const_cast<DialogListRequest*>(static_cast<const DialogListRequest*>(g_asked.record))->selected = value;
    else if (g_asked.message == DIALOG_TWO_COLUMN_LIST)
      const_cast<DialogTwoColumnRequest*>(static_cast<const DialogTwoColumnRequest*>(g_asked.record))->selected = value;
    else
      ADD_FAILURE() << "no list is shown but " << std::hex << g_asked.message;
    answer(DLG_RESULT_LEFT);
  }
  void type(const std::string& text) {
    ASSERT_EQ(g_asked.message, DIALOG_TEXT_INPUT);
    const auto* r = static_cast<const DialogTextRequest*>(g_asked.record);
    for (std::size_t i = 0; i <= text.size(); ++i) r->buffer[i] = i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
    answer(DLG_RESULT_LEFT);
  }
  // The title and the entries (left text, or left=right) of the screen shown.
  std::string title() {
    switch (g_asked.message) {
      case DIALOG_LIST: return text_of(static_cast<const DialogListRequest*>(g_asked.record)->title);
      case DIALOG_TWO_COLUMN_LIST: return text_of(static_cast<const DialogTwoColumnRequest*>(g_asked.record)->title);
      case DIALOG_TEXT_INPUT: return text_of(static_cast<const DialogTextRequest*>(g_asked.record)->title);
      case DIALOG_NOTE: return text_of(static_cast<const DialogNoteRequest*>(g_asked.record)->text);
      case DIALOG_QUESTION: return text_of(static_cast<const DialogQuestionRequest*>(g_asked.record)->text);
      default: return "?";
    }
  }
  std::vector<std::string> entries() {
    std::vector<std::string> out;
    if (g_asked.message == DIALOG_LIST) {
      for (const DialogListItem* i = static_cast<const DialogListRequest*>(g_asked.record)->items; i->text; ++i)
        out.push_back(text_of(i->text));
    } else if (g_asked.message == DIALOG_TWO_COLUMN_LIST) {
      for (const DialogTwoColumnItem* i = static_cast<const DialogTwoColumnRequest*>(g_asked.record)->items; i->left;
           ++i)
        out.push_back(text_of(i->left) + (i->right ? "=" + text_of(i->right) : ""));
    }
    return out;
  }
  std::string stored_text(std::uint16_t text_id) {
    char* t = nullptr;
    browser_set_text_read_narrow(&t, text_id);
    std::string r(t);
    os_mem_free(t);
    return r;
  }
  // From closed to the item menu of a set.
  void edit_set(std::uint8_t set) {
    open(1);
    ASSERT_EQ(title(), id(930));
    choose(set);
    choose(1);  // edit
    ASSERT_EQ(g_asked.message, DIALOG_TWO_COLUMN_LIST);
  }
  ComMgrRegistry reg_{64, 0, nullptr};
  Object dialog_{}, wsp_{};
};

TEST_F(BrowserSettTest, ActivatingASetStoresItAndTheWspLayerStartsOverOnLeaving) {
  open(0);
  EXPECT_EQ(title(), id(840));
  EXPECT_EQ(entries(), (std::vector<std::string>{id(1830) + "=Java DWL", id(1937), id(1829), id(1862)}));
  choose(0);
  EXPECT_EQ(entries(), (std::vector<std::string>{"Java DWL", "Set 2", "Set 3", "Set 4", "Set 5"}));
  choose(2);
  EXPECT_EQ(title(), "Set 3");
  EXPECT_EQ(entries(), (std::vector<std::string>{id(1896), id(1898), id(1899), id(1900)}));
  choose(0);
  EXPECT_EQ(g_asked.message, DIALOG_NOTE);
  answer(DLG_RESULT_ENDED);
  EXPECT_EQ(title(), id(840)) << "the note leads back to the main menu";
  EXPECT_EQ(entries().front(), id(1830) + "=Set 3");
  EXPECT_TRUE(g_init_flags.empty()) << "nothing is sent before leaving";
  answer(DLG_RESULT_RIGHT);
  EXPECT_EQ(s()->state, 0);
  EXPECT_EQ(g_init_flags, std::vector<std::uint8_t>{2});
  std::uint8_t active = 0;
  ASSERT_EQ(browser_set_active_get(&active), PMM_OK);
  EXPECT_EQ(active, 2);
  BrowserSetIndex index;
  ASSERT_EQ(browser_set_index_read(&index), PMM_OK);
  EXPECT_EQ(index.changed, 1);
  EXPECT_EQ(browser_set_lock(), 1) << "leaving frees the settings lock";
  browser_set_unlock();

  // Until the WSP layer answers, an opening only says so and leaves.
  g_asked = {};
  open(0);
  EXPECT_EQ(title(), id(1893));
  answer(DLG_RESULT_ENDED);
  EXPECT_EQ(s()->state, 0);
  std::uint8_t* m = ComMgr_AllocMessage(2);
  m[1] = 2;
  Object_Send(o(), CL_RECV_MESSAGE, 0, obj_word(m), BROWSERSETT_WSP_READY_KEY);
  open(0);
  EXPECT_EQ(title(), id(840));
}

TEST_F(BrowserSettTest, AHomePageIsStoredWithAnHttpSchemeAndEditingItAsksNoRestart) {
  struct Case {
    std::string typed, stored;
    std::uint16_t max_before;
  };
  const Case cases[] = {
      // The editor leaves room for the "http://" storing adds when the page before has none.
      {"wap.example", "http://wap.example", 100},  // the factory page holds http://
      {"http://127.0.0.1/", "http://127.0.0.1/", 100},
      {"", "", 100},
      {"https://secure/", "https://secure/", 93},  // the page before is empty
  };
  ConnectionSetRecord rec;
  ASSERT_EQ(browser_set_read(&rec, 0), PMM_OK);
  for (const Case& c : cases) {
    edit_set(0);
    EXPECT_EQ(entries().front(), id(1815) + "=" + stored_text(rec.home_page_id));
    choose(0);
    EXPECT_EQ(title(), id(1814));
    EXPECT_EQ(static_cast<const DialogTextRequest*>(g_asked.record)->max_length, c.max_before) << c.typed;
    type(c.typed);
    EXPECT_EQ(stored_text(rec.home_page_id), c.stored);
    EXPECT_EQ(g_asked.message, DIALOG_TWO_COLUMN_LIST) << "back to the item menu";
    EXPECT_EQ(entries().front(), id(1815) + "=" + c.stored);
    answer(DLG_RESULT_RIGHT);  // to the sets
    answer(DLG_RESULT_RIGHT);  // to the main menu
    answer(DLG_RESULT_RIGHT);  // leaves
    EXPECT_EQ(s()->state, 0);
    EXPECT_TRUE(g_init_flags.empty()) << "the home page is no connection setting";
  }
}

TEST_F(BrowserSettTest, EditingASettingOfTheActiveSetRestartsTheWspLayerOnLeaving) {
  struct Case {
    std::uint8_t set;
    std::uint16_t item;
    std::string typed;  // empty: a list item, its other option
    bool restart;
  };
  const Case cases[] = {
      {0, 5, "127.0.0.9", true},   // the gateway of the active set
      {0, 1, "", true},            // its session mode
      {0, 7, "", true},            // its call type
      {3, 5, "127.0.0.9", false},  // another set's gateway
      {0, 5, "127.0.0.1", false},  // the value it had: nothing changed
  };
  for (const Case& c : cases) {
    ASSERT_EQ(browser_set_restore_defaults(), PMM_OK);
    g_init_flags.clear();
    s()->ready = 1;  // the WSP layer answered the last restart
    edit_set(c.set);
    // A data call shows all ten items; the password shows no value.
    EXPECT_EQ(entries().size(), 10u);
    EXPECT_EQ(entries().back(), id(1852));
    choose(c.item);
    if (c.typed.empty()) {
      const auto* list = static_cast<const DialogListRequest*>(g_asked.record);
      ASSERT_EQ(g_asked.message, DIALOG_LIST);
      choose(list->items[0].value == list->selected ? list->items[1].value : list->items[0].value);
    } else {
      type(c.typed);
    }
    answer(DLG_RESULT_BACK);  // ended: leaves at once
    EXPECT_EQ(s()->state, 0);
    EXPECT_EQ(g_init_flags, c.restart ? std::vector<std::uint8_t>{2} : std::vector<std::uint8_t>{})
        << "set " << int(c.set) << " item " << c.item;
    CsdSettings csd;
    ASSERT_EQ(browser_set_csd_read(&csd, c.set, BROWSER_SET_PROFILE_MODE), PMM_OK);
    if (c.item == 5) {
      EXPECT_EQ(stored_text(csd.ip_id), c.typed);
    }
    ConnectionSetRecord rec;
    ASSERT_EQ(browser_set_read(&rec, c.set), PMM_OK);
    if (c.item == 1) {
      EXPECT_EQ(rec.session_mode, 0) << "set 0 was connection-oriented";
    }
  }
}

TEST_F(BrowserSettTest, TwoDifferentNewPasswordsAreAskedForAgain) {
  edit_set(1);
  choose(9);
  EXPECT_EQ(title(), id(1849));
  type("first");
  EXPECT_EQ(title(), id(1853));
  type("second");
  EXPECT_EQ(title(), id(1848));
  answer(DLG_RESULT_ENDED);
  EXPECT_EQ(title(), id(1849)) << "the new password is asked for again";
  type("same");
  type("same");
  EXPECT_EQ(title(), id(1847));
  answer(DLG_RESULT_ENDED);
  EXPECT_EQ(g_asked.message, DIALOG_TWO_COLUMN_LIST);
  EXPECT_EQ(entries().back(), id(1852)) << "the item menu shows no password";
  CsdSettings csd;
  ASSERT_EQ(browser_set_csd_read(&csd, 1, 0), PMM_OK);
  EXPECT_EQ(stored_text(csd.password_id), "same");
}

TEST_F(BrowserSettTest, LockedSetsOfferOnlyActivateAndSend) {
  g_locked_sets = 2;
  ASSERT_EQ(browser_sett_create(0, 0, 0), 0);
  ConnectionSetRecord rec;
  ASSERT_EQ(browser_set_read(&rec, 1), PMM_OK);
  rec.defined = 0;
  ASSERT_EQ(browser_set_write(rec, 1), PMM_OK);
  ASSERT_EQ(browser_set_read(&rec, 3), PMM_OK);
  rec.defined = 0;
  ASSERT_EQ(browser_set_write(rec, 3), PMM_OK);
  struct Case {
    std::uint8_t set;
    std::vector<std::string> menu;
  };
  const Case cases[] = {
      {0, {id(1896), id(1900)}},                      // locked, defined
      {1, {id(1896)}},                                // locked, not defined
      {2, {id(1896), id(1898), id(1899), id(1900)}},  // unlocked, defined
      {3, {id(1896), id(1898), id(1899)}},            // unlocked, not defined
  };
  for (const Case& c : cases) {
    open(1);
    choose(c.set);
    EXPECT_EQ(entries(), c.menu) << "set " << int(c.set);
    answer(DLG_RESULT_BACK);
  }
}

TEST_F(BrowserSettTest, ARenamedSetKeepsTwentyCharacters) {
  open(1);
  choose(4);
  choose(2);
  EXPECT_EQ(title(), id(1894));
  EXPECT_EQ(static_cast<const DialogTextRequest*>(g_asked.record)->max_length, 20);
  type("Office");
  EXPECT_EQ(title(), id(840));
  answer(DLG_RESULT_RIGHT);
  ConnectionSetRecord rec;
  ASSERT_EQ(browser_set_read(&rec, 4), PMM_OK);
  EXPECT_EQ(stored_text(rec.name_id), "Office");
}

char* heap_text(const char* t) {
  if (!t) return nullptr;
  auto* c = static_cast<char*>(os_mem_alloc(std::strlen(t) + 1));
  std::memcpy(c, t, std::strlen(t) + 1);
  return c;
}

// Settings as the push's decoder hands them over: an address (data call) with its port, the
// home page and the name.
ReceivedSettings* received(std::uint16_t port, std::uint8_t speed, const char* from = "+44700900") {
  auto* r = static_cast<ReceivedSettings*>(os_mem_alloc(sizeof(ReceivedSettings)));
  r->count = 3;
  r->items = static_cast<ReceivedCharacteristic*>(os_mem_alloc(3 * sizeof(ReceivedCharacteristic)));
  std::memset(r->items, 0, 3 * sizeof(ReceivedCharacteristic));
  ReceivedCharacteristic& a = r->items[0];
  a.type = RECEIVED_ADDRESS;
  a.bearer = 0x45;
  a.port = port;
  a.call_type = 0x72;
  a.call_speed = speed;
  a.auth_type = 0x71;
  a.proxy = heap_text("127.0.0.7");
  a.dial = heap_text("+447000");
  a.auth_name = heap_text("op");
  a.auth_secret = heap_text("opsecret");
  r->items[1].type = RECEIVED_URL;
  r->items[1].text = heap_text("http://127.0.0.7/");
  r->items[2].type = RECEIVED_NAME;
  r->items[2].text = heap_text("Operator");
  r->originator = heap_text(from);
  return r;
}

TEST(ReceivedSettingsConvert, ThePortAndTheDataCallsTokensGiveTheSet) {
  struct Case {
    std::uint16_t port;
    std::uint8_t speed;
    std::uint8_t mode, security, set_speed, option;
  };
  const Case cases[] = {
      {9200, 0x6A, 0, 0, 0, 1}, {9201, 0x6B, 1, 0, 1, 1}, {9202, 0x6C, 0, 1, 2, 2},
      {9203, 0x6A, 1, 1, 0, 1}, {80, 0x6A, 1, 0, 0, 1},  // no port of ours: connection-oriented, not secure
  };
  for (const Case& c : cases) {
    ReceivedSettings* r = received(c.port, c.speed);
    const ConnectionSetDefaults d = received_settings_convert(*r);
    EXPECT_EQ(d.session_mode, c.mode) << c.port;
    EXPECT_EQ(d.security, c.security) << c.port;
    EXPECT_EQ(d.defined, 1);
    EXPECT_STREQ(d.home_page, "http://127.0.0.7/");
    EXPECT_STREQ(d.name, "Operator");
    for (const ConnectionProfileDefaults& p : d.profile) {
      EXPECT_EQ(p.bearer_type, BROWSER_BEARER_CSD);
      EXPECT_STREQ(p.ip, "127.0.0.7");
      EXPECT_STREQ(p.dial, "+447000");
      EXPECT_STREQ(p.user, "op");
      EXPECT_STREQ(p.password, "opsecret");
      EXPECT_EQ(p.authentication, 1) << "CHAP";
      EXPECT_EQ(p.call_type, 0) << "analogue";
      EXPECT_EQ(p.speed, c.set_speed) << c.port;
      EXPECT_EQ(p.option, c.option) << c.port;
    }
    received_settings_free(r);
  }
}

class ReceivedSettingsTest : public BrowserSettTest {
 protected:
  void arrive(ReceivedSettings* r) { Object_Send1(o(), BROWSERSETT_RECEIVED, obj_word(r)); }
  void notice(std::uint16_t key) {
    std::uint8_t* m = ComMgr_AllocMessage(2);
    m[1] = static_cast<std::uint8_t>(key & 0xFF);
    Object_Send(o(), CL_RECV_MESSAGE, 0, obj_word(m), key);
  }
  void undefine(std::uint8_t set) {
    ConnectionSetRecord rec;
    ASSERT_EQ(browser_set_read(&rec, set), PMM_OK);
    rec.defined = 0;
    ASSERT_EQ(browser_set_write(rec, set), PMM_OK);
  }
  std::string name_of(std::uint8_t set) {
    ConnectionSetRecord rec;
    EXPECT_EQ(browser_set_read(&rec, set), PMM_OK);
    return stored_text(rec.name_id);
  }
  std::vector<std::string> names() {
    std::vector<std::string> n;
    for (std::uint8_t i = 0; i < BROWSER_SET_COUNT; ++i) n.push_back(name_of(i));
    return n;
  }
  const std::vector<std::string> kFactory = {"Java DWL", "Set 2", "Set 3", "Set 4", "Set 5"};
};

TEST_F(ReceivedSettingsTest, SavingFillsTheFirstFreeSetOnlyOnceTheUserAccepts) {
  undefine(3);
  arrive(received(9201, 0x6A));
  EXPECT_EQ(g_asked.message, 0u) << "nothing is shown before the user looks";
  EXPECT_EQ(browser_set_lock(), 0) << "the settings are locked while they wait";
  notice(0x4E03);  // "view"
  EXPECT_EQ(title(), "+44700900") << "the first screen names the sender";
  EXPECT_EQ(entries(), (std::vector<std::string>{id(1845), id(1843), id(1897)}));
  EXPECT_EQ(names(), kFactory) << "nothing is written before the user accepts";
  choose(0);
  EXPECT_EQ(g_asked.message, DIALOG_SHORT_MESSAGE);
  answer(DLG_RESULT_LEFT);  // save
  EXPECT_EQ(title(), id(1903));
  EXPECT_EQ(name_of(3), "Operator");
  EXPECT_EQ(g_init_flags, std::vector<std::uint8_t>{2});
  answer(DLG_RESULT_ENDED);
  EXPECT_EQ(s()->state, 0);
  EXPECT_EQ(s()->received, nullptr);
  EXPECT_EQ(browser_set_lock(), 1) << "the end frees the lock";
  browser_set_unlock();
  ConnectionSetRecord rec;
  ASSERT_EQ(browser_set_read(&rec, 3), PMM_OK);
  EXPECT_EQ(rec.defined, 1);
  EXPECT_EQ(rec.session_mode, 1);
}

TEST_F(ReceivedSettingsTest, WithoutAFreeSetTheUserPicksAnUnlockedOneToReplace) {
  g_locked_sets = 2;
  ASSERT_EQ(browser_sett_create(0, 0, 0), 0);
  arrive(received(9200, 0x6A, nullptr));
  notice(0x4E03);
  EXPECT_EQ(title(), id(1918)) << "no sender known";
  choose(1);  // save
  EXPECT_EQ(title(), id(1962));
  answer(DLG_RESULT_LEFT);
  EXPECT_EQ(title(), id(931));
  EXPECT_EQ(entries(), (std::vector<std::string>{"Set 3", "Set 4", "Set 5"})) << "locked sets are not offered";
  choose(4);
  EXPECT_EQ(title(), id(1901));
  EXPECT_EQ(names(), kFactory);
  answer(DLG_RESULT_LEFT);
  EXPECT_EQ(title(), id(1902));
  std::vector<std::string> want = kFactory;
  want[4] = "Operator";
  EXPECT_EQ(names(), want);
  answer(DLG_RESULT_ENDED);
  EXPECT_EQ(s()->state, 0);
}

TEST_F(ReceivedSettingsTest, DiscardedOrDroppedSettingsWriteNothing) {
  undefine(1);
  arrive(received(9201, 0x6A));
  arrive(received(9203, 0x6A, "+44second"));  // while the first waits: dropped
  notice(0x4E04);  // "discard"
  EXPECT_EQ(title(), id(1766));
  answer(DLG_RESULT_RIGHT);
  EXPECT_EQ(title(), "+44700900") << "back shows the first settings, not the dropped ones";
  answer(DLG_RESULT_RIGHT);  // back from the menu asks again
  EXPECT_EQ(title(), id(1766));
  answer(DLG_RESULT_LEFT);
  EXPECT_EQ(s()->state, 0);
  EXPECT_EQ(s()->received, nullptr);
  EXPECT_EQ(names(), kFactory);
  EXPECT_TRUE(g_init_flags.empty());
  // "<" ends at once.
  arrive(received(9201, 0x6A));
  notice(0x4E0A);
  EXPECT_EQ(s()->received, nullptr);
  EXPECT_EQ(names(), kFactory);
}

}  // namespace
}  // namespace pmm_test
