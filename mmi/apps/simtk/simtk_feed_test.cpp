// The command feed: the file's lines, and the order in which a SIM would send them.
#include "mmi/apps/simtk/simtk_feed.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/services/phone_heap.h"
#include "mmi/apps/simtk/simtk.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_event_hooks.h"
#include "platform/kernel/os_mem.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(SimtkFeedParse, Lines) {
  struct Case {
    const char* what;
    std::string text;
    bool ok;
    std::vector<Bytes> want;
    std::size_t bad_line;
  };
  const std::vector<Case> cases = {
      {"bytes with and without blanks", "D0 03 81\nd00381 # a comment\n\n# only a comment\n", true,
       {{0xD0, 0x03, 0x81}, {0xD0, 0x03, 0x81}}, 0},
      {"CR LF lines", "D003\r\nD004\r\n", true, {{0xD0, 0x03}, {0xD0, 0x04}}, 0},
      {"an odd digit", "D0\nD03\n", false, {}, 2},
      {"a split byte", "D 0\n", false, {}, 1},
      {"not hex", "D0 XY\n", false, {}, 1},
      {"longer than a command", std::string(2 * 259, 'A'), false, {}, 1},
  };
  for (const auto& c : cases) {
    std::vector<Bytes> out;
    std::size_t bad = 0;
    EXPECT_EQ(simtk_feed_parse(c.text, &out, &bad), c.ok) << c.what;
    if (c.ok) {
      EXPECT_EQ(out, c.want) << c.what;
    } else {
      EXPECT_EQ(bad, c.bad_line) << c.what;
    }
  }
}

std::vector<std::pair<std::uint8_t, std::uint8_t>> g_answers;  // type, result

TEST(SimtkFeed, OneCommandAfterTheOther) {
  PhoneHeapCreate();
  UiEventRing = {};
  UiEventArgs = {};
  simtk_reset();
  simtk_feed_reset();
  g_answers.clear();
  SimtkHooks h;
  h.respond = [](const SimtkCommand& c, const SimtkResponse& r, bool) { g_answers.emplace_back(c.type, r.result); };
  h.setup_menu_status = [] {};
  h.answered = simtk_feed_next;
  simtk_hooks_set(h);
  const Bytes menu = {0xD0, 0x10, 0x81, 0x03, 0x01, 0x25, 0x00, 0x82, 0x02, 0x81, 0x82,
                      0x85, 0x01, 'M',  0x8F, 0x02, 0x01, 'A'};
  const Bytes cut = {0xD0, 0x0D, 0x81, 0x03, 0x01, 0x21, 0x00, 0x82, 0x02, 0x81, 0x02, 0x8D, 0x40, 0x04, 'x'};
  const Bytes garbage = {0x12, 0x34};
  const Bytes text = {0xD0, 0x0E, 0x81, 0x03, 0x01, 0x21, 0x80, 0x82, 0x02, 0x81, 0x02, 0x8D, 0x03, 0x04, 'H', 'i'};
  simtk_feed_load({menu, cut, garbage, text});
  simtk_feed_next();  // before SIM ready: nothing
  EXPECT_EQ(ui_event_ring_next(), UI_QUEUE_EMPTY);
  simtk_feed_start();
  ASSERT_EQ(ui_event_ring_next(), SIMTK_EV_SETUP_MENU);
  simtk_router_call("simtk_setup_menu", UiEventArgs.arg[0], 0, 0);
  EXPECT_TRUE(simtk_menu_present());
  // The inconsistent record was answered at once, the unreadable one skipped, and the text raised.
  EXPECT_EQ(g_answers, (std::vector<std::pair<std::uint8_t, std::uint8_t>>{{SIMTK_DISPLAY_TEXT, SIMTK_INCONSISTENT}}));
  ASSERT_EQ(ui_event_ring_next(), SIMTK_EV_DISPLAY_TEXT);
  auto* record = reinterpret_cast<SimtkCommand*>(UiEventArgs.arg[0]);
  EXPECT_EQ(record->qualifier, 0x80);
  EXPECT_EQ(simtk_feed_left(), 0u);
  simtk_command_release(record);
  simtk_reset();
  simtk_feed_reset();
}

