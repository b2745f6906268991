// The WML browser in the whole emulator: pages come from the WSP fake (Z7K4_WSP_FAKE), decks
// compiled by Debian's xml2wbxml; the cards reach the remote user interface as frames that
// tools/images/browser_frames.py composes from the fonts and the layout rules.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "tests/emulator/partner_buttons.h"
#include "tests/emulator/remote_screen.h"
#include "tests/emulator/start_deck.h"
#include "tests/emulator/script_decks.h"

namespace {

using namespace std::chrono_literals;

// The remote user interface's key codes.
constexpr std::uint8_t KEY_DOWN = 23, KEY_UP = 24, KEY_SOFT_LEFT = 25, KEY_SOFT_RIGHT = 26, KEY_SEND = 14,
                       KEY_END = 15, KEY_9 = 9, KEY_1 = 1, KEY_2 = 2, KEY_3 = 3, KEY_7 = 7;

// The built-in start page is http://HOST/main.wmlc: the fake serves it from DIR/main.wmlc.
constexpr const char* kStartHost = "fake.host";

constexpr const char* kStartDeck = start_deck::kCards;

class BrowserCards : public remote_screen::RemoteScreen {
 protected:
  std::string settings() const override {
    return std::string("BrowserStartHost=") + kStartHost + "\nTraceFilter=BrowserSession\nTraceLog=1\n";
  }
  void SetUp() override {
    decks_ = emu_.dir() / "decks";
    std::filesystem::create_directories(decks_);
    ASSERT_TRUE(compile(kStartDeck, "main.wmlc"));
    emu_.set_env("Z7K4_WSP_FAKE", decks_.string());
    RemoteScreen::SetUp();
  }
  // The run ends in order, without a sanitizer's report.
  void TearDown() override { end_in_order(); }
  // A tap, then frames until one other than those named shows and no other follows for a
  // moment (a window has opened and drawn itself), kept in `settled_screen` when given. Not
  // held: a held key repeats into it.
  ::testing::AssertionResult tap_until_settled(std::uint8_t k, const std::vector<std::string>& from,
                                               std::string* settled_screen = nullptr) {
    std::vector<std::string> known;
    for (const std::string& n : from)
      known.push_back(remote_screen::golden_pixels(n));
    if (auto t = tap(k); !t) return t;
    remote_screen::ScreenWatch watch;
    auto changed = std::chrono::steady_clock::now();
    bool settled = false;
    for (auto until = changed + 60s; !settled && std::chrono::steady_clock::now() < until;) {
      if (auto r = receive(200ms); r && r->kind == Record::kFrame) {
        if (watch.take(remote_screen::pixels_of(RemoteUiClient::frame_to_pbm(r->frame))))
          changed = std::chrono::steady_clock::now();
      }
      const std::string shown = watch.screen();
      const bool other = !shown.empty() && std::find(known.begin(), known.end(), shown) == known.end();
      settled = other && std::chrono::steady_clock::now() - changed > 800ms;
    }
    if (!settled) return ::testing::AssertionFailure() << "no other screen settled";
    if (settled_screen != nullptr) *settled_screen = watch.screen();
    return ::testing::AssertionSuccess();
  }
  // The deck's source compiled into the fake's folder as compiled WML (status 200).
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
  std::filesystem::path decks_;
};

// The Options list is the dialog's list; the card's select entry is its initial choice.
TEST_F(BrowserCards, ServicesOpensTheStartPageALinkLeadsToTheSecondCardAndBackReturns) {
  ASSERT_TRUE(frame_becomes("first_screen"));
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "menu_main_1"));
  ASSERT_TRUE(key(KEY_9, "menu_main_9"));
  // Held, the press would repeat into the card window: a short press opens the entry.
  ASSERT_TRUE(tap(KEY_SOFT_LEFT));
  ASSERT_TRUE(frame_becomes("browser_card_one_1")) << "the first card, its first link focused; " << emu_.output();
  EXPECT_TRUE(key(KEY_DOWN, "browser_card_one_2")) << "down moves the focus to the second link";
  EXPECT_TRUE(key(KEY_UP, "browser_card_one_3")) << "and up back to the first";
  ASSERT_TRUE(key_leaves(KEY_SOFT_LEFT, "browser_card_one_3")) << "the Options list opens";
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "browser_card_two_1")) << "its select entry follows the focused link";
  ASSERT_TRUE(key(KEY_SOFT_RIGHT, "browser_card_one_1")) << "back shows the first card again";
  // The select key follows the focused link as the Options list's select entry does.
  ASSERT_TRUE(key(KEY_SEND, "browser_card_two_1")) << "the select key follows the focused link";
  ASSERT_TRUE(key(KEY_SOFT_RIGHT, "browser_card_one_1")) << "back again";
  // Back on the first page of the history asks whether to leave: "No" stays, "Yes" leaves to
  // the menu the browser was started from.
  ASSERT_TRUE(key(KEY_SOFT_RIGHT, "browser_exit_question"));
  EXPECT_TRUE(key(KEY_SOFT_RIGHT, "browser_card_one_1")) << "no";
  ASSERT_TRUE(key(KEY_SOFT_RIGHT, "browser_exit_question"));
  EXPECT_TRUE(key(KEY_SOFT_LEFT, "menu_main_9")) << "yes";
}

