// The picture message screens run through the application manager on the real stores: a
// received picture viewed and saved (first free slot, the slot chooser when all fourteen are
// used, the template slots for clip art), a stored picture's options by its flags, delete and
// the list's refresh, text editing, sending from the options (the parts read back by
// python3-gammu) and the busy note, the details, the OTA viewer and the picture choice.
#include "mmi/apps/pictures/picture_viewer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "mmi/apps/content/content_store.h"
#include "mmi/apps/messages/msg_app_fixture.h"
#include "mmi/apps/messages/msg_sender.h"
#include "mmi/apps/messages/msg_templates.h"
#include "mmi/apps/pictures/pe_editor.h"
#include "mmi/apps/pictures/picture_msg_actions.h"
#include "mmi/apps/pictures/picture_msg_store.h"
#include "mmi/apps/pictures/picture_oracle_test.h"
#include "mmi/apps/pictures/picture_screens.h"
#include "mmi/framework/gfx/bitmap_ops.h"
#include "mmi/framework/gfx/gfx_screen.h"
#include "mmi/framework/input/text_editor.h"
#include "mmi/framework/paint/painter.h"
#include "mmi/framework/win/win_manager.h"
#include "mmi/framework/win/win_defs.h"
#include "platform/lib/text_id.h"
#include "platform/pmm/pmm_fixture.h"
#include "port/byte_order.h"

namespace {

using msg_test::posted;
using msg_test::submitted;
using msg_test::u16;

// One caught 550 event: `kind` is its first argument, `text` the text id unpacked from the
// reference in its second, or 0 when that pointer is null.
struct Note {
  std::uintptr_t kind;
  std::uint16_t text;
};

// Tests push an event through `go` or `open`, let the queues run dry, then look at the current
// application, the viewer state, the store and the caught notes. The helpers are static, so
// `ASSERT_` and `FAIL` inside them leave just the helper and the test body carries on.
class Screens : public msg_test::MsgApp {
 protected:
  void SetUp() override {
    MsgApp::SetUp();
    // Flash is reset before the pmm start-up reads it, so slots written by an earlier test are
    // gone. Tests count on this: after `fill_store(2)` slot 2 has to be the first free one.
    flash_reset_for_test();
    dev_flash_init();
    ee_init();
    // The link to the test queues is in place before pmm starts, so that whatever it posts lands
    // in queues that `TearDown` can empty.
    pmm_task_link_set(&pmm_test::kTestLink);
    pmm_init();
    pmm_compact_startup();
    // Empty hooks replace those of an earlier test, such as the phone book lookup set by the
    // details test.
    pictures_hooks_set({});
    content_store_reset();
    pe_editor_reset();
    picture_screens_reset();
    pictures_install();
    // `notes` is static and outlives the fixture object; a leftover entry could satisfy `noted` in
    // the next test.
    notes.clear();
  }
  void TearDown() override {
    // Events still queued run while the screens and stores they refer to exist; the resets below
    // pull those away.
    drive();
    picture_screens_reset();
    pe_editor_reset();
    content_store_reset();
    MsgApp::TearDown();
    // The queued messages are heap pointers cast to `OsMessage`. They are freed before the queues
    // are overwritten, since the queues hold the pointers needed to free them.
    for (OsMessage m : pmm_test::queues().writer) os_mem_free(reinterpret_cast<void*>(m));
    for (OsMessage m : pmm_test::queues().compactor) os_mem_free(reinterpret_cast<void*>(m));
    pmm_test::queues() = pmm_test::Queues{};
    pmm_task_link_set(nullptr);
  }

