// The service inbox application over the real inbox server and store in persistent memory,
// with pushed documents as the push dispatcher hands them over, the texts of the language
// package the build makes, and the dialog service, StartUrlApp and the browser caught by
// doubles. The MMI's notices are read from the UI event ring.
#include "browser/inbox/inbox_app.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "browser/app/browser_messages.h"
#include "browser/inbox/cui.h"
#include "browser/settings/start_url_app.h"
#include "host/services/shell_files.h"
#include "mmi/framework/gfx/ppm.h"
#include "mmi/framework/gfx/ppm_test_built.h"
#include "mmi/framework/task/ui_event.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/text_format.h"
#include "platform/lib/text_id.h"
#include "platform/objects/com_mgr.h"
#include "platform/objects/conn_layer.h"
#include "platform/objects/zimlink.h"
#include "platform/pmm/pmm_fixture.h"

namespace pmm_test {
namespace {

// The host's clock: 2026-01-10 10:00:00, so the inbox's own time is 12:00:00.
constexpr std::int64_t kHostNow = 1768039200;
std::int64_t fixed_now() { return kHostNow; }

std::string narrow(const Ucs2Char* t) {
  std::string s;
  for (; t && *t; ++t) s.push_back(static_cast<char>(*t));
  return s;
}

// A text reference as "#id" or its inline text.
std::string text_of(const std::uint8_t* r) {
  if (!r) return "(none)";
  if (r[1] != kTextRefInline) return "#" + std::to_string(r[1] << 8 | r[2]);
  std::string s;
  for (const std::uint8_t* p = r + 2; p[0] || p[1]; p += 2) s.push_back(static_cast<char>(p[0] | p[1] << 8));
  return s;
}
std::string text_of(ObjWord w) { return text_of(word_ptr<const std::uint8_t>(w)); }

// --- documents as the decoder reads them ---

Bytes str(const std::string& s) {
  Bytes b{0x03};
  b.insert(b.end(), s.begin(), s.end());
  b.push_back(0);
  return b;
}
Bytes bcd(std::string date) {  // "YYYY-MM-DDThh:mm:ss"; trailing zero pairs may be left out
  std::string digits;
  for (char ch : date)
    if (ch >= '0' && ch <= '9') digits.push_back(ch);
  Bytes b{0xC3, static_cast<std::uint8_t>(digits.size() / 2)};
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
    b.push_back(static_cast<std::uint8_t>((digits[i] - '0') << 4 | (digits[i + 1] - '0')));
  return b;
}

struct Sic {
  Sic(std::string t, std::string h, std::string i, std::uint8_t a = SI_ACTION_SIGNAL_MEDIUM)
      : text(std::move(t)), href(std::move(h)), id(std::move(i)), action(a) {}
  Sic& dated(std::string c, std::string e) {
    created = std::move(c);
    expires = std::move(e);
    return *this;
  }
  std::string text, href, id, created, expires;
  std::uint8_t action;
};
Bytes document(const Sic& s) {
  Bytes b{0x01, 0x05, 0x04, 0x00, 0x45, 0xC6};
  auto add = [&](const Bytes& x) { b.insert(b.end(), x.begin(), x.end()); };
  b.push_back(s.action);
  if (!s.href.empty()) {
    b.push_back(0x0B);
    add(str(s.href));
  }
  if (!s.id.empty()) {
    b.push_back(0x11);
    add(str(s.id));
  }
  if (!s.created.empty()) {
    b.push_back(0x0A);
    add(bcd(s.created));
  }
  if (!s.expires.empty()) {
    b.push_back(0x10);
    add(bcd(s.expires));
  }
  b.push_back(0x01);
  if (!s.text.empty()) add(str(s.text));
  b.insert(b.end(), {0x01, 0x01});
  return b;
}

// --- doubles ---

struct Asked {
  std::uint32_t what;
  const void* record;
  Object* requester;
};
std::vector<Asked> g_asked;
int g_closes = 0;
std::vector<std::string> g_opened;
std::vector<std::uint32_t> g_browser;

ObjWord dialog(Object*, std::uint32_t id, ObjWord a, ObjWord b, ObjWord) {
  if (id == PANELAPP_CLOSE) ++g_closes;
  else g_asked.push_back({id, word_ptr<void>(b), word_ptr<Object>(a)});
  return 0;
}
ObjWord start_url(Object*, std::uint32_t id, ObjWord, ObjWord b, ObjWord) {
  if (id == STARTURL_OPEN) {
    g_opened.push_back(narrow(word_ptr<Ucs2Char>(b)));
    os_mem_free(word_ptr<void>(b));
  }
  return 0;
}
ObjWord browser(Object*, std::uint32_t id, ObjWord, ObjWord, ObjWord) {
  g_browser.push_back(id);
  return 0;
}
constexpr MessageMapEntry kDialogMap[] = {{OBJ_CATCH_ALL, dialog}, {0, nullptr}};
constexpr MessageMapEntry kStartMap[] = {{OBJ_CATCH_ALL, start_url}, {0, nullptr}};
constexpr MessageMapEntry kBrowserMap[] = {{OBJ_CATCH_ALL, browser}, {0, nullptr}};
const ClassDescriptor Dialog_Double = {&Dialog_Double, &ConnLayer_Class, kDialogMap, 1, sizeof(ConnLayer),
                                       "DialogDouble"};
const ClassDescriptor Start_Double = {&Start_Double, &ConnLayer_Class, kStartMap, 1, sizeof(ConnLayer), "StartDouble"};
const ClassDescriptor Browser_Double = {&Browser_Double, &ConnLayer_Class, kBrowserMap, 1, sizeof(ConnLayer),
                                        "BrowserDouble"};

// One MMI event: "code" or "code:arg,..." with text arguments written as texts.
std::string event_text(std::uint16_t code, const UiEventArgsRecord& a) {
  std::string s = std::to_string(code);
  if (code == 1520 && a.count == 2) {
    auto* t = reinterpret_cast<std::uint8_t*>(a.arg[1]);
    s += ":" + std::to_string(a.arg[0]) + "," + text_of(t);
    os_mem_free(t);  // the slot's copy
    return s;
  }
  for (unsigned k = 0; k < a.count; ++k) s += (k ? "," : ":") + std::to_string(a.arg[k]);
  return s;
}

class InboxAppTest : public PmmFixture {
 protected:
  void SetUp() override {
    PmmFixture::SetUp();
    ASSERT_NE(ppm_test::built_package_load(), nullptr);
    ppm_test::package_texts_use();
    text_language_set(LANG_FALLBACK);
    UiEventRing = {};
    g_asked.clear();
    g_opened.clear();
    g_browser.clear();
    g_closes = 0;
    inbox_clock_set(fixed_now);
    inbox_shared() = InboxShared{};
    ComMgr_Init(&reg_);
    dialog_.head.cls = &Dialog_Double;
    start_.head.cls = &Start_Double;
    browser_.head.cls = &Browser_Double;
    ASSERT_EQ(ComMgr_RegisterObject(&dialog_.head, DIALOG_OBJECT_ID, 0), 0);
    ASSERT_EQ(ComMgr_RegisterObject(&start_.head, STARTURL_OBJECT_ID, 0), 0);
    ASSERT_EQ(ComMgr_RegisterObject(&browser_.head, 70, 0), 0);
    ASSERT_EQ(inbox_server_create(0, 0, 0), 0);
    ASSERT_EQ(cui_create(0, 0, 0), 0);
    ASSERT_EQ(inbox_app_create(0, 0, 0), 0);
    Object_Send0(app(), CL_STARTUP_DONE);
    run();
  }
  void TearDown() override {
    events();
    Object_Send0(app(), OBJ_DISPOSE);
    inbox_item_free(inbox_shared().pending);
    inbox_shared() = InboxShared{};
    ComMgr_Exit();
    inbox_clock_set(nullptr);
    text_hooks_set({});
    text_chunk_cache_clear();
    PmmFixture::TearDown();
  }
  Object* app() { return &inbox_app()->app.cl.head; }
  std::uint8_t view() { return inbox_app()->view; }
  void run() {
    for (int round = 0; round < 20; ++round) {
      drain();
      if (ComMgr_DeliverLocalMessages() == 0) return;
    }
    ADD_FAILURE() << "the objects kept sending";
  }
  void push(const Sic& s) {
    const Bytes d = document(s);
    inbox_push(static_cast<std::uint8_t*>(block(d)), static_cast<std::uint32_t>(d.size()));
    run();
  }
  // The MMI events raised since the last call.
  std::vector<std::string> events() {
    std::vector<std::string> out;
    for (std::uint16_t code = ui_event_ring_next(); code != UI_QUEUE_EMPTY; code = ui_event_ring_next())
      out.push_back(event_text(code, UiEventArgs));
    return out;
  }
  std::uint16_t stored() {
    std::uint16_t n = 0;
    EXPECT_EQ(inbox_count(&n), INBOX_OK);
    return n;
  }
  const Asked& last() {
    static const Asked none{};
    if (g_asked.empty()) ADD_FAILURE() << "nothing was asked of the dialog";
    return g_asked.empty() ? none : g_asked.back();
  }
  // The list on the dialog: its title, then "text=value" rows.
  std::vector<std::string> list() {
    if (last().what != DIALOG_LIST) return {"not a list"};
    const auto* r = static_cast<const DialogListRequest*>(last().record);
    std::vector<std::string> out{text_of(r->title)};
    for (const DialogListItem* i = r->items; i->text; ++i) out.push_back(text_of(i->text) + "=" + std::to_string(i->value));
    return out;
  }
  const DialogMessageRequest& message() {
    EXPECT_EQ(last().what, DIALOG_MESSAGE);
    return *static_cast<const DialogMessageRequest*>(last().record);
  }
  // The user answers the dialog; a list answer first moves its selection to the row's value.
  void answer(std::uint8_t result, int value = -1) {
    const Asked a = last();
    if (!a.requester) return;
    if (value >= 0) const_cast<DialogListRequest*>(static_cast<const DialogListRequest*>(a.record))->selected = value;
    Object_Send(a.requester, DLG_RESULT, 0, result, obj_word(a.record));
    run();
  }
  // What the dialog answers when it is told to close.
  void closed() {
    ASSERT_GT(g_closes, 0);
    g_closes = 0;
    answer(DLG_RESULT_BUSY);
  }
  void open_from_notification() {
    ASSERT_TRUE(cui_send(5));
    run();
  }
  // The options list's request, through the server's resource.
  void open_from_menu() {
    std::uint8_t* m = ComMgr_AllocMessage(2);
    m[ZL_TRANSACTION] = 0;
    m[ZL_MESSAGE_ID] = INBOX_MSG_OPEN_INBOX;
    ASSERT_EQ(ComMgr_PostToResource(INBOX_RESOURCE, &browser_.head, m), 0);
    run();
  }

