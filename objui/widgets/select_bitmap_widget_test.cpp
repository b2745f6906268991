#include "objui/widgets/select_bitmap_widget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objui/panels/objui_test_support.h"
#include "objui/widgets/picture.h"
#include "platform/objects/com_timer.h"
#include "port/byte_order.h"

namespace {

std::vector<std::uint16_t> g_events;
ObjWord parent_event(Object*, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  g_events.push_back(word_ptr<const ObjUiInputEvent>(a)->code);
  return 1;
}
constexpr MessageMapEntry kParentMap[] = {{PANEL_INPUT_EVENT, parent_event}, {0, nullptr}};
const ClassDescriptor Parent = {&Parent, &Object_Class, kParentMap, 1, sizeof(Object), "Parent"};
Object g_parent{&Parent};

// The pixel the test draws into frame f of its pictures: a pattern with no symmetry, so that
// a view off by a pixel shows.
bool ink(int f, int x, int y) { return (x * 7 + y * 3 + f * 2) % 5 == 0 || (x == 2 * y); }

std::vector<std::uint8_t> picture(std::uint16_t w, std::uint16_t h, std::uint16_t frames, std::uint16_t delay) {
  std::vector<std::uint8_t> p(PICTURE_HEADER_SIZE + picture_frames_size(w, h, frames));
  picture_init(p.data(), w, h, frames);
  for (std::uint16_t f = 0; f < frames; ++f) {
    store_le16(picture_frame_header(p.data(), f), delay);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) picture_set_pixel(p.data(), f, x, y, ink(f, x, y));
  }
  return p;
}

struct Pos {
  int x, y;
};

// What the screen must show: R cleared, the picture from the view's corner placed at `at`,
// the frame's one-pixel outline inverted on top.
gfx_test::Image expected(const ByteRect& R, Pos at, Pos view, int w, int h, int f, const SelectBitmapRect* frame) {
  gfx_test::Image img;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.set(at.x + x, at.y + y, ink(f, view.x + x, view.y + y));
  (void)R;
  if (frame) {
    const int fx = at.x + frame->x, fy = at.y + frame->y;
    for (int x = 0; x < frame->w; ++x)
      for (int y = 0; y < frame->h; ++y)
        if (x == 0 || y == 0 || x == frame->w - 1 || y == frame->h - 1) img.set(fx + x, fy + y, !img.get(fx + x, fy + y));
  }
  return img;
}

std::string diff(const gfx_test::Image& got, const gfx_test::Image& want) {
  for (int y = 0; y < GFX_SCREEN_HEIGHT; ++y)
    for (int x = 0; x < GFX_SCREEN_WIDTH; ++x)
      if (got.get(x, y) != want.get(x, y)) return "first difference at (" + std::to_string(x) + "," + std::to_string(y) + ")";
  return "";
}

class SelectBitmapTest : public objui_test::ObjUiTest {
 protected:
  void SetUp() override {
    ObjUiTest::SetUp();
    g_events.clear();
  }
  Object* make(const std::vector<std::uint8_t>& pic, std::uint16_t place_x = 1, std::uint16_t place_y = 1,
               std::uint16_t loops = 0) {
    props_ = {8, prop_wide(0x3011), obj_word(pic.data()), prop_packed(0xC024, place_x), prop_packed(0xC025, place_y),
              prop_packed(0xC02E, loops), prop_packed(PROP_VISIBLE, 1), prop_packed(PROP_ENABLED, 1)};
    record_ = {7, &SelectBitmapWidget_Class.base, 115, props_.data(), nullptr, 0};
    Object* w = Object_New(&SelectBitmapWidget_Class.base, nullptr, obj_word(&record_), 0);
    as_widget(w)->container = &g_parent;
    return w;
  }
  ByteRect paint(Object* w, const ByteRect& r) {
    scr_clear();
    const auto* got = word_ptr<const ByteRect>(Object_Send(w, WIDGET_PAINT_MSG, obj_word(&r), obj_word(&r), 0));
    return got ? *got : ByteRect{0xEE, 0xEE, 0xEE, 0xEE};
  }
  std::array<PropWord, 8> props_{};
  ScreenRecord record_{};
};

