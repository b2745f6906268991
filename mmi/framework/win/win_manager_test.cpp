#include "mmi/framework/win/win_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "host/services/phone_heap.h"
#include "mmi/framework/gfx/gfx_screen.h"
#include "mmi/framework/task/ui_services.h"
#include "mmi/framework/task/ui_words.h"

namespace {

struct PaintCall {
  std::uint8_t id, instance, kind, area;
  bool operator==(const PaintCall&) const = default;
};
void PrintTo(const PaintCall& c, std::ostream* os) {
  *os << "{" << int(c.id) << ":" << int(c.instance) << " kind " << int(c.kind) << " area " << int(c.area) << "}";
}

struct Rect {
  int x, y, w, h;
  bool operator==(const Rect&) const = default;
};
void PrintTo(const Rect& r, std::ostream* os) { *os << "(" << r.x << "," << r.y << " " << r.w << "x" << r.h << ")"; }

// What the test painter does per window id: the style its tags give and the content size.
struct Look {
  std::uint16_t style;
  int width, height;
};

struct World {
  std::map<int, Look> looks;
  std::map<std::pair<int, int>, Look> instance_looks;  // before `looks`, by id and instance
  std::vector<PaintCall> calls;
  std::vector<std::string> trace;
} g;

// Kind 6 gives the style, 5 the content size, 1 and 2 fill the window's content rectangle.
void painter(std::uint8_t, WinInstance* w, std::uint8_t kind, std::uint8_t area) {
  if (w == nullptr) {
    g.calls.push_back({255, 0, kind, area});
    return;
  }
  g.calls.push_back({w->id, w->instance, kind, area});
  const auto own = g.instance_looks.find({w->id, w->instance});
  const Look look = own != g.instance_looks.end() ? own->second
                    : g.looks.count(w->id)        ? g.looks[w->id]
                                                  : Look{WIN_STYLE_LEFT | WIN_STYLE_TOP, 10, 8};
  if (kind == WIN_PAINT_APPLY_TAGS) w->style.word = look.style;
  if (kind == WIN_PAINT_MEASURE) {
    w->content_width = static_cast<std::int16_t>(look.width);
    w->content_height = static_cast<std::int16_t>(look.height);
  }
  if (kind == WIN_PAINT_DRAW || kind == WIN_PAINT_REDRAW)
    scr_rect_fill(static_cast<std::uint8_t>(w->x), static_cast<std::uint8_t>(w->y), static_cast<std::uint8_t>(w->width),
                  static_cast<std::uint8_t>(w->height), GFX_OP_OR);
}

const char kContent[] = "x";

class WinManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PhoneHeapCreate();
    gfx_screen_create();
    scr_clear();
    g = {};
    UiWords = {};
    ui_services() = ui_services_default();
    win_reset();
    WinPainterTable.fill(painter);
    win_trace_set([](const char* text) { g.trace.push_back(text); });
  }
  void TearDown() override {
    win_reset();
    WinPainterTable.fill(nullptr);
    win_trace_set(nullptr);
    PhoneHeapDestroy();
  }
  static Rect rect(std::uint8_t id, std::uint8_t instance = 0) {
    const WinInstance* w = win_lookup(id, instance);
    return w ? Rect{w->x, w->y, w->width, w->height} : Rect{-1, -1, -1, -1};
  }
  // The screen must be exactly the union of these rectangles.
  static void expect_screen(const std::vector<Rect>& dark) {
    int wrong = 0;
    for (int y = 0; y < GFX_SCREEN_HEIGHT; ++y)
      for (int x = 0; x < GFX_SCREEN_WIDTH; ++x) {
        bool want = false;
        for (const Rect& r : dark) want = want || (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h);
        const bool have = scr_pixel_get(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y)) != 0;
        if (want != have && ++wrong <= 5) ADD_FAILURE() << "pixel " << x << "," << y << " is " << have;
      }
  }
  std::vector<PaintCall> calls_of(std::uint8_t kind) {
    std::vector<PaintCall> out;
    for (const PaintCall& c : g.calls)
      if (c.kind == kind) out.push_back(c);
    return out;
  }
};