  ComMgrRegistry reg_{64, 0, nullptr};
  ConnLayer dialog_{}, start_{}, browser_{};
};

TEST_F(InboxAppTest, ArrivalsAreAnnouncedAndTheNotificationOpensTheListHighestFirst) {
  push(Sic("Weather", "http://a.example/w", "w"));
  EXPECT_EQ(events(), (std::vector<std::string>{"400:6", "1521:20", "1520:20,#1873"}));
  push(Sic("Alarm", "http://a.example/a", "a", SI_ACTION_SIGNAL_HIGH));
  EXPECT_EQ(events(), (std::vector<std::string>{"400:6", "1521:20", "1520:20,2 new service messages"}));
  EXPECT_TRUE(g_asked.empty());  // nothing on the screen until the user asks

  open_from_notification();
  EXPECT_EQ(list(), (std::vector<std::string>{"#1864", "Alarm=0", "Weather=1"}));
  EXPECT_EQ(events(), (std::vector<std::string>{"1521:20", "1521:20"}));
  EXPECT_EQ(inbox_shared().list_open, 1);
  EXPECT_EQ(inbox_shared().busy, 0);

  // Back from a list opened by the notification: the menu is told, the browser goes on.
  answer(DLG_RESULT_RIGHT);
  EXPECT_EQ(view(), INBOX_VIEW_IDLE);
  EXPECT_EQ(inbox_shared().list_open, 0);
  EXPECT_EQ(events(), (std::vector<std::string>{"1981"}));
  EXPECT_EQ(g_browser, (std::vector<std::uint32_t>{BROWSER_TIMER_RESUME}));

  // A third arrival counts from one again.
  push(Sic("Third", "", "t"));
  EXPECT_EQ(events(), (std::vector<std::string>{"400:6", "1521:20", "1520:20,#1873"}));
}

TEST_F(InboxAppTest, TheEmptyInboxOffersNothingToSelect) {
  open_from_menu();
  EXPECT_EQ(list(), (std::vector<std::string>{"#1864", "#1871=255"}));
  const std::size_t asked = g_asked.size();
  answer(DLG_RESULT_LEFT, 255);
  EXPECT_EQ(g_asked.size(), asked + 1);  // the same list again
  EXPECT_EQ(list(), (std::vector<std::string>{"#1864", "#1871=255"}));
  EXPECT_EQ(view(), INBOX_VIEW_LIST);
  answer(DLG_RESULT_BACK);
  EXPECT_EQ(view(), INBOX_VIEW_IDLE);
  EXPECT_EQ(g_browser, (std::vector<std::uint32_t>{BROWSER_TIMER_RESUME}));
  EXPECT_TRUE(g_opened.empty());
}

TEST_F(InboxAppTest, AnItemWithoutUrlOffersOnlyDetailsAndDelete) {
  push(Sic("Plain", "", "p"));
  push(Sic("Linked", "http://b.example/", "l"));
  open_from_menu();
  ASSERT_EQ(list(), (std::vector<std::string>{"#1864", "Plain=0", "Linked=1"}));
  answer(DLG_RESULT_LEFT, 0);
  EXPECT_EQ(list(), (std::vector<std::string>{"#1865", "#1867=1", "#1868=2"}));
  EXPECT_EQ(inbox_shared().busy, 1);
  EXPECT_EQ(inbox_shared().list_open, 0);
  answer(DLG_RESULT_RIGHT);  // back to the list
  ASSERT_EQ(list(), (std::vector<std::string>{"#1864", "Plain=0", "Linked=1"}));
  answer(DLG_RESULT_LEFT, 1);
  EXPECT_EQ(list(), (std::vector<std::string>{"#1865", "#1870=0", "#1867=1", "#1868=2"}));
}

// The expected dates are python's datetime.strftime("%H:%M:%S\n%d.%m.%Y") of the same dates.
TEST_F(InboxAppTest, DetailsShowSecondsAndTheYearInFull) {
  struct Case {
    const char* created;
    const char* expires;
    const char* created_shown;
    const char* expires_shown;
  };
  const Case cases[] = {
      {"2002-12-24", "2026-01-10T12:00:00", "00:00:00\n24.12.2002", "12:00:00\n10.01.2026"},
      {"1970-01-01T00:00:01", "9999-12-31T23:59:59", "00:00:01\n01.01.1970", "23:59:59\n31.12.9999"},
      {"2024-02-29T12:34:56", "2030-07-04T08:09:10", "12:34:56\n29.02.2024", "08:09:10\n04.07.2030"},
      {"1999-12-31T23:59:59", "", "23:59:59\n31.12.1999", nullptr},
      {"", "2026-01-11T00:00:00", nullptr, "00:00:00\n11.01.2026"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.created) + " / " + c.expires);
    ASSERT_EQ(inbox_store_reset(), INBOX_OK);
    run();
    push(Sic("News", "http://n.example/", "n").dated(c.created, c.expires));
    ASSERT_EQ(stored(), 1);
    open_from_menu();
    answer(DLG_RESULT_LEFT, 0);
    answer(DLG_RESULT_LEFT, 1);  // details
    std::string want = "News\nURL:\nhttp://n.example/";
    if (c.created_shown) want += std::string("\nCreated:\n") + c.created_shown;
    if (c.expires_shown) want += std::string("\nExpires:\n") + c.expires_shown;
    EXPECT_EQ(text_of(message().text), want);
    EXPECT_EQ(text_of(message().title), "#1863");
    EXPECT_EQ(text_of(message().left), "#1500");
    EXPECT_EQ(text_of(message().right), "#1476");
    answer(DLG_RESULT_LEFT);  // exit
    EXPECT_EQ(view(), INBOX_VIEW_IDLE);
    events();
  }
}

TEST_F(InboxAppTest, DeleteAsksFirstAndTheListComesBackWithoutTheItem) {
  push(Sic("Keep", "", "k"));
  push(Sic("Drop", "", "d"));
  open_from_menu();
  answer(DLG_RESULT_LEFT, 1);
  answer(DLG_RESULT_LEFT, 2);  // delete
  ASSERT_EQ(last().what, DIALOG_QUESTION);
  EXPECT_EQ(text_of(static_cast<const DialogQuestionRequest*>(last().record)->text), "#1875");
  answer(DLG_RESULT_RIGHT);  // no: the actions again
  EXPECT_EQ(list(), (std::vector<std::string>{"#1865", "#1867=1", "#1868=2"}));
  EXPECT_EQ(stored(), 2);
  answer(DLG_RESULT_LEFT, 2);
  answer(DLG_RESULT_LEFT);  // yes
  ASSERT_EQ(last().what, DIALOG_NOTE);
  EXPECT_EQ(text_of(static_cast<const DialogNoteRequest*>(last().record)->text), "#1857");
  EXPECT_EQ(stored(), 1);
  events();
  answer(DLG_RESULT_ENDED);
  EXPECT_EQ(list(), (std::vector<std::string>{"#1864", "Keep=0"}));
  EXPECT_EQ(inbox_shared().busy, 0);
  EXPECT_EQ(inbox_shared().list_open, 1);
}

TEST_F(InboxAppTest, GoToOpensTheHrefAndMarksTheItemRead) {
  push(Sic("Offer", "http://shop.example/offer", "o"));
  open_from_menu();
  answer(DLG_RESULT_LEFT, 0);
  answer(DLG_RESULT_LEFT, 0);  // go to
  EXPECT_EQ(g_opened, (std::vector<std::string>{"http://shop.example/offer"}));
  EXPECT_EQ(view(), INBOX_VIEW_IDLE);
  EXPECT_EQ(inbox_shared().busy, 0);
  InboxListEntry* l = inbox_list();
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l[0].unread, 0);
  inbox_list_free(l);
}

