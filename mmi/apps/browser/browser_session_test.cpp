// The browser session with the browser's objects caught by doubles: what reaches the object
// world of the keys, the leave rule, input requests edited in the handset's editor and their
// answers, the installer's question with a downloaded suite name, the call indicator and the
// next address of a content descriptor, and the screen the MMI gets back.
#include "browser/bookmarks/bookmark_exchange.h"
#include "browser/bookmarks/bookmarks_app.h"
#include "browser/settings/setting_sender.h"
#include "mmi/apps/browser/browser_session.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "browser/app/browser_messages.h"
#include "browser/app/menu_if.h"
#include "host/services/phone_heap.h"
#include "java/download/content_download.h"
#include "java/ota/ota_install.h"
#include "mmi/apps/browser/browser_launcher.h"
#include "mmi/apps/idle_screen.h"
#include "mmi/framework/gfx/gfx_screen.h"
#include "mmi/framework/input/query_editor.h"
#include "mmi/framework/input/text_editor.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_manager.h"
#include "objui/services/dialog.h"
#include "objui/services/indicator.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/ucs2_test_text.h"
#include "platform/objects/com_mgr.h"
#include "platform/objects/message_parser.h"

namespace {

using ucs2_test::narrow;
using ucs2_test::wide;

constexpr std::uint8_t kBrowserId = 70;

struct Sent {
  std::string to;
  std::uint32_t message;
  ObjWord a, b, c;
};
std::vector<Sent> g_sent;
ObjWord g_card_shown = 1;
std::vector<std::string> g_opened;

ObjWord browser(Object*, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  g_sent.push_back({"browser", id, a, b, c});
  if (id == BROWSER_IS_CARD_SHOWN) return g_card_shown;
  if (id == BROWSER_OPEN_URL) {
    g_opened.push_back(narrow(word_ptr<Ucs2Char>(a)));
    os_mem_free(word_ptr<void>(a));  // BrowserApp takes the address over
  }
  return 0;
}
ObjWord menu(Object*, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  g_sent.push_back({"menu", id, a, b, c});
  return 0;
}
ObjWord requester(Object*, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  g_sent.push_back({"requester", id, a, b, c});
  return 0;
}
// The MessageParser: key events and indicator requests.
ObjWord parser(Object*, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  if (id == CL_SEND_REQ) {
    const auto* p = word_ptr<std::uint8_t>(b);
    std::uint16_t code = 0;
    std::memcpy(&code, p + MP_REQ_MESSAGE, 2);
    ObjWord description = 0;
    std::memcpy(&description, p + MP_REQ_ARGS, sizeof description);
    g_sent.push_back({"indicator", p[1], code, description, 0});
    ComMgr_FreeMessage(const_cast<std::uint8_t*>(p));
  } else if (id == MP_MMI_EVENT) {
    g_sent.push_back({"parser", id, a, b, c});
  }
  return 0;
}
constexpr MessageMapEntry kBrowserMap[] = {{OBJ_CATCH_ALL, browser}, {0, nullptr}};
constexpr MessageMapEntry kMenuMap[] = {{OBJ_CATCH_ALL, menu}, {0, nullptr}};
constexpr MessageMapEntry kRequesterMap[] = {{OBJ_CATCH_ALL, requester}, {0, nullptr}};
constexpr MessageMapEntry kParserMap[] = {{OBJ_CATCH_ALL, parser}, {0, nullptr}};
const ClassDescriptor Browser_Double = {&Browser_Double, &Object_Class, kBrowserMap, 1, sizeof(Object), "BrowserDouble"};
const ClassDescriptor Menu_Double = {&Menu_Double, &Object_Class, kMenuMap, 1, sizeof(Object), "MenuDouble"};
const ClassDescriptor Requester_Double = {&Requester_Double, &Object_Class, kRequesterMap, 1, sizeof(Object),
                                          "RequesterDouble"};
const ClassDescriptor Parser_Double = {&Parser_Double, &Object_Class, kParserMap, 1, sizeof(MessageParser),
                                       "ParserDouble"};

struct Raised {
  std::uint16_t code;
  std::uint8_t count;
  std::array<std::uintptr_t, 3> arg;
};

class Session : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(PhoneHeapCreate(), 1);
    UiEventRing = {};
    UiWords = {};
    g_sent.clear();
    g_opened.clear();
    g_card_shown = 1;
    browser_session_reset();
    browser_launcher_reset();
    ComMgr_Init(&reg_);
    browser_.cls = &Browser_Double;
    menu_.cls = &Menu_Double;
    requester_.cls = &Requester_Double;
    parser_ = MessageParser{};
    parser_.cl.head.cls = &Parser_Double;
    ASSERT_EQ(ComMgr_RegisterObject(&browser_, kBrowserId, 0), 0);
    ASSERT_EQ(ComMgr_RegisterObject(&menu_, MENUIF_OBJECT_ID, 0), 0);
    ASSERT_EQ(ComMgr_RegisterObject(&parser_.cl.head, MESSAGE_PARSER_ID, MESSAGE_PARSER_RESOURCE), 0);
    saved_parser_ = g_message_parser;
    g_message_parser = &parser_;
  }
  void TearDown() override {
    g_message_parser = saved_parser_;
    if (query_is_open()) query_close();
    if (editor_is_open()) editor_close(0);
    browser_session_reset();
    browser_launcher_reset();
    raised();
    ComMgr_Exit();
    win_reset();
    PhoneHeapDestroy();
  }

  static std::uint16_t run(std::uint16_t code, std::vector<std::uintptr_t> args = {}) {
    UiEventArgs.count = static_cast<std::uint8_t>(args.size());
    UiEventArgs.arg = {};
    for (std::size_t i = 0; i < args.size(); ++i) UiEventArgs.arg[i] = args[i];
    return browser_session_handler(code);
  }
  static std::uint16_t run_input(std::uint16_t code, std::vector<std::uintptr_t> args = {}) {
    UiEventArgs.count = static_cast<std::uint8_t>(args.size());
    UiEventArgs.arg = {};
    for (std::size_t i = 0; i < args.size(); ++i) UiEventArgs.arg[i] = args[i];
    return browser_input_app(code);
  }
  static std::vector<Raised> raised() {
    std::vector<Raised> out;
    for (std::uint16_t code; (code = ui_event_ring_next()) != UI_QUEUE_EMPTY;)
      out.push_back({code, UiEventArgs.count, UiEventArgs.arg});
    return out;
  }
  // The raised events of that code.
  static std::vector<Raised> raised(std::uint16_t code) {
    std::vector<Raised> out;
    for (const Raised& r : raised())
      if (r.code == code) out.push_back(r);
    return out;
  }
  static std::vector<Sent> sent(const std::string& to) {
    std::vector<Sent> out;
    for (const Sent& s : g_sent)
      if (s.to == to) out.push_back(s);
    return out;
  }
  // A plain entry from the menu: the start page opens.
  void enter() {
    ASSERT_EQ(run(APPL_ENTER, {BROWSER_SESSION_APPL}), APPL_HANDLED);
    raised();
    g_sent.clear();
  }

  ComMgrRegistry reg_{64, 0, nullptr};
  Object browser_{}, menu_{}, requester_{};
  MessageParser parser_{};
  MessageParser* saved_parser_ = nullptr;
};

