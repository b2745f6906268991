/*
 * Drives BrowserApp by its messages, with the real user agent and URL loader between doubles for
 * the loader server, the renderer and the neighbours. A page opened by open_url turns up as a Load
 * in the server double; answer() sends a reply back for it, and the result shows in the renderer
 * double or in notes(). content() takes a shortcut and starts at the dispatch by type. The lists
 * of notes, certificates and handed-over content are static because the neighbour callbacks are
 * plain functions, so SetUp empties them for each test.
 */
#include "browser/app/browser_app.h"

#include <gtest/gtest.h>

#include "browser/app/browser_messages.h"
#include "browser/app/browser_neighbours.h"
#include "browser/app/error_texts.h"
#include "browser/deck/wbxml_reader.h"
#include "browser/ua/ua_test_support.h"
#include "platform/kernel/os_heap_test_env.h"
#include "platform/objects/com_mgr.h"
#include "platform/objects/com_timer.h"

namespace {

using namespace ua_test;

// The loader server double: keeps what each start message asked for.
struct Load {
  std::uint8_t request;
  // The first word of the message, which answer() must send back to match its reply to this load.
  // In a start message it is also the URL pointer.
  std::uintptr_t key;
  std::string url;
  std::uint8_t method = 0;
  Bytes headers;
  std::uint32_t no_cache = 0;
};
struct LoaderServer {
  Object head;
  std::vector<Load> loads;
};
// Records requests and ignores other messages. The second word is read as an HttpRequest only for
// a start message. Everything needed is copied into the Load, as the message is freed before
// returning.
ObjWord server_handler(Object* self, std::uint32_t id, ObjWord, ObjWord b, ObjWord) {
  if (id != CL_SEND_REQ) return 0;
  auto* m = word_ptr<std::uint8_t>(b);
  Load l{m[1], loader_msg_word(m, LOADER_MSG_WORD1), "", 0, {}, 0};
  if (m[1] == LOADER_REQ_START) {
    l.url = narrow(word_ptr<Ucs2Char>(l.key));
    auto* r = word_ptr<HttpRequest>(loader_msg_word(m, LOADER_MSG_WORD2));
    l.method = r->method;
    l.no_cache = r->no_cache;
    if (r->headers) l.headers.assign(r->headers, r->headers + r->header_length);
  }
  obj_cast<LoaderServer>(self)->loads.push_back(l);
  ComMgr_FreeMessage(m);
  return 0;
}
constexpr MessageMapEntry kServerMap[] = {{OBJ_CATCH_ALL, server_handler}, {0, nullptr}};
const ClassDescriptor LoaderServer_Class = {&LoaderServer_Class, &Object_Class, kServerMap, 1, sizeof(LoaderServer),
                                            "LoaderServerDouble"};

// Every note shown: its text id, or the inline text.
std::vector<std::string>& notes() {
  static std::vector<std::string> n;
  return n;
}
std::vector<std::uint16_t>& certificates() {
  static std::vector<std::uint16_t> c;
  return c;
}
std::vector<std::pair<std::uint32_t, std::string>>& handed() {
  static std::vector<std::pair<std::uint32_t, std::string>> h;
  return h;
}
std::uint16_t& options_record() {
  static std::uint16_t w = 0;
  return w;
}
// Whether an options record exists: false until a test or options_write sets it.
bool& options_present() {
  static bool p = false;
  return p;
}

void note_double(std::uint8_t, const std::uint8_t* ref) {
  // A nonzero id names a stored text. Otherwise the text is inline from byte 2, two bytes a
  // character with the low byte first, up to a zero pair; keeping the low byte is enough for
  // ASCII.
  if (const std::uint16_t id = text_ref_id(ref)) {
    notes().push_back(std::to_string(id));
    return;
  }
  std::string s;
  for (const std::uint8_t* p = ref + 2; p[0] | p[1]; p += 2) s.push_back(static_cast<char>(p[0]));
  notes().push_back(s);
}

Renderer* g_renderer_double = nullptr;

class BrowserAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    notes().clear();
    certificates().clear();
    handed().clear();
    options_present() = false;
    BrowserNeighbours n;
    n.note_show = note_double;
    // The callback owns the data it is given, so the double frees it; the download double below
    // does the same with its URL and data.
    n.certificate_show = [](std::uint8_t* data, std::uint16_t length) {
      certificates().push_back(length);
      os_mem_free(data);
    };
    n.download_content_handler = [](Ucs2Char* url, std::uint32_t type, std::uint8_t* data, std::uint16_t) {
      handed().push_back({type, narrow(url)});
      os_mem_free(url);
      os_mem_free(data);
    };
    // Writes the value even when it reports that no record exists, so the code under test has to
    // go by the result and not by w.
    n.options_read = [](std::uint16_t* w) {
      *w = options_record();
      return options_present();
    };
    n.options_write = [](std::uint16_t w) {
      options_record() = w;
      options_present() = true;
      return true;
    };
    browser_neighbours_set(n);
    renderer_.head.cls = &Renderer_Class;
    g_renderer_double = &renderer_;
    server_.head.cls = &LoaderServer_Class;
    // image_pending stays unset, so a GIF or WBMP that arrives without an error status or a
    // matching suffix counts as a download.
    BrowserRendererQueries q;
    q.card_shown = [](Object* r) { return obj_cast<Renderer>(r)->cards > 0; };
    browser_app_construct(&app_, &renderer_.head, q);
    Object_Send0(app(), OBJ_INIT);
    // Must follow OBJ_INIT, because on_init constructs the loader and the server double is put
    // into the constructed object.
    app_.loader.server = &server_.head;
    SteppedClock::slots().clear();
    timer_if_set_clock(SteppedClock::clock());
  }
  void TearDown() override {
    // Disposed first, while the neighbours and the stepped clock that the app was run with are
    // still in place.
    Object_Send0(app(), OBJ_DISPOSE);
    browser_neighbours_set(BrowserNeighbours{});
    timer_if_set_clock(nullptr);
  }
  Object* app() { return &app_.cl.head; }
  void open_url(const std::string& url) { Object_Send2(app(), BROWSER_OPEN_URL, obj_word(wide(url)), 0); }
  // The server's answer to load i, delivered as the message network does.
  void answer(std::size_t i, const Bytes& body, std::uint16_t type = 20, std::uint8_t status = 0x20) {
    auto* reply = static_cast<HttpReply*>(os_mem_alloc(sizeof(HttpReply)));
    // An empty body still gets one byte, so the reply carries a real block and not a null pointer.
    auto* data = static_cast<std::uint8_t*>(os_mem_alloc(body.empty() ? 1 : body.size()));
    if (!body.empty()) std::memcpy(data, body.data(), body.size());
    *reply = HttpReply{nullptr, data, nullptr, 0, static_cast<std::uint16_t>(body.size()), type, 106, status};
    std::uint8_t* m = ComMgr_AllocMessage(LOADER_MSG_ANSWER_SIZE);
    std::memset(m, 0, LOADER_MSG_ANSWER_SIZE);
    m[1] = LOADER_ANS_RESULT;
    loader_msg_put_word(m, LOADER_MSG_WORD1, server_.loads.at(i).key);
    loader_msg_put_word(m, LOADER_MSG_WORD2, obj_word(reply));
    CLProxy sender = cl_proxy(&CLProxyAuto_Class, LOADER_RESOURCE, 85, 0, 0);
    // The resource in the high byte of the key makes on_recv_message pass this to the URL loader.
    // The app frees the message there.
    Object_Send(app(), CL_RECV_MESSAGE, obj_word(&sender), obj_word(m), ComMgr_MakeKey(LOADER_RESOURCE, LOADER_ANS_RESULT));
  }
  // Hands a result straight to the dispatch, as the loader would after a load of url.
  void content(const std::string& url, const Bytes& body, std::uint16_t type, std::uint8_t status = 0x20) {
    // Both the wide URL and the result belong to the dispatch after this call.
    Object_Send2(app(), LOADER_CONTENT, obj_word(wide(url)), obj_word(load_result(body, status, type)));
  }
  // An item's key is its position among the shown records. With {32, 1, 18, 1, 15, 15, 2}, code 18
  // gives key 2 and code 2 gives key 6. nth counts down on matches only, so 1 finds the second
  // record with that code.
  std::uint16_t key_of(int code, int nth = 0) {
    for (std::size_t i = 0; i < renderer_.shown.size(); ++i)
      if (renderer_.shown[i] == code && nth-- == 0) return static_cast<std::uint16_t>(i);
    ADD_FAILURE() << "no record " << code;
    return 0xFFFF;
  }
  // A first page, shown.
  void show_first_page() {
    const int cards = renderer_.cards;
    open_url("http://h/d.wml");
    // Expects exactly one load, so a test that has already loaded something must clear the list
    // before calling this.
    ASSERT_EQ(server_.loads.size(), 1u);
    answer(0, compile_wml(kDeck));
    ASSERT_EQ(renderer_.cards, cards + 1);
  }
  // The index of the newest start request. Aborts are recorded in the same list and have to be
  // stepped over.
  std::size_t last_start() {
    std::size_t i = server_.loads.size();
    while (i > 0 && server_.loads[i - 1].request != LOADER_REQ_START) --i;
    EXPECT_GT(i, 0u);
    return i - 1;
  }

  // Card one offers both kinds of navigation: a link to a card in the same deck, which needs no
  // request, and an accept action to a relative URL that sends the referer.
  static constexpr char kDeck[] =
      "<card id=\"one\"><p>Hi<a href=\"#two\">Two</a></p>"
      "<do type=\"accept\"><go href=\"next.wml\" sendreferer=\"true\"/></do></card>"
      "<card id=\"two\"><p>Second</p></card>"
      "<card id=\"three\"><p>Third</p></card>";

  BrowserApp app_{};
  Renderer renderer_{};
  LoaderServer server_{};
};