TEST_F(InboxAppTest, AnArrivalWhileTheListIsShownRefreshesIt) {
  push(Sic("First", "", "1"));
  open_from_menu();
  ASSERT_EQ(list(), (std::vector<std::string>{"#1864", "First=0"}));
  events();
  push(Sic("Second", "", "2", SI_ACTION_SIGNAL_HIGH));
  EXPECT_EQ(stored(), 2);  // not pending: only a delete waits while the list is shown
  closed();                // the list that stood is closed and shown anew
  EXPECT_EQ(list(), (std::vector<std::string>{"#1864", "Second=0", "First=1"}));
  EXPECT_EQ(view(), INBOX_VIEW_LIST);
  // A delete-action item waits until the list is left.
  push(Sic("", "", "1", SI_ACTION_DELETE));
  EXPECT_EQ(stored(), 2);
  answer(DLG_RESULT_RIGHT);
  EXPECT_EQ(stored(), 1);
}

TEST_F(InboxAppTest, AnArrivalDuringTheDetailsWaitsUntilTheyAreLeft) {
  push(Sic("Shown", "", "s"));
  open_from_menu();
  answer(DLG_RESULT_LEFT, 0);
  answer(DLG_RESULT_LEFT, 1);
  ASSERT_EQ(last().what, DIALOG_MESSAGE);
  events();
  push(Sic("Later", "", "l"));
  push(Sic("Dropped", "", "x"));  // one waits already
  EXPECT_EQ(stored(), 1);
  EXPECT_TRUE(events().empty());
  answer(DLG_RESULT_RIGHT);  // back to the actions: still busy
  EXPECT_EQ(list(), (std::vector<std::string>{"#1865", "#1867=1", "#1868=2"}));
  EXPECT_EQ(stored(), 1);
  answer(DLG_RESULT_LEFT, 1);
  answer(DLG_RESULT_LEFT);  // exit from the details
  EXPECT_EQ(view(), INBOX_VIEW_IDLE);
  EXPECT_EQ(stored(), 2);
  // Only the notification's own answers start the count again; the menu's list does not.
  EXPECT_EQ(events(), (std::vector<std::string>{"400:6", "1521:20", "1520:20,2 new service messages"}));
  InboxListEntry* l = inbox_list();
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(narrow(l[1].label), "Later");
  inbox_list_free(l);
}