  // The fixture's pump, keeping the notes raised on the way.
  static inline std::vector<Note> notes;
  // Runs until both queues are empty. Server posts go first: one UI event is taken only when
  // `posted` is empty, so the replies to a request are handled before the next screen event. The
  // bound of 20000 rounds turns an endless event loop into a failure.
  static void drive() {
    for (int n = 0; n < 20000; ++n) {
      if (!posted.empty()) {
        const msg_test::Posted e = posted.front();
        posted.pop_front();
        // A code without a server name yields null here and the post is dropped.
        if (const char* name = msg_test::server_name(e.code)) sms_server_call(name, e.a, e.b, e.c);
        continue;
      }
      const std::uint16_t code = ui_event_ring_next();
      if (code == UI_QUEUE_EMPTY) return;
      // A note is recorded and not passed to `run`, so it doesn't open over the screen under test
      // and `appl_current` still names that screen.
      if (code == 550) {
        const auto* ref = reinterpret_cast<const std::uint8_t*>(UiEventArgs.arg[1]);
        // The id sits big-endian in bytes 1 and 2 of the reference, after a leading byte that is
        // skipped: 03 31 gives 817, `TEXT_PICTURE_NONE`.
        notes.push_back({UiEventArgs.arg[0], ref != nullptr ? load_be16(ref + 1) : std::uint16_t{0}});
        continue;
      }
      run(code);
    }
    FAIL() << "events kept coming";
  }
  // Returns after the follow-up events have run too, so a check right after `go` sees the settled
  // state, including screens that closed in a chain.
  static void go(std::uint16_t code, std::uintptr_t a = 0, std::uintptr_t b = 0, std::uintptr_t c = 0) {
    ui_event_raise(ui_event_word(code, 3), a, b, c);
    drive();
  }
  // The application number takes argument 0 of the start event, so `first` and `second` travel as
  // arguments 1 and 2.
  static void open(std::uint16_t application, std::uintptr_t first = 0, std::uintptr_t second = 0) {
    go(APPL_START, application, first, second);
  }
  // Matches the exact pair anywhere since the last `notes.clear()`; order and repeats don't count.
  // Clear first when an earlier step may have raised the same note.
  static bool noted(std::uintptr_t kind, std::uint16_t text) {
    for (const Note& n : notes)
      if (n.kind == kind && n.text == text) return true;
    return false;
  }

  // A message on the phone heap: its text, a 72 x 28 picture of a known pattern, a sender.
  static PictureMessageRecord* make(const std::u16string& text, const char* number = nullptr, int seed = 11) {
    // The record, text, picture, pixels and sender are separate heap blocks. A test that keeps the
    // record frees it with `picture_record_free`; one that hands it to the viewer or the content
    // store doesn't touch it again after the hand-over.
    auto* r = static_cast<PictureMessageRecord*>(os_mem_alloc(sizeof(PictureMessageRecord)));
    // Zeroing leaves `sender` null when no number is given, which is how a record without a sender
    // looks to the details screen.
    std::memset(r, 0, sizeof *r);
    r->text = static_cast<Ucs2String>(os_mem_alloc((text.size() + 1) * 2));
    for (std::size_t i = 0; i < text.size(); ++i) r->text[i] = text[i];
    r->text[text.size()] = 0;
    r->text_origin = PICTURE_TEXT_UCS2;
    r->picture = static_cast<PictureMessageBitmap*>(os_mem_alloc(sizeof(PictureMessageBitmap)));
    std::memset(r->picture, 0, sizeof *r->picture);
    r->picture->width = 72;
    r->picture->height = 28;
    r->picture->depth = 1;
    // 72 x 28 = 2016 pixels at one bit each make 252 bytes.
    r->picture->pixels = static_cast<std::uint8_t*>(os_mem_alloc(252));
    // The step 37 is odd, so the byte values repeat only after 256 steps and the 252 bytes all
    // differ; a shifted or swapped row shows up. Seed 11 starts 11, 48, 85.
    for (int i = 0; i < 252; ++i) r->picture->pixels[i] = static_cast<std::uint8_t>(i * 37 + seed);
    if (number != nullptr) {
      r->sender = static_cast<std::uint8_t*>(os_mem_alloc(12));
      // The 0xFF filling leaves 10 bytes for digits, room for 20. The number is not checked
      // against that, so keep it shorter.
      std::memset(r->sender, 0xFF, 12);
      const std::size_t n = std::strlen(number);
      // The first byte counts digits, not bytes: 7 for "5550123", although they fill four bytes.
      r->sender[0] = static_cast<std::uint8_t>(n);
      r->sender[1] = 129;
      for (std::size_t i = 0; i < n; ++i) {
        std::uint8_t& b = r->sender[2 + i / 2];
        const auto d = static_cast<std::uint8_t>(number[i] - '0');
        // Two digits per byte, the first in the low half. An even position writes F into the high
        // half, and the next digit replaces it, so an odd count ends in F: "5550123" becomes 55 05
        // 21 F3.
        b = static_cast<std::uint8_t>(i % 2 == 0 ? (0xF0 | d) : ((b & 0x0F) | d << 4));
      }
    }
    return r;
  }
  // Fills slots 0 to `count` - 1 with the texts "pic A", "pic B" and so on. The slot number is
  // also the seed, so the bitmaps differ too.
  static void fill_store(std::uint8_t count) {
    for (std::uint8_t i = 0; i < count; ++i) {
      PictureMessageRecord* r = make(u"pic " + std::u16string(1, u'A' + i), nullptr, i);
      ASSERT_TRUE(picture_write(i, r));
      // The store holds its own copy, so the record can go as soon as it is written.
      picture_record_free(&r);
    }
  }
  static std::u16string text_at(std::uint8_t index) {
    // `picture_read` hands out a record the caller must free. An empty slot reads as null, shown
    // as "(none)", and the free below is then called on a null pointer.
    PictureMessageRecord* r = picture_read(index);
    const std::u16string t = r != nullptr ? u16(r->text) : u"(none)";
    picture_record_free(&r);
    return t;
  }
  // The picture window shows exactly the row-major bits of the picture.
  static void expect_shown(const PictureMessageBitmap* p) {
    // The window's bitmap is read through `mono_bitmap_pixel`, so the check doesn't depend on how
    // its bytes are laid out. Mismatches are summed, giving one failure instead of up to 2016.
    const WinInstance* w = win_find_any(WIN_GMS_LOGO);
    ASSERT_NE(w, nullptr);
    const auto* b = static_cast<const MonoBitmap*>(w->content);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->width, p->width);
    ASSERT_EQ(b->height, p->height);
    int wrong = 0;
    for (int y = 0; y < p->height; ++y)
      for (int x = 0; x < p->width; ++x) {
        // Rows follow each other without padding, the highest bit leftmost: x 10, y 1 at width 72
        // is bit 82, in byte 10, shifted down by 5.
        const int n = y * p->width + x;
        wrong += mono_bitmap_pixel(b, x, y) != ((p->pixels[n / 8] >> (7 - n % 8) & 1) != 0);
      }
    EXPECT_EQ(wrong, 0);
  }
  static std::vector<std::uint16_t> option_events() {
    // Eight places are passed as the room; the longest list expected below has six.
    std::array<std::uint16_t, 8> e{};
    const std::uint8_t n = picture_options_items(e.data(), e.size());
    return {e.begin(), e.begin() + n};
  }
};

