// The picture gallery over the real stores: the picture-message store's pictures 0-13 and
// the profiles' pictures 20-25. Stepping in the three modes, what is drawn, the count and
// the place, choosing, the clocks' way through the time setting, and an empty gallery.
#include "mmi/apps/standby/picture_gallery.h"

#include <cstring>

#include "mmi/apps/content/ota_picture.h"
#include "mmi/apps/pictures/picture_msg_store.h"
#include "mmi/apps/profiles/picture_store.h"
#include "mmi/apps/standby/standby_test_env.h"
#include "mmi/framework/gfx/bitmap_ops.h"
#include "mmi/framework/gfx/gfx_line.h"
#include "mmi/framework/win/win_defs.h"
#include "platform/drivers/rtc.h"
#include "platform/kernel/os_mem.h"
#include "platform/kernel/os_timer.h"

namespace {

using standby_test::Event;

// Outside the fixture because the hook is a plain function pointer, so its lambda cannot capture
// anything.
std::int32_t g_clock = RTC_NONE;

// The art of each test picture: a pixel is black when this says so.
bool art(int seed, int x, int y) { return ((x * 3 + y * 5 + seed * 7) % 11) < 4; }

// Sets up the gallery with a clock the tests control, and gives them helpers that fill the stores,
// play the raised events and read back what the windows and the status area hold.
class Gallery : public standby_test::StandbyFixture {
 protected:
  void SetUp() override {
    StandbyFixture::SetUp();
    g_clock = RTC_NONE;
    GalleryHooks hooks;
    hooks.clock_seconds = [] { return g_clock; };
    gallery_hooks_set(hooks);
    gallery_install();
    appl_current_set(APPL_GALLERY_SAVER);
  }
  void TearDown() override {
    // Leaves the gallery before the base fixture is torn down, so that its picture is freed and
    // its timer stopped first.
    gallery_handler(APPL_LEAVE_REQ);
    gallery_hooks_set({});
    StandbyFixture::TearDown();
  }
  // A picture message at index with the art of seed (w 0: its text only).
  void store_message(std::uint8_t index, int seed, int w = 72, int h = 28) {
    PictureMessageRecord r{};
    static const Ucs2Char text[] = {'h', 'i', 0};
    r.text = const_cast<Ucs2Char*>(text);
    r.text_origin = PICTURE_TEXT_UCS2;
    PictureMessageBitmap b{};
    std::vector<std::uint8_t> pixels((w * h + 7) / 8);
    if (w != 0) {
      b.width = static_cast<std::uint16_t>(w);
      b.height = static_cast<std::uint16_t>(h);
      b.depth = 1;
      // Packed as the message store keeps it, with no padding between rows: at width 72, pixel (1,
      // 1) is bit 73, the 0x40 bit of byte 9.
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          if (art(seed, x, y)) pixels[(y * w + x) / 8] |= static_cast<std::uint8_t>(0x80 >> ((y * w + x) % 8));
      b.pixels = pixels.data();
      r.picture = &b;
    }
    ASSERT_TRUE(picture_write(index, &r));
  }
  // A profile picture of kind 20 + n.
  void store_user(std::uint8_t n, int seed, int w = 40, int h = 20) {
    // Unlike the messages, each row here starts on a new byte: a width of 40 takes 5 bytes a row.
    const int row = (w + 7) / 8;
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(row) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (art(seed, x, y)) rows[y * row + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    ASSERT_TRUE(picture_store_write_rows(1, n, rows.data(), static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h)));
  }
  // Stored 0 and 7 with pictures, 3 a text only, template 9; profile pictures 20 and 25.
  void fill() {
    store_message(0, 1);
    store_message(3, 0, 0);
    store_message(7, 2);
    store_message(9, 3);
    store_user(0, 4);
    store_user(5, 5);
    drain();
  }
  // Runs the raised events through the gallery until it draws; the kind it drew, or -1.
  int settle() {
    for (int guard = 0; guard < 40; ++guard) {
      const auto e = events();
      if (e.empty()) return -1;
      for (const Event& ev : e) {
        if (ev.code == 6531) {
          send(gallery_handler, 6531);
          return gallery_view().kind;
        }
        if (ev.code == 870 || ev.code == 871) {
          send(gallery_handler, ev.code);
          // The step has raised new events, so the rest of the old batch is dropped and a new one
          // is fetched.
          break;
        }
      }
    }
    return -1;
  }
  // Presses the key the given number of times and collects the kind drawn after each press, or -1
  // where nothing was drawn.
  std::vector<int> walk(std::uint16_t key, int steps) {
    std::vector<int> kinds;
    for (int i = 0; i < steps; ++i) {
      send(gallery_handler, key);
      kinds.push_back(settle());
    }
    return kinds;
  }
  // What the window shows now, or null when it is hidden or does not exist.
  static const void* shown(std::uint8_t id) {
    const WinInstance* w = win_find_any(id);
    return w != nullptr ? w->content : nullptr;
  }
  static std::u16string status_text(std::uint8_t kind) {
    for (const StatusItem& s : StatusArea.slots)
      if (s.kind == kind) return text_of(s.data);
    return u"(none)";
  }
};

// Kinds 21-24 appear although fill writes only 20 and 25, because empty profile slots show
// built-in pictures. Message 3 is passed over as text only, and 9 is not part of the order.
TEST_F(Gallery, StepsGoThroughThePicturesOfEachModeInOrder) {
  fill();
  struct Case {
    std::uint16_t application;
    std::intptr_t start;
    int first;
    std::uint16_t key;
    std::vector<int> kinds;
  };
  const Case cases[] = {
      {APPL_GALLERY_SAVER, 0, 0, 870, {7, 20, 21, 22, 23, 24, 25, 26, 27, 0, 7}},
      {APPL_GALLERY_SAVER, 0, 0, 871, {27, 26, 25, 24, 23, 22, 21, 20, 7, 0}},
      {APPL_GALLERY_SAVER, 27, 27, 870, {0}},
      {APPL_GALLERY_STORED, 0, 0, 870, {7, 0, 7}},
      {APPL_GALLERY_STORED, 0, 0, 871, {7, 0}},
      {APPL_GALLERY_SETTINGS, GALLERY_BUILTIN_ONLY, 20, 870, {21, 22, 23, 24, 25, 20}},
      {APPL_GALLERY_SETTINGS, GALLERY_BUILTIN_ONLY, 20, 871, {25, 24, 23, 22, 21, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.application << " from " << c.start << " key " << c.key);
    appl_current_set(c.application);
    // The first argument is the application's number and the second the start kind. The mode comes
    // from appl_current, set just above, so the fixed number here does no harm.
    ASSERT_EQ(send(gallery_handler, APPL_ENTER, APPL_GALLERY_SAVER, static_cast<std::uintptr_t>(c.start)), APPL_HANDLED);
    EXPECT_EQ(settle(), c.first);
    EXPECT_EQ(walk(c.key, static_cast<int>(c.kinds.size())), c.kinds);
    send(gallery_handler, APPL_LEAVE_REQ);
    // Takes out what leaving has posted, so the next case sees only its own events.
    events();
  }
}

TEST_F(Gallery, ThePictureItsPlaceAndTheScrollBarAreDrawn) {
  fill();
  // The profile slots without a picture of their own show their built-in ones.
  EXPECT_EQ(gallery_total(false), 12) << "stored 0, 3, 7 and 9, the six profile pictures, the clocks";
  EXPECT_EQ(gallery_total(true), 8);
  const int h = win_area_variant(WinDefs[WIN_SCROLLER_BOX].area).height;
  struct Case {
    std::intptr_t start;
    int seed, width, height;
    std::u16string place;
  };
  // Place 3 counts messages 0, 3 and 7. Place 5 is all four messages plus the first profile
  // picture, with 9 counted though it is never shown. Place 10 is four messages and six profile
  // pictures.
  const Case cases[] = {
      {7, 2, 72, 28, u"3"},
      {20, 4, 40, 20, u"5"},
      {25, 5, 40, 20, u"10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    send(gallery_handler, APPL_ENTER, APPL_GALLERY_SAVER, static_cast<std::uintptr_t>(c.start));
    ASSERT_EQ(settle(), c.start);
    const auto* bitmap = static_cast<const MonoBitmap*>(shown(WIN_SHOW_PICTURE));
    ASSERT_NE(bitmap, nullptr);
    ASSERT_EQ(bitmap->width, c.width);
    ASSERT_EQ(bitmap->height, c.height);
    int wrong = 0;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        // The drawn bitmap keeps eight rows in a byte, the top one in the lowest bit: at width 40,
        // pixel (3, 10) is bit 2 of byte 43. Both stores pack their pixels by rows, so this also
        // checks the conversion.
        const bool black = (bitmap->data[x + c.width * (y / 8)] >> (y % 8)) & 1;
        wrong += black != art(c.seed, x, y);
      }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(status_text(7), c.place);
    const auto* thumb = static_cast<const BoxPlacement*>(shown(WIN_SCROLLER_BOX));
    ASSERT_NE(thumb, nullptr);
    EXPECT_GE(thumb->height, 6);
    EXPECT_GE(thumb->y, 1);
    EXPECT_LE(thumb->y + thumb->height, h - 1) << "inside the box";
    EXPECT_NE(shown(WIN_SCROLLER_LINE), nullptr);
    send(gallery_handler, APPL_LEAVE_REQ);
    EXPECT_EQ(shown(WIN_SHOW_PICTURE), nullptr);
    EXPECT_EQ(shown(WIN_SCROLLER_BOX), nullptr);
    events();
  }
}

TEST_F(Gallery, AStartKindWithoutAPictureFallsBackWithANote) {
  struct Case {
    bool stored;
    int shown;
  };
  // Kind 5 is empty in both cases. The first falls back to message 0; the second has no message at
  // all and goes to 20.
  for (const Case c : {Case{true, 0}, Case{false, 20}}) {
    SCOPED_TRACE(c.stored);
    if (c.stored) store_message(0, 1);
    store_user(0, 4);
    drain();
    send(gallery_handler, APPL_ENTER, APPL_GALLERY_SAVER, 5);
    const auto e = events();
    EXPECT_EQ(find(e, 550).a, 7u);
    EXPECT_EQ(find(e, 550).b, reinterpret_cast<std::uintptr_t>(text_ref(1692)));
    // events() took these out to check the note, so they are raised again for settle to find the
    // draw event.
    for (const Event& ev : e) ui_event_raise(ui_event_word(ev.code, 2), ev.a, ev.b);
    EXPECT_EQ(settle(), c.shown);
    send(gallery_handler, APPL_LEAVE_REQ);
    events();
    // The second case needs an empty message store.
    picture_delete(0);
    drain();
  }
}

// The choice is read from the event arguments: the handler fills both with the kind, and only the
// second is checked, since the reason takes the first on the way back.
TEST_F(Gallery, ChoosingAPictureHandsItsKindBack) {
  fill();
  send(gallery_handler, APPL_ENTER, APPL_GALLERY_SAVER, 0);
  settle();
  send(gallery_handler, 870);
  ASSERT_EQ(settle(), 7);
  EXPECT_EQ(send(gallery_handler, 6554), APPL_CLOSE_DONE);
  EXPECT_EQ(UiEventArgs.arg[1], 7u) << "the kind follows the reason";
  EXPECT_EQ(shown(WIN_SHOW_PICTURE), nullptr);
  EXPECT_NE(os_timer_state(118), OS_TIMER_ARMED);
}

// Follows one choice through both settings. No messages are stored, so the analog clock is place
// 7, after the six profile pictures.
TEST_F(Gallery, AClockIsChosenOnlyOnceTheTimeAndDateAreSet) {
  send(gallery_handler, APPL_ENTER, APPL_GALLERY_SAVER, 26);
  ASSERT_EQ(settle(), 26);
  EXPECT_EQ(shown(WIN_SHOW_PICTURE), nullptr) << "a clock has no picture";
  EXPECT_EQ(status_text(7), u"7") << "after the six profile pictures";
  struct Step {
    std::int32_t clock;
    std::uint16_t date_set;
    std::uint16_t note, application;
  };
  // The time is checked first, so the first row asks for it whatever the date says. The second row
  // has a time but no date.
  const Step steps[] = {
      {RTC_NONE, 1, 1207, 131},
      {1000, 0, 1206, 180},
  };
  std::uint16_t answer = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.application);
    g_clock = s.clock;
    ui_word(51) = s.date_set;
    // Only the first step presses the select key. The second comes back from the time setting, and
    // the pending choice runs the checks again.
    if (s.application == 131)
      answer = send(gallery_handler, 6554);
    else
      answer = send(gallery_handler, APPL_RESUME, APPL_RESUME_DONE);
    EXPECT_EQ(answer, UI_EVENT_NONE);
    const auto e = events();
    EXPECT_EQ(find(e, 550).a, 2u);
    EXPECT_EQ(find(e, 550).b, reinterpret_cast<std::uintptr_t>(text_ref(s.note)));
    EXPECT_EQ(find(e, APPL_START).a, s.application);
  }
  // Back from the date setting without a date: the gallery stays and shows the clock.
  EXPECT_EQ(send(gallery_handler, APPL_RESUME, APPL_RESUME_BACKSTEP), APPL_HANDLED);
  EXPECT_EQ(gallery_view().kind, 26);
  // The back step dropped the pending choice, so the key is needed again. The date is still
  // missing, which opens its setting once more; only then does the resume below finish the choice.
  send(gallery_handler, 6554);
  events();
  ui_word(51) = 1;
  EXPECT_EQ(send(gallery_handler, APPL_RESUME, APPL_RESUME_DONE), APPL_CLOSE_DONE);
  EXPECT_EQ(UiEventArgs.arg[1], 26u);
}