// A bookmark of the second card made in one run through the fake: after a clean exit and a
// second start the bookmarks list shows it by its card's title, and opening it shows the card.
// Both runs open the browser from the menu's Services entry (the start page).
class BrowserBookmarkRuns : public BrowserCards {
 protected:
  ::testing::AssertionResult open_start_page() {
    if (auto f = frame_becomes("first_screen"); !f) return f;
    if (auto k = key(KEY_SOFT_LEFT, "menu_main_1"); !k) return k;
    if (auto k = key(KEY_9, "menu_main_9"); !k) return k;
    if (auto t = tap(KEY_SOFT_LEFT); !t) return t;
    return frame_becomes("browser_card_one_1");
  }
};

TEST_F(BrowserBookmarkRuns, ABookmarkMadeInOneRunIsListedAndOpensInTheNext) {
  ASSERT_TRUE(open_start_page()) << emu_.output();
  ASSERT_TRUE(key(KEY_DOWN, "browser_card_one_2"));
  ASSERT_TRUE(key_leaves(KEY_SOFT_LEFT, "browser_card_one_2"));
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "browser_card_two_1"));
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "browser_options_open"));
  ASSERT_TRUE(key(KEY_DOWN, "browser_options_settings"));
  ASSERT_TRUE(key(KEY_DOWN, "browser_options_bookmarks")) << "the list scrolls to its fifth entry";
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "browser_bookmarks_empty"));
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "browser_bookmark_options_none"));
  ASSERT_TRUE(key(KEY_DOWN, "browser_bookmark_options_add"));
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "browser_card_two_1")) << "the page added, the card again";
  ASSERT_TRUE(restart());
  ASSERT_TRUE(phone_up());
  ASSERT_TRUE(open_start_page()) << emu_.output();
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "browser_options_open"));
  ASSERT_TRUE(key(KEY_DOWN, "browser_options_settings"));
  ASSERT_TRUE(key(KEY_DOWN, "browser_options_bookmarks"));
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "browser_bookmarks_two")) << "the bookmark is listed by its card's title";
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "browser_bookmark_options_open"));
  EXPECT_TRUE(key(KEY_SOFT_LEFT, "browser_card_two_1")) << "Open shows the bookmarked card";
}

constexpr const char* kFormDeck = R"(<?xml version="1.0"?>
<!DOCTYPE wml PUBLIC "-//WAPFORUM//DTD WML 1.1//EN" "http://www.wapforum.org/DTD/wml_1.1.xml">
<wml>
<card id="form" title="Form">
<p>Number</p>
<p><input name="n" format="NNN"/></p>
</card>
</wml>
)";

// A page with an input, opened the way a remote user opens one: the input is the card's one
// field, focused; the Options list's select entry opens the text-entry dialog over the card,
// and backing out of it shows the card as it was.
class BrowserForm : public BrowserCards {
 protected:
  void SetUp() override {
    decks_ = emu_.dir() / "decks";
    std::filesystem::create_directories(decks_);
    ASSERT_TRUE(compile(kFormDeck, "form.wmlc"));
    BrowserCards::SetUp();
  }
  std::vector<std::string> extra_args() const override { return {"-url", "http://fake.host/form.wmlc"}; }
};

