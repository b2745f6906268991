// Decks fetched through Debian's kannel over connection-oriented WSP: the session connects to
// wapbox on 9201, every request runs as a WTP transaction of class 2 that the handset starts,
// and the relay between the stack and the gateway keeps every datagram. wbxml2xml decodes the
// decks, tshark reads the capture and the HTTP server's log tells what reached it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "platform/pmm/pmm_fixture.h"
#include "tests/wap/kannel_gateway.h"
#include "tests/wap/wap_stack.h"
#include "wap/wsp/wsp_hdr_reader.h"
#include "wap/wsp/wsp_pdu.h"

namespace {

using wap_stack::Answer;
using wap_stack::Bytes;
using wap_stack::Captured;

constexpr std::uint16_t kCoPort = 9201;

kannel_test::SuiteGateway g_suite;

std::string run(const std::string& command) {
  FILE* p = popen(command.c_str(), "r");
  if (!p) return "";
  std::string text;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) text.append(buffer, n);
  pclose(p);
  return text;
}

std::string wbxml_to_xml(const Bytes& body) {
  const std::string in = g_suite.dir + "/co_deck.wmlc", out = g_suite.dir + "/co_deck.xml";
  {
    std::ofstream f(in, std::ios::binary);
    f.write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(body.size()));
  }
  std::remove(out.c_str());
  run("timeout 30 wbxml2xml -o '" + out + "' '" + in + "' 2>&1");
  return kannel_test::read_text(out);
}

// A WTP PDU as the test reads it: its type and flags from byte 0, the TID without the
// direction bit.
struct Wtp {
  bool from_stack;
  std::uint8_t type, flags;
  std::uint16_t tid;
  bool responder;
  Bytes bytes;
};
std::vector<Wtp> wtp_pdus(const std::vector<Captured>& c) {
  std::vector<Wtp> out;
  for (const Captured& d : c) {
    if (d.bytes.size() < 3 || d.bytes[0] == 0) continue;  // no concatenation on this bearer
    Wtp w;
    w.from_stack = d.to.port == kCoPort;
    w.type = static_cast<std::uint8_t>((d.bytes[0] >> 3) & 0x0F);
    w.flags = static_cast<std::uint8_t>(d.bytes[0] & 0x07);
    w.tid = static_cast<std::uint16_t>(((d.bytes[1] << 8) | d.bytes[2]) & 0x7FFF);
    w.responder = (d.bytes[1] & 0x80) != 0;
    w.bytes = d.bytes;
    out.push_back(w);
  }
  return out;
}

class WapCoGatewayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { g_suite.open("wap_co_gateway", Z7K4_WAP_DECKS); }
  static void TearDownTestSuite() { g_suite.close(); }
  void SetUp() override {
    if (g_suite.failed()) FAIL() << g_suite.skip;
    if (!g_suite.skip.empty()) GTEST_SKIP() << g_suite.skip;
    ASSERT_EQ(PhoneHeapCreate(), 1);
    heap_free_ = PhoneHeapBytesFree();
    std::string err;
    ASSERT_TRUE(relay_.start(kannel_test::kKannelAddress, kCoPort, &err, kCoPort)) << err;
    stack_ = std::make_unique<wap_stack::Stack>("127.0.0.2", true);
  }
  void TearDown() override {
    if (!stack_) return;
    stack_.reset();
    relay_.stop();
    EXPECT_EQ(PhoneHeapBytesFree(), heap_free_) << "a block, buffer or reference was not released";
    PhoneHeapDestroy();
  }
  wap_stack::Stack& stack() { return *stack_; }
  kannel_test::KannelGateway& gateway() { return *g_suite.gateway; }
  tWSP_COSession* session() {
    auto* s = reinterpret_cast<tWSP_Session*>(wsp_server()->sessions.first);
    return s && s->mode == WSP_MODE_CO ? wsp_co(s) : nullptr;
  }
  // Every WTP PDU that went through the relay until `done`, once the final Acks are out.
  bool settle(const std::function<bool(const std::vector<Wtp>&)>& done) {
    return stack().pump([&] { return done(wtp_pdus(relay_.captured())); }, std::chrono::seconds(10));
  }

  wap_stack::Relay relay_;
  std::unique_ptr<wap_stack::Stack> stack_;
  std::size_t heap_free_ = 0;
};

std::size_t count_type(const std::vector<Wtp>& w, bool from_stack, std::uint8_t type) {
  std::size_t n = 0;
  for (const Wtp& p : w) n += p.from_stack == from_stack && p.type == type;
  return n;
}

