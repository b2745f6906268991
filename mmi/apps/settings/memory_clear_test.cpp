// Deleting every entry of a phonebook memory under the UI task's chain, read back from the
// phonebook's store over the PMM and the simulated SIM after a restart.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "mmi/apps/phonebook/pb_app_fixture.h"
#include "mmi/apps/settings/settings_apps.h"

namespace {

using pb_app_test::PbApps;

struct Posted {
  std::uint16_t code;
  std::uintptr_t step;
};
std::vector<Posted>& posted() {
  static std::vector<Posted> p;
  return p;
}
int g_code_asked = 0;
bool g_code_accepted = true;

// The security-code query: accepted or backed out of at once.
std::uint16_t code_query(std::uint16_t code) {
  if (code != APPL_ENTER) return code;
  ++g_code_asked;
  return g_code_accepted ? APPL_CLOSE_DONE : APPL_CLOSE_BACKSTEP;
}

class MemoryClear : public PbApps {
 protected:
  void SetUp() override {
    PbApps::SetUp();
    posted().clear();
    g_code_asked = 0;
    g_code_accepted = true;
    SettingsAppHooks h;
    h.post = [](std::uint16_t code, std::uintptr_t step) { posted().push_back({code, step}); };
    settings_app_hooks_set(h);
    settings_apps_install();
    appl_handler_set(APPL_SECURITY_CODE, code_query);
    // The settings raise their notes as events; the router hands them to the note stack.
    router_call_sink_set([](const char* name, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c) {
      if (std::string(name) == "note_show")
        note_show(static_cast<std::uint8_t>(a), reinterpret_cast<const void*>(b));
      else
        phonebook_router_call(name, a, b, c);
    });
  }
  void TearDown() override {
    settings_app_hooks_set({});
    PbApps::TearDown();
  }
  // The UI task's queue: the posted events run one by one, oldest first; `between` runs
  // before step n (from 1) and may interleave other events or change the world.
  template <typename F>
  int drain(F between) {
    int steps = 0;
    while (!posted().empty()) {
      EXPECT_LT(steps, 1000) << "the deleting never ends";
      if (steps >= 1000) return steps;
      const Posted p = posted().front();
      posted().erase(posted().begin());
      between(++steps);
      run(p.code, p.step);
    }
    return steps;
  }
  static std::vector<std::uint16_t> used(std::uint8_t memory) {
    std::vector<std::uint16_t> out;
    for (std::uint16_t l = pb_first_location(memory); l <= pb_last_location(memory); ++l)
      if (read(memory, l).status == PB_OK) out.push_back(l);
    return out;
  }
  static std::string note_of(std::uint8_t kind, std::uint16_t text) {
    return std::to_string(kind) + ":" + english(text);
  }
};

TEST_F(MemoryClear, EmptiesTheChosenMemoryOrRefuses) {
  enum Outcome { kRefused, kEmpty, kCodeRefused, kCleared, kStopped };
  struct Case {
    const char* name;
    std::uint16_t view, sim, fdn_on;  // UI words 126, 14, 127
    std::uint8_t memory;
    std::vector<std::uint16_t> entries;  // the memory's last location is added as well
    bool code_accepted;
    int sim_gone_at;  // step before which the SIM stops answering; 0 never, -1 before the yes
    Outcome outcome;
    int code_asked;
  };
  const Case cases[] = {
      {"phone, nothing stored", 0, 0, 0, PB_MEM_PHONE, {}, true, 0, kEmpty, 0},
      {"SIM while fixed dialling is on", 0, 1, 1, PB_MEM_SIM, {1, 7}, true, 0, kRefused, 0},
      {"phone, code refused", 0, 0, 0, PB_MEM_PHONE, {1, 9}, false, 0, kCodeRefused, 1},
      {"phone, all", 0, 0, 0, PB_MEM_PHONE, {1, 2, 150}, true, 0, kCleared, 1},
      {"SIM, all", 0, 1, 0, PB_MEM_SIM, {1, 3, 20}, true, 0, kCleared, 1},
      {"SIM while fixed dialling is on, chosen from its list", 5, 1, 1, PB_MEM_FDN, {2, 4}, true, 0, kCleared, 0},
      {"SIM taken out half way", 0, 1, 0, PB_MEM_SIM, {1, 3, 20}, true, 10, kStopped, 1},
      {"SIM taken out before the first write", 0, 1, 0, PB_MEM_SIM, {1, 3}, true, -1, kStopped, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wipe();
    for (std::uint16_t l = pb_first_location(PB_MEM_FDN); l <= pb_last_location(PB_MEM_FDN); ++l)
      if (pb_location_state(PB_MEM_FDN, l) == PB_OK) pb_entry_write(PB_MEM_FDN, l, "", nullptr);
    std::vector<std::uint16_t> stored = c.entries;
    if (!stored.empty()) stored.push_back(pb_last_location(c.memory));
    for (std::uint16_t l : stored) put(c.memory, l, ("0401" + std::to_string(l)).c_str(), u"Anna");
    posted().clear();
    g_code_asked = 0;
    g_code_accepted = c.code_accepted;
    ui_word(126) = c.view;
    ui_word(14) = c.sim;
    ui_word(127) = c.fdn_on;

    run(APPL_START, APPL_MEMORY_CLEAR);
    if (c.outcome == kEmpty || c.outcome == kRefused) {
      EXPECT_FALSE(query_is_open());
      EXPECT_NE(current(), APPL_MEMORY_CLEAR);
      EXPECT_TRUE(c.outcome == kEmpty ? note_shown(note_of(2, 1248)) : note_shown(note_of(30, 582)));
      EXPECT_EQ(used(c.memory), stored);
      continue;
    }
    ASSERT_TRUE(query_is_open());
    EXPECT_EQ(current(), APPL_MEMORY_CLEAR);
    EXPECT_TRUE(stored.empty() || read(c.memory, stored.front()).status == PB_OK) << "nothing goes before the yes";
    if (c.sim_gone_at < 0) ui_word(PB_WORD_SIM_STATE) = 0;
    select();
    EXPECT_EQ(g_code_asked, c.code_asked);
    if (c.outcome == kCodeRefused) {
      EXPECT_TRUE(posted().empty());
      EXPECT_NE(current(), APPL_MEMORY_CLEAR);
      EXPECT_EQ(used(c.memory), stored);
      continue;
    }
    EXPECT_EQ(note_shown(note_of(4, 617)), c.sim_gone_at >= 0);
    const int steps = drain([&](int step) {
      if (step == c.sim_gone_at) ui_word(PB_WORD_SIM_STATE) = 0;
    });
    const int locations = pb_last_location(c.memory) - pb_first_location(c.memory) + 1;
    ui_word(PB_WORD_SIM_STATE) = 2;
    if (c.outcome == kStopped) {
      EXPECT_EQ(steps, std::max(c.sim_gone_at, 0));
      EXPECT_NE(current(), APPL_MEMORY_CLEAR);
      EXPECT_FALSE(note_shown(note_of(4, 617))) << "the progress note stays after a failed write";
      EXPECT_FALSE(note_shown(note_of(37, 1162)));
      EXPECT_TRUE(note_shown(note_of(0, 582)));
    } else {
      EXPECT_EQ(steps, locations - 1);  // the first location goes before any post
      EXPECT_EQ(current(), APPL_MEMORY_CLEAR);
      EXPECT_EQ(notes(), std::vector<std::string>{note_of(37, 1162)});
      EXPECT_EQ(ui_word(126), 0);
      select();
      EXPECT_NE(current(), APPL_MEMORY_CLEAR);
    }
    restart_all();
    std::vector<std::uint16_t> left;
    if (c.outcome == kStopped)
      for (std::uint16_t l : stored)
        if (c.sim_gone_at < 0 || l > c.sim_gone_at) left.push_back(l);  // step n writes location n + 1
    EXPECT_EQ(used(c.memory), left);
  }
}

// A note that ends half way brings the progress note back and posts the step again: the
// step already queued must not start a second chain beside it, or every note that ends
// would double the steps flooding the UI task's queue.
TEST_F(MemoryClear, ANoteEndingHalfWayKeepsOneChainOfSteps) {
  wipe();
  put(PB_MEM_PHONE, 1, "0401", u"Anna");
  put(PB_MEM_PHONE, 77, "0402", u"Bert");
  put(PB_MEM_PHONE, 200, "0403", u"Cleo");
  ui_word(126) = 0;
  ui_word(14) = 0;
  run(APPL_START, APPL_MEMORY_CLEAR);
  select();
  const std::string progress = note_of(4, 617);
  std::size_t queued_most = 0;
  const int steps = drain([&](int step) {
    if (step > 51) queued_most = std::max(queued_most, posted().size());
    if (step != 50) return;
    run(5000);  // the progress note taken away, as another note would
    EXPECT_EQ(note_state(), 0);
    run(5001);
    EXPECT_TRUE(note_shown(progress));
  });
  EXPECT_EQ(steps, 199 + 1);  // one stale step, which does nothing
  EXPECT_EQ(queued_most, 0u);  // each step runs before the next is posted
  EXPECT_EQ(notes(), std::vector<std::string>{note_of(37, 1162)});
  restart_all();
  EXPECT_EQ(used(PB_MEM_PHONE), std::vector<std::uint16_t>{});
}

}  // namespace
