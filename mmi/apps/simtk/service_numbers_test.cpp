// Application 187 over its read answers: the list built as the records come, the choice
// only once every record is in, and the dialling of the chosen one's number.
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
#include "platform/kernel/os_mem.h"

namespace {

std::vector<int> g_reads;
std::vector<std::u16string> g_list;

SimNumberListEntry* record(std::uint8_t index, const char* name, std::vector<std::uint8_t> bcd) {
  auto* e = static_cast<SimNumberListEntry*>(os_mem_alloc(sizeof(SimNumberListEntry)));
  std::memset(e, 0, sizeof *e);
  e->index = index;
  std::memcpy(e->name, name, std::strlen(name));
  e->bcd_length = static_cast<std::uint8_t>(bcd.size());
  if (!bcd.empty()) std::memcpy(e->bcd, bcd.data(), bcd.size());
  return e;
}

std::uint16_t run(std::uint16_t code, std::uintptr_t a = 0) {
  UiEventArgs = {};
  UiEventArgs.count = 1;
  UiEventArgs.arg[0] = a;
  return sdn_handler(code);
}

// The events the application raised, in order.
std::vector<std::uint16_t> raised() {
  std::vector<std::uint16_t> out;
  for (std::uint16_t c = ui_event_ring_next(); c != UI_QUEUE_EMPTY; c = ui_event_ring_next()) out.push_back(c);
  return out;
}

TEST(ServiceNumbersAppl, ListsReadsAndDials) {
  PhoneHeapCreate();
  UiEventRing = {};
  UiWords = {};
  simtk_reset();
  sdn_reset();
  g_reads.clear();
  g_list.clear();
  SdnHooks hooks;
  hooks.record_read = [](std::uint8_t index) { g_reads.push_back(index); };
  sdn_hooks_set(hooks);
  SimtkScreens v;
  v.list_open = [](std::uint8_t list, const Ucs2Char*, const SimtkItemText* items, std::size_t count, std::uint8_t,
                   std::uint16_t event) {
    EXPECT_EQ(list, 32);
    EXPECT_EQ(event, 880);
    g_list.clear();
    for (std::size_t i = 0; i < count; ++i) {
      std::u16string s;
      for (const Ucs2Char* t = items[i].text; *t != 0; ++t) s.push_back(static_cast<char16_t>(*t));
      g_list.push_back(s);
    }
    return true;
  };
  simtk_screens_set(v);

  ASSERT_EQ(run(APPL_ENTER), APPL_HANDLED);
  EXPECT_EQ(raised(), (std::vector<std::uint16_t>{5352}));
  run(5352);
  EXPECT_EQ(g_reads, (std::vector<int>{0}));
  run(5350, reinterpret_cast<std::uintptr_t>(record(0, "Taxi", {0x21, 0xF3})));
  EXPECT_EQ(g_list, (std::vector<std::u16string>{u"Taxi"}));
  // Chosen before every record is in: nothing happens.
  run(880, 0);
  EXPECT_EQ(g_reads.size(), 1u);
  raised();
  run(5352);
  run(5350, reinterpret_cast<std::uintptr_t>(record(1, "", {0x89, 0x67})));
  EXPECT_EQ(g_list, (std::vector<std::u16string>{u"Taxi", u"9876"}));
  raised();
  // The simulation's count is 2: the list is whole.
  run(5352);
  EXPECT_EQ(ui_word(63), 2);
  run(880, 1);
  EXPECT_EQ(g_reads, (std::vector<int>{0, 1, 1}));
  EXPECT_EQ(run(5350, reinterpret_cast<std::uintptr_t>(record(1, "", {0x89, 0x67}))), APPL_LEAVE_OK);
  EXPECT_STREQ(reinterpret_cast<const char*>(idle_digits.data()), "9876");
  EXPECT_EQ(raised(), (std::vector<std::uint16_t>{1010}));
  sdn_reset();
  simtk_reset();
}

}  // namespace
