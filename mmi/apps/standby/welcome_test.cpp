// The welcome note, the SIM's text and the start-up logo: their storage in the EEPROM and
// group 141, the note's editor, the greeting at power-up and the PC link's records.
#include "mmi/apps/standby/welcome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/services/phone_heap.h"
#include "host/services/shell_files.h"
#include "mmi/framework/gfx/bitmap_ops.h"
#include "mmi/framework/gfx/ppm.h"
#include "mmi/framework/gfx/ppm_test_built.h"
#include "mmi/framework/input/text_editor.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/notes/note.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_event_hooks.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_defs.h"
#include "mmi/framework/win/win_manager.h"
#include "platform/kernel/os_mem.h"
#include "platform/kernel/os_timer.h"
#include "platform/lib/text_id.h"
#include "platform/lib/ui_key_events.h"
#include "platform/pmm/ee_var.h"
#include "platform/pmm/pmm_fixture.h"

namespace {

using pmm_test::Bytes;

const char* g_sim_text = "";

// Cyrillic and Greek (no letter of the default alphabet) by turns: only the two-byte form codes them.
std::u16string mixed(int pairs) {
  std::u16string s;
  for (int i = 0; i < pairs; ++i) s += u"\u0416\u03B1";
  return s;
}

struct Event {
  std::uint16_t code;
  std::uintptr_t a, b;
};

class Welcome : public pmm_test::PmmFixture {
 protected:
  void SetUp() override {
    ASSERT_EQ(PhoneHeapCreate(), 1);
    PmmFixture::SetUp();
    UiWords = {};
    UiEventRing = {};
    UiEventArgs = {};
    menu_dyn_reset();
    win_reset();
    editor_reset();
    g_sim_text = "";
    WelcomeHooks hooks;
    hooks.sim_welcome_message = [](char out[21]) { std::strncpy(out, g_sim_text, 20); };
    welcome_hooks_set(hooks);
    welcome_reset();
    ASSERT_NE(ppm_test::built_package_load(), nullptr);
    ppm_test::package_texts_use();
    text_language_set(LANG_FALLBACK);
  }
  void TearDown() override {
    events();
    welcome_reset();
    welcome_hooks_set({});
    menu_dyn_reset();
    text_hooks_set({});
    text_chunk_cache_clear();
    win_reset();
    editor_reset();
    PmmFixture::TearDown();
    PhoneHeapDestroy();
  }
  static std::uint16_t send(std::uint16_t (*handler)(std::uint16_t), std::uint16_t code, std::uintptr_t a = 0) {
    UiEventArgs.count = 1;
    UiEventArgs.arg = {a, 0, 0};
    return handler(code);
  }
  static std::vector<Event> events() {
    std::vector<Event> out;
    for (std::uint16_t code; (code = ui_event_ring_next()) != UI_QUEUE_EMPTY;)
      out.push_back({code, UiEventArgs.arg[0], UiEventArgs.arg[1]});
    return out;
  }
  static const Event* find(const std::vector<Event>& e, std::uint16_t code) {
    for (const Event& x : e)
      if (x.code == code) return &x;
    return nullptr;
  }
  static std::u16string inline_text(const void* ref) {
    const auto* b = static_cast<const std::uint8_t*>(ref);
    std::u16string s;
    if (b == nullptr || b[1] != 255) return u"(not inline)";
    for (const auto* c = reinterpret_cast<const Ucs2Char*>(b) + 1; *c != 0; ++c) s.push_back(static_cast<char16_t>(*c));
    return s;
  }
  static std::vector<Ucs2Char> ucs2(const std::u16string& s) {
    std::vector<Ucs2Char> out(s.begin(), s.end());
    out.push_back(0);
    return out;
  }
  static Bytes note_var() {
    Bytes v(WELCOME_VAR_BYTES);
    EXPECT_TRUE(ee_var_read(v.data(), v.size(), WELCOME_NOTE_VAR));
    return v;
  }
  static const void* shown(std::uint8_t id) {
    const WinInstance* w = win_find_any(id);
    return w != nullptr ? w->content : nullptr;
  }
  // The built-in logo in pages of 8 rows, read from the picture the image table is made of.
  static Bytes logo_from_pbm() {
    std::ifstream in(std::filesystem::path(Z7K4_IMAGE_DIR) / "0334.pbm");
    std::string magic, token;
    int w = 0, h = 0;
    in >> magic;
    while (in >> token && token[0] == '#') std::getline(in, token);
    w = std::stoi(token);
    in >> h;
    Bytes pages(STARTUP_LOGO_BYTES);
    EXPECT_EQ(magic, "P1");
    EXPECT_EQ(w, 96);
    EXPECT_EQ(h, 64);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        char c = 0;
        in >> c;
        if (c == '1') pages[x + 96 * (y / 8)] |= static_cast<std::uint8_t>(1u << (y % 8));
      }
    return pages;
  }
  void logo_store(const Bytes& pages) {
    auto* q = static_cast<WelcomeWriteRequest*>(os_mem_alloc(sizeof(WelcomeWriteRequest)));
    *q = WelcomeWriteRequest{};
    q->write_logo = 1;
    q->logo = static_cast<std::uint8_t*>(pmm_test::block(pages));
    q->logo_length = pages.size();
    ASSERT_EQ(welcome_settings_write(q), WELCOME_WRITE_DONE);
    drain();
  }
};

