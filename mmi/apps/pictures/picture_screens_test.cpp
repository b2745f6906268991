// The choosers of a received picture's place: the template slots by list, the slots 0-7 one
// by one, each writing the caller's message where the user chose.
#include "mmi/apps/pictures/picture_screens.h"

#include <gtest/gtest.h>

#include <vector>

#include "mmi/apps/messages/msg_test_package.h"
#include "mmi/apps/pictures/picture_msg_store.h"
#include "mmi/framework/gfx/bitmap_ops.h"
#include "mmi/framework/gfx/gfx_screen.h"
#include "mmi/framework/win/win_defs.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/win/win_manager.h"
#include "platform/pmm/pmm_fixture.h"
#include "port/byte_order.h"

namespace {

using msg_test::u16;

// Drives the two handlers directly, without the application manager, and reads their effects from
// the event ring, the dynamic menus and the picture window. These are shared by all tests, so they
// are emptied around each one.
class Choosers : public pmm_test::PmmFixture {
 protected:
  static void SetUpTestSuite() {
    msg_test::package_load();
    gfx_init();
  }
  void SetUp() override {
    PmmFixture::SetUp();
    menu_dyn_reset();
    UiEventRing = {};
  }
  void TearDown() override {
    while (ui_event_ring_next() != UI_QUEUE_EMPTY) {
    }
    menu_dyn_reset();
    win_reset();
    PmmFixture::TearDown();
  }
  static std::uint16_t send(std::uint16_t (*h)(std::uint16_t), std::uint16_t code, std::uintptr_t a = 0,
                            std::uintptr_t b = 0, std::uintptr_t c = 0) {
    // The handlers read their input from this global, so it has to be filled before the call. The
    // message's address goes third, as arg[2].
    UiEventArgs.count = 3;
    UiEventArgs.arg = {a, b, c};
    return h(code);
  }
  static std::vector<std::array<std::uintptr_t, 3>> ring() {
    // Taking an event from the ring puts its arguments in UiEventArgs, so they are copied before
    // the next one is taken. The call leaves the ring empty.
    std::vector<std::array<std::uintptr_t, 3>> out;
    for (std::uint16_t code; (code = ui_event_ring_next()) != UI_QUEUE_EMPTY;)
      out.push_back({code, UiEventArgs.arg[0], UiEventArgs.arg[1]});
    return out;
  }
  // A message with a text and a picture of `black` set pixels at its start.
  struct Message {
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(252, 0);
    std::u16string text;
    PictureMessageBitmap bitmap{};
    PictureMessageRecord record{};
    // The record points into this object's own text, pixels and bitmap, so a Message must not be
    // copied or moved, and must outlive the chooser that was given it.
    Message(const std::u16string& t, int black) : text(t) {
      for (int i = 0; i < black; ++i) pixels[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
      bitmap.pixels = pixels.data();
      bitmap.width = 72;
      bitmap.height = 28;
      bitmap.depth = 1;
      record.text = reinterpret_cast<Ucs2String>(text.data());
      record.text_origin = PICTURE_TEXT_UCS2;
      record.picture = &bitmap;
    }
  };
  // The set pixels of what the picture window shows: a window, so that a redraw keeps it.
  static int shown_black() {
    // No window, a window without content and an all-white picture count alike as 0.
    const WinInstance* w = win_find_any(WIN_GMS_LOGO);
    const auto* b = w != nullptr ? static_cast<const MonoBitmap*>(w->content) : nullptr;
    int n = 0;
    for (int y = 0; b != nullptr && y < b->height; ++y)
      for (int x = 0; x < b->width; ++x) n += mono_bitmap_pixel(b, x, y) ? 1 : 0;
    return n;
  }
  static std::u16string text_at(std::uint8_t index) {
    PictureMessageRecord* r = picture_read(index);
    const std::u16string t = r != nullptr ? u16(r->text) : u"(none)";
    picture_record_free(&r);
    return t;
  }
};

TEST_F(Choosers, TheTemplateListWritesTheChosenTemplate) {
  Message old(u"old", 3), received(u"Stars", 5);
  ASSERT_TRUE(picture_write(8, &old.record));
  ASSERT_TRUE(picture_write(10, &old.record));
  ASSERT_EQ(send(picture_template_slot_appl, APPL_ENTER, 201, 0, reinterpret_cast<std::uintptr_t>(&received.record)),
            APPL_HANDLED);
  const DynMenuHeader* h = menu_dyn_header(PICTURE_CHOOSER_LIST);
  ASSERT_NE(h, nullptr);
  // Only templates that hold something are offered: 8 and 10 are stored, so the second item stands
  // for index 10.
  ASSERT_EQ(h->count, 2);
  EXPECT_EQ(menu_dyn_item_get(PICTURE_CHOOSER_LIST, 2)->value, 10u);
  EXPECT_EQ(menu_dyn_item_get(PICTURE_CHOOSER_LIST, 2)->event, EV_PICTURE_SLOT_CHOSEN);
  // Drops what the start raised, so the check below sees only the note about saving.
  ring();
  EXPECT_EQ(send(picture_template_slot_appl, EV_PICTURE_SLOT_CHOSEN, 10), APPL_CLOSE_DONE);
  EXPECT_EQ(text_at(10), u"Stars");
  EXPECT_EQ(text_at(8), u"old");
  const auto ev = ring();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0][1], 3u);
  // The note's text argument is a reference with the text number in bytes 1 and 2, high byte
  // first.
  EXPECT_EQ(load_be16(reinterpret_cast<const std::uint8_t*>(ev[0][2]) + 1), TEXT_TEMPLATE_SAVED);
  EXPECT_EQ(menu_dyn_header(PICTURE_CHOOSER_LIST), nullptr);
  // No templates stored: nothing to choose from.
  ASSERT_TRUE(picture_delete(8));
  ASSERT_TRUE(picture_delete(10));
  EXPECT_EQ(send(picture_template_slot_appl, APPL_ENTER, 201, 0, reinterpret_cast<std::uintptr_t>(&received.record)),
            APPL_CLOSE_BACKSTEP);
}