// Drawn by the window pass: the picture at the top of the area, its text in the window below
// it, not laid over the picture (where it was never drawn).
TEST_F(Screens, TheTextStandsBelowThePicture) {
  gfx_init();
  ui_word(UI_WORD_DISPLAY_MODE) = 0x01;  // a display mode of no script variant
  // Real painters are needed here because the test reads screen pixels; the other tests look at
  // window contents instead.
  painters_install(WinPainterTable);
  PictureMessageRecord* r = make(u"Hi there", "5550123");
  content_message_store(CONTENT_PICTURE_MESSAGE, r->sender, nullptr, r, false, true);
  open(APPL_PICTURE_VIEW, 0);
  ASSERT_TRUE(editor_is_open());
  editor_event(EDITOR_EVENT_REDRAW);  // the editor stage of the chain: its view shows
  // The screen is cleared after the editor's redraw and every window marked for drawing, so the
  // ink counted below comes from the window pass alone.
  scr_clear();
  win_invalidate_all();
  win_refresh();
  const PictureMessageBitmap* p = picture_viewer_state().record->picture;
  // The picture is centred: left edge 12, columns 12 to 83.
  const int left = (96 - 72) / 2;
  int wrong = 0, below = 0, beside = 0;
  for (int y = 0; y < 54; ++y)
    for (int x = 0; x < 96; ++x) {
      const int ink = scr_pixel_get(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y));
      if (y < 28 && x >= left && x < left + 72) {
        const int n = y * 72 + (x - left);
        wrong += ink != ((p->pixels[n / 8] >> (7 - n % 8)) & 1);
      } else if (y < 28) {
        beside += ink;
      } else {
        // Under row 28 the ink is merely counted; the shape of the letters isn't checked.
        below += ink;
      }
    }
  EXPECT_EQ(wrong, 0) << "the picture is drawn over";
  EXPECT_EQ(beside, 0);
  EXPECT_GT(below, 40) << "no text below the picture";
  // The table is global, so it is emptied again to keep later tests from drawing.
  WinPainterTable.fill(nullptr);
  drive();
}

