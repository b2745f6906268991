// The browser in an in-process handset: the UI task on the kernel's stepped tick with its
// ComMgr, BrowserApp made by the UI task's creator list, a renderer double, and a loader server
// double on resource 97 that answers from fixtures through the message network.
#include <gtest/gtest.h>

#include <map>

#include "browser/app/browser_app.h"
#include "browser/app/browser_messages.h"
#include "browser/app/browser_neighbours.h"
#include "browser/app/error_texts.h"
#include "browser/app/menu_if.h"
#include "browser/ua/ua_test_support.h"
#include "platform/kernel/os_test_kernel.h"
#include "platform/objects/com_host_loop_test.h"
#include "platform/objects/com_hosts.h"
#include "platform/objects/com_mmi_event.h"
#include "platform/objects/com_timer.h"
#include "objui/services/dialog.h"
#include "platform/objects/objects_test_support.h"

namespace {

using namespace ua_test;

struct Load {
  std::string url;
  std::uint8_t method = 0;
  Bytes headers;
};

// Read and written on the UI task only; the test thread looks while the kernel is idle.
struct World {
  std::vector<Load> loads;
  std::vector<std::uint16_t> notes;
  std::map<std::string, Bytes> decks;
  Renderer renderer{};
};
World& world() {
  static World w;
  return w;
}

struct LoaderServerDouble {
  ConnLayer cl;
};
LoaderServerDouble g_server;

// A start message: recorded, then answered at once from the fixtures (404 when none).
ObjWord server_recv(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  auto* m = word_ptr<std::uint8_t>(b);
  if (m[ZL_MESSAGE_ID] == LOADER_REQ_START) {
    const std::uintptr_t key = loader_msg_word(m, LOADER_MSG_WORD1);
    auto* request = word_ptr<HttpRequest>(loader_msg_word(m, LOADER_MSG_WORD2));
    Load l{narrow(word_ptr<Ucs2Char>(key)), request->method, {}};
    if (request->headers) l.headers.assign(request->headers, request->headers + request->header_length);
    world().loads.push_back(l);
    auto* reply = static_cast<HttpReply*>(os_mem_alloc(sizeof(HttpReply)));
    *reply = HttpReply{nullptr, nullptr, nullptr, 0, 0, 20, 106, 0x44};
    auto it = world().decks.find(l.url);
    if (it != world().decks.end()) {
      reply->body = static_cast<std::uint8_t*>(os_mem_alloc(it->second.size()));
      std::memcpy(reply->body, it->second.data(), it->second.size());
      reply->body_length = static_cast<std::uint16_t>(it->second.size());
      reply->status = 0x20;
    }
    std::uint8_t* answer = ComMgr_AllocMessage(LOADER_MSG_ANSWER_SIZE);
    std::memset(answer, 0, LOADER_MSG_ANSWER_SIZE);
    answer[ZL_MESSAGE_ID] = LOADER_ANS_RESULT;
    loader_msg_put_word(answer, LOADER_MSG_WORD1, key);
    loader_msg_put_word(answer, LOADER_MSG_WORD2, obj_word(reply));
    // A response: it travels under the server's resource, which the client's filter knows.
    Object_Send(word_ptr<Object>(a), CL_SEND_RESP, obj_word(self), obj_word(answer), 0);
  }
  ComMgr_FreeMessage(m);
  return 0;
}
constexpr MessageMapEntry kServerMap[] = {{CL_RECV_MESSAGE, server_recv}, {0, nullptr}};
const ClassDescriptor ServerDouble_Class = {&ServerDouble_Class, &ConnLayer_Class, kServerMap, 1,
                                            sizeof(LoaderServerDouble), "LoaderServerDouble"};

objects_test::Probe g_menu_server = objects_test::make_probe();
int create_menu_server(std::uint8_t, std::uint8_t id, std::uint8_t resource) {
  g_menu_server = objects_test::make_probe();
  return ComMgr_RegisterObject(&g_menu_server.cl.head, id, resource);
}
objects_test::Probe g_wait_note = objects_test::make_probe();
int create_wait_note(std::uint8_t, std::uint8_t id, std::uint8_t resource) {
  g_wait_note = objects_test::make_probe();
  return ComMgr_RegisterObject(&g_wait_note.cl.head, id, resource);
}
// The wait note's requests: {message, screen}.
std::vector<std::pair<std::uint32_t, ObjWord>> wait_note_requests() {
  std::vector<std::pair<std::uint32_t, ObjWord>> out;
  for (const objects_test::Event& e : objects_test::events_copy())
    if (e.object_id == 83) out.push_back({e.message, e.message == WAITNOTE_OPEN ? e.b : 0});
  return out;
}
std::uint16_t g_options = 0;
bool g_options_stored = false;

// The label requests the menu server got: {item, text id}.
std::vector<std::pair<std::uint16_t, std::uint16_t>> labels() {
  std::vector<std::pair<std::uint16_t, std::uint16_t>> out;
  for (const objects_test::Event& e : objects_test::events_copy())
    if (e.message == CL_RECV_MESSAGE && e.object_id == 23 && e.payload.size() >= 13 && e.payload[1] == 3)
      out.push_back({static_cast<std::uint16_t>(e.payload[2] << 8 | e.payload[3]),
                     static_cast<std::uint16_t>(e.payload[9] << 8 | e.payload[10])});
  return out;
}

int create_loader_server(std::uint8_t, std::uint8_t id, std::uint8_t resource) {
  g_server = LoaderServerDouble{};
  g_server.cl.head.cls = &ServerDouble_Class;
  return ComMgr_RegisterObject(&g_server.cl.head, id, resource);
}

class BrowserHandsetTest : public os_test::KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    world() = World{};
    world().renderer.head.cls = &Renderer_Class;
    world().decks["http://h/d.wml"] = compile_wml(
        "<card id=\"one\"><p>Hi<a href=\"#two\">Two</a></p>"
        "<do type=\"accept\"><go href=\"next.wml\" sendreferer=\"true\"/></do></card>"
        "<card id=\"two\"><p>Second</p></card>"
        "<card id=\"three\"><p>Third</p></card>");
    ComMgr_TimerReset();
    router_ = objects_test::TaskRouter::router();
    ComMgr_SetRouter(&router_);
    BrowserRendererQueries q;
    q.card_shown = [](Object* r) { return obj_cast<Renderer>(r)->cards > 0; };
    browser_set_renderer(&world().renderer.head, q);
    BrowserNeighbours n;
    n.note_show = [](std::uint8_t, const std::uint8_t* ref) { world().notes.push_back(text_ref_id(ref)); };
    g_options_stored = false;
    n.options_read = [](std::uint16_t* w) {
      *w = g_options;
      return g_options_stored;
    };
    n.options_write = [](std::uint16_t w) {
      g_options = w;
      g_options_stored = true;
      return true;
    };
    browser_neighbours_set(n);
    objects_test::clear_events();
    com_ui_creator_set("MenuServer", create_menu_server);
    com_ui_creator_set("WML_WaitNoteApp", create_wait_note);
    com_ui_creator_set("BrowserApp", browser_create);
    com_ui_creator_set("LoaderServer", create_loader_server);
    os_test::harness().scripts[COMMGR_UI_TASK] = [] {
      ComMgr_TimerInit(COMMGR_UI_KERNEL_TIMERS, COMMGR_UI_KERNEL_TIMER_COUNT);
      ComMgr_Init(&com_ui_registry());
      objects_test::host_loop();
    };
    table_[COMMGR_UI_TASK].ring = 40;
  }
  void TearDown() override {
    KernelTest::TearDown();
    com_ui_creator_set("BrowserApp", nullptr);
    com_ui_creator_set("LoaderServer", nullptr);
    com_ui_creator_set("MenuServer", nullptr);
    com_ui_creator_set("WML_WaitNoteApp", nullptr);
    com_ui_creator_set("Dialog", nullptr);
    browser_neighbours_set(BrowserNeighbours{});
    browser_set_renderer(nullptr, BrowserRendererQueries{});
    ComMgr_SetRouter(nullptr);
  }
  // Runs fn on the UI task, then lets the task's local message queue drain as its loop does.
  void ui(std::function<void()> fn) {
    run_in(COMMGR_UI_TASK, [fn] {
      fn();
      for (int i = 0; i < 100 && ComMgr_DeliverLocalMessages() != 0; ++i) {
      }
    });
  }
  Object* app() { return &browser_app()->cl.head; }
  std::uint16_t key_of(int code) {
    const auto& shown = world().renderer.shown;
    for (std::size_t i = 0; i < shown.size(); ++i)
      if (shown[i] == code) return static_cast<std::uint16_t>(i);
    ADD_FAILURE() << "no record " << code;
    return 0xFFFF;
  }
  ComMgrRouter router_;
};

