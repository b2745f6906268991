// Connectionless WSP over WTLS through the terminator and Debian's kannel: the stack's record
// layer and handshake on one side, the fixture deck on the other, and the abbreviated
// handshake on a second connection.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/kernel/os_mem.h"
#include "tests/wap/kannel_gateway.h"
#include "tests/wap/wtls_terminator/terminator.h"
#include "wap/crypto/wtls_random.h"
#include "wap/wtls/wtls_handshake.h"
#include "wap/wtls/wtls_record.h"

namespace {

using wtls_terminator::Bytes;

struct UdpLink {
  port::UdpSocket socket;
  port::Endpoint to{0x7F000001, 9202};
};

// The send callback that new_client() installs; user is the UdpLink stored in sender_user, and the
// result tells the stack whether the datagram was sent.
bool send_udp(WtlsSecurityContext*, const std::uint8_t* data, std::size_t length, bool, void* user) {
  auto* link = static_cast<UdpLink*>(user);
  std::string e;
  return link->socket.send_to(link->to, std::span<const std::uint8_t>(data, length), &e);
}

// Waits up to ms for one datagram and replaces *out with it. On a timeout or a socket error it
// returns false and leaves *out as it was.
bool receive(UdpLink& link, Bytes* out, int ms) {
  std::uint8_t buffer[65536];
  std::size_t n = 0;
  port::Endpoint from;
  bool truncated = false;
  std::string e;
  if (link.socket.receive_from(buffer, std::chrono::milliseconds(ms), &n, &from, &truncated, &e) !=
      port::IoStatus::kOk) {
    return false;
  }
  out->assign(buffer, buffer + n);
  return true;
}

std::string hex_of(const std::string& s) {
  std::string out;
  char cell[4];
  // Reading the characters as unsigned keeps bytes from 0x80 up from being sign-extended, which
  // would print more than two digits and overflow the intent of the four-byte cell.
  for (unsigned char c : s) {
    std::snprintf(cell, sizeof cell, "%02x", c);
    out += cell;
  }
  return out;
}

// Shares one gateway and one terminator among the tests of the suite. Setup cannot skip or fail a
// test by itself here, so it leaves a reason in skip_ and SetUp() acts on it: text starting with
// "FAIL: " fails the test, other text skips it.
class SecureGateway : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    os_heap_init();
    wtls_random_reset();
    const char seed[] = "gateway test";
    // The seed is fixed, and sizeof counts the closing zero, so 13 bytes go in.
    wtls_random_seed(seed, sizeof seed);
    const std::string missing = kannel_test::missing_packages();
    if (!missing.empty()) {
      skip_ = "the gateway tests need" + missing + " (scripts/install-deps.sh installs them)";
      return;
    }
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/z7k4_wtls_gateway_XXXXXX";
    dir_ = mkdtemp(tmpl);
    gateway_ = new kannel_test::KannelGateway(dir_, Z7K4_WAP_DECKS);
    std::string err;
    if (!gateway_->start(&err)) {
      skip_ = "FAIL: " + err + "\n" + gateway_->logs();
      return;
    }
    terminator_ = new wtls_terminator::Terminator(wtls_terminator::ServerOptions{});
    if (!terminator_->start(&err)) skip_ = "FAIL: " + err;
  }
  static void TearDownTestSuite() {
    // The terminator goes first, which joins its thread before the gateway it forwards to is
    // removed. Both pointers may still be null after an early return from setup, and deleting null
    // does nothing.
    delete terminator_;
    delete gateway_;
    if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  void SetUp() override {
    if (skip_.rfind("FAIL: ", 0) == 0) FAIL() << skip_;
    if (!skip_.empty()) GTEST_SKIP() << skip_;
  }

  // Runs the handshake to the end over UDP, committing as soon as the hello phase is over.
  static std::uint8_t connect(WtlsSecurityContext* ctx, UdpLink& link) {
    Bytes input;
    std::uint8_t r = wtls_handshake_run(ctx);
    for (int round = 0; round < 10 && ctx->handshake_step != WTLS_STEP_CONNECTED; ++round) {
      // At this step the client has something to do without new input, so the input is cleared and
      // the handshake runs again at once. Waiting for a datagram here would only run into the
      // timeout.
      if (r == WTLS_RESULT_DONE && ctx->handshake_step == 10) {
        wtls_record_set_input(ctx, nullptr, 0);
        r = wtls_handshake_run(ctx);
        continue;
      }
      if (r != WTLS_RESULT_DONE && r != WTLS_RESULT_NO_RECORD) return r;
      // Each wait is limited to 5 seconds and the loop to ten rounds, so a silent peer ends the
      // test instead of hanging it.
      if (!receive(link, &input, 5000)) return 0;
      wtls_record_set_input(ctx, input.data(), input.size());
      r = wtls_handshake_run(ctx);
    }
    return r;
  }

  // Sends one connectionless WSP Get and returns the raw reply. Failures come back as readable
  // text in the same string, so the caller's checks on the reply fail and can print the cause.
  static std::string get(WtlsSecurityContext* ctx, UdpLink& link, const std::string& uri) {
    // The URI length is a WSP variable-length integer written as a single byte, which holds at
    // most 127, so longer URIs do not fit this form.
    Bytes pdu = {0x11, 0x40, static_cast<std::uint8_t>(uri.size())};
    pdu.insert(pdu.end(), uri.begin(), uri.end());
    pdu.insert(pdu.end(), {0x80, 0x94});  // Accept: application/vnd.wap.wmlc
    if (wtls_app_data_write(ctx, pdu.data(), pdu.size()) != WTLS_RESULT_DONE) return "write failed";
    Bytes answer;
    if (!receive(link, &answer, 10000)) return "no answer in 10 s";
    wtls_record_set_input(ctx, answer.data(), answer.size());
    std::uint8_t* data = nullptr;
    std::size_t n = 0;
    std::uint8_t r = wtls_app_data_read(ctx, &data, &n);
    if (r != WTLS_RESULT_DONE) return "read gave " + std::to_string(r);
    // The payload is copied before its buffer is released on the next line.
    std::string s(data, data + n);
    os_mem_free(data);
    return s;
  }

  static WtlsSecurityContext* new_client(UdpLink& link) {
    WtlsSecurityContext* ctx = wtls_context_new();
    ctx->sender = send_udp;
    ctx->sender_user = &link;
    const std::uint8_t pairs[] = {3, 3, 2, 2};
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a pointer.
    EXPECT_TRUE(wtls_offer_key_exchange(ctx, 5, 0, 0, nullptr));
    EXPECT_TRUE(wtls_offer_ciphers(ctx, sizeof pairs, pairs));
    return ctx;
  }

  static inline std::string skip_, dir_;
  static inline kannel_test::KannelGateway* gateway_ = nullptr;
  static inline wtls_terminator::Terminator* terminator_ = nullptr;
};