TEST_F(Welcome, NotesAreStoredInTheSimCodingWithinThirtySixBytes) {
  struct Case {
    const char* what;
    std::u16string text;
    bool stored;
    std::uint8_t coded_length;
  };
  const Case cases[] = {
      // The default alphabet codes these letters as ASCII does.
      {"default alphabet", u"Hello", true, 5},
      {"36 letters fill the field", std::u16string(36, u'a'), true, 36},
      {"37 letters do not fit", std::u16string(37, u'a'), false, 0},
      {"a brace takes two bytes", u"{a}", true, 5},
      {"Cyrillic in the 0x81 form: three bytes ahead, one per character", u"\u0416\u0416", true, 5},
      {"18 Cyrillic characters fit in that form", std::u16string(18, u'\u0416'), true, 21},
      {"two alphabets need 0x80, two bytes a character: 18 are too many", mixed(9), false, 0},
      {"empty", u"", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(welcome_note_write(ucs2(c.text).data()), c.stored);
    const Bytes v = note_var();
    EXPECT_EQ(v[0], c.coded_length);
    WelcomeNote back;
    welcome_note_read(&back);
    EXPECT_EQ(std::u16string(back.begin(), std::find(back.begin(), back.end(), 0)), c.stored ? c.text : u"");
  }
  welcome_note_write(ucs2(u"Hello").data());
  const Bytes v = note_var();
  EXPECT_EQ(Bytes(v.begin() + 1, v.begin() + 6), (Bytes{'H', 'e', 'l', 'l', 'o'}));
}

TEST_F(Welcome, TheFirstStartTakesTheBuiltInLogoAndAStoredLogoStays) {
  std::uint16_t count = 9;
  ASSERT_EQ(pmm_record_count(STARTUP_LOGO_GROUP, &count), PMM_OK);
  ASSERT_EQ(count, 0);
  Bytes buffer(STARTUP_LOGO_BUFFER);
  EXPECT_TRUE(startup_logo_load(buffer.data()));
  const Bytes pbm = logo_from_pbm();
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + STARTUP_LOGO_BYTES), pbm);
  drain();
  EXPECT_EQ(read(STARTUP_LOGO_GROUP, 0), pbm);

  // A logo of the user's own is read back, not replaced by the built-in one.
  Bytes own(STARTUP_LOGO_BYTES);
  own[5] = 0x81;
  logo_store(own);
  std::fill(buffer.begin(), buffer.end(), 0);
  EXPECT_TRUE(startup_logo_load(buffer.data()));
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + STARTUP_LOGO_BYTES), own);
}

