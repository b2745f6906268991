// The picture editor's start menu, size choice and choosers run through the application
// manager on the real picture store: a new small picture drawn and saved into a sheet's
// cell, a stored picture opened, a sheet's cell taken for editing, a size change cutting the
// top left by the region selection (or keeping what lies inside the larger picture), and the
// undo query. Expected pictures come from point sets the tests work out themselves.
#include "mmi/apps/pictures/pe_screens.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "mmi/apps/messages/msg_test_package.h"
#include "mmi/apps/pictures/pe_editor.h"
#include "mmi/apps/pictures/picture_msg_store.h"
#include "mmi/apps/pictures/picture_screens.h"
#include "mmi/apps/pictures/picture_viewer.h"
#include "mmi/framework/gfx/gfx_font.h"
#include "mmi/framework/gfx/gfx_screen.h"
#include "mmi/framework/gfx/gfx_text.h"
#include "mmi/framework/input/text_editor.h"
#include "mmi/framework/input/query_editor.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/status/status_area.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_services.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_manager.h"
#include "platform/pmm/pmm_fixture.h"
#include "port/byte_order.h"

namespace {

using Points = std::set<std::pair<int, int>>;

struct Note {
  std::uintptr_t kind;
  std::uint16_t text;
};

class EditorScreens : public pmm_test::PmmFixture {
 protected:
  static void SetUpTestSuite() {
    msg_test::package_load();
    gfx_init();
  }
  void SetUp() override {
    PmmFixture::SetUp();
    while (ui_event_ring_next() != UI_QUEUE_EMPTY) {
    }
    UiWords = {};
    win_reset();
    ui_services() = ui_services_default();
    appl_table_reset();
    appl_history = ApplHistory{};
    appl_current_set(APPL_IDLE);
    menu_reset();
    pe_editor_reset();
    pe_screens_reset();
    picture_screens_reset();
    pe_editor_size_class_set(PE_CLASS_PICTURE);
    pictures_install();
    notes.clear();
  }
  void TearDown() override {
    drive();
    if (query_is_open()) query_close();
    pe_editor_reset();
    pe_screens_reset();
    picture_screens_reset();
    menu_reset();
    win_reset();
    PmmFixture::TearDown();
  }