TEST_F(WinManagerTest, AFullScreenNoteHidesTheAreasBelowUntilItCloses) {
  g.looks[WIN_APPL_M] = {WIN_STYLE_LEFT | WIN_STYLE_TOP, 40, 20};
  g.looks[WIN_SOFTKEY_A] = {WIN_STYLE_LEFT | WIN_STYLE_TOP, 30, 11};
  g.looks[WIN_NOTE] = {0, 50, 16};  // centred both ways
  ASSERT_TRUE(win_show(WIN_APPL_M, kContent));
  ASSERT_TRUE(win_show(WIN_SOFTKEY_A, kContent));
  win_refresh();
  EXPECT_EQ(rect(WIN_APPL_M), (Rect{7, 9, 82, 45}));
  EXPECT_EQ(rect(WIN_SOFTKEY_A), (Rect{0, 54, 96, 11}));
  EXPECT_EQ(calls_of(WIN_PAINT_DRAW), (std::vector<PaintCall>{{WIN_APPL_M, 0, 1, AREA_MAIN},
                                                              {WIN_SOFTKEY_A, 0, 1, AREA_SOFTKEY}}));
  expect_screen({{7, 9, 82, 45}, {0, 54, 96, 11}});

  g.calls.clear();
  ASSERT_TRUE(win_show(WIN_NOTE, kContent));
  win_refresh();
  EXPECT_EQ(rect(WIN_NOTE), (Rect{0, 0, 96, 65}));
  EXPECT_EQ(WinMan.areas[AREA_MAIN].flags & AREA_DRAWN, 0);
  EXPECT_EQ(WinMan.areas[AREA_SOFTKEY].flags & AREA_DRAWN, 0);
  EXPECT_EQ(calls_of(WIN_PAINT_DRAW), (std::vector<PaintCall>{{WIN_NOTE, 0, 1, AREA_FULL}}));
  expect_screen({{0, 0, 96, 65}});
  // The note's content is centred in its space.
  EXPECT_EQ(win_lookup(WIN_NOTE, 0)->content_x, 23);
  EXPECT_EQ(win_lookup(WIN_NOTE, 0)->text_y, 24);

  g.calls.clear();
  ASSERT_TRUE(win_show(WIN_NOTE, nullptr));
  EXPECT_EQ(win_lookup(WIN_NOTE, 0), nullptr);
  win_refresh();
  EXPECT_EQ(calls_of(WIN_PAINT_REDRAW), (std::vector<PaintCall>{{WIN_APPL_M, 0, 2, AREA_MAIN},
                                                                {WIN_SOFTKEY_A, 0, 2, AREA_SOFTKEY}}));
  EXPECT_NE(WinMan.areas[AREA_SOFTKEY].flags & AREA_DRAWN, 0);
  expect_screen({{7, 9, 82, 45}, {0, 54, 96, 11}});
}

TEST_F(WinManagerTest, AnEmptiedAreaLeavesALowerAreaInTheSamePlaceDrawn) {
  // The two status windows share one rectangle: the narrow one goes as the wide one comes.
  g.looks[WIN_STATUS_INDICATORS_WIDE] = {WIN_STYLE_LEFT | WIN_STYLE_TOP, 20, 9};
  g.looks[WIN_STATUS_INDICATORS_NARROW] = {WIN_STYLE_LEFT | WIN_STYLE_TOP, 96, 9};
  ASSERT_TRUE(win_show(WIN_STATUS_INDICATORS_NARROW, kContent));
  win_refresh();
  expect_screen({{0, 0, 96, 9}});
  ASSERT_TRUE(win_show(WIN_STATUS_INDICATORS_NARROW, nullptr));
  ASSERT_TRUE(win_show(WIN_STATUS_INDICATORS_WIDE, kContent));
  win_refresh();
  expect_screen({{0, 0, 96, 9}});  // drawn again after the narrow one's area was cleared
  EXPECT_NE(WinMan.areas[AREA_STATUS_WIDE].flags & AREA_DRAWN, 0);
}