constexpr ByteRect kZone = {0, 9, 96, 44};  // zone 115 of the picture screens

// A 120 by 60 picture in a 96 by 44 area: the view moves one pixel per request inside 24 by
// 16, stopping at the edges; up at the top reports 101, down at the bottom 102, sideways
// nothing. The position record is the owner's and follows every move.
TEST_F(SelectBitmapTest, TheViewMovesAPixelPerRequestAndReportsTheTopAndBottom) {
  struct Case {
    const char* what;
    std::vector<std::uint32_t> moves;
    Pos view;
    std::vector<std::uint16_t> reports;
  } cases[] = {
      {"nothing", {}, {0, 0}, {}},
      {"down", {SELBMP_DOWN}, {0, 1}, {}},
      {"up at the top", {SELBMP_UP}, {0, 0}, {SELBMP_AT_TOP}},
      {"left at the edge", {SELBMP_LEFT}, {0, 0}, {}},
      {"right twice, down, up", {SELBMP_RIGHT, SELBMP_RIGHT, SELBMP_DOWN, SELBMP_UP}, {2, 0}, {}},
      {"to the bottom and once more",
       std::vector<std::uint32_t>(17, SELBMP_DOWN), {0, 16}, {SELBMP_AT_BOTTOM}},
      {"to the right edge and once more", std::vector<std::uint32_t>(25, SELBMP_RIGHT), {24, 0}, {}},
  };
  const std::vector<std::uint8_t> pic = picture(120, 60, 1, 0);
  for (const Case& c : cases) {
    Object* w = make(pic);
    SelectBitmapRect position{0, 0, 0, 0};
    static const PropWord kNone[] = {1};
    Object_Send(w, WIDGET_SET_PROPERTIES, obj_word(kNone), obj_word(&position), 0);
    paint(w, kZone);
    g_events.clear();
    ByteRect got{};
    for (std::uint32_t m : c.moves) {
      EXPECT_EQ(Object_Send0(w, m), 1u);
      got = paint(w, kZone);
    }
    EXPECT_EQ(position.x, c.view.x) << c.what;
    EXPECT_EQ(position.y, c.view.y) << c.what;
    EXPECT_EQ(position.w, 96) << c.what;
    EXPECT_EQ(position.h, 44) << c.what;
    EXPECT_EQ(g_events, c.reports) << c.what;
    got = paint(w, kZone);
    EXPECT_TRUE(got.x == 0 && got.y == 9 && got.w == 96 && got.h == 44) << c.what;
    EXPECT_EQ(diff(objui_test::screen(), expected(kZone, {0, 9}, c.view, 96, 44, 0, nullptr)), "") << c.what;
    Object_Delete(w);
  }
}

// A picture smaller than the area is placed by 0xC024/0xC025 (1 start, 2 end, 3 centre) and
// cannot move; a disabled widget ignores the requests; a picture whose frame size is too
// small for its pixels is not drawn.
TEST_F(SelectBitmapTest, ASmallPictureIsPlacedByItsAlignmentAndABrokenOneIsNotDrawn) {
  struct Case {
    std::uint16_t place_x, place_y;
    Pos at;
  } cases[] = {{1, 1, {0, 9}}, {3, 2, {28, 33}}, {2, 3, {56, 21}}};
  const std::vector<std::uint8_t> pic = picture(40, 20, 1, 0);
  for (const Case& c : cases) {
    Object* w = make(pic, c.place_x, c.place_y);
    Object_Send0(w, SELBMP_UP);
    const ByteRect got = paint(w, kZone);
    EXPECT_EQ(got.x, c.at.x);
    EXPECT_EQ(got.y, c.at.y);
    EXPECT_EQ(got.w, 40);
    EXPECT_EQ(got.h, 20);
    EXPECT_EQ(g_events, std::vector<std::uint16_t>{SELBMP_AT_TOP}) << "blocked: room 0";
    g_events.clear();
    EXPECT_EQ(diff(objui_test::screen(), expected(kZone, c.at, {0, 0}, 40, 20, 0, nullptr)), "");
    Object_Delete(w);
  }
  Object* w = make(pic);
  Object_Send2(w, WIDGET_SET_PROPERTY, PROP_ENABLED, 0);
  EXPECT_EQ(Object_Send0(w, SELBMP_UP), 0u);
  paint(w, kZone);
  EXPECT_TRUE(g_events.empty());
  Object_Delete(w);

  std::vector<std::uint8_t> broken = picture(40, 20, 1, 0);
  store_le32(&broken[28], 40);  // a frame size below 4 + 40 x 3
  w = make(broken);
  const ByteRect got = paint(w, kZone);
  EXPECT_EQ(got.w, 0);
  EXPECT_EQ(got.h, 0);
  EXPECT_EQ(diff(objui_test::screen(), gfx_test::Image()), "");
  Object_Delete(w);
}

