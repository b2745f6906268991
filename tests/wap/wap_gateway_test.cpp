// Decks fetched through Debian's kannel over connectionless WSP: the browser double's
// requests go down through WSP, WTP unit data, WDP, the circuit-data bearer and a UDP socket
// to the gateway (through a relay that keeps a capture), and kannel's compiled decks come
// back as WSPHttpResp. wbxml2xml decodes what arrives, tshark reads the capture, and the
// HTTP server's log tells what reached it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "tests/wap/kannel_gateway.h"
#include "tests/wap/wap_stack.h"
#include "wap/wsp/wsp_hdr_reader.h"


namespace {

using wap_stack::Answer;
using wap_stack::Bytes;
using wap_stack::kBrowserId;
using wap_stack::kPushId;

// Runs each test against one gateway shared by the suite, with a phone heap, a relay and a stack
// of its own. A test opens a session, sends requests through the stack's doubles and pumps on the
// calling thread, since answers are recorded only while messages are being delivered. Checks then
// read the recorded answers, the relay's capture or the HTTP server's log. The heap must exist
// before the stack, and the stack must be gone before the heap is measured.
kannel_test::SuiteGateway g_suite;

// Returns what the command wrote to its standard output, or an empty string when the pipe can't be
// opened. The exit status is dropped, so callers judge by the text or by the files the command
// leaves.
std::string run(const std::string& command) {
  FILE* p = popen(command.c_str(), "r");
  if (!p) return "";
  std::string text;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) text.append(buffer, n);
  // Waits for the command to end, so a file it writes is complete when run() returns.
  pclose(p);
  return text;
}

// The body as XML, by Debian's WBXML decoder.
std::string wbxml_to_xml(const Bytes& body) {
  const std::string in = g_suite.dir + "/deck.wmlc", out = g_suite.dir + "/deck.xml";
  {
    // The inner scope closes the stream, which flushes the deck to disk before the decoder opens
    // it.
    std::ofstream f(in, std::ios::binary);
    f.write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(body.size()));
  }
  // Every call uses the same two file names. Without this, a failed conversion would leave the
  // previous deck's XML to be read as this one's.
  std::remove(out.c_str());
  run("timeout 30 wbxml2xml -o '" + out + "' '" + in + "' 2>&1");
  return kannel_test::read_text(out);
}

// Gives copies in order of arrival, whichever double received them, so they stay valid when a
// later pump() makes the answer list grow.
std::vector<Answer> answers_with(std::uint16_t key) {
  std::vector<Answer> out;
  for (const Answer& a : wap_stack::answers())
    if (a.key == key) out.push_back(a);
  return out;
}

// Yields 0 when the reader sets no type, because both results start at 0.
std::uint16_t content_type(const Bytes& headers) {
  std::uint16_t type = 0, charset = 0;
  wsp_hdr_content_type_get(headers.data(), headers.size(), 0, &type, &charset);
  return type;
}

class WapGatewayTest : public ::testing::Test {
 protected:
  // Runs once, before the first test. A test that stops the gateway therefore has to start it
  // again for the others.
  static void SetUpTestSuite() { g_suite.open("wap_gateway", Z7K4_WAP_DECKS); }
  static void TearDownTestSuite() { g_suite.close(); }
  void SetUp() override {
    // Both outcomes carry their text in skip, so the failure has to be tested first; otherwise a
    // failed set-up would pass as a skipped test.
    if (g_suite.failed()) FAIL() << g_suite.skip;
    if (!g_suite.skip.empty()) GTEST_SKIP() << g_suite.skip;
    ASSERT_EQ(PhoneHeapCreate(), 1);
    // Taken while the heap is still untouched by the stack, as the level TearDown expects to find
    // again.
    heap_free_ = PhoneHeapBytesFree();
    std::string err;
    ASSERT_TRUE(relay_.start(kannel_test::kKannelAddress, kannel_test::kKannelPort, &err)) << err;
    stack_ = std::make_unique<wap_stack::Stack>();
  }
  void TearDown() override {
    // TearDown also runs when SetUp ended early by a failure or a skip, and then there is no stack
    // to take down.
    if (!stack_) return;
    // The stack's destructor resets the servers and releases the messages still queued, so the
    // heap comparison below means something only after it.
    stack_.reset();
    relay_.stop();
    EXPECT_EQ(PhoneHeapBytesFree(), heap_free_) << "a block, buffer or reference was not released";
    PhoneHeapDestroy();
  }
  wap_stack::Stack& stack() { return *stack_; }
  kannel_test::KannelGateway& gateway() { return *g_suite.gateway; }

