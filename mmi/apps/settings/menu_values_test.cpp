// The menu entries' value texts: call timers, the serial number, call costs and the fields of
// the last notification record.
#include "mmi/apps/settings/menu_values.h"

#include <gtest/gtest.h>

#include <cstring>

#include "mmi/apps/content/content_store.h"
#include "mmi/framework/paint/painter.h"
#include "mmi/framework/task/ui_event.h"
#include "port/byte_order.h"

namespace {

void set_field(int n, const char* text) {
  auto& f = ContentStore.notification[static_cast<std::size_t>(n)];
  // Zeroing first and copying at most size - 1 characters keeps the field terminated, with nothing
  // left of a longer earlier text.
  f.fill(0);
  std::strncpy(f.data(), text, f.size() - 1);
}

class MenuValues : public ::testing::Test {
 protected:
  // The content store and the hooks are globals, so each test starts from no notification and no
  // hooks.
  void SetUp() override {
    ContentStore.notification = {};
    ContentStore.notification_received = false;
    menu_value_hooks_set({});
  }
  void TearDown() override { menu_value_hooks_set({}); }
};

TEST_F(MenuValues, CallTimersAsHoursMinutesSeconds) {
  struct Case {
    std::uint32_t seconds;
    const char* text;
  };
  // The last two cases straddle the step from two to three hour digits.
  const Case cases[] = {{0, "00:00:00"}, {59, "00:00:59"}, {61, "00:01:01"}, {3599, "00:59:59"},
                        {3600, "01:00:00"}, {359999, "99:59:59"}, {360000, "100:00:00"}};
  for (const Case& c : cases) EXPECT_EQ(call_timer_text(c.seconds), c.text) << c.seconds;
  // A fresh handset shows zero for every kind; the hook's count per kind otherwise.
  for (std::uintptr_t kind = 0; kind <= 3; ++kind) EXPECT_EQ(menu_value_text(2200, kind), "00:00:00");
  MenuValueHooks h;
  // Kind 2 yields 7450 seconds, which is 2 hours, 4 minutes and 10 seconds.
  h.call_timer_seconds = [](std::uint8_t kind) { return std::uint32_t{kind} * 3725; };
  menu_value_hooks_set(h);
  EXPECT_EQ(menu_value_text(2200, 2), "02:04:10");
  // Kind 4 is past the last timer, so the text is empty although this hook would return a count.
  EXPECT_EQ(menu_value_text(2200, 4), "");
}

TEST_F(MenuValues, SerialNumberIsCutToItsRecord) {
  EXPECT_EQ(menu_value_text(1707, 9268), "");
  MenuValueHooks h;
  // Filling with a different letter for other records lets the expected text also prove that
  // record 1 was asked for.
  h.product_record_read = [](std::uint8_t record, char* out, std::size_t capacity) {
    // A record that fills its 20 bytes with no terminator.
    std::memset(out, record == 1 ? 'S' : 'X', capacity);
    return true;
  };
  menu_value_hooks_set(h);
  EXPECT_EQ(menu_value_text(1707, 9268), std::string(20, 'S'));
  // The event alone is not enough: another entry value under it shows nothing.
  EXPECT_EQ(menu_value_text(1707, 9269), "");
}

TEST_F(MenuValues, NotificationTextsFromTheKeptFields) {
  // Until a notification is received the four events show "0", whatever the fields hold.
  for (std::uint16_t e = 6860; e <= 6863; ++e) EXPECT_EQ(menu_value_text(e, 0), "0") << e;
  set_field(1, "F1");
  set_field(2, "Bob");
  set_field(3, "ABCDEFG");
  // Ten characters, one more than text 2 takes from this field; field 3 is likewise longer than
  // the five taken from it.
  set_field(4, "0123456789");
  set_field(6, "SIX");
  set_field(7, "seventh77x");
  set_field(8, "EIGHT");
  ContentStore.notification_received = true;
  struct Case {
    int n;
    const char* text;
  };
  const Case cases[] = {{0, "F1"},  {1, "ABCDEFG Bob"}, {2, "ABCDE 012345678"}, {3, "SIX"},
                        {4, "ABCDE seventh77"}, {5, "EIGHT"}, {6, ""}};
  // These calls go past the received flag, which only menu_value_text consults.
  for (const Case& c : cases) EXPECT_EQ(notification_text(c.n), c.text) << c.n;
  set_field(3, "");
  EXPECT_EQ(notification_text(1), "Bob");
  EXPECT_EQ(menu_value_text(6860, 0), "Bob");   // information text 1
  EXPECT_EQ(menu_value_text(6863, 0), "EIGHT"); // information text 5
}

TEST_F(MenuValues, VolumeNoteInThreeParts) {
  // The ring is emptied first so that only the note's own events are counted below.
  UiEventRing = {};
  MenuValueHooks h;
  h.volume_level = [] { return std::uint8_t{3}; };
  menu_value_hooks_set(h);
  volume_note_show();
  std::vector<std::vector<std::uintptr_t>> parts;
  for (std::uint16_t c = ui_event_ring_next(); c != UI_QUEUE_EMPTY; c = ui_event_ring_next()) {
    ASSERT_EQ(c, 550);
    // The arguments are copied on each pass because the next event taken replaces them.
    parts.push_back({UiEventArgs.arg[0], UiEventArgs.arg[1], UiEventArgs.arg[2]});
  }
  // A fatal check, since the lines below index all three parts.
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0][0], 8u);
  // The text number is read big-endian from the two bytes after the reference's first.
  EXPECT_EQ(load_be16(reinterpret_cast<const std::uint8_t*>(parts[0][1]) + 1), 1682);
  // The bars go as level-bar records, the one content a note part carries.
  struct Bar {
    std::uintptr_t kind;
    std::uint8_t bar_kind, count;
  };
  for (const auto& [part, want] : {std::pair{parts[1], Bar{9, 0, 4}}, std::pair{parts[2], Bar{10, 1, 10}}}) {
    EXPECT_EQ(part[0], want.kind);
    // The records are read after volume_note_show has returned, which works because they are
    // static there.
    const auto* bar = reinterpret_cast<const LevelBar*>(part[1]);
    ASSERT_NE(bar, nullptr) << want.kind;
    EXPECT_EQ(bar->kind, want.bar_kind) << want.kind;
    EXPECT_EQ(bar->count, want.count) << want.kind << ": the level counted from 1";
  }
}

}  // namespace