TEST_F(WapCoGatewayTest, TheConnectGetsASessionIdAndAGetRunsAsAClass2Transaction) {
  ASSERT_TRUE(stack().open_session()) << gateway().logs();
  ASSERT_NE(session(), nullptr);
  EXPECT_EQ(session()->protocol_state, WSP_CO_CONNECTED);
  const std::uint32_t session_id = session()->session_id;

  stack().get(5, gateway().url("hello.wml"));
  ASSERT_TRUE(stack().wait_response(5)) << gateway().logs();
  const Answer* a = wap_stack::Stack::response(5);
  EXPECT_EQ(a->key, 0x2907);
  EXPECT_EQ(a->status, 0x20) << "200";
  const std::string xml = wbxml_to_xml(a->body);
  EXPECT_NE(xml.find("<card id=\"main\" title=\"Welcome\">"), std::string::npos) << xml;
  EXPECT_NE(xml.find("Hello from the gateway"), std::string::npos) << xml;

  // Both transactions end with the handset's final Ack.
  ASSERT_TRUE(settle([](const std::vector<Wtp>& w) { return count_type(w, true, WTP_PDU_ACK) >= 3; }))
      << "the Tok and two final Acks";
  const std::vector<Wtp> w = wtp_pdus(relay_.captured());
  // Connect: Invoke class 2 with TIDnew; the gateway asks for the TID (Ack with Tve), the
  // handset answers Tok, the ConnectReply comes as the Result, the handset acknowledges it.
  ASSERT_GE(w.size(), 7u);
  EXPECT_TRUE(w[0].from_stack);
  EXPECT_EQ(w[0].type, WTP_PDU_INVOKE);
  EXPECT_FALSE(w[0].responder);
  EXPECT_EQ(w[0].bytes[3] & 0x03, 2) << "class 2";
  EXPECT_NE(w[0].bytes[3] & 0x20, 0) << "TIDnew on the first invoke";
  EXPECT_EQ(w[0].bytes[4], WSP_PDU_CONNECT);
  const std::uint16_t connect_tid = w[0].tid;
  EXPECT_FALSE(w[1].from_stack);
  EXPECT_EQ(w[1].type, WTP_PDU_ACK);
  EXPECT_NE(w[1].flags & 0x04, 0) << "Tve";
  EXPECT_TRUE(w[1].responder);
  EXPECT_EQ(w[1].tid, connect_tid);
  EXPECT_TRUE(w[2].from_stack);
  EXPECT_EQ(w[2].type, WTP_PDU_ACK);
  EXPECT_NE(w[2].flags & 0x04, 0) << "Tok";
  EXPECT_EQ(w[2].tid, connect_tid);
  std::size_t i = 3;
  while (i < w.size() && !(w[i].type == WTP_PDU_RESULT && !w[i].from_stack)) ++i;
  ASSERT_LT(i + 1, w.size());
  EXPECT_EQ(w[i].tid, connect_tid);
  EXPECT_EQ(w[i].bytes[3], WSP_PDU_CONNECT_REPLY);
  std::size_t pos = 4;
  std::uint32_t id = 0;
  ASSERT_TRUE(uintvar_decode(w[i].bytes.data(), w[i].bytes.size(), &pos, &id));
  EXPECT_EQ(id, session_id) << "the session keeps the ConnectReply's id";
  // The Get: a new TID, no second verification, its Reply and the final Ack.
  std::size_t get = i + 1;
  while (get < w.size() && !(w[get].type == WTP_PDU_INVOKE && w[get].from_stack)) ++get;
  ASSERT_LT(get, w.size());
  EXPECT_EQ(w[get].tid, connect_tid + 1);
  EXPECT_EQ(w[get].bytes[3] & 0x20, 0) << "no TIDnew";
  EXPECT_EQ(w[get].bytes[4], WSP_PDU_GET);
  std::size_t reply = get + 1;
  while (reply < w.size() && !(w[reply].type == WTP_PDU_RESULT && !w[reply].from_stack)) ++reply;
  ASSERT_LT(reply, w.size());
  EXPECT_EQ(w[reply].tid, connect_tid + 1);
  EXPECT_EQ(w[reply].bytes[3], WSP_PDU_REPLY);
  bool acked = false;
  for (std::size_t k = reply + 1; k < w.size(); ++k)
    acked = acked || (w[k].from_stack && w[k].type == WTP_PDU_ACK && w[k].tid == connect_tid + 1);
  EXPECT_TRUE(acked) << "the Reply is acknowledged";
  EXPECT_EQ(count_type(w, false, WTP_PDU_ABORT), 0u);
  EXPECT_EQ(count_type(w, true, WTP_PDU_ABORT), 0u);
}