TEST_F(Screens, AReceivedPictureShowsWithItsSenderAndSavesIntoTheFirstFreeSlot) {
  fill_store(2);
  PictureMessageRecord* r = make(u"Hi there", "5550123");
  // The bits are copied before the record is handed over, because `r` must not be relied on once
  // the viewer has saved and closed.
  const std::string pixels(reinterpret_cast<const char*>(r->picture->pixels), 252);
  content_message_store(CONTENT_PICTURE_MESSAGE, r->sender, nullptr, r, false, true);
  ASSERT_EQ(content_message_count(CONTENT_PICTURE_MESSAGE), 1);

  open(APPL_PICTURE_VIEW, 0);
  ASSERT_EQ(appl_current(), APPL_PICTURE_VIEW);
  const PictureViewerState v = picture_viewer_state();
  ASSERT_NE(v.record, nullptr);
  EXPECT_TRUE(v.inbox);
  // Opening takes the message out of the content store; from here the viewer holds it.
  EXPECT_EQ(content_message_count(CONTENT_PICTURE_MESSAGE), 0);
  expect_shown(v.record->picture);
  // The text, a line break, the sender line with the number.
  const std::u16string shown = u16(v.display_text);
  EXPECT_EQ(shown.rfind(u"Hi there\n", 0), 0u) << std::string(shown.begin(), shown.end());
  EXPECT_NE(shown.find(u"5550123"), std::u16string::npos);
  ASSERT_TRUE(editor_is_open());
  EXPECT_EQ(editor_descriptor_get()->window, WIN_GMS_TEXT);

  go(EV_PICTURE_SAVE);
  EXPECT_TRUE(noted(PICTURE_NOTE_DONE, TEXT_PICTURE_SAVED));
  // A successful save closes the viewer by itself.
  EXPECT_NE(appl_current(), APPL_PICTURE_VIEW);
  PictureMessageRecord* stored = picture_read(2);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(u16(stored->text), u"Hi there");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(stored->picture->pixels), 252), pixels);
  ASSERT_NE(stored->sender, nullptr);
  EXPECT_EQ(stored->sender[0], 7);
  picture_record_free(&stored);
}

TEST_F(Screens, BackingOutAsksToSaveAndAFullStoreLeadsToTheEightSlotChooser) {
  fill_store(PICTURE_STORE_COUNT);
  // With a record as the second argument the viewer shows that one instead of fetching a message
  // from the content store.
  open(APPL_PICTURE_VIEW, 2, reinterpret_cast<std::uintptr_t>(make(u"Later", "123")));
  ASSERT_EQ(appl_current(), APPL_PICTURE_VIEW);
  go(APPL_BACK);
  EXPECT_TRUE(picture_viewer_state().save_query);
  // The picture is taken off while the query is open: either the window is gone or its content is
  // null.
  EXPECT_EQ(win_find_any(WIN_GMS_LOGO) != nullptr && win_find_any(WIN_GMS_LOGO)->content != nullptr, false);
  // Accepting the query saves: all fourteen used, so the error note and slots 0-7.
  go(EV_PICTURE_SAVE);
  EXPECT_TRUE(noted(PICTURE_NOTE_ERROR, TEXT_PICTURE_STORE_FULL));
  ASSERT_EQ(appl_current(), APPL_PICTURE_SLOT_8);
  // The cursor starts at slot 0, so two steps down choose slot 2, whose "pic C" is overwritten.
  go(EV_PICTURE_SCROLL_DOWN);
  go(EV_PICTURE_SCROLL_DOWN);
  go(EV_PICTURE_SLOT_CHOSEN);
  EXPECT_EQ(text_at(2), u"Later");
  // Back in the viewer, saved: it closes without asking again.
  EXPECT_NE(appl_current(), APPL_PICTURE_VIEW);
  EXPECT_NE(appl_current(), APPL_PICTURE_SLOT_8);
  EXPECT_EQ(picture_viewer_state().record, nullptr);
}

TEST_F(Screens, TheSaveQuestionsSelectSavesAndItsBackLeavesUnsaved) {
  // The question's softkeys: Select raises 840, Back 1515.
  fill_store(3);
  open(APPL_PICTURE_VIEW, 2, reinterpret_cast<std::uintptr_t>(make(u"Keep me", "123")));
  go(APPL_BACK);
  ASSERT_TRUE(picture_viewer_state().save_query);
  go(840);
  EXPECT_TRUE(noted(PICTURE_NOTE_DONE, TEXT_PICTURE_SAVED));
  // Slots 0 to 2 are taken, so the save lands in 3. That makes 4 the next free slot, and finding
  // it empty at the end proves that the second picture was dropped.
  EXPECT_EQ(text_at(3), u"Keep me");
  EXPECT_NE(appl_current(), APPL_PICTURE_VIEW);

  open(APPL_PICTURE_VIEW, 2, reinterpret_cast<std::uintptr_t>(make(u"Drop me", "123")));
  go(APPL_BACK);
  ASSERT_TRUE(picture_viewer_state().save_query);
  go(1515);
  EXPECT_EQ(text_at(4), u"(none)");
}

