/*
 * Runs a user agent against a recording owner, a recording renderer and a stepped clock, and
 * checks navigation, history, timers, variables and form items. A test starts a URL, which leaves
 * a request with the owner, then plays the network itself by compiling WML text and handing it
 * back as the loaded deck. Outcomes are read from the record codes of the shown card, the owner's
 * requests and errors, and the agent's variables and current URL. Owner lists grow until cleared,
 * so a second start within a test needs the old requests gone first.
 */
#include "browser/ua/user_agent.h"

#include <gtest/gtest.h>

#include "browser/ua/card_entry.h"
#include "browser/ua/ua_test_support.h"
#include "platform/kernel/os_heap_test_env.h"

namespace {

using namespace ua_test;

constexpr char kPage[] = "http://h/d.wml";

// Element codes of the records.
constexpr int TEXT = 1, DO = 2, SELECT = 4, OPTION = 16, A = 18, P = 32, END = 15;

// The second link points at "#nine", an id no card here has, so one deck serves both the hit and
// the miss.
const char kThreeCards[] =
    "<card id=\"one\"><p>Hi<a href=\"#two\">Two</a><a href=\"#nine\">Nine</a></p></card>"
    "<card id=\"two\"><p>Second</p></card>"
    "<card id=\"three\"><p>Third</p></card>";
// Records in document order. P and A are each closed by an END while TEXT has none, so the last
// two ENDs close the second link and the paragraph.
const std::vector<int> kCardOne = {P, TEXT, A, TEXT, END, A, TEXT, END, END};
const std::vector<int> kCardTwo = {P, TEXT, END};

// GoogleTest builds a new fixture for each test, but loops over cases inside a test reuse the same
// agent and must start it again.
class UserAgentTest : public ::testing::Test {
 protected:
  // The clock slots are static, so those of an earlier test are emptied first. The renderer and
  // timer pointers are set before ua_init, which has to leave them in place for the later calls.
  void SetUp() override {
    SteppedClock::slots().clear();
    timer_if_set_clock(SteppedClock::clock());
    owner_.head.cls = &Owner_Class;
    renderer_.head.cls = &Renderer_Class;
    TimerIF_Init(&timer_, &owner_.head);
    ua_.renderer = &renderer_.head;
    ua_.timer = &timer_;
    ua_init(&ua_, &owner_.head);
  }
  // The agent is reset while the stepped clock is still installed. The clock hook is global and
  // would otherwise outlast the test.
  void TearDown() override {
    ua_reset(&ua_);
    timer_if_set_clock(nullptr);
  }
  // Starts the browser at url: the request goes out, the test then answers it.
  void start(const std::string& url) {
    // The widened string passes to the agent and must not be freed here. A failed ASSERT in a
    // helper leaves only the helper; the calling test goes on.
    ua_start(&ua_, wide(url));
    ASSERT_EQ(owner_.requests.size(), 1u);
    EXPECT_EQ(owner_.requests[0].url, url);
    owner_.requests.clear();
  }
  // The URL and the load result both pass to the agent, so neither is released here. Compiling
  // comes first, so that a mistake in the WML text shows up as an empty byte list and not as an
  // agent error.
  void deliver(const std::string& url, const std::string& wml) {
    const Bytes bytes = compile_wml(wml);
    ASSERT_FALSE(bytes.empty());
    ua_deck_arrived(&ua_, wide(url), load_result(bytes));
  }
  void open(const std::string& wml, const std::string& url = kPage) {
    start(url);
    deliver(url, wml);
  }
  // The key of the n-th shown record of that code.
  std::uint16_t key_of(int code, int nth = 0) {
    // A record's key is its index in the shown list. The count goes down only on a matching code:
    // for the second A of kCardOne, index 2 lowers nth from 1 to 0 and index 5 is returned.
    for (std::size_t i = 0; i < renderer_.shown.size(); ++i)
      if (renderer_.shown[i] == code && nth-- == 0) return static_cast<std::uint16_t>(i);
    ADD_FAILURE() << "no record " << code;
    return 0xFFFF;
  }
  void activate(int code, int nth = 0) { ua_activate_item(&ua_, key_of(code, nth), nullptr); }
  // An unset variable and an empty one both read as "". Only the name is freed; the value is just
  // read.
  std::string var(const char* name) {
    Ucs2Char* n = wide(name);
    const std::string v = narrow(wml_var_value(&ua_.vars, n));
    os_mem_free(n);
    return v;
  }
  // Both strings are freed straight after the call, so the agent has to work with its own copies.
  void set_var(const char* name, const char* value) {
    Ucs2Char* n = wide(name);
    Ucs2Char* v = wide(value);
    ua_var_set(&ua_, n, v);
    os_mem_free(n);
    os_mem_free(v);
  }
  std::string current_url() {
    Ucs2Char* u = ua_current_url(&ua_);
    const std::string s = narrow(u);
    os_mem_free(u);
    return s;
  }

