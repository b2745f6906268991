// Test support of the toolkit's suites: the real MessageParser with the toolkit's root panel
// and output device in a ComMgr registry on the test thread, the language package's fonts,
// a router that queues what leaves an object so that pump() delivers it in a later pass as
// the UI task would, and the screen read back as a PBM-comparable image.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host/services/phone_heap.h"
#include "mmi/framework/gfx/gfx_screen.h"
#include "mmi/framework/gfx/gfx_test_reference.h"
#include "mmi/framework/paint/painter_test_package.h"
#include "mmi/framework/task/ui_words.h"
#include "objui/panels/objui_start.h"
#include "objui/panels/panel.h"
#include "objui/text/outdev.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/text_id.h"
#include "platform/objects/com_mgr.h"
#include "platform/objects/com_router.h"
#include "platform/objects/message_parser.h"
#include "platform/objects/zimlink.h"

namespace objui_test {

// Blocks posted to the router wait here until pump() hands them back to the registry.
struct LoopRouter {
  static std::deque<std::uint8_t*>& queue() {
    static std::deque<std::uint8_t*> q;
    return q;
  }
  static std::uint8_t send(std::uint8_t* header) {
    queue().push_back(header);
    return 0;
  }
  static ComMgrRouter router() {
    ComMgrRouter r;
    r.send = send;
    r.own_device = [] { return std::uint8_t{0}; };
    r.resource_rows = [](std::uint8_t, ComMgrRouterRow*, std::size_t) { return std::size_t{0}; };
    return r;
  }
};

inline constexpr ComMgrCreator kCreators[] = {{0, MESSAGE_PARSER_ID, MESSAGE_PARSER_RESOURCE, MessageParser_Initialize,
                                               "MessageParser"},
                                              {0, 0, 0, nullptr, nullptr}};

inline gfx_test::Image screen() { return gfx_test::plane_of(gfx_screen_get(), 0); }

inline std::string ascii(const gfx_test::Image& img, int x, int y, int w, int h) {
  std::string s;
  for (int j = y; j < y + h; ++j) {
    for (int i = x; i < x + w; ++i) s += img.get(i, j) ? '#' : '.';
    s += '\n';
  }
  return s;
}

// A plain PBM of the screen's size; empty (0 by 0) when it cannot be read.
inline gfx_test::Image read_pbm(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::string text, line;
  while (std::getline(in, line)) text += line.substr(0, line.find('#')) + "\n";
  std::istringstream s(text);
  std::string magic;
  int w = 0, h = 0;
  s >> magic >> w >> h;
  if (magic != "P1" || w != GFX_SCREEN_WIDTH || h != GFX_SCREEN_HEIGHT) return gfx_test::Image(0, 0);
  gfx_test::Image img;
  for (int i = 0; i < w * h; ++i) {
    char c = 0;
    if (!(s >> c) || (c != '0' && c != '1')) return gfx_test::Image(0, 0);
    img.set(i % w, i / w, c == '1');
  }
  return img;
}

inline void write_pbm(const std::filesystem::path& path, const gfx_test::Image& img) {
  std::ofstream out(path);
  out << "P1\n" << img.width << " " << img.height << "\n";
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) out << (img.get(x, y) ? '1' : '0') << (x + 1 < img.width ? " " : "");
    out << "\n";
  }
}

class ObjUiTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { painter_test::package_fonts_load(); }
  static void TearDownTestSuite() { painter_test::package_fonts_unload(); }

  void SetUp() override {
    router_ = LoopRouter::router();
    ComMgr_SetRouter(&router_);
    ui_word(UI_WORD_LANGUAGE) = 1;
    objui_start();
    heap_free_ = PhoneHeapBytesFree();
    ComMgr_Init(&reg_);
    ASSERT_NE(g_message_parser, nullptr);
    ASSERT_NE(g_message_parser->root, nullptr);
    ASSERT_NE(outdev_instance, nullptr);
    scr_guard_on();
    scr_clear();
  }
  void TearDown() override {
    pump();
    Object* mp = &g_message_parser->cl.head;
    Object_Delete(g_message_parser_outdev);
    Object_Delete(g_message_parser->root);
    ComMgr_UnregisterObject(mp);
    Object_Delete(mp);
    g_message_parser = nullptr;
    g_message_parser_outdev = nullptr;
    ComMgr_Exit();
    for (std::uint8_t* h : LoopRouter::queue()) os_mem_free(h);
    LoopRouter::queue().clear();
    objui_services_set({});
    ComMgr_SetRouter(nullptr);
    scr_guard_off();
    ui_word(UI_WORD_LANGUAGE) = 1;
    EXPECT_EQ(PhoneHeapBytesFree(), heap_free_);
  }

  // Later passes of the task loop: queued local messages and what went through the router.
  void pump() {
    for (int pass = 0; pass < 100; ++pass) {
      unsigned n = ComMgr_DeliverLocalMessages();
      while (!LoopRouter::queue().empty()) {
        std::uint8_t* h = LoopRouter::queue().front();
        LoopRouter::queue().pop_front();
        ComMgr_ForwardZimlinkMessage(h);
        ++n;
      }
      if (n == 0) return;
    }
    ADD_FAILURE() << "messages keep coming after 100 passes";
  }
  void redraw() { Object_Send0(&g_message_parser->cl.head, MP_REDRAW); }
  Object* root() { return g_message_parser->root; }
  Object* layer(std::uint8_t index) {
    return word_ptr<Object>(Object_Send1(&g_message_parser->cl.head, MP_FIND_TARGET, index));
  }

  ComMgrRouter router_{};
  ComMgrRegistry reg_{COMMGR_MAX_ENTRIES, 100, kCreators};
  std::size_t heap_free_ = 0;
};

}  // namespace objui_test