TEST_F(WapCoGatewayTest, APostTooLargeForOnePacketIsSentAsGroupsAndReachesTheServerWhole) {
  ASSERT_TRUE(stack().open_session()) << gateway().logs();
  Bytes body(6000);
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<std::uint8_t>('a' + i % 26);
  stack().post(7, gateway().url("form"), body);
  ASSERT_TRUE(stack().wait_response(7, std::chrono::seconds(20))) << gateway().logs();
  EXPECT_EQ(wap_stack::Stack::response(7)->status, 0x20);
  EXPECT_NE(wbxml_to_xml(wap_stack::Stack::response(7)->body).find("Got 6000 bytes"), std::string::npos);
  std::string hex;
  for (std::uint8_t b : body) {
    char cell[3];
    std::snprintf(cell, sizeof cell, "%02x", b);
    hex += cell;
  }
  bool seen = false;
  for (const std::string& line : gateway().http_requests())
    if (line.rfind("POST /form ", 0) == 0) {
      seen = true;
      EXPECT_EQ(line, "POST /form content-length=6000 body-length=6000 body=" + hex);
    }
  EXPECT_TRUE(seen) << "the HTTP server saw no Post";
  const std::vector<Wtp> w = wtp_pdus(relay_.captured());
  std::size_t segments = 0, group_acks = 0;
  for (const Wtp& p : w) {
    if (p.from_stack && p.type == WTP_PDU_SEG_INVOKE) ++segments;
    // The gateway acknowledges a group by the PSN of its last packet (a PSN TPI).
    if (!p.from_stack && p.type == WTP_PDU_ACK && (p.bytes[0] & 0x80) && p.bytes.size() >= 5 && p.bytes[3] == 0x19) ++group_acks;
  }
  EXPECT_GE(segments, 3u) << "above the 2814 bytes of one packet: segments of 1480";
  EXPECT_GE(group_acks, 1u) << "the gateway acknowledged a group";
}

TEST_F(WapCoGatewayTest, TheCaptureDissectsAsWtpAndWspInTheExpectedOrder) {
  ASSERT_TRUE(stack().open_session()) << gateway().logs();
  stack().get(9, gateway().url("hello.wml"));
  ASSERT_TRUE(stack().wait_response(9)) << gateway().logs();
  ASSERT_TRUE(settle([](const std::vector<Wtp>& w) { return count_type(w, true, WTP_PDU_ACK) >= 3; }));
  const std::string pcap = g_suite.dir + "/co_run.pcap";
  ASSERT_TRUE(wap_stack::write_pcap(pcap, relay_.captured()));
  const std::string env = "HOME='" + g_suite.dir + "' XDG_CONFIG_HOME='" + g_suite.dir + "' ";
  const std::string text = run(env + "timeout 60 tshark -n -r '" + pcap + "' -V 2>&1");
  EXPECT_EQ(text.find("Malformed"), std::string::npos) << text;
  EXPECT_EQ(text.find("Expert Info (Error"), std::string::npos) << text;
  const std::string summary = run(env + "timeout 60 tshark -n -r '" + pcap + "' 2>&1");
  // In capture order: the Connect and its TID check, the ConnectReply and its Ack, the Get,
  // its Reply and the final Ack.
  const std::vector<std::string> expected = {"Connect", "Ack", "Ack", "ConnectReply", "Ack", "Get", "Reply", "Ack"};
  std::size_t at = 0;
  for (const std::string& e : expected) {
    const std::size_t found = summary.find(e, at);
    ASSERT_NE(found, std::string::npos) << "\"" << e << "\" after offset " << at << " in:\n" << summary;
    at = found + e.size();
  }
  EXPECT_NE(text.find("URI: " + gateway().url("hello.wml")), std::string::npos) << text;
  EXPECT_NE(text.find("User-Agent: Z7K4/1.0"), std::string::npos) << "the session's headers went with the Connect";
}