TEST_F(Screens, AReceivedTemplateShowsWithoutItsMarkerAndSavesIntoATemplateSlot) {
  fill_store(PICTURE_STORE_COUNT);
  open(APPL_PICTURE_VIEW, 2, reinterpret_cast<std::uintptr_t>(make(u"//clip art gallery Stars")));
  EXPECT_TRUE(picture_viewer_state().clip_art);
  EXPECT_EQ(u16(picture_viewer_state().display_text), u"Stars");
  go(EV_PICTURE_SAVE);
  ASSERT_EQ(appl_current(), APPL_PICTURE_TEMPLATE_SLOT);
  // This chooser gets its slot as the event's argument. Slot 11 was already filled, so the choice
  // replaces it, and the text is stored without the marker.
  go(EV_PICTURE_SLOT_CHOSEN, 11);
  EXPECT_EQ(text_at(11), u"Stars");
  EXPECT_NE(appl_current(), APPL_PICTURE_VIEW);
}

TEST_F(Screens, TheOptionsFollowTheIndexAndTheFlags) {
  struct Case {
    std::uint8_t index;
    std::uint16_t flags;
    std::vector<std::uint16_t> events;
  };
  // 30 is binary 11110, with bits 3 and 4 both set; clearing 8 gives 22, clearing 16 gives 14.
  // Index 9 gets a shorter list without details and number use, and with delete ahead of editing
  // the picture.
  const std::vector<Case> cases = {
      {1, 30, {EV_PICTURE_EDIT_TEXT, EV_PICTURE_SEND, EV_PICTURE_DETAILS, EV_PICTURE_EDIT, EV_PICTURE_USE_NUMBER,
               EV_PICTURE_DELETE}},
      // Bit 3 off hides editing the picture, bit 4 off editing the text.
      {1, 30 & ~8, {EV_PICTURE_EDIT_TEXT, EV_PICTURE_SEND, EV_PICTURE_DETAILS, EV_PICTURE_USE_NUMBER, EV_PICTURE_DELETE}},
      {2, 30 & ~16, {EV_PICTURE_SEND, EV_PICTURE_DETAILS, EV_PICTURE_EDIT, EV_PICTURE_USE_NUMBER, EV_PICTURE_DELETE}},
      {9, 30, {EV_PICTURE_EDIT_TEXT, EV_PICTURE_SEND, EV_PICTURE_DELETE, EV_PICTURE_EDIT}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.index));
    PictureMessageRecord* r = make(u"x");
    ASSERT_TRUE(picture_write(c.index, r, c.flags));
    open(APPL_PICTURE_STORED, APPL_PICTURE_LIST, c.index);
    ASSERT_EQ(appl_current(), APPL_PICTURE_STORED);
    go(EV_PICTURE_OPTIONS);
    ASSERT_EQ(appl_current(), APPL_PICTURE_OPTIONS_MENU);
    EXPECT_EQ(option_events(), c.events);
    // Every option shows Select and Back: without its own set the viewer's Options stays on
    // the left key and no option can be chosen from the keys.
    for (std::uint8_t n = 1; n <= c.events.size(); ++n) {
      // Menu items count from 1, the expected events from 0.
      const DynMenuItem* item = menu_dyn_item_get(PICTURE_OPTIONS_LIST, n);
      ASSERT_NE(item, nullptr);
      EXPECT_EQ(item->softkeys, 74u) << int(n);
    }
    // Two steps back, options then viewer, return to idle so the next case starts from the same
    // place.
    go(APPL_BACK);
    EXPECT_EQ(appl_current(), APPL_PICTURE_STORED);
    go(APPL_BACK);
    EXPECT_EQ(appl_current(), APPL_IDLE);
    picture_record_free(&r);
  }
}