TEST_F(InboxAppTest, AHighItemOnAFullInboxIsShownWithoutBeingStored) {
  for (int k = 0; k < INBOX_ITEMS_MAX; ++k) push(Sic("Old " + std::to_string(k), "", std::to_string(k)));
  ASSERT_EQ(stored(), INBOX_ITEMS_MAX);
  events();
  push(Sic("Urgent", "http://u.example/", "u", SI_ACTION_SIGNAL_HIGH));
  EXPECT_EQ(stored(), INBOX_ITEMS_MAX);
  EXPECT_EQ(events(), (std::vector<std::string>{"400:6", "501", "1521:21", "1520:21,#1873"}));
  EXPECT_EQ(inbox_shared().busy, 1);

  ASSERT_TRUE(cui_send(6));  // the user picks the notification
  run();
  EXPECT_EQ(text_of(message().text), "Urgent\n\nURL:\nhttp://u.example/");
  EXPECT_EQ(text_of(message().left), "#1879");
  EXPECT_EQ(text_of(message().right), "#1880");
  answer(DLG_RESULT_RIGHT);  // go to
  EXPECT_EQ(g_opened, (std::vector<std::string>{"http://u.example/"}));
  EXPECT_EQ(view(), INBOX_VIEW_IDLE);
  EXPECT_EQ(inbox_shared().busy, 0);
  EXPECT_EQ(inbox_app()->new_item, nullptr);
  EXPECT_EQ(stored(), INBOX_ITEMS_MAX);

  // Without a URL there is no second key; back ends with the "not saved" note.
  push(Sic("Bare", "", "b", SI_ACTION_SIGNAL_HIGH));
  events();
  ASSERT_TRUE(cui_send(6));
  run();
  EXPECT_EQ(message().right, 0u);
  answer(DLG_RESULT_LEFT);
  ASSERT_EQ(last().what, DIALOG_NOTE);
  EXPECT_EQ(text_of(static_cast<const DialogNoteRequest*>(last().record)->text), "#1856");
  answer(DLG_RESULT_ENDED);
  EXPECT_EQ(view(), INBOX_VIEW_IDLE);
  EXPECT_EQ(inbox_shared().busy, 0);
}