  static inline std::vector<Note> notes;
  static void drive() {
    for (int n = 0; n < 5000; ++n) {
      const std::uint16_t code = ui_event_ring_next();
      if (code == UI_QUEUE_EMPTY) return;
      if (code == 550) {
        const auto* ref = reinterpret_cast<const std::uint8_t*>(UiEventArgs.arg[1]);
        notes.push_back({UiEventArgs.arg[0], ref != nullptr ? load_be16(ref + 1) : std::uint16_t{0}});
        continue;
      }
      // The query stage comes before the applications, as in the UI task's chain.
      if (query_is_open() && query_event(code) == UI_EVENT_NONE) continue;
      appl_manager(code);
    }
    FAIL() << "events kept coming";
  }
  static void go(std::uint16_t code, std::uintptr_t a = 0, std::uintptr_t b = 0, std::uintptr_t c = 0) {
    ui_event_raise(ui_event_word(code, 3), a, b, c);
    drive();
  }
  static void keys(const std::string& k) {
    for (char c : k) go(EV_PE_KEY, static_cast<unsigned char>(c));
  }
  static bool noted(std::uintptr_t kind, std::uint16_t text) {
    for (const Note& n : notes)
      if (n.kind == kind && n.text == text) return true;
    return false;
  }
  static std::vector<std::uint16_t> list_events(std::uint8_t list) {
    std::vector<std::uint16_t> out;
    const DynMenuHeader* h = menu_dyn_header(list);
    for (std::uint8_t n = 1; h != nullptr && n <= h->count; ++n) out.push_back(menu_dyn_item_get(list, n)->event);
    return out;
  }
  // A stored 72 x 28 picture of the given black points (row-major, most significant first).
  static void store(std::uint8_t index, const Points& black) {
    std::vector<std::uint8_t> pixels(252, 0);
    for (const auto& [x, y] : black) {
      const int n = y * 72 + x;
      pixels[n / 8] |= static_cast<std::uint8_t>(0x80 >> (n % 8));
    }
    PictureMessageBitmap b{};
    b.pixels = pixels.data();
    b.width = 72;
    b.height = 28;
    b.depth = 1;
    PictureMessageRecord r{};
    r.picture = &b;
    r.text_origin = PICTURE_TEXT_UCS2;
    ASSERT_TRUE(picture_write(index, &r));
  }
  static Points stored(std::uint8_t index) {
    Points p;
    PictureMessageRecord* r = picture_read(index);
    EXPECT_NE(r, nullptr);
    if (r == nullptr || r->picture == nullptr) return p;
    for (int y = 0; y < r->picture->height; ++y)
      for (int x = 0; x < r->picture->width; ++x) {
        const int n = y * r->picture->width + x;
        if (r->picture->pixels[n / 8] >> (7 - n % 8) & 1) p.insert({x, y});
      }
    picture_record_free(&r);
    return p;
  }
  static Points editing() {
    Points p;
    const MonoBitmap* b = pe_editor_view().picture;
    for (int y = 0; b != nullptr && y < b->height; ++y)
      for (int x = 0; x < b->width; ++x)
        if (mono_bitmap_pixel(b, x, y)) p.insert({x, y});
    return p;
  }
  // A scattered pattern over the whole picture.
  static Points pattern(int seed) {
    Points p;
    for (int y = 0; y < 28; ++y)
      for (int x = 0; x < 72; ++x)
        if ((x * 7 + y * 13 + seed) % 5 == 0) p.insert({x, y});
    return p;
  }
  static Points cut(const Points& from, int x0, int y0, int w, int h) {
    Points p;
    for (const auto& [x, y] : from)
      if (x >= x0 && y >= y0 && x < x0 + w && y < y0 + h) p.insert({x - x0, y - y0});
    return p;
  }
};

TEST_F(EditorScreens, ANewSmallPictureIsDrawnAndSavedIntoTheChosenCellOfASheet) {
  go(APPL_START, APPL_PE_START_MENU);
  ASSERT_EQ(appl_current(), APPL_PE_START_MENU);
  EXPECT_EQ(list_events(PE_START_LIST), (std::vector<std::uint16_t>{EV_PE_START_NEW, EV_PE_START_OPEN}));
  go(EV_PE_START_NEW);
  ASSERT_EQ(appl_current(), APPL_PE_SIZE);
  EXPECT_EQ(list_events(PE_START_LIST), (std::vector<std::uint16_t>{EV_PE_SIZE_PICTURE, EV_PE_SIZE_SMALL}));
  go(EV_PE_SIZE_SMALL);
  ASSERT_EQ(appl_current(), APPL_PE_EDITOR);
  ASSERT_NE(pe_editor_view().picture, nullptr);
  EXPECT_EQ(pe_editor_view().picture->width, 18);
  EXPECT_EQ(pe_editor_view().picture->height, 14);

  // The pen from the middle (9, 7) five steps right.
  go(EV_PE_PEN_DOWN);
  keys("66666");
  go(EV_PE_PEN_UP);
  Points line;
  for (int x = 9; x <= 14; ++x) line.insert({x, 7});
  ASSERT_EQ(editing(), line);

  // Sheet 9 was empty: the cell chooser steps to it; cell 5 is column 1 of row 1.
  store(8, pattern(1));
  go(EV_PE_SAVE);
  ASSERT_EQ(appl_current(), APPL_PE_CELL_CHOOSER);
  EXPECT_EQ(pe_chooser_view().index, 8);
  go(EV_PICTURE_SCROLL_DOWN);
  EXPECT_EQ(pe_chooser_view().index, 9);
  keys("68");
  EXPECT_EQ(pe_chooser_view().cell, 5);
  go(EV_PE_CHOSEN);
  EXPECT_EQ(appl_current(), APPL_PE_EDITOR);
  EXPECT_TRUE(noted(3, TEXT_PE_SAVED));
  Points expected;
  for (const auto& [x, y] : line) expected.insert({19 + x, 15 + y});
  EXPECT_EQ(stored(9), expected);
  EXPECT_EQ(stored(8), pattern(1)) << "the other sheet stays";

  // Leaving the editor: the start menu offers to continue with the picture.
  go(APPL_BACK);
  ASSERT_EQ(appl_current(), APPL_PE_START_MENU);
  EXPECT_EQ(list_events(PE_START_LIST),
            (std::vector<std::uint16_t>{EV_PE_CONTINUE, EV_PE_START_NEW, EV_PE_START_OPEN}));
}

TEST_F(EditorScreens, TheSizeChoiceLeavesOutTheCurrentSizeAndPicturesThatDoNotExist) {
  struct Case {
    std::uintptr_t first, second;
    bool pictures;  // any of 0-7 stored
    std::vector<std::uint16_t> items;
    std::uintptr_t answered;  // the class when no item is left (0: a list is shown)
  };
  const std::vector<Case> cases = {
      {0, 0, false, {EV_PE_SIZE_PICTURE, EV_PE_SIZE_SMALL}, 0},
      {0, PE_CLASS_PICTURE, false, {EV_PE_SIZE_SMALL}, 0},
      {0, PE_CLASS_SMALL, false, {EV_PE_SIZE_PICTURE}, 0},
      {PE_SIZE_FOR_OPEN, 0, false, {EV_PE_SIZE_SMALL}, 0},
      {PE_SIZE_FOR_OPEN, 0, true, {EV_PE_SIZE_PICTURE, EV_PE_SIZE_SMALL}, 0},
      {PE_SIZE_FOR_OPEN, PE_CLASS_SMALL, false, {}, PE_CLASS_PICTURE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << " " << c.second << " " << c.pictures);
    if (c.pictures)
      store(6, pattern(2));
    else
      ASSERT_TRUE(picture_delete(6));
    UiEventArgs.count = 3;
    UiEventArgs.arg = {APPL_PE_SIZE, c.first, c.second};
    const std::uint16_t answer = pe_size_appl(APPL_ENTER);
    if (c.answered != 0) {
      EXPECT_EQ(answer, APPL_CLOSE_DONE);
      EXPECT_EQ(UiEventArgs.arg[2], c.answered);
      continue;
    }
    EXPECT_EQ(answer, APPL_HANDLED);
    EXPECT_EQ(list_events(PE_START_LIST), c.items);
    UiEventArgs.arg = {0, 0, 0};
    EXPECT_EQ(pe_size_appl(c.items.back()), APPL_CLOSE_DONE);
    EXPECT_EQ(UiEventArgs.arg[2], c.items.back() == EV_PE_SIZE_SMALL ? PE_CLASS_SMALL : PE_CLASS_PICTURE);
    EXPECT_EQ(menu_dyn_header(PE_START_LIST), nullptr);
  }
}

TEST_F(EditorScreens, OpeningAStoredPictureStepsThroughThePicturesAndBackingOutAsksTheSizeAgain) {
  store(2, pattern(3));
  store(5, pattern(4));
  store(9, pattern(5));  // a sheet: not a picture to open
  go(APPL_START, APPL_PE_START_MENU);
  go(EV_PE_START_OPEN);
  ASSERT_EQ(appl_current(), APPL_PE_SIZE);
  go(EV_PE_SIZE_PICTURE);
  ASSERT_EQ(appl_current(), APPL_PE_OPEN);
  EXPECT_EQ(pe_chooser_view().index, 2);
  go(EV_PICTURE_SCROLL_DOWN);
  EXPECT_EQ(pe_chooser_view().index, 5);
  go(EV_PICTURE_SCROLL_DOWN);
  EXPECT_EQ(pe_chooser_view().index, 2);
  go(EV_PICTURE_SCROLL_UP);
  EXPECT_EQ(pe_chooser_view().index, 5);
  // Backing out goes back to the size choice, and choosing again comes back here.
  go(APPL_BACK);
  ASSERT_EQ(appl_current(), APPL_PE_SIZE);
  go(EV_PE_SIZE_PICTURE);
  ASSERT_EQ(appl_current(), APPL_PE_OPEN);
  go(EV_PICTURE_SCROLL_DOWN);
  go(EV_PE_CHOSEN);
  ASSERT_EQ(appl_current(), APPL_PE_EDITOR);
  EXPECT_EQ(pe_editor_view().index, 5);
  EXPECT_EQ(editing(), pattern(4));
}

TEST_F(EditorScreens, ATemplateOpensThroughTheSmallPictureChooserOnItsCells) {
  store(8, pattern(6));
  store(11, pattern(7));
  // The picture options open the editor on template 11: a cell of it is chosen first.
  go(APPL_START, APPL_PE_EDITOR, APPL_PICTURE_OPTIONS, 11);
  ASSERT_EQ(appl_current(), APPL_PE_SMALL_CHOOSER);
  EXPECT_EQ(pe_editor_view().state, PE_STATE_TEMPLATE);
  EXPECT_EQ(pe_chooser_view().index, 11);
  // Only stored sheets are stepped through.
  go(EV_PICTURE_SCROLL_DOWN);
  EXPECT_EQ(pe_chooser_view().index, 8);
  go(EV_PICTURE_SCROLL_UP);
  EXPECT_EQ(pe_chooser_view().index, 11);
  // Cell 7: column 3, row 1, at (57, 15); the sheet ends at 72 x 28, the rest is white.
  keys("44");  // columns wrap round: 0 -> 3 -> 2
  keys("6");
  keys("2");
  EXPECT_EQ(pe_chooser_view().cell, 7);
  go(EV_PE_CHOSEN);
  ASSERT_EQ(appl_current(), APPL_PE_EDITOR);
  EXPECT_EQ(pe_editor_view().state, PE_STATE_EDITING);
  EXPECT_EQ(pe_editor_view().picture->width, 18);
  EXPECT_EQ(editing(), cut(pattern(7), 57, 15, 18, 14));
  EXPECT_EQ(pe_editor_view().index, PE_INDEX_NEW);
}

TEST_F(EditorScreens, ChangingTheSizeCutsByARegionOrKeepsWhatLiesInside) {
  store(1, pattern(8));
  go(APPL_START, APPL_PE_EDITOR, APPL_PICTURE_OPTIONS, 1);
  ASSERT_EQ(appl_current(), APPL_PE_EDITOR);
  ASSERT_EQ(editing(), pattern(8));

  // 72 x 28 to 18 x 14: the region selection, from the top left, moved three right, one down.
  go(EV_PE_NEW);
  ASSERT_EQ(appl_current(), APPL_PE_SIZE);
  EXPECT_EQ(list_events(PE_START_LIST), (std::vector<std::uint16_t>{EV_PE_SIZE_SMALL}));
  go(EV_PE_SIZE_SMALL);
  ASSERT_EQ(appl_current(), APPL_PE_REGION);
  const PeArea area = pe_editor_view().area;
  EXPECT_EQ(pe_chooser_view().x, area.x0);
  EXPECT_EQ(pe_chooser_view().y, area.y0);
  keys("6663");
  EXPECT_EQ(pe_chooser_view().x, area.x0 + 3);
  EXPECT_EQ(pe_chooser_view().y, area.y0) << "the region cannot leave the top";
  keys("8");
  // The far edge stops the region too.
  for (int i = 0; i < 60; ++i) go(EV_PE_KEY, '6');
  EXPECT_EQ(pe_chooser_view().x, area.x0 + 72 - 18);
  keys(std::string(60, '4'));
  keys("666");
  EXPECT_EQ(pe_chooser_view().x, area.x0 + 3);
  EXPECT_EQ(pe_chooser_view().y, area.y0 + 1);
  go(EV_PE_CHOSEN);
  ASSERT_EQ(appl_current(), APPL_PE_EDITOR);
  ASSERT_EQ(pe_editor_view().picture->width, 18);
  const Points small = cut(pattern(8), 3, 1, 18, 14);
  EXPECT_EQ(editing(), small);

  // Back to 72 x 28: the small picture stays where it was on the screen.
  go(EV_PE_NEW);
  EXPECT_EQ(list_events(PE_START_LIST), (std::vector<std::uint16_t>{EV_PE_SIZE_PICTURE}));
  go(EV_PE_SIZE_PICTURE);
  ASSERT_EQ(appl_current(), APPL_PE_EDITOR);
  ASSERT_EQ(pe_editor_view().picture->width, 72);
  Points moved;
  for (const auto& [x, y] : small) moved.insert({x + (96 - 18) / 2 - (96 - 72) / 2, y + ((65 - 14) / 2 - 2) - ((65 - 28) / 2 - 2)});
  EXPECT_EQ(editing(), moved);

  // Choosing the small size and backing out of the region leaves the picture as it was.
  go(EV_PE_NEW);
  go(EV_PE_SIZE_SMALL);
  ASSERT_EQ(appl_current(), APPL_PE_REGION);
  go(APPL_BACK);
  ASSERT_EQ(appl_current(), APPL_PE_EDITOR);
  EXPECT_EQ(editing(), moved);
}

TEST_F(EditorScreens, TheSmallPictureToolPastesTheChosenCellWhereItsFrameWasMoved) {
  store(8, pattern(9));
  go(APPL_START, APPL_PE_START_MENU);
  go(EV_PE_START_NEW);
  go(EV_PE_SIZE_PICTURE);
  ASSERT_EQ(appl_current(), APPL_PE_EDITOR);
  // Backing out of the chooser: nothing drawn.
  go(EV_PE_SMALL_TOOL);
  ASSERT_EQ(appl_current(), APPL_PE_SMALL_CHOOSER);
  go(APPL_BACK);
  EXPECT_EQ(appl_current(), APPL_PE_EDITOR);
  EXPECT_TRUE(editing().empty());

  // Cell 1 of sheet 8, its frame from the pointed pixel (36, 14) one up and one right, then
  // pushed against the right edge.
  go(EV_PE_SMALL_TOOL);
  keys("6");
  go(EV_PE_CHOSEN);
  ASSERT_EQ(appl_current(), APPL_PE_SMALL_TOOL);
  keys("3");
  for (int i = 0; i < 30; ++i) go(EV_PE_KEY, '6');
  keys("5");
  ASSERT_EQ(appl_current(), APPL_PE_EDITOR);
  Points expected;
  for (const auto& [x, y] : cut(pattern(9), 19, 0, 18, 14)) expected.insert({x + 72 - 18, y + 13});
  EXPECT_EQ(editing(), expected);
  // One undo copy was taken for the tool.
  go(EV_PE_UNDO);
  EXPECT_TRUE(editing().empty());
}

TEST_F(EditorScreens, TheTextToolStampsItsTextWhereTheBoxWasMovedAndNothingElse) {
  go(APPL_START, APPL_PE_START_MENU);
  go(EV_PE_START_NEW);
  go(EV_PE_SIZE_PICTURE);
  go(EV_PE_PEN_DOWN);
  go(EV_PE_PEN_UP);
  const Points dot = editing();
  ASSERT_EQ(dot, (Points{{36, 14}}));
  const PeArea area = pe_editor_view().area;

  go(EV_PE_TEXT_TOOL);
  ASSERT_EQ(appl_current(), APPL_PE_TEXT_TOOL);
  ASSERT_TRUE(editor_is_open());
  std::memcpy(const_cast<Ucs2Char*>(pe_text_tool_text()), u"Hi", 6);
  go(EV_PE_TEXT_TYPED);
  int x = 0, y = 0, w = 0, h = 0;
  ASSERT_TRUE(pe_text_tool_box(&x, &y, &w, &h));
  ASSERT_GT(w, 0);
  ASSERT_GT(h, 0);
  // From the bottom left; "4" and "8" do not move it, the bottom and the left stop it.
  EXPECT_EQ(x, area.x0);
  EXPECT_EQ(y, area.y0 + 28 - h);
  keys("48971");
  ASSERT_TRUE(pe_text_tool_box(&x, &y, &w, &h));
  EXPECT_EQ(x, area.x0);
  EXPECT_EQ(y, area.y0 + 28 - h - 1);
  // Back goes to the text, and the box starts again.
  go(APPL_BACK);
  EXPECT_TRUE(editor_is_open());
  EXPECT_FALSE(pe_text_tool_box(&x, &y, &w, &h));
  go(EV_PE_TEXT_TYPED);
  keys("3366");
  ASSERT_TRUE(pe_text_tool_box(&x, &y, &w, &h));
  EXPECT_EQ(x, area.x0 + 4);
  EXPECT_EQ(y, area.y0 + 28 - h - 2);

  // What the font draws for the text at the box, on a clear screen.
  const FontRecord* font = nullptr;
  if (scr_font_find("small", "plain", &font) == 1) scr_font_find("plain", "", &font);
  int ascent = 0;
  for (char16_t c : {u'H', u'i'}) {
    GlyphInfo g{};
    scr_glyph_find(font, &g, c);
    ascent = std::max<int>(ascent, g.ascent);
  }
  scr_clear();
  TextPlacement t{};
  t.font = font;
  t.text = reinterpret_cast<const std::uint16_t*>(u"Hi");
  t.x = static_cast<std::uint8_t>(x);
  t.y = static_cast<std::uint8_t>(y + ascent);
  t.max_chars = 2;
  t.mode = 1;
  t.flags = GFX_TEXT_OR;
  scr_text_draw(&t);
  Points expected = dot;
  int text_pixels = 0;
  for (int sy = 0; sy < GFX_SCREEN_HEIGHT; ++sy)
    for (int sx = 0; sx < GFX_SCREEN_WIDTH; ++sx)
      if (scr_pixel_get(static_cast<std::uint8_t>(sx), static_cast<std::uint8_t>(sy))) {
        EXPECT_TRUE(sx >= x && sx < x + w && sy >= y && sy < y + h) << sx << "," << sy;
        expected.insert({sx - area.x0, sy - area.y0});
        ++text_pixels;
      }
  ASSERT_GT(text_pixels, 4);

  keys("5");
  ASSERT_EQ(appl_current(), APPL_PE_EDITOR);
  EXPECT_EQ(editing(), expected) << "the text and the picture, not the cursor";
  go(EV_PE_UNDO);
  EXPECT_EQ(editing(), dot);
}

TEST_F(EditorScreens, UndoAsksFirst) {
  go(APPL_START, APPL_PE_START_MENU);
  go(EV_PE_START_NEW);
  go(EV_PE_SIZE_PICTURE);
  ASSERT_EQ(appl_current(), APPL_PE_EDITOR);
  go(EV_PE_PEN_DOWN);
  keys("666");
  const Points drawn = editing();
  ASSERT_EQ(drawn.size(), 4u);
  // Back from the question goes back to the picture, which is kept.
  go(EV_PE_UNDO_ASK);
  ASSERT_TRUE(query_is_open());
  go(APPL_BACK);
  EXPECT_FALSE(query_is_open());
  ASSERT_EQ(appl_current(), APPL_PE_EDITOR);
  EXPECT_EQ(editing(), drawn);
  go(EV_PE_UNDO_ASK);
  ASSERT_TRUE(query_is_open());
  EXPECT_EQ(load_be16(query_descriptor_get()->prompt + 1), TEXT_PE_UNDO_ASK);
  EXPECT_EQ(editing(), drawn) << "nothing undone before the answer";
  go(840);  // the left softkey's Select
  EXPECT_FALSE(query_is_open());
  EXPECT_TRUE(editing().empty());
}

// The options' "Text": a text typed into a query in letters, placed and stamped as the
// tools' text is. Back from an empty query changes nothing; Back while placing goes back to
// the query with the text kept.
TEST_F(EditorScreens, TheTextOptionAsksForTheTextAndStampsItAsTheTextToolDoes) {
  go(APPL_START, APPL_PE_START_MENU);
  go(EV_PE_START_NEW);
  go(EV_PE_SIZE_PICTURE);
  go(EV_PE_PEN_DOWN);
  go(EV_PE_PEN_UP);
  const Points dot = editing();
  ASSERT_EQ(dot.size(), 1u);

  // The tools' text first: what "Hi" stamps there.
  go(EV_PE_TEXT_TOOL);
  std::memcpy(const_cast<Ucs2Char*>(pe_text_tool_text()), u"Hi", 6);
  go(EV_PE_TEXT_TYPED);
  keys("5");
  const Points by_tool = editing();
  ASSERT_GT(by_tool.size(), dot.size() + 4);
  go(EV_PE_UNDO);
  ASSERT_EQ(editing(), dot);

  ui_word(UI_WORD_LETTERS) = 0;
  go(EV_PE_OPTIONS);
  go(EV_PE_TEXT_ASK);
  ASSERT_EQ(appl_current(), APPL_PE_TEXT_TOOL);
  ASSERT_TRUE(query_is_open());
  EXPECT_FALSE(editor_is_open());
  EXPECT_EQ(load_be16(query_descriptor_get()->prompt + 1), TEXT_PE_TEXT_PROMPT);
  EXPECT_EQ(ui_word(UI_WORD_LETTERS), 1) << "the query types letters";
  go(202, 'H');
  go(202, 'i');
  EXPECT_STREQ(reinterpret_cast<const char*>(query_text_get()), "Hi");
  go(840);
  EXPECT_FALSE(query_is_open());
  EXPECT_EQ(ui_word(UI_WORD_LETTERS), 0) << "the typing mode is given back";
  int x = 0, y = 0, w = 0, h = 0;
  ASSERT_TRUE(pe_text_tool_box(&x, &y, &w, &h));
  // Back while placing: the query again, with its text.
  go(APPL_BACK);
  ASSERT_TRUE(query_is_open());
  EXPECT_STREQ(reinterpret_cast<const char*>(query_text_get()), "Hi");
  go(840);
  ASSERT_TRUE(pe_text_tool_box(&x, &y, &w, &h));
  keys("5");
  ASSERT_EQ(appl_current(), APPL_PE_EDITOR);
  EXPECT_EQ(editing(), by_tool);

  // Back from the empty query: nothing drawn, back in the editor.
  go(EV_PE_UNDO);
  ASSERT_EQ(editing(), dot);
  go(EV_PE_TEXT_ASK);
  ASSERT_TRUE(query_is_open());
  go(APPL_BACK);
  EXPECT_FALSE(query_is_open());
  EXPECT_EQ(appl_current(), APPL_PE_EDITOR);
  EXPECT_EQ(editing(), dot);
  EXPECT_EQ(ui_word(UI_WORD_LETTERS), 0);
}

// The status line while editing: layout mode 7 with the pen state, the pen type and the tool
// in use; another screen of the editor's own and leaving the editor give the line back.
TEST_F(EditorScreens, TheStatusLineShowsThePenAndTheTool) {
  auto image = [](std::uint8_t kind) -> int {
    for (const StatusItem& slot : StatusArea.slots)
      if (slot.kind == kind) return slot.image;
    return -1;
  };
  status_reset();
  ui_word(UI_WORD_STATUS_LAYOUT) = 1;
  go(APPL_START, APPL_PE_START_MENU);
  go(EV_PE_START_NEW);
  go(EV_PE_SIZE_PICTURE);
  ASSERT_EQ(appl_current(), APPL_PE_EDITOR);
  struct Step {
    const char* what;
    std::uint16_t event;
    std::uintptr_t arg;
    int pen_state, pen_type, tool;  // images; -1: no item
  };
  const std::vector<Step> steps = {
      {"opened", 0, 0, PE_IMAGE_PEN_UP, PE_IMAGE_PEN_BLACK, -1},
      {"pen down", EV_PE_PEN_DOWN, 0, PE_IMAGE_PEN_DOWN, PE_IMAGE_PEN_BLACK, -1},
      {"white pen", EV_PE_PEN_WHITE, 0, PE_IMAGE_PEN_DOWN, PE_IMAGE_PEN_WHITE, -1},
      {"key 23", EV_PE_KEY_CODE, PE_KEY_PEN_UP, PE_IMAGE_PEN_UP, PE_IMAGE_PEN_WHITE, -1},
      {"#", EV_PE_KEY, '#', PE_IMAGE_PEN_UP, PE_IMAGE_PEN_DOTTED, -1},
      {"key 24", EV_PE_KEY_CODE, PE_KEY_PEN_DOWN, PE_IMAGE_PEN_DOWN, PE_IMAGE_PEN_DOTTED, -1},
      {"rectangle", EV_PE_RECTANGLE, 0, PE_IMAGE_PEN_DOWN, PE_IMAGE_PEN_DOTTED, PE_IMAGE_RECTANGLE},
      {"# in the tool", EV_PE_KEY, '#', PE_IMAGE_PEN_DOWN, PE_IMAGE_PEN_BLACK, PE_IMAGE_RECTANGLE},
      {"backed out", APPL_BACK, 0, PE_IMAGE_PEN_DOWN, PE_IMAGE_PEN_BLACK, -1},
      {"line", EV_PE_LINE, 0, PE_IMAGE_PEN_DOWN, PE_IMAGE_PEN_BLACK, PE_IMAGE_LINE},
      {"drawn", EV_PE_KEY, '5', PE_IMAGE_PEN_DOWN, PE_IMAGE_PEN_BLACK, -1},
      {"circle", EV_PE_CIRCLE, 0, PE_IMAGE_PEN_DOWN, PE_IMAGE_PEN_BLACK, PE_IMAGE_CIRCLE},
      {"backed out", APPL_BACK, 0, PE_IMAGE_PEN_DOWN, PE_IMAGE_PEN_BLACK, -1},
      {"fill", EV_PE_FILL, 0, PE_IMAGE_PEN_DOWN, PE_IMAGE_PEN_BLACK, PE_IMAGE_FILL},
      {"backed out", APPL_BACK, 0, PE_IMAGE_PEN_DOWN, PE_IMAGE_PEN_BLACK, -1},
      {"pen up", EV_PE_PEN_UP, 0, PE_IMAGE_PEN_UP, PE_IMAGE_PEN_BLACK, -1},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.what);
    if (st.event != 0) go(st.event, st.arg);
    EXPECT_EQ(ui_word(UI_WORD_STATUS_LAYOUT), PE_STATUS_MODE);
    EXPECT_EQ(image(PE_STATUS_PEN_STATE), st.pen_state);
    EXPECT_EQ(image(PE_STATUS_PEN_TYPE), st.pen_type);
    EXPECT_EQ(image(PE_STATUS_TOOL), st.tool);
  }
  // The text tool: its icon while placing.
  go(EV_PE_TEXT_TOOL);
  ASSERT_TRUE(editor_is_open());
  std::memcpy(const_cast<Ucs2Char*>(pe_text_tool_text()), u"A", 4);
  go(EV_PE_TEXT_TYPED);
  EXPECT_EQ(ui_word(UI_WORD_STATUS_LAYOUT), PE_STATUS_MODE);
  EXPECT_EQ(image(PE_STATUS_TOOL), PE_IMAGE_TEXT);
  go(APPL_BACK);
  go(APPL_BACK);
  ASSERT_EQ(appl_current(), APPL_PE_EDITOR);
  EXPECT_EQ(image(PE_STATUS_TOOL), -1);

  // The size choice of a new picture takes the line back; the editor shows it again after.
  go(EV_PE_NEW);
  ASSERT_EQ(appl_current(), APPL_PE_SIZE);
  EXPECT_EQ(ui_word(UI_WORD_STATUS_LAYOUT), 1);
  EXPECT_EQ(image(PE_STATUS_PEN_STATE), -1);
  go(EV_PE_SIZE_PICTURE);
  ASSERT_EQ(appl_current(), APPL_PE_EDITOR);
  EXPECT_EQ(ui_word(UI_WORD_STATUS_LAYOUT), PE_STATUS_MODE);
  EXPECT_EQ(image(PE_STATUS_PEN_STATE), PE_IMAGE_PEN_UP);
  // Leaving clears the items and gives the layout back.
  go(APPL_BACK);
  EXPECT_NE(appl_current(), APPL_PE_EDITOR);
  for (std::uint8_t kind : {PE_STATUS_PEN_STATE, PE_STATUS_PEN_TYPE, PE_STATUS_TOOL}) EXPECT_EQ(image(kind), -1);
  EXPECT_EQ(ui_word(UI_WORD_STATUS_LAYOUT), 1);
}

}  // namespace
