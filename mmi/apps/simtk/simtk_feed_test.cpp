// The command feed: the file's lines, and the order in which a SIM would send them.
#include "mmi/apps/simtk/simtk_feed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/services/phone_heap.h"
#include "mmi/apps/simtk/simtk.h"
#include "mmi/framework/task/ui_event.h"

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

}  // namespace
