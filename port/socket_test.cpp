#include "port/socket.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <future>
#include <numeric>
#include <string_view>
#include <thread>
#include <vector>

namespace port {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kLoopback = 0x7F000001;

std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

Endpoint loopback(std::uint16_t p) { return Endpoint{kLoopback, p}; }

// Gives the blocked call time to reach its wait; the outcome asserted does not depend on it.
void let_thread_block() { std::this_thread::sleep_for(50ms); }

TEST(Endpoint, ResolvesDottedAndLocalNames) {
  struct Case {
    const char* host;
    std::uint32_t address;  // 0 with `loopback_range`: any 127.x.y.z
    bool loopback_range;
  };
  const Case cases[] = {
      {"127.0.0.1", kLoopback, false},
      {"127.0.0.2", 0x7F000002, false},
      {"", 0, false},
      {"localhost", 0, true},
  };
  for (const Case& c : cases) {
    Endpoint e;
    std::string err;
    ASSERT_TRUE(resolve_endpoint(c.host, 4444, &e, &err)) << c.host << ": " << err;
    EXPECT_EQ(e.port, 4444) << c.host;
    if (c.loopback_range) {
      EXPECT_EQ(e.address >> 24, 127u) << c.host;
    } else {
      EXPECT_EQ(e.address, c.address) << c.host;
    }
  }
  EXPECT_EQ(Endpoint{0xC0A80A01}.address_text(), "192.168.10.1");
  EXPECT_EQ(Endpoint{kLoopback}.address_text(), "127.0.0.1");
}

TEST(UdpSocket, DatagramRoundTripOnEphemeralPorts) {
  UdpSocket a, b;
  std::string err;
  ASSERT_TRUE(a.open("127.0.0.1", 0, &err)) << err;
  ASSERT_TRUE(b.open("127.0.0.1", 0, &err)) << err;
  ASSERT_NE(a.local_port(), 0);
  ASSERT_NE(b.local_port(), 0);
  ASSERT_NE(a.local_port(), b.local_port());

  std::vector<std::uint8_t> out = {0x00, 0x11, 0x00, 0xFF, 'k', 'e', 'y'};
  ASSERT_TRUE(a.send_to(loopback(b.local_port()), out, &err)) << err;

  std::array<std::uint8_t, 64> buf{};
  std::size_t n = 0;
  Endpoint from;
  bool truncated = true;
  ASSERT_EQ(b.receive_from(buf, 1000ms, &n, &from, &truncated, &err), IoStatus::kOk) << err;
  EXPECT_EQ(std::vector<std::uint8_t>(buf.begin(), buf.begin() + n), out);
  EXPECT_FALSE(truncated);
  EXPECT_EQ(from, loopback(a.local_port()));

  // Answer the sender at the address the datagram came from.
  ASSERT_TRUE(b.send_to(from, bytes_of("ack"), &err)) << err;
  ASSERT_EQ(a.receive_from(buf, 1000ms, &n, nullptr, nullptr, &err), IoStatus::kOk) << err;
  EXPECT_EQ(std::string(buf.begin(), buf.begin() + n), "ack");

  // An empty datagram is a datagram.
  ASSERT_TRUE(a.send_to(loopback(b.local_port()), {}, &err)) << err;
  ASSERT_EQ(b.receive_from(buf, 1000ms, &n, nullptr, nullptr, &err), IoStatus::kOk) << err;
  EXPECT_EQ(n, 0u);
}

TEST(UdpSocket, LongDatagramIsCutAndReported) {
  UdpSocket a, b;
  std::string err;
  ASSERT_TRUE(a.open("127.0.0.1", 0, &err)) << err;
  ASSERT_TRUE(b.open("127.0.0.1", 0, &err)) << err;
  std::vector<std::uint8_t> out(20000);
  std::iota(out.begin(), out.end(), 0);
  ASSERT_TRUE(a.send_to(loopback(b.local_port()), out, &err)) << err;

  std::vector<std::uint8_t> buf(100);
  std::size_t n = 0;
  bool truncated = false;
  ASSERT_EQ(b.receive_from(buf, 1000ms, &n, nullptr, &truncated, &err), IoStatus::kOk);
  EXPECT_EQ(n, 100u);
  EXPECT_TRUE(truncated);
  EXPECT_TRUE(std::equal(buf.begin(), buf.end(), out.begin()));
}

TEST(UdpSocket, ReceiveTimesOutWhenNothingArrives) {
  UdpSocket s;
  std::string err;
  ASSERT_TRUE(s.open("127.0.0.1", 0, &err)) << err;
  std::array<std::uint8_t, 16> buf{};
  std::size_t n = 99;
  for (auto t : {0ms, 20ms}) {
    EXPECT_EQ(s.receive_from(buf, t, &n, nullptr, nullptr, &err), IoStatus::kTimeout);
    EXPECT_EQ(n, 0u);
  }
}

TEST(UdpSocket, BindingAPortInUseFails) {
  UdpSocket a, b;
  std::string err;
  ASSERT_TRUE(a.open("127.0.0.1", 0, &err)) << err;
  EXPECT_FALSE(b.open("127.0.0.1", a.local_port(), &err));
  EXPECT_NE(err.find("bind"), std::string::npos) << err;
  EXPECT_FALSE(b.is_open());
}

TEST(UdpSocket, ClosedAndMovedFromSocketsRefuseCallsAndReopen) {
  UdpSocket a;
  std::string err;
  ASSERT_TRUE(a.open("127.0.0.1", 0, &err)) << err;
  std::uint16_t port = a.local_port();

  UdpSocket b = std::move(a);
  EXPECT_FALSE(a.is_open());
  EXPECT_EQ(a.local_port(), 0);
  EXPECT_TRUE(b.is_open());
  EXPECT_EQ(b.local_port(), port);

  std::array<std::uint8_t, 4> buf{};
  EXPECT_EQ(a.receive_from(buf, 0ms, nullptr, nullptr, nullptr, &err), IoStatus::kClosed);
  EXPECT_FALSE(a.send_to(loopback(port), buf, &err));

  b.close();
  b.close();
  EXPECT_FALSE(b.is_open());
  EXPECT_EQ(b.receive_from(buf, 0ms, nullptr, nullptr, nullptr, &err), IoStatus::kClosed);
  EXPECT_FALSE(b.send_to(loopback(port), buf, &err));

  ASSERT_TRUE(a.open("127.0.0.1", 0, &err)) << err;  // a moved-from socket is reusable
  ASSERT_TRUE(b.open("127.0.0.1", 0, &err)) << err;
  ASSERT_TRUE(a.send_to(loopback(b.local_port()), bytes_of("x"), &err)) << err;
  EXPECT_EQ(b.receive_from(buf, 1000ms, nullptr, nullptr, nullptr, &err), IoStatus::kOk) << err;
}

TEST(Sockets, CloseReleasesAThreadBlockedInAWait) {
  std::string err;
  {
    UdpSocket s;
    ASSERT_TRUE(s.open("127.0.0.1", 0, &err)) << err;
    auto blocked = std::async(std::launch::async, [&s] {
      std::array<std::uint8_t, 16> buf{};
      std::string e;
      return s.receive_from(buf, kWaitForever, nullptr, nullptr, nullptr, &e);
    });
    let_thread_block();
    s.close();
    EXPECT_EQ(blocked.get(), IoStatus::kClosed);
  }
  TcpListener listener;
  ASSERT_TRUE(listener.listen("127.0.0.1", 0, &err)) << err;
  {
    TcpSocket client, server;
    ASSERT_TRUE(client.connect(loopback(listener.local_port()), 1000ms, &err)) << err;
    ASSERT_EQ(listener.accept(1000ms, &server, &err), IoStatus::kOk) << err;
    auto blocked = std::async(std::launch::async, [&server] {
      std::array<std::uint8_t, 16> buf{};
      std::string e;
      return server.receive(buf, kWaitForever, nullptr, &e);
    });
    let_thread_block();
    server.close();
    EXPECT_EQ(blocked.get(), IoStatus::kClosed);
  }
  auto blocked = std::async(std::launch::async, [&listener] {
    TcpSocket s;
    std::string e;
    return listener.accept(kWaitForever, &s, &e);
  });
  let_thread_block();
  listener.close();
  EXPECT_EQ(blocked.get(), IoStatus::kClosed);
}

TEST(TcpSocket, ConnectAcceptAndEchoALargeStream) {
  TcpListener listener;
  std::string err;
  ASSERT_TRUE(listener.listen("127.0.0.1", 0, &err)) << err;

  TcpSocket client;
  ASSERT_TRUE(client.connect(loopback(listener.local_port()), 1000ms, &err)) << err;
  ASSERT_TRUE(client.set_keep_alive(true, &err)) << err;
  EXPECT_EQ(client.peer(), loopback(listener.local_port()));

  TcpSocket server;
  ASSERT_EQ(listener.accept(1000ms, &server, &err), IoStatus::kOk) << err;
  EXPECT_EQ(server.peer().address, kLoopback);
  EXPECT_NE(server.peer().port, 0);

  // Echo until the client hangs up.
  auto echo = std::async(std::launch::async, [&server] {
    std::vector<std::uint8_t> buf(7000);
    std::string e;
    for (;;) {
      std::size_t n = 0;
      IoStatus st = server.receive(buf, 5000ms, &n, &e);
      if (st != IoStatus::kOk) return st;
      if (!server.send_all(std::span(buf).first(n), &e)) return IoStatus::kError;
    }
  });

  // Far more than the socket buffers hold, so sends are partial and must wait for room.
  std::vector<std::uint8_t> out(4 << 20);
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(i * 131 + (i >> 12));
  auto sender = std::async(std::launch::async, [&client, &out] {
    std::string e;
    return client.send_all(out, &e);
  });

  std::vector<std::uint8_t> in;
  in.reserve(out.size());
  std::vector<std::uint8_t> buf(65536);
  while (in.size() < out.size()) {
    std::size_t n = 0;
    ASSERT_EQ(client.receive(buf, 5000ms, &n, &err), IoStatus::kOk) << err;
    in.insert(in.end(), buf.begin(), buf.begin() + n);
  }
  EXPECT_TRUE(sender.get());
  EXPECT_TRUE(in == out);

  client.close();
  EXPECT_EQ(echo.get(), IoStatus::kEnd);
}

TEST(TcpSocket, ReceiveTimesOutThenSeesThePeersEnd) {
  TcpListener listener;
  std::string err;
  ASSERT_TRUE(listener.listen("127.0.0.1", 0, &err)) << err;
  TcpSocket client, server;
  ASSERT_TRUE(client.connect(loopback(listener.local_port()), 1000ms, &err)) << err;
  ASSERT_EQ(listener.accept(1000ms, &server, &err), IoStatus::kOk) << err;

  std::array<std::uint8_t, 8> buf{};
  std::size_t n = 0;
  EXPECT_EQ(client.receive(buf, 20ms, &n, &err), IoStatus::kTimeout);
  ASSERT_TRUE(server.send_all(bytes_of("bye"), &err)) << err;
  server.close();
  ASSERT_EQ(client.receive(buf, 1000ms, &n, &err), IoStatus::kOk) << err;
  EXPECT_EQ(std::string(buf.begin(), buf.begin() + n), "bye");
  EXPECT_EQ(client.receive(buf, 1000ms, &n, &err), IoStatus::kEnd);
}

TEST(TcpSocket, SendingToAClosedPeerIsAnErrorNotASignal) {
  TcpListener listener;
  std::string err;
  ASSERT_TRUE(listener.listen("127.0.0.1", 0, &err)) << err;
  TcpSocket client, server;
  ASSERT_TRUE(client.connect(loopback(listener.local_port()), 1000ms, &err)) << err;
  ASSERT_EQ(listener.accept(1000ms, &server, &err), IoStatus::kOk) << err;
  server.close();

  // The first sends may still be buffered; the peer's reset then fails them with EPIPE,
  // which would be a fatal SIGPIPE without MSG_NOSIGNAL.
  std::vector<std::uint8_t> chunk(1024, 0x5A);
  bool failed = false;
  for (int i = 0; i < 1000 && !failed; ++i) failed = !client.send_all(chunk, &err);
  EXPECT_TRUE(failed);
  EXPECT_FALSE(err.empty());
}

TEST(TcpSocket, RefusedConnectionIsReported) {
  std::uint16_t port = 0;
  {
    TcpListener probe;  // a port that was just free and now has no listener
    std::string err;
    ASSERT_TRUE(probe.listen("127.0.0.1", 0, &err)) << err;
    port = probe.local_port();
  }
  TcpSocket s;
  std::string err;
  EXPECT_FALSE(s.connect(loopback(port), 1000ms, &err));
  EXPECT_NE(err.find("refused"), std::string::npos) << err;
  EXPECT_FALSE(s.is_open());
  std::array<std::uint8_t, 4> buf{};
  EXPECT_EQ(s.receive(buf, 0ms, nullptr, &err), IoStatus::kClosed);
  EXPECT_FALSE(s.send_all(buf, &err));
}

TEST(TcpListener, AcceptTimesOutWithoutClients) {
  TcpListener listener;
  std::string err;
  ASSERT_TRUE(listener.listen("127.0.0.1", 0, &err)) << err;
  TcpSocket s;
  EXPECT_EQ(listener.accept(20ms, &s, &err), IoStatus::kTimeout);
  EXPECT_FALSE(s.is_open());
}

}  // namespace
}  // namespace port
