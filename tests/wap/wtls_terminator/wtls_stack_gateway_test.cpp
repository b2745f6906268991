// The whole stack over WTLS: WSP, WTP and the WTLS layer object over WDP and the socket bearer,
// through the terminator on 9202 and 9203 to Debian's kannel, with the browser double
// acknowledging the certificate information.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/services/esim_switches.h"
#include "host/services/esim_trace.h"
#include "host/services/phone_heap.h"
#include "platform/pmm/pmm_fixture.h"
#include "tests/wap/kannel_gateway.h"
#include "tests/wap/wap_stack.h"
#include "tests/wap/wtls_terminator/terminator.h"
#include "wap/crypto/wtls_random.h"
#include "wap/wtls/wtls_cert_store.h"
#include "wap/wtls/wtls_cert_test_support.h"

namespace {

using wap_stack::Answer;

// Drives the phone's WAP stack against a live gateway, with a TLS-like terminator in between that
// decrypts WTLS. The suite opens the gateway and one terminator, which the tests share through
// these globals, while each test builds its own stack and heap. A secure Get waits for the
// certificate information, acknowledges it, waits for the session and only then sends the request.
// Tests judge the result by the answers the browser double collected and by the terminator's log
// and handshake list. The certificate test swaps the shared terminator and puts a default one back
// at the end.
kannel_test::SuiteGateway g_suite;
wtls_terminator::Terminator* g_terminator = nullptr;
std::string g_terminator_error;

class WtlsStackGateway : public pmm_test::PmmFixture {
 protected:
  static void SetUpTestSuite() {
    g_suite.open("wtls_stack_gateway", Z7K4_WAP_DECKS);
    // Without a gateway the terminator stays null; SetUp then fails or skips, so no test body
    // reaches the pointer.
    if (!g_suite.skip.empty()) return;
    g_terminator = new wtls_terminator::Terminator(wtls_terminator::ServerOptions{});
    // The prefix keeps the string non-empty even if start gives no reason, because SetUp takes an
    // empty string as success.
    if (!g_terminator->start(&g_terminator_error)) g_terminator_error = "FAIL: " + g_terminator_error;
  }
  static void TearDownTestSuite() {
    delete g_terminator;
    g_terminator = nullptr;
    g_suite.close();
  }
  void SetUp() override {
    PmmFixture::SetUp();
    // Checked before the skip, since a failed gateway also puts its reason in skip and would
    // otherwise pass as a skipped test.
    if (g_suite.failed()) FAIL() << g_suite.skip;
    if (!g_suite.skip.empty()) GTEST_SKIP() << g_suite.skip;
    if (!g_terminator_error.empty()) FAIL() << g_terminator_error;
    ASSERT_EQ(PhoneHeapCreate(), 1);
    saved_ = wtls_random_sources();
    wtls_random_sources().rtc_time_get = [] { return std::int32_t{0}; };
  }
  void TearDown() override {
    // The stack goes first, while the phone heap and the fixture beneath it still exist.
    stack_.reset();
    wtls_random_sources() = saved_;
    PhoneHeapDestroy();
    PmmFixture::TearDown();
  }
  // A Get in a secure session; the certificate information is acknowledged with `ack`.
  const Answer* secure_get(bool connection_oriented, std::uint8_t number) {
    if (std::getenv("Z7K4_TEST_TRACE")) {
      esim_switches().trace_ring = true;
      trace_filter_set({"ALL"});
    }
    stack_ = std::make_unique<wap_stack::Stack>("127.0.0.1", connection_oriented, true);
    wap_stack::Stack& s = *stack_;
    s.init(&s.browser_, 0, s.static_headers());
    if (!s.pump([&] { return s.count(wap_stack::kBrowserId, 0x2930) > 0; }, std::chrono::seconds(30))) return nullptr;
    // Copied by value, so tests can check it after later answers arrive; with several matches the
    // last one wins.
    for (const Answer& a : wap_stack::answers())
      if (a.key == 0x2930) ack_ = a;
    s.user_ack(WTLS_COMMIT_REQ);
    if (!s.pump([&] { return s.count(wap_stack::kBrowserId, 0x2902) > 0; }, std::chrono::seconds(30))) return nullptr;
    s.get(number, g_suite.gateway->url("hello.wml"));
    if (!s.wait_response(number)) return nullptr;
    return wap_stack::Stack::response(number);
  }