TEST_F(BrowserForm, TheInputOpensTheTextEntryAndBackReturnsToTheCard) {
  ASSERT_TRUE(frame_becomes("browser_form_empty")) << emu_.output();
  ASSERT_TRUE(key_leaves(KEY_SOFT_LEFT, "browser_form_empty")) << "the Options list opens";
  ASSERT_TRUE(key_leaves(KEY_SOFT_LEFT, "browser_form_empty")) << "its select entry opens the text entry";
  ASSERT_TRUE(tap(KEY_SOFT_RIGHT));
  EXPECT_TRUE(frame_becomes("browser_form_empty")) << "the entry left, the card is back unchanged";
}

// The text entry is the input framework's editor: the digits typed under the format "NNN"
// go through its input method, and accepting them puts them into the card's input.
TEST_F(BrowserForm, DigitsTypedUnderTheFormatComeBackIntoTheCard) {
  ASSERT_TRUE(frame_becomes("browser_form_empty")) << emu_.output();
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "browser_options_input")) << "the Options list, its select entry first";
  ASSERT_TRUE(tap_until_settled(KEY_SOFT_LEFT, {"browser_options_input", "browser_form_empty"}))
      << "the text entry opens";
  for (std::uint8_t k : {KEY_1, KEY_2, KEY_3, KEY_SOFT_LEFT}) ASSERT_TRUE(tap(k));
  EXPECT_TRUE(frame_becomes("browser_form_typed")) << "accepted: the card shows the value";
}

constexpr const char* kTableDeck = R"(<?xml version="1.0"?>
<!DOCTYPE wml PUBLIC "-//WAPFORUM//DTD WML 1.1//EN" "http://www.wapforum.org/DTD/wml_1.1.xml">
<wml>
<card id="prices" title="Prices">
<p>Prices</p>
<p><table columns="2" align="LC">
<tr><td>Tea</td><td>12</td></tr>
<tr><td>Coffee</td><td>5</td></tr>
</table></p>
</card>
</wml>
)";

// A card with a table: its cells in their columns, the second column centred, and the first
// row inverted while the table, the card's one focusable widget, has the focus.
class BrowserTable : public BrowserCards {
 protected:
  void SetUp() override {
    decks_ = emu_.dir() / "decks";
    std::filesystem::create_directories(decks_);
    ASSERT_TRUE(compile(kTableDeck, "table.wmlc"));
    BrowserCards::SetUp();
  }
  std::vector<std::string> extra_args() const override { return {"-url", "http://fake.host/table.wmlc"}; }
};

TEST_F(BrowserTable, TheTablesCellsAreDrawnInTheirColumns) {
  EXPECT_TRUE(frame_becomes("browser_table_card")) << emu_.output();
}

constexpr const char* kSelectDeck = R"(<?xml version="1.0"?>
<!DOCTYPE wml PUBLIC "-//WAPFORUM//DTD WML 1.1//EN" "http://www.wapforum.org/DTD/wml_1.1.xml">
<wml>
<card id="pick" title="Pick">
<p>Colour</p>
<p><select name="c" multiple="true" title="Colours">
<option value="r">Red</option>
<option value="g">Green</option>
<option value="b">Blue</option>
</select></p>
</card>
</wml>
)";

// A multiple select opened from the card: the select list shows its options, the left soft
// key toggles the focused one, and back shows the card with the chosen options' texts.
class BrowserSelect : public BrowserCards {
 protected:
  void SetUp() override {
    decks_ = emu_.dir() / "decks";
    std::filesystem::create_directories(decks_);
    ASSERT_TRUE(compile(kSelectDeck, "select.wmlc"));
    BrowserCards::SetUp();
  }
  std::vector<std::string> extra_args() const override { return {"-url", "http://fake.host/select.wmlc"}; }
};

