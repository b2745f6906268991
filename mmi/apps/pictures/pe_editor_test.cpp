// The picture editor's application and its tools, driven by their events: a pen line saved
// and read back from the store (against ImageMagick's line), a tool backed out of, a tool
// used and undone, and saving into a full store.
#include "mmi/apps/pictures/pe_editor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "mmi/apps/messages/msg_test_package.h"
#include "mmi/apps/pictures/picture_msg_store.h"
#include "mmi/framework/gfx/gfx_screen.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/win/win_manager.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "platform/pmm/pmm_fixture.h"
#include "port/byte_order.h"

namespace {

using Points = std::set<std::pair<int, int>>;

Points magick(const std::string& draw, int w, int h) {
  const std::string cmd = "/usr/bin/convert -size " + std::to_string(w) + "x" + std::to_string(h) +
                          " xc:white +antialias -stroke black -fill none -strokewidth 0.5 -draw '" + draw +
                          "' -compress none pbm:-";
  std::FILE* pipe = popen(cmd.c_str(), "r");
  std::string out;
  char buf[4096];
  std::size_t n;
  while (pipe != nullptr && (n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  EXPECT_TRUE(pipe != nullptr && pclose(pipe) == 0) << cmd;
  std::string bits;
  std::size_t pos = out.find('\n');
  pos = out.find('\n', pos + 1);
  for (std::size_t i = pos + 1; i < out.size(); ++i)
    if (out[i] == '0' || out[i] == '1') bits.push_back(out[i]);
  Points p;
  for (std::size_t i = 0; i < bits.size(); ++i)
    if (bits[i] == '1') p.insert({static_cast<int>(i % w), static_cast<int>(i / w)});
  return p;
}

// The edit picture's black pixels in picture positions.
Points picture_points() {
  const PeEditorView v = pe_editor_view();
  Points p;
  for (int y = 0; y < v.picture->height; ++y)
    for (int x = 0; x < v.picture->width; ++x)
      if (mono_bitmap_pixel(v.picture, x, y)) p.insert({x, y});
  return p;
}

class Editor : public pmm_test::PmmFixture {
 protected:
  static void SetUpTestSuite() {
    msg_test::package_load();
    gfx_init();
  }
  void SetUp() override {
    PmmFixture::SetUp();
    pe_editor_reset();
    UiEventRing = {};
  }
  void TearDown() override {
    pe_editor_reset();
    ring();
    PmmFixture::TearDown();
  }
  static std::uint16_t send(std::uint16_t (*h)(std::uint16_t), std::uint16_t code, std::uintptr_t a = 0,
                            std::uintptr_t b = 0, std::uintptr_t c = 0) {
    UiEventArgs.count = 3;
    UiEventArgs.arg = {a, b, c};
    return h(code);
  }
  static std::vector<std::array<std::uintptr_t, 4>> ring() {
    std::vector<std::array<std::uintptr_t, 4>> out;
    for (std::uint16_t code; (code = ui_event_ring_next()) != UI_QUEUE_EMPTY;)
      out.push_back({code, UiEventArgs.arg[0], UiEventArgs.arg[1], UiEventArgs.arg[2]});
    return out;
  }
  static void keys(std::uint16_t (*h)(std::uint16_t), const std::string& k) {
    for (char c : k) ASSERT_EQ(send(h, EV_PE_KEY, static_cast<unsigned char>(c)), APPL_HANDLED);
  }
  // The editor as the start menu opens it on a new picture.
  static void start_new() {
    ASSERT_EQ(send(pe_editor_appl, APPL_ENTER, APPL_PE_EDITOR, APPL_PE_START_MENU, PE_INDEX_NEW), APPL_HANDLED);
    ASSERT_NE(pe_editor_view().picture, nullptr);
    ASSERT_EQ(pe_editor_view().state, PE_STATE_EDITING);
  }
  // A tool started from the options as the manager would: its start event, then its entry.
  static void tool(std::uint16_t event, std::uint16_t application) {
    ASSERT_EQ(send(pe_editor_appl, event), APPL_HANDLED);
    const auto ev = ring();
    ASSERT_EQ(ev.size(), 1u);
    ASSERT_EQ(ev[0][0], APPL_START);
    ASSERT_EQ(ev[0][1], application);
    ASSERT_EQ(send(pe_tool_appl, APPL_ENTER, ev[0][1], ev[0][2], ev[0][3]), APPL_HANDLED);
  }
};

TEST_F(Editor, APenLineMovedTenStepsRightIsSavedAsDrawn) {
  start_new();
  const PeEditorView v = pe_editor_view();
  EXPECT_EQ(v.picture->width, 72);
  EXPECT_EQ(v.picture->height, 28);
  // The pointed pixel starts on the middle (36, 14).
  EXPECT_EQ(v.cursor.cx + 1 - v.area.x0, 36);
  EXPECT_EQ(v.cursor.cy + 1 - v.area.y0, 14);
  // The screen: a dotted frame one pixel outside the picture.
  EXPECT_EQ(scr_pixel_get(static_cast<std::uint8_t>(v.area.x0 - 1), static_cast<std::uint8_t>(v.area.y0 - 1)) +
                scr_pixel_get(static_cast<std::uint8_t>(v.area.x0), static_cast<std::uint8_t>(v.area.y0 - 1)),
            1);

  ASSERT_EQ(send(pe_editor_appl, EV_PE_KEY_CODE, PE_KEY_PEN_DOWN), APPL_HANDLED);
  keys(pe_editor_appl, "6666666666");
  ASSERT_EQ(send(pe_editor_appl, EV_PE_KEY_CODE, PE_KEY_PEN_UP), APPL_HANDLED);
  keys(pe_editor_appl, "22");  // moving with the pen up draws nothing
  ASSERT_EQ(send(pe_editor_appl, EV_PE_SAVE), APPL_HANDLED);
  const auto ev = ring();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0][0], 550u);
  EXPECT_EQ(ev[0][1], 3u);

  PictureMessageRecord* r = picture_read(0);
  ASSERT_NE(r, nullptr);
  ASSERT_NE(r->picture, nullptr);
  Points stored;
  for (int y = 0; y < 28; ++y)
    for (int x = 0; x < 72; ++x) {
      const std::size_t n = static_cast<std::size_t>(y) * 72 + x;
      if (r->picture->pixels[n / 8] >> (7 - n % 8) & 1) stored.insert({x, y});
    }
  EXPECT_EQ(stored, magick("line 36,14 46,14", 72, 28));
  picture_record_free(&r);
  EXPECT_EQ(send(pe_editor_appl, APPL_BACK), APPL_CLOSE_BACKSTEP);
}

TEST_F(Editor, ToolsDrawOnFiveAndLeaveThePictureAsItWasWhenBackedOutOf) {
  start_new();
  ASSERT_EQ(send(pe_editor_appl, EV_PE_PEN_DOWN), APPL_HANDLED);
  keys(pe_editor_appl, "1111");
  ASSERT_EQ(send(pe_editor_appl, EV_PE_PEN_UP), APPL_HANDLED);
  const Points before = picture_points();
  ASSERT_EQ(before.size(), 5u);

  for (std::uint16_t app : {APPL_PE_RECTANGLE, APPL_PE_LINE, APPL_PE_CIRCLE}) {
    SCOPED_TRACE(app);
    const std::uint16_t event = app == APPL_PE_RECTANGLE ? EV_PE_RECTANGLE : app == APPL_PE_LINE ? EV_PE_LINE : EV_PE_CIRCLE;
    tool(event, app);
    keys(pe_tool_appl, "666666888");
    EXPECT_EQ(send(pe_tool_appl, APPL_BACK), APPL_CLOSE_DONE);
    EXPECT_EQ(send(pe_editor_appl, APPL_RESUME, APPL_RESUME_DONE), APPL_HANDLED);
    EXPECT_EQ(picture_points(), before);
    // The previews were inverted onto the screen and wiped again: only the picture shows.
    const PeEditorView v = pe_editor_view();
    for (int y = 0; y < 28; ++y)
      for (int x = 0; x < 72; ++x)
        if (!(x == v.cursor.cx - v.area.x0 || y == v.cursor.cy - v.area.y0)) {
          ASSERT_EQ(scr_pixel_get(static_cast<std::uint8_t>(v.area.x0 + x), static_cast<std::uint8_t>(v.area.y0 + y)),
                    before.count({x, y}) ? 1 : 0)
              << x << "," << y;
        }
    keys(pe_editor_appl, "44444488");  // back to where the tool started, and lower
    keys(pe_editor_appl, "22");
  }

  // Used: the rectangle from the start to six right and three down, then undone.
  const PeEditorView v = pe_editor_view();
  const int x0 = v.cursor.cx + 1 - v.area.x0, y0 = v.cursor.cy + 1 - v.area.y0;
  tool(EV_PE_RECTANGLE, APPL_PE_RECTANGLE);
  keys(pe_tool_appl, "666666888");
  EXPECT_EQ(send(pe_tool_appl, EV_PE_KEY, '5'), APPL_CLOSE_DONE);
  EXPECT_EQ(send(pe_editor_appl, APPL_RESUME, APPL_RESUME_DONE), APPL_HANDLED);
  Points expected = before;
  for (int x = x0; x <= x0 + 6; ++x)
    for (int y = y0; y <= y0 + 3; ++y)
      if (x == x0 || x == x0 + 6 || y == y0 || y == y0 + 3) expected.insert({x, y});
  EXPECT_EQ(picture_points(), expected);
  ASSERT_EQ(send(pe_editor_appl, EV_PE_UNDO), APPL_HANDLED);
  EXPECT_EQ(picture_points(), before);
}

TEST_F(Editor, InvertMirrorClearAndUndo) {
  start_new();
  ASSERT_EQ(send(pe_editor_appl, EV_PE_PEN_DOWN), APPL_HANDLED);
  keys(pe_editor_appl, "66");
  const Points drawn = picture_points();
  ASSERT_EQ(send(pe_editor_appl, EV_PE_MIRROR), APPL_HANDLED);
  Points mirrored;
  for (const auto& p : drawn) mirrored.insert({71 - p.first, p.second});
  EXPECT_EQ(picture_points(), mirrored);
  ASSERT_EQ(send(pe_editor_appl, EV_PE_CLEAR), APPL_HANDLED);
  EXPECT_TRUE(picture_points().empty());
  ASSERT_EQ(send(pe_editor_appl, EV_PE_UNDO), APPL_HANDLED);
  EXPECT_EQ(picture_points(), mirrored);
  ASSERT_EQ(send(pe_editor_appl, EV_PE_UNDO), APPL_HANDLED);
  EXPECT_EQ(picture_points(), drawn);
  ASSERT_EQ(send(pe_editor_appl, EV_PE_INVERT), APPL_HANDLED);
  EXPECT_EQ(picture_points().size(), 72u * 28u - drawn.size());
  // The pen cycles black, white, dotted.
  keys(pe_editor_appl, "#");
  EXPECT_EQ(pe_editor_view().pen, PE_PEN_WHITE);
  keys(pe_editor_appl, "##");
  EXPECT_EQ(pe_editor_view().pen, PE_PEN_BLACK);
}

// Without an open editor the handset raises the key itself (200), not its character: keys
// 1-9 and # act as the characters do, in the editor and in a tool; other keys pass.
TEST_F(Editor, TheKeysThemselvesActAsTheirCharacters) {
  start_new();
  struct Case {
    std::uintptr_t key;
    int dx, dy;
    std::uint8_t pen;
    std::uint16_t answer;
  };
  const std::vector<Case> cases = {
      {6, 1, 0, PE_PEN_BLACK, APPL_HANDLED},   {3, 1, -1, PE_PEN_BLACK, APPL_HANDLED},
      {7, -1, 1, PE_PEN_BLACK, APPL_HANDLED},  {11, 0, 0, PE_PEN_WHITE, APPL_HANDLED},
      {10, 0, 0, PE_PEN_WHITE, EV_PE_KEY_CODE}, {25, 0, 0, PE_PEN_WHITE, EV_PE_KEY_CODE},
  };
  for (const Case& c : cases) {
    const PeEditorView before = pe_editor_view();
    EXPECT_EQ(send(pe_editor_appl, EV_PE_KEY_CODE, c.key), c.answer) << "key " << c.key;
    const PeEditorView after = pe_editor_view();
    EXPECT_EQ(after.cursor.cx - before.cursor.cx, c.dx) << "key " << c.key;
    EXPECT_EQ(after.cursor.cy - before.cursor.cy, c.dy) << "key " << c.key;
    EXPECT_EQ(after.pen, c.pen) << "key " << c.key;
  }
  // A tool moves its end the same way.
  tool(EV_PE_LINE, APPL_PE_LINE);
  const PeCursor at = pe_editor_view().cursor;
  EXPECT_EQ(send(pe_tool_appl, EV_PE_KEY_CODE, 6), APPL_HANDLED);
  EXPECT_EQ(pe_editor_view().cursor.cx, at.cx + 1);
  ring();
}

TEST_F(Editor, SavingIntoAFullStoreOpensTheGalleryOfZeroToThirteen) {
  PictureMessageRecord r{};
  PictureMessageBitmap b{};
  std::vector<std::uint8_t> pixels(252, 0x81);
  b.pixels = pixels.data();
  b.width = 72;
  b.height = 28;
  b.depth = 1;
  r.picture = &b;
  for (std::uint8_t i = 0; i < PICTURE_STORE_COUNT; ++i) ASSERT_TRUE(picture_write(i, &r));
  // Opened on stored picture 3 from its options: its pixels, saved nowhere but through the gallery.
  ASSERT_EQ(send(pe_editor_appl, APPL_ENTER, APPL_PE_EDITOR, APPL_PICTURE_OPTIONS, 3), APPL_HANDLED);
  EXPECT_EQ(pe_editor_view().index, 3);
  EXPECT_EQ(picture_points().size(), 2u * 28u * 9u);
  // Cleared, so that where it is saved shows.
  ASSERT_EQ(send(pe_editor_appl, EV_PE_CLEAR), APPL_HANDLED);
  ASSERT_EQ(send(pe_editor_appl, EV_PE_SAVE), APPL_HANDLED);
  const auto ev = ring();
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0][0], 550u);
  EXPECT_EQ(ev[0][1], 7u);
  EXPECT_EQ(ev[1][0], APPL_START);
  EXPECT_EQ(ev[1][1], APPL_PE_GALLERY);
  EXPECT_EQ(ev[1][3], 13u);
  EXPECT_EQ(pe_editor_view().state, PE_STATE_SAVING);
  // The gallery answers with its choice in the first argument slot: picture 5 is overwritten,
  // whatever the second slot holds, and no other.
  ASSERT_EQ(send(pe_editor_appl, APPL_RESUME, APPL_RESUME_DONE, 5, 0), APPL_HANDLED);
  for (std::uint8_t i = 0; i < PICTURE_STORE_COUNT; ++i) {
    PictureMessageRecord* stored = picture_read(i);
    ASSERT_NE(stored, nullptr);
    ASSERT_NE(stored->picture, nullptr);
    EXPECT_EQ(stored->picture->pixels[0], i == 5 ? 0x00 : 0x81) << "picture " << int(i);
    picture_record_free(&stored);
  }
  EXPECT_EQ(pe_editor_view().index, 5);
  ring();
  // A template from the options goes through the small-picture chooser first.
  pe_editor_reset();
  ASSERT_EQ(send(pe_editor_appl, APPL_ENTER, APPL_PE_EDITOR, APPL_PICTURE_OPTIONS, 9), APPL_HANDLED);
  EXPECT_EQ(pe_editor_view().state, PE_STATE_TEMPLATE);
  const auto chooser = ring();
  ASSERT_EQ(chooser.size(), 1u);
  EXPECT_EQ(chooser[0][1], APPL_PE_SMALL_CHOOSER);
}