TEST_F(Session, KeysReachTheObjectWorldButKey13AndKey18BecomesTheRightSoftKey) {
  struct Case {
    std::uintptr_t key;
    bool forwarded;
    std::uintptr_t as;
    std::uint16_t answer;
  };
  const Case cases[] = {
      {13, false, 0, UI_KEY_DOWN},  // never given to the browser
      {18, true, 26, UI_EVENT_NONE},
      {5, true, 5, UI_EVENT_NONE},
      {26, true, 26, UI_EVENT_NONE},
      {23, true, 23, UI_KEY_DOWN},  // the scroll keys go on to the MMI as well
      {24, true, 24, UI_KEY_DOWN},
  };
  enter();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    g_sent.clear();
    EXPECT_EQ(run(UI_KEY_DOWN, {c.key}), c.answer);
    const auto keys = sent("parser");
    if (!c.forwarded) {
      EXPECT_TRUE(keys.empty());
      continue;
    }
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].a, c.as);
  }
}

// A digit pressed while the browser ends is the first digit of a number in idle.
TEST_F(Session, TheLastDigitKeyGoesToTheIdleDigits) {
  struct Case {
    std::uintptr_t key;
    std::uint8_t digit;
  };
  for (const Case c : {Case{1, '1'}, Case{9, '9'}, Case{10, '0'}, Case{11, '#'}, Case{12, '*'}}) {
    SCOPED_TRACE(c.key);
    enter();
    idle_digits.fill('x');
    run(UI_KEY_DOWN, {c.key});
    raised();
    EXPECT_EQ(run(SESSION_EVENT_DIGIT_END), UI_EVENT_NONE);
    EXPECT_EQ(idle_digits[0], c.digit);
    EXPECT_EQ(idle_digits[1], 0) << "the rest cleared";
    EXPECT_EQ(raised(APPL_LEAVE_REQ).size(), 1u);
    EXPECT_EQ(run(APPL_LEAVE_REQ), APPL_LEAVE_OK) << "the idle screen takes the digit";
    idle_digits.fill(0);
  }
  // Without a digit the session only steps back.
  enter();
  run(SESSION_EVENT_DIGIT_END);
  EXPECT_EQ(raised(APPL_BACK).size(), 1u);
}

TEST_F(Session, TheEndKeyGoesToTheBrowserAndClosesIt) {
  enter();
  EXPECT_EQ(run(UI_KEY_DOWN, {SESSION_KEY_END}), UI_KEY_DOWN);
  ASSERT_EQ(sent("parser").size(), 1u);
  EXPECT_EQ(sent("parser")[0].a, SESSION_KEY_END);
  const auto b = sent("browser");
  ASSERT_FALSE(b.empty());
  EXPECT_EQ(b.back().message, BROWSER_CLOSE);
  EXPECT_EQ(b.back().a, 0u) << "0: the browser closes";
  ASSERT_EQ(sent("menu").size(), 1u);
  EXPECT_EQ(sent("menu")[0].message, MENUIF_CLOSE_MENU);

  // During a call with a page shown, the end key only stops the load and ends the call.
  g_sent.clear();
  ui_word(66) = 1;
  EXPECT_EQ(run(UI_KEY_DOWN, {SESSION_KEY_END}), UI_KEY_DOWN);
  EXPECT_TRUE(sent("parser").empty());
  ASSERT_FALSE(sent("browser").empty());
  EXPECT_EQ(sent("browser").back().message, BROWSER_CLOSE);
  EXPECT_EQ(sent("browser").back().a, 1u);
}

// A window of the MMI's that fills its rectangle: measured 30 x 11, at its area's top left.
void mmi_window_painter(std::uint8_t, WinInstance* w, std::uint8_t kind, std::uint8_t) {
  if (w == nullptr) return;
  if (kind == WIN_PAINT_APPLY_TAGS) w->style.word = WIN_STYLE_LEFT | WIN_STYLE_TOP;
  if (kind == WIN_PAINT_MEASURE) {
    w->content_width = 30;
    w->content_height = 11;
  }
  if (kind == WIN_PAINT_DRAW || kind == WIN_PAINT_REDRAW)
    scr_rect_fill(static_cast<std::uint8_t>(w->x), static_cast<std::uint8_t>(w->y), static_cast<std::uint8_t>(w->width),
                  static_cast<std::uint8_t>(w->height), GFX_OP_OR);
}

