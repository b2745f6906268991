#include "host/comm/comm_manager.h"

#include <gtest/gtest.h>

#include <array>
#include <condition_variable>
#include <cstring>
#include <string>
#include <mutex>
#include <vector>

#include "port/socket.h"

namespace {

using namespace std::chrono_literals;

std::mutex g_mutex;
std::condition_variable g_cv;
std::vector<std::pair<int, bool>> g_keys;

void record_key(std::uint8_t key, bool pressed) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_keys.emplace_back(key, pressed);
  g_cv.notify_all();
}

bool wait_keys(std::size_t n) {
  std::unique_lock<std::mutex> lock(g_mutex);
  return g_cv.wait_for(lock, 10s, [n] { return g_keys.size() >= n; });
}

std::uint16_t free_udp_port(const char* address) {
  port::UdpSocket s;
  std::string err;
  s.open(address, 0, &err);
  return s.local_port();
}

class CommManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_keys.clear();
    CCommManager::instance().reset();
    CUIManager::instance().reset();
  }
  void TearDown() override {
    CCommManager::instance().reset();
    CUIManager::instance().reset();
  }
};

TEST_F(CommManagerTest, NativeModeKeysReachThePortsInOrder) {
  auto& cm = CCommManager::instance();
  cm.set_key_port_writer(record_key);
  std::string err;
  ASSERT_TRUE(cm.Start(CommConfig{}, &err));
  cm.StartThreads();
  ShellKeyEvent(13, true, true);
  ShellKeyEvent(5, true, false);
  ShellKeyEvent(5, false, false);
  cm.QueuePacket(Packet{1, 33});  // too short: dropped
  ASSERT_TRUE(wait_keys(4));
  std::lock_guard<std::mutex> lock(g_mutex);
  EXPECT_EQ(g_keys, (std::vector<std::pair<int, bool>>{{13, true}, {13, false}, {5, true}, {5, false}}));
}

TEST_F(CommManagerTest, RemoteModeTalksOnlyToTheRemoteAddress) {
  auto& cm = CCommManager::instance();
  cm.set_key_port_writer(record_key);
  CommConfig config;
  config.remote = true;
  config.ui_port = free_udp_port("127.0.0.2");
  config.second_port = free_udp_port("127.0.0.1");
  config.remote_address = "127.0.0.2";
  std::string err;
  port::UdpSocket peer, stranger;
  ASSERT_TRUE(peer.open("127.0.0.2", config.ui_port, &err)) << err;
  ASSERT_TRUE(stranger.open("127.0.0.3", 0, &err)) << err;
  ASSERT_TRUE(cm.Start(config, &err)) << err;
  ASSERT_TRUE(CUIManager::instance().AddUI(CUIManager::kRemote));
  ASSERT_TRUE(CUIManager::instance().AddUI(CUIManager::kNative));
  cm.StartThreads();

  port::Endpoint emulator{0x7F000001, config.ui_port};
  const std::uint8_t stray[] = {1, 7, 1};
  ASSERT_TRUE(stranger.send_to(emulator, stray, &err));
  const std::uint8_t press[] = {1, 9, 1}, release[] = {1, 9, 0};
  ASSERT_TRUE(peer.send_to(emulator, press, &err));
  ASSERT_TRUE(peer.send_to(emulator, release, &err));
  ASSERT_TRUE(wait_keys(2));

  std::array<std::uint8_t, 864> frame{};
  frame[10] = 0x5A;
  cm.LcdFrame(frame.data(), 1.0f);
  std::array<std::uint8_t, 2000> buf;
  std::size_t n = 0;
  ASSERT_EQ(peer.receive_from(buf, 10s, &n, nullptr, nullptr, &err), port::IoStatus::kOk);
  ASSERT_EQ(n, 11u);
  EXPECT_EQ(buf[0], 4);
  EXPECT_EQ(buf[1], 94);
  EXPECT_EQ(buf[9], 96);
  EXPECT_EQ(buf[10], 65);
  ASSERT_EQ(peer.receive_from(buf, 10s, &n, nullptr, nullptr, &err), port::IoStatus::kOk);
  ASSERT_EQ(n, 865u);
  EXPECT_EQ(buf[0], 3);
  EXPECT_EQ(buf[11], 0x5A);

  std::lock_guard<std::mutex> lock(g_mutex);
  EXPECT_EQ(g_keys, (std::vector<std::pair<int, bool>>{{9, true}, {9, false}}));
  EXPECT_EQ(cm.dropped_foreign(), 1u);
}

TEST_F(CommManagerTest, ChangeUiPortReaimsAndRefusesLongAddresses) {
  auto& cm = CCommManager::instance();
  std::string text = "5000 127.0.0.5";
  Packet p{PCKT_CHANGE_wUIPort};
  p.insert(p.end(), text.begin(), text.end());
  cm.ProcessMessage(p);
  EXPECT_EQ(cm.config().ui_port, 5000);
  EXPECT_EQ(cm.config().remote_address, "127.0.0.5");
  text = "5001 127.000.000.0001";
  p.assign(1, PCKT_CHANGE_wUIPort);
  p.insert(p.end(), text.begin(), text.end());
  cm.ProcessMessage(p);
  EXPECT_EQ(cm.config().ui_port, 5001);
  EXPECT_EQ(cm.config().remote_address, "127.0.0.5") << "over 15 characters: the old address stays";
}

