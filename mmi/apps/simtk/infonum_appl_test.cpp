// Application 137 over a fixture of information numbers: nested levels, the home-network
// entries, the premium-rate text and the dialling of a chosen number.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/services/phone_heap.h"
#include "mmi/apps/idle_screen.h"
#include "mmi/apps/simtk/infonum.h"
#include "mmi/apps/simtk/simtk.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"

namespace {

struct Fixture {
  std::uint8_t flags;
  const char* name;
  const char* number;  // "\xFF": a folder
};
const std::vector<Fixture> kEntries = {
    {1, "News", "\xFF"},          {2, "Sport", "0601"}, {2 | INFONUM_PREMIUM, "Bets", "0909"},
    {1 | INFONUM_NETWORK, "Home", "555"}, {1, "Weather", "0602"},
};

struct Shown {
  std::uint8_t list;
  std::vector<std::u16string> names, seconds;
};
Shown g_shown;

std::u16string u(const Ucs2Char* t) {
  std::u16string s;
  for (; t != nullptr && *t != 0; ++t) s.push_back(static_cast<char16_t>(*t));
  return s;
}

std::uint16_t run(std::uint16_t code, std::uintptr_t a = 0) {
  UiEventArgs = {};
  UiEventArgs.count = 1;
  UiEventArgs.arg[0] = a;
  return infonum_handler(code);
}

class InfonumAppl : public ::testing::Test {
 protected:
  void SetUp() override {
    PhoneHeapCreate();
    UiEventRing = {};
    UiWords = {};
    ui_word(128) = 2;
    simtk_reset();
    infonum_reset();
    g_shown = {};
    InfonumHooks h;
    h.flags_read = [](InfonumFlags* f) {
      f->fill(0);
      for (std::size_t i = 0; i < kEntries.size(); ++i) (*f)[i] = kEntries[i].flags;
    };
    h.entry_read = [](SimInfoNumber& r) {
      const Fixture& e = kEntries.at(r.entry - 1u);
      r.name_length = static_cast<std::uint8_t>(std::strlen(e.name));
      std::memcpy(r.name, e.name, r.name_length);
      r.number_length = static_cast<std::uint8_t>(std::strlen(e.number));
      std::memcpy(r.number, e.number, r.number_length);
    };
    infonum_hooks_set(h);
    SimtkScreens v;
    v.list_open = [](std::uint8_t list, const Ucs2Char*, const SimtkItemText* items, std::size_t count, std::uint8_t,
                     std::uint16_t) {
      g_shown = {list, {}, {}};
      for (std::size_t i = 0; i < count; ++i) {
        g_shown.names.push_back(u(items[i].text));
        g_shown.seconds.push_back(u(items[i].second));
      }
      return true;
    };
    v.text_get = [](std::uint16_t id, Ucs2Char* out, std::size_t) {
      const std::u16string t = id == 943 ? u"Premium" : u"";
      std::copy(t.begin(), t.end(), out);
      out[t.size()] = 0;
    };
    simtk_screens_set(v);
  }
  void TearDown() override {
    infonum_reset();
    simtk_reset();
  }
};

TEST_F(InfonumAppl, LevelsPremiumAndDialling) {
  ASSERT_EQ(run(APPL_ENTER), APPL_HANDLED);
  EXPECT_EQ(g_shown.list, 94);
  EXPECT_EQ(g_shown.names, (std::vector<std::u16string>{u"News", u"Home", u"Weather"}));
  run(3604, 0);  // the folder
  EXPECT_EQ(g_shown.list, 95);
  EXPECT_EQ(g_shown.names, (std::vector<std::u16string>{u"Sport", u"Bets"}));
  EXPECT_EQ(g_shown.seconds, (std::vector<std::u16string>{u"0601", u"Premium"}));
  EXPECT_EQ(run(3604, 2), APPL_LEAVE_OK);
  EXPECT_STREQ(reinterpret_cast<const char*>(idle_digits.data()), "0909");
  EXPECT_EQ(ui_word(129), 2);
  EXPECT_EQ(ui_event_ring_next(), 1010);
}

TEST_F(InfonumAppl, BackGoesUpAndHomeEntriesHide) {
  ui_word(78) = 1;
  ASSERT_EQ(run(APPL_ENTER), APPL_HANDLED);
  EXPECT_EQ(g_shown.names, (std::vector<std::u16string>{u"News", u"Weather"}));
  run(3604, 0);
  EXPECT_EQ(g_shown.list, 95);
  EXPECT_EQ(run(1515), APPL_HANDLED);
  EXPECT_EQ(g_shown.list, 94);
  EXPECT_EQ(g_shown.names, (std::vector<std::u16string>{u"News", u"Weather"}));
  EXPECT_EQ(run(1515), APPL_CLOSE_BACKSTEP);
  // Not offered by the SIM: the application does not start.
  ui_word(128) = 0;
  EXPECT_EQ(run(APPL_ENTER), APPL_CLOSE_DONE);
}

}  // namespace