TEST_F(BrowserSelect, TogglesInTheSelectListComeBackIntoTheCard) {
  ASSERT_TRUE(frame_becomes("browser_select_empty")) << emu_.output();
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "browser_options_select"));
  ASSERT_TRUE(tap_until_settled(KEY_SOFT_LEFT, {"browser_options_select", "browser_select_empty"}))
      << "the select list opens";
  for (std::uint8_t k : {KEY_SOFT_LEFT, KEY_DOWN, KEY_DOWN, KEY_SOFT_LEFT, KEY_SOFT_RIGHT}) ASSERT_TRUE(tap(k));
  EXPECT_TRUE(frame_becomes("browser_select_chosen")) << "back: red and blue chosen";
}

// A page opened the way a remote user opens one, which the fake does not hold: its load
// ends in exactly one note, and the browser closes to the first screen.
class BrowserMissingPage : public BrowserCards {
 protected:
  std::vector<std::string> extra_args() const override { return {"-url", "http://fake.host/missing.wml"}; }
};

TEST_F(BrowserMissingPage, EndsInOneNoteAndTheFirstScreen) {
  ASSERT_TRUE(frame_becomes("browser_note_page_not_found")) << emu_.output();
  EXPECT_TRUE(emu_.wait_output("url http://fake.host/missing.wml headers", 10s)) << "the load reached the fake";
  ASSERT_TRUE(frame_becomes("first_screen"));
  const std::string note =
      remote_screen::golden_pixels("browser_note_page_not_found");
  for (auto until = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < until;) {
    if (auto r = receive(500ms); r && r->kind == Record::kFrame) {
      ASSERT_NE(remote_screen::pixels_of(RemoteUiClient::frame_to_pbm(r->frame)), note) << "a second note";
    }
  }
}

constexpr const char* kScriptDeck = R"deck(<?xml version="1.0"?>
<!DOCTYPE wml PUBLIC "-//WAPFORUM//DTD WML 1.1//EN" "http://www.wapforum.org/DTD/wml_1.1.xml">
<wml>
<card id="ask" title="Ask">
<p>Script</p>
<p><a href="bridge.wmlsc#ask()">Ask</a></p>
</card>
<card id="yes" title="Yes">
<p>Said yes</p>
</card>
</wml>
)deck";

// A link into a WMLScript unit, on a page given at the start: its Dialogs.confirm shows the
// dialog service's question over the card, and the answer's WMLBrowser.go shows the card it
// names.
class BrowserScriptCards : public BrowserCards {
 protected:
  void SetUp() override {
    decks_ = emu_.dir() / "decks";
    std::filesystem::create_directories(decks_);
    ASSERT_TRUE(compile(kScriptDeck, "ask.wmlc"));
    ASSERT_TRUE(compile(script_decks::variables_deck("bridge.wmlsc").c_str(), "vars.wmlc"));
    ASSERT_TRUE(encode_variable(decks_ / "vars.wmlc", "result"));
    std::filesystem::copy_file(std::string(Z7K4_SCRIPT_UNITS) + "/bridge.wmlsc", decks_ / "bridge.wmlsc");
    std::ofstream(decks_ / "bridge.wmlsc.hdr") << "status 20\ntype 15\n";
    BrowserCards::SetUp();
  }
  std::vector<std::string> extra_args() const override {
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    return {"-url", test.rfind("AScripts", 0) == 0 ? "http://fake.host/ask.wmlc" : "http://fake.host/vars.wmlc"};
  }
  // xml2wbxml leaves a reference "$(NAME)" as inline text; a gateway's encoder writes it as
  // the variable token EXT_I_2 with the name, as here.
  static bool encode_variable(const std::filesystem::path& file, const std::string& name) {
    std::string deck = remote_screen::read_file(file);
    const std::string text = std::string("\x03$(") + name + ")" + std::string(1, '\0');
    const std::size_t at = deck.find(text);
    if (at == std::string::npos) return false;
    deck.replace(at, text.size(), std::string("\x42") + name + std::string(1, '\0'));
    std::ofstream(file, std::ios::binary) << deck;
    return true;
  }
};

TEST_F(BrowserScriptCards, AScriptsQuestionShowsOverTheCardAndItsAnswerPicksTheNextCard) {
  ASSERT_TRUE(frame_becomes("browser_script_ask")) << "the page given at the start, drawn; " << emu_.output();
  ASSERT_TRUE(key_leaves(KEY_SOFT_LEFT, "browser_script_ask")) << "the Options list opens";
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "browser_script_question")) << "the link runs the unit: its question; " << emu_.output();
  EXPECT_TRUE(key(KEY_SOFT_LEFT, "browser_script_yes")) << "yes: the script goes to its card";
}

