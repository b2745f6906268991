// The services' suites in the real UI task: frames handed to the display kept, the router
// posting to the task, the language package loaded, and keys pressed through the MMI's events.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "mmi/framework/gfx/ppm.h"
#include "mmi/framework/gfx/ppm_test_built.h"
#include "mmi/framework/task/ui_words.h"
#include "objui/panels/objui_test_support.h"
#include "objui/panels/objui_ui_task_test.h"
#include "platform/lib/text_id.h"
#include "platform/lib/ui_key_events.h"
#include "platform/objects/com_mmi_event.h"
#include "platform/objects/com_router.h"

namespace objui_test {

// An inline text reference {4, 255, UCS-2 text}.
struct InlineText {
  explicit InlineText(const std::u16string& s) {
    bytes = {4, 255};
    for (char16_t c : s) {
      bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
      bytes.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
  }
  ObjWord word() const { return obj_word(bytes.data()); }
  std::vector<std::uint8_t> bytes;
};

class ServicesUiTest : public UiTaskTest {
 protected:
  void SetUp() override {
    UiTaskTest::SetUp();
    ui_services().dev_display_update_req = [] {
      std::lock_guard<std::mutex> lock(mutex());
      frame_slot() = screen();
    };
    router_.send = route;
    router_.own_device = [] { return std::uint8_t{0}; };
    router_.resource_rows = [](std::uint8_t, ComMgrRouterRow*, std::size_t) { return std::size_t{0}; };
    ComMgr_SetRouter(&router_);
    start({UI_TASK});
    in_ui([&] {
      ppm_load(nullptr);
      gfx_init();
      ui_word(UI_WORD_LANGUAGE) = 1;
      scr_guard_on();
      // Texts by id come from the package, as the shell's wiring arranges.
      ppm_test::package_texts_use(/*ui_words=*/true);
    });
  }
  void TearDown() override {
    text_hooks_set({});
    text_chunk_cache_clear();
    UiTaskTest::TearDown();
    outdev_instance = nullptr;
    ComMgr_SetRouter(nullptr);
  }
  void press(std::uint16_t k) {
    for (std::uint16_t event : {UI_KEY_DOWN, UI_KEY_UP}) {
      ObjWord word = k;
      in_ui([=] { ComMgr_HandleMmiEvent(event, 1, &word); });
    }
  }
  // A copy of the frame last handed to the display.
  gfx_test::Image shown_frame() {
    std::lock_guard<std::mutex> lock(mutex());
    return frame_slot();
  }
  void expect_frame(const std::string& name) {
    gfx_test::Image shown(0, 0);
    {
      std::lock_guard<std::mutex> lock(mutex());
      shown = frame_slot();
    }
    const auto golden = std::filesystem::path(Z7K4_SOURCE_DIR) / "tests/golden" / name;
    const gfx_test::Image want = read_pbm(golden);
    if (want.width != GFX_SCREEN_WIDTH || shown.px != want.px) {
      write_pbm(name, shown);
      ADD_FAILURE() << "the frame differs from " << golden << "; the frame shown is written beside the test";
    }
  }

 public:
  // Guards what the UI task records for the test thread.
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }

 private:
  static gfx_test::Image& frame_slot() {
    static gfx_test::Image f(0, 0);
    return f;
  }
  static std::uint8_t route(std::uint8_t* header) {
    if (!os_msg_send(UI_TASK, reinterpret_cast<OsMessage>(header))) os_mem_free(header);
    return 0;
  }
  ComMgrRouter router_{};
};

}  // namespace objui_test
