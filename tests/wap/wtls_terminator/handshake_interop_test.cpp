// The stack's client handshake against the terminator's server: full handshakes with anonymous
// RSA, resumption by session id, and the server misbehaviours the client must refuse.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/kernel/os_mem.h"
#include "platform/pmm/pmm_fixture.h"
#include "wap/wtls/wtls_cert_store.h"
#include "wap/wtls/wtls_cert_test_support.h"
#include "tests/wap/tshark_dissect.h"
#include "tests/wap/wtls_terminator/terminator_server.h"
#include "wap/crypto/wtls_random.h"
#include "wap/wtls/wtls_handshake.h"
#include "wap/wtls/wtls_record.h"

namespace {

using wtls_terminator::Bytes;
using wtls_terminator::CachedSession;
using wtls_terminator::ServerConnection;
using wtls_terminator::ServerKey;
using wtls_terminator::ServerOptions;

// The two vectors grow together, one entry per sender call, so flights[i] describes the datagram
// in sent[i].
struct Outbox {
  std::vector<Bytes> sent;
  std::vector<bool> flights;
};

// The bytes are copied because the tests read datagrams long after this call has returned. user
// has to be the Outbox that was stored in sender_user.
bool capture(WtlsSecurityContext*, const std::uint8_t* data, std::size_t length, bool flight, void* user) {
  auto* box = static_cast<Outbox*>(user);
  box->sent.emplace_back(data, data + length);
  box->flights.push_back(flight);
  return true;
}

// The static is built on the first call, so exchanges that name no key of their own share one.
const ServerKey& server_key() {
  static ServerKey key;
  return key;
}

// A test gets these values unless it changes a field, and some cases depend on them: a key refresh
// of 4 counts as too high because 3 is offered here. pairs is a flat list of two-byte entries, so
// the default offers 3/3 first and then 1/2.
struct Offers {
  std::uint8_t suite = 5;
  std::uint8_t mode = 2;
  std::uint8_t refresh = 3;
  Bytes pairs = {3, 3, 1, 2};
};

class Client {
 public:
  explicit Client(const Offers& offers = {}) {
    // The random generator is shared by the whole process. Only the first Client resets and seeds
    // it; later clients draw on from where it stands instead of being put back to the same start.
    static bool seeded = false;
    if (!seeded) {
      wtls_random_reset();
      const char seed[] = "handshake test seed";
      // sizeof counts the terminating zero too, so 20 bytes go in for the 19 characters.
      wtls_random_seed(seed, sizeof seed);
      seeded = true;
    }
    ctx = wtls_context_new();
    ctx->sender = capture;
    // The context keeps a pointer to this object's own outbox, and the destructor frees the
    // context, so a Client must not be copied or moved.
    ctx->sender_user = &out;
    // gtest's ASSERT macros return from the function, which a constructor does not allow, so these
    // are EXPECTs: a refused offer is reported and construction goes on.
    EXPECT_TRUE(wtls_offer_key_exchange(ctx, offers.suite, 0, 0, nullptr));
    EXPECT_TRUE(wtls_offer_ciphers(ctx, offers.pairs.size(), offers.pairs.data()));
    EXPECT_TRUE(wtls_offer_sequence_mode(ctx, offers.mode));
    EXPECT_TRUE(wtls_offer_key_refresh(ctx, offers.refresh));
  }
  ~Client() { wtls_context_free(ctx); }

  // Runs the machine on a datagram from the server (none for the first run).
  std::uint8_t run(const Bytes* datagram = nullptr) {
    if (datagram != nullptr) {
      // The record layer is handed a pointer and a length, so the datagram is copied into a member
      // that stays in place while the machine reads it.
      input = *datagram;
      wtls_record_set_input(ctx, input.data(), input.size());
    } else {
      // Clearing the input keeps the machine from seeing the previous datagram again. The opening
      // run and the user's commit both come this way.
      wtls_record_set_input(ctx, nullptr, 0);
    }
    return wtls_handshake_run(ctx);
  }

  WtlsSecurityContext* ctx;
  Outbox out;
  Bytes input;
};

// Client and server talk until the client is connected or something fails; the user commits
// as soon as the hello phase is over.
struct Exchange {
  // The caller owns the cache because resumption needs it to outlast one exchange: a second
  // Exchange on the same map can find the session the first one left there. Declare the map before
  // the exchanges that use it.
  explicit Exchange(std::map<Bytes, CachedSession>& cache, ServerOptions options = {}, Offers offers = {},
                    const ServerKey& key = server_key())
      : client(offers), server(key, cache, std::move(options)) {}