  // The agent points at the three objects declared before it. Members are destroyed in reverse
  // order, so it goes first.
  Owner owner_{};
  Renderer renderer_{};
  TimerIF timer_{};
  UserAgent ua_{};
};

// A URL without a fragment enters the first card, and the current URL then stays without one too.
TEST_F(UserAgentTest, FirstCardOfADeckIsEnteredAsRecords) {
  open(kThreeCards);
  EXPECT_EQ(renderer_.shown, kCardOne);
  EXPECT_EQ(current_url(), kPage);
  EXPECT_TRUE(owner_.errors.empty());
}

TEST_F(UserAgentTest, FragmentLinksStayInTheDeck) {
  struct Case {
    int link;
    std::vector<int> shown;
    std::vector<int> errors;
    std::string url;
  };
  const Case cases[] = {
      {0, kCardTwo, {}, "http://h/d.wml#two"},
      {1, kCardOne, {WAE_NO_CARD}, kPage},  // a card that is not there: the shown card stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    owner_.clear();
    open(kThreeCards);
    activate(A, c.link);
    EXPECT_TRUE(owner_.requests.empty());
    EXPECT_EQ(renderer_.shown, c.shown);
    EXPECT_EQ(owner_.errors, c.errors);
    EXPECT_EQ(current_url(), c.url);
  }
}

// The message follows from what the request has to carry, not from the method alone: sending a
// referer makes the third case a BROWSER_POST although its method is GET.
TEST_F(UserAgentTest, GoRequestsCarryMethodPostfieldsAndFragment) {
  struct Case {
    const char* go;
    std::uint32_t message;
    std::string url;
    std::uint8_t method;
    std::string body;
  };
  const Case cases[] = {
      // A post to a card of the same deck still leaves it.
      {"<go href=\"#two\" method=\"post\"><postfield name=\"a\" value=\"1\"/></go>", BROWSER_POST,
       "http://h/d.wml#two", HTTP_METHOD_POST, "a=1"},
      // Without a method the fields go into the query, before the fragment.
      {"<go href=\"p#f\"><postfield name=\"a\" value=\"1\"/><postfield name=\"b\" value=\"x\"/></go>", BROWSER_GET,
       "http://h/p?a=1&b=x#f", 0, ""},
      {"<go href=\"other.wml\" sendreferer=\"true\"/>", BROWSER_POST, "http://h/other.wml", HTTP_METHOD_GET, ""},
      {"<go href=\"/top.wml\"/>", BROWSER_GET, "http://h/top.wml", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.go);
    // Each case leaves its request with the owner, and start() insists on exactly one, so the
    // lists are emptied before the deck is opened again.
    owner_.clear();
    open(std::string("<card id=\"one\"><do type=\"accept\">") + c.go + "</do><p>x</p></card><card id=\"two\"><p>y</p></card>");
    activate(DO);
    ASSERT_EQ(owner_.requests.size(), 1u);
    const Request& r = owner_.requests[0];
    EXPECT_EQ(r.id, c.message);
    EXPECT_EQ(r.url, c.url);
    // Method and body are compared for BROWSER_POST only; the 0 and "" in the BROWSER_GET rows are
    // fillers.
    if (c.message == BROWSER_POST) {
      EXPECT_EQ(r.method, c.method);
      EXPECT_EQ(std::string(r.body.begin(), r.body.end()), c.body);
    }
  }
}

TEST_F(UserAgentTest, RefererIsWrittenAsAWspHeader) {
  open("<card id=\"one\"><do type=\"accept\"><go href=\"x.wml\" sendreferer=\"true\"/></do><p>x</p></card>");
  activate(DO);
  ASSERT_EQ(owner_.requests.size(), 1u);
  const Bytes& h = owner_.requests[0].headers;
  // Referer (0xA4 with the high bit set by the code) followed by the page URL as text.
  const std::string text(h.begin(), h.end());
  // Must stop the test when it fails, because the next check reads the first byte.
  ASSERT_FALSE(h.empty());
  EXPECT_EQ(h[0], 0xA4);
  EXPECT_NE(text.find(kPage), std::string::npos);
}

// The link enters "loop", whose onenterforward leads back to itself. Following the link is not an
// event navigation; the 33rd event navigation exceeds UA_EVENT_LIMIT (32) and ends in an error.
TEST_F(UserAgentTest, OnEnterForwardLoopEndsAtTheThirtyThirdNavigation) {
  open("<card id=\"one\"><p><a href=\"#loop\">L</a></p></card>"
       "<card id=\"loop\" onenterforward=\"#loop\"><p>X</p></card>");
  // Counted before the link is followed, so that cards drawn during the loop would show. The
  // expected increase of one is the old card being put back.
  const int cards_before = renderer_.cards;
  activate(A);
  EXPECT_EQ(owner_.errors, std::vector<int>{WAE_BAD_CONTENT});
  EXPECT_TRUE(owner_.requests.empty());
  // Only the card shown before comes back.
  EXPECT_EQ(renderer_.cards, cards_before + 1);
  EXPECT_EQ(renderer_.shown, (std::vector<int>{P, A, TEXT, END, END}));
  EXPECT_EQ(current_url(), kPage);
}

TEST_F(UserAgentTest, ShortEventChainsAreNotLoops) {
  // Thirty-two event navigations in a row are allowed.
  std::string wml = "<card id=\"c0\"><p><a href=\"#c1\">go</a></p></card>";
  // Cards c1 to c31 each send on to the next and c32 does not. The link enters c1, then 31 event
  // navigations lead to c32, which stays within the limit.
  for (int i = 1; i <= 32; ++i)
    wml += "<card id=\"c" + std::to_string(i) + "\"" + (i < 32 ? " onenterforward=\"#c" + std::to_string(i + 1) + "\"" : "") +
           "><p>" + std::to_string(i) + "</p></card>";
  open(wml);
  activate(A);
  EXPECT_TRUE(owner_.errors.empty());
  EXPECT_EQ(current_url(), "http://h/d.wml#c32");
}

TEST_F(UserAgentTest, EventDrivenRequestsBeyondTheBudgetGoPastTheCache) {
  // Two decks whose cards send each other on at entry: every hop is a request.
  const char* kDecks[] = {"<card onenterforward=\"http://h/b.wml\"><p>a</p></card>",
                          "<card onenterforward=\"http://h/a.wml\"><p>b</p></card>"};
  start("http://h/a.wml");
  // Odd hops deliver a.wml, which asks for b.wml, and even hops the reverse. The requests are not
  // cleared in between, so their number equals the hop.
  for (int hop = 1; hop <= 33; ++hop) {
    deliver(hop % 2 ? "http://h/a.wml" : "http://h/b.wml", kDecks[hop % 2 ? 0 : 1]);
    ASSERT_EQ(owner_.requests.size(), static_cast<std::size_t>(hop));
  }
  // Only the 32nd request asks for a reload; the 33rd is an ordinary one again. Unlike a loop
  // inside one deck, this chain reports no error.
  for (int hop = 1; hop <= 33; ++hop)
    EXPECT_EQ(owner_.requests[static_cast<std::size_t>(hop - 1)].reload, hop == 32 ? 1u : 0u) << hop;
  EXPECT_TRUE(owner_.errors.empty());
}

// Three ways to reach a guarded deck: with no referring page, from the allowed host, and from
// another host. Only the second gets in.
TEST_F(UserAgentTest, AccessControlNeedsAReferringPage) {
  const char kGuarded[] = "<head><access domain=\"h\"/></head><card><p>in</p></card>";
  open(kGuarded);  // the first page: nothing refers to it
  EXPECT_EQ(owner_.errors, std::vector<int>{WAE_ACCESS_DENIED});
  EXPECT_EQ(renderer_.cards, 0);

  owner_.clear();
  open("<card><p><a href=\"g.wml\">g</a></p></card>");
  activate(A);
  ASSERT_EQ(owner_.requests.size(), 1u);
  deliver(owner_.requests[0].url, kGuarded);
  EXPECT_TRUE(owner_.errors.empty());
  EXPECT_EQ(current_url(), "http://h/g.wml");

  // The page on host "other" leads to a deck that admits only "k". The refusal keeps the referring
  // page as the current one.
  owner_.clear();
  open("<card><p><a href=\"http://k/g.wml\">g</a></p></card>", "http://other/d.wml");
  activate(A);
  ASSERT_EQ(owner_.requests.size(), 1u);
  deliver(owner_.requests[0].url, "<head><access domain=\"k\"/></head><card><p>in</p></card>");
  EXPECT_EQ(owner_.errors, std::vector<int>{WAE_ACCESS_DENIED});
  EXPECT_EQ(current_url(), "http://other/d.wml");
}

// Zero, negative, non-numeric and empty values are all treated as no timer: neither the timer
// object nor the clock holds anything afterwards.
TEST_F(UserAgentTest, BadTimerValuesMakeNoTimer) {
  for (const char* value : {"0", "-5", "abc", ""}) {
    SCOPED_TRACE(value);
    open(std::string("<card><timer value=\"") + value + "\"/><p>x</p></card>");
    EXPECT_FALSE(TimerIF_Exists(&timer_));
    EXPECT_TRUE(SteppedClock::slots().empty());
  }
}

TEST_F(UserAgentTest, NamedTimerRunsFromItsVariableThenSetsItToZero) {
  start(kPage);
  // Set between the request and the deck, because entering the card reads the variable. Its 20
  // tenths win over the 99 in the value attribute.
  set_var("t", "20");
  deliver(kPage, "<card id=\"one\" ontimer=\"#two\"><timer name=\"t\" value=\"99\"/><p>x</p></card>"
                 "<card id=\"two\"><p>Second</p></card>");
  ASSERT_TRUE(TimerIF_Exists(&timer_));
  // The renderer starts it once the card is on screen: 2 s are 83 ticks of 24 ms.
  ASSERT_TRUE(TimerIF_Start(&timer_));
  EXPECT_EQ(SteppedClock::slots()[timer_.id].ticks, 83);
  // One tick short of the end nothing has expired, and the variable still holds its starting
  // value: it is not counted down while the timer runs.
  EXPECT_TRUE(SteppedClock::step(82).empty());
  EXPECT_EQ(var("t"), "20");
  ASSERT_EQ(SteppedClock::step(1).size(), 1u);
  // The test reports the expiry itself, as the clock only tells which timers ran out. The variable
  // becomes "0" and the ontimer target is entered.
  ua_timer_expired(&ua_);
  EXPECT_EQ(var("t"), "0");
  EXPECT_EQ(renderer_.shown, kCardTwo);
}

// A prev do is shown even when there is no page before. Running it then gives an error and sends
// no request.
TEST_F(UserAgentTest, PrevOnTheFirstPageIsAnError) {
  open("<card><do type=\"prev\"><prev/></do><p>x</p></card>");
  activate(DO);
  EXPECT_EQ(owner_.errors, std::vector<int>{WAE_NO_CARD});
  EXPECT_TRUE(owner_.requests.empty());
}

TEST_F(UserAgentTest, PrevReturnsWithinTheDeckAndToAnotherDeck) {
  open(std::string(kThreeCards) + "");
  activate(A);  // to #two
  ua_prev(&ua_);
  EXPECT_EQ(renderer_.shown, kCardOne);
  EXPECT_EQ(current_url(), kPage);

  activate(A);
  ASSERT_EQ(current_url(), "http://h/d.wml#two");
  // Leaves the deck from "#two", so that going back needs a request. That request has to keep the
  // fragment, or the first card would be shown on return.
  ua_navigate(&ua_, wide("http://h/e.wml"), nullptr);
  ASSERT_EQ(owner_.requests.size(), 1u);
  deliver("http://h/e.wml", "<card><p>E</p></card>");
  EXPECT_EQ(current_url(), "http://h/e.wml");
  owner_.requests.clear();
  ua_prev(&ua_);
  ASSERT_EQ(owner_.requests.size(), 1u);
  EXPECT_EQ(owner_.requests[0].url, "http://h/d.wml#two");
  deliver(owner_.requests[0].url, kThreeCards);
  EXPECT_EQ(renderer_.shown, kCardTwo);
  EXPECT_EQ(current_url(), "http://h/d.wml#two");
}

TEST_F(UserAgentTest, RingKeepsTwelveAndSkipsARepeat) {
  start(kPage);
  // Thirteen different URLs go into twelve slots: number 12 overwrites number 0, and popping gives
  // 12 down to 1, then null.
  for (int i = 0; i <= 12; ++i) {
    Ucs2Char* u = wide("http://h/" + std::to_string(i));
    url_ring_push(&ua_, u);
    url_ring_push(&ua_, u);  // the newest again: nothing stored
    os_mem_free(u);
  }
  for (int i = 12; i >= 1; --i) {
    Ucs2Char* u = url_ring_pop(&ua_);
    EXPECT_EQ(narrow(u), "http://h/" + std::to_string(i));
    os_mem_free(u);
  }
  EXPECT_EQ(url_ring_pop(&ua_), nullptr);  // the first push was overwritten by the 13th
}

TEST_F(UserAgentTest, LongRingTextsAreDroppedWhenTheRingIsCopied) {
  start(kPage);
  for (std::size_t n : {std::size_t{538}, std::size_t{539}}) {
    SCOPED_TRACE(n);
    url_ring_clear(&ua_);
    Ucs2Char* u = wide("http://h/" + std::string(n - 9, 'x'));
    url_ring_push(&ua_, u);
    os_mem_free(u);
    ua_commit(&ua_);
    Ucs2Char* newest = url_ring_newest(&ua_, POOL_NONE);
    EXPECT_EQ(newest != nullptr, n == 538);
    os_mem_free(newest);
  }
}

TEST_F(UserAgentTest, FailedLoadsPutTheShownCardBack) {
  open(kThreeCards);
  activate(A);  // #two
  // Set before the navigation, so it belongs to the state that comes back when the load fails.
  set_var("kept", "1");
  ua_navigate(&ua_, wide("http://h/bad.wml"), nullptr);
  ASSERT_EQ(owner_.requests.size(), 1u);
  set_var("lost", "1");
  // Not a deck at all.
  ua_deck_arrived(&ua_, wide("http://h/bad.wml"), load_result(Bytes{1, 2, 3}));
  EXPECT_EQ(owner_.errors, std::vector<int>{WAE_BAD_CONTENT});
  EXPECT_EQ(renderer_.shown, kCardTwo);
  EXPECT_EQ(current_url(), "http://h/d.wml#two");
  EXPECT_EQ(var("kept"), "1");

  // An error status or another type is dropped without a word.
  owner_.errors.clear();
  const int cards = renderer_.cards;
  // The deck itself is well formed, so only the status or the type can cause the drop. The first
  // two pairs vary the status, the third keeps 0x20 and changes the type.
  for (auto [status, type] : {std::pair{0x60, 20}, std::pair{0x23, 20}, std::pair{0x20, 21}}) {
    ua_deck_arrived(&ua_, wide("http://h/x.wml"), load_result(compile_wml("<card><p>z</p></card>"),
                                                              static_cast<std::uint8_t>(status),
                                                              static_cast<std::uint16_t>(type)));
  }
  EXPECT_TRUE(owner_.errors.empty());
  EXPECT_EQ(renderer_.cards, cards);
}

// The space makes the URL invalid. It is refused before a request goes out, and the shown card
// stays.
TEST_F(UserAgentTest, InvalidUrlIsReportedAndFreed) {
  open(kThreeCards);
  ua_navigate(&ua_, wide("http://h/a b"), nullptr);
  EXPECT_EQ(owner_.errors, std::vector<int>{WAE_BAD_CONTENT});
  EXPECT_TRUE(owner_.requests.empty());
  EXPECT_EQ(renderer_.shown, kCardOne);
}

TEST_F(UserAgentTest, CardDoShadowsTheTemplateDoOfTheSameName) {
  open("<template><do type=\"accept\" name=\"ok\"><go href=\"#t\"/></do><do type=\"options\"><prev/></do>"
       "<do type=\"help\"><noop/></do></template>"
       "<card><do type=\"accept\" name=\"ok\"><go href=\"#m\"/></do><p>x</p></card>");
  // The card's do, its paragraph, then only the template's options do (the noop one is left out).
  EXPECT_EQ(renderer_.shown, (std::vector<int>{DO, P, TEXT, END, DO}));
  // A do has no END record, so the keys run DO 0, P 1, TEXT 2, END 3, DO 4. The do counts as the
  // prev do because of its prev task; its type is "options".
  EXPECT_EQ(ua_prev_do_key(&ua_), 4);
}

// The names differ, so neither do shadows the other. With two candidates no single one can stand
// for going back, and the key is -1, as when there is none.
TEST_F(UserAgentTest, TwoPrevDosMeanNoPrevDo) {
  open("<card><do type=\"prev\" name=\"a\"><prev/></do><do type=\"prev\" name=\"b\"><prev/></do><p>x</p></card>");
  EXPECT_EQ(ua_.prev_do, UA_PREV_DO_MANY);
  EXPECT_EQ(ua_prev_do_key(&ua_), -1);
}

// On the first card the noop anchor goes, and so does the prev anchor, as there is no page before.
// The go anchor alone remains.
TEST_F(UserAgentTest, AnchorsWithoutAUsableTaskAreLeftOut) {
  open("<card id=\"one\"><p><anchor>N<noop/></anchor><anchor>P<prev/></anchor><anchor>G<go href=\"#two\"/></anchor></p></card>"
       "<card id=\"two\"><p><anchor>P<prev/></anchor></p></card>");
  EXPECT_EQ(renderer_.shown, (std::vector<int>{P, A, TEXT, END, END}));
  activate(A);
  // Now there is a page before: the prev anchor shows.
  EXPECT_EQ(renderer_.shown, (std::vector<int>{P, A, TEXT, END, END}));
  // Both cards give the same record list, so only the URL proves that the second one was entered.
  EXPECT_EQ(current_url(), "http://h/d.wml#two");
}

// A printf format: the %s takes extra attributes of the select, so a literal percent sign in this
// text would have to be doubled.
const char kSelect[] =
    "<card id=\"one\"><p><select name=\"n\" iname=\"i\"%s><option value=\"a\">A</option>"
    "<option value=\"b\" onpick=\"#two\">B</option><option value=\"c\">C</option></select></p></card>"
    "<card id=\"two\"><p>Second</p></card>";

std::string select_deck(const char* extra) {
  // snprintf cuts off silently what does not fit, so a much longer deck needs a larger buffer.
  char buf[512];
  std::snprintf(buf, sizeof buf, kSelect, extra);
  return buf;
}

TEST_F(UserAgentTest, SelectsTakeTheirStateFromTheVariables) {
  struct Case {
    const char* extra;
    const char* var;
    const char* value;
    std::string want_n, want_i;
    std::vector<int> selected;  // of the three options
  };
  // Indexes count from 1. An index of 7 is out of range and falls back to the first option. In
  // "b;zz;b" the unknown value and the repeat drop out. "3;1;3;0" loses its repeat and the 0 but
  // keeps its order, giving "c;a".
  const Case cases[] = {
      {"", "i", "7", "a", "1", {1, 0, 0}},
      {" multiple=\"true\"", "n", "b;zz;b", "b", "2", {0, 1, 0}},
      {" multiple=\"true\"", "i", "3;1;3;0", "c;a", "3;1", {1, 0, 1}},
      {"", "n", "c", "c", "3", {0, 0, 1}},
      {"", "", "", "a", "1", {1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.extra) + c.var + "=" + c.value);
    // Starting again also drops the variables of the case before. The last row relies on this:
    // after n was "c" it expects the default "a".
    start(kPage);
    if (*c.var) set_var(c.var, c.value);
    deliver(kPage, select_deck(c.extra));
    EXPECT_EQ(var("n"), c.want_n);
    EXPECT_EQ(var("i"), c.want_i);
    std::vector<int> selected;
    for (std::size_t k = 0; k < renderer_.shown.size(); ++k)
      if (renderer_.shown[k] == OPTION) selected.push_back(renderer_.selected[k]);
    EXPECT_EQ(selected, c.selected);
  }
}

// The renderer's selection is not touched here; in a single select the reported key decides. Index
// and value are written back and survive the move to the onpick card.
TEST_F(UserAgentTest, PickingAnOptionWritesBackAndRunsItsOnpick) {
  open(select_deck(""));
  activate(OPTION, 1);
  EXPECT_EQ(var("i"), "2");
  EXPECT_EQ(var("n"), "b");
  EXPECT_EQ(renderer_.shown, kCardTwo);
}

TEST_F(UserAgentTest, PickingInAMultipleSelectJoinsTheSelected) {
  open(select_deck(" multiple=\"true\""));
  // The renderer toggles before it reports the pick.
  const std::uint16_t first = key_of(OPTION, 0), third = key_of(OPTION, 2);
  renderer_.selected[first] = 1;
  renderer_.selected[third] = 1;
  ua_activate_item(&ua_, third, nullptr);
  EXPECT_EQ(var("n"), "a;c");
  EXPECT_EQ(var("i"), "1;3");
  renderer_.selected[first] = renderer_.selected[third] = 0;
  ua_activate_item(&ua_, first, nullptr);
  EXPECT_EQ(var("n"), "");
  EXPECT_EQ(var("i"), "");
}

// The refresh applies the setvar and draws the same card once more from the loaded deck, hence one
// more card and no request.
TEST_F(UserAgentTest, SetvarAndRefreshRebuildTheCardWithTheNewValue) {
  open("<card><do type=\"accept\"><refresh><setvar name=\"v\" value=\"7\"/></refresh></do><p>$(v)</p></card>");
  const int cards = renderer_.cards;
  activate(DO);
  EXPECT_EQ(var("v"), "7");
  EXPECT_EQ(renderer_.cards, cards + 1);
  EXPECT_TRUE(owner_.requests.empty());
}

// The value attribute fills the variable when the card is entered, and typed text then replaces
// it. The value returned for the item belongs to the caller, who frees it.
TEST_F(UserAgentTest, InputsKeepTheirVariable) {
  open("<card><p><input name=\"q\" value=\"start\"/></p></card>");
  EXPECT_EQ(var("q"), "start");
  Ucs2Char* t = wide("typed");
  ua_activate_item(&ua_, key_of(3), t);
  os_mem_free(t);
  EXPECT_EQ(var("q"), "typed");
  Ucs2Char* v = ua_input_value(&ua_, key_of(3));
  EXPECT_EQ(narrow(v), "typed");
  os_mem_free(v);
}

// Two history entries and a variable exist before the new deck arrives. Its newcontext card drops
// them, so no previous URL is left.
TEST_F(UserAgentTest, NewcontextClearsHistoryAndVariables) {
  open(kThreeCards);
  set_var("x", "1");
  activate(A);
  ua_navigate(&ua_, wide("http://h/n.wml"), nullptr);
  deliver("http://h/n.wml", "<card newcontext=\"true\"><p>N</p></card>");
  EXPECT_EQ(var("x"), "");
  Ucs2Char* prev = ua_previous_url(&ua_);
  EXPECT_EQ(prev, nullptr);
  os_mem_free(prev);
}

}  // namespace
