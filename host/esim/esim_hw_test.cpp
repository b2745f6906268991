#include "host/esim/esim_hw.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/esim/esim_build.h"
#include "host/esim/esim_config.h"
#include "host/esim/esim_dispatch.h"
#include "host/esim/esim_keys.h"
#include "host/comm/ui_manager.h"
#include "host/comm/view_bridge.h"
#include "host/services/emulator_report.h"
#include "host/services/esim_switches.h"
#include "host/services/esim_trace.h"
#include "host/services/shell_services.h"

namespace {
constexpr EsimHandle kKeyboard = 26;
constexpr EsimHandle kCcMessageIn = 59;

std::vector<std::uintptr_t> g_raised;
void record(std::uintptr_t index) { g_raised.push_back(index); }

class EsimHwTest : public ::testing::Test {
 protected:
  void SetUp() override {
    esim_reset_all();
    g_raised.clear();
    esim_config_bind("hw_esim_key_int", record);
    esim_config_bind("message_interrupt", record);
    esim_build(esim_handset_config());
  }
  void TearDown() override {
    esim_config_bind("hw_esim_key_int", nullptr);
    esim_config_bind("message_interrupt", nullptr);
    EsimDispatchSetInterruptCall(nullptr, nullptr);
    esim_reset_all();
    EmulatorReportReset();
  }
};

TEST_F(EsimHwTest, KeyboardGathersItsKeyBytesInListOrder) {
  // Each key port holds its own handle, so the gathered bytes show the list's order.
  for (EsimHandle h = 1; h <= 25; ++h) {
    const std::uint8_t b = static_cast<std::uint8_t>(h);
    const std::uint16_t one = 1;
    ASSERT_EQ(HWOutput(h, &one, &b), ESIM_OK);
  }
  std::uint8_t buf[32] = {};
  std::uint16_t len = sizeof buf;
  ASSERT_EQ(HWInput(kKeyboard, &len, buf), ESIM_OK);
  const std::vector<std::uint8_t> want = {4, 7, 12, 17, 16, 1, 5, 8, 10, 21, 20, 14,
                                          2, 6, 9, 11, 18, 19, 15, 3, 13, 22, 23, 24};
  EXPECT_EQ(len, 24);
  EXPECT_EQ(std::vector<std::uint8_t>(buf, buf + len), want);

  // Asked for one byte, the port reads itself.
  len = 1;
  buf[0] = 0xFF;
  ASSERT_EQ(HWInput(kKeyboard, &len, buf), ESIM_OK);
  EXPECT_EQ(len, 1);
  EXPECT_EQ(buf[0], 0);

  // A buffer shorter than the list takes only what fits.
  std::uint8_t small[4] = {};
  len = 3;
  ASSERT_EQ(HWInput(kKeyboard, &len, small), ESIM_OK);
  EXPECT_EQ(len, 3);
  EXPECT_EQ(small[3], 0);
}

TEST_F(EsimHwTest, KeyPressWritesItsPortAndRaisesKeyboard) {
  key_to_port(2, true);
  std::uint8_t b = 0;
  std::uint16_t len = 1;
  ASSERT_EQ(HWCheck(2, &len, &b), ESIM_OK);
  EXPECT_EQ(b, 2);
  ASSERT_EQ(g_raised.size(), 1u);
  EXPECT_EQ(g_raised[0], kKeyboard - 1u);  // the handler gets the port's index

  key_to_port(2, false);
  len = 1;
  ASSERT_EQ(HWCheck(2, &len, &b), ESIM_OK);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(g_raised.size(), 2u);

  // Codes without a port write nothing and raise nothing.
  for (std::uint8_t key : {16, 20, 29, 33, 62, 255}) key_to_port(key, true);
  EXPECT_EQ(g_raised.size(), 2u);

  // Codes 18 and 19 share the ports of SEND and END.
  key_to_port(18, true);
  len = 1;
  ASSERT_EQ(HWCheck(14, &len, &b), ESIM_OK);
  EXPECT_EQ(b, 18);
}

TEST_F(EsimHwTest, PowerReleaseIsRemembered) {
  key_to_port(kKeyPower, true);
  EXPECT_FALSE(ShellPowerReleased());
  key_to_port(kKeyPower, false);
  EXPECT_TRUE(ShellPowerReleased());
}

TEST_F(EsimHwTest, QueuePortKeepsEveryWriteOldestFirst) {
  const std::vector<std::vector<std::uint8_t>> writes = {{1, 2, 3}, {4}, {5, 6}};
  for (const auto& w : writes) {
    const std::uint16_t len = static_cast<std::uint16_t>(w.size());
    ASSERT_EQ(HWOutput(kCcMessageIn, &len, w.data()), ESIM_OK);
  }
  EXPECT_EQ(g_raised.size(), 3u);
  std::uint8_t peek[8] = {};
  std::uint16_t len = sizeof peek;
  ASSERT_EQ(HWCheck(kCcMessageIn, &len, peek), ESIM_OK);
  EXPECT_EQ(len, 3);  // the check leaves the message
  for (const auto& w : writes) {
    std::uint8_t buf[8] = {};
    len = sizeof buf;
    ASSERT_EQ(HWInput(kCcMessageIn, &len, buf), ESIM_OK);
    EXPECT_EQ(std::vector<std::uint8_t>(buf, buf + len), w);
  }
  len = sizeof peek;
  EXPECT_EQ(HWInput(kCcMessageIn, &len, peek), ESIM_NO_DATA);
  EXPECT_EQ(HWCheck(kCcMessageIn, &len, peek), ESIM_NO_DATA);
}

// A call frame's copy on a trace port reaches the trace whole, in order, and the port keeps
// nothing that would pile up unread.
TEST_F(EsimHwTest, TracePortsTraceTheirBytesAndKeepNone) {
  constexpr EsimHandle kCs2Cc = 69;
  HWPortInfo info{};
  ASSERT_TRUE(hw_port_info(kCs2Cc, &info));
  ASSERT_STREQ(info.name, "CS2CC");
  trace_ring_reset();
  trace_filter_set({"ALL"});
  esim_switches().trace_ring = true;
  for (const std::vector<std::uint8_t>& w : {std::vector<std::uint8_t>{0x01, 0x00, 0x0A, 0x31}, {0x01, 0x00, 0x0A, 0x32}}) {
    const std::uint16_t len = static_cast<std::uint16_t>(w.size());
    ASSERT_EQ(HWOutput(kCs2Cc, &len, w.data()), ESIM_OK);
  }
  std::vector<std::string> traced;
  for (const std::string& line : trace_ring_snapshot())
    if (line.find("Trace port=CS2CC") != std::string::npos) traced.push_back(line.substr(line.find("Bytes=")));
  esim_switches().trace_ring = false;
  trace_ring_reset();
  EXPECT_EQ(traced, (std::vector<std::string>{"Bytes=01 00 0A 31", "Bytes=01 00 0A 32"}));
  HWPortInfo after{};
  ASSERT_TRUE(hw_port_info(kCs2Cc, &after));
  EXPECT_EQ(after.messages, info.messages);
}

TEST_F(EsimHwTest, LongMessageIsCutToTheBuffer) {
  const std::uint8_t data[6] = {9, 8, 7, 6, 5, 4};
  std::uint16_t len = 6;
  ASSERT_EQ(HWOutput(kCcMessageIn, &len, data), ESIM_OK);
  std::uint8_t buf[4] = {0, 0, 0, 0xEE};
  len = 3;
  ASSERT_EQ(HWCheck(kCcMessageIn, &len, buf), ESIM_OK);
  EXPECT_EQ(len, 3);
  EXPECT_EQ(buf[3], 0xEE);
}

TEST_F(EsimHwTest, HandlesOutsideTheTableAreRefused) {
  std::uint8_t b = 0;
  for (EsimHandle h : {EsimHandle{0}, EsimHandle{146}, EsimHandle{300}, EsimHandle{0xFFFF}}) {
    SCOPED_TRACE(h);
    std::uint16_t len = 1;
    EXPECT_EQ(HWCheck(h, &len, &b), ESIM_INVALID_HANDLE);
    EXPECT_EQ(HWInput(h, &len, &b), ESIM_INVALID_HANDLE);
    EXPECT_EQ(HWOutput(h, &len, &b), ESIM_INVALID_HANDLE);
    EXPECT_EQ(HWSetInterruptVector(h, 1, 2, 0, 0, 0, 0, 1), ESIM_INVALID_HANDLE);
  }
}

TEST_F(EsimHwTest, KeyboardHandlerGoesThroughTheKernelCaller) {
  static int kernel_calls = 0;
  kernel_calls = 0;
  EsimDispatchSetInterruptCall(record, [](EsimFunction fn, std::uintptr_t arg) {
    ++kernel_calls;
    fn(arg);
  });
  key_to_port(5, true);
  EXPECT_EQ(kernel_calls, 1);
  // Any other handler runs directly on the writing thread.
  EsimDispatchSetInterruptCall(nullptr, nullptr);
  key_to_port(5, false);
  EXPECT_EQ(kernel_calls, 1);
  EXPECT_EQ(g_raised.size(), 2u);
}

TEST_F(EsimHwTest, VectorTableLimitIsReported) {
  esim_reset_all();
  for (std::size_t i = 0; i < SIM_INT_MAX_ENTRIES; ++i)
    ASSERT_EQ(IntVectorCreate(static_cast<std::uint32_t>(i + 1)), ESIM_OK);
  EXPECT_NE(IntVectorCreate(999), ESIM_OK);
  EXPECT_EQ(hw_vector_count(), SIM_INT_MAX_ENTRIES);
}

// Records what reaches the handset view.
struct RecordingView final : SkinView {
  bool has_window() const override { return true; }
  void lcd_set_size(std::uint16_t width, std::uint16_t height) override {
    events.push_back("size " + std::to_string(width) + "x" + std::to_string(height));
  }
  void lcd_update(const std::uint8_t* frame, float light) override {
    events.push_back("frame " + std::to_string(frame[0]) + " light " + std::to_string(light));
  }
  int vibra_start(int) override { return 0; }
  std::vector<std::string> events;
};

TEST_F(EsimHwTest, DisplayPortAnnouncesItsSizeBeforeTheFirstFrame) {
  constexpr EsimHandle kDispRow0 = 27;
  RecordingView view;
  shell_view_register(&view);
  CUIManager::instance().reset();
  ASSERT_TRUE(CUIManager::instance().AddUI(CUIManager::kNative));
  esim_switches().lcd_light_scaling = true;
  ShellLcdLight(0.0f);

  std::vector<std::uint8_t> frame(96 * 9, 0);
  frame[0] = 7;
  const std::uint16_t len = 96;
  ASSERT_EQ(HWOutput(kDispRow0, &len, frame.data()), ESIM_OK);
  ShellLcdLight(1.0f);
  ASSERT_EQ(HWOutput(kDispRow0, &len, frame.data()), ESIM_OK);
  esim_switches().lcd_light_scaling = false;
  ASSERT_EQ(HWOutput(kDispRow0, &len, frame.data()), ESIM_OK);

  const std::vector<std::string> want = {"size 96x65", "frame 7 light " + std::to_string(1.0f),
                                         "frame 7 light " + std::to_string(2.0f),
                                         "frame 7 light " + std::to_string(1.0f)};
  EXPECT_EQ(view.events, want);
  // The frame is handed on, not stored.
  HWPortInfo info{};
  ASSERT_TRUE(hw_port_info(kDispRow0, &info));
  std::uint8_t b = 0xFF;
  std::uint16_t one = 1;
  ASSERT_EQ(HWCheck(kDispRow0, &one, &b), ESIM_OK);
  EXPECT_EQ(b, 0);

  ShellLcdLight(0.0f);
  shell_view_register(nullptr);
  CUIManager::instance().reset();
}
}  // namespace