TEST_F(BrowserHandsetTest, OpenUrlEntersTheFirstCardThenNavigates) {
  start({COMMGR_UI_TASK});
  ui([this] { Object_Send2(app(), BROWSER_OPEN_URL, obj_word(wide("http://h/d.wml")), 0); });
  ASSERT_EQ(world().loads.size(), 1u);
  EXPECT_EQ(world().loads[0].url, "http://h/d.wml");
  EXPECT_EQ(world().loads[0].method, HTTP_METHOD_GET);
  EXPECT_EQ(world().renderer.shown, (std::vector<int>{32, 1, 18, 1, 15, 15, 2}));
  // The wait note covers the whole display while the first page loads, and closes with it.
  EXPECT_EQ(wait_note_requests(), (std::vector<std::pair<std::uint32_t, ObjWord>>{
                                      {WAITNOTE_OPEN, BROWSER_WAIT_FULL_SCREEN}, {WAITNOTE_CLOSE, 0}}));

  ui([this] { Object_Send2(app(), BROWSER_ACTIVATE_ITEM, key_of(18), 0); });
  EXPECT_EQ(world().loads.size(), 1u);
  EXPECT_EQ(world().renderer.shown, (std::vector<int>{32, 1, 15}));

  // Back to the first card, then its go to another deck: one request with the referer.
  ui([] { ua_prev(&browser_app()->ua); });
  ASSERT_EQ(world().renderer.shown, (std::vector<int>{32, 1, 18, 1, 15, 15, 2}));
  ui([this] { Object_Send2(app(), BROWSER_ACTIVATE_ITEM, key_of(2), 0); });
  ASSERT_EQ(world().loads.size(), 2u);
  EXPECT_EQ(world().loads[1].url, "http://h/next.wml");
  const Bytes& h = world().loads[1].headers;
  ASSERT_FALSE(h.empty());
  EXPECT_EQ(h[0], 0xA4);
  EXPECT_NE(std::string(h.begin(), h.end()).find("http://h/d.wml"), std::string::npos);
  // The fixture has no such deck: a 404, one note, the card stays.
  EXPECT_EQ(world().notes, std::vector<std::uint16_t>{1788});
  EXPECT_EQ(world().renderer.shown, (std::vector<int>{32, 1, 18, 1, 15, 15, 2}));
}