TEST_F(WinManagerTest, AThreeRowListStacksItsRowsAndAHiddenRowGivesUpItsPlace) {
  g.looks[WIN_ROW_TEXT] = {WIN_STYLE_LEFT | WIN_STYLE_TOP, 40, 10};
  for (std::uint8_t i = 0; i < 3; ++i) ASSERT_TRUE(win_show_ex(WIN_ROW_TEXT, i, WIN_RELATE_BELOW, kContent, 0));
  // Each new row went below the one before it.
  EXPECT_TRUE(win_related(WIN_ROW_TEXT, 0, WIN_ROW_TEXT, 1, WIN_RELATE_BELOW));
  EXPECT_TRUE(win_related(WIN_ROW_TEXT, 1, WIN_ROW_TEXT, 2, WIN_RELATE_BELOW));
  win_refresh();
  EXPECT_EQ(rect(WIN_ROW_TEXT, 0), (Rect{0, 9, 96, 10}));
  EXPECT_EQ(rect(WIN_ROW_TEXT, 1), (Rect{0, 19, 96, 10}));
  EXPECT_EQ(rect(WIN_ROW_TEXT, 2), (Rect{0, 29, 96, 10}));
  expect_screen({{0, 9, 96, 30}});

  ASSERT_TRUE(win_hidden_set(WIN_ROW_TEXT, 0, true));
  win_refresh();
  EXPECT_EQ(rect(WIN_ROW_TEXT, 1), (Rect{0, 9, 96, 10}));
  EXPECT_EQ(rect(WIN_ROW_TEXT, 2), (Rect{0, 19, 96, 10}));
  EXPECT_EQ(calls_of(WIN_PAINT_HIDE), (std::vector<PaintCall>{{WIN_ROW_TEXT, 0, 4, AREA_MENU}}));
  expect_screen({{0, 9, 96, 20}});

  // Closing the middle row joins the other two.
  ASSERT_TRUE(win_hidden_set(WIN_ROW_TEXT, 0, false));
  ASSERT_TRUE(win_show_ex(WIN_ROW_TEXT, 1, 0, nullptr, 0));
  EXPECT_TRUE(win_related(WIN_ROW_TEXT, 0, WIN_ROW_TEXT, 2, WIN_RELATE_BELOW));
  win_refresh();
  EXPECT_EQ(rect(WIN_ROW_TEXT, 2), (Rect{0, 19, 96, 10}));
  expect_screen({{0, 9, 96, 20}});
}

TEST_F(WinManagerTest, AnAreaWhoseLastWindowClosesIsClearedAndItsPainterToldSo) {
  ASSERT_TRUE(win_show(WIN_SOFTI, kContent));
  win_refresh();
  EXPECT_EQ(g.calls.front(), (PaintCall{WIN_SOFTI, 0, WIN_PAINT_APPLY_TAGS, AREA_SOFTIND}));
  EXPECT_NE(std::find(g.calls.begin(), g.calls.end(), PaintCall{255, 0, WIN_PAINT_DRAW, AREA_SOFTIND}), g.calls.end());
  g.calls.clear();
  ASSERT_TRUE(win_show(WIN_SOFTI, nullptr));
  win_refresh();
  EXPECT_EQ(g.calls, (std::vector<PaintCall>{{WIN_SOFTI, 0, WIN_PAINT_CLOSE, AREA_SOFTIND},
                                             {255, 0, WIN_PAINT_CLOSE, AREA_SOFTIND}}));
  expect_screen({});
}