TEST_F(Choosers, TheEightSlotsStepRoundAndTheShownOneIsReplaced) {
  Message first(u"first", 40), received(u"new", 7);
  ASSERT_TRUE(picture_write(0, &first.record));
  ASSERT_TRUE(picture_write(1, &first.record));
  ASSERT_EQ(send(picture_slot8_appl, APPL_ENTER, 200, 0, reinterpret_cast<std::uintptr_t>(&received.record)),
            APPL_HANDLED);
  EXPECT_EQ(picture_slot8_shown(), 0);
  EXPECT_EQ(shown_black(), 40);
  ASSERT_EQ(send(picture_slot8_appl, EV_PICTURE_SCROLL_UP), APPL_HANDLED);
  // Up from slot 0 wraps to 7, which is empty, so the window shows nothing.
  EXPECT_EQ(picture_slot8_shown(), 7);
  EXPECT_EQ(shown_black(), 0);
  // Ten steps down from 7 give 17 % 8 = 1, passing the end of the range twice.
  for (int k = 0; k < 10; ++k) ASSERT_EQ(send(picture_slot8_appl, EV_PICTURE_SCROLL_DOWN), APPL_HANDLED);
  EXPECT_EQ(picture_slot8_shown(), 1);
  EXPECT_EQ(send(picture_slot8_appl, EV_PICTURE_SLOT_CHOSEN), APPL_CLOSE_DONE);
  EXPECT_EQ(text_at(1), u"new");
  EXPECT_EQ(text_at(0), u"first");
  // The handler remembers the save after closing, so going back still reports it as done.
  EXPECT_EQ(send(picture_slot8_appl, APPL_BACK), APPL_CLOSE_DONE);
  // Backing out without saving steps back.
  ASSERT_EQ(send(picture_slot8_appl, APPL_ENTER, 200, 0, reinterpret_cast<std::uintptr_t>(&received.record)),
            APPL_HANDLED);
  // A new start begins at slot 0 again, whose 40 pixels were not touched by the save to slot 1.
  EXPECT_EQ(shown_black(), 40);
  EXPECT_EQ(send(picture_slot8_appl, APPL_BACK), APPL_CLOSE_BACKSTEP);
  EXPECT_EQ(shown_black(), 0);
}

}  // namespace