TEST_F(Screens, DeletingFromTheListReopensItWithoutThePictureAndAnEmptyStoreCloses) {
  fill_store(3);
  open(APPL_PICTURE_LIST);
  ASSERT_EQ(appl_current(), APPL_PICTURE_LIST);
  ASSERT_EQ(menu_dyn_header(PICTURE_LIST_ALL)->count, 3);
  go(EV_PICTURE_CHOSEN, 1);
  ASSERT_EQ(appl_current(), APPL_PICTURE_STORED);
  EXPECT_EQ(picture_viewer_state().index, 1);
  expect_shown(picture_viewer_state().record->picture);
  go(EV_PICTURE_OPTIONS);
  go(EV_PICTURE_DELETE);
  EXPECT_TRUE(noted(PICTURE_NOTE_ERROR, TEXT_PICTURE_DELETED));
  // Deleting leaves a gap and moves nothing: the remaining pictures are still at 0 and 2, the two
  // slots deleted further down.
  EXPECT_EQ(picture_read(1), nullptr);
  // The viewer closes with it; the list is rebuilt from the store.
  ASSERT_EQ(appl_current(), APPL_PICTURE_LIST);
  const DynMenuHeader* h = menu_dyn_header(PICTURE_LIST_ALL);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->count, 2);
  go(APPL_BACK);
  for (std::uint8_t i : {0, 2}) ASSERT_TRUE(picture_delete(i));
  notes.clear();
  open(APPL_PICTURE_LIST);
  EXPECT_TRUE(noted(PICTURE_NOTE_ERROR, TEXT_PICTURE_NONE));
  EXPECT_EQ(appl_current(), APPL_IDLE);
}

TEST_F(Screens, EditingTheTextCutsItToTheRoomAndStoresIt) {
  // 252 picture bytes leave 121 characters, 60 of UCS-2.
  PictureMessageRecord* r = make(std::u16string(70, u'a'), "99");
  EXPECT_EQ(picture_text_limit(r), 60);
  // The limit follows `text_origin`, not the characters themselves. The origin is set back before
  // the write, so the editor later cuts at 60.
  r->text_origin = PICTURE_TEXT_8BIT;
  EXPECT_EQ(picture_text_limit(r), 121);
  r->text_origin = PICTURE_TEXT_UCS2;
  ASSERT_TRUE(picture_write(4, r, 30));
  picture_record_free(&r);
  open(APPL_PICTURE_STORED, APPL_PICTURE_LIST, 4);
  go(EV_PICTURE_OPTIONS);
  go(EV_PICTURE_EDIT_TEXT);
  ASSERT_EQ(appl_current(), APPL_PICTURE_TEXT_EDIT);
  EXPECT_TRUE(noted(PICTURE_NOTE_INFO, TEXT_PICTURE_TEXT_TOO_LONG));
  EXPECT_EQ(u16(picture_text_edit_buffer()), std::u16string(60, u'a'));
  EXPECT_TRUE(editor_is_open());
  go(EV_PICTURE_TEXT_CLEAR);
  EXPECT_EQ(u16(picture_text_edit_buffer()), u"");
  // Eight bytes are three characters and the terminator, written straight into the edit buffer in
  // place of key presses.
  std::memcpy(const_cast<Ucs2Char*>(picture_text_edit_buffer()), u"New", 8);
  // The preview shows the changed text above the viewer, which keeps its own record.
  go(EV_PICTURE_TEXT_PREVIEW);
  ASSERT_EQ(appl_current(), APPL_PICTURE_PREVIEW);
  expect_shown(picture_viewer_state().record->picture);
  go(APPL_BACK);
  ASSERT_EQ(appl_current(), APPL_PICTURE_TEXT_EDIT);
  EXPECT_TRUE(editor_is_open());
  EXPECT_EQ(u16(picture_viewer_state().display_text).rfind(std::u16string(60, u'a'), 0), 0u);
  // A short text picked from the list goes in at the cursor (the text's end here).
  appl_handler_set(APPL_TEMPLATES_INSERT, [](std::uint16_t code) -> std::uint16_t {
    if (code != APPL_ENTER) return code == APPL_LEAVE_REQ ? APPL_LEAVE_OK : code;
    EXPECT_NE(UiEventArgs.arg[1], 0u) << "the picking form";
    auto* r = static_cast<MsgTextRecord*>(os_mem_alloc(sizeof(MsgTextRecord)));
    r->text = static_cast<Ucs2Char*>(os_mem_alloc(8));
    std::memcpy(r->text, u"Hi ", 8);
    r->index = 0;
    UiEventArgs.arg[2] = reinterpret_cast<std::uintptr_t>(r);
    return APPL_CLOSE_DONE;
  });
  go(EV_PICTURE_TEXT_INSERT);
  ASSERT_EQ(appl_current(), APPL_PICTURE_TEXT_EDIT);
  EXPECT_EQ(u16(picture_text_edit_buffer()), u"NewHi ");
  EXPECT_TRUE(editor_is_open());
  notes.clear();
  // The edited text goes back to the slot it came from, 4, without a slot being asked for.
  go(EV_PICTURE_SAVE);
  EXPECT_TRUE(noted(PICTURE_NOTE_DONE, TEXT_PICTURE_SAVED));
  EXPECT_EQ(text_at(4), u"NewHi ");
  PictureMessageRecord* back = picture_read(4);
  ASSERT_NE(back, nullptr);
  ASSERT_NE(back->sender, nullptr);
  EXPECT_EQ(back->sender[0], 2) << "the sender stays";
  picture_record_free(&back);
  // Done with the picture: the options and the viewer close with it.
  EXPECT_EQ(appl_current(), APPL_IDLE);

  // A template's text is edited with its marker in front.
  PictureMessageRecord* t = make(u"Sun");
  ASSERT_TRUE(picture_write(9, t, 30));
  picture_record_free(&t);
  go(APPL_BACK);
  open(APPL_PICTURE_STORED, APPL_PICTURE_LIST, 9);
  go(EV_PICTURE_OPTIONS);
  go(EV_PICTURE_EDIT_TEXT);
  EXPECT_EQ(u16(picture_text_edit_buffer()), u"//clip art gallery Sun");
}