// Whichever road takes the object world's screen away (the browser's end, a note, back, a
// viewer), the screen then holds the MMI's windows alone, drawn again, and nothing the objects
// drew over them.
TEST_F(Session, TheScreenGivenBackHoldsTheMmisWindowsAndNothingTheObjectsDrew) {
  struct Road {
    const char* name;
    std::vector<std::pair<std::uint16_t, std::vector<std::uintptr_t>>> events;
  };
  const Road roads[] = {
      {"the browser's end", {{BROWSER_SESSION_EXIT, {}}, {APPL_LEAVE_REQ, {}}}},
      {"a note over the card", {{550, {3, 0}}}},
      {"back", {{APPL_BACK, {}}}},
      {"a picture to view", {{6102, {0}}}},
  };
  gfx_screen_create();
  const auto saved = WinPainterTable;
  WinPainterTable.fill(mmi_window_painter);
  WinPainterTable[WAP_SHADOW_PAINTER] = wap_shadow_paint;
  static const char kContent[] = "x";
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    win_reset();
    scr_clear();
    ASSERT_TRUE(win_show(WIN_SOFTKEY_A, kContent));
    win_refresh();
    const WinInstance* w = win_lookup(WIN_SOFTKEY_A, 0);
    ASSERT_NE(w, nullptr);
    const int wx = w->x, wy = w->y, ww = w->width, wh = w->height;
    ASSERT_GT(ww * wh, 0);
    enter();
    ASSERT_TRUE(scr_guard_get());
    scr_guard_rect_fill(0, 0, GFX_SCREEN_WIDTH, GFX_SCREEN_HEIGHT, GFX_OP_SET);  // the card, everywhere
    for (const auto& [code, args] : road.events) run(code, args);
    raised();
    ASSERT_FALSE(scr_guard_get()) << "the screen is the MMI's";
    int wrong = 0;
    for (int y = 0; y < GFX_SCREEN_HEIGHT; ++y)
      for (int x = 0; x < GFX_SCREEN_WIDTH; ++x) {
        const bool want = x >= wx && x < wx + ww && y >= wy && y < wy + wh;
        const bool have = scr_pixel_get(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y)) != 0;
        if (want != have && ++wrong <= 3) ADD_FAILURE() << "pixel " << x << "," << y << " is " << have;
      }
    browser_session_reset();
  }
  WinPainterTable = saved;
}

// A note over the card releases the display; its end takes it back, whether a key ended it
// (552) or its time-out did (1433, which closes it without a 552).
TEST_F(Session, TheCardComesBackWhenTheNoteOverItEnds) {
  for (const std::uint16_t end : {std::uint16_t{552}, std::uint16_t{1433}}) {
    SCOPED_TRACE(end);
    enter();
    ASSERT_TRUE(scr_guard_get()) << "the card holds the display";
    EXPECT_EQ(run(550, {3, 0}), 550) << "the note goes on to be shown";
    EXPECT_FALSE(scr_guard_get()) << "the note is drawn by the MMI";
    EXPECT_EQ(run(end), end) << "the routers close the note";
    EXPECT_TRUE(scr_guard_get()) << "the card stays away after the note";
    wap_screen_release(false);
  }
}

// A note over the card releases the screen; a note that ends on its own time-out (1433, no
// 552 follows) gives it back to the browser, which would otherwise never draw again. A note
// over a screen the session had already released (a question, the editor) leaves it released.
TEST_F(Session, ANoteTimeOutGivesTheScreenBackOnlyWhenTheNoteWasOverTheCard) {
  constexpr std::uint16_t kNote = 550, kNoteTimeout = 1433;
  static const std::uint8_t kText[] = {4, 0, 172, 1};
  enter();
  for (const bool over_card : {true, false}) {
    SCOPED_TRACE(over_card ? "over the card" : "over a released screen");
    if (over_card)
      wap_screen_take();
    else
      wap_screen_release(false);
    ASSERT_EQ(scr_guard_get(), over_card);
    run(kNote, {0, reinterpret_cast<std::uintptr_t>(kText)});
    EXPECT_FALSE(scr_guard_get()) << "the note draws";
    g_sent.clear();
    EXPECT_EQ(run(kNoteTimeout), kNoteTimeout) << "the time-out goes on to close the note";
    EXPECT_EQ(scr_guard_get(), over_card);
    // A second time-out (another note's, shown by someone else) changes nothing.
    wap_screen_release(false);
    run(kNoteTimeout);
    EXPECT_FALSE(scr_guard_get());
  }
}

TEST_F(Session, ALeaveRequestIsRefusedUntilTheBrowserReportsItsEnd) {
  appl_table_reset();
  browser_session_install();
  appl_history = {};
  appl_current_set(BROWSER_SESSION_APPL);
  enter();
  EXPECT_NE(run(APPL_LEAVE_REQ), APPL_LEAVE_OK);
  EXPECT_EQ(ui_word(65), 1) << "the browser is still shown";
  // The manager's close of the session (another application taking over) is refused too.
  UiEventArgs = {};
  UiEventArgs.count = 0;
  appl_manager(APPL_CLOSE_TO);
  EXPECT_EQ(appl_current(), BROWSER_SESSION_APPL);

  EXPECT_EQ(run(BROWSER_SESSION_EXIT), UI_EVENT_NONE);
  const auto r = raised();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].code, APPL_LEAVE_REQ);
  EXPECT_EQ(run(APPL_LEAVE_REQ), APPL_CLOSE_BACKSTEP) << "back to where the browser was opened";
  EXPECT_EQ(ui_word(65), 0);
  appl_table_reset();
}