TEST_F(BrowserAppTest, OpenUrlShowsTheFirstCardAndNavigatesWithoutAndWithRequests) {
  show_first_page();
  EXPECT_EQ(server_.loads[0].url, "http://h/d.wml");
  EXPECT_EQ(server_.loads[0].method, HTTP_METHOD_GET);
  EXPECT_EQ(renderer_.shown, (std::vector<int>{32, 1, 18, 1, 15, 15, 2}));

  Object_Send2(app(), BROWSER_ACTIVATE_ITEM, key_of(18), 0);
  EXPECT_EQ(server_.loads.size(), 1u);  // the second card is in the deck
  EXPECT_EQ(renderer_.shown, (std::vector<int>{32, 1, 15}));

  // Ends the browser so that the second half starts from a first page again; the load list is
  // emptied for the count in show_first_page.
  Object_Send0(app(), BROWSER_TERMINATE);
  server_.loads.clear();
  show_first_page();
  Object_Send2(app(), BROWSER_ACTIVATE_ITEM, key_of(2), 0);
  ASSERT_EQ(server_.loads.size(), 2u);
  EXPECT_EQ(server_.loads[1].url, "http://h/next.wml");
  const Bytes& h = server_.loads[1].headers;
  ASSERT_FALSE(h.empty());
  EXPECT_EQ(h[0], 0xA4);  // the referer
  EXPECT_NE(std::string(h.begin(), h.end()).find("http://h/d.wml"), std::string::npos);
  EXPECT_TRUE(notes().empty());
}