TEST_F(BrowserHandsetTest, OptionMenuItemsSetTheWordAndTheirLabels) {
  start({COMMGR_UI_TASK});
  // A fresh store gets the default word and the menu its labels.
  EXPECT_EQ(g_options, BROWSER_OPTIONS_DEFAULT);
  EXPECT_EQ(labels(), (std::vector<std::pair<std::uint16_t, std::uint16_t>>{
                          {0x4D4, 1955}, {0x4D7, 1951}, {0x4DB, 1943}, {0x4DE, 1945}, {0x4E3, 1953}, {0x4D1, 1947}}));
  objects_test::clear_events();
  ui([] {
    std::uint8_t* m = ComMgr_AllocMessage(4);
    const std::uint8_t pick[] = {0, 0, 0x04, 0xDD};  // the off item of option 4
    std::memcpy(m, pick, sizeof pick);
    CLProxy sender = cl_proxy(&CLProxyAuto_Class, MENU_RESOURCE, 23, 0, 0);
    Object_Send(&browser_app()->menu.cl.head, CL_RECV_MESSAGE, obj_word(&sender), obj_word(m),
                ComMgr_MakeKey(MENU_RESOURCE, 0));
  });
  EXPECT_EQ(g_options, BROWSER_OPTIONS_DEFAULT & ~0x08);
  EXPECT_EQ(labels(), (std::vector<std::pair<std::uint16_t, std::uint16_t>>{{0x4DB, 1942}}));
  // Option 6's three states each leave their label; the third's "MISSING" goes by its own id.
  const std::pair<std::uint16_t, std::uint16_t> picks[] = {
      {0x4E1, BROWSER_TEXT_OPTION6_STATE2}, {0x4E0, 1944}, {0x4DF, 1945}};
  for (const auto& [item, label] : picks) {
    SCOPED_TRACE(item);
    objects_test::clear_events();
    ui([item = item] {
      std::uint8_t* m = ComMgr_AllocMessage(4);
      const std::uint8_t pick[] = {0, 0, static_cast<std::uint8_t>(item >> 8), static_cast<std::uint8_t>(item & 0xFF)};
      std::memcpy(m, pick, sizeof pick);
      CLProxy sender = cl_proxy(&CLProxyAuto_Class, MENU_RESOURCE, 23, 0, 0);
      Object_Send(&browser_app()->menu.cl.head, CL_RECV_MESSAGE, obj_word(&sender), obj_word(m),
                  ComMgr_MakeKey(MENU_RESOURCE, 0));
    });
    EXPECT_EQ(labels(), (std::vector<std::pair<std::uint16_t, std::uint16_t>>{{0x4DE, label}}));
  }
}