// An input request of the browser's dialog: the text editor edits the request's own text;
// accepting answers 2 with the edited text, cancelling 3 and leaving the editor 6, both with
// the text as it was.
TEST_F(Session, AnInputRequestIsEditedAndAnsweredWithItsResult) {
  struct Case {
    const char* name;
    std::uintptr_t result;
    const char16_t* text;
  };
  const Case cases[] = {
      {"accepted", SESSION_INPUT_ACCEPTED, u"hello"},
      {"cancelled", SESSION_INPUT_CANCELLED, u"abc"},
      {"editor left", SESSION_INPUT_EDITOR_LEFT, u"abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    enter();
    std::array<Ucs2Char, 11> buffer{u'a', u'b', u'c', 0};
    const std::uint8_t title[] = {4, 1911 >> 8, 1911 & 0xFF};
    DialogTextRequest request{0, 0, obj_word(title), buffer.data(), 0, 10, DLG_TEXT_PHONE_EDITOR, 0};
    EXPECT_EQ(run(SESSION_EVENT_INPUT_REQUEST, {obj_word(&request), obj_word(&requester_)}), UI_EVENT_NONE);
    auto r = raised();
    ASSERT_EQ(r.size(), 1u);
    ASSERT_EQ(r[0].code, APPL_START);
    EXPECT_EQ(r[0].arg[0], BROWSER_INPUT_APPL);
    EXPECT_EQ(browser_session_view().dialog_state, SESSION_DIALOG_OPEN);

    ASSERT_EQ(run_input(APPL_ENTER, {BROWSER_INPUT_APPL, r[0].arg[1]}), APPL_HANDLED);
    ASSERT_TRUE(editor_is_open());
    EXPECT_EQ(editor_text_get(), buffer.data()) << "edited in place";
    // The prompt's window would lie over the query window and hide the text.
    EXPECT_EQ(editor_descriptor_get()->prompt, nullptr);
    editor_text_set(reinterpret_cast<const Ucs2Char*>(u"hello"), 5, buffer.size());
    if (c.result == SESSION_INPUT_EDITOR_LEFT) {
      EXPECT_EQ(run_input(APPL_LEAVE_REQ), APPL_LEAVE_OK);
      ASSERT_EQ(raised(SESSION_EVENT_EDITOR_LEFT).size(), 1u);
      editor_close(0);
      run(SESSION_EVENT_EDITOR_LEFT);
    } else {
      run_input(c.result == SESSION_INPUT_ACCEPTED ? 840 : 1515);
      if (c.result == SESSION_INPUT_ACCEPTED) {
        EXPECT_EQ(raised(APPL_BACK).size(), 1u);
      }
      EXPECT_EQ(run_input(APPL_BACK), APPL_CLOSE_BACKSTEP);
      editor_close(0);
      EXPECT_EQ(run(APPL_RESUME, {APPL_RESUME_BACKSTEP}), APPL_HANDLED);
    }
    raised();
    const auto answers = sent("requester");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].message, DLG_RESULT);
    EXPECT_EQ(answers[0].a, DLG_ANSWER_ENTRY);
    EXPECT_EQ(answers[0].b, c.result);
    EXPECT_EQ(answers[0].c, obj_word(&request));
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(buffer.data())), c.text);
    EXPECT_EQ(browser_session_view().dialog_state, SESSION_DIALOG_NONE);
  }
}

TEST_F(Session, AnInputRequestWithoutTwoArgumentsOpensNoEditor) {
  enter();
  std::array<Ucs2Char, 4> buffer{u'a', 0};
  DialogTextRequest request{0, 0, 0, buffer.data(), 0, 3, DLG_TEXT_PHONE_EDITOR, 0};
  for (std::vector<std::uintptr_t> args : {std::vector<std::uintptr_t>{obj_word(&request)},
                                           std::vector<std::uintptr_t>{obj_word(&request), 0, 0}}) {
    SCOPED_TRACE(args.size());
    EXPECT_EQ(run(SESSION_EVENT_INPUT_REQUEST, args), APPL_LEAVE_REQ);
    const auto r = raised();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].code, 550) << "a note";
    EXPECT_EQ(r[0].arg[0], 0u);
    const auto* text = reinterpret_cast<const std::uint8_t*>(r[0].arg[1]);
    ASSERT_EQ(text[0], 4);
    ASSERT_EQ(text[1], 255);
    std::string words;
    for (const std::uint8_t* p = text + 2; p[0] | p[1]; p += 2) words.push_back(static_cast<char>(p[0]));
    EXPECT_EQ(words, "Incorrect param count");
    EXPECT_EQ(browser_session_view().dialog_state, SESSION_DIALOG_NONE);
  }
}