// With a frame record (the area screen) the frame moves instead of the view: it starts in
// the centre of the shown part, stops at its edges without a report, and blinks: each expiry
// of the blink timer hides or shows it again.
TEST_F(SelectBitmapTest, AShownFrameStartsCentredMovesInsideTheViewAndBlinks) {
  const std::vector<std::uint8_t> pic = picture(96, 45, 1, 0);
  Object* w = make(pic);
  SelectBitmapRect frame{0, 0, 72, 28};
  EXPECT_EQ(Object_Send1(w, SELBMP_SHOW, obj_word(&frame)), 1u);
  paint(w, kZone);
  EXPECT_EQ(frame.x, 12);
  EXPECT_EQ(frame.y, 8);
  EXPECT_EQ(diff(objui_test::screen(), expected(kZone, {0, 9}, {0, 0}, 96, 44, 0, &frame)), "");
  struct Step {
    std::uint32_t move;
    int times;
    Pos frame;
  } steps[] = {{SELBMP_RIGHT, 1, {13, 8}}, {SELBMP_UP, 9, {13, 0}}, {SELBMP_RIGHT, 20, {24, 0}},
               {SELBMP_DOWN, 20, {24, 16}}, {SELBMP_LEFT, 30, {0, 16}}};
  for (const Step& s : steps) {
    for (int i = 0; i < s.times; ++i) {
      Object_Send0(w, s.move);
      paint(w, kZone);
    }
    EXPECT_EQ(frame.x, s.frame.x);
    EXPECT_EQ(frame.y, s.frame.y);
  }
  EXPECT_TRUE(g_events.empty()) << "the frame's edges are not reported";
  EXPECT_EQ(diff(objui_test::screen(), expected(kZone, {0, 9}, {0, 0}, 96, 44, 0, &frame)), "");
  const auto* s = obj_cast<SelectBitmapWidget>(w);
  Object_Send(w, TIMER_EXPIRED, s->blink_timer, 0, 0);
  paint(w, kZone);
  EXPECT_EQ(diff(objui_test::screen(), expected(kZone, {0, 9}, {0, 0}, 96, 44, 0, nullptr)), "") << "hidden";
  Object_Send(w, TIMER_EXPIRED, s->blink_timer, 0, 0);
  paint(w, kZone);
  EXPECT_EQ(diff(objui_test::screen(), expected(kZone, {0, 9}, {0, 0}, 96, 44, 0, &frame)), "") << "shown again";
  Object_Delete(w);
}

// Three frames: each expiry of the frame timer shows the next, the last wraps to the first.
TEST_F(SelectBitmapTest, FramesAdvanceOnTheFrameTimerAndWrap) {
  const std::vector<std::uint8_t> pic = picture(50, 30, 3, 5);
  Object* w = make(pic);
  const auto* s = obj_cast<SelectBitmapWidget>(w);
  for (int f : {0, 1, 2, 0, 1}) {
    paint(w, kZone);
    EXPECT_EQ(diff(objui_test::screen(), expected(kZone, {0, 9}, {0, 0}, 50, 30, f, nullptr)), "") << "frame " << f;
    Object_Send(w, TIMER_EXPIRED, s->frame_timer, 0, 0);
  }
  EXPECT_EQ(s->loops, 1);
  Object_Delete(w);
}

}  // namespace