// A stored word in option 6's third state labels its item with the third state's text at start.
TEST_F(BrowserHandsetTest, StartLabelsTheThirdStateOfOptionSix) {
  g_options = 0x20;
  g_options_stored = true;
  start({COMMGR_UI_TASK});
  EXPECT_EQ(labels(), (std::vector<std::pair<std::uint16_t, std::uint16_t>>{
                          {0x4D4, 1954}, {0x4D7, 1950}, {0x4DB, 1942}, {0x4DE, BROWSER_TEXT_OPTION6_STATE2},
                          {0x4E3, 1952}, {0x4D1, 1946}}));
}

objects_test::Probe g_dialog = objects_test::make_probe();
int create_dialog(std::uint8_t, std::uint8_t id, std::uint8_t resource) {
  g_dialog = objects_test::make_probe();
  return ComMgr_RegisterObject(&g_dialog.cl.head, id, resource);
}

// The loader's "cache cleared" answer (a names the cleared URL, 0 for all) becomes the dialog's
// note with text 1718, owned by the menu bridge, whichever word the answer carries.
TEST_F(BrowserHandsetTest, CacheClearedShowsTheDialogsNote) {
  com_ui_creator_set("Dialog", create_dialog);
  start({COMMGR_UI_TASK});
  for (ObjWord a : {ObjWord{0}, obj_word(wide("http://h/d.wml"))}) {
    objects_test::clear_events();
    ui([a] { Object_Send(&browser_app()->menu.cl.head, LOADER_CACHE_DONE, a, 0, 0); });
    std::vector<objects_test::Event> notes;
    for (const objects_test::Event& e : objects_test::events_copy())
      if (e.object_id == DIALOG_OBJECT_ID) notes.push_back(e);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].message, DIALOG_NOTE);
    EXPECT_EQ(notes[0].a, obj_word(&browser_app()->menu.cl.head));
    const auto* record = word_ptr<DialogNoteRequest>(notes[0].b);
    EXPECT_EQ(text_ref_id(word_ptr<std::uint8_t>(record->text)), 1718);
    EXPECT_EQ(record->style, 3);
    if (a) os_mem_free(word_ptr<Ucs2Char>(a));
  }
  EXPECT_TRUE(world().notes.empty());
}

}  // namespace