TEST_F(WapCoGatewayTest, TheBrowsersDeInitializationSendsDisconnectWithTheSessionId) {
  ASSERT_TRUE(stack().open_session()) << gateway().logs();
  const std::uint32_t id = session()->session_id;
  WSPDeInitReq r{0, 0};
  stack().send(&stack().browser_, WSPDeInitReq::PACK(WSP_DE_INIT_REQ, &r));
  ASSERT_TRUE(stack().pump([&] { return stack().count(wap_stack::kBrowserId, 0x2932) > 0; }, std::chrono::seconds(10)))
      << "the de-initialization is answered once the handle is released";
  bool disconnect = false;
  for (const Wtp& w : wtp_pdus(relay_.captured())) {
    if (!w.from_stack || w.type != WTP_PDU_INVOKE || w.bytes.size() < 6 || w.bytes[4] != WSP_PDU_DISCONNECT) continue;
    disconnect = true;
    EXPECT_EQ(w.bytes[3] & 0x03, 0) << "class 0";
    std::size_t pos = 5;
    std::uint32_t sent_id = 0;
    ASSERT_TRUE(uintvar_decode(w.bytes.data(), w.bytes.size(), &pos, &sent_id));
    EXPECT_EQ(sent_id, id);
  }
  EXPECT_TRUE(disconnect) << "a Disconnect PDU went to the gateway";
  EXPECT_EQ(wsp_server()->sessions.first, nullptr) << "the session is gone";
}

// The PMM in memory, as the persistent-memory tasks would run it, for the sessions kept in
// group 109 across a restart of the stack.
struct Pmm {
  Pmm() {
    pmm_test::queues() = pmm_test::Queues{};
    flash_reset_for_test();
    dev_flash_init();
    ee_init();
    pmm_task_link_set(&pmm_test::kTestLink);
    pmm_init();
    pmm_compact_startup();
  }
  ~Pmm() {
    drain();
    pmm_task_link_set(nullptr);
  }
  static void drain() {
    for (int round = 0; round < 50; ++round) {
      auto& q = pmm_test::queues();
      const bool any = !q.writer.empty() || !q.compactor.empty();
      while (!q.writer.empty()) {
        OsMessage m = q.writer.front();
        q.writer.pop_front();
        pmm_writer_message(m);
      }
      while (!q.compactor.empty()) {
        os_mem_free(reinterpret_cast<void*>(q.compactor.front()));
        q.compactor.pop_front();
      }
      pmm_compact_requested();
      flash_erase_pending();
      if (!any) return;
    }
  }
  pmm_test::TempDir dir;
};

TEST_F(WapCoGatewayTest, AfterARestartTheSavedSessionIsUsedWithoutAConnect) {
  stack_.reset();
  Pmm pmm;
  heap_free_ = PhoneHeapBytesFree();
  stack_ = std::make_unique<wap_stack::Stack>("127.0.0.2", true);
  ASSERT_TRUE(stack().open_session()) << gateway().logs();
  stack().get(4, gateway().url("hello.wml"));
  ASSERT_TRUE(stack().wait_response(4)) << gateway().logs();
  Pmm::drain();
  std::uint16_t saved = 0;
  pmm_record_count(WSP_GROUP_SESSIONS, &saved);
  ASSERT_EQ(saved, 1u) << "the connected session is kept in group 109";
  const std::uint32_t id = session()->session_id;
  const std::size_t before = relay_.captured().size();

  stack().power_off_on_destruction();
  stack_.reset();
  Pmm::drain();
  stack_ = std::make_unique<wap_stack::Stack>("127.0.0.2", true);
  ASSERT_NE(session(), nullptr) << "restored from group 109";
  EXPECT_EQ(session()->session_id, id);
  ASSERT_TRUE(stack().open_session()) << gateway().logs();
  stack().get(5, gateway().url("hello.wml"));
  ASSERT_TRUE(stack().wait_response(5)) << gateway().logs();
  EXPECT_EQ(wap_stack::Stack::response(5)->status, 0x20);
  std::vector<Captured> after = relay_.captured();
  after.erase(after.begin(), after.begin() + static_cast<std::ptrdiff_t>(before));
  std::size_t connects = 0, gets = 0;
  for (const Wtp& w : wtp_pdus(after))
    if (w.from_stack && w.type == WTP_PDU_INVOKE && w.bytes.size() > 4) {
      connects += w.bytes[4] == WSP_PDU_CONNECT;
      gets += w.bytes[4] == WSP_PDU_GET;
    }
  EXPECT_EQ(connects, 0u) << "no Connect after the restart";
  EXPECT_EQ(gets, 1u);
  stack_.reset();
  Pmm::drain();
  EXPECT_EQ(PhoneHeapBytesFree(), heap_free_);
  stack_ = std::make_unique<wap_stack::Stack>("127.0.0.2", true);
  pmm_group_clear(WSP_GROUP_SESSIONS, nullptr);
  Pmm::drain();
}

}  // namespace
