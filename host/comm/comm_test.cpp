#include <gtest/gtest.h>

#include <array>
#include <thread>

#include "host/comm/inet_socket.h"
#include "host/comm/lcd_bitmap.h"
#include "host/comm/packet_queue.h"
#include "host/comm/packets.h"
#include "host/comm/ui_manager.h"
#include "host/comm/view_bridge.h"

namespace {

constexpr int kW = 96, kH = 65, kFrameBytes = 864;

TEST(LcdBitmap, ConvertsEveryPixelFromThePageFormat) {
  LcdBitmap lcd;
  lcd.set_size(kW, kH);
  EXPECT_EQ(lcd.stride(), 12);
  // A pseudo-random frame, checked pixel by pixel against the page rule.
  std::array<std::uint8_t, kFrameBytes> frame;
  for (int i = 0; i < kFrameBytes; ++i) frame[i] = static_cast<std::uint8_t>(i * 151 + 7);
  ASSERT_TRUE(lcd.update(frame.data(), 1.0f));
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      ASSERT_EQ(lcd.lit(x, y), !((frame[x + kW * (y / 8)] >> (y % 8)) & 1)) << x << "," << y;

  frame.fill(0);
  frame[96] = 1;  // second page, first column, top row: pixel (0, 8)
  ASSERT_TRUE(lcd.update(frame.data(), 1.0f));
  EXPECT_FALSE(lcd.lit(0, 8));
  EXPECT_TRUE(lcd.lit(0, 7));
  EXPECT_TRUE(lcd.lit(1, 8));
}

TEST(LcdBitmap, UnchangedFramesAreDroppedUnlessTheLightChanges) {
  LcdBitmap lcd;
  lcd.set_size(kW, kH);
  std::array<std::uint8_t, kFrameBytes> frame{};
  EXPECT_TRUE(lcd.update(frame.data(), 1.0f));
  EXPECT_FALSE(lcd.update(frame.data(), 1.0f));
  EXPECT_TRUE(lcd.update(frame.data(), 2.0f));
  EXPECT_FLOAT_EQ(lcd.light(), 2.0f);
  frame[5] = 0xFF;
  EXPECT_TRUE(lcd.update(frame.data(), 2.0f));
}

TEST(LcdBitmap, LightFactorBrightensByThe307th) {
  EXPECT_EQ(lcd_brighten(100, 1.0f), 100);
  EXPECT_EQ(lcd_brighten(100, 2.0f), 100 * 307 / 256);
  EXPECT_EQ(lcd_brighten(250, 2.0f), 255);
  EXPECT_EQ(lcd_brighten(0, 2.0f), 0);
}

struct FakeView : SkinView {
  bool window = true;
  int sizes = 0, frames = 0;
  bool has_window() const override { return window; }
  void lcd_set_size(std::uint16_t, std::uint16_t) override { ++sizes; }
  void lcd_update(const std::uint8_t*, float) override { ++frames; }
  int vibra_start(int) override { return 1; }
};

class UiManagerTest : public ::testing::Test {
 protected:
  void TearDown() override {
    CUIManager::instance().reset();
    shell_view_register(nullptr);
  }
};

TEST_F(UiManagerTest, ThirdInterfaceAndUnknownTypesAreRefused) {
  auto& m = CUIManager::instance();
  EXPECT_FALSE(m.AddUI(7));
  EXPECT_TRUE(m.AddUI(CUIManager::kRemote));
  EXPECT_TRUE(m.AddUI(CUIManager::kNative));
  EXPECT_FALSE(m.AddUI(CUIManager::kNative));
  EXPECT_EQ(m.count(), 2);
}

TEST_F(UiManagerTest, RemoteSendsTheSizeBeforeTheFirstFrame) {
  auto& m = CUIManager::instance();
  m.AddUI(CUIManager::kRemote);
  m.AddUI(CUIManager::kNative);  // its empty records must not hide the remote ones
  EXPECT_EQ(m.LcdClear()->type, kUiResultNone) << "clearing before any size sends nothing";
  std::array<std::uint8_t, kFrameBytes> frame{};
  frame[0] = 0xAB;
  auto r = m.LcdFrame(frame.data(), 2.0f);
  ASSERT_EQ(r->type, kUiResultSize);
  EXPECT_EQ(r->texts[0], std::string("\x60\x41", 2));
  ASSERT_TRUE(r->next);
  EXPECT_EQ(r->next->type, kUiResultFrame);
  EXPECT_EQ(r->next->texts[0].size(), 864u);
  EXPECT_EQ(static_cast<std::uint8_t>(r->next->texts[0][0]), 0xAB);
  EXPECT_EQ(r->next->texts[1], "864");
  auto again = m.LcdFrame(frame.data(), 1.0f);
  EXPECT_EQ(again->type, kUiResultFrame);
  EXPECT_FALSE(again->next);
  EXPECT_EQ(m.LcdSize(96, 65)->type, kUiResultNone) << "the size goes once";
  auto blank = m.LcdClear();
  ASSERT_EQ(blank->type, kUiResultFrame);
  EXPECT_EQ(blank->texts[0], std::string(864, '\0'));
}

TEST_F(UiManagerTest, NativeGivesALateViewTheSizeWithTheFirstFrame) {
  auto& m = CUIManager::instance();
  m.AddUI(CUIManager::kNative);
  m.LcdSize(96, 65);  // no view yet: lost as announced
  FakeView view;
  shell_view_register(&view);
  std::array<std::uint8_t, kFrameBytes> frame{};
  m.LcdFrame(frame.data(), 1.0f);
  m.LcdFrame(frame.data(), 1.0f);
  EXPECT_EQ(view.sizes, 1);
  EXPECT_EQ(view.frames, 2);
  view.window = false;
  m.LcdFrame(frame.data(), 1.0f);
  EXPECT_EQ(view.frames, 2) << "a view without a window gets no frames";
}

TEST(Packets, PhoneMessageLayouts) {
  Packet p = make_phone_message(PHMSG_SHUT_DOWN, "ab", "", "xyz");
  const Packet want{4, 96, 0, 2, 0, 0, 0, 3, 0, 'a', 'b', 'x', 'y', 'z'};
  EXPECT_EQ(p, want);
  Packet f = make_phone_message(PHMSG_LCD_FRAME, std::string("\x01\x02\x03", 3), "2", "");
  EXPECT_EQ(f, (Packet{3, 1, 2}));
  EXPECT_EQ(make_key_packet(13, true), (Packet{1, 13, 1}));
  EXPECT_EQ(make_wake_up().size(), 32u);

  std::uint16_t type = 0;
  std::string text;
  ASSERT_TRUE(parse_phone_message(Packet{4, 0, 31, 0, 0, 0, 0, 0, 'u', 'r', 'l'}, &type, &text));
  EXPECT_EQ(type, 31);
  EXPECT_EQ(text, "url");
  EXPECT_FALSE(parse_phone_message(Packet{4, 0, 31}, &type, &text)) << "too short";
}

TEST(PacketQueue, OrderIsKeptAndAPairStaysTogether) {
  PacketQueue q;
  std::thread other([&] {
    for (int i = 0; i < 1000; ++i) q.push(make_key_packet(2, true));
  });
  for (int i = 0; i < 1000; ++i) q.push_pair(make_key_packet(13, true), make_key_packet(13, false));
  other.join();
  int seen = 0;
  while (auto n = q.pop()) {
    if (n->packet[1] == 13) {
      ASSERT_EQ(n->packet[2], 1);
      auto release = q.pop();
      ASSERT_TRUE(release);
      EXPECT_EQ(release->packet, make_key_packet(13, false));
    }
    ++seen;
  }
  EXPECT_EQ(seen, 2000);
  q.wait(std::chrono::milliseconds(1));  // empty and unsignalled: returns after the time-out
}

TEST(InetSocket, DatagramRoundTripAndErrorTexts) {
  DatagramSocket a("127.0.0.1", 0), b("127.0.0.1", 0);
  const std::uint8_t bytes[] = {1, 2, 3};
  a.send(DatagramPacket(bytes, 3, "127.0.0.1", b.local_port()));
  DatagramPacket in(100);
  EXPECT_EQ(b.receive(in), 3u);
  EXPECT_EQ(in.sender().port, a.local_port());
  try {
    a.send(DatagramPacket(16));
    FAIL();
  } catch (const IOException& e) {
    EXPECT_STREQ(e.what(), "No destination address specified");
  }
  try {
    DatagramSocket clash("127.0.0.1", b.local_port());
    FAIL();
  } catch (const IOException& e) {
    EXPECT_STREQ(e.what(), "Error binding socket");
  }
  std::thread closer([&] { b.close(); });
  closer.join();
  EXPECT_THROW(b.receive(in), IOException);
}

}  // namespace