namespace {

objects_test::Probe g_settings = objects_test::make_probe();
int create_settings(std::uint8_t, std::uint8_t id, std::uint8_t resource) {
  g_settings = objects_test::make_probe();
  return ComMgr_RegisterObject(&g_settings.cl.head, id, resource);
}

// The settings application's messages from the menu: {message, argument}.
std::vector<std::pair<std::uint32_t, ObjWord>> settings_messages() {
  std::vector<std::pair<std::uint32_t, ObjWord>> out;
  for (const objects_test::Event& e : objects_test::events_copy())
    if (e.object_id == 79) out.push_back({e.message, e.a});
  return out;
}

bool g_suppressed = false;
// The settings messages already sent at each clearing of the entry mode.
std::vector<std::size_t> g_entry_clears;

class BrowserMenuSettingsTest : public BrowserHandsetTest {
 protected:
  void SetUp() override {
    BrowserHandsetTest::SetUp();
    g_suppressed = false;
    BrowserNeighbours n = browser_neighbours();
    n.session_menu_suppressed = [] { return g_suppressed; };
    n.settings_entry_clear = [] { g_entry_clears.push_back(settings_messages().size()); };
    browser_neighbours_set(n);
    com_ui_creator_set("BrowserSett", create_settings);
    start({COMMGR_UI_TASK});
  }
  void TearDown() override {
    BrowserHandsetTest::TearDown();
    com_ui_creator_set("BrowserSett", nullptr);
  }
  void menu_says(std::initializer_list<std::uint8_t> bytes) {
    const std::vector<std::uint8_t> b(bytes);
    ui([b] {
      std::uint8_t* m = ComMgr_AllocMessage(static_cast<std::uint16_t>(b.size()));
      std::memcpy(m, b.data(), b.size());
      CLProxy sender = cl_proxy(&CLProxyAuto_Class, MENU_RESOURCE, 23, 0, 0);
      Object_Send(&browser_app()->menu.cl.head, CL_RECV_MESSAGE, obj_word(&sender), obj_word(m),
                  ComMgr_MakeKey(MENU_RESOURCE, b[1]));
    });
  }
};

// The settings application learns its browser at start-up; the menu's settings items open
// its pages, the options' label items only while the menu is in state 1.
TEST_F(BrowserMenuSettingsTest, SettingsItemsOpenTheirPages) {
  constexpr std::uint32_t kOpen = 0x5841;
  const auto at_start = settings_messages();
  ASSERT_EQ(at_start.size(), 1u);
  EXPECT_EQ(at_start[0], std::make_pair(std::uint32_t{0x5840}, obj_word(app())));
  struct Case {
    std::uint8_t kind, state;
    std::uint16_t item;
    std::vector<std::pair<std::uint32_t, ObjWord>> expected;
  };
  const Case cases[] = {
      {0, 0, 0x2DB, {{kOpen, 0}}},  {0, 1, 0x4D4, {{kOpen, 3}}}, {0, 1, 0x4D7, {{kOpen, 3}}},
      {1, 1, 0x4DE, {{kOpen, 4}}},  {2, 1, 0x4E3, {{kOpen, 5}}}, {0, 0, 0x4D4, {}},
      {2, 2, 0x4E3, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "item " << std::hex << c.item << " state " << int(c.state));
    const std::uint8_t kind = c.kind, state = c.state;
    ui([kind, state] { Object_Send2(&browser_app()->menu.cl.head, MENUIF_SET_MODE, kind, state); });
    objects_test::clear_events();
    menu_says({0, 0, static_cast<std::uint8_t>(c.item >> 8), static_cast<std::uint8_t>(c.item & 0xFF)});
    EXPECT_EQ(settings_messages(), c.expected);
  }
  // The left soft key's notice in state 1 closes the menu and opens the kind's page, unless
  // the browser session suppresses the menu's pages.
  ui([] { Object_Send2(&browser_app()->menu.cl.head, MENUIF_SET_MODE, 1, 1); });
  for (const bool suppressed : {false, true}) {
    SCOPED_TRACE(suppressed);
    g_suppressed = suppressed;
    objects_test::clear_events();
    menu_says({0, 2, 0, 0, 0, 19});
    using Opened = std::vector<std::pair<std::uint32_t, ObjWord>>;
    const Opened expected = suppressed ? Opened{} : Opened{{kOpen, 4}};
    EXPECT_EQ(settings_messages(), expected);
  }
}

// The phone menu's settings item clears the settings application's entry mode before it opens
// the main page; the options' items leave it.
TEST_F(BrowserMenuSettingsTest, SettingsItemClearsTheEntryModeFirst) {
  for (const std::uint16_t item : {0x2DB, 0x4D4}) {
    SCOPED_TRACE(item);
    ui([] { Object_Send2(&browser_app()->menu.cl.head, MENUIF_SET_MODE, 0, 1); });
    g_entry_clears.clear();
    objects_test::clear_events();
    menu_says({0, 0, static_cast<std::uint8_t>(item >> 8), static_cast<std::uint8_t>(item & 0xFF)});
    const auto opened = settings_messages();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(g_entry_clears, item == 0x2DB ? std::vector<std::size_t>{0} : std::vector<std::size_t>{});
  }
}

}  // namespace