// Commands appended while the handset runs: each goes once the feed has nothing on its way,
// never beside a command whose answer is still to come, and never before SIM ready.
class SimtkFeedAppend : public ::testing::Test {
 protected:
  void SetUp() override {
    PhoneHeapCreate();
    UiEventRing = {};
    UiEventArgs = {};
    ui_event_hooks_init();
    simtk_reset();
    simtk_feed_reset();
    SimtkHooks h;
    h.respond = [](const SimtkCommand&, const SimtkResponse&, bool) {};
    h.answered = simtk_feed_next;
    simtk_hooks_set(h);
  }
  void TearDown() override {
    while (SimtkCommand* c = next_raised()) simtk_command_release(c);
    simtk_reset();
    simtk_feed_reset();
  }
  // The DISPLAY TEXT raised next (its record), or null when the ring holds none.
  SimtkCommand* next_raised() {
    const std::uint16_t code = ui_event_ring_next();
    if (code == UI_QUEUE_EMPTY) return nullptr;
    EXPECT_EQ(code, SIMTK_EV_DISPLAY_TEXT);
    return reinterpret_cast<SimtkCommand*>(UiEventArgs.arg[0]);
  }
  // The handset's answer to a raised command (the SIM may send the next).
  static void answer(SimtkCommand* c) { simtk_command_refuse(c, 0x00); }
  // A DISPLAY TEXT of one character, told apart by it.
  static Bytes text(char ch) {
    return {0xD0, 0x0D, 0x81, 0x03, 0x01, 0x21, 0x80, 0x82, 0x02, 0x81, 0x02, 0x8D, 0x02, 0x04,
            static_cast<std::uint8_t>(ch)};
  }
  static char char_of(const SimtkCommand* c) { return c == nullptr ? '-' : static_cast<char>(c->text.bytes[0]); }
};

TEST_F(SimtkFeedAppend, AnAppendedCommandWaitsForTheAnswerBeforeIt) {
  struct Case {
    const char* what;
    std::vector<Bytes> loaded;
    bool started;       // SIM ready before the append
    bool first_answered;  // the loaded command answered before the append
    char at_append;     // raised at the append ('-' none)
    char after;         // raised once the loaded one is answered or the SIM is ready
  };
  const std::vector<Case> cases = {
      {"the feed ran dry: at once", {text('A')}, true, true, 'B', '-'},
      {"an answer is still to come: after it", {text('A')}, true, false, '-', 'B'},
      {"an empty feed at SIM ready: at once", {}, true, false, 'B', '-'},
      {"before SIM ready: at SIM ready", {}, false, false, '-', 'B'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    simtk_feed_reset();
    simtk_feed_load(c.loaded);
    SimtkCommand* first = nullptr;
    if (c.started) {
      simtk_feed_start();
      first = next_raised();
      ASSERT_EQ(first != nullptr, !c.loaded.empty());
      if (c.first_answered) {
        answer(first);
        first = nullptr;
      }
      EXPECT_EQ(char_of(next_raised()), '-');
    }
    simtk_feed_append({text('B')});
    SimtkCommand* now = next_raised();
    EXPECT_EQ(char_of(now), c.at_append);
    if (first != nullptr) answer(first);
    if (!c.started) simtk_feed_start();
    SimtkCommand* later = next_raised();
    EXPECT_EQ(char_of(later), c.after);
    for (SimtkCommand* r : {now, later})
      if (r != nullptr) simtk_command_release(r);
    EXPECT_EQ(simtk_feed_left(), 0u);
  }
}

// The appended lines reach the feed as a phone-heap text in front of the rules; the text is
// released whether its lines read or not.
TEST_F(SimtkFeedAppend, TheLinesEventAppendsAndReleasesItsText) {
  simtk_feed_load({});
  simtk_feed_start();
  const auto post = [](const std::string& lines) {
    auto* block = static_cast<char*>(os_mem_alloc(lines.size() + 1));
    std::memcpy(block, lines.c_str(), lines.size() + 1);
    UiEventArgs.arg[0] = reinterpret_cast<std::uintptr_t>(block);
    return ui_event_hooks_run(SIMTK_EV_FEED_LINES, UI_HOOK_BEFORE_RULES);
  };
  EXPECT_EQ(post("D0 XY\n"), UI_EVENT_NONE);
  EXPECT_EQ(char_of(next_raised()), '-');
  EXPECT_EQ(post("D00D8103012180820281028D020443 # C\nD00D8103012180820281028D020444\n"), UI_EVENT_NONE);
  SimtkCommand* c = next_raised();
  EXPECT_EQ(char_of(c), 'C');
  EXPECT_EQ(simtk_feed_left(), 1u) << "D waits for the answer to C";
  answer(c);
  c = next_raised();
  EXPECT_EQ(char_of(c), 'D');
  simtk_command_release(c);
}

}  // namespace