  wap_stack::Relay relay_;
  std::unique_ptr<wap_stack::Stack> stack_;
  std::size_t heap_free_ = 0;
};

TEST_F(WapGatewayTest, AGetReturnsTheCompiledDeck) {
  ASSERT_TRUE(stack().open_session());
  stack().get(5, gateway().url("hello.wml"));
  ASSERT_TRUE(stack().wait_response(5)) << gateway().logs();
  // Points into the answer list, so it holds only until another answer is recorded; nothing pumps
  // after this.
  const Answer* a = wap_stack::Stack::response(5);
  // The high byte is the WSP resource and the low byte the message id: 7 answers a Get, while the
  // Post test expects 9.
  EXPECT_EQ(a->key, 0x2907);
  EXPECT_EQ(a->status, 0x20) << "200";
  EXPECT_EQ(content_type(a->headers), 20) << "application/vnd.wap.wmlc";
  const std::string xml = wbxml_to_xml(a->body);
  EXPECT_NE(xml.find("<card id=\"main\" title=\"Welcome\">"), std::string::npos) << xml;
  EXPECT_NE(xml.find("Hello from the gateway"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<a href=\"#second\">Next page</a>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("The second card"), std::string::npos) << xml;
}

TEST_F(WapGatewayTest, TheCaptureDissectsAsWspWithTheExpectedRequests) {
  ASSERT_TRUE(stack().open_session());
  stack().get(9, gateway().url("hello.wml"));
  ASSERT_TRUE(stack().wait_response(9)) << gateway().logs();
  stack().post(10, gateway().url("capture"), Bytes(40, 'x'));
  ASSERT_TRUE(stack().wait_response(10)) << gateway().logs();
  const std::string pcap = g_suite.dir + "/run.pcap";
  // The relay records a datagram before it passes it on, so both replies are in the capture once
  // their responses have been seen.
  ASSERT_TRUE(wap_stack::write_pcap(pcap, relay_.captured()));
  // Keeps tshark away from the user's own preferences, which could change how it prints the
  // packets.
  const std::string env = "HOME='" + g_suite.dir + "' XDG_CONFIG_HOME='" + g_suite.dir + "' ";
  const std::string text = run(env + "timeout 60 tshark -n -r '" + pcap + "' -V 2>&1");
  // This check and the next also hold for empty output; the ordered search below is what fails if
  // tshark printed nothing.
  EXPECT_EQ(text.find("Malformed"), std::string::npos) << text;
  EXPECT_EQ(text.find("Expert Info (Error"), std::string::npos) << text;
  // In capture order: the Get, its Reply, the Post with its headers, its Reply.
  const std::vector<std::string> expected = {
      "Method: Get (0x40), URI: " + gateway().url("hello.wml"),
      "Transaction ID: 0x01",
      "Accept: application/vnd.wap.wmlc",
      "User-Agent: Z7K4/1.0",
      "Method: Reply (0x04), Status: 200 OK (0x20), Content-Type: application/vnd.wap.wmlc",
      "Transaction ID: 0x01",
      "Method: Post (0x60), URI: " + gateway().url("capture") + ", Content-Type: application/x-www-form-urlencoded",
      "Transaction ID: 0x02",
      "Accept: application/vnd.wap.wmlc",
      "Content-Length: 40",
      "Method: Reply (0x04), Status: 200 OK (0x20), Content-Type: application/vnd.wap.wmlc",
      "Transaction ID: 0x02",
  };
  // Each search starts where the last match ended, so order counts. The second "Transaction ID:
  // 0x01" must come after the first Reply line and can't be met by the Get's own.
  std::size_t at = 0;
  for (const std::string& e : expected) {
    const std::size_t found = text.find(e, at);
    ASSERT_NE(found, std::string::npos) << "\"" << e << "\" after offset " << at << " in:\n" << text;
    at = found + e.size();
  }
}

TEST_F(WapGatewayTest, ALargeDeckArrivesWholeInOneDatagram) {
  ASSERT_TRUE(stack().open_session());
  stack().get(6, gateway().url("large.wml"));
  ASSERT_TRUE(stack().wait_response(6)) << gateway().logs();
  const Answer* a = wap_stack::Stack::response(6);
  EXPECT_EQ(a->status, 0x20);
  EXPECT_GT(a->body.size(), 10000u);
  const std::string xml = wbxml_to_xml(a->body);
  EXPECT_NE(xml.find("<card id=\"c0\" title=\"Card 0\">"), std::string::npos);
  EXPECT_NE(xml.find("<card id=\"c14\" title=\"Card 14\">"), std::string::npos) << "the last card";
  EXPECT_NE(xml.find("Line 14.4:"), std::string::npos) << "the last line";
  // In connectionless WSP byte 0 is the transaction id and byte 1 the PDU type, 0x04 being a
  // Reply. The size test keeps the index within short datagrams.
  std::size_t replies = 0;
  for (const wap_stack::Captured& c : relay_.captured())
    if (c.from.address == wap_stack::kRelayAddress && c.bytes.size() > 1 && c.bytes[1] == 0x04) {
      ++replies;
      EXPECT_GT(c.bytes.size(), a->body.size()) << "the whole deck in one datagram";
    }
  EXPECT_EQ(replies, 1u);
}

TEST_F(WapGatewayTest, APostReachesTheServerWithItsBodyAndLength) {
  ASSERT_TRUE(stack().open_session());
  Bytes body(300);
  // A repeating alphabet shows lost or shifted bytes: index 25 is 'z', 26 is 'a' again, and the
  // last, 299, is 'n' (299 % 26 = 13).
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<std::uint8_t>('a' + i % 26);
  stack().post(7, gateway().url("form"), body);
  ASSERT_TRUE(stack().wait_response(7)) << gateway().logs();
  EXPECT_EQ(wap_stack::Stack::response(7)->key, 0x2909);
  EXPECT_EQ(wap_stack::Stack::response(7)->status, 0x20);
  std::string hex;
  for (std::uint8_t b : body) {
    // Two hex digits and the terminating null: 'a' becomes "61", and the 300 bytes become 600
    // digits.
    char cell[3];
    std::snprintf(cell, sizeof cell, "%02x", b);
    hex += cell;
  }
  // Needed because the loop checks nothing when the log holds no matching line.
  bool seen = false;
  for (const std::string& line : gateway().http_requests())
    if (line.rfind("POST /form ", 0) == 0) {
      seen = true;
      EXPECT_EQ(line, "POST /form content-length=300 body-length=300 body=" + hex);
    }
  EXPECT_TRUE(seen) << "the HTTP server saw no Post";
  EXPECT_NE(wbxml_to_xml(wap_stack::Stack::response(7)->body).find("Got 300 bytes"), std::string::npos);
}

TEST_F(WapGatewayTest, AMissingPageIsStatus0x44) {
  ASSERT_TRUE(stack().open_session());
  stack().get(8, gateway().url("no-such-deck.wml"));
  ASSERT_TRUE(stack().wait_response(8)) << gateway().logs();
  // WSP puts the hundreds of the HTTP status in the high four bits: 404 gives 0x44, as 200 gives
  // 0x20.
  EXPECT_EQ(wap_stack::Stack::response(8)->status, 0x44) << "404";
}

TEST_F(WapGatewayTest, RepliesInReverseOrderReachTheirOwnRequesters) {
  ASSERT_TRUE(stack().open_session());
  // Set before the requests go out, or a quick reply could pass the relay before it starts
  // holding.
  relay_.hold_replies = true;
  stack().get(11, gateway().url("hello.wml"));
  stack().get(12, gateway().url("ping.wml"), &stack().second_browser_);
  ASSERT_TRUE(stack().pump([&] { return relay_.held().size() == 2; }, std::chrono::seconds(10)))
      << "kannel answered " << relay_.held().size() << " of 2";
  relay_.hold_replies = false;
  relay_.release_held_reversed();
  ASSERT_TRUE(stack().pump([&] { return wap_stack::Stack::response(11) && wap_stack::Stack::response(12); },
                           std::chrono::seconds(5)));
  EXPECT_EQ(wap_stack::Stack::response(11)->to, kBrowserId);
  EXPECT_EQ(wap_stack::Stack::response(12)->to, wap_stack::kSecondBrowserId);
  EXPECT_NE(wbxml_to_xml(wap_stack::Stack::response(11)->body).find("Hello from the gateway"), std::string::npos);
  EXPECT_NE(wbxml_to_xml(wap_stack::Stack::response(12)->body).find("pong"), std::string::npos);
  // The first request of the session carried transaction id 1, the second 2.
  std::vector<std::uint8_t> tids;
  // Datagrams addressed to the relay are the stack's requests. The exact list {1, 2} also shows
  // that opening the session sent none and that neither request was repeated.
  for (const wap_stack::Captured& c : relay_.captured())
    if (c.to.address == wap_stack::kRelayAddress && c.bytes.size() > 1) tids.push_back(c.bytes[0]);
  EXPECT_EQ(tids, (std::vector<std::uint8_t>{1, 2}));
}

TEST_F(WapGatewayTest, ABrowserAbortSendsNothingAndTheLateReplyIsDropped) {
  ASSERT_TRUE(stack().open_session());
  relay_.hold_replies = true;
  stack().get(13, gateway().url("hello.wml"));
  ASSERT_TRUE(stack().pump([&] { return relay_.held().size() == 1; }, std::chrono::seconds(10)));
  // A held reply enters the capture only on release, so this counts just what the stack has sent.
  const std::size_t sent = relay_.captured().size();
  stack().abort(13);
  // No pump is needed, as abort() delivers the queued messages before it returns.
  ASSERT_EQ(stack().count(kBrowserId, 0x2918), 1u);
  EXPECT_EQ(answers_with(0x2918).front().reason, 0xEA);
  EXPECT_EQ(relay_.captured().size(), sent) << "nothing went to the gateway";
  relay_.hold_replies = false;
  relay_.release_held_reversed();
  // Waiting for the counter proves that the reply arrived and was discarded; a missing response
  // alone would also be seen before it arrived.
  ASSERT_TRUE(stack().pump([] { return wsp_cl_counts().unmatched == 1; }, std::chrono::seconds(5)));
  EXPECT_EQ(wap_stack::Stack::response(13), nullptr);
}

TEST_F(WapGatewayTest, APushFromTheGatewayReachesThePushApplicationAndNoOtherDoes) {
  stack().register_push_application();
  ASSERT_TRUE(stack().open_session());
  stack().get(14, gateway().url("ping.wml"));  // the link is up once the first datagram went
  ASSERT_TRUE(stack().wait_response(14));
  const std::uint16_t port = wap_stack::Stack::socket_port();
  ASSERT_NE(port, 0);
  EXPECT_EQ(port, WSP_LOCAL_PORT);
  // Push: tid, 0x06, headers length, SI (0xAE), then a small SI document.
  const Bytes si = {0x02, 0x05, 0x6A, 0x00, 0x45, 0xC6, 0x0C, 0x03, 'z', '7', 'k', '4', 0x00, 0x01, 0x03,
                    'n', 'e', 'w', 0x00, 0x01, 0x01};
  Bytes push = {0x21, 0x06, 0x01, 0xAE};
  push.insert(push.end(), si.begin(), si.end());
  port::UdpSocket other;
  std::string err;
  ASSERT_TRUE(other.open("127.0.0.3", 0, &err)) << err;
  ASSERT_TRUE(other.send_to(port::Endpoint{0x7F000001, port}, push, &err)) << err;
  // The condition never holds, so this pumps for the full 300 ms and gives an unwanted push time
  // to show up.
  stack().pump([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_EQ(stack().count(kPushId, 0x2914), 0u) << "a push from another address";

  ASSERT_TRUE(relay_.send_to_stack(port, push));
  ASSERT_TRUE(stack().pump([&] { return stack().count(kPushId, 0x2914) == 1; }, std::chrono::seconds(5)));
  const Answer a = answers_with(0x2914).front();
  EXPECT_EQ(a.to, kPushId);
  EXPECT_EQ(a.headers, (Bytes{0xAE}));
  EXPECT_EQ(a.body, si);
  EXPECT_EQ(a.originator, "127.0.0.2") << "the push names the gateway it came from";
}

TEST_F(WapGatewayTest, ALostGatewayEndsTheRequestsAndARestartedOneAnswers) {
  ASSERT_TRUE(stack().open_session());
  stack().get(20, gateway().url("ping.wml"));
  ASSERT_TRUE(stack().wait_response(20));
  // Three requests on their way when wapbox dies.
  relay_.hold_requests = true;
  stack().get(21, gateway().url("hello.wml"));
  stack().get(22, gateway().url("hello.wml"));
  stack().get(23, gateway().url("hello.wml"));
  // All three must be at the relay before wapbox is killed, or one could still be answered.
  ASSERT_TRUE(stack().pump([&] { return relay_.held_requests() == 3; }, std::chrono::seconds(5)));
  gateway().kill_wapbox();
  relay_.hold_requests = false;
  relay_.release_requests();
  stack().pump([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_EQ(wap_stack::Stack::response(21), nullptr) << "no wapbox, no answer";
  // The circuit-data link stays idle until its inactivity timer runs out; it is stepped here.
  Object_Send(wdp_self(), TIMER_EXPIRED, wdp_timer_id(WDP_TIMER_INACTIVITY), WDP_TIMER_INACTIVITY, 0);
  ASSERT_TRUE(stack().pump([&] { return stack().count(kBrowserId, 0x2918) == 3; }, std::chrono::seconds(5)));
  std::vector<std::uint8_t> order;
  for (const Answer& a : answers_with(0x2918)) {
    order.push_back(a.transaction);
    EXPECT_EQ(a.reason, 0xE1);
  }
  EXPECT_EQ(order, (std::vector<std::uint8_t>{23, 22, 21})) << "newest first, as the list holds them";

  gateway().stop_kannel();
  std::string err;
  ASSERT_TRUE(gateway().start_kannel(&err)) << err;
  // The old session has to leave the server's list before the next one opens, so that the new
  // request can't run on it.
  ASSERT_TRUE(stack().pump([] { return wsp_server()->sessions.first == nullptr; }, std::chrono::seconds(5)))
      << "the session is released";
  // Also the index of the new session's first datagram in the capture.
  const std::size_t before = relay_.captured().size();
  ASSERT_TRUE(stack().open_session());
  stack().get(24, gateway().url("hello.wml"));
  ASSERT_TRUE(stack().wait_response(24)) << gateway().logs();
  EXPECT_EQ(wap_stack::Stack::response(24)->status, 0x20);
  const std::vector<wap_stack::Captured> after = relay_.captured();
  ASSERT_GT(after.size(), before);
  // Requests 20 to 23 were the old session's first four, so a counter carried over would give 5
  // here.
  EXPECT_EQ(after[before].bytes[0], 1) << "a new session starts at transaction id 1";
}

}  // namespace