TEST_F(BrowserAppTest, DeckSizeLimit) {
  // A deck padded to an exact size with a text of the right length.
  auto deck_of = [](std::size_t size) {
    // The base deck already holds one x, and each further one adds a byte. If the base were 10
    // bytes, 5600 would take 5591 letters. The assertions below check that the sizes come out
    // exactly.
    const std::size_t base = compile_wml("<card><p>x</p></card>").size();
    return compile_wml("<card><p>" + std::string(size - base + 1, 'x') + "</p></card>");
  };
  const Bytes at_limit = deck_of(5600), over = deck_of(5601);
  ASSERT_EQ(at_limit.size(), 5600u);
  ASSERT_EQ(over.size(), 5601u);
  open_url("http://h/d.wml");
  // No card is shown yet, so the refusal also closes the browser and an abort is recorded after
  // the start. That is why the second answer looks for last_start().
  answer(0, over);
  EXPECT_EQ(notes(), std::vector<std::string>{"1790"});
  notes().clear();
  open_url("http://h/d.wml");
  // Exactly 5600 bytes is still accepted.
  answer(last_start(), at_limit);
  EXPECT_TRUE(notes().empty());
  EXPECT_EQ(renderer_.cards, 1);
}

TEST_F(BrowserAppTest, HttpErrorsOfImagesGoToTheRendererOthersToANote) {
  show_first_page();
  // An error status with an image path: the renderer is told and no note appears. The same status
  // on a path that is no image gives the note below.
  content("http://h/pic.gif", {}, 29, 0x44);
  EXPECT_EQ(renderer_.images, std::vector<std::string>{"http://h/pic.gif"});
  EXPECT_TRUE(notes().empty());
  content("http://h/x.wmlc", {}, 20, 0x44);
  EXPECT_EQ(notes(), std::vector<std::string>{"1788"});
  EXPECT_EQ(renderer_.stops, 1);  // a card is shown: it stays
}

