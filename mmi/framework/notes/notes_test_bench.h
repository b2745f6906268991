// The notes' test bench: windows, animations and the raised events, without the UI chain.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/services/phone_heap.h"
#include "mmi/framework/anim/anim.h"
#include "mmi/framework/notes/note.h"
#include "mmi/framework/notes/notes_install.h"
#include "mmi/framework/notes/softi.h"
#include "mmi/framework/notes/softnote.h"
#include "mmi/framework/paint/painter.h"
#include "mmi/framework/status/softkey.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_defs.h"
#include "mmi/framework/win/win_manager.h"
#include "platform/kernel/os_timer.h"
#include "platform/lib/text_id.h"

namespace notes_test {

// One raised event with its first two arguments. The defaulted comparison lets whole vectors be
// compared in one EXPECT_EQ.
struct Raised {
  std::uint16_t code;
  std::uintptr_t a, b;
  bool operator==(const Raised&) const = default;
};

class Bench : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { PhoneHeapCreate(); }
  static void TearDownTestSuite() { PhoneHeapDestroy(); }
  // Clears the event ring and words first, then the windows and softkeys, then the modules that
  // draw in them.
  void SetUp() override {
    UiEventRing = {};
    UiEventArgs = {};
    UiWords = {};
    win_reset();
    softkey_reset();
    notes_reset();
    // softi_reset leaves contents and set flags, which would let one test's indicators show up in
    // the next.
    Softi = SoftiState{};
    // Throws away whatever the resets raised, so a test starts with an empty ring.
    drain();
  }
  void TearDown() override {
    notes_reset();
    Softi = SoftiState{};
    win_reset();
    // A timer left armed would still be running when the next test checks it.
    for (std::uint16_t t : {ANIM_TIMER, NOTE_TIMER, SOFTI_ROTATION_TIMER, SOFTNOTE_TIMER}) os_timer_stop(t);
    UiEventRing = {};
  }
  // The events raised since the last call, in order.
  static std::vector<Raised> drain() {
    std::vector<Raised> out;
    // UiEventArgs is one global record, so the arguments are copied out before the next event is
    // fetched.
    for (std::uint16_t c = ui_event_ring_next(); c != UI_QUEUE_EMPTY; c = ui_event_ring_next())
      out.push_back({c, UiEventArgs.arg[0], UiEventArgs.arg[1]});
    return out;
  }
  // Empties the ring like drain(), so the arguments of these events cannot be looked at
  // afterwards.
  static std::vector<std::uint16_t> codes() {
    std::vector<std::uint16_t> out;
    for (const Raised& r : drain()) out.push_back(r.code);
    return out;
  }
  // 0 stands for a closed window as well as for empty contents; open() tells the two apart.
  static std::uintptr_t content(std::uint8_t window, std::uint8_t instance = 0) {
    const WinInstance* w = win_lookup(window, instance);
    return w == nullptr ? 0 : reinterpret_cast<std::uintptr_t>(w->content);
  }
  static bool open(std::uint8_t window, std::uint8_t instance = 0) { return win_lookup(window, instance) != nullptr; }
  static const void* text(std::uint16_t id) { return text_ref(id); }
  static std::uintptr_t addr(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }
};

}  // namespace notes_test