// The editor's descriptor from the request's input flags, each from the descriptor's first
// state: the type (window), the mode, the low half of the editor flags and the soft keys.
TEST_F(Session, TheInputDescriptorFollowsTheRequestFlags) {
  struct Case {
    std::uint16_t flags, max;
    std::uint8_t window, mode;
    std::uint16_t low;
    std::uint32_t softkeys, filled;  // filled 0: as when empty
    std::uint16_t max_after;
  };
  // A text that may not be empty accepts (840 on the left) once something is typed.
  const Case cases[] = {
      {DLG_TEXT_PHONE_EDITOR, 20, 66, 0x02, 0x600A, 74, 0, 20},
      {DLG_TEXT_PASSWORD, 8, 66, 0x0A, 0x400A, 74, 0, 8},
      {DLG_TEXT_MODE_9, 3, 64, 0x02, 0x001A, 74, 0, 3},
      {DLG_TEXT_MODE_18 | DLG_TEXT_NOT_EMPTY, 3, 64, 0x02, 0x001A, 59, 76, 3},
      {DLG_TEXT_PHONE_EDITOR | DLG_TEXT_NOT_EMPTY, 49, 66, 0x02, 0x600A, 59, 76, 49},
      {DLG_TEXT_PHONE_EDITOR | 0x20, 0xFFFF, 66, 0x02, 0x620A, 74, 0, SESSION_INPUT_MAX_CHARS},
      {0, 5, 66, 0x02, 0x600A, 74, 0, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    EditorDescriptor d = browser_input_descriptor_initial();
    std::array<Ucs2Char, 2> buffer{};
    DialogTextRequest r{0, 0, 0, buffer.data(), 0, c.max, c.flags, 0};
    browser_input_descriptor(&d, &r);
    EXPECT_EQ(d.window, c.window);
    EXPECT_EQ(d.flags7, c.mode);
    EXPECT_EQ(d.flags8, c.low);
    EXPECT_EQ(d.flags10, 0x2000);
    EXPECT_EQ(d.softkeys_empty, c.softkeys);
    EXPECT_EQ(d.softkeys_filled, c.filled);
    EXPECT_EQ(d.max_length, c.max_after);
  }
  // Titles: the address titles switch to Latin input, the fixed ones leave it, any other is
  // copied for the editor.
  const std::uint8_t address_title[] = {4, 1703 >> 8, 1703 & 0xFF};
  const std::uint8_t fixed_title[] = {4, 1702 >> 8, 1702 & 0xFF};
  const std::uint8_t other_title[] = {4, 255, 'N', 0, 0, 0};
  std::array<Ucs2Char, 2> buffer{};
  EditorDescriptor d = browser_input_descriptor_initial();
  DialogTextRequest r{0, 0, obj_word(address_title), buffer.data(), 0, 1, DLG_TEXT_PHONE_EDITOR, 0};
  browser_input_descriptor(&d, &r);
  EXPECT_EQ(d.prompt, address_title);
  EXPECT_EQ(d.flags10, 0x3000);
  EXPECT_EQ(d.flags8, 0x440A);
  r.title = obj_word(fixed_title);
  browser_input_descriptor(&d, &r);
  EXPECT_EQ(d.prompt, fixed_title);
  EXPECT_EQ(d.flags10, 0x2000);
  r.title = obj_word(other_title);
  browser_input_descriptor(&d, &r);
  ASSERT_NE(d.prompt, nullptr);
  EXPECT_NE(d.prompt, other_title);
  EXPECT_EQ(std::memcmp(d.prompt, other_title, sizeof other_title), 0);
}

TEST_F(Session, ANewSuitePathStaysInsideTheSuitesFolder) {
  struct Case {
    std::u16string name;
    int category;
    std::string path;
  };
  const Case cases[] = {
      {u"Game", 1, "/PMM/Java/JavaGames/Game/Game.jar"},
      {u"Notes", 0, "/PMM/Java/MyApps/Notes/Notes.jar"},
      {u"../evil", 1, ""},
      {u"..", 0, ""},
      {u"a..b", 0, ""},
      {u"a/b", 0, ""},
      {u"a\\b", 0, ""},
      {u"tab\tname", 0, ""},
      {u"", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(browser_new_suite_path(c.name, c.category), c.path);
  }
}

TEST_F(Session, TheInstalledQuestionWithAHostileNameIsNotShown) {
  enter();
  static int category = 1;
  auto* name = wide("../../Java/MyApps/x");
  EXPECT_EQ(run(SESSION_EVENT_INSTALLER_QUESTION, {OTA_ASK_START, reinterpret_cast<std::uintptr_t>(name),
                                                   reinterpret_cast<std::uintptr_t>(&category)}),
            UI_EVENT_NONE);
  EXPECT_FALSE(query_is_open());
  EXPECT_FALSE(browser_session_view().query_active);
  EXPECT_EQ(browser_session_view().new_suite_path, nullptr);
  // The keys are the browser's again.
  g_sent.clear();
  run(UI_KEY_DOWN, {SESSION_KEY_LEFT});
  EXPECT_EQ(sent("parser").size(), 1u);
  EXPECT_TRUE(raised().empty());
}

// An update's address is fetched from the server, never from the browser's cache (the copy kept
// from the install would say the installed version is the newest); other addresses may be.
TEST_F(Session, OnlyAnUpdatesAddressIsOpenedPastTheCache) {
  struct Case {
    std::uintptr_t mode;
    ObjWord third;
  };
  for (const Case c : {Case{SESSION_UPDATE_ADDRESS, BROWSER_OPEN_FRESH}, Case{SESSION_ADDRESS, 0},
                       Case{SESSION_DOWNLOAD_PAGE, 0}}) {
    SCOPED_TRACE(c.mode);
    g_opened.clear();
    g_sent.clear();
    ASSERT_EQ(run(APPL_ENTER, {BROWSER_SESSION_APPL, c.mode, reinterpret_cast<std::uintptr_t>(wide("http://h/s.jad"))}),
              APPL_HANDLED);
    raised();
    ASSERT_EQ(g_opened, std::vector<std::string>{"http://h/s.jad"});
    for (const Sent& m : sent("browser")) {
      if (m.message == BROWSER_OPEN_URL) {
        EXPECT_EQ(m.c, c.third);
      }
    }
  }
  // Started again over a shown page, an update's address is fresh too.
  g_opened.clear();
  g_sent.clear();
  run(APPL_REENTER, {BROWSER_SESSION_APPL, SESSION_UPDATE_ADDRESS, reinterpret_cast<std::uintptr_t>(wide("http://h/u.jad"))});
  ASSERT_EQ(g_opened, std::vector<std::string>{"http://h/u.jad"});
  for (const Sent& m : sent("browser")) {
    if (m.message == BROWSER_OPEN_URL) {
      EXPECT_EQ(m.c, BROWSER_OPEN_FRESH);
    }
  }
}

// However the session was opened (a plain start, an address from the launcher, an address for
// an update), an accepted start offer starts the suite when the session ends.
TEST_F(Session, AnAcceptedStartOfferStartsTheSuiteWhenTheSessionEnds) {
  for (const std::uintptr_t mode : {std::uintptr_t{SESSION_PLAIN}, std::uintptr_t{SESSION_ADDRESS},
                                    std::uintptr_t{SESSION_UPDATE_ADDRESS}}) {
    SCOPED_TRACE(mode);
    if (mode == SESSION_PLAIN) {
      enter();
    } else {
      ASSERT_EQ(run(APPL_ENTER, {BROWSER_SESSION_APPL, mode, reinterpret_cast<std::uintptr_t>(wide("http://h/x.wml"))}),
                APPL_HANDLED);
      raised();
      g_sent.clear();
    }
    static int category = 1;
    run(SESSION_EVENT_INSTALLER_QUESTION, {OTA_ASK_START, reinterpret_cast<std::uintptr_t>(wide("Game")),
                                           reinterpret_cast<std::uintptr_t>(&category)});
    EXPECT_TRUE(query_is_open());
    ASSERT_TRUE(browser_session_view().query_active);
    EXPECT_EQ(run(UI_KEY_DOWN, {SESSION_KEY_LEFT}), UI_EVENT_NONE);
    EXPECT_TRUE(sent("parser").empty()) << "the answer is the session's";
    auto r = raised(SESSION_EVENT_INSTALLER_DONE);
    ASSERT_EQ(r.size(), 1u);
    g_sent.clear();
    run(SESSION_EVENT_INSTALLER_DONE, {r[0].arg[0]});
    EXPECT_TRUE(browser_session_view().start_offer);
    ASSERT_FALSE(sent("browser").empty());
    EXPECT_EQ(sent("browser").back().message, BROWSER_CLOSE);

    run(BROWSER_SESSION_EXIT);
    raised();
    EXPECT_EQ(run(APPL_LEAVE_REQ), APPL_LEAVE_OK);
    r = raised(APPL_START);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].arg[0], 150u);
    const auto* path = reinterpret_cast<char*>(r[0].arg[1]);
    EXPECT_STREQ(path, "/PMM/Java/JavaGames/Game/Game.jar");
    os_mem_free(const_cast<char*>(path));
  }
}