TEST_F(Welcome, TheReadReplyCarriesTheItemsAndABlankLogoAsNone) {
  welcome_note_write(ucs2(u"Hi").data());
  sim_welcome_write("Operator");
  logo_store(Bytes(STARTUP_LOGO_BYTES, 0));
  WelcomeReadReply* r = welcome_settings_read();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->note_present, 1);
  EXPECT_EQ(r->sim_text_present, 1);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(r->note)), u"Hi");
  EXPECT_STREQ(r->sim_text, "Operator");
  EXPECT_EQ(r->logo_height, 0);
  EXPECT_EQ(r->logo_width, 0);
  EXPECT_EQ(r->logo, nullptr);
  welcome_reply_free(r);

  logo_store(Bytes(STARTUP_LOGO_BYTES, 0x10));
  welcome_note_write(ucs2(u"").data());
  r = welcome_settings_read();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->note_present, 0);
  EXPECT_EQ(r->logo_height, 64);
  EXPECT_EQ(r->logo_width, 96);
  ASSERT_NE(r->logo, nullptr);
  EXPECT_EQ(Bytes(r->logo, r->logo + STARTUP_LOGO_BYTES), Bytes(STARTUP_LOGO_BYTES, 0x10));
  welcome_reply_free(r);
}

TEST_F(Welcome, WritesThatDoNotFitAreRefusedAndTheOldItemsStay) {
  welcome_note_write(ucs2(u"Old").data());
  sim_welcome_write("Old SIM");
  const Bytes old_logo(STARTUP_LOGO_BYTES, 0x42);
  logo_store(old_logo);
  auto* q = static_cast<WelcomeWriteRequest*>(os_mem_alloc(sizeof(WelcomeWriteRequest)));
  *q = WelcomeWriteRequest{};
  q->write_note = 1;
  q->note = static_cast<Ucs2Char*>(os_mem_alloc(40 * sizeof(Ucs2Char)));
  for (int i = 0; i < 39; ++i) q->note[i] = 'n';
  q->note[39] = 0;
  q->write_sim_text = 1;
  q->sim_text = static_cast<char*>(os_mem_alloc(40));
  std::memset(q->sim_text, 's', 40);  // no end within the room
  q->write_logo = 1;
  q->logo = static_cast<std::uint8_t*>(os_mem_alloc(100));
  std::memset(q->logo, 0xFF, 100);
  q->logo_length = 100;
  EXPECT_EQ(welcome_settings_write(q), WELCOME_WRITE_NOTHING);
  drain();
  WelcomeNote n;
  welcome_note_read(&n);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(n.data())), u"Old");
  char sim[WELCOME_VAR_BYTES];
  sim_welcome_read(sim, sizeof sim);
  EXPECT_STREQ(sim, "Old SIM");
  EXPECT_EQ(read(STARTUP_LOGO_GROUP, 0), old_logo);
}

TEST_F(Welcome, TheSimsOwnTextComesBeforeTheStoredCopy) {
  sim_welcome_write("Stored");
  char text[WELCOME_VAR_BYTES];
  sim_welcome_read(text, sizeof text);
  EXPECT_STREQ(text, "Stored");
  g_sim_text = "From the SIM";
  sim_welcome_read(text, sizeof text);
  EXPECT_STREQ(text, "From the SIM");
  sim_welcome_read(text, 5);
  EXPECT_STREQ(text, "From") << "cut to the buffer";
  EXPECT_FALSE(sim_welcome_write(std::string(37, 'x').c_str()));
}

TEST_F(Welcome, TheGreetingShowsEachItemFor208TicksAndEndsWith1416) {
  welcome_note_write(ucs2(u"Hello").data());
  g_sim_text = "SIM hello";
  ASSERT_EQ(send(greeting_handler, APPL_ENTER), APPL_HANDLED);
  std::vector<Event> e = events();
  ASSERT_NE(find(e, 1435), nullptr);
  struct Step {
    const char* what;
    std::uint8_t window;
  };
  // Item 2 (the greeting note) has no kind while UI word 32 is 0; the logo is the built-in one.
  const Step steps[] = {{"note", WIN_STARTUP_TEXT}, {"logo", WIN_STARTUP_LOGO}, {"SIM text", WIN_STARTUP_TEXT}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    EXPECT_EQ(send(greeting_handler, 1435), APPL_HANDLED);
    EXPECT_NE(shown(s.window), nullptr);
    EXPECT_EQ(os_timer_remaining(50), GREETING_ITEM_TICKS);
    EXPECT_EQ(find(events(), APPL_LEAVE_REQ), nullptr);
  }
  EXPECT_EQ(inline_text(shown(WIN_STARTUP_TEXT)), u"SIM hello");
  EXPECT_EQ(shown(WIN_STARTUP_LOGO), nullptr) << "one item at a time";
  send(greeting_handler, 1435);
  e = events();
  ASSERT_NE(find(e, APPL_LEAVE_REQ), nullptr) << "nothing more to show";
  EXPECT_EQ(send(greeting_handler, APPL_LEAVE_REQ), APPL_LEAVE_OK);
  e = events();
  const Event* done = find(e, EV_GREETING_DONE);
  ASSERT_NE(done, nullptr);
  EXPECT_EQ(done->a, APPL_GREETING);
  EXPECT_EQ(shown(WIN_STARTUP_TEXT), nullptr);
}