TEST_F(BrowserAppTest, ImageTypeComesFromThePathSuffixAlone) {
  show_first_page();
  struct Case {
    const char* url;
    bool image;
  };
  // The suffix is matched without regard to case, with the query and fragment left out. In
  // "a.wml?f=.jpg" the suffix lies in the query, and in "a.jpg.wml" it is not at the end, so
  // neither is an image.
  const Case cases[] = {
      {"http://h/a.JPG?x=1", true},        {"http://h/a.jpeg#f", true},
      {"http://h/a.wml?f=.jpg", false},    {"http://h/a.jpg.wml", false},
      {"http://h/photo.jpg", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    renderer_.images.clear();
    notes().clear();
    // The body is a valid deck declared as type 20, so a wrong guess shows either way: an image
    // must reach the renderer despite the type, and the others must open as decks without a note.
    content(c.url, compile_wml("<card><p>x</p></card>"), 20);
    EXPECT_EQ(renderer_.images.size(), c.image ? 1u : 0u);
    EXPECT_TRUE(notes().empty());
  }
}

TEST_F(BrowserAppTest, ContentByType) {
  show_first_page();
  content("http://h/ca.crt", Bytes(7, 1), 24);
  EXPECT_EQ(certificates(), std::vector<std::uint16_t>{7});
  // 268 has a row in the handler table and goes to the download double, while 0x4A below has none
  // and ends in the bad-content note.
  content("http://h/ring", Bytes(3, 1), 268);
  ASSERT_EQ(handed().size(), 1u);
  EXPECT_EQ(handed()[0].first, 268u);
  content("http://h/odd", Bytes(3, 1), 0x4A);
  EXPECT_EQ(notes(), std::vector<std::string>{"1805"});
  // A deck that does not open.
  notes().clear();
  // Three bytes pass the size limit, so this note comes after the deck has gone to the user agent,
  // not from the lookup by type.
  content("http://h/bad.wmlc", Bytes{1, 2, 3}, 20);
  EXPECT_EQ(notes(), std::vector<std::string>{"1805"});
}

struct ScriptRun {
  std::string unit, referring;
  std::uint32_t length;
};
std::vector<ScriptRun>& script_runs() {
  static std::vector<ScriptRun> r;
  return r;
}
// Stands in for the script bridge and takes over what it is sent: the unit URL, the reader, the
// reader's data and the referring URL. The strings and the length are copied before the blocks are
// freed.
ObjWord script_handler(Object*, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  if (id != SCRIPTHANDLER_RUN) return 0;
  auto* reader = word_ptr<WbxmlReader>(b);
  script_runs().push_back({narrow(word_ptr<Ucs2Char>(a)), narrow(word_ptr<Ucs2Char>(c)), reader->length});
  os_mem_free(const_cast<std::uint8_t*>(reader->data));
  os_mem_free(reader);
  os_mem_free(word_ptr<void>(a));
  os_mem_free(word_ptr<void>(c));
  return 0;
}
constexpr MessageMapEntry kScriptMap[] = {{OBJ_CATCH_ALL, script_handler}, {0, nullptr}};
const ClassDescriptor Script_Class = {&Script_Class, &Object_Class, kScriptMap, 1, sizeof(Object), "ScriptHandlerDouble"};

TEST_F(BrowserAppTest, CompiledScriptsGoToTheScriptBridgeWithTheCardUrl) {
  show_first_page();
  Object script{&Script_Class};
  script_runs().clear();
  // The same content is sent twice, before and after a bridge is installed, to show that the
  // bridge alone decides between the note and a run.
  content("http://h/s.wmlsc#f", Bytes(9, 0), 21);
  EXPECT_EQ(notes(), std::vector<std::string>{"1805"});  // no bridge yet: no handler
  notes().clear();
  app_.script_handler = &script;
  content("http://h/s.wmlsc#f", Bytes(9, 0), 21);
  ASSERT_EQ(script_runs().size(), 1u);
  EXPECT_EQ(script_runs()[0].unit, "http://h/s.wmlsc#f");
  // The page URL has no fragment, so the id of the shown card is added. The script's own URL above
  // keeps the fragment it came with.
  EXPECT_EQ(script_runs()[0].referring, "http://h/d.wml#one");
  EXPECT_EQ(script_runs()[0].length, 9u);
  EXPECT_TRUE(notes().empty());
  // script is a local object and is gone before TearDown disposes the app, so the pointer must not
  // outlive it.
  app_.script_handler = nullptr;
}

TEST_F(BrowserAppTest, OptionsWord) {
  options_record() = BROWSER_OPTIONS_DEFAULT;
  options_present() = true;
  // The default 95 is 0x5F, whose two-bit field at 0x30 holds 0x10. Query 2 is a setting index,
  // not a query, and gives -1.
  EXPECT_EQ(Object_Send1(app(), BROWSER_GET_OPTION, 7), 0x10u);
  EXPECT_EQ(static_cast<std::intptr_t>(Object_Send1(app(), BROWSER_GET_OPTION, 2)), -1);
  // Takes the word from 0x5F to 0x6F; clearing option 0 then removes 0x02 and leaves 0x6D, the sum
  // expected at the end.
  Object_Send2(app(), BROWSER_SET_OPTION, 6, 2);
  EXPECT_EQ(Object_Send1(app(), BROWSER_GET_OPTION, 7), 0x20u);
  Object_Send2(app(), BROWSER_SET_OPTION, 0, 0);
  EXPECT_EQ(Object_Send1(app(), BROWSER_GET_OPTION, 1), 0u);
  Object_Send2(app(), BROWSER_SET_OPTION, 6, 9);  // no such state: unchanged
  EXPECT_EQ(options_record(), 0x20 | 0x40 | 0x08 | 0x04 | 0x01);
}

TEST_F(BrowserAppTest, HeldRequestsWaitOneAtATime) {
  show_first_page();
  Object_Send0(app(), BROWSER_HOLD_REQUESTS);
  Object_Send(app(), BROWSER_GET, obj_word(wide("http://h/first")), 0, 0);
  // The first request already waits, so this one is dropped; only "first" is sent on resuming.
  Object_Send(app(), BROWSER_GET, obj_word(wide("http://h/second")), 0, 0);
  EXPECT_EQ(server_.loads.size(), 1u);
  Object_Send0(app(), BROWSER_RESUME_REQUESTS);
  ASSERT_EQ(server_.loads.size(), 2u);
  EXPECT_EQ(server_.loads[1].url, "http://h/first");
  Object_Send0(app(), BROWSER_RESUME_REQUESTS);  // nothing held any more
  EXPECT_EQ(server_.loads.size(), 2u);
}

TEST_F(BrowserAppTest, EveryLoadFailureEndsInOneNote) {
  struct Case {
    std::uintptr_t url;  // 0 or 1 (a URL is given)
    ObjWord code, cls;
    std::string note;
  };
  // The first two rows have a URL and read the code as an abort reason, with the class ignored.
  // The others have none and look up the class and code together; unknown values are spelled out
  // in hex.
  const Case cases[] = {
      {1, 0xE1, 0, "1785"},
      {1, 0x77, 0, "Unknown abort (x77)"},
      {0, 0x07, 0x55, "1907"},
      {0, 0x03, 0x83, "1113"},
      {0, 0x05, 0x99, "Unknown Error Ind (x99, x05)"},
  };
  // With a card on screen each failure shows its note without closing the browser, so the cases
  // can follow one another.
  show_first_page();
  for (const Case& c : cases) {
    notes().clear();
    // A new URL is made for each case because the handler frees it.
    Object_Send(app(), LOADER_FAILED, c.url ? obj_word(wide("http://h/x")) : 0, c.code, c.cls);
    EXPECT_EQ(notes(), std::vector<std::string>{c.note});
  }
}

TEST_F(BrowserAppTest, NoCardShownClosesTheBrowserBeforeTheNote) {
  open_url("http://h/d.wml");
  answer(0, {}, 20, 0x44);
  EXPECT_EQ(notes(), std::vector<std::string>{"1788"});
  ASSERT_EQ(server_.loads.size(), 2u);
  // Closing the browser aborts the loader, which the server sees as a second request.
  EXPECT_EQ(server_.loads[1].request, LOADER_REQ_ABORT);
}

TEST_F(BrowserAppTest, ReloadAsksPastTheCacheAndKeepsTheHistory) {
  show_first_page();
  Object_Send0(app(), BROWSER_RELOAD);
  ASSERT_EQ(server_.loads.size(), 2u);
  EXPECT_EQ(server_.loads[1].url, "http://h/d.wml");
  EXPECT_EQ(server_.loads[1].no_cache, 1u);
  answer(1, compile_wml(kDeck));
  EXPECT_EQ(renderer_.cards, 2);
  // The 0 only asks whether there is a page to go back to. The answer 0 shows that the reload
  // added no second entry to the history.
  EXPECT_EQ(Object_Send1(app(), BROWSER_HISTORY_BACK, 0), 0u);  // still one page
}

// A page opened fresh (an update check's descriptor) is asked for past the cache, as the first
// page and as a later one; a plain open and the links followed after a fresh one are not.
TEST_F(BrowserAppTest, AFreshOpenAsksPastTheCacheAndOnlyForThatPage) {
  struct Case {
    const char* url;
    ObjWord third;
    std::uint32_t no_cache;
  };
  const Case cases[] = {{"http://h/d.wml", BROWSER_OPEN_FRESH, 1},
                        {"http://h/again.jad", BROWSER_OPEN_FRESH, 1},
                        {"http://h/plain.wml", 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const std::size_t before = server_.loads.size();
    Object_Send(app(), BROWSER_OPEN_URL, obj_word(wide(c.url)), 0, c.third);
    ASSERT_GT(server_.loads.size(), before);
    // Opening a page while another is still loading may record other requests too, so the newest
    // start is looked up instead of the last entry.
    const Load& l = server_.loads[last_start()];
    ASSERT_EQ(l.url, c.url);
    EXPECT_EQ(l.no_cache, c.no_cache);
    // Only the first case is answered, which puts a card on screen whose link can be followed. The
    // later cases then open pages in a browser that has already started.
    if (before == 0) {
      answer(0, compile_wml(kDeck));
      ASSERT_EQ(renderer_.cards, 1);
      // The card's link after the fresh page goes through the cache again.
      Object_Send2(app(), BROWSER_ACTIVATE_ITEM, key_of(2), 0);
      ASSERT_EQ(server_.loads.size(), 2u);
      EXPECT_EQ(server_.loads.back().url, "http://h/next.wml");
      EXPECT_EQ(server_.loads.back().no_cache, 0u);
    }
  }
}

TEST_F(BrowserAppTest, CardTimerRunsWhileTheCardIsShown) {
  open_url("http://h/t.wml");
  answer(0, compile_wml("<card id=\"a\" ontimer=\"#b\"><timer value=\"10\"/><p>A</p></card><card id=\"b\"><p>B</p></card>"));
  ASSERT_TRUE(TimerIF_Exists(&app_.timer));
  const std::uint16_t id = app_.timer.id;
  Object_Send0(app(), BROWSER_TIMER_RESUME);  // the renderer shows the card
  // WML timers count tenths of a second: 10 is 1000 ms, which at 24 ms a tick makes 41 whole
  // ticks.
  EXPECT_EQ(SteppedClock::slots()[id].ticks, 41);
  SteppedClock::step(20);
  Object_Send0(app(), BROWSER_TIMER_PAUSE);
  EXPECT_EQ(TimerIF_Remaining(&app_.timer), 5);  // 21 ticks of 24 ms
  Object_Send0(app(), BROWSER_TIMER_RESUME);
  // The pause left 21 ticks, or 504 ms, kept as 5 tenths. Starting again from 500 ms gives 20
  // whole ticks, so stepping 20 more runs the timer out.
  EXPECT_EQ(SteppedClock::slots()[id].ticks, 20);
  ASSERT_EQ(SteppedClock::step(20).size(), 1u);
  // The stepped clock only reports the expiry; the message that moves on to card b is sent by
  // hand.
  Object_Send2(app(), TIMER_EXPIRED, id, 1);
  EXPECT_EQ(renderer_.shown, (std::vector<int>{32, 1, 15}));
  EXPECT_FALSE(TimerIF_Exists(&app_.timer));
}

TEST_F(BrowserAppTest, ErrorTextLookups) {
  // One result at a time: each lookup reuses the same buffer.
  EXPECT_EQ(text_ref_id(wae_error_text(0)), 1791);
  EXPECT_EQ(text_ref_id(wae_error_text(3)), 1790);
  EXPECT_EQ(text_ref_id(http_status_text(0x4E)), 1782);
  EXPECT_EQ(text_ref_id(http_status_text(0x70)), 1806);
  EXPECT_EQ(text_ref_id(abort_reason_text(0)), 1785);
  EXPECT_EQ(text_ref_id(error_ind_text(0x40, 0x4A)), 1796);
  // Codes without a stored text come back as inline text with the code in hex, which note_double
  // turns into a plain string.
  note_double(0, wae_error_text(9));
  EXPECT_EQ(notes().back(), "Unknown WAE error (x09)");
  note_double(0, http_status_text(0x99));
  EXPECT_EQ(notes().back(), "Unknown HTTP error (x99)");
}

}  // namespace
