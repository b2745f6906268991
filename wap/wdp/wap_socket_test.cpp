// The socket classes against real UDP on loopback, with peers written here.
#include "wap/wdp/wap_socket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint32_t kLoopback = 0x7F000001;

// A peer on 127.0.0.x that sends and receives with the port layer directly.
struct Peer {
  explicit Peer(const char* host = "127.0.0.1") {
    std::string err;
    EXPECT_TRUE(udp.open(host, 0, &err)) << err;
  }
  void send(std::uint16_t port, const Bytes& b) {
    std::string err;
    EXPECT_TRUE(udp.send_to(port::Endpoint{kLoopback, port}, b, &err)) << err;
  }
  // Bounded: fails after two seconds.
  Bytes receive() {
    std::uint8_t buf[70000];
    std::size_t n = 0;
    std::string err;
    if (udp.receive_from(buf, std::chrono::seconds(2), &n, nullptr, nullptr, &err) != port::IoStatus::kOk) {
      ADD_FAILURE() << "nothing arrived in two seconds";
      return {};
    }
    return Bytes(buf, buf + n);
  }
  port::UdpSocket udp;
};

TEST(WapSocket, AddressesAndHostNames) {
  const struct {
    const char* host;
    bool ok;
    std::uint32_t address;
  } kRows[] = {
      {"127.0.0.1", true, kLoopback},
      {"127.0.0.7", true, 0x7F000007},
      {"10.1.2.3", true, 0x0A010203},
      {nullptr, true, kLoopback},
      {"no-such-host.invalid", false, 0},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.host ? row.host : "(null)");
    InetAddress a;
    const char* err = nullptr;
    EXPECT_EQ(InetAddress_make(row.host, 9201, &a, &err), row.ok);
    if (row.ok) {
      EXPECT_EQ(a.address, row.address);
      EXPECT_EQ(a.port, 9201);
    } else {
      EXPECT_STREQ(err, "Unknown host");
    }
  }
}

TEST(WapSocket, SendsAndReceivesDatagrams) {
  Peer peer;
  DatagramSocket s;
  const char* err = nullptr;
  ASSERT_TRUE(s.bind(0, kLoopback, &err)) << err;
  ASSERT_NE(s.localPort(), 0) << "the system chose a port";

  const Bytes hello = {1, 2, 3};
  InetAddress to{kLoopback, peer.udp.local_port()};
  ASSERT_TRUE(s.send(DatagramPacket(hello.data(), hello.size(), to), &err)) << err;
  EXPECT_EQ(peer.receive(), hello);

  peer.send(s.localPort(), {9, 8, 7, 6});
  std::uint8_t buf[2000];
  DatagramPacket in(buf, sizeof buf);
  ASSERT_TRUE(s.receive(&in, &err)) << err;
  EXPECT_EQ(Bytes(buf, buf + in.getLength()), (Bytes{9, 8, 7, 6}));
  EXPECT_EQ(in.getAddress().port, peer.udp.local_port());
}

TEST(WapSocket, FailuresAreReportedWithTheirTexts) {
  DatagramSocket s;
  const char* err = nullptr;
  ASSERT_TRUE(s.bind(0, kLoopback, &err)) << err;

  // A packet without destination is refused and nothing leaves.
  Peer peer;
  std::uint8_t data[4] = {1, 2, 3, 4};
  EXPECT_FALSE(s.send(DatagramPacket(data, sizeof data), &err));
  EXPECT_STREQ(err, "No destination address specified");

  // The same port twice.
  DatagramSocket second;
  EXPECT_FALSE(second.bind(s.localPort(), kLoopback, &err));
  EXPECT_STREQ(err, "Error binding socket");

  // A datagram larger than the packet's buffer is reported, and the socket goes on.
  peer.send(s.localPort(), Bytes(3000, 0x55));
  peer.send(s.localPort(), {7});
  std::uint8_t buf[2000];
  DatagramPacket in(buf, sizeof buf);
  EXPECT_FALSE(s.receive(&in, &err));
  EXPECT_STREQ(err, "Error receiving from socket");
  DatagramPacket next(buf, sizeof buf);
  ASSERT_TRUE(s.receive(&next, &err));
  EXPECT_EQ(next.getLength(), 1u);
}

TEST(WapSocket, AConnectedSocketTakesOnlyItsPeersDatagrams) {
  Peer gateway("127.0.0.1"), stranger("127.0.0.3");
  DatagramSocket s;
  const char* err = nullptr;
  ASSERT_TRUE(s.bind(0, kLoopback, &err)) << err;
  s.connect(InetAddress{kLoopback, gateway.udp.local_port()});
  stranger.send(s.localPort(), {0xEE});
  gateway.send(s.localPort(), {0x01});
  std::uint8_t buf[16];
  DatagramPacket in(buf, sizeof buf);
  ASSERT_TRUE(s.receive(&in, &err));
  EXPECT_EQ(Bytes(buf, buf + in.getLength()), (Bytes{0x01}));
  EXPECT_EQ(s.foreignDropped(), 1u);
}

TEST(WapSocket, CloseReleasesABlockedReceive) {
  DatagramSocket s;
  const char* err = nullptr;
  ASSERT_TRUE(s.bind(0, kLoopback, &err));
  bool failed = false;
  std::thread t([&] {
    std::uint8_t buf[16];
    DatagramPacket in(buf, sizeof buf);
    const char* e = nullptr;
    failed = !s.receive(&in, &e);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  s.close(&err);
  t.join();
  EXPECT_TRUE(failed);
}

TEST(WapSocket, TheUseCountFallsToZeroAndRisesAgain) {
  const int before = socket_use_count();
  {
    DatagramSocket a;
    const char* err = nullptr;
    ASSERT_TRUE(a.bind(0, kLoopback, &err));
    EXPECT_EQ(socket_use_count(), before + 1);
  }
  EXPECT_EQ(socket_use_count(), before) << "the last socket's destruction";
  DatagramSocket b;
  const char* err = nullptr;
  ASSERT_TRUE(b.bind(0, kLoopback, &err)) << "and a new one opens";
  EXPECT_EQ(socket_use_count(), before + 1);
}

}  // namespace
