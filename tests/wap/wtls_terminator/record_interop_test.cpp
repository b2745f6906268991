// The stack's record layer against the terminator's own: every suite and sequence-number mode
// both ways, key refresh, the replay window, alerts and their checksums, kept-back records, and
// mutated records that must be dropped while the connection goes on.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/kernel/os_mem.h"
#include "tests/wap/wtls_terminator/terminator_record.h"
#include "wap/wtls/wtls_handshake.h"
#include "wap/wtls/wtls_record.h"
#include "wap/wtls/wtls_session.h"

namespace {

using wtls_terminator::Bytes;
using wtls_terminator::Record;
using wtls_terminator::RecordLayer;

// The stack's contexts and data buffers need the phone heap, which gtest sets up here once, before
// the first test runs.
class PhoneHeapEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { os_heap_init(); }
};
// The variable exists so that the registration runs during static initialisation. gtest takes
// ownership of the environment, so nothing here deletes it.
[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new PhoneHeapEnvironment);

// XORs the record, header included, into four columns: byte i goes to column i % 4. The record 01
// 02 03 04 05 gives 04 02 03 04, since its first and fifth bytes share a column.
Bytes checksum(const Bytes& record) {
  Bytes c(4, 0);
  for (std::size_t i = 0; i < record.size(); ++i) c[i % 4] ^= record[i];
  return c;
}

// The entries of both vectors match by index. The tests note the size of sent before a call to
// find the datagram that the call produced.
struct Link {
  std::vector<Bytes> sent;  // datagrams the stack sent
  std::vector<bool> flights;
};

bool capture(WtlsSecurityContext*, const std::uint8_t* data, std::size_t length, bool flight, void* user) {
  auto* link = static_cast<Link*>(user);
  link->sent.emplace_back(data, data + length);
  link->flights.push_back(flight);
  return true;
}

// A stack context and a terminator that agree on a suite, as after a handshake.
class Pair {
 public:
  // Puts the same suite, master secret and randoms on both sides. Nothing is protected yet: the
  // sequence mode and key refresh wait in the handshake state until the change cipher specs put
  // them to use. Tests that need plain records leave out activate().
  Pair(std::uint8_t bulk, std::uint8_t mac, std::uint8_t mode, std::uint8_t refresh) {
    // The seed comes from the parameters, so a failing combination repeats with the same secrets.
    // Bulk 3, MAC 3, mode 2 and refresh 4 give 300 + 30 + 2 + 4000 = 4332.
    std::mt19937 rng(bulk * 100 + mac * 10 + mode + refresh * 1000);
    Bytes master(20), client_random(16), server_random(16);
    for (auto* b : {&master, &client_random, &server_random})
      for (auto& v : *b) v = static_cast<std::uint8_t>(rng());
    ctx = wtls_context_new();
    ctx->sender = capture;
    ctx->sender_user = &link;
    ctx->session->bulk_cipher = bulk;
    ctx->session->mac_algorithm = mac;
    std::memcpy(ctx->session->master_secret, master.data(), 20);
    std::memcpy(ctx->record_state->client_random, client_random.data(), 16);
    std::memcpy(ctx->record_state->server_random, server_random.data(), 16);
    ctx->handshake = wtls_handshake_new();
    ctx->handshake->sequence_mode = mode;
    ctx->handshake->key_refresh = refresh;
    term.bulk = bulk;
    term.mac_algorithm = mac;
    term.key_refresh = refresh;
    term.master_secret = master;
    term.client_random = client_random;
    term.server_random = server_random;
    this->mode = mode;
  }
  ~Pair() { wtls_context_free(ctx); }

  // Both change cipher specs; the stack's goes out in front of its first data record.
  void activate() {
    ASSERT_EQ(wtls_change_cipher_spec_send(ctx), WTLS_RESULT_DONE);
    Bytes ccs;
    // The terminator writes its change cipher spec before it activates its keys. In the other
    // order the record would be encrypted under the very keys that it announces.
    term.write_record(ccs, WTLS_CT_CHANGE_CIPHER_SPEC, {1});
    term.activate_write(mode);
    term.activate_read(mode);
    deliver(ccs);
    ASSERT_EQ(wtls_change_cipher_spec_receive(ctx), WTLS_RESULT_DONE);
    // No handshake has run, so the step is set by hand; without it wtls_app_data_write would
    // answer no_connection.
    ctx->handshake_step = WTLS_STEP_CONNECTED;
  }