  // Returns the client's last result, which is an alert code when the client refused something. A
  // full handshake takes three rounds: the hello goes to the server and its reply brings the
  // client to step 10, the commit sends the final flight, and the server's answer to that connects
  // the client. The limit of 8 rounds keeps a handshake that makes no progress from looping for
  // ever.
  std::uint8_t complete() {
    std::uint8_t r = client.run();
    std::size_t handled = 0;
    for (int round = 0; round < 8 && (r == WTLS_RESULT_DONE || r == WTLS_RESULT_NO_RECORD) &&
                        client.ctx->handshake_step != WTLS_STEP_CONNECTED;
         ++round) {
      // At step 10 the client waits for the user, not for the server, so it is run without a
      // datagram. What it sends is picked up in the next round.
      if (client.ctx->handshake_step == 10) {
        r = client.run();
        continue;
      }
      // handled counts the datagrams already given to the server. When the client has sent nothing
      // new there is nothing to answer, and going on would index past the end of sent.
      if (handled >= client.out.sent.size()) break;
      Bytes reply = server.handle(client.out.sent[handled++], &received);
      // With no reply the loop ends and r still holds the client's earlier result. DONE or
      // NO_RECORD therefore does not prove a connection, and callers check handshake_step as well.
      if (reply.empty()) break;
      r = client.run(&reply);
    }
    return r;
  }

