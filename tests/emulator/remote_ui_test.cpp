// The whole emulator over its remote user interface: started with a UI port and a remote
// address, it talks to a peer at that address only.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "tests/emulator/emulator_process.h"
#include "tools/remote_ui/remote_ui_client.h"

namespace {

using namespace std::chrono_literals;
using Record = RemoteUiClient::Record;

TEST(RemoteUi, SizeComesBeforeTheFirstFrameAndKeysReachThePorts) {
  const std::uint16_t port = free_udp_port("127.0.0.2");
  RemoteUiClient peer;
  std::string err;
  ASSERT_TRUE(peer.open("127.0.0.2", port, &err)) << err;
  peer.set_emulator(port::Endpoint{0x7F000001, port});

  EmulatorProcess emu;
  emu.write_settings("TraceFilter=PCKT_KEY_EVENT\nTraceLog=1\n");
  ASSERT_TRUE(emu.start({"-uiport", std::to_string(port), "-pswsimport", std::to_string(free_udp_port("127.0.0.1")),
                         "-remoteaddress", "127.0.0.2"}));
  bool sized = false;
  std::optional<Record> frame;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!frame && std::chrono::steady_clock::now() < deadline) {
    auto r = peer.receive(1s);
    if (!r) continue;
    if (r->kind == Record::kSize) {
      EXPECT_FALSE(sized) << "the size is announced once";
      EXPECT_EQ(r->width, 96);
      EXPECT_EQ(r->height, 65);
      sized = true;
    } else if (r->kind == Record::kFrame) {
      EXPECT_TRUE(sized) << "a frame came before the size";
      frame = r;
    }
  }
  ASSERT_TRUE(frame) << emu.output();
  EXPECT_EQ(frame->frame.size(), 864u);

  // Once the phone is up (message 91), keys from the peer reach the ports in order; the same
  // packets from elsewhere do nothing.
  bool up = false;
  for (auto until = std::chrono::steady_clock::now() + 60s; !up && std::chrono::steady_clock::now() < until;)
    if (auto r = peer.receive(1s); r && r->kind == Record::kPhoneMessage && r->message == 91) up = true;
  ASSERT_TRUE(up) << emu.output();
  port::UdpSocket stranger;
  ASSERT_TRUE(stranger.open("127.0.0.3", 0, &err)) << err;
  const std::uint8_t stray[] = {1, 7, 1};
  ASSERT_TRUE(stranger.send_to(port::Endpoint{0x7F000001, port}, stray, &err));
  ASSERT_TRUE(peer.press(5, &err) && peer.release(5, &err)) << err;

  // An orderly end on the peer's request: the handset's state is saved, the exit code is 0.
  ASSERT_TRUE(peer.send_raw({4, 0, 96, 0, 0, 0, 0, 0}, &err)) << err;
  EXPECT_EQ(emu.wait_exit(60s), 0) << emu.output();
  EXPECT_TRUE(std::filesystem::exists(emu.dir() / "pmm_page_0")) << "the persistent memory was not saved";

  std::ifstream log(emu.dir() / "LogsAndTraces" / "trace.log");
  std::vector<std::string> keys;
  for (std::string line; std::getline(log, line);)
    if (auto at = line.find("Key "); at != std::string::npos && line.find("PCKT_KEY_EVENT") != std::string::npos)
      keys.push_back(line.substr(at));
  // POWER, pressed and released by the emulator itself, comes first.
  ASSERT_GE(keys.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(keys.end() - 2, keys.end()),
            (std::vector<std::string>{"Key 5 Pressed", "Key 5 Released"}));
  for (const auto& k : keys) EXPECT_EQ(k.find("Key 7"), std::string::npos) << "a stranger's key got through";
}

// Two emulators side by side meet this: a port the other one holds. The UI port is the remote
// user interface itself, so without it the start ends, saying which port; without the
// second port the emulator says so and runs on.
TEST(RemoteUi, ABusyUiPortEndsTheStartWithItsNameAndAddress) {
  std::string err;
  port::UdpSocket other;
  ASSERT_TRUE(other.open("127.0.0.1", 0, &err)) << err;
  const std::string port = std::to_string(other.local_port());
  EmulatorProcess emu;
  ASSERT_TRUE(emu.start({"-uiport", port, "-pswsimport", std::to_string(free_udp_port("127.0.0.1")),
                         "-remoteaddress", "127.0.0.2"}));
  const int code = emu.wait_exit(60s);
  EXPECT_NE(code, 0) << emu.output();
  EXPECT_NE(code, -1) << "still running after 60 s: " << emu.output();
  EXPECT_NE(emu.output().find("Emulator error: Cannot bind the UI port 127.0.0.1:" + port + ": Address already in use"),
            std::string::npos)
      << emu.output();
}

TEST(RemoteUi, ABusySecondPortIsReportedAndTheRunGoesOn) {
  std::string err;
  port::UdpSocket other;
  ASSERT_TRUE(other.open("127.0.0.1", 0, &err)) << err;
  const std::string second = std::to_string(other.local_port());
  const std::uint16_t port = free_udp_port("127.0.0.2");
  RemoteUiClient peer;
  ASSERT_TRUE(peer.open("127.0.0.2", port, &err)) << err;
  peer.set_emulator(port::Endpoint{0x7F000001, port});

  EmulatorProcess emu;
  ASSERT_TRUE(emu.start({"-uiport", std::to_string(port), "-pswsimport", second, "-remoteaddress", "127.0.0.2"}));
  bool up = false;
  for (auto until = std::chrono::steady_clock::now() + 60s; !up && std::chrono::steady_clock::now() < until;)
    if (auto r = peer.receive(1s); r && r->kind == Record::kPhoneMessage && r->message == 91) up = true;
  ASSERT_TRUE(up) << emu.output();
  EXPECT_NE(emu.output().find("Emulator info: Cannot bind the second port 127.0.0.1:" + second +
                              ": Address already in use; the emulator runs on without it"),
            std::string::npos)
      << emu.output();
  ASSERT_TRUE(peer.send_raw({4, 0, 96, 0, 0, 0, 0, 0}, &err)) << err;
  EXPECT_EQ(emu.wait_exit(60s), 0) << emu.output();
}

}  // namespace