  // Failure text: the answer keys in order, such as "answers: 2930 2902", then the terminator's
  // log. It needs a live terminator.
  static std::string seen() {
    std::string out = "answers:";
    char cell[16];
    for (const Answer& a : wap_stack::answers()) {
      std::snprintf(cell, sizeof cell, " %04X", a.key);
      out += cell;
    }
    for (const std::string& l : g_terminator->log()) out += "\n" + l;
    if (std::getenv("Z7K4_TEST_TRACE"))
      for (const std::string& l : trace_ring_snapshot()) out += l;
    return out;
  }
  std::unique_ptr<wap_stack::Stack> stack_;
  Answer ack_{};
  WtlsRandomSources saved_{};
};

TEST_F(WtlsStackGateway, ConnectionlessSecureGetReturnsTheDeck) {
  const Answer* a = secure_get(false, 5);
  ASSERT_NE(a, nullptr) << seen();
  EXPECT_EQ(a->status, 0x20);
  EXPECT_FALSE(a->body.empty());
  EXPECT_EQ(ack_.key, 0x2930) << "the user acknowledged the security information first";
  bool session = false;
  for (const std::string& l : g_terminator->log()) session = session || l.find("session, master") != std::string::npos;
  EXPECT_TRUE(session) << "the terminator completed a handshake";
}

TEST_F(WtlsStackGateway, ConnectionOrientedSecureGetReturnsTheDeck) {
  const Answer* a = secure_get(true, 6);
  ASSERT_NE(a, nullptr) << seen();
  EXPECT_EQ(a->status, 0x20);
  EXPECT_FALSE(a->body.empty());
}

TEST_F(WtlsStackGateway, TheUsersRefusalEndsTheSessionWithoutData) {
  // The terminator is shared with other tests, so only the growth of the list counts, not its
  // size.
  const std::size_t sessions_before = g_terminator->handshakes().size();
  // Built by hand because secure_get always accepts the certificate.
  stack_ = std::make_unique<wap_stack::Stack>("127.0.0.1", false, true);
  wap_stack::Stack& s = *stack_;
  s.init(&s.browser_, 0, s.static_headers());
  ASSERT_TRUE(s.pump([&] { return s.count(wap_stack::kBrowserId, 0x2930) > 0; }, std::chrono::seconds(30))) << seen();
  s.user_ack(51);  // the user refuses the security information
  ASSERT_TRUE(s.pump([&] { return s.count(wap_stack::kBrowserId, 0x2933) > 0; }, std::chrono::seconds(30)))
      << "the session fails: " << seen();
  EXPECT_EQ(g_terminator->handshakes().size(), sessions_before) << "no handshake was finished, so no data went";
}

// The user sees the chain's status in WSPUserAckCons: 1 trusted, 4 unknown issuer, 3 expired;
// the session goes on after the acknowledgement whatever the status.
TEST_F(WtlsStackGateway, CertificateStatusReachesTheUser) {
  using wtls_test::Ca;
  const std::uint32_t now = 2524608000u;
  const wtls_test::Key &ca = Ca::get().key("ca"), &server = Ca::get().key("server"), &rogue = Ca::get().key("rogue");
  auto spec = [](const std::string& issuer, const std::string& subject, std::uint32_t from, std::uint32_t to) {
    wtls_test::Spec s;
    s.issuer = wtls_test::text(issuer);
    s.subject = wtls_test::text(subject);
    s.not_before = from;
    s.not_after = to;
    return s;
  };
  // Self-signed: issuer and subject match and the ca key signs itself. It must be in the phone's
  // store before the cases run, or "trusted" would have no known issuer.
  const wtls_terminator::Bytes root = wtls_test::issue(spec("Test CA", "Test CA", now - 1000, now + 100000), ca, ca);
  std::uint8_t fail[2] = {0, 0};
  ASSERT_EQ(wtls_cert_store_request(root.data(), static_cast<std::uint16_t>(root.size()), fail), WTLS_CERT_STORE_OK_RESP);
  drain();
  struct Case {
    const char* what;
    wtls_terminator::Bytes certificate;
    std::uint8_t status;
  };
  // Only the issuer or the dates vary. The expired certificate ends at 2524607999, one below now;
  // the unknown one names an issuer not stored here and is signed by rogue.
  const Case cases[] = {
      {"trusted", wtls_test::issue(spec("Test CA", "gateway", now - 10, now + 100000), server, ca), 1},
      {"unknown issuer", wtls_test::issue(spec("Other CA", "gateway", now - 10, now + 100000), server, rogue), 4},
      {"expired", wtls_test::issue(spec("Test CA", "gateway", now - 10, now - 1), server, ca), 3},
  };
  std::uint8_t number = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The old terminator goes before its successor starts, as both serve the same ports. The
    // pointer dangles until the assignment below, so nothing in between may use it or return.
    delete g_terminator;
    wtls_terminator::ServerOptions options;
    // Only the gateway's own certificate is sent; the root has to come from the phone's store.
    options.certificate_chain = wtls_test::chain({c.certificate});
    // All three certificates are issued for the server key, so one private key fits each case.
    options.key_pem = server.pem;
    g_terminator = new wtls_terminator::Terminator(options);
    std::string err;
    ASSERT_TRUE(g_terminator->start(&err)) << err;
    // The cases use numbers 20, 21 and 22, so each looks up its own response.
    const Answer* a = secure_get(false, number++);
    ASSERT_NE(a, nullptr) << seen();
    EXPECT_EQ(a->status, 0x20);
    EXPECT_EQ(ack_.status, c.status);
    // Assigning a new stack in secure_get would build it before destroying the old one; the reset
    // keeps two from coexisting and ends this one before its terminator is deleted.
    stack_.reset();
  }
  // Later tests expect the default terminator, and TearDownTestSuite deletes whichever one is left
  // here.
  delete g_terminator;
  g_terminator = new wtls_terminator::Terminator(wtls_terminator::ServerOptions{});
  std::string err;
  ASSERT_TRUE(g_terminator->start(&err)) << err;
}

}  // namespace