TEST_F(SecureGateway, ConnectionlessGetThenAResumedSession) {
  UdpLink link;
  std::string e;
  ASSERT_TRUE(link.socket.open("127.0.0.1", 0, &e)) << e;
  WtlsSecurityContext* first = new_client(link);
  ASSERT_EQ(connect(first, link), WTLS_RESULT_DONE);
  ASSERT_EQ(first->handshake_step, WTLS_STEP_CONNECTED);
  std::string reply = get(first, link, gateway_->url("hello.wml"));
  ASSERT_GE(reply.size(), 2u) << reply;
  EXPECT_EQ(static_cast<std::uint8_t>(reply[1]), 0x04) << "a WSP Reply";
  EXPECT_EQ(static_cast<std::uint8_t>(reply[2]), 0x20) << "200";
  EXPECT_NE(reply.find("Hello from the gateway"), std::string::npos) << hex_of(reply);

  // A second connection from another port offers the session and resumes it.
  UdpLink second_link;
  ASSERT_TRUE(second_link.socket.open("127.0.0.1", 0, &e)) << e;
  WtlsSecurityContext* second = new_client(second_link);
  std::memcpy(second->session, first->session, sizeof(WtlsSession));
  // The copy also brought over the first session's reference count; this object has a single
  // owner, the second context.
  second->session->references = 1;
  ASSERT_EQ(connect(second, second_link), WTLS_RESULT_DONE);
  std::string again = get(second, second_link, gateway_->url("hello.wml"));
  EXPECT_NE(again.find("Hello from the gateway"), std::string::npos) << again;
  // Each list is stored when its connection completes, before any payload is forwarded, so after
  // two answered requests both are present.
  auto handshakes = terminator_->handshakes();
  ASSERT_EQ(handshakes.size(), 2u);
  // A full handshake: server hello, server key exchange, server hello done and finished. The
  // resumed one below goes straight from hello to finished.
  EXPECT_EQ(handshakes[0], (std::vector<std::uint8_t>{2, 12, 14, 20}));
  EXPECT_EQ(handshakes[1], (std::vector<std::uint8_t>{2, 20}));  // no certificate, no key exchange
  wtls_context_free(first);
  wtls_context_free(second);
}

}  // namespace