// The events of the options list's items, in order.
std::vector<std::uint16_t> option_events() {
  std::vector<std::uint16_t> out;
  const DynMenuHeader* h = menu_dyn_header(PE_OPTIONS_LIST);
  for (std::uint8_t n = 1; h != nullptr && n <= h->count; ++n) out.push_back(menu_dyn_item_get(PE_OPTIONS_LIST, n)->event);
  return out;
}

TEST_F(Editor, TheOptionsListFollowsThePenAndTheUndoCopies) {
  menu_dyn_reset();
  start_new();
  struct Case {
    std::uint16_t before;  // an event sent first (0: none)
    std::uint16_t open;
    std::vector<std::uint16_t> events;
  };
  const std::vector<Case> cases = {
      {0, EV_PE_OPTIONS, {3436, 3434, 3419, 3445, 3423, 3417, 3412, 3427, 3424, 3439}},
      {EV_PE_PEN_DOWN, EV_PE_OPTIONS, {3435, 3434, 3419, 3445, 3423, 3417, 3412, 3427, 3424, 3439, 3416}},
      {0, EV_PE_PEN_TYPE, {3420, 3421, 3422}},
      {0, EV_PE_TOOLS, {3431, 3432, 3433, 3446, 3415}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.open);
    if (c.before != 0) {
      ASSERT_EQ(send(pe_editor_appl, c.before), APPL_HANDLED);
    }
    ASSERT_EQ(send(pe_editor_appl, c.open), APPL_HANDLED);
    EXPECT_EQ(option_events(), c.events);
  }
  // Choosing an item closes the list and does it; the keys 23 and 24 are the list's meanwhile.
  ASSERT_EQ(send(pe_editor_appl, EV_PE_OPTIONS), APPL_HANDLED);
  EXPECT_EQ(send(pe_editor_appl, EV_PE_KEY_CODE, PE_KEY_PEN_UP), EV_PE_KEY_CODE);
  EXPECT_TRUE(pe_editor_view().pen_down);
  ASSERT_EQ(send(pe_editor_appl, EV_PE_PEN_DOTTED), APPL_HANDLED);
  EXPECT_EQ(menu_dyn_header(PE_OPTIONS_LIST), nullptr);
  EXPECT_EQ(pe_editor_view().pen, PE_PEN_DOTTED);
  EXPECT_EQ(send(pe_editor_appl, EV_PE_KEY_CODE, PE_KEY_PEN_UP), APPL_HANDLED);
  EXPECT_FALSE(pe_editor_view().pen_down);
  ASSERT_EQ(send(pe_editor_appl, EV_PE_OPTIONS), APPL_HANDLED);
  EXPECT_EQ(send(pe_editor_appl, EV_PE_EXIT), APPL_LEAVE_OK);
  EXPECT_EQ(menu_dyn_header(PE_OPTIONS_LIST), nullptr);
  menu_dyn_reset();
  win_reset();
}

