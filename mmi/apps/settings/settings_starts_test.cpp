// The settings' and tools' screens started and left through the application manager under the
// UI task's chain, as the phonebook's options, the call register and the calculator's menu
// start them: what a start carries reaches the screen, and a child's return comes back to its
// parent.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "mmi/apps/phonebook/pb_app_fixture.h"
#include "mmi/apps/settings/calc_app.h"
#include "mmi/apps/settings/settings_apps.h"
#include "mmi/apps/settings/voice_tags.h"
#include "platform/pmm/ee_var.h"

namespace {

using pb_app_test::PbApps;

class SettingsStarts : public PbApps {
 protected:
  void SetUp() override {
    PbApps::SetUp();
    SettingsAppHooks h;
    h.pb_list_clear = pb_list_clear;
    h.pb_missed_seen = pb_missed_seen;
    settings_app_hooks_set(h);
    settings_apps_install();
    voice_tags_install();
    calc_apps_install();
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
};

// An entry's memory and location, as the entry's options start the tag's screens with them.
TEST_F(SettingsStarts, TheVoiceTagScreensTakeTheEntryTheyAreStartedFor) {
  ui_word(77) = 1;  // network service
  VoiceTagTable t{};
  t[8] = PB_MEM_PHONE;
  t[9] = 4;
  ASSERT_TRUE(vtag_table_write(t));
  run(1504, 189, PB_MEM_PHONE, 4);
  EXPECT_NE(current(), 189);
  EXPECT_TRUE(note_shown("2:" + english(426))) << "the entry at phone location 4 has its tag";
  note_reset();
  run(1504, 189, PB_MEM_PHONE, 5);
  EXPECT_EQ(current(), 189) << "the entry at location 5 has none: adding one is asked";
  EXPECT_TRUE(notes().empty()) << testing::PrintToString(notes());
}

// The call register clears the list it starts the clearing for, and no other.
TEST_F(SettingsStarts, ClearingARecentCallListClearsTheListItWasStartedFor) {
  pb_dialled_add("0100", nullptr);
  pb_received_add("0200", nullptr);
  run(1504, APPL_CALL_LIST_CLEAR, PB_MEM_RECEIVED);
  EXPECT_EQ(pb_list_count(PB_MEM_RECEIVED), 0);
  EXPECT_EQ(pb_list_count(PB_MEM_DIALLED), 1);
}

// The calculator's rate entries: the inverse one shows the rate inverted, and the calculator
// is current again once the entry is done.
TEST_F(SettingsStarts, TheRateEntryReturnsToTheCalculator) {
  std::array<char, 18> rate{};
  std::strcpy(rate.data(), "2.5");
  ASSERT_TRUE(ee_var_write(rate.data(), rate.size(), CALC_RATE_VAR));
  struct Case {
    std::uint16_t event;
    const char* shown;
  };
  for (const Case& c : {Case{CALC_EVENT_RATE_HOME, "2.5"}, Case{CALC_EVENT_RATE_FOREIGN, "0.4"}}) {
    SCOPED_TRACE(c.event);
    run(1504, APPL_CALCULATOR);
    ASSERT_EQ(current(), APPL_CALCULATOR);
    run(c.event);
    ASSERT_EQ(current(), APPL_RATE_ENTRY);
    EXPECT_EQ(prompt(), c.shown);
    run(QUERY_EVENT_COMPLETE, 0);
    EXPECT_EQ(current(), APPL_CALCULATOR) << "the rate's entry returns to the calculator";
    run(1502);
  }
}

}  // namespace