  // This only places the datagram; it is processed by the next read call. The copy in input has to
  // stay unchanged until then, because the stack is given a pointer to it.
  void deliver(const Bytes& datagram) {
    input = datagram;
    wtls_record_set_input(ctx, input.data(), input.size());
  }

  // Reads one data record from the stack; "" when none.
  std::string stack_read(std::uint8_t* result = nullptr) {
    std::uint8_t* data = nullptr;
    std::size_t n = 0;
    std::uint8_t r = wtls_app_data_read(ctx, &data, &n);
    if (result != nullptr) *result = r;
    std::string s = data != nullptr ? std::string(data, data + n) : std::string();
    if (data != nullptr) os_mem_free(data);
    return s;
  }

  // The records of the stack's last datagram as the terminator reads them.
  std::vector<Record> terminator_read(std::size_t index) {
    std::vector<Record> out;
    std::string error;
    EXPECT_TRUE(term.read_records(link.sent.at(index), &out, &error)) << error;
    return out;
  }

  WtlsSecurityContext* ctx;
  RecordLayer term;
  Link link;
  Bytes input;
  std::uint8_t mode;
};

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }
std::string str(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Runs 4 bulk ciphers, 4 MACs and 3 modes, 48 pairs in total, with six payload lengths each. The
// key refresh of 1 changes keys every second record, so each pair also passes several key changes.
TEST(WtlsRecordInterop, EverySuiteAndModeBothWays) {
  for (std::uint8_t bulk = 0; bulk <= 3; ++bulk) {
    for (std::uint8_t mac = 0; mac <= 3; ++mac) {
      for (std::uint8_t mode = 0; mode <= 2; ++mode) {
        SCOPED_TRACE(testing::Message() << "bulk " << int(bulk) << " mac " << int(mac) << " mode " << int(mode));
        Pair p(bulk, mac, mode, 1);
        p.activate();
        // The short lengths lie around the 8-byte cipher block, where padding errors would show,
        // and 300 and 1500 need both bytes of the length field.
        for (std::size_t length : {1u, 7u, 8u, 15u, 300u, 1500u}) {
          std::string payload(length, static_cast<char>('a' + length % 26));
          // The rest of the payload is one repeated letter, so a marked first byte reveals data
          // that was shifted or lost its start.
          payload[0] = 'X';
          std::size_t before = p.link.sent.size();
          ASSERT_EQ(wtls_app_data_write(p.ctx, reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()),
                    WTLS_RESULT_DONE);
          ASSERT_EQ(p.link.sent.size(), before + 1);
          std::vector<Record> records = p.terminator_read(before);
          // The first datagram also carries the change cipher spec in front, so the data record is
          // the last one and not necessarily the only one.
          ASSERT_FALSE(records.empty());
          const Record& last = records.back();
          EXPECT_EQ(last.type, WTLS_CT_APP_DATA);
          // This holds for bulk 0 with MAC 0 as well: after the change cipher spec a record is
          // marked as protected even if the suite leaves its bytes unchanged.
          EXPECT_TRUE(last.protected_body);
          EXPECT_EQ(last.has_sequence, mode == 2);
          EXPECT_EQ(str(last.plain), payload);

          Bytes answer;
          p.term.write_record(answer, WTLS_CT_APP_DATA, text("re:" + payload));
          p.deliver(answer);
          EXPECT_EQ(p.stack_read(), "re:" + payload);
        }
      }
    }
  }
}

// A key refresh of n means new keys every 2^n records, here 2^3 = 8. The 25 records carry the
// numbers 0 to 24 and so cross three boundaries.
TEST(WtlsRecordInterop, KeyRefreshChangesKeysEveryEighthRecord) {
  Pair p(3, 3, 2, 3);
  p.activate();
  // The count is taken after activate(), so the first keys do not enter the difference.
  int derivations_after_start = p.term.read_derivations;
  for (int i = 0; i < 25; ++i) {
    std::uint8_t b = static_cast<std::uint8_t>(i);
    ASSERT_EQ(wtls_app_data_write(p.ctx, &b, 1), WTLS_RESULT_DONE);
    std::vector<Record> records = p.terminator_read(p.link.sent.size() - 1);
    ASSERT_EQ(records.back().plain, Bytes{b}) << "record " << i;
    EXPECT_EQ(records.back().sequence, i);
  }
  // Sequence numbers 8, 16 and 24 each brought new keys, and nothing else did.
  EXPECT_EQ(p.term.read_derivations - derivations_after_start, 3);
  // The other direction has no counter, but a stack that missed a change would fail the MAC and
  // return "". Record 0 holds a zero byte, and the one-character string expected for it still
  // differs from "".
  for (int i = 0; i < 25; ++i) {
    Bytes d;
    p.term.write_record(d, WTLS_CT_APP_DATA, {static_cast<std::uint8_t>(i)});
    p.deliver(d);
    ASSERT_EQ(p.stack_read(), std::string(1, static_cast<char>(i))) << "record " << i;
  }
}

TEST(WtlsRecordInterop, ExplicitNumbersOutOfOrderAndReplayed) {
  Pair p(3, 3, 2, 4);
  p.activate();
  // Setting the terminator's write sequence lets a test skip or repeat numbers. The numbers stay
  // below 16, where refresh 4 would change the keys, so a refusal here comes from the replay
  // window and not from a wrong key.
  auto send_numbered = [&](std::uint16_t number, const std::string& payload) {
    Bytes d;
    p.term.write.sequence = number;
    p.term.write_record(d, WTLS_CT_APP_DATA, text(payload));
    p.deliver(d);
    return p.stack_read();
  };
  for (std::uint16_t n = 0; n <= 4; ++n) ASSERT_EQ(send_numbered(n, "r"), "r");
  EXPECT_EQ(send_numbered(5, "five"), "five");
  // 7 is accepted ahead of 6, and 6 is still taken afterwards because the window remembers the
  // gap. The second 6 and the 3 have both been accepted before, so they yield nothing.
  EXPECT_EQ(send_numbered(7, "seven"), "seven");
  EXPECT_EQ(send_numbered(6, "six"), "six");
  EXPECT_EQ(send_numbered(6, "six again"), "");
  EXPECT_EQ(send_numbered(3, "old"), "");
  EXPECT_EQ(send_numbered(8, "eight"), "eight");
  EXPECT_TRUE(p.link.sent.empty() || p.link.sent.size() == 1);  // replays are dropped silently
}

// The expected values describe a window of 16 numbers whose lowest is next_expected. A number
// beyond its top moves the window just far enough to hold it: 20 gives 20 - 15 = 5, and 40 gives
// 25. Numbers below the window count as old even if they never arrived, as 4 does after the jump
// to 20.
TEST(WtlsReplayWindow, JumpsAndMarks) {
  struct Case {
    const char* what;
    std::vector<std::uint16_t> accepted;
    std::uint16_t probe;
    bool fresh;
    std::uint16_t next_expected;
  };
  const Case cases[] = {
      {"in order", {0, 1, 2}, 3, true, 3},
      {"gap filled", {0, 2, 1}, 2, false, 3},
      {"40 when 3 expected", {0, 1, 2, 40}, 40, false, 25},
      {"near jump keeps the window", {0, 1, 2, 20}, 20, false, 5},
      {"old after near jump", {0, 1, 2, 20}, 4, false, 5},
      {"inside window after near jump", {0, 1, 2, 20}, 19, true, 5},
  };
  for (const Case& c : cases) {
    // A zeroed record state is a valid start: no number is marked and 0 is expected.
    WtlsRecordState rs{};
    for (std::uint16_t s : c.accepted) {
      // wtls_replay_fresh asks and wtls_replay_accept marks, so the question has to come first;
      // afterwards the number would count as a replay.
      ASSERT_TRUE(wtls_replay_fresh(&rs, s)) << c.what << " " << s;
      wtls_replay_accept(&rs, s);
    }
    EXPECT_EQ(rs.next_expected, c.next_expected) << c.what;
    EXPECT_EQ(wtls_replay_fresh(&rs, c.probe), c.fresh) << c.what;
  }
}

// A datagram of two records; the first is mutated. What the stack sends back and whether the
// second record still arrives.
TEST(WtlsRecordInterop, MutatedRecordsAreDroppedAndTheConnectionGoesOn) {
  struct Case {
    const char* what;
    void (*mutate)(Bytes& first);
    int alert;  // the warning alert the stack sends, -1 none
    bool second_arrives;
  };
  // The mutations rely on this layout: byte 0 holds the type and flags, bytes 1 and 2 the sequence
  // number, bytes 3 and 4 the body length with the high byte first, and the body starts at byte 5.
  // A changed header bit ends in bad_record_mac too, so the MAC covers the header.
  const Case cases[] = {
      {"flipped bit in the body", [](Bytes& r) { r[6] ^= 0x10; }, WTLS_ALERT_BAD_RECORD_MAC, true},
      {"flipped bit in the header", [](Bytes& r) { r[0] ^= 0x01; }, WTLS_ALERT_BAD_RECORD_MAC, true},
      {"body cut to a partial block",
       [](Bytes& r) {
         // The 13 characters, a 20-byte MAC and the padding make a body of 40 bytes. Cutting 3
         // leaves 37, which is no multiple of 8. The length field is set to match, so the record
         // itself is well formed and only the block check can fail.
         r.resize(r.size() > 8 ? r.size() - 3 : r.size());
         r[3] = 0;
         r[4] = static_cast<std::uint8_t>(r.size() - 5);
       },
       WTLS_ALERT_DECRYPTION_FAILED, false},
      {"body of one block under a 20-byte MAC",
       [](Bytes& r) {
         // Eight bytes are a whole block and can be decrypted, but they cannot hold the MAC, so
         // the size must be checked before the MAC's position is worked out.
         r.resize(5 + 8);
         r[3] = 0;
         r[4] = 8;
       },
       WTLS_ALERT_DECRYPTION_FAILED, false},
      {"length beyond the datagram's end", [](Bytes& r) { r[3] = 0x01; }, -1, false},
      {"length above the limit",
       [](Bytes& r) {
         r[3] = 0x1F;
         r[4] = 0x91;  // 8081
       },
       WTLS_ALERT_RECORD_OVERFLOW, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pair p(3, 3, 2, 4);
    p.activate();
    Bytes first, second;
    p.term.write_record(first, WTLS_CT_APP_DATA, text("first record!"));
    p.term.write_record(second, WTLS_CT_APP_DATA, text("second"));
    // Both records are written before the first is changed, so the second keeps its genuine number
    // and MAC.
    c.mutate(first);
    Bytes datagram = first;
    datagram.insert(datagram.end(), second.begin(), second.end());
    p.deliver(datagram);
    std::size_t before = p.link.sent.size();
    std::uint8_t r = 0;
    std::string got = p.stack_read(&r);
    // After a failed MAC the reader goes on to the next record. In the other cases the rest of the
    // datagram is given up, and the good second record is lost with it.
    if (c.second_arrives) {
      EXPECT_EQ(got, "second");
    } else {
      EXPECT_EQ(got, "");
    }
    if (c.alert >= 0) {
      ASSERT_EQ(p.link.sent.size(), before + 1);
      // The stack's change cipher spec, still unsent, travels in front of the alert.
      std::vector<Record> records = p.terminator_read(before);
      ASSERT_EQ(records.size(), 2u);
      EXPECT_EQ(records[0].type, WTLS_CT_CHANGE_CIPHER_SPEC);
      EXPECT_EQ(records[1].type, WTLS_CT_ALERT);
      // Among these alerts only record_overflow goes out protected. The two about failed
      // decryption or MAC are sent in the clear, where a peer with different keys can still read
      // them.
      EXPECT_EQ(records[1].protected_body, c.alert == WTLS_ALERT_RECORD_OVERFLOW);
      ASSERT_EQ(records[1].plain.size(), 6u);
      EXPECT_EQ(records[1].plain[0], WTLS_LEVEL_WARNING);
      EXPECT_EQ(records[1].plain[1], c.alert);
    }
    // The session goes on: a good record is read next.
    Bytes again;
    // The numbers 0 and 1 are used up, so 30 is new to the replay window. It also lies past the
    // key change at 16, so the stack has to derive new keys for it.
    p.term.write.sequence = 30;
    p.term.write_record(again, WTLS_CT_APP_DATA, text("still here"));
    p.deliver(again);
    EXPECT_EQ(p.stack_read(), "still here");
    EXPECT_EQ(p.ctx->handshake_step, WTLS_STEP_CONNECTED);
  }
}

// An alert in the clear could come from anyone, so it must quote the checksum of a record that the
// stack has sent.
TEST(WtlsRecordInterop, UnprotectedAlertsAreBelievedOnlyWithAMatchingChecksum) {
  struct Case {
    const char* what;
    std::uint8_t level;
    bool matching;
    std::uint8_t step, kind;
    bool not_resumable;
  };
  // Fatal and critical both end the connection, but only fatal also bars the session from
  // resumption.
  const Case cases[] = {
      {"fatal, matching", WTLS_LEVEL_FATAL, true, WTLS_STEP_FAILED, WTLS_KIND_FATAL, true},
      {"critical, matching", WTLS_LEVEL_CRITICAL, true, WTLS_STEP_FAILED, WTLS_KIND_CRITICAL, false},
      {"fatal, no match", WTLS_LEVEL_FATAL, false, WTLS_STEP_CONNECTED, WTLS_KIND_NONE, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Unprotected data records, so the stack's write sequence counts and the checksums are kept.
    Pair p(0, 0, 2, 4);
    p.ctx->handshake_step = WTLS_STEP_CONNECTED;
    ASSERT_TRUE(wtls_message_buffer_reserve(p.ctx, 16));
    for (int i = 0; i < 3; ++i) {
      // The payload is put back before each write, so no record depends on what the previous write
      // left in the buffer.
      std::memcpy(p.ctx->message_buffer, "hello", 5);
      ASSERT_EQ(wtls_record_write(p.ctx, WTLS_CT_HANDSHAKE, 5, WTLS_WRITE_ORDINARY, true), WTLS_RESULT_DONE);
    }
    // The checksum belongs to the second of three records, so the stack has to remember more than
    // the one it sent last.
    Bytes sum = checksum(p.link.sent[1]);
    if (!c.matching) sum[0] ^= 0xFF;
    Bytes alert;
    Bytes body = {c.level, 40};
    body.insert(body.end(), sum.begin(), sum.end());
    p.term.write_record(alert, WTLS_CT_ALERT, body);
    p.deliver(alert);
    std::size_t n = 0;
    std::uint8_t r = wtls_record_read(p.ctx, WTLS_CT_HANDSHAKE, &n);
    // The caller asks for a handshake record, and a believed alert ends that read with its own
    // description as the result. One that is not believed looks as if nothing had come.
    EXPECT_EQ(r, c.matching ? 40 : WTLS_RESULT_NO_RECORD);
    EXPECT_EQ(p.ctx->handshake_step, c.step);
    EXPECT_EQ(p.ctx->result_kind, c.kind);
    EXPECT_EQ(p.ctx->session->not_resumable != 0, c.not_resumable);
    // The description is stored even for the alert that was not believed, so this field alone does
    // not show that the connection failed.
    EXPECT_EQ(p.ctx->alert, 40);
  }
}

TEST(WtlsRecordInterop, NoConnectionAlertNumberedFFFFPassesTheReplayCheck) {
  Pair p(0, 0, 2, 4);
  WtlsRecordState* rs = p.ctx->record_state;
  // The window is moved to the top of the number range and its last number marked, so an ordinary
  // record would now be refused whatever its number.
  rs->next_expected = 0xFFFF;
  wtls_replay_accept(rs, 0xFFFF);  // every number is now old
  // No length flag is set, so the body is what remains of the datagram after the three header
  // bytes: six bytes, with the description at index 4.
  Bytes alert = {WTLS_HDR_SEQUENCE | WTLS_CT_ALERT, 0xFF, 0xFF, WTLS_LEVEL_WARNING, WTLS_ALERT_NO_CONNECTION, 0, 0, 0, 0};
  p.deliver(alert);
  std::size_t n = 0;
  EXPECT_EQ(wtls_record_read(p.ctx, WTLS_CT_ALERT, &n), WTLS_RESULT_DONE);
  EXPECT_EQ(n, 6u);
  Bytes other = alert;
  // The number is the same but the description differs, and the record is dropped. The exception
  // therefore depends on no_connection as well as on 0xFFFF.
  other[4] = WTLS_ALERT_UNEXPECTED_MESSAGE;
  p.deliver(other);
  EXPECT_EQ(wtls_record_read(p.ctx, WTLS_CT_ALERT, &n), WTLS_RESULT_NO_RECORD);
}

// Follows the end of an abbreviated handshake, where the server's change cipher spec comes first.
// The client's last records are held back, sent in front of each data record, and dropped once a
// record from the server shows that they arrived.
TEST(WtlsRecordInterop, KeptBackRecordsPrecedeDatagramsUntilTheServerAnswers) {
  Pair p(3, 3, 2, 4);
  Bytes ccs;
  p.term.write_record(ccs, WTLS_CT_CHANGE_CIPHER_SPEC, {1});
  p.term.activate_write(2);
  p.term.activate_read(2);
  p.deliver(ccs);
  ASSERT_EQ(wtls_change_cipher_spec_receive(p.ctx), WTLS_RESULT_DONE);
  // The client's change cipher spec and finished are kept back.
  ASSERT_EQ(wtls_change_cipher_spec_send(p.ctx), WTLS_RESULT_DONE);
  ASSERT_TRUE(wtls_message_buffer_reserve(p.ctx, 15));
  // A finished message: type 20, a three-byte length of 12 and then 12 bytes of contents, 15 in
  // total.
  Bytes finished = {20, 0, 12, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  std::memcpy(p.ctx->message_buffer, finished.data(), finished.size());
  ASSERT_EQ(wtls_record_write(p.ctx, WTLS_CT_HANDSHAKE, finished.size(), WTLS_WRITE_KEEP_BACK, false),
            WTLS_RESULT_DONE);
  EXPECT_TRUE(p.link.sent.empty());
  p.ctx->handshake_step = WTLS_STEP_CONNECTED;

  const std::uint8_t a = 'a', b = 'b', c = 'c';
  ASSERT_EQ(wtls_app_data_write(p.ctx, &a, 1), WTLS_RESULT_DONE);
  ASSERT_EQ(wtls_app_data_write(p.ctx, &b, 1), WTLS_RESULT_DONE);
  // The first two datagrams begin with the same kept-back records; the terminator reads the
  // first whole (a retransmission of the same numbers would be its replay to drop).
  std::vector<Record> first = p.terminator_read(0);
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[0].type, WTLS_CT_CHANGE_CIPHER_SPEC);
  EXPECT_EQ(first[1].plain, finished);
  EXPECT_EQ(str(first[2].plain), "a");
  // The data record takes 1 byte of type and flags, 2 of sequence number, 2 of length and a
  // 24-byte body: one data byte and a 20-byte MAC, padded to a multiple of 8. What is left in
  // front are the kept-back records.
  std::size_t kept = p.link.sent[0].size() - 1 - 2 - 2 - 24;  // less the data record
  // Both payloads are one byte long, so equal sizes mean that the same records stand in front.
  ASSERT_EQ(p.link.sent[1].size(), p.link.sent[0].size());
  EXPECT_EQ(Bytes(p.link.sent[0].begin(), p.link.sent[0].begin() + static_cast<long>(kept)),
            Bytes(p.link.sent[1].begin(), p.link.sent[1].begin() + static_cast<long>(kept)));

  Bytes answer;
  p.term.write_record(answer, WTLS_CT_APP_DATA, text("ok"));
  p.deliver(answer);
  EXPECT_EQ(p.stack_read(), "ok");
  ASSERT_EQ(wtls_app_data_write(p.ctx, &c, 1), WTLS_RESULT_DONE);
  std::vector<Record> last;
  std::string error;
  RecordLayer& t = p.term;
  // The terminator never read the second datagram, so it meets a gap in the numbers. Explicit
  // sequence numbers let it read this record all the same.
  ASSERT_TRUE(t.read_records(p.link.sent[2], &last, &error)) << error;
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(str(last[0].plain), "c");
}

TEST(WtlsRecordInterop, HandshakeRecordsDuringDataTransfer) {
  Pair p(3, 3, 2, 4);
  p.activate();
  Bytes hello_request;
  // Type 0 with a zero length is a hello request. The stack reports it through the result code and
  // leaves the choice to the caller.
  p.term.write_record(hello_request, WTLS_CT_HANDSHAKE, {0, 0, 0});
  p.deliver(hello_request);
  std::uint8_t r = 0;
  p.stack_read(&r);
  EXPECT_EQ(r, WTLS_RESULT_HELLO_REQUEST);
}

TEST(WtlsRecordInterop, ChangeCipherSpecOfTwoBytesIsIllegal) {
  Pair p(3, 3, 2, 4);
  Bytes ccs;
  p.term.write_record(ccs, WTLS_CT_CHANGE_CIPHER_SPEC, {1, 1});
  p.deliver(ccs);
  EXPECT_EQ(wtls_change_cipher_spec_receive(p.ctx), WTLS_ALERT_ILLEGAL_PARAMETER);
  // The read side must stay unprotected: a refused change cipher spec may not switch keys. The
  // critical alert below can be read by the terminator for the same reason, as neither side has
  // activated any.
  EXPECT_EQ(p.ctx->read_spec_null, 1);
  EXPECT_EQ(p.ctx->result_kind, WTLS_KIND_CRITICAL);
  ASSERT_EQ(p.link.sent.size(), 1u);
  std::vector<Record> records = p.terminator_read(0);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].plain[0], WTLS_LEVEL_CRITICAL);
  EXPECT_EQ(records[0].plain[1], WTLS_ALERT_ILLEGAL_PARAMETER);
}

TEST(WtlsRecordInterop, DataWritesRefusedByLengthAndState) {
  Pair p(3, 3, 2, 4);
  std::vector<std::uint8_t> big(WTLS_RECORD_MAX_BYTES + 1, 1);
  // The length of 5 would be fine, so this refusal is due to the state alone.
  EXPECT_EQ(wtls_app_data_write(p.ctx, big.data(), 5), WTLS_ALERT_NO_CONNECTION);
  p.activate();
  EXPECT_EQ(wtls_app_data_write(p.ctx, big.data(), 0), WTLS_RESULT_BAD_ARGUMENT);
  EXPECT_EQ(wtls_app_data_write(p.ctx, big.data(), big.size()), WTLS_RESULT_BAD_ARGUMENT);
  // The largest record that fits leaves no room for its protection: refused with internal_error.
  std::uint8_t r = wtls_app_data_write(p.ctx, big.data(), WTLS_RECORD_MAX_BYTES);
  EXPECT_EQ(r, WTLS_ALERT_INTERNAL_ERROR);
  EXPECT_EQ(p.ctx->result_kind, WTLS_KIND_CRITICAL);
  Bytes ok(8000, 7);
  // The internal error has ended the first connection, so the size that fits is tried on a new
  // pair.
  Pair q(3, 3, 2, 4);
  q.activate();
  ASSERT_EQ(wtls_app_data_write(q.ctx, ok.data(), ok.size()), WTLS_RESULT_DONE);
  EXPECT_EQ(q.terminator_read(q.link.sent.size() - 1).back().plain, ok);
}

TEST(WtlsSavedState, AfterARestartDataFlowsWithoutAHandshake) {
  for (std::uint8_t mode : {std::uint8_t{1}, std::uint8_t{2}}) {
    SCOPED_TRACE(testing::Message() << "mode " << int(mode));
    // With refresh 2 the keys change every 4 records. Six records each way pass the change at 4,
    // so the restored context has to resume inside the second key period, at number 6.
    Pair p(3, 2, mode, 2);
    p.activate();
    Bytes last_from_server;
    for (int i = 0; i < 6; ++i) {
      std::uint8_t b = static_cast<std::uint8_t>(i);
      ASSERT_EQ(wtls_app_data_write(p.ctx, &b, 1), WTLS_RESULT_DONE);
      // The terminator must read each record to keep its count in step; with mode 1 the numbers
      // are not sent, and one skipped record would make the next fail its MAC.
      p.terminator_read(p.link.sent.size() - 1);
      last_from_server.clear();
      p.term.write_record(last_from_server, WTLS_CT_APP_DATA, {b});
      p.deliver(last_from_server);
      ASSERT_EQ(p.stack_read(), std::string(1, static_cast<char>(i)));
    }
    std::uint8_t session[WTLS_SESSION_EXPORT_BYTES], state[WTLS_STATE_RECORD_BYTES];
    wtls_session_export(p.ctx->session, session);
    wtls_state_record_build(p.ctx, WtlsStateKey{2524608000u, 49998, 9202, 7, 3}, state);
    WtlsStateKey key{};
    // The key can be read from the bytes alone, so a saved record can be matched to a peer before
    // a context exists.
    ASSERT_TRUE(wtls_state_record_key(state, sizeof state, &key));
    EXPECT_EQ(key.peer_port, 9202);
    EXPECT_EQ(key.peer_generation, 7u);

    // The stack restarts: a new context from the saved bytes alone.
    WtlsSecurityContext* ctx = wtls_context_new();
    ctx->sender = capture;
    ctx->sender_user = &p.link;
    // The session part holds the cipher and MAC choice, so it goes in before the record state that
    // works under them.
    ASSERT_TRUE(wtls_session_import(ctx->session, session));
    ASSERT_TRUE(wtls_state_record_restore(ctx, state, sizeof state));
    EXPECT_EQ(ctx->handshake_step, WTLS_STEP_CONNECTED);
    const std::uint8_t more[] = {'m', 'o', 'r', 'e'};
    ASSERT_EQ(wtls_app_data_write(ctx, more, sizeof more), WTLS_RESULT_DONE);
    std::vector<Record> records = p.terminator_read(p.link.sent.size() - 1);
    // A single record means that no change cipher spec is sent again after the restart.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(str(records[0].plain), "more");
    Bytes answer;
    p.term.write_record(answer, WTLS_CT_APP_DATA, text("answer"));
    std::uint8_t* data = nullptr;
    std::size_t n = 0;
    // The replay window came back too: the last record before the restart is old.
    if (mode == 2) {
      wtls_record_set_input(ctx, last_from_server.data(), last_from_server.size());
      EXPECT_EQ(wtls_app_data_read(ctx, &data, &n), WTLS_RESULT_NO_RECORD);
    }
    wtls_record_set_input(ctx, answer.data(), answer.size());
    ASSERT_EQ(wtls_app_data_read(ctx, &data, &n), WTLS_RESULT_DONE);
    EXPECT_EQ(std::string(data, data + n), "answer");
    os_mem_free(data);
    wtls_context_free(ctx);
  }
}

TEST(WtlsSavedState, RecordsThatFailTheirChecksAreRefused) {
  Pair p(3, 3, 2, 4);
  p.activate();
  std::uint8_t session[WTLS_SESSION_EXPORT_BYTES], state[WTLS_STATE_RECORD_BYTES];
  wtls_session_export(p.ctx->session, session);
  wtls_state_record_build(p.ctx, WtlsStateKey{}, state);
  struct Case {
    const char* what;
    bool session_part;
    std::size_t offset;
    std::uint8_t value;
  };
  // Each case changes one byte to a value just outside its range: ciphers and MACs go up to 3,
  // session ids to 8 bytes, sequence modes to 2, and flags and marks are 0 or 1.
  const Case cases[] = {
      {"not-resumable flag 2", true, 0, 2},      {"bulk cipher 4", true, 1, 4},
      {"MAC algorithm 4", true, 2, 4},           {"session id of 9 bytes", true, 3, 9},
      {"key refresh 16", false, 18, 16},         {"sequence mode 3", false, 19, 3},
      {"always-length flag 2", false, 76, 2},    {"replay mark 2", false, 80, 2},
      {"reserved byte set", false, 95, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::uint8_t s[WTLS_SESSION_EXPORT_BYTES], r[WTLS_STATE_RECORD_BYTES];
    // Each case works on new copies, so exactly one byte is wrong at a time.
    std::memcpy(s, session, sizeof s);
    std::memcpy(r, state, sizeof r);
    (c.session_part ? s : r)[c.offset] = c.value;
    WtlsSecurityContext* ctx = wtls_context_new();
    bool imported = wtls_session_import(ctx->session, s);
    // The restore is not tried after a refused import, so session cases fail on the import alone.
    bool restored = imported && wtls_state_record_restore(ctx, r, sizeof r);
    EXPECT_FALSE(restored);
    // A refusal must leave the context as a new one, ready for an ordinary handshake and not half
    // restored.
    EXPECT_EQ(ctx->handshake_step, WTLS_STEP_PREPARE);
    EXPECT_EQ(ctx->read_spec_null, 1);
    wtls_context_free(ctx);
  }
  WtlsSecurityContext* ctx = wtls_context_new();
  // The bytes are the good ones, but the length is one short, so the size itself has to be
  // checked.
  EXPECT_FALSE(wtls_state_record_restore(ctx, state, sizeof state - 1));
  wtls_context_free(ctx);
}

}  // namespace