TEST_F(Welcome, TheGreetingWithNothingToShowOrAKeyEndsAtOnce) {
  logo_store(Bytes(STARTUP_LOGO_BYTES, 0));
  send(greeting_handler, APPL_ENTER);
  events();
  send(greeting_handler, 1435);
  EXPECT_NE(find(events(), APPL_LEAVE_REQ), nullptr);
  EXPECT_EQ(shown(WIN_STARTUP_TEXT), nullptr);
  EXPECT_EQ(shown(WIN_STARTUP_LOGO), nullptr);

  welcome_note_write(ucs2(u"Hello").data());
  send(greeting_handler, APPL_ENTER);
  send(greeting_handler, 1435);
  events();
  ASSERT_NE(shown(WIN_STARTUP_TEXT), nullptr);
  EXPECT_EQ(send(greeting_handler, UI_KEY_DOWN, 5), UI_EVENT_NONE);
  EXPECT_NE(find(events(), APPL_LEAVE_REQ), nullptr);
  send(greeting_handler, APPL_LEAVE_REQ);
  EXPECT_NE(os_timer_state(50), OS_TIMER_ARMED);
  EXPECT_EQ(shown(WIN_STARTUP_TEXT), nullptr);
}

// A note's time-out (1433) while a note stands over the greeting is the note's: it goes on
// (to close the note) and the item stays; without a note 1433 steps the greeting on.
TEST_F(Welcome, ANotesTimeOutOverTheGreetingIsLeftToTheNote) {
  welcome_note_write(ucs2(u"Hello").data());
  send(greeting_handler, APPL_ENTER);
  send(greeting_handler, 1435);
  events();
  ASSERT_NE(shown(WIN_STARTUP_TEXT), nullptr);
  Notes.levels = 1;
  EXPECT_EQ(send(greeting_handler, 1433), 1433);
  EXPECT_NE(shown(WIN_STARTUP_TEXT), nullptr) << "the note is still the greeting's first item";
  Notes = {};
  EXPECT_EQ(send(greeting_handler, 1433), APPL_HANDLED);
  EXPECT_NE(shown(WIN_STARTUP_LOGO), nullptr) << "on to the logo";
  EXPECT_EQ(shown(WIN_STARTUP_TEXT), nullptr);
}

// At power-up the greeting holds its items until the SIM-start check has ended (1416 with
// 256, seen whichever application is current), or until its wait runs out; the PIN request
// that pushes it aside before it showed anything brings it back on the idle screen after the
// check.
TEST_F(Welcome, ThePowerUpGreetingWaitsForTheSimStartCheck) {
  welcome_note_write(ucs2(u"Hello").data());
  WelcomeHooks hooks;
  hooks.wait_for_sim_check = true;
  auto check_done = [](std::uintptr_t application) {
    UiEventArgs = {1, {application, 0, 0}};
    return ui_event_hooks_run(EV_GREETING_DONE, UI_HOOK_BEFORE_APPL);
  };
  enum class Then { check_ends, wait_runs_out, pushed_aside };
  for (Then then : {Then::check_ends, Then::wait_runs_out, Then::pushed_aside}) {
    SCOPED_TRACE(static_cast<int>(then));
    welcome_hooks_set(hooks);
    welcome_reset();
    appl_current_set(APPL_GREETING);
    ASSERT_EQ(send(greeting_handler, APPL_ENTER), APPL_HANDLED);
    EXPECT_EQ(find(events(), 1435), nullptr);
    EXPECT_EQ(os_timer_remaining(50), GREETING_SIM_WAIT_TICKS);
    EXPECT_EQ(send(greeting_handler, 1433), 1433) << "nothing to step on yet";
    EXPECT_EQ(shown(WIN_STARTUP_TEXT), nullptr) << "no item before the check";
    check_done(APPL_GREETING);  // the greeting's own end is not the check's
    EXPECT_TRUE(events().empty());
    switch (then) {
      case Then::check_ends:
        check_done(256);
        ASSERT_NE(find(events(), 1435), nullptr);
        break;
      case Then::wait_runs_out:
        break;
      case Then::pushed_aside: {
        constexpr std::uintptr_t kPinRequest = 64;
        send(greeting_handler, APPL_START, kPinRequest);
        EXPECT_EQ(send(greeting_handler, APPL_LEAVE_REQ), APPL_LEAVE_OK);
        events();
        appl_current_set(APPL_IDLE);
        check_done(256);
        const std::vector<Event> e = events();
        const Event* again = find(e, APPL_START);
        ASSERT_NE(again, nullptr) << "the greeting comes again";
        EXPECT_EQ(again->a, APPL_GREETING);
        appl_current_set(APPL_GREETING);
        send(greeting_handler, APPL_ENTER);
        ASSERT_NE(find(events(), 1435), nullptr) << "the check is over: at once";
        break;
      }
    }
    EXPECT_EQ(send(greeting_handler, 1435), APPL_HANDLED);
    EXPECT_NE(shown(WIN_STARTUP_TEXT), nullptr) << "the note";
    send(greeting_handler, APPL_LEAVE_REQ);
    events();
  }
  ui_event_hooks_init();
  appl_current_set(APPL_IDLE);
}