// The MMI's answers on the notifications, and a dialog that serves someone else: each ends
// with the inbox idle and nothing held back, so the next arrival is handled at once.
TEST_F(InboxAppTest, DismissalsAndABusyDialogLeaveTheInboxFree) {
  for (int k = 0; k < INBOX_ITEMS_MAX; ++k) push(Sic("Old " + std::to_string(k), "", std::to_string(k)));
  push(Sic("Unstored", "", "u", SI_ACTION_SIGNAL_HIGH));
  ASSERT_EQ(inbox_shared().busy, 1);
  events();
  ASSERT_TRUE(cui_send(7));  // dismissed: the "not saved" note
  run();
  EXPECT_EQ(inbox_app()->new_item, nullptr);
  EXPECT_EQ(inbox_shared().busy, 0);
  EXPECT_EQ(events(), (std::vector<std::string>{"1981"}));
  ASSERT_EQ(last().what, DIALOG_NOTE);
  EXPECT_EQ(text_of(static_cast<const DialogNoteRequest*>(last().record)->text), "#1856");
  answer(DLG_RESULT_ENDED);
  EXPECT_EQ(view(), INBOX_VIEW_IDLE);

  ASSERT_TRUE(cui_send(8));  // the new-messages notification dismissed
  run();
  ASSERT_EQ(last().what, DIALOG_NOTE);
  EXPECT_EQ(text_of(static_cast<const DialogNoteRequest*>(last().record)->text), "#1866");
  answer(DLG_RESULT_ENDED);
  EXPECT_EQ(inbox_app()->new_count, 0);
  events();

  open_from_menu();
  answer(DLG_RESULT_BUSY);  // the dialog was showing another screen
  EXPECT_EQ(view(), INBOX_VIEW_IDLE);
  EXPECT_EQ(inbox_shared().list_open, 0);
  EXPECT_EQ(inbox_shared().busy, 0);
  ASSERT_EQ(inbox_store_reset(), INBOX_OK);
  run();
  events();
  push(Sic("Next", "", "n"));
  EXPECT_EQ(stored(), 1);
  EXPECT_EQ(events(), (std::vector<std::string>{"400:6", "1521:20", "1520:20,#1873"}));
}