TEST_F(Editor, TheFillToolFillsAtTheCursorWithThePen) {
  start_new();
  // A closed box around the cursor: the fill stays inside it.
  ASSERT_EQ(send(pe_editor_appl, EV_PE_PEN_DOWN), APPL_HANDLED);
  keys(pe_editor_appl, "66663333222244447777888866");
  ASSERT_EQ(send(pe_editor_appl, EV_PE_PEN_UP), APPL_HANDLED);
  keys(pe_editor_appl, "3");  // inside
  const Points wall = picture_points();
  struct Case {
    std::uint16_t pen_event;
    bool fills;
  };
  for (const Case& c : {Case{EV_PE_PEN_WHITE, false}, Case{EV_PE_PEN_BLACK, true}}) {
    ASSERT_EQ(send(pe_editor_appl, c.pen_event), APPL_HANDLED);
    tool(EV_PE_FILL, APPL_PE_FILL);
    EXPECT_EQ(send(pe_fill_appl, EV_PE_FILL_HERE), APPL_CLOSE_DONE);
    EXPECT_EQ(send(pe_editor_appl, APPL_RESUME, APPL_RESUME_DONE), APPL_HANDLED);
    const Points after = picture_points();
    if (!c.fills) {
      EXPECT_EQ(after, wall);
      continue;
    }
    EXPECT_GT(after.size(), wall.size());
    for (const auto& p : wall) EXPECT_TRUE(after.count(p));
    // Nothing outside the wall's bounding box.
    int l = 99, r = -1, t = 99, b = -1;
    for (const auto& p : wall) {
      l = std::min(l, p.first), r = std::max(r, p.first), t = std::min(t, p.second), b = std::max(b, p.second);
    }
    for (const auto& p : after) EXPECT_TRUE(p.first >= l && p.first <= r && p.second >= t && p.second <= b);
  }
}

}  // namespace
