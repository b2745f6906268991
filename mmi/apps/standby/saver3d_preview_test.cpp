// The 3D preview (application 197) with a stand-in engine: frames one tick apart in the
// full-screen window, a failed start with its note, and the ways out.
#include "mmi/apps/standby/saver3d_preview.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "host/services/phone_heap.h"
#include "mmi/framework/gfx/bitmap_ops.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/win/win_defs.h"
#include "mmi/framework/win/win_manager.h"
#include "platform/kernel/os_timer.h"

namespace {

// Counts the calls that reach the engine. The 768 bytes are one frame of 96 by 64 pixels at one
// bit each: 96 * 64 / 8 = 768.
struct EngineDouble {
  int starts = 0, content_starts = 0, frames = 0, stops = 0, started = 0;
  std::array<std::uint8_t, 768> pages{};
};
EngineDouble g_engine;

class Saver3dPreview : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(PhoneHeapCreate(), 1);
    UiEventRing = {};
    UiEventArgs = {};
    win_reset();
    g_engine = {};
    Saver3dEngine e;
    // The double knows items 1 to 8 only.
    e.start = [](int n) {
      ++g_engine.starts;
      g_engine.started = n;
      return n >= 1 && n <= 8;
    };
    e.start_content = [](const Saver3dItem& item) {
      ++g_engine.content_starts;
      return item.length > 0;
    };
    e.next_frame = [] {
      ++g_engine.frames;
      return Ss3dImage{g_engine.pages.data(), 0, 96, 64};
    };
    e.stop = [] { ++g_engine.stops; };
    // The table is set before the install, which resets the rest of the state but keeps the
    // engine, so the handler starts out with the double.
    saver3d_engine_set(e);
    saver3d_preview_install();
  }
  void TearDown() override {
    // Leaving comes before the table is emptied, so an engine that a test left running is stopped
    // through the double and not through ss3d_stop.
    saver3d_preview_handler(APPL_LEAVE_REQ);
    saver3d_engine_set({});
    win_reset();
    PhoneHeapDestroy();
  }
  static std::uint16_t send(std::uint16_t code, std::uintptr_t a = 0, std::uintptr_t b = 0) {
    UiEventArgs.count = 2;
    // Same layout as a real start: the application first, then the item number, then the content
    // pointer.
    UiEventArgs.arg = {APPL_SAVER3D_PREVIEW, a, b};
    return saver3d_preview_handler(code);
  }
  // Empties the ring, so a second call returns just what was raised since. Taking an event fills
  // UiEventArgs, which is why its first argument is read right after each one and why earlier
  // arguments are gone afterwards.
  static std::vector<std::pair<std::uint16_t, std::uintptr_t>> events() {
    std::vector<std::pair<std::uint16_t, std::uintptr_t>> out;
    for (std::uint16_t c; (c = ui_event_ring_next()) != UI_QUEUE_EMPTY;) out.push_back({c, UiEventArgs.arg[0]});
    return out;
  }
  static const void* shown() {
    const WinInstance* w = win_find_any(WIN_FULL_SCREEN_SAVER);
    return w != nullptr ? w->content : nullptr;
  }
};

TEST_F(Saver3dPreview, FramesComeOneTickApartUntilAScrollKey) {
  EXPECT_EQ(send(APPL_ENTER, 6), APPL_HANDLED);
  EXPECT_EQ(g_engine.started, 6);
  const auto e = events();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].first, 6890);
  for (int i = 1; i <= 3; ++i) {
    // Each frame event is sent by hand, so the loop does not wait for the timer; it checks that
    // one tick is armed again after each frame.
    EXPECT_EQ(send(6890), UI_EVENT_NONE);
    EXPECT_EQ(g_engine.frames, i);
    EXPECT_EQ(os_timer_remaining(119), 1);
  }
  const auto* frame = static_cast<const MonoBitmap*>(shown());
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->data, g_engine.pages.data());
  EXPECT_EQ(send(202, '5'), 202) << "a gallery item's preview passes character keys on";
  // The scroll key only raises APPL_BACK. The engine stops when that event is itself sent below,
  // which gives the single stop counted there.
  EXPECT_EQ(send(871), UI_EVENT_NONE);
  EXPECT_EQ(events().at(0).first, APPL_BACK);
  EXPECT_EQ(send(APPL_BACK), APPL_CLOSE_BACKSTEP);
  EXPECT_EQ(g_engine.stops, 1);
  EXPECT_EQ(shown(), nullptr);
  EXPECT_NE(os_timer_state(119), OS_TIMER_ARMED);
}

TEST_F(Saver3dPreview, AnItemTheEngineCannotStartShowsTheNoteAndGoesBack) {
  // Item 9 is outside the 1 to 8 the double accepts, so the start fails.
  send(APPL_ENTER, 9);
  const auto e = events();
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].first, 550);
  EXPECT_EQ(e[0].second, 0u) << "note kind 0";
  EXPECT_EQ(e[1].first, APPL_BACK);
  EXPECT_EQ(e[2].first, 6890);
  // Delivers the frame event that was queued despite the failure: no frame is fetched and the
  // timer stays unarmed.
  send(6890);
  EXPECT_EQ(g_engine.frames, 0);
  EXPECT_NE(os_timer_state(119), OS_TIMER_ARMED);
  send(APPL_BACK);
  EXPECT_EQ(g_engine.stops, 0) << "nothing was started";
}

TEST_F(Saver3dPreview, DownloadedContentIsPlayedAndItsKeysGoNowhere) {
  std::uint8_t data[4] = {1, 2, 3, 4};
  Saver3dItem item{{}, 4, data};
  // Item 0 selects the content path, and the length of 4 satisfies the double, which refuses only
  // an empty item.
  send(APPL_ENTER, 0, reinterpret_cast<std::uintptr_t>(&item));
  events();
  EXPECT_EQ(g_engine.content_starts, 1);
  EXPECT_EQ(g_engine.starts, 0);
  EXPECT_EQ(send(202, '5'), UI_EVENT_NONE);
  // A leave request stops the engine just as APPL_BACK does, but answers with a different code.
  EXPECT_EQ(send(APPL_LEAVE_REQ), APPL_LEAVE_OK);
  EXPECT_EQ(g_engine.stops, 1);
}

}  // namespace