// The MMI's shortcut applications post {0, n} to resource 78 rather than calling cui_send:
// the CUI object passes the message on, so the soft note's "show" opens the list and its
// "dismiss" ends in the "no new messages" note; a block too short for a message id is dropped.
TEST_F(InboxAppTest, MessagesPostedToTheCuiResourceReachTheInbox) {
  const auto post = [this](std::initializer_list<std::uint8_t> bytes) {
    std::uint8_t* m = ComMgr_AllocMessage(static_cast<std::uint16_t>(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), m);
    ASSERT_EQ(ComMgr_PostToResource(CUI_RESOURCE, nullptr, m), 0);
    run();
  };
  push(Sic("Weather", "http://a.example/w", "w"));
  events();
  post({0});
  EXPECT_TRUE(g_asked.empty());
  post({0, 5});
  EXPECT_EQ(list(), (std::vector<std::string>{"#1864", "Weather=0"}));
  answer(DLG_RESULT_RIGHT);
  ASSERT_EQ(view(), INBOX_VIEW_IDLE);

  push(Sic("Rain", "http://a.example/r", "r"));
  post({0, 8});
  ASSERT_EQ(last().what, DIALOG_NOTE);
  EXPECT_EQ(text_of(static_cast<const DialogNoteRequest*>(last().record)->text), "#1866");
  EXPECT_EQ(inbox_app()->new_count, 0);
  answer(DLG_RESULT_ENDED);
}

}  // namespace
}  // namespace pmm_test