// A link that sets a variable before it calls the unit: the card the script goes to shows the
// variable the script set from it.
TEST_F(BrowserScriptCards, TheCardAScriptGoesToShowsTheVariableItSet) {
  ASSERT_TRUE(frame_becomes("browser_script_vars")) << emu_.output();
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "browser_options_open"));
  EXPECT_TRUE(key(KEY_SOFT_LEFT, "browser_script_result")) << "result is \"got\" and the 3 the link set";
}

// A link into a function that never ends: the wait note's right soft key stops the script and
// the card comes back.
TEST_F(BrowserScriptCards, AnEndlessScriptIsStoppedFromItsWaitNoteAndTheCardComesBack) {
  ASSERT_TRUE(frame_becomes("browser_script_vars")) << emu_.output();
  ASSERT_TRUE(key(KEY_DOWN, "browser_script_vars_spin"));
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "browser_options_open"));
  ASSERT_TRUE(key_leaves(KEY_SOFT_LEFT, "browser_options_open")) << "the unit runs behind its wait note";
  EXPECT_TRUE(key(KEY_SOFT_RIGHT, "browser_script_vars")) << "stopped: the card again, entered anew";
}

// The end key while the unit runs behind its full-screen wait note: the browser closes to the
// first screen, drawn whole and staying so, with nothing of the note or the list left on it.
// The note itself keeps nothing of the Options list's scroll bar beside its text.
TEST_F(BrowserScriptCards, TheEndKeyDuringAScriptLeavesTheWholeFirstScreen) {
  ASSERT_TRUE(frame_becomes("browser_script_vars")) << emu_.output();
  ASSERT_TRUE(key(KEY_DOWN, "browser_script_vars_spin"));
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "browser_options_open"));
  std::string note;
  ASSERT_TRUE(tap_until_settled(KEY_SOFT_LEFT, {"browser_options_open"}, &note))
      << "the unit runs behind its wait note";
  // The list's scroll bar and its number stand in the rightmost columns above the soft keys.
  constexpr std::size_t kBarColumn = 88, kBarRows = 54;
  ASSERT_EQ(note.size(), 96u * 65u);
  for (std::size_t y = 0; y < kBarRows; ++y)
    ASSERT_EQ(note.compare(y * 96 + kBarColumn, 96 - kBarColumn, std::string(96 - kBarColumn, '0')), 0)
        << "row " << y << " of the wait note shows the list's scroll bar";
  ASSERT_TRUE(tap(KEY_END));
  ASSERT_TRUE(frame_becomes("first_screen")) << "the browser ended to the first screen, drawn whole";
  const std::string idle = remote_screen::golden_pixels("first_screen");
  for (auto until = std::chrono::steady_clock::now() + 2s; std::chrono::steady_clock::now() < until;)
    if (auto r = receive(200ms); r && r->kind == Record::kFrame) {
      ASSERT_EQ(remote_screen::pixels_of(RemoteUiClient::frame_to_pbm(r->frame)), idle) << "the first screen changed";
    }
}

// A call while the unit runs behind its full-screen wait note: the incoming-call screen is the
// one idle shows, with nothing of the note left on it. The signal and battery bars, which idle
// keeps beside it, are not drawn over the browser: their columns are not compared.
class BrowserScriptCall : public BrowserScriptCards {
 protected:
  std::string settings() const override {
    return std::string("BrowserStartHost=") + kStartHost + "\nTraceFilter=ALL\nTraceLog=1\n";
  }
  void SetUp() override {
    partners_.use(emu_);
    BrowserScriptCards::SetUp();
  }
  PartnerButtons partners_;
};