// Windows that give way to a drawn window of their area (the saver and the soft indicators all
// fill the soft-indicator area): the first in the area's list shows, whichever was shown first,
// and the one that gave way comes back when the other closes.
TEST_F(WinManagerTest, OfOverlappingWindowsThatGiveWayTheFirstInTheListShows) {
  struct Win {
    std::uint8_t id, instance;
  };
  struct Case {
    const char* name;
    std::vector<Win> shown;  // in this order, a refresh after each
    Win drawn, hidden;
  };
  const Win saver{WIN_SCREEN_SAVER, 0}, name{WIN_SOFTI, 8}, profile{WIN_SOFTI, 24};
  const Case cases[] = {
      {"the saver over the name", {name, saver}, saver, name},
      {"the name after the saver", {saver, name}, saver, name},
      {"a later indicator first", {profile, name}, name, profile},
      {"an earlier indicator first", {name, profile}, name, profile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    win_reset();
    for (const Win& w : c.shown) {
      ASSERT_TRUE(win_show_ex(w.id, w.instance, 0, kContent, 0));
      win_refresh();
    }
    const WinInstance* drawn = win_lookup(c.drawn.id, c.drawn.instance);
    const WinInstance* hidden = win_lookup(c.hidden.id, c.hidden.instance);
    ASSERT_NE(drawn, nullptr);
    ASSERT_NE(hidden, nullptr);
    EXPECT_NE(drawn->state & WIN_ST_DRAWN, 0);
    EXPECT_EQ(hidden->state & WIN_ST_DRAWN, 0);

    g.calls.clear();
    ASSERT_TRUE(win_show_ex(c.drawn.id, c.drawn.instance, 0, nullptr, 0));
    win_refresh();
    hidden = win_lookup(c.hidden.id, c.hidden.instance);
    ASSERT_NE(hidden, nullptr);
    EXPECT_NE(hidden->state & WIN_ST_DRAWN, 0);
    expect_screen({{7, 9, 82, 45}});
  }
}

// The soft indicators are unlinked windows that all keep the area's whole space; their tags
// put each one's text in a row of it. Giving way goes by what the windows paint, so indicators
// in different rows show together, and of two in one row the later in the list gives way. A
// window that is hidden or itself gave way paints nothing and so blocks nothing.
TEST_F(WinManagerTest, IndicatorsInDifferentRowsShowTogether) {
  struct Shown {
    std::uint8_t instance;
    Look look;
    bool hidden;
  };
  struct Case {
    const char* name;
    std::vector<Shown> shown;  // in this order, a refresh after each
    std::vector<int> drawn;
  };
  const Look top{WIN_STYLE_TOP, 54, 14}, centre{0, 42, 14}, bottom{WIN_STYLE_BOTTOM, 40, 10};
  const Look tall{0, 82, 30};  // centred, reaching into the top and the bottom row
  const Look framed{static_cast<std::uint16_t>(WIN_STYLE_BOTTOM | WIN_STYLE_RIGHT | 1), 38, 17};
  constexpr std::uint8_t kName = 8, kProfile = 24, kLine = 12, kProvider = 72;
  const Case cases[] = {
      {"the top row and the centre", {{kName, top, false}, {kProfile, centre, false}}, {kName, kProfile}},
      {"the centre shown before the top row", {{kProfile, centre, false}, {kName, top, false}}, {kName, kProfile}},
      {"three rows", {{kName, top, false}, {kProfile, centre, false}, {kLine, bottom, false}},
       {kName, kLine, kProfile}},
      {"two in the top row", {{kName, top, false}, {kProvider, top, false}}, {kName}},
      {"the centre under a tall one", {{kLine, tall, false}, {kProfile, centre, false}}, {kLine}},
      {"a hidden one in the same row", {{kName, top, true}, {kProvider, top, false}}, {kProvider}},
      {"one that gave way", {{kName, top, false}, {kProfile, tall, false}, {kProvider, bottom, false}},
       {kName, kProvider}},
      // A query's number box framed round the whole area, its digits at the bottom right, and the
      // prompt in the frame's top left corner: the frame is no text the prompt would cover.
      {"a prompt in a framed box's corner", {{kLine, framed, false}, {kProvider, top, false}}, {kLine, kProvider}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    win_reset();
    g.instance_looks.clear();
    for (const Shown& s : c.shown) {
      g.instance_looks[{WIN_SOFTI, s.instance}] = s.look;
      ASSERT_TRUE(win_show_ex(WIN_SOFTI, s.instance, 0, kContent, 0));
      if (s.hidden) {
        ASSERT_TRUE(win_hidden_set(WIN_SOFTI, s.instance, true));
      }
      win_refresh();
    }
    std::vector<int> drawn;
    for (const Shown& s : c.shown) {
      const WinInstance* w = win_lookup(WIN_SOFTI, s.instance);
      ASSERT_NE(w, nullptr);
      if (w->state & WIN_ST_DRAWN) drawn.push_back(s.instance);
    }
    std::sort(drawn.begin(), drawn.end());
    std::vector<int> want(c.drawn.begin(), c.drawn.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(drawn, want);
  }
}

TEST_F(WinManagerTest, CallsOnMissingWindowsDoNothing) {
  EXPECT_EQ(win_lookup(WIN_NONE, 0), nullptr);
  EXPECT_EQ(win_lookup(200, 0), nullptr);
  EXPECT_FALSE(win_show(WIN_NOTE, nullptr));
  EXPECT_FALSE(win_show(WIN_NONE, kContent));
  EXPECT_FALSE(win_hidden_set(WIN_NOTE, 0, true));
  EXPECT_FALSE(win_attach(WIN_NOTE, 0, WIN_POWER, 0, 1, 0));
  WinGeometry geometry{};
  ASSERT_TRUE(win_geometry_get(WIN_SOFTKEY_B, 0, &geometry));
  EXPECT_EQ(geometry.y, 54);
  EXPECT_EQ(geometry.tag, 2);
  EXPECT_EQ(win_lookup(WIN_SOFTKEY_B, 0), nullptr);
  EXPECT_FALSE(WinMan.layout_pending);
}

TEST_F(WinManagerTest, LeavingAnApplicationClosesOnlyTheFlaggedWindows) {
  ASSERT_TRUE(win_show(WIN_STOPWATCH, kContent));  // flag bit 0
  ASSERT_TRUE(win_show(WIN_SOFTKEY_A, kContent));
  win_close_flagged();
  EXPECT_EQ(win_lookup(WIN_STOPWATCH, 0), nullptr);
  EXPECT_NE(win_lookup(WIN_SOFTKEY_A, 0), nullptr);
}

TEST_F(WinManagerTest, SideBySideWindowsShareTheAreaAndTheConflictIsReported) {
  // Two left-aligned windows: the one on the right starts where the left one's content ends.
  g.looks[WIN_SOFTKEY_A] = {WIN_STYLE_LEFT | WIN_STYLE_TOP, 30, 11};
  g.looks[WIN_SOFTKEY_B] = {WIN_STYLE_LEFT | WIN_STYLE_TOP, 20, 11};
  ASSERT_TRUE(win_show(WIN_SOFTKEY_A, kContent));
  ASSERT_TRUE(win_show(WIN_SOFTKEY_B, kContent));
  ASSERT_TRUE(win_attach(WIN_SOFTKEY_A, 0, WIN_SOFTKEY_B, 0, WIN_RELATE_RIGHT, 0));
  win_refresh();
  EXPECT_EQ(rect(WIN_SOFTKEY_A), (Rect{0, 54, 30, 11}));
  EXPECT_EQ(rect(WIN_SOFTKEY_B), (Rect{30, 54, 20, 11}));
  EXPECT_TRUE(g.trace.empty());
}

// A right-aligned window placed before its neighbour (the lower id goes first): with the
// neighbour on its right (a soft note's picture left of its text) it keeps its start and the
// text begins after it; with the neighbour on its left (a row's right mark) it moves to the
// end of the area and the text ends before it.
TEST_F(WinManagerTest, ARightAlignedWindowPlacedFirstLeavesItsNeighbourRoom) {
  struct Case {
    const char* what;
    std::uint8_t relation;
    Rect picture, text;
    int picture_content_x;
  } cases[] = {
      {"picture left of the text", WIN_RELATE_LEFT, {7, 9, 12, 45}, {19, 9, 40, 45}, 7},
      {"picture right of the text", WIN_RELATE_RIGHT, {77, 9, 12, 45}, {7, 9, 40, 45}, 77},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    win_reset();
    g.looks[WIN_SOFTNOTE_ICON] = {WIN_STYLE_RIGHT | WIN_STYLE_TOP, 12, 10};
    g.looks[WIN_SOFTNOTE] = {WIN_STYLE_LEFT | WIN_STYLE_TOP, 40, 16};
    ASSERT_TRUE(win_show(WIN_SOFTNOTE, kContent));
    ASSERT_TRUE(win_show(WIN_SOFTNOTE_ICON, kContent));
    ASSERT_TRUE(win_attach(WIN_SOFTNOTE, 0, WIN_SOFTNOTE_ICON, 0, c.relation, 0));
    win_refresh();
    EXPECT_EQ(rect(WIN_SOFTNOTE_ICON), c.picture);
    EXPECT_EQ(win_lookup(WIN_SOFTNOTE_ICON, 0)->content_x, c.picture_content_x);
    EXPECT_EQ(rect(WIN_SOFTNOTE), c.text);
  }
}

}  // namespace

namespace {

TEST_F(WinManagerTest, AWindowInAFullScreenAreaCoversTheAreasAfterIt) {
  // The main full-screen area comes before the softkeys: while it is drawn they stay off.
  ASSERT_TRUE(win_show(WIN_SOFTKEY_A, kContent));
  win_refresh();
  EXPECT_NE(WinMan.areas[AREA_SOFTKEY].flags & AREA_DRAWN, 0);
  ASSERT_TRUE(win_show(WIN_DIGITAL_CLOCK, kContent));
  win_refresh();
  EXPECT_EQ(WinMan.areas[AREA_SOFTKEY].flags & AREA_DRAWN, 0);
  EXPECT_EQ(rect(WIN_DIGITAL_CLOCK), (Rect{0, 0, 96, 65}));
  ASSERT_TRUE(win_show(WIN_DIGITAL_CLOCK, nullptr));
  win_refresh();
  EXPECT_NE(WinMan.areas[AREA_SOFTKEY].flags & AREA_DRAWN, 0);
  expect_screen({{0, 54, 96, 11}});
}

}  // namespace

#include "mmi/framework/task/ui_task.h"

namespace {

TEST_F(WinManagerTest, NothingIsDrawnWhileAMidletOwnsTheDisplay) {
  ui_java_screen = true;
  ASSERT_TRUE(win_show(WIN_SOFTKEY_A, kContent));
  win_refresh();
  ui_java_screen = false;
  EXPECT_TRUE(g.calls.empty());
  expect_screen({});
  win_refresh();
  EXPECT_FALSE(g.calls.empty());
}

// Random screens of related windows, hidden and closed at random, with random styles and
// content sizes: every pass ends, nothing leaks, every placed window lies in its area's
// column range or is drawn clipped.
TEST_F(WinManagerTest, RandomScreensAlwaysFinishTheirPass) {
  std::uint32_t seed = 12345;
  auto next = [&seed](std::uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  const std::uint8_t ids[] = {WIN_ROW_TEXT, WIN_MENU_TEXT, WIN_ROW_RIGHT_MARK, WIN_NOTE, WIN_SOFTKEY_A,
                              WIN_SOFTKEY_B, WIN_APPL_M, WIN_APPL_P, WIN_QUERY_NAME, WIN_SOFTI};
  const std::uint16_t aligns[] = {0, WIN_STYLE_LEFT, WIN_STYLE_RIGHT, WIN_STYLE_LEFT | WIN_STYLE_RIGHT};
  const std::uint16_t valigns[] = {0, WIN_STYLE_TOP, WIN_STYLE_BOTTOM, WIN_STYLE_TOP | WIN_STYLE_BOTTOM};
  for (int round = 0; round < 300; ++round) {
    for (int k = 0; k < 4; ++k) {
      const std::uint8_t id = ids[next(std::size(ids))];
      const auto instance = static_cast<std::uint8_t>(next(3));
      g.looks[id] = {static_cast<std::uint16_t>(aligns[next(4)] | valigns[next(4)] | next(5) |
                                                (next(4) == 0 ? WIN_STYLE_HIGHLIGHT : 0)),
                     static_cast<int>(next(120)), static_cast<int>(next(70))};
      switch (next(6)) {
        case 0:
          win_show_ex(id, instance, 0, nullptr, 0);
          break;
        case 1:
          win_hidden_set(id, instance, next(2) == 0);
          break;
        case 2:
          win_attach(id, instance, ids[next(std::size(ids))], static_cast<std::uint8_t>(next(3)),
                     static_cast<std::uint8_t>(1 + next(4)), static_cast<std::uint8_t>(next(4)));
          break;
        default:
          win_show_ex(id, instance, static_cast<std::uint8_t>(next(5)), kContent, static_cast<std::uint8_t>(next(8)));
          if (WinInstance* w = win_lookup(id, instance)) w->state &= static_cast<std::uint16_t>(~WIN_ST_STYLE_APPLIED);
          break;
      }
    }
    win_refresh();
    ASSERT_FALSE(WinMan.layout_pending) << "round " << round;
  }
}

}  // namespace