// The two objects that ask for a send, each a requester double under its own id.
void register_send_requesters(Object* settings_sender, Object* bookmarks) {
  settings_sender->cls = &Requester_Double;
  bookmarks->cls = &Requester_Double;
  ASSERT_EQ(ComMgr_RegisterObject(settings_sender, SETTINGSENDER_ID, 0), 0);
  ASSERT_EQ(ComMgr_RegisterObject(bookmarks, BOOKMARKS_OBJECT_ID, 0), 0);
}

// Settings and bookmarks go to the message editor through the hook; its result reaches the
// object that asked when the editor ends, or at once when the editor could not start.
TEST_F(Session, SendingSettingsOrABookmarkAnswersItsSenderWhenTheEditorEndsOrCannotStart) {
  static bool g_start_ok = true;
  static std::vector<std::pair<bool, std::uint16_t>> starts;
  struct Case {
    std::uint16_t event;
    bool start_ok;
    std::uint32_t answer;  // the message the asking object gets
    ObjWord code;          // with this result
  };
  const Case cases[] = {
      {UI_SEND_SETTINGS, true, SETTINGSENDER_RESULT, 0},
      {UI_SEND_SETTINGS, false, SETTINGSENDER_RESULT, 1},
      {UI_SEND_BOOKMARK, true, BOOKMARKS_SEND_DONE, 0},
      {UI_SEND_BOOKMARK, false, BOOKMARKS_SEND_DONE, 1},
  };
  Object settings_sender{}, bookmarks{};
  ASSERT_NO_FATAL_FAILURE(register_send_requesters(&settings_sender, &bookmarks));
  BrowserSessionHooks hooks;
  hooks.send_start = [](bool settings, std::uint8_t* document, std::uint16_t length) {
    starts.emplace_back(settings, length);
    os_mem_free(document);  // the editor's, whether it starts or not
    return g_start_ok;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event * 10 + c.start_ok);
    enter();
    browser_session_hooks_set(hooks);
    starts.clear();
    g_start_ok = c.start_ok;
    auto* document = static_cast<std::uint8_t*>(os_mem_alloc(12));
    run(c.event, {reinterpret_cast<std::uintptr_t>(document), 12, 0});
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0], std::make_pair(c.event == UI_SEND_SETTINGS, std::uint16_t{12}));
    if (c.start_ok) {
      EXPECT_TRUE(sent("requester").empty()) << "no answer before the editor ends";
      run(APPL_RESUME, {0, 0, 0});
    }
    const auto answers = sent("requester");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].message, c.answer);
    EXPECT_EQ(answers[0].a, c.code);
    raised();
    g_sent.clear();
    browser_session_reset();
  }
  browser_session_hooks_set({});
}

// The message sender raises 6875 whenever it is asked to leave, and the application manager
// asks that of it also when it goes back after sending; the session is resumed before that
// event arrives. Gone back, the sender gives the browser back: the card takes the screen and
// no end key closes the browser, and a later leave answers nothing again. Left on the way to
// somewhere else (the session's own leave request comes first), it takes the browser with it.
TEST_F(Session, TheSendersEndGivesTheBrowserBackUnlessItWasLeft) {
  struct Case {
    std::uint16_t event;
    bool went_back;        // resumed by the sender's end, or asked to leave first
    std::uint32_t answer;  // the message the asking object gets, once
    ObjWord code;
  };
  const Case cases[] = {
      {UI_SEND_BOOKMARK, true, BOOKMARKS_SEND_DONE, 0},
      {UI_SEND_SETTINGS, true, SETTINGSENDER_RESULT, 0},
      {UI_SEND_BOOKMARK, false, BOOKMARKS_SEND_DONE, 2},
      {UI_SEND_SETTINGS, false, SETTINGSENDER_RESULT, 3},
  };
  Object settings_sender{}, bookmarks{};
  ASSERT_NO_FATAL_FAILURE(register_send_requesters(&settings_sender, &bookmarks));
  BrowserSessionHooks hooks;
  hooks.send_start = [](bool, std::uint8_t* document, std::uint16_t) {
    os_mem_free(document);
    return true;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event * 10 + c.went_back);
    enter();
    browser_session_hooks_set(hooks);
    run(c.event, {reinterpret_cast<std::uintptr_t>(os_mem_alloc(12)), 12, 0});
    ASSERT_FALSE(scr_guard_get()) << "the sender has the screen";
    if (c.went_back) {
      EXPECT_EQ(run(APPL_RESUME, {APPL_RESUME_BACKSTEP, 0, 0}), APPL_HANDLED);
    } else {
      EXPECT_EQ(run(APPL_LEAVE_REQ), UI_EVENT_NONE) << "the browser is open: no leave";
    }
    raised();
    run(SESSION_EVENT_EDITOR_DONE);
    EXPECT_TRUE(scr_guard_get()) << "the card has the screen again";
    const auto end_keys = raised(UI_KEY_DOWN);
    if (c.went_back) {
      EXPECT_TRUE(end_keys.empty()) << "the browser stays";
    } else {
      ASSERT_EQ(end_keys.size(), 1u);
      EXPECT_EQ(end_keys[0].arg[0], SESSION_KEY_END);
    }
    // The browser's own end later: the sending is not answered a second time.
    run(BROWSER_SESSION_EXIT);
    raised();
    run(APPL_LEAVE_REQ);
    const auto answers = sent("requester");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].message, c.answer);
    EXPECT_EQ(answers[0].a, c.code);
    raised();
    g_sent.clear();
    browser_session_reset();
  }
  browser_session_hooks_set({});
}