TEST_F(BrowserScriptCall, ACallDuringAScriptShowsTheWholeIncomingCallScreen) {
  ASSERT_TRUE(frame_becomes("browser_script_vars")) << emu_.output();
  ASSERT_TRUE(phone_up());
  ASSERT_TRUE(trace_reaches("UI_SIM_INIT_OK", 1)) << "no SIM start-up";
  partners_.press('1');
  ASSERT_TRUE(trace_reaches(PartnerButtons::kMessage, 2)) << "the partner did not register";
  ASSERT_TRUE(key(KEY_DOWN, "browser_script_vars_spin"));
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "browser_options_open"));
  ASSERT_TRUE(tap_until_settled(KEY_SOFT_LEFT, {"browser_options_open"})) << "the unit runs behind its wait note";
  partners_.press('1');
  constexpr std::size_t kLeftBar = 5, kRightBar = 91;  // the bars' columns, icons included
  auto outside_bars = [&](std::string p) {
    for (std::size_t y = 0; y < 65 && p.size() == 96u * 65u; ++y) {
      p.replace(y * 96, kLeftBar, kLeftBar, '0');
      p.replace(y * 96 + kRightBar, 96 - kRightBar, 96 - kRightBar, '0');
    }
    return p;
  };
  const std::string incoming = outside_bars(remote_screen::golden_pixels("incoming_12345"));
  ASSERT_EQ(incoming.size(), 96u * 65u);
  bool shown = false;
  for (auto until = std::chrono::steady_clock::now() + 60s; !shown && std::chrono::steady_clock::now() < until;)
    if (auto r = receive(500ms); r && r->kind == Record::kFrame)
      shown = outside_bars(remote_screen::pixels_of(RemoteUiClient::frame_to_pbm(r->frame))) == incoming;
  EXPECT_TRUE(shown) << "the incoming call's screen never showed whole";
}

}  // namespace

namespace {

constexpr const char* kPictureDeck = R"deck(<?xml version="1.0"?>
<!DOCTYPE wml PUBLIC "-//WAPFORUM//DTD WML 1.1//EN" "http://www.wapforum.org/DTD/wml_1.1.xml">
<wml>
<card id="pic" title="Picture">
<p>Look</p>
<p><img src="mark.wbmp" alt="mark"/></p>
</card>
</wml>
)deck";

// A 16 x 10 mark no text draws: a frame with a diagonal and a filled corner.
constexpr int kMarkWidth = 16, kMarkHeight = 10;
std::string mark_bits() {
  std::string bits;
  for (int y = 0; y < kMarkHeight; ++y)
    for (int x = 0; x < kMarkWidth; ++x) {
      const bool edge = x == 0 || y == 0 || x == kMarkWidth - 1 || y == kMarkHeight - 1;
      const bool corner = x >= 11 && y >= 5;
      bits += edge || corner || x == y + 2 ? '1' : '0';
    }
  return bits;
}

// Whether the LCD's 96 x 65 bits hold the mark anywhere.
bool holds_mark(const std::string& screen, const std::string& mark) {
  if (screen.size() != 96u * 65u) return false;
  for (int oy = 0; oy + kMarkHeight <= 65; ++oy)
    for (int ox = 0; ox + kMarkWidth <= 96; ++ox) {
      bool same = true;
      for (int y = 0; same && y < kMarkHeight; ++y)
        same = screen.compare((oy + y) * 96 + ox, kMarkWidth, mark, y * kMarkWidth, kMarkWidth) == 0;
      if (same) return true;
    }
  return false;
}

// A card with a WBMP picture made by netpbm: the picture is fetched after the card and drawn
// on it pixel for pixel.
class BrowserPicture : public BrowserCards {
 protected:
  void SetUp() override {
    decks_ = emu_.dir() / "decks";
    std::filesystem::create_directories(decks_);
    ASSERT_TRUE(compile(kPictureDeck, "pic.wmlc"));
    {
      std::ofstream pbm(decks_ / "mark.pbm");
      pbm << "P1\n" << kMarkWidth << " " << kMarkHeight << "\n";
      const std::string bits = mark_bits();
      for (int y = 0; y < kMarkHeight; ++y) pbm << bits.substr(y * kMarkWidth, kMarkWidth) << "\n";
    }
    const std::string cmd = "pbmtowbmp " + (decks_ / "mark.pbm").string() + " > " + (decks_ / "mark.wbmp").string();
    ASSERT_EQ(std::system(cmd.c_str()), 0) << "pbmtowbmp (netpbm) failed";
    std::ofstream(decks_ / "mark.wbmp.hdr") << "status 20\ntype 21\n";
    BrowserCards::SetUp();
  }
  std::vector<std::string> extra_args() const override { return {"-url", "http://fake.host/pic.wmlc"}; }
};