// An application started over the greeting takes the screen at once; the greeting ends when
// it comes back to it. Its own start (a re-entry) leaves the item up.
TEST_F(Welcome, AnApplicationStartedOverTheGreetingTakesTheScreen) {
  welcome_note_write(ucs2(u"Hello").data());
  send(greeting_handler, APPL_ENTER);
  send(greeting_handler, 1435);
  events();
  EXPECT_EQ(send(greeting_handler, APPL_START, APPL_GREETING), APPL_START);
  EXPECT_NE(shown(WIN_STARTUP_TEXT), nullptr) << "its own start";
  constexpr std::uintptr_t kQuestion = 148;
  EXPECT_EQ(send(greeting_handler, APPL_START, kQuestion), APPL_START) << "the manager starts it";
  EXPECT_EQ(shown(WIN_STARTUP_TEXT), nullptr);
  EXPECT_NE(os_timer_state(50), OS_TIMER_ARMED);
  EXPECT_EQ(find(events(), EV_GREETING_DONE), nullptr) << "not over until it is resumed";
  EXPECT_EQ(send(greeting_handler, APPL_RESUME), APPL_LEAVE_OK);
  const std::vector<Event> raised = events();
  const Event* done = find(raised, EV_GREETING_DONE);
  ASSERT_NE(done, nullptr);
  EXPECT_EQ(done->a, APPL_GREETING);
}

// What the idle screen was sent while the greeting ended, and the key's arguments it saw.
std::vector<std::uint16_t> g_idle_codes;
std::uint16_t idle_recorder(std::uint16_t code) {
  g_idle_codes.push_back(code);
  return code == APPL_ENTER ? APPL_HANDLED : code == APPL_LEAVE_REQ ? APPL_LEAVE_OK : code;
}