// The toolkit's texts handed over while the browser shows (2920): the toolkit's screen for the
// type starts with the record (and GET INPUT's event); its end (2921) gives the card back once.
TEST_F(Session, AToolkitTextHandedOverStartsItsScreenAndItsEndGivesTheCardBack) {
  struct Start {
    std::uint16_t application;
    std::uintptr_t record, third;
    bool operator==(const Start&) const = default;
  };
  static std::vector<Start> starts;
  struct Case {
    std::uintptr_t type, third;
    std::vector<Start> want;
  };
  const Case cases[] = {
      {0x21, 0, {{72, 0x1000, 0}}},
      {0x23, 6017, {{74, 0x1000, 6017}}},
      {0x24, 0, {{70, 0x1000, 0}}},
      {0x22, 0, {}},  // no screen of the browser's for another type
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    enter();
    starts.clear();
    BrowserSessionHooks hooks;
    hooks.simtk_start = [](std::uint16_t application, std::uintptr_t record, std::uintptr_t third) {
      starts.push_back({application, record, third});
    };
    browser_session_hooks_set(hooks);
    EXPECT_EQ(run(2920, {c.type, 0x1000, c.third}), UI_EVENT_NONE);
    EXPECT_EQ(starts, c.want);
    ui_word(65) = 0;
    run(2921);
    EXPECT_EQ(ui_word(65), 1) << "the card is taken back";
    ui_word(65) = 0;
    run(2921);
    EXPECT_EQ(ui_word(65), 0) << "a second end changes nothing";
    raised();
    g_sent.clear();
    browser_session_reset();
  }
}

TEST_F(Session, TheCallIndicatorFollowsTheCallStateAndIsSentOnce) {
  enter();
  g_sent.clear();
  ui_word(66) = 1;
  run(2760);
  run(5320);
  ui_word(66) = 0;
  run(5321);
  run(2760);
  const auto s = sent("indicator");
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].message, 80u);
  EXPECT_EQ(s[0].a, INDICATOR_ADD);
  EXPECT_EQ(s[1].a, INDICATOR_REMOVE);
  EXPECT_EQ(s[0].b, s[1].b) << "the same description";
  const auto* d = word_ptr<const ScreenRecord>(s[0].b);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->id, INDICATOR_SHARED_ID);
}

// A call that ends while the browser shows: its indication (2760) reaches the session before
// the call list has cleared the call state, which it does only afterwards, raising 2624. The
// indicator must go with that 2624, or it stays on the card with no call left.
TEST_F(Session, TheCallIndicatorGoesWhenTheLastCallHasEnded) {
  ui_word(66) = 4;
  enter();
  ASSERT_TRUE(browser_session_view().call_indicator_shown) << "a call was running at the start";
  EXPECT_EQ(run(2760, {9, 1}), 2760) << "the call released, the state not cleared yet";
  EXPECT_TRUE(sent("indicator").empty());
  ui_word(66) = 0;
  EXPECT_EQ(run(2624), 2624) << "no call left: the event goes on to the MMI";
  const auto s = sent("indicator");
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].a, INDICATOR_REMOVE);
  EXPECT_FALSE(browser_session_view().call_indicator_shown);
  EXPECT_EQ(run(2624), 2624);
  EXPECT_EQ(sent("indicator").size(), 1u) << "a second 2624 sends nothing";
}

// A content descriptor's download ended: its next address opens only when it is a web
// address; "local" ends the browser with the end key.
TEST_F(Session, TheNextAddressOfAContentDescriptor) {
  struct Case {
    const char* next;
    std::uintptr_t handled;
    bool opened;
    bool end_key;
  };
  const Case cases[] = {
      {"http://next.example/ok", 1, true, false},
      {"https://next.example/ok", 1, true, false},
      {"file:///etc/passwd", 1, false, false},
      {"javascript:x", 1, false, false},
      {"local", 1, false, true},
      {"back", 1, false, false},
      {"http://next.example/error", 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.next);
    enter();
    g_opened.clear();
    DownloadRecord* d = download_record_new();
    d->cod = static_cast<CodRecord*>(os_mem_alloc(sizeof(CodRecord)));
    *d->cod = CodRecord{};
    (c.handled ? d->cod->next_url : d->cod->next_url_error) = wide(c.next);
    EXPECT_EQ(run(SESSION_EVENT_CONTENT_DONE, {obj_word(d), c.handled, 0}), UI_EVENT_NONE);
    EXPECT_EQ(g_opened.size(), c.opened ? 1u : 0u);
    if (c.opened) {
      EXPECT_EQ(g_opened[0], c.next);
    }
    const auto r = raised();
    const bool end = !r.empty() && r[0].code == UI_KEY_DOWN && r[0].arg[0] == SESSION_KEY_END;
    EXPECT_EQ(end, c.end_key);
    EXPECT_FALSE(browser_session_view().cod_pending);
  }
}

}  // namespace

namespace {

bool g_clock = false;
std::uint16_t* g_page = nullptr;

// The launcher: the clock is checked before the browser opens an address.
class Launcher : public Session {
 protected:
  void SetUp() override {
    Session::SetUp();
    g_clock = false;
    g_page = nullptr;
    BrowserLauncherHooks h;
    h.clock_is_set = [] { return g_clock; };
    h.download_page = [] { return std::exchange(g_page, nullptr); };
    browser_launcher_hooks_set(h);
  }
  void TearDown() override {
    if (g_page) os_mem_free(g_page);
    Session::TearDown();
  }
  static std::uint16_t launch(std::uint16_t code, std::vector<std::uintptr_t> args = {}) {
    UiEventArgs.count = static_cast<std::uint8_t>(args.size());
    UiEventArgs.arg = {};
    for (std::size_t i = 0; i < args.size(); ++i) UiEventArgs.arg[i] = args[i];
    return browser_launcher_app(code);
  }
  static std::uint16_t note_text(const Raised& r) {
    const auto* ref = reinterpret_cast<const std::uint8_t*>(r.arg[1]);
    return static_cast<std::uint16_t>(ref[1] << 8 | ref[2]);
  }
};

TEST_F(Launcher, TheDownloadPageWaitsForTheClockThenStartsTheSession) {
  g_page = reinterpret_cast<std::uint16_t*>(wide("http://download.example/"));
  EXPECT_EQ(launch(APPL_ENTER, {BROWSER_LAUNCH_APPL_ID, LAUNCH_DOWNLOAD_PAGE}), APPL_HANDLED);
  auto r = raised();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].code, 550);
  EXPECT_EQ(r[0].arg[0], 2u);
  EXPECT_EQ(note_text(r[0]), LAUNCHER_TEXT_CLOCK_NOT_SET);
  EXPECT_EQ(r[1].code, APPL_START);
  EXPECT_EQ(r[1].arg[0], 131u) << "the time setting";
  EXPECT_EQ(browser_launcher_state(), LAUNCHER_WAIT_CLOCK);

  // The time is set and the setting closes with a back step: the session opens the page.
  g_clock = true;
  EXPECT_EQ(launch(APPL_RESUME, {APPL_RESUME_BACKSTEP}), APPL_CLOSE_BACKSTEP);
  r = raised(APPL_START);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].count, 3);
  EXPECT_EQ(r[0].arg[0], BROWSER_SESSION_APPL);
  EXPECT_EQ(r[0].arg[1], LAUNCH_DOWNLOAD_PAGE);
  auto* url = reinterpret_cast<Ucs2Char*>(r[0].arg[2]);
  EXPECT_EQ(narrow(url), "http://download.example/");
  os_mem_free(url);
}