TEST_F(BrowserPicture, TheCardsWbmpIsDrawnPixelForPixel) {
  const std::string mark = mark_bits();
  bool seen = false;
  std::string last;
  for (auto until = std::chrono::steady_clock::now() + 60s; !seen && std::chrono::steady_clock::now() < until;)
    if (auto r = receive(500ms); r && r->kind == Record::kFrame) {
      last = RemoteUiClient::frame_to_pbm(r->frame);
      seen = holds_mark(remote_screen::pixels_of(last), mark);
    }
  EXPECT_TRUE(emu_.wait_output("url http://fake.host/mark.wbmp", 1s)) << "the picture was asked for";
  EXPECT_TRUE(seen) << "the mark never showed; the last frame:\n" << last << emu_.output();
}

}  // namespace

namespace {
constexpr const char* kHomeDeck = R"(<?xml version="1.0"?>
<!DOCTYPE wml PUBLIC "-//WAPFORUM//DTD WML 1.1//EN" "http://www.wapforum.org/DTD/wml_1.1.xml">
<wml>
<card id="home" title="Home">
<p>Home page</p>
</card>
</wml>
)";

// The Options list's Home: the start-URL application opens the active connection set's home
// page, factory set 0's http://127.0.0.1:8080/index.wml, which the fake serves from DIR/index.wml.
class BrowserHome : public BrowserCards {
 protected:
  void SetUp() override {
    decks_ = emu_.dir() / "decks";
    std::filesystem::create_directories(decks_);
    ASSERT_TRUE(compile(kHomeDeck, "index.wml"));
    BrowserCards::SetUp();
  }
};

TEST_F(BrowserHome, HomeInTheOptionsListOpensTheActiveSetsHomePage) {
  ASSERT_TRUE(frame_becomes("first_screen"));
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "menu_main_1"));
  ASSERT_TRUE(key(KEY_9, "menu_main_9"));
  ASSERT_TRUE(tap(KEY_SOFT_LEFT));
  ASSERT_TRUE(frame_becomes("browser_card_one_1")) << emu_.output();
  ASSERT_TRUE(key_leaves(KEY_SOFT_LEFT, "browser_card_one_1")) << "the Options list opens";
  // The list opens on the focused link's entry, below Home and the entry after it.
  ASSERT_TRUE(tap(KEY_UP));
  ASSERT_TRUE(tap(KEY_UP));
  ASSERT_TRUE(tap(KEY_SOFT_LEFT));
  ASSERT_TRUE(frame_becomes("browser_home_card")) << emu_.output();
  EXPECT_NE(emu_.output().find("url http://127.0.0.1:8080/index.wml"), std::string::npos) << emu_.output();
}

}  // namespace

namespace {

constexpr const char* kSecretDeck = R"(<?xml version="1.0"?>
<!DOCTYPE wml PUBLIC "-//WAPFORUM//DTD WML 1.1//EN" "http://www.wapforum.org/DTD/wml_1.1.xml">
<wml>
<card id="s" title="Secret">
<p>Inside</p>
</card>
</wml>
)";

