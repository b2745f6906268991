// A confirmed Push that the gateway starts over a connection-oriented session: the test plays
// the gateway at the relay (127.0.0.2:9201), answers the stack's Connect, then sends a class 1
// Invoke carrying a WSP ConfirmedPush. WTP's responder machine delivers it through WSP to the
// push-application double and acknowledges it; an unconfirmed Push follows as a class 0
// Invoke; tshark reads the capture as WTP.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "tests/wap/tshark_dissect.h"
#include "tests/wap/wap_stack.h"

namespace {

using wap_stack::Bytes;
using wap_stack::Captured;

constexpr std::uint16_t kCoPort = 9201;

// The first datagram the stack sent to the gateway that matches.
bool find_from_stack(wap_stack::Relay& relay, const std::function<bool(const Bytes&)>& match, Bytes* out) {
  for (const Captured& c : relay.captured())
    if (c.to.port == kCoPort && match(c.bytes)) {
      *out = c.bytes;
      return true;
    }
  return false;
}

void run_push(wap_stack::Stack& stack, wap_stack::Relay& relay) {
  stack.init(&stack.push_, WSP_INIT_PUSH_CO, {});
  stack.init(&stack.browser_, 0, wap_stack::Stack::static_headers());
  Bytes connect;
  const auto is_invoke = [](const Bytes& b) { return b.size() > 4 && ((b[0] >> 3) & 0x0F) == 1; };
  ASSERT_TRUE(stack.pump([&] { return find_from_stack(relay, is_invoke, &connect); }, std::chrono::seconds(5)))
      << "no Connect invoke";
  ASSERT_EQ(connect[4], 0x01) << "WSP Connect";
  const std::uint16_t port = wap_stack::Stack::socket_port();
  ASSERT_NE(port, 0);
  // Result with a ConnectReply: session 7, Protocol Options with push and confirmed push.
  const Bytes result = {0x16, static_cast<std::uint8_t>(connect[1] | 0x80), connect[2], 0x02, 0x07, 0x03, 0x00,
                        0x02, 0x82, 0xC0};
  ASSERT_TRUE(relay.send_to_stack(port, result));
  ASSERT_TRUE(stack.pump([&] { return stack.count(wap_stack::kBrowserId, 0x2902) > 0; }, std::chrono::seconds(5)))
      << "the session did not connect";

  // The gateway's class 1 Invoke with a ConfirmedPush of one header byte and a body.
  const Bytes push = {0x0E, 0x00, 0x05, 0x01, 0x07, 0x01, 0x94, 'p', 'u', 's', 'h'};
  ASSERT_TRUE(relay.send_to_stack(port, push));
  ASSERT_TRUE(stack.pump([&] { return stack.count(wap_stack::kPushId, 0x2915) > 0; }, std::chrono::seconds(5)))
      << "the confirmed push did not reach the push application";
  Bytes ack;
  const auto is_ack = [](const Bytes& b) { return b.size() >= 3 && b[0] == 0x18 && b[1] == 0x80 && b[2] == 0x05; };
  ASSERT_TRUE(stack.pump([&] { return find_from_stack(relay, is_ack, &ack); }, std::chrono::seconds(5)))
      << "the push was not acknowledged";
  EXPECT_EQ(stack.count(wap_stack::kPushId, 0x2915), 1u);
  for (const wap_stack::Answer& a : wap_stack::answers())
    if (a.to == wap_stack::kPushId && a.key == 0x2915) {
      EXPECT_EQ(a.body, (Bytes{'p', 'u', 's', 'h'}));
    }

  // An unconfirmed Push over the session (a class 0 Invoke): it reaches the push application
  // as WSPPushInd, named after the session's gateway.
  const Bytes plain = {0x0E, 0x00, 0x06, 0x00, 0x06, 0x01, 0xAE, 's', 'i'};
  ASSERT_TRUE(relay.send_to_stack(port, plain));
  ASSERT_TRUE(stack.pump([&] { return stack.count(wap_stack::kPushId, 0x2914) > 0; }, std::chrono::seconds(5)))
      << "the unconfirmed push did not reach the push application";
  for (const wap_stack::Answer& a : wap_stack::answers())
    if (a.to == wap_stack::kPushId && a.key == 0x2914) {
      EXPECT_EQ(a.body, (Bytes{'s', 'i'}));
      EXPECT_EQ(a.originator, "127.0.0.2");
    }

  // Both sides' PDUs dissect as WTP without a malformed mark.
  std::vector<Bytes> datagrams;
  for (const Captured& c : relay.captured()) datagrams.push_back(c.bytes);
  char dir[] = "/tmp/z7k4_co_push_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string text = tshark_test::dissect(dir, datagrams, kCoPort,
                                                "--disable-protocol wsp -T fields -e wtp.pdu_type -e _ws.malformed "
                                                "2>/dev/null");
  std::system(("rm -rf '" + std::string(dir) + "'").c_str());
  std::istringstream in(text);
  std::size_t lines = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    ++lines;
    EXPECT_EQ(line.find('\t'), line.size() - 1) << "malformed or not WTP: " << line;
  }
  EXPECT_EQ(lines, datagrams.size()) << text;
}

TEST(WapCoPush, AConfirmedPushFromTheGatewayIsDeliveredAndAcknowledged) {
  ASSERT_EQ(PhoneHeapCreate(), 1);
  const std::size_t heap_free = PhoneHeapBytesFree();
  {
    wap_stack::Relay relay;
    relay.hold_requests = true;  // no gateway behind the relay: the test answers
    std::string err;
    ASSERT_TRUE(relay.start(0x7F000001, 9, &err, kCoPort)) << err;
    {
      wap_stack::Stack stack("127.0.0.2", true);
      run_push(stack, relay);
    }
    relay.stop();
  }
  EXPECT_EQ(PhoneHeapBytesFree(), heap_free) << "a block, buffer or reference was not released";
  PhoneHeapDestroy();
}

}  // namespace