std::vector<std::string> g_traces;
void record_trace(const char* text) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_traces.emplace_back(text);
  g_cv.notify_all();
}
std::size_t traces_with(const std::string& part) {
  std::size_t n = 0;
  for (const auto& t : g_traces) n += t.find(part) != std::string::npos;
  return n;
}

// The size record and a frame, as the peer receives them after LcdFrame.
void expect_frame_at(port::UdpSocket& peer) {
  std::array<std::uint8_t, 2000> buf;
  std::size_t n = 0;
  std::string err;
  ASSERT_EQ(peer.receive_from(buf, 10s, &n, nullptr, nullptr, &err), port::IoStatus::kOk) << "no size record";
  EXPECT_EQ(buf[1], 94);
  ASSERT_EQ(peer.receive_from(buf, 10s, &n, nullptr, nullptr, &err), port::IoStatus::kOk) << "no frame";
  EXPECT_EQ(n, 865u);
}

TEST_F(CommManagerTest, AChangeOfUiPortToNoPortIsRefusedAndFramesStillArrive) {
  auto& cm = CCommManager::instance();
  g_traces.clear();
  cm.set_trace(record_trace);
  CommConfig config;
  config.remote = true;
  config.ui_port = free_udp_port("127.0.0.2");
  config.second_port = free_udp_port("127.0.0.1");
  config.remote_address = "127.0.0.2";
  std::string err;
  port::UdpSocket peer;
  ASSERT_TRUE(peer.open("127.0.0.2", config.ui_port, &err)) << err;
  ASSERT_TRUE(cm.Start(config, &err)) << err;
  ASSERT_TRUE(CUIManager::instance().AddUI(CUIManager::kRemote));
  cm.StartThreads();

  // Each from the peer itself, so each is handled; none may move the sender.
  const char* const fields[] = {"",        "abc 127.0.0.9", "0",    "65536", "99999", "-1",
                                "+4444",   "12ab",          "0x50", "4444.0", "123456"};
  const port::Endpoint emulator{0x7F000001, config.ui_port};
  for (const char* f : fields) {
    Packet p{PCKT_CHANGE_wUIPort};
    p.insert(p.end(), f, f + std::strlen(f));
    ASSERT_TRUE(peer.send_to(emulator, p, &err)) << err;
  }
  {
    std::unique_lock<std::mutex> lock(g_mutex);
    ASSERT_TRUE(g_cv.wait_for(lock, 10s, [&] { return traces_with("refused") >= std::size(fields); }))
        << traces_with("refused") << " of " << std::size(fields) << " refused";
    EXPECT_EQ(traces_with("UI address changed"), 0u);
  }
  EXPECT_EQ(cm.config().ui_port, config.ui_port);
  EXPECT_EQ(cm.config().remote_address, "127.0.0.2");
  std::array<std::uint8_t, 864> frame{};
  cm.LcdFrame(frame.data(), 1.0f);
  expect_frame_at(peer);
}

TEST_F(CommManagerTest, APortThatCannotBeBoundIsNamedWithItsAddress) {
  static std::vector<std::string> notes;
  notes.clear();
  auto& cm = CCommManager::instance();
  cm.set_note([](const char* text) { notes.emplace_back(text); });
  CommConfig config;
  config.remote = true;
  config.remote_address = "127.0.0.2";
  std::string err;
  port::UdpSocket taken, peer;
  ASSERT_TRUE(taken.open("127.0.0.1", 0, &err)) << err;
  ASSERT_TRUE(peer.open("127.0.0.2", 0, &err)) << err;
  const std::string taken_at = "127.0.0.1:" + std::to_string(taken.local_port());

  // The UI port: the start fails and says which port, where.
  config.ui_port = taken.local_port();
  config.second_port = free_udp_port("127.0.0.1");
  EXPECT_FALSE(cm.Start(config, &err));
  EXPECT_NE(err.find("UI port " + taken_at), std::string::npos) << err;
  EXPECT_NE(err.find("in use"), std::string::npos) << err;

  // The second port: noted, and the UI port works without it.
  cm.reset();
  cm.set_note([](const char* text) { notes.emplace_back(text); });
  config.ui_port = peer.local_port();
  config.second_port = taken.local_port();
  ASSERT_TRUE(cm.Start(config, &err)) << err;
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("second port " + taken_at), std::string::npos) << notes[0];
  ASSERT_TRUE(CUIManager::instance().AddUI(CUIManager::kRemote));
  cm.StartThreads();
  std::array<std::uint8_t, 864> frame{};
  cm.LcdFrame(frame.data(), 1.0f);
  expect_frame_at(peer);
}

TEST_F(CommManagerTest, ParentPortWithoutAListenerIsFatal) {
  static std::string reported;
  reported.clear();
  auto& cm = CCommManager::instance();
  cm.set_error([](const char* text) { reported = text; });
  CommConfig config;
  config.parent_port = free_udp_port("127.0.0.1");  // nothing listens on TCP there
  std::string err;
  cm.Start(config, &err);
  cm.JBSocket(false);
  EXPECT_EQ(reported, "CCommManager::JBSocket(): Couldn't create socket\n");
}

}  // namespace