// A page behind Basic authentication: the user name is asked in the phone's editor and the
// password in the dialog's hidden entry, and the page is fetched again with them.
class BrowserAuth : public BrowserCards {
 protected:
  void SetUp() override {
    decks_ = emu_.dir() / "decks";
    std::filesystem::create_directories(decks_);
    ASSERT_TRUE(compile(kSecretDeck, "secret.wmlc"));
    std::ofstream(decks_ / "secret.wmlc.hdr", std::ios::app) << "realm zone\n";
    BrowserCards::SetUp();
  }
  std::vector<std::string> extra_args() const override { return {"-url", "http://fake.host/secret.wmlc"}; }
  // The trace file holds text; the frames that come meanwhile end in last.
  ::testing::AssertionResult traced(const std::string& text, std::string* last) {
    for (auto until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < until;) {
      if (remote_screen::read_file(emu_.dir() / "LogsAndTraces" / "trace.log").find(text) != std::string::npos)
        return ::testing::AssertionSuccess();
      if (auto r = receive(200ms); r && r->kind == Record::kFrame)
        *last = remote_screen::pixels_of(RemoteUiClient::frame_to_pbm(r->frame));
    }
    return ::testing::AssertionFailure() << "never traced: " << text;
  }
  // Frames (after shown) until one that is not in seen shows and no other follows for a
  // moment; it is added to seen.
  ::testing::AssertionResult settles_on_new(std::vector<std::string>* seen, const std::string& last = {}) {
    remote_screen::ScreenWatch watch;
    if (!last.empty()) watch.take(last);
    auto changed = std::chrono::steady_clock::now();
    for (auto until = changed + 60s; std::chrono::steady_clock::now() < until;) {
      if (auto r = receive(200ms); r && r->kind == Record::kFrame) {
        if (watch.take(remote_screen::pixels_of(RemoteUiClient::frame_to_pbm(r->frame))))
          changed = std::chrono::steady_clock::now();
      }
      const std::string shown = watch.screen();
      const bool fresh = !shown.empty() && std::find(seen->begin(), seen->end(), shown) == seen->end();
      if (fresh && std::chrono::steady_clock::now() - changed > 800ms) {
        seen->push_back(shown);
        return ::testing::AssertionSuccess();
      }
    }
    return ::testing::AssertionFailure() << "no new screen settled";
  }
};

// The rows above the softkeys.
std::string above_softkeys(const std::string& pixels) { return pixels.substr(0, 54 * 96); }

TEST_F(BrowserAuth, TheNameTypedInThePhonesEditorIsSentAndThePageShown) {
  ASSERT_TRUE(emu_.wait_output("url http://fake.host/secret.wmlc headers", 60s)) << emu_.output();
  ASSERT_TRUE(phone_up());
  std::vector<std::string> seen = {
      remote_screen::golden_pixels("first_screen")};
  std::string shown;
  ASSERT_TRUE(traced("BrowserSession: the input editor is open", &shown));
  ASSERT_TRUE(settles_on_new(&seen, shown)) << "the user name's editor is drawn";
  std::string off;
  EXPECT_TRUE(screen_blinks(5s, &off)) << "the editor's cursor blinks";
  EXPECT_EQ(off, seen.back()) << "with the cursor off the editor is the screen that settled";
  // Key 2 once: the first letter of its list, a capital at the start of the text.
  ASSERT_TRUE(tap(KEY_2));
  ASSERT_TRUE(settles_on_new(&seen)) << "the letter typed changes the screen";
  EXPECT_TRUE(above_softkeys(seen[2]) != above_softkeys(seen[1])) << "the letter shows above the softkeys";
  ASSERT_TRUE(tap(KEY_SOFT_LEFT)) << "a typed name is accepted";
  ASSERT_TRUE(settles_on_new(&seen)) << "the password's entry opens";
  // The password in small letters, one tap each of keys 7 and 9; once the multi-tap of the
  // last one has ended the field shows only stars.
  for (std::uint8_t k : {KEY_7, KEY_9}) ASSERT_TRUE(tap(k));
  ASSERT_TRUE(frame_becomes("browser_auth_password")) << "the hidden password \"pw\"";
  ASSERT_TRUE(tap(KEY_SOFT_LEFT));
  // The second request's Authorization, as WSP encodes Basic credentials: the field 0x87, the
  // value's length, Basic (0x80), then the user name and the password, each a text with its
  // zero byte.
  auto hex = [](unsigned v) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", v & 0xFF);
    return std::string(two);
  };
  std::string value = "80";
  for (const std::string text : {"A", "pw"}) {
    for (unsigned char c : text) value += hex(c);
    value += "00";
  }
  const std::string authorization = "87" + hex(static_cast<unsigned>(value.size() / 2)) + value;
  ASSERT_TRUE(emu_.wait_output("secret.wmlc headers 87", 60s)) << emu_.output();
  EXPECT_NE(emu_.output().find("secret.wmlc headers " + authorization), std::string::npos)
      << "want " << authorization << " in " << emu_.output();
  EXPECT_TRUE(frame_becomes("browser_auth_card")) << "the page is shown";
}

}  // namespace