TEST_F(Gallery, AGalleryWithNothingToShowClosesAtOnce) {
  struct Case {
    std::uint16_t application;
    std::intptr_t start;
  };
  // The count is not 0 here: six profile pictures and two clocks give 8. The gallery closes
  // because no kind the stored-only mode can reach has a picture.
  for (const Case c : {Case{APPL_GALLERY_STORED, 0}}) {
    SCOPED_TRACE(c.application);
    appl_current_set(c.application);
    EXPECT_EQ(send(gallery_handler, APPL_ENTER, APPL_GALLERY_SAVER, static_cast<std::uintptr_t>(c.start)), APPL_CLOSE_BACKSTEP);
    const Event n = find(events(), 550);
    EXPECT_EQ(n.a, 7u);
    EXPECT_EQ(n.b, reinterpret_cast<std::uintptr_t>(text_ref(1690)));
  }
  // The built-in pictures are always there, and so are the clocks.
  for (const Case c : {Case{APPL_GALLERY_SETTINGS, GALLERY_BUILTIN_ONLY}, Case{APPL_GALLERY_SAVER, 0}}) {
    SCOPED_TRACE(c.application);
    appl_current_set(c.application);
    EXPECT_EQ(send(gallery_handler, APPL_ENTER, APPL_GALLERY_SAVER, static_cast<std::uintptr_t>(c.start)), APPL_HANDLED);
    // The built-in-only gallery starts at 20. The other one starts at 0, finds no message there
    // and falls back to 20.
    EXPECT_EQ(settle(), 20);
    send(gallery_handler, APPL_LEAVE_REQ);
    events();
  }
}

}  // namespace