TEST_F(Launcher, WithoutADownloadPageANoteAndThenTheSessionWithoutAnAddress) {
  g_clock = true;
  EXPECT_EQ(launch(APPL_ENTER, {BROWSER_LAUNCH_APPL_ID, LAUNCH_DOWNLOAD_PAGE}), APPL_CLOSE_BACKSTEP);
  const auto r = raised();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].code, 550);
  EXPECT_EQ(r[0].arg[0], 0u);
  EXPECT_EQ(note_text(r[0]), LAUNCHER_TEXT_NO_DOWNLOAD_PAGE);
  EXPECT_EQ(r[1].code, APPL_START);
  EXPECT_EQ(r[1].count, 1);
  EXPECT_EQ(r[1].arg[0], BROWSER_SESSION_APPL);
}

// The clock set by a setting that closed otherwise than by a back step: the session opens
// when the note goes; a setting left without a time ends the launch and frees the address.
// The note still up when the clock setting closes ends on its own: its time-out (1433) closes
// it without the 552 the ready launcher waits for, so the launcher raises the end itself.
TEST_F(Launcher, ANoteThatTimesOutStartsTheSessionAsItsCloseWould) {
  auto* url = wide("http://t.example/");
  launch(APPL_ENTER, {BROWSER_LAUNCH_APPL_ID, LAUNCH_ADDRESS, reinterpret_cast<std::uintptr_t>(url)});
  raised();
  EXPECT_EQ(launch(1433), 1433) << "waiting for the clock, the time-out only closes the note";
  EXPECT_TRUE(raised().empty());
  g_clock = true;
  ASSERT_EQ(launch(APPL_RESUME, {APPL_RESUME_DONE}), APPL_HANDLED);
  ASSERT_EQ(browser_launcher_state(), LAUNCHER_READY);
  EXPECT_EQ(launch(1433), 1433) << "the time-out goes on to close the note";
  const auto ends = raised();
  ASSERT_EQ(ends.size(), 1u) << "the ready launcher was left waiting";
  EXPECT_EQ(ends[0].code, 552);
  EXPECT_EQ(launch(552), APPL_CLOSE_BACKSTEP);
  const auto r = raised(APPL_START);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].arg[2], reinterpret_cast<std::uintptr_t>(url));
  os_mem_free(url);
}

TEST_F(Launcher, AfterTheClockSettingTheNoteOrTheLeaveDecides) {
  auto* url = wide("http://a.example/");
  launch(APPL_ENTER, {BROWSER_LAUNCH_APPL_ID, LAUNCH_ADDRESS, reinterpret_cast<std::uintptr_t>(url)});
  raised();
  g_clock = true;
  EXPECT_EQ(launch(APPL_RESUME, {APPL_RESUME_DONE}), APPL_HANDLED);
  EXPECT_EQ(browser_launcher_state(), LAUNCHER_READY);
  EXPECT_TRUE(raised(APPL_START).empty());
  EXPECT_EQ(launch(552), APPL_CLOSE_BACKSTEP);
  const auto r = raised(APPL_START);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].arg[1], LAUNCH_ADDRESS);
  EXPECT_EQ(r[0].arg[2], reinterpret_cast<std::uintptr_t>(url));
  os_mem_free(url);

  // A clock never set asks for the date next: the time's note ends over the date setting,
  // and the launcher's resume after it opens the session.
  url = wide("http://c.example/");
  g_clock = false;
  launch(APPL_ENTER, {BROWSER_LAUNCH_APPL_ID, LAUNCH_ADDRESS, reinterpret_cast<std::uintptr_t>(url)});
  raised();
  g_clock = true;
  EXPECT_EQ(launch(APPL_RESUME, {APPL_RESUME_DONE}), APPL_HANDLED);
  EXPECT_EQ(launch(APPL_RESUME, {APPL_RESUME_DONE}), APPL_CLOSE_BACKSTEP) << "after the date setting";
  const auto dated = raised(APPL_START);
  ASSERT_EQ(dated.size(), 1u);
  EXPECT_EQ(dated[0].arg[2], reinterpret_cast<std::uintptr_t>(url));
  EXPECT_EQ(browser_launcher_state(), LAUNCHER_IDLE);
  os_mem_free(url);

  launch(APPL_ENTER, {BROWSER_LAUNCH_APPL_ID, LAUNCH_UPDATE_ADDRESS,
                      reinterpret_cast<std::uintptr_t>(wide("http://b.example/"))});
  raised();
  g_clock = false;
  EXPECT_EQ(launch(APPL_RESUME, {APPL_RESUME_BACKSTEP}), APPL_CLOSE_BACKSTEP);
  EXPECT_TRUE(raised(APPL_START).empty()) << "no session, and the address is freed (the leak check)";
}

// The power-up round walks every application with 1506: both screens reset and pass it on,
// or the round would stop at them.
TEST_F(Launcher, ThePowerUpStepResetsBothScreensAndIsPassedOn) {
  launch(APPL_ENTER, {BROWSER_LAUNCH_APPL_ID, LAUNCH_ADDRESS, reinterpret_cast<std::uintptr_t>(wide("http://p.example/"))});
  raised();
  ASSERT_EQ(browser_launcher_state(), LAUNCHER_WAIT_CLOCK);
  EXPECT_EQ(launch(1506), 1506);
  EXPECT_EQ(browser_launcher_state(), LAUNCHER_IDLE);
  EXPECT_EQ(launch(APPL_LEAVE_REQ), APPL_LEAVE_OK) << "the address is freed (the leak check)";
  EXPECT_EQ(run(1506), 1506);
}

}  // namespace
