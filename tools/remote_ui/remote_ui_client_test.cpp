#include "tools/remote_ui/remote_ui_client.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

TEST(RemoteUiClient, ParsesSizeAndFrameRecordsAndRejectsCutOnes) {
  const std::uint8_t size_msg[] = {4, 94, 0, 2, 0, 0, 0, 0, 0, 96, 65};
  auto r = RemoteUiClient::parse(size_msg, sizeof size_msg);
  EXPECT_EQ(r.kind, RemoteUiClient::Record::kSize);
  EXPECT_EQ(r.width, 96);
  EXPECT_EQ(r.height, 65);
  const std::uint8_t cut[] = {4, 94, 0, 9, 0, 0, 0, 0, 0, 96};
  EXPECT_EQ(RemoteUiClient::parse(cut, sizeof cut).kind, RemoteUiClient::Record::kOther);
  std::vector<std::uint8_t> frame(865, 0);
  frame[0] = 3;
  frame[1 + 96 + 5] = 0x02;  // pixel (5, 9)
  auto f = RemoteUiClient::parse(frame.data(), frame.size());
  ASSERT_EQ(f.kind, RemoteUiClient::Record::kFrame);
  EXPECT_TRUE(RemoteUiClient::pixel_dark(f.frame, 5, 9));
  std::istringstream pbm(RemoteUiClient::frame_to_pbm(f.frame));
  std::string magic, line;
  int w, h;
  pbm >> magic >> w >> h;
  EXPECT_EQ(magic, "P1");
  for (int y = 0; y <= 9; ++y) pbm >> line;
  EXPECT_EQ(line[5], '1');
  EXPECT_EQ(line.find('1'), 5u);
}

TEST(RemoteUiClient, KeysReachTheEmulatorsPort) {
  port::UdpSocket emulator;
  std::string err;
  ASSERT_TRUE(emulator.open("127.0.0.1", 0, &err)) << err;
  RemoteUiClient client;
  ASSERT_TRUE(client.open("127.0.0.2", 0, &err)) << err;
  client.set_emulator(port::Endpoint{0x7F000001, emulator.local_port()});
  ASSERT_TRUE(client.press(13, &err));
  ASSERT_TRUE(client.release(13, &err));
  std::uint8_t buf[8];
  std::size_t n = 0;
  port::Endpoint from;
  for (std::uint8_t want : {1, 0}) {
    ASSERT_EQ(emulator.receive_from(buf, std::chrono::seconds(5), &n, &from, nullptr, &err), port::IoStatus::kOk);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(buf[1], 13);
    EXPECT_EQ(buf[2], want);
    EXPECT_EQ(from.address, 0x7F000002u);
  }
}

}  // namespace
