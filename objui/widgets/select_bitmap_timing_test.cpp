// The scrolling picture on the stepped tick of the real UI task: each frame for its delay
// (tens of milliseconds) in ticks of 24 ms, at least 1, the cycles counted to the loop limit;
// the frame of the area screen blinks every 20 ticks.
#include <gtest/gtest.h>

#include <vector>

#include "objui/panels/objui_ui_task_test.h"
#include "objui/widgets/picture.h"
#include "objui/widgets/select_bitmap_widget.h"
#include "port/byte_order.h"

namespace {

class SelectBitmapTimingTest : public objui_test::UiTaskTest {
 protected:
  Object* make(const std::vector<std::uint8_t>& pic, std::uint16_t loops) {
    Object* w = nullptr;
    props_ = {4, prop_wide(0x3011), obj_word(pic.data()), prop_packed(0xC02E, loops)};
    record_ = {7, &SelectBitmapWidget_Class.base, 115, props_.data(), nullptr, 0};
    in_ui([&] { w = Object_New(&SelectBitmapWidget_Class.base, nullptr, obj_word(&record_), 0); });
    return w;
  }
  // A paint after every tick, as the repaint of an invalidated widget would be.
  void paint(Object* w) {
    in_ui([&] {
      const ByteRect r{0, 9, 96, 44};
      Object_Send(w, WIDGET_PAINT_MSG, obj_word(&r), obj_word(&r), 0);
    });
  }
  template <typename F>
  std::vector<int> watch(Object* w, int ticks, F read) {
    std::vector<int> seen;
    paint(w);
    for (int t = 0; t < ticks; ++t) {
      tick(1);
      int v = 0;
      in_ui([&] { v = read(obj_cast<SelectBitmapWidget>(w)); });
      seen.push_back(v);
      paint(w);
    }
    return seen;
  }
  std::array<PropWord, 4> props_{};
  ScreenRecord record_{};
};

std::vector<std::uint8_t> picture(const std::vector<std::uint16_t>& delays) {
  const auto frames = static_cast<std::uint16_t>(delays.size());
  std::vector<std::uint8_t> p(PICTURE_HEADER_SIZE + picture_frames_size(16, 8, frames));
  picture_init(p.data(), 16, 8, frames);
  for (std::uint16_t f = 0; f < frames; ++f) store_le16(picture_frame_header(p.data(), f), delays[f]);
  return p;
}

// Delays 5, 12 and 1 (50, 120 and 10 ms: 2, 5 and 1 ticks), two cycles, then frame 0 stays.
TEST_F(SelectBitmapTimingTest, FramesLastTheirDelaysAndStopAfterTheLoopLimit) {
  start({UI_TASK});
  const std::vector<std::uint8_t> pic = picture({5, 12, 1});
  Object* w = make(pic, 2);
  const std::vector<int> frames = watch(w, 20, [](SelectBitmapWidget* s) { return int{s->frame}; });
  EXPECT_EQ(frames, (std::vector<int>{0, 1, 1, 1, 1, 1, 2, 0, 0, 1, 1, 1, 1, 1, 2, 0, 0, 0, 0, 0}));
  in_ui([&] { Object_Delete(w); });
}

TEST_F(SelectBitmapTimingTest, TheAreaFrameBlinksEvery20Ticks) {
  start({UI_TASK});
  const std::vector<std::uint8_t> pic = picture({0});
  Object* w = make(pic, 0);
  SelectBitmapRect frame{0, 0, 72, 28};
  in_ui([&] { Object_Send1(w, SELBMP_SHOW, obj_word(&frame)); });
  const std::vector<int> on = watch(w, 41, [](SelectBitmapWidget* s) { return int{s->cursor_on}; });
  for (int t = 0; t < 41; ++t) EXPECT_EQ(on[t], t < 19 ? 1 : t < 39 ? 0 : 1) << "after tick " << t + 1;
  in_ui([&] { Object_Delete(w); });
}

}  // namespace