  Client client;
  ServerConnection server;
  std::vector<Bytes> received;
};

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Returns "" when the stack delivers no data, whatever the reason, since the result code is not
// looked at. The buffer that wtls_app_data_read hands out belongs to the caller and goes back
// through os_mem_free once it is copied.
std::string read_data(Client& c, const Bytes& datagram) {
  c.input = datagram;
  wtls_record_set_input(c.ctx, c.input.data(), c.input.size());
  std::uint8_t* data = nullptr;
  std::size_t n = 0;
  wtls_app_data_read(c.ctx, &data, &n);
  std::string s = data != nullptr ? std::string(data, data + n) : std::string();
  if (data != nullptr) os_mem_free(data);
  return s;
}

TEST(WtlsHandshakeInterop, FullThenAbbreviated) {
  std::map<Bytes, CachedSession> cache;
  Exchange first(cache);
  ASSERT_EQ(first.complete(), WTLS_RESULT_DONE) << first.server.error;
  ASSERT_EQ(first.client.ctx->handshake_step, WTLS_STEP_CONNECTED) << first.server.error;
  EXPECT_EQ(first.server.state, ServerConnection::State::connected) << first.server.error;
  // In order: server hello, server key exchange, server hello done and finished. The key exchange
  // message is there because this suite uses no certificate.
  EXPECT_EQ(first.server.handshake_types_sent, (std::vector<std::uint8_t>{2, 12, 14, 20}));
  // The handshake's working state is dropped once the connection stands; the session stays, and
  // the second half of this test copies it.
  EXPECT_EQ(first.client.ctx->handshake, nullptr);
  // The client hello and the final flight are flights; nothing else went out.
  ASSERT_EQ(first.client.out.sent.size(), 2u);
  EXPECT_TRUE(first.client.out.flights[0]);
  EXPECT_TRUE(first.client.out.flights[1]);

  const Bytes request = text("GET / over the secure session");
  ASSERT_EQ(wtls_app_data_write(first.client.ctx, request.data(), request.size()), WTLS_RESULT_DONE);
  first.server.handle(first.client.out.sent.back(), &first.received);
  ASSERT_EQ(first.received.size(), 1u) << first.server.error;
  EXPECT_EQ(first.received[0], request);
  EXPECT_EQ(read_data(first.client, first.server.protect(text("the deck"))), "the deck");

  // A second connection offering the session's id resumes it.
  Exchange second(cache);
  // The session is replaced before the first run, because the client hello that run sends has to
  // carry the session's id.
  WtlsSession* s = second.client.ctx->session;
  std::memcpy(s, first.client.ctx->session, sizeof *s);
  // The copy brought along the first session's reference count. This object is held by one context
  // only, so the count is set to match; a wrong count would upset the release in the Client
  // destructor.
  s->references = 1;
  ASSERT_EQ(second.complete(), WTLS_RESULT_DONE) << second.server.error;
  ASSERT_EQ(second.client.ctx->handshake_step, WTLS_STEP_CONNECTED);
  EXPECT_TRUE(second.server.resumed);
  // Resumption needs no key exchange, so the server sends just its hello and finished. One reply
  // connects the client, without a stop at step 10.
  EXPECT_EQ(second.server.handshake_types_sent, (std::vector<std::uint8_t>{2, 20}));
  // The client's change cipher spec and finished wait for the first data record.
  ASSERT_EQ(second.client.out.sent.size(), 1u);
  ASSERT_EQ(wtls_app_data_write(second.client.ctx, request.data(), request.size()), WTLS_RESULT_DONE);
  second.server.handle(second.client.out.sent.back(), &second.received);
  // The server's state is checked only now, because the client's finished reached it in the same
  // datagram as the request.
  EXPECT_EQ(second.server.state, ServerConnection::State::connected) << second.server.error;
  ASSERT_EQ(second.received.size(), 1u) << second.server.error;
  EXPECT_EQ(second.received[0], request);
  EXPECT_EQ(read_data(second.client, second.server.protect(text("again"))), "again");
}

// The server asks for a certificate that the client does not have. Both ends are checked, since
// the server must also accept the client's answer for the handshake to finish.
TEST(WtlsHandshakeInterop, CertificateRequestIsAnsweredEmpty) {
  std::map<Bytes, CachedSession> cache;
  ServerOptions options;
  options.certificate_request = true;
  Exchange e(cache, options);
  ASSERT_EQ(e.complete(), WTLS_RESULT_DONE) << e.server.error;
  EXPECT_EQ(e.client.ctx->handshake_step, WTLS_STEP_CONNECTED) << e.server.error;
  EXPECT_EQ(e.server.state, ServerConnection::State::connected) << e.server.error;
}

// Each case starts from the default options and offers, changes one or both through set, and runs
// a complete exchange. A case that ends in DONE must then carry data both ways; any other result
// must leave the client failed, with a fatal alert as its last datagram.
TEST(WtlsHandshakeInterop, ServerChoicesTheClientChecks) {
  struct Case {
    const char* what;
    void (*set)(ServerOptions&, Offers&);
    std::uint8_t result;
    std::uint8_t mode_used;  // when connected
  };
  // The values lie just past a limit: a session id has at most 8 bytes, so 9 is tried, and the
  // offered key refresh is 3, so the server answers 4. For the sequence mode, an offer of 1 may
  // not become 2, while an offer of 0 may.
  const Case cases[] = {
      {"9-byte session id", [](ServerOptions& o, Offers&) { o.session_id_length = 9; }, WTLS_ALERT_ILLEGAL_PARAMETER, 0},
      {"pair not offered", [](ServerOptions& o, Offers&) { o.choose_unoffered_pair = true; },
       WTLS_ALERT_ILLEGAL_PARAMETER, 0},
      {"key refresh above the offer", [](ServerOptions& o, Offers&) { o.key_refresh = 4; },
       WTLS_ALERT_ILLEGAL_PARAMETER, 0},
      {"mode 2 where 1 was offered",
       [](ServerOptions& o, Offers& f) {
         f.mode = 1;
         o.sequence_mode = 2;
       },
       WTLS_ALERT_ILLEGAL_PARAMETER, 0},
      {"mode 0 turned into 2",
       [](ServerOptions& o, Offers& f) {
         f.mode = 0;
         o.sequence_mode = 2;
       },
       WTLS_RESULT_DONE, 2},
      {"implicit numbers", [](ServerOptions&, Offers& f) { f.mode = 1; }, WTLS_RESULT_DONE, 1},
      {"wrong server finished", [](ServerOptions& o, Offers&) { o.wrong_finished = true; }, WTLS_ALERT_DECRYPT_ERROR,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh cache per case means that no session from an earlier case can be resumed.
    std::map<Bytes, CachedSession> cache;
    ServerOptions options;
    Offers offers;
    c.set(options, offers);
    Exchange e(cache, options, offers);
    EXPECT_EQ(e.complete(), c.result);
    if (c.result == WTLS_RESULT_DONE) {
      ASSERT_EQ(e.client.ctx->handshake_step, WTLS_STEP_CONNECTED);
      EXPECT_EQ(e.client.ctx->record_state->write_mode, c.mode_used);
      EXPECT_EQ(e.client.ctx->record_state->read_mode, c.mode_used);
      const Bytes ping = text("ping");
      ASSERT_EQ(wtls_app_data_write(e.client.ctx, ping.data(), ping.size()), WTLS_RESULT_DONE);
      e.server.handle(e.client.out.sent.back(), &e.received);
      ASSERT_EQ(e.received.size(), 1u) << e.server.error;
      EXPECT_EQ(read_data(e.client, e.server.protect(text("pong"))), "pong");
    } else {
      EXPECT_EQ(e.client.ctx->handshake_step, WTLS_STEP_FAILED);
      EXPECT_EQ(e.client.ctx->result_kind, WTLS_KIND_FATAL);
      EXPECT_EQ(e.client.ctx->handshake, nullptr);
      // The fatal alert went out, protected once the client's keys were active.
      ASSERT_FALSE(e.client.out.sent.empty());
      // The server's own record layer reads the alert, so its read state has to match the client's
      // at the moment of failure: still unprotected for a bad server hello, under the negotiated
      // keys for a wrong finished.
      std::vector<wtls_terminator::Record> records;
      std::string error;
      ASSERT_TRUE(e.server.records.read_records(e.client.out.sent.back(), &records, &error)) << error;
      ASSERT_FALSE(records.empty());
      const wtls_terminator::Record& alert = records.back();
      ASSERT_EQ(alert.type, WTLS_CT_ALERT);
      // Six bytes are the level, the description and a four-byte checksum.
      ASSERT_EQ(alert.plain.size(), 6u);
      EXPECT_EQ(alert.plain[0], WTLS_LEVEL_FATAL);
      EXPECT_EQ(alert.plain[1], c.result);
    }
  }
}

// The first exchange fills the cache with a good session. In the second the server resumes it but
// sends a wrong finished, so the client fails at the only server message that proves knowledge of
// the master secret.
TEST(WtlsHandshakeInterop, WrongFinishedOnAResumedSession) {
  std::map<Bytes, CachedSession> cache;
  Exchange first(cache);
  ASSERT_EQ(first.complete(), WTLS_RESULT_DONE);
  ServerOptions options;
  options.wrong_finished = true;
  Exchange second(cache, options);
  std::memcpy(second.client.ctx->session, first.client.ctx->session, sizeof(WtlsSession));
  second.client.ctx->session->references = 1;
  EXPECT_EQ(second.complete(), WTLS_ALERT_DECRYPT_ERROR);
  EXPECT_TRUE(second.server.resumed);
  // The failure spoils the session as well as the connection.
  EXPECT_NE(second.client.ctx->session->not_resumable, 0);
}

TEST(WtlsHandshakeInterop, OffersRefused) {
  WtlsSecurityContext* ctx = wtls_context_new();
  EXPECT_FALSE(wtls_offer_key_exchange(ctx, 3, 0, 0, nullptr));
  EXPECT_FALSE(wtls_offer_key_exchange(ctx, 11, 0, 0, nullptr));
  EXPECT_FALSE(wtls_offer_key_exchange(ctx, 8, 7, 0, nullptr));
  // As pairs these are 4/1 and 1/4: each has one value in the range 0 to 3 and one outside it, so
  // neither half may be skipped in the check.
  const std::uint8_t bad[] = {4, 1, 1, 4};
  EXPECT_FALSE(wtls_offer_ciphers(ctx, sizeof bad, bad));
  EXPECT_FALSE(wtls_offer_sequence_mode(ctx, 3));
  EXPECT_FALSE(wtls_offer_key_refresh(ctx, 16));
  // Nothing to offer: 252.
  EXPECT_EQ(wtls_handshake_run(ctx), WTLS_RESULT_BAD_ARGUMENT);
  wtls_context_free(ctx);
}

// The conversion adds 2,524,608,000 to a signed clock value and stops at the largest 32-bit
// number. 0x698589FF is 1,770,359,295, which lands exactly on 0xFFFFFFFF. For 0x7FFFFFFF the sum
// is 4,672,091,647, which would wrap round to 377,124,351 without the limit.
TEST(WtlsTime, FromThePhoneClock) {
  EXPECT_EQ(wtls_time_from_clock(0), 2524608000u);
  EXPECT_EQ(wtls_time_from_clock(-1), 2524607999u);
  EXPECT_EQ(wtls_time_from_clock(0x698589FE), 0xFFFFFFFEu);
  EXPECT_EQ(wtls_time_from_clock(0x698589FF), 0xFFFFFFFFu);
  EXPECT_EQ(wtls_time_from_clock(0x7FFFFFFF), 0xFFFFFFFFu);
}

}  // namespace

namespace {

// The whole conversation of a full handshake and one request, dissected by tshark as WTLS:
// the handshake messages in order, no alert, then records under the cipher.
TEST(WtlsHandshakeCapture, DissectsAsWtls) {
  // A non-zero exit means that at least one tool is absent, and the test is then skipped, not
  // failed.
  if (std::system("command -v tshark >/dev/null 2>&1 && command -v text2pcap >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "tshark and text2pcap are needed (scripts/install-deps.sh)";
  }
  std::map<Bytes, CachedSession> cache;
  Exchange e(cache);
  std::vector<Bytes> conversation;
  // The exchange is stepped by hand instead of through complete(), because the datagrams of both
  // sides have to be collected in the order they travel. Client and server alternate, which gives
  // six in the end.
  std::uint8_t r = e.client.run();
  ASSERT_EQ(r, WTLS_RESULT_NO_RECORD);
  conversation.push_back(e.client.out.sent[0]);
  Bytes hello_phase = e.server.handle(e.client.out.sent[0], &e.received);
  conversation.push_back(hello_phase);
  ASSERT_EQ(e.client.run(&hello_phase), WTLS_RESULT_DONE);
  ASSERT_EQ(e.client.run(), WTLS_RESULT_DONE);  // the user's commit
  conversation.push_back(e.client.out.sent[1]);
  Bytes finished = e.server.handle(e.client.out.sent[1], &e.received);
  conversation.push_back(finished);
  ASSERT_EQ(e.client.run(&finished), WTLS_RESULT_DONE);
  ASSERT_EQ(e.client.ctx->handshake_step, WTLS_STEP_CONNECTED);
  const Bytes request = text("request");
  ASSERT_EQ(wtls_app_data_write(e.client.ctx, request.data(), request.size()), WTLS_RESULT_DONE);
  conversation.push_back(e.client.out.sent.back());
  conversation.push_back(e.server.protect(text("answer")));

  // mkdtemp writes the final name into its argument, so this must be a writable array and not a
  // string literal.
  char templ[] = "/tmp/wtls_capture_XXXXXX";
  ASSERT_NE(mkdtemp(templ), nullptr);
  std::string dir = templ;
  // The -d option makes tshark decode port 9202 as WTLS. With occurrence=a a field lists its
  // values from the whole datagram, separated by commas, and colons separate the three fields.
  std::string out = tshark_test::dissect(dir, conversation, 9202,
                                         "-d udp.port==9202,wtls -T fields -E occurrence=a -E separator=: "
                                         "-e wtls.handshake.type -e wtls.alert.level -e wtls.rec_type");
  // The directory is removed before the output is checked, so a failed assertion below does not
  // leave it behind.
  std::system(("rm -rf '" + dir + "'").c_str());
  std::vector<std::string> lines;
  std::size_t start = 0;
  // A last line without a newline is still taken, and a closing newline adds no empty line.
  while (start < out.size()) {
    std::size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    lines.push_back(out.substr(start, end - start));
    start = end + 1;
  }
  ASSERT_EQ(lines.size(), 6u) << out;
  // Handshake types per datagram, then the alert level (none), then the record types.
  EXPECT_EQ(lines[0], "1::3") << out;
  EXPECT_EQ(lines[1], "2,12,14::3,3,3") << out;
  // There are two handshake records but one type: the client key exchange (16) is readable, while
  // the finished after the change cipher spec is encrypted and shows no type.
  EXPECT_EQ(lines[2], "16::3,1,3") << out;
  EXPECT_EQ(lines[3], "::1,3") << out;
  EXPECT_EQ(lines[4], "::4") << out;
  EXPECT_EQ(lines[5], "::4") << out;
}

}  // namespace

namespace {

// RSA with the server's certificate chain: the handshake completes whatever the chain's status,
// and the client keeps the statuses for the user's acknowledgement.
class WtlsCertificateHandshake : public pmm_test::PmmFixture {
 protected:
  void SetUp() override {
    PmmFixture::SetUp();
    saved_ = wtls_random_sources();
    // With the clock fixed, the validity periods in the test can be set a few seconds to either
    // side of a known time.
    wtls_random_sources().rtc_time_get = [] { return std::int32_t{0}; };  // WTLS time 2,524,608,000
  }
  void TearDown() override {
    // The sources are global to the process, so the saved ones go back before another test can see
    // the fixed clock.
    wtls_random_sources() = saved_;
    PmmFixture::TearDown();
  }
  WtlsRandomSources saved_{};
};

TEST_F(WtlsCertificateHandshake, ChainStatusesReachTheClient) {
  using wtls_test::Ca;
  const std::uint32_t now = 2524608000u;
  // ca signs the root and the certificates that claim to come from it, server is the key in the
  // gateway certificates, and rogue signs for an issuer that the store does not hold.
  const wtls_test::Key &ca = Ca::get().key("ca"), &server = Ca::get().key("server"), &rogue = Ca::get().key("rogue");
  auto spec = [](const std::string& issuer, const std::string& subject, std::uint32_t from, std::uint32_t to) {
    wtls_test::Spec s;
    s.issuer = wtls_test::text(issuer);
    s.subject = wtls_test::text(subject);
    s.not_before = from;
    s.not_after = to;
    return s;
  };
  const Bytes root = wtls_test::issue(spec("Test CA", "Test CA", now - 1000, now + 1000), ca, ca);
  std::uint8_t fail[2] = {0, 0};
  ASSERT_EQ(wtls_cert_store_request(root.data(), static_cast<std::uint16_t>(root.size()), fail),
            WTLS_CERT_STORE_OK_RESP);
  drain();
  // The terminator gets the private half of the key in the certificates. The client encrypts its
  // secret to the certificate's key, so with another key the server could not finish the
  // handshake.
  ServerKey key(server.pem);
  ASSERT_NE(key.pkey(), nullptr);
  struct Case {
    const char* what;
    Bytes certificate;
    std::uint8_t chain_status, trusted_status;
  };
  // The two statuses differ in the expired case: not_after is one second before the clock, which
  // gives chain status 2, yet the issuer is still found in the store and the trusted status stays
  // 0. An unknown issuer gives 3 for both.
  const Case cases[] = {
      {"trusted", wtls_test::issue(spec("Test CA", "gateway", now - 10, now + 10), server, ca), 0, 0},
      {"unknown issuer", wtls_test::issue(spec("Other CA", "gateway", now - 10, now + 10), server, rogue), 3, 3},
      {"expired", wtls_test::issue(spec("Test CA", "gateway", now - 10, now - 1), server, ca), 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::map<Bytes, CachedSession> cache;
    ServerOptions options;
    options.certificate_chain = wtls_test::chain({c.certificate});
    Offers offers;
    offers.suite = 8;
    Exchange e(cache, options, offers, key);
    // The hello phase ends with the certificate checked; the user would see its status now.
    ASSERT_EQ(e.client.run(), WTLS_RESULT_NO_RECORD);
    Bytes hello_phase = e.server.handle(e.client.out.sent[0], &e.received);
    ASSERT_EQ(e.client.run(&hello_phase), WTLS_RESULT_DONE) << e.server.error;
    ASSERT_EQ(e.client.ctx->handshake_step, 10);
    ASSERT_NE(e.client.ctx->server_certificate, nullptr);
    EXPECT_EQ(e.client.ctx->server_certificate->chain_status, c.chain_status);
    EXPECT_EQ(e.client.ctx->server_certificate->trusted_status, c.trusted_status);
    // This is the commit. It is made for bad statuses too, which shows that the client leaves the
    // decision to the user.
    ASSERT_EQ(e.client.run(), WTLS_RESULT_DONE);
    Bytes finished = e.server.handle(e.client.out.sent[1], &e.received);
    ASSERT_EQ(e.client.run(&finished), WTLS_RESULT_DONE) << e.server.error;
    EXPECT_EQ(e.client.ctx->handshake_step, WTLS_STEP_CONNECTED) << e.server.error;
    // A certificate (11) takes the place of the server key exchange (12) that the default suite
    // brings.
    EXPECT_EQ(e.server.handshake_types_sent, (std::vector<std::uint8_t>{2, 11, 14, 20}));
  }
  // The store outlives this test, so the root is taken out again for the tests that follow.
  wtls_cert_store_clear();
  drain();
}

}  // namespace