// A key during the greeting ends it before the key's rules run, through the real application
// manager: the idle screen is current by then and the key keeps its arguments, so it does
// its work there. Outside the greeting the hook changes nothing.
TEST_F(Welcome, AKeyEndsTheGreetingBeforeItsRulesAndStaysTheIdleScreens) {
  const ApplHandler idle_before = ApplTable[APPL_IDLE].handler;
  const ApplHandler greeting_before = ApplTable[APPL_GREETING].handler;
  ui_event_hooks_init();
  appl_handler_set(APPL_IDLE, idle_recorder);
  greeting_install();
  welcome_note_write(ucs2(u"Hello").data());
  g_idle_codes.clear();
  appl_current_set(APPL_IDLE);
  UiEventArgs = {1, {APPL_GREETING, 0, 0}};
  ui_event_raise(ui_event_word(APPL_START, 1), APPL_GREETING);
  for (std::uint16_t code; (code = ui_event_ring_next()) != UI_QUEUE_EMPTY;) appl_manager(code);
  ASSERT_EQ(appl_current(), APPL_GREETING);
  ASSERT_NE(shown(WIN_STARTUP_TEXT), nullptr) << "the note is up";
  g_idle_codes.clear();

  constexpr std::uint8_t kKey = 5;
  UiEventArgs = {1, {kKey, 0, 0}};
  EXPECT_EQ(ui_event_hooks_run(UI_KEY_DOWN, UI_HOOK_BEFORE_RULES), UI_KEY_DOWN);
  EXPECT_EQ(appl_current(), APPL_IDLE);
  EXPECT_EQ(UiEventArgs.count, 1);
  EXPECT_EQ(UiEventArgs.arg[0], kKey) << "the rules still see the key";
  EXPECT_EQ(g_idle_codes, std::vector<std::uint16_t>{APPL_ENTER});
  EXPECT_EQ(shown(WIN_STARTUP_TEXT), nullptr);
  EXPECT_NE(os_timer_state(50), OS_TIMER_ARMED);
  const std::vector<Event> raised = events();
  const Event* done = find(raised, EV_GREETING_DONE);
  ASSERT_NE(done, nullptr);
  EXPECT_EQ(done->a, APPL_GREETING);

  // Later keys pass untouched.
  g_idle_codes.clear();
  EXPECT_EQ(ui_event_hooks_run(UI_KEY_DOWN, UI_HOOK_BEFORE_RULES), UI_KEY_DOWN);
  EXPECT_TRUE(g_idle_codes.empty());
  EXPECT_TRUE(events().empty());

  ui_event_hooks_init();
  appl_handler_set(APPL_IDLE, idle_before);
  appl_handler_set(APPL_GREETING, greeting_before);
  appl_current_set(0);
}

TEST_F(Welcome, TheEditorSavesClearsAndRefusesANoteThatDoesNotFit) {
  struct Case {
    const char* what;
    std::u16string typed;
    std::uint8_t note_kind;
    std::u16string note_text;
    bool restarts;
    std::u16string stored;
    bool by_softkey = false;
  };
  const Case cases[] = {
      {"saved", u"Hello", 3, u"Welcome note saved", false, u"Hello"},
      {"saved through the Options softkey", u"Hello", 3, u"Welcome note saved", false, u"Hello", true},
      {"empty clears", u"", 3, u"Welcome note cleared", false, u""},
      {"too long in the default alphabet", std::u16string(37, u'a'), 30, u"Only 36 characters fit", true, u"Old"},
      {"too long in two alphabets", mixed(9), 30, u"Only 17 characters fit", true, u"Old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    welcome_note_write(ucs2(u"Old").data());
    ASSERT_EQ(send(welcome_edit_handler, APPL_ENTER), APPL_HANDLED);
    EXPECT_TRUE(editor_is_open());
    events();
    // What the user typed, then Options and Save.
    welcome_edit_text()->fill(0);
    std::copy(c.typed.begin(), c.typed.end(), welcome_edit_text()->begin());
    // The Options softkey (2450) ends the editor itself; its completion (1400) comes closed.
    if (c.by_softkey) {
      EXPECT_EQ(send(welcome_edit_handler, 2450), APPL_HANDLED);
      EXPECT_FALSE(editor_is_open());
    } else {
      editor_close(0);
      EXPECT_EQ(send(welcome_edit_handler, 1400), APPL_HANDLED);
    }
    ASSERT_NE(menu_dyn_header(11), nullptr) << "the options";
    events();
    EXPECT_EQ(send(welcome_edit_handler, 1210), APPL_CLOSE_DONE);
    const std::vector<Event> e = events();
    const Event* note = find(e, 550);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->a, c.note_kind);
    const auto* ref = reinterpret_cast<const std::uint8_t*>(note->b);
    const std::u16string text = ref != nullptr && ref[1] == 255
                                    ? inline_text(ref)
                                    : std::u16string(reinterpret_cast<const char16_t*>(text_resolve(ref, text_language(), true)));
    EXPECT_EQ(text, c.note_text);
    const Event* start = find(e, APPL_START);
    EXPECT_EQ(start != nullptr && start->a == APPL_WELCOME_EDIT, c.restarts);
    WelcomeNote n;
    welcome_note_read(&n);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(n.data())), c.stored);
    EXPECT_EQ(menu_dyn_header(11), nullptr);
  }
}

}  // namespace