TEST_F(Screens, SendingFromTheOptionsReachesGammuAndABusyClientKeepsTheOptions) {
  PictureMessageRecord* r = make(u"Hello", "5550123", 5);
  // With the 8-bit origin the text travels as one byte per character, which the expected hex of
  // "Hello" relies on.
  r->text_origin = PICTURE_TEXT_8BIT;
  ASSERT_TRUE(picture_write(3, r));
  open(APPL_PICTURE_STORED, APPL_PICTURE_LIST, 3);
  go(EV_PICTURE_OPTIONS);
  go(EV_PICTURE_SEND);
  ASSERT_EQ(msg_sender_state(), 5) << "the number is asked";
  type("5550123");
  if (msg_sender_state() == 6) type("+7090512");
  drive();
  // The 252 picture bytes alone exceed the 140 bytes a single short message carries, so there must
  // be at least two parts.
  ASSERT_GE(submitted.size(), 2u);
  std::string hex;
  for (const auto& s : submitted) {
    const std::uint8_t* ud = s.data() + SUBMIT_UD;
    char two[3];
    // The first user data byte is the length of the header behind it, so the payload starts at 1 +
    // that length: a header of 11 puts it at 12. Joining the payloads in sending order restores
    // the whole message.
    for (std::size_t k = 1 + ud[0]; k < s[SUBMIT_UDL]; ++k) {
      std::snprintf(two, sizeof two, "%02x", ud[k]);
      hex += two;
    }
  }
  // Still sending: a second send is refused with the busy note and the options stay.
  ASSERT_TRUE(sms_busy());
  notes.clear();
  ASSERT_EQ(ui_event_ring_next(), UI_QUEUE_EMPTY);
  // The options are opened directly on the test's own record, which stays valid because the store
  // copied it; it is freed at the end.
  open(APPL_PICTURE_OPTIONS_MENU, reinterpret_cast<std::uintptr_t>(r), 3);
  go(EV_PICTURE_SEND);
  EXPECT_TRUE(noted(PICTURE_NOTE_INFO, TEXT_MESSAGES_BUSY));
  EXPECT_EQ(appl_current(), APPL_PICTURE_OPTIONS_MENU);
  EXPECT_NE(menu_dyn_header(PICTURE_OPTIONS_LIST), nullptr);
  go(APPL_BACK);
  // The size is read again on each pass, so parts submitted after an earlier one is accepted are
  // acknowledged too.
  for (std::size_t p = 0; p < submitted.size(); ++p) network_accepts();

  const std::string out = picture_test::oracle(hex);
  EXPECT_NE(out.find("TEXT 48656c6c6f\n"), std::string::npos) << out;
  std::string bits;
  for (int n = 0; n < 72 * 28; ++n) bits.push_back((r->picture->pixels[n / 8] >> (7 - n % 8) & 1) ? '1' : '0');
  EXPECT_NE(out.find("PBM 72 28 " + bits + "\n"), std::string::npos) << out;
  picture_record_free(&r);
}

TEST_F(Screens, DetailsNameTheSenderAndUseNumberGetsCopies) {
  PicturesHooks h;
  // Answers for one number and returns null for others. The name is a fresh heap string of three
  // characters and a terminator.
  h.pb_name_by_number = [](const char* number) -> Ucs2Char* {
    if (std::strcmp(number, "5550123") != 0) return nullptr;
    auto* n = static_cast<Ucs2Char*>(os_mem_alloc(8));
    std::memcpy(n, u"Ann", 8);
    return n;
  };
  pictures_hooks_set(h);
  // The text holds one number and the sender is another, giving the two entries counted later.
  PictureMessageRecord* named = make(u"Call 0123456", "5550123");
  PictureMessageRecord* plain = make(u"No one");
  ASSERT_TRUE(picture_write(0, named));
  ASSERT_TRUE(picture_write(1, plain));
  open(APPL_PICTURE_STORED, APPL_PICTURE_LIST, 0);
  go(EV_PICTURE_OPTIONS);
  go(EV_PICTURE_DETAILS);
  ASSERT_EQ(appl_current(), APPL_PICTURE_DETAILS);
  ASSERT_TRUE(query_is_open());
  const QueryDescriptor* d = query_descriptor_get();
  ASSERT_NE(d, nullptr);
  const auto* shown = static_cast<const Ucs2Char*>(text_resolve(d->prompt, text_language(), true));
  EXPECT_EQ(u16(shown), u"From: Ann");
  go(QUERY_EVENT_COMPLETE);
  EXPECT_EQ(appl_current(), APPL_PICTURE_OPTIONS_MENU);
  // Use number gets phone-heap copies of the text and the sender: two numbers to pick from.
  go(EV_PICTURE_USE_NUMBER);
  ASSERT_EQ(appl_current(), APPL_MESSAGE_USE_NUMBER);
  ASSERT_NE(menu_dyn_header(19), nullptr);
  EXPECT_EQ(menu_dyn_header(19)->count, 2);
  // Three steps back close the number choice, the options and the viewer.
  go(APPL_BACK);
  go(APPL_BACK);
  go(APPL_BACK);

  // Without a sender: the information note, the options stay.
  open(APPL_PICTURE_STORED, APPL_PICTURE_LIST, 1);
  go(EV_PICTURE_OPTIONS);
  go(EV_PICTURE_DETAILS);
  EXPECT_TRUE(noted(PICTURE_NOTE_INFO, TEXT_PICTURE_NO_NUMBER));
  EXPECT_EQ(appl_current(), APPL_PICTURE_OPTIONS_MENU);
  picture_record_free(&named);
  picture_record_free(&plain);
}

TEST_F(Screens, TheChoiceGoesBackInTheSecondArgumentAndTheOtaViewerShowsItsBitmap) {
  fill_store(4);
  // A caller that keeps what it is given back.
  static std::uintptr_t answer, reason;
  answer = reason = 0;
  appl_handler_set(APPL_MESSAGE_USE_NUMBER, [](std::uint16_t code) -> std::uint16_t {
    // A closing screen's result reaches its caller with the resume event: the reason in argument
    // 0, the chosen index in argument 2.
    if (code == APPL_RESUME) {
      reason = UiEventArgs.arg[0];
      answer = UiEventArgs.arg[2];
    }
    if (code == APPL_LEAVE_REQ) return APPL_LEAVE_OK;
    return code == APPL_ENTER || code == APPL_RESUME ? APPL_HANDLED : code;
  });
  open(APPL_MESSAGE_USE_NUMBER);
  open(APPL_PICTURE_CHOOSE, 0, 1);
  ASSERT_EQ(appl_current(), APPL_PICTURE_CHOOSE);
  const DynMenuHeader* h = menu_dyn_header(PICTURE_CHOOSE_LIST);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->count, 4);
  go(EV_PICTURE_PICKED, 3);
  EXPECT_TRUE(noted(PICTURE_NOTE_CHOSEN, TEXT_PICTURE_CHOSEN));
  EXPECT_EQ(appl_current(), APPL_MESSAGE_USE_NUMBER);
  EXPECT_EQ(reason, APPL_RESUME_DONE);
  EXPECT_EQ(answer, 3u);
  EXPECT_EQ(menu_dyn_header(PICTURE_CHOOSE_LIST), nullptr);

  PictureMessageRecord* r = make(u"", nullptr, 77);
  // The viewer gets just the bitmap, still owned by `r`, so the record must outlive the screen.
  open(APPL_PICTURE_OTA_VIEW, 0, reinterpret_cast<std::uintptr_t>(r->picture));
  ASSERT_EQ(appl_current(), APPL_PICTURE_OTA_VIEW);
  expect_shown(r->picture);
  go(APPL_BACK);
  // No window may still refer to the picture at this point, since its pixels are freed next.
  EXPECT_TRUE(win_find_any(WIN_GMS_LOGO) == nullptr || win_find_any(WIN_GMS_LOGO)->content == nullptr);
  picture_record_free(&r);
}

}  // namespace
