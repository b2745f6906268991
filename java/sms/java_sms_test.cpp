// The port registry, the message files on the real file store and the send steps.
#include "java/sms/java_sms.h"
#include "java/sms/java_sms_push.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "java/port/java_port.h"
#include "platform/kernel/os_mem.h"
#include "platform/fs/fs_fixture.h"

namespace {

using fs_test::Bytes;
using fs_test::P;

// The SMS and port folders below this one are not created by the fixture.
// StoresEachAlphabetAsItsFileLayout finds its files there without a mkdir of its own, so the
// arrival has to make them.
const std::u16string kFolder = u"/PMM/Java/MyApps/T";

// The file layout read independently of the code under test.
struct Read {
  // The fixed fields take 2 + 8 + 1 + 2 + 1 + 2 = 16 bytes, the two lengths included. The sender
  // and the payload come on top: "+4912345" with a payload of 5 bytes makes a file of 29 bytes.
  std::uint16_t version;
  std::uint64_t time;
  std::string sender;
  std::uint16_t source;
  std::uint8_t alphabet;
  Bytes payload;
};
// Walks the bytes once with a single index, so the fields must be read in file order. A file that
// ends early makes at() throw and fails the test; one that is too long is reported by the check at
// the end.
Read reader(const Bytes& b) {
  Read r{};
  std::size_t i = 0;
  auto u = [&](int n) {
    std::uint64_t v = 0;
    // Low byte first: 0x88 then 0x13 gives 0x1388, which is 5000. The byte is widened before the
    // shift because the time needs shifts of up to 56 bits.
    for (int k = 0; k < n; ++k) v |= std::uint64_t{b.at(i++)} << (8 * k);
    return v;
  };
  r.version = static_cast<std::uint16_t>(u(2));
  r.time = u(8);
  // One length byte at offset 10, after the version and the time; the decode test damages exactly
  // this byte.
  const std::size_t n = static_cast<std::size_t>(u(1));
  for (std::size_t k = 0; k < n; ++k) r.sender.push_back(static_cast<char>(b.at(i++)));
  r.source = static_cast<std::uint16_t>(u(2));
  r.alphabet = static_cast<std::uint8_t>(u(1));
  const std::size_t m = static_cast<std::size_t>(u(2));
  for (std::size_t k = 0; k < m; ++k) r.payload.push_back(b.at(i++));
  EXPECT_EQ(i, b.size()) << "bytes after the payload";
  return r;
}

// The number is given as text so that a test states the eleven digits itself: port 5000 and
// "00000000007" give /PMM/Java/MyApps/T/SMS/5000/00000000007. Widening char by char is enough
// because the names are ASCII digits.
std::u16string file(std::uint16_t port, const char* number) {
  const std::string p = std::to_string(port);
  return kFolder + u"/SMS/" + std::u16string(p.begin(), p.end()) + u"/" +
         std::u16string(number, number + std::char_traits<char>::length(number));
}

struct Sent {
  std::string to;
  Bytes data;
  std::uint16_t dport, sport;
  std::uint8_t alphabet;
};
std::vector<Sent> g_sent;
bool g_send_ok = true;
// Stands in for the messages module. It asks for the permission with the same recipient and port
// while the hand-over is going on, so an entry in g_sent also proves that the permission was open
// at that moment. The bytes are copied, as the tests look at them after the send step has
// returned.
bool record_send(const char* to, const void* data, std::uint16_t n, std::uint16_t dport, std::uint16_t sport,
                 std::uint8_t alphabet) {
  if (!g_send_ok || !sms_java_send_permitted(to, dport)) return false;
  const auto* p = static_cast<const std::uint8_t*>(data);
  g_sent.push_back({to, Bytes(p, p + n), dport, sport, alphabet});
  return true;
}

// Listener and result of each wake, in order. The list outlives a test, so SetUp empties it.
std::vector<std::pair<void*, int>> g_woken;
void record_wake(void* l, std::int32_t r) { g_woken.emplace_back(l, r); }

class JavaSms : public fs_test::FsTest {
 protected:
  // The base fixture comes first because the mkdir at the end needs its file store. The hooks are
  // in place before a test can register a port or send.
  void SetUp() override {
    FsTest::SetUp();
    g_sent.clear();
    g_woken.clear();
    g_send_ok = true;
    JavaSmsHooks h;
    h.send = record_send;
    h.listener_wake = record_wake;
    java_sms_hooks_set(h);
    sms_java_suite_set(&kFolder);
    // Results captured by reference are read right after phone() returns, here and in the tests,
    // so they rely on it having run the function to its end.
    phone([] { ASSERT_EQ(pmm_mkdir(P(kFolder.c_str())), 0); });
  }
  // Undoes SetUp backwards: the registry goes while the suite and the hooks are still set, and the
  // store goes last. The null wake means that listeners left by a test are dropped without a call.
  void TearDown() override {
    sms_java_reset(nullptr);
    sms_java_suite_set(nullptr);
    java_sms_hooks_set({});
    FsTest::TearDown();
  }
  // True means that the port took the message, not that a file was written: the eleventh message
  // for a full port also gives true and is counted as lost.
  bool arrive(std::uint16_t port, const Bytes& payload, const char* from, std::uint16_t source, std::uint8_t alphabet) {
    bool r = false;
    phone([&] { r = sms_java_arrival(port, payload.data(), payload.size(), from, "+100", source, alphabet); });
    return r;
  }
};

// Sends one message per alphabet through the arrival and reads the file back with the independent
// reader, so an error made alike in the encoder and the decoder would still show.
TEST_F(JavaSms, StoresEachAlphabetAsItsFileLayout) {
  struct Case {
    std::uint8_t alphabet;
    Bytes payload;
    std::string utf8;  // what the file holds
  };
  // UCS-2 arrives high byte first: 20 AC is U+20AC and becomes E2 82 AC, 04 10 is U+0410 and
  // becomes D0 90. The binary bytes must pass unchanged; their string is built with an explicit
  // length because the leading zero would otherwise end it.
  const Case cases[] = {
      {SMS_FILE_GSM, {'H', 'i', 0x00, 0x04}, "Hi@\xC3\xA8"},                 // '@' and 'è' of the GSM alphabet
      {SMS_FILE_UCS2, {0x00, 'A', 0x20, 0xAC, 0x04, 0x10}, "A\xE2\x82\xAC\xD0\x90"},
      {SMS_FILE_BINARY, {0x00, 0xFF, 0x80, 0x41}, std::string("\x00\xFF\x80\x41", 4)},
  };
  ASSERT_EQ(sms_listener_register(5000), SMS_RESULT_READ);
  std::uint32_t n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.alphabet});
    std::int64_t before = 0, after = 0;
    // The store stamps the file with its own clock reading, so the time can only be held between a
    // reading before and one after the arrival.
    phone([&] { before = java_clock_epoch_ms(); });
    ASSERT_TRUE(arrive(5000, c.payload, "+4912345", 4000, c.alphabet));
    phone([&] { after = java_clock_epoch_ms(); });
    char name[16];
    // Numbering starts at zero in an empty folder, so the three cases land in 00000000000,
    // 00000000001 and 00000000002.
    std::snprintf(name, sizeof name, "%.11u", n++);
    Bytes bytes;
    phone([&] { bytes = fs_test::read_file(file(5000, name).c_str()); });
    ASSERT_FALSE(bytes.empty());
    const Read r = reader(bytes);
    EXPECT_EQ(r.version, 1);
    EXPECT_GE(r.time, static_cast<std::uint64_t>(before));
    EXPECT_LE(r.time, static_cast<std::uint64_t>(after));
    EXPECT_EQ(r.sender, "+4912345");
    EXPECT_EQ(r.source, 4000);
    // The file keeps the alphabet the message arrived in, although a text payload is by now UTF-8.
    // A reader of the file must not decode the payload by this field again.
    EXPECT_EQ(r.alphabet, c.alphabet);
    EXPECT_EQ(std::string(r.payload.begin(), r.payload.end()), c.utf8);
  }
  EXPECT_EQ(sms_connection_find(5000)->stored, 3u);
  EXPECT_FALSE(arrive(5999, {1}, "1", 0, SMS_FILE_BINARY)) << "a port nobody registered";
}

// The files are put in place after the registration, so the next number has to come from the
// folder itself. With 3 and 7 present the new file must be 8: the gap at 4 is not filled, as that
// would put a new message ahead of an older one.
TEST_F(JavaSms, NumbersFollowTheHighestAndTheLowestIsReadFirst) {
  ASSERT_EQ(sms_listener_register(5000), SMS_RESULT_READ);
  SmsFileMessage a;
  a.sender = "seven";
  a.payload = {7};
  SmsFileMessage b = a;
  b.sender = "three";
  phone([&] {
    ASSERT_EQ(pmm_mkdir(P((kFolder + u"/SMS").c_str())), 0);
    ASSERT_EQ(pmm_mkdir(P((kFolder + u"/SMS/5000").c_str())), 0);
    ASSERT_TRUE(fs_test::write_file(file(5000, "00000000007").c_str(), sms_file_encode(a)));
    ASSERT_TRUE(fs_test::write_file(file(5000, "00000000003").c_str(), sms_file_encode(b)));
    // A broken file lower than both: removed, never read.
    Bytes bad = sms_file_encode(b);
    // The payload length still says one byte, but that byte is gone, so the decoder must refuse
    // the file.
    bad.resize(bad.size() - 1);
    ASSERT_TRUE(fs_test::write_file(file(5000, "00000000001").c_str(), bad));
  });
  ASSERT_TRUE(arrive(5000, {'n'}, "new", 0, SMS_FILE_BINARY));
  Bytes eighth;
  phone([&] { eighth = fs_test::read_file(file(5000, "00000000008").c_str()); });
  ASSERT_FALSE(eighth.empty()) << "the new file takes the highest number plus one";
  EXPECT_EQ(reader(eighth).sender, "new");

  std::vector<std::string> order;
  // The loop ends at the first false, so the broken file with the lowest number must be skipped
  // within a take and not reported as an empty port. The empty folder afterwards shows that a take
  // deletes what it reads and that the broken file went too.
  phone([&] {
    SmsFileMessage m;
    while (sms_message_take(5000, &m)) order.push_back(m.sender);
    EXPECT_TRUE(fs_test::names((kFolder + u"/SMS/5000").c_str()).empty());
  });
  EXPECT_EQ(order, (std::vector<std::string>{"three", "seven", "new"}));
}

TEST_F(JavaSms, DecodeRefusesEveryLengthOutsideTheFile) {
  SmsFileMessage m;
  m.sender = "+123";
  m.payload = {1, 2, 3};
  // 16 fixed bytes, 4 of sender and 3 of payload: 23 bytes. The loop below tries the cuts from 0
  // to 22, which covers an end inside each field and on each border between fields.
  const Bytes good = sms_file_encode(m);
  SmsFileMessage out;
  ASSERT_TRUE(sms_file_decode(good.data(), good.size(), &out));
  EXPECT_EQ(out.payload, m.payload);
  for (std::size_t cut = 0; cut < good.size(); ++cut)
    EXPECT_FALSE(sms_file_decode(good.data(), cut, &out)) << cut << " bytes";
  Bytes v2 = good;
  // The low byte of the version, which turns version 1 into 2. The length is untouched, so the
  // version alone must cause the refusal.
  v2[0] = 2;
  EXPECT_FALSE(sms_file_decode(v2.data(), v2.size(), &out));
  Bytes long_sender = good;
  // The sender now claims 255 bytes in a file of 23, so the length has to be checked against the
  // end before anything is copied.
  long_sender[10] = 0xFF;
  EXPECT_FALSE(sms_file_decode(long_sender.data(), long_sender.size(), &out));
}

TEST_F(JavaSms, RegistryLimitsAndAFullPortFolder) {
  EXPECT_EQ(sms_listener_register(5000), SMS_RESULT_READ);
  EXPECT_EQ(sms_listener_register(5000), SMS_RESULT_FAILED) << "the same port twice";
  // Cut to sixteen bits, 70000 would be the valid port 4464, so the range must be checked on the
  // wide value.
  EXPECT_EQ(sms_listener_register(70000), SMS_RESULT_FAILED);
  // Ports 6001 to 6009 join 5000 and make ten. The two refusals above must not have used up a
  // place, or the last of these would fail.
  for (int p = 1; p < 10; ++p) EXPECT_EQ(sms_listener_register(6000 + p), SMS_RESULT_READ);
  EXPECT_EQ(sms_listener_register(7000), SMS_RESULT_FAILED) << "an eleventh port";

  // All eleven arrivals give true; what became of the last one shows in the entry's counters, ten
  // stored and one lost, and in the ten files of the folder.
  for (int i = 0; i < 11; ++i) ASSERT_TRUE(arrive(5000, {static_cast<std::uint8_t>(i)}, "+1", 0, SMS_FILE_BINARY));
  const SmsPortEntry* e = sms_connection_find(5000);
  EXPECT_EQ(e->stored, 10u);
  EXPECT_EQ(e->lost, 1u) << "the eleventh message is not stored";
  phone([] { EXPECT_EQ(fs_test::names((kFolder + u"/SMS/5000").c_str()).size(), 10u); });
}

// The last sender is kept while there is one sender to name. A second, different one empties it,
// so that no single number is shown for messages from several.
TEST_F(JavaSms, SendersThatDifferLeaveNoLastSender) {
  ASSERT_EQ(sms_listener_register(5000), SMS_RESULT_READ);
  ASSERT_TRUE(arrive(5000, {1}, "+111", 0, SMS_FILE_BINARY));
  EXPECT_EQ(sms_connection_find(5000)->last_sender, "+111");
  ASSERT_TRUE(arrive(5000, {1}, "+222", 0, SMS_FILE_BINARY));
  EXPECT_EQ(sms_connection_find(5000)->last_sender, "");
}

TEST_F(JavaSms, ArrivalWakesTheListenerAndResetWakesTheRest) {
  ASSERT_EQ(sms_listener_register(5000), SMS_RESULT_READ);
  ASSERT_EQ(sms_listener_register(5001), SMS_RESULT_READ);
  // The two ints serve as listener identities; their addresses are compared and their values are
  // not used.
  int a = 0, b = 0;
  sms_connection_find(5000)->listener = &a;
  sms_connection_find(5001)->listener = &b;
  ASSERT_TRUE(arrive(5000, {1}, "+1", 0, SMS_FILE_BINARY));
  ASSERT_EQ(g_woken.size(), 1u);
  EXPECT_EQ(g_woken[0], (std::pair<void*, int>{&a, 0}));
  // The entry forgets its listener with the wake, so a second arrival cannot wake the same one
  // twice. That is why the test sets it again before the reset.
  EXPECT_EQ(sms_connection_find(5000)->listener, nullptr);
  EXPECT_EQ(sms_listener_remove(5001), &b) << "the remover wakes the removed listener";
  EXPECT_EQ(sms_connection_find(5001), nullptr);
  sms_connection_find(5000)->listener = &a;
  g_woken.clear();
  // The reset wakes through the function it is given, not through the hook. The list was cleared
  // just before, so the comparison below sees the reset's wake and nothing older.
  sms_java_reset(record_wake);
  EXPECT_EQ(sms_connection_count(), 0u);
  EXPECT_EQ(g_woken, (std::vector<std::pair<void*, int>>{{&a, 0}}));
}

// One send takes three calls: a step that asks, the answer, then the same step again, which hands
// the message over. The agreement covers a single hand-over, so the flag must be back to asking
// after a refusal, a send and a failure alike.
TEST_F(JavaSms, TheAskFlagAcrossSends) {
  const std::string text = "hello";
  const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
  bool wait = false;
  SmsSendAsk ask;
  // Asked, refused: nothing sent, asked again next time.
  EXPECT_EQ(sms_send_step("+4955", 0, 5001, SMS_TYPE_TEXT, p, text.size(), &wait, &ask), SMS_RESULT_OK);
  // OK with wait set has two meanings: here the question is open, and after an agreement the
  // message is under way.
  EXPECT_TRUE(wait);
  EXPECT_NE(ask.text.find(u"+4955"), std::u16string::npos) << "the recipient is in the question";
  EXPECT_EQ(sms_send_step("+4955", 0, 5001, SMS_TYPE_TEXT, p, text.size(), &wait, &ask), SMS_RESULT_REFUSED)
      << "a second send while the first waits";
  EXPECT_EQ(sms_send_answer(0), SMS_RESULT_REFUSED);
  EXPECT_TRUE(sms_ask_flag());
  // Agreed: the call after it sends, and the next one asks again.
  sms_send_step("+4955", 0, 5001, SMS_TYPE_TEXT, p, text.size(), &wait, &ask);
  EXPECT_EQ(sms_send_answer(1), SMS_RESULT_OK);
  EXPECT_TRUE(g_sent.empty()) << "agreeing sends nothing";
  // The question was asked with source port 0. The 4000 given here is what reaches the hook, so
  // the port is taken from the sending call and not kept from the asking one.
  EXPECT_EQ(sms_send_step("+4955", 4000, 5001, SMS_TYPE_TEXT, p, text.size(), &wait, &ask), SMS_RESULT_OK);
  EXPECT_TRUE(wait) << "waits for the SMS server";
  ASSERT_EQ(g_sent.size(), 1u);
  EXPECT_EQ(g_sent[0].to, "+4955");
  EXPECT_EQ(g_sent[0].dport, 5001);
  EXPECT_EQ(g_sent[0].sport, 4000);
  EXPECT_EQ(g_sent[0].alphabet, SMS_FILE_GSM);
  EXPECT_EQ(g_sent[0].data, Bytes(text.begin(), text.end()));
  // Closes the wait for the SMS server. The permission has already ended with the hand-over, as
  // the next check shows.
  EXPECT_TRUE(sms_send_finish());
  EXPECT_FALSE(sms_java_send_permitted("+4955", 5001)) << "only inside the hand-over";
  EXPECT_TRUE(sms_ask_flag());

  // A port above 65535 is asked about, then refused with 3 and nothing sent.
  g_sent.clear();
  // The port is passed wider than sixteen bits and is judged only after the agreement. The
  // question therefore opens as for a valid port, and the next step fails without calling the hook
  // or leaving a wait behind.
  EXPECT_EQ(sms_send_step("+4955", 0, 70000, SMS_TYPE_BINARY, p, 2, &wait, &ask), SMS_RESULT_OK);
  EXPECT_TRUE(wait);
  sms_send_answer(1);
  EXPECT_EQ(sms_send_step("+4955", 0, 70000, SMS_TYPE_BINARY, p, 2, &wait, &ask), SMS_RESULT_FAILED);
  EXPECT_FALSE(wait);
  EXPECT_TRUE(g_sent.empty());
  EXPECT_TRUE(sms_ask_flag());

  // The messages module refuses: 3.
  g_send_ok = false;
  // The question and the agreement go as usual. The hook's false comes back from the second step
  // as SMS_RESULT_FAILED.
  sms_send_step("+4955", 0, 5001, SMS_TYPE_BINARY, p, 2, &wait, &ask);
  sms_send_answer(1);
  EXPECT_EQ(sms_send_step("+4955", 0, 5001, SMS_TYPE_BINARY, p, 2, &wait, &ask), SMS_RESULT_FAILED);
}

int g_smsc_asks = 0;
std::vector<std::string> g_smsc_answers;  // "<none>" for null
// Turns a null answer into a visible word, so that a query continued without an address can be
// told from one that was not continued at all, which leaves the list empty.
void smsc_continue(const std::string* a) { g_smsc_answers.push_back(a != nullptr ? *a : "<none>"); }

// The service centre: asked once while unknown, answered to the waiting query, then known; a
// query during a send waits for the SMS server's answer to it, and a send during a query is busy.
TEST_F(JavaSms, TheServiceCentreIsAskedOnceAndWaitsForASend) {
  g_smsc_asks = 0;
  g_smsc_answers.clear();
  // Starts from the hooks already set and adds one, because the second half of the test still
  // needs record_send.
  JavaSmsHooks h = java_sms_hooks();
  h.smsc_request = [] { ++g_smsc_asks; };
  java_sms_hooks_set(h);

  struct Case {
    const char* answer;  // what the SMS server gives; null for a refused request
    const char* read;    // what the query reads
    bool known;          // a second query reads it at once
  };
  // An empty answer and a refused request must look the same to the query: it is continued with
  // null and nothing is remembered, so the next query asks again.
  const Case cases[] = {
      {"+4917000000", "+4917000000", true},
      {"", "<none>", false},
      {nullptr, "<none>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.read);
    // Forgets the address the first case made known; otherwise the later cases would be answered
    // at once without asking.
    sms_java_reset(nullptr);
    g_smsc_asks = 0;
    g_smsc_answers.clear();
    EXPECT_TRUE(sms_smsc_get(smsc_continue));
    EXPECT_FALSE(sms_smsc_get(smsc_continue)) << "one query at a time";
    EXPECT_EQ(g_smsc_asks, 1);
    EXPECT_TRUE(g_smsc_answers.empty()) << "the query waits for the answer";
    // The waiting query is continued from inside this call, so its answer can be checked right
    // after it.
    sms_smsc_set(c.answer);
    ASSERT_EQ(g_smsc_answers, std::vector<std::string>{c.read});
    // With a known address this query is answered within the call, giving 2 answers and still 1
    // request. Otherwise it makes the second request and stays open with 1 answer, until the next
    // reset drops it.
    EXPECT_TRUE(sms_smsc_get(smsc_continue));
    EXPECT_EQ(g_smsc_asks, c.known ? 1 : 2) << "a known address is not asked again";
    EXPECT_EQ(g_smsc_answers.size(), c.known ? 2u : 1u);
  }

  // Also drops the query the last case left open. One query at a time is allowed, so the one made
  // during the send below would be refused if it were still there.
  sms_java_reset(nullptr);
  EXPECT_EQ(sms_smsc_address(), nullptr) << "a new run asks again";
  g_smsc_asks = 0;
  g_smsc_answers.clear();
  const std::string text = "hi";
  const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
  bool wait = false;
  sms_send_step("+4955", 0, 5001, SMS_TYPE_TEXT, p, text.size(), &wait, nullptr);
  sms_send_answer(1);
  ASSERT_EQ(sms_send_step("+4955", 0, 5001, SMS_TYPE_TEXT, p, text.size(), &wait, nullptr), SMS_RESULT_OK);
  // The query is accepted but its request held back: the SMS server still owes the answer to the
  // send. sms_send_finish then makes the request.
  EXPECT_TRUE(sms_smsc_get(smsc_continue));
  EXPECT_EQ(g_smsc_asks, 0) << "not while the send waits for the SMS server";
  EXPECT_TRUE(sms_send_finish());
  EXPECT_EQ(g_smsc_asks, 1) << "asked after the send's answer";
  sms_send_step("+4955", 0, 5001, SMS_TYPE_TEXT, p, text.size(), &wait, nullptr);
  sms_send_answer(1);
  // Now the query holds the SMS server, so the agreed send is turned away with busy and the count
  // of sent messages stays at 1.
  EXPECT_EQ(sms_send_step("+4955", 0, 5001, SMS_TYPE_TEXT, p, text.size(), &wait, nullptr), SMS_RESULT_BUSY)
      << "a send while the query waits";
  EXPECT_EQ(g_sent.size(), 1u);
  sms_smsc_set("+4917");
  EXPECT_EQ(g_smsc_answers, std::vector<std::string>{"+4917"});
}

// The UTF-8 bytes D0 96 are U+0416, which the GSM alphabet lacks. One such character moves the
// whole text to UCS-2, the z included.
TEST_F(JavaSms, TextOutsideTheGsmAlphabetGoesAsUcs2) {
  const std::string text = "\xD0\x96z";  // Cyrillic Zhe, then z
  const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
  bool wait = false;
  sms_send_step("+1", 0, 5001, SMS_TYPE_TEXT, p, text.size(), &wait, nullptr);
  sms_send_answer(1);
  ASSERT_EQ(sms_send_step("+1", 0, 5001, SMS_TYPE_TEXT, p, text.size(), &wait, nullptr), SMS_RESULT_OK);
  ASSERT_EQ(g_sent.size(), 1u);
  EXPECT_EQ(g_sent[0].alphabet, SMS_FILE_UCS2);
  // Two units of two bytes make the 4 bytes compared. They are expected in the memory order of
  // char16_t, unlike the arrival cases above, which are written high byte first.
  const std::u16string expect = u"\u0416z";
  EXPECT_EQ(g_sent[0].data, Bytes(reinterpret_cast<const std::uint8_t*>(expect.data()),
                                  reinterpret_cast<const std::uint8_t*>(expect.data()) + 4));
}

}  // namespace

// Push: suites whose descriptors name handler ports get the messages while they do not run.
class JavaSmsPush : public JavaSms {
 protected:
  // The base fixture leaves a running suite set; it is taken away here, since these tests are
  // about messages for suites that do not run. The counters and hooks are ready before the first
  // message can raise a notice.
  void SetUp() override {
    JavaSms::SetUp();
    sms_java_suite_set(nullptr);
    sms_push_reset();
    g_notices = g_clears = g_tones = 0;
    SmsPushHooks h;
    // The notice text belongs to the hook from here on, which is why it frees it.
    h.notice = [](std::uint8_t* text) {
      ++g_notices;
      os_mem_free(text);
    };
    h.notice_clear = [] { ++g_clears; };
    h.alert_tone = [] { ++g_tones; };
    sms_push_hooks_set(h);
    // Two suites: one handles 5002 and 5003, the other 5004; a bad line and a port taken twice
    // are dropped.
    suite(u"Chat", "MIDlet-Name: Chat\nMIDlet-1: Chat, , chat.Main\nOrvel-SMS-Handler-1: sms://:5002, x, chat.Main\n"
                   "Orvel-SMS-Handler-2: sms://:5003, x, chat.Main\nOrvel-SMS-Handler-3: http://:5005, x, chat.Main\n");
    // The second line asks for 5002, which Chat holds already. A message for 5002 must therefore
    // land in Chat's folder and not in Other's.
    suite(u"Other", "MIDlet-Name: Other suite with a long name\nMIDlet-1: O, , o.Main\n"
                    "Orvel-SMS-Handler-1: sms://:5004, x, o.Main\nOrvel-SMS-Handler-2: sms://:5002, x, o.Main\n");
  }
  void TearDown() override {
    sms_push_reset();
    sms_push_hooks_set({});
    JavaSms::TearDown();
  }
  // The descriptor carries the folder's name, as in /PMM/Java/MyApps/Chat/Chat.jad. The mark at
  // the end makes the registry take in the new descriptor, so it must follow the write.
  void suite(const std::u16string& name, const std::string& jad) {
    const std::u16string folder = u"/PMM/Java/MyApps/" + name;
    phone([&] {
      pmm_mkdir(P(folder.c_str()));
      ASSERT_TRUE(fs_test::write_file((folder + u"/" + name + u".jad").c_str(), Bytes(jad.begin(), jad.end())));
    });
    sms_push_reload_mark();
  }
  // A negative count is taken as no files, so a port folder that was never made and an empty one
  // look alike to the tests.
  std::size_t files(std::uint16_t port, const std::u16string& name) {
    std::int32_t n = 0;
    const std::string p = std::to_string(port);
    const std::u16string folder = u"/PMM/Java/MyApps/" + name + u"/SMS/" + std::u16string(p.begin(), p.end());
    phone([&] { n = pmm_dir_count(P(folder.c_str()), PMM_DIR_FILES); });
    return n < 0 ? 0 : static_cast<std::size_t>(n);
  }
  static int g_notices, g_clears, g_tones;
};
int JavaSmsPush::g_notices, JavaSmsPush::g_clears, JavaSmsPush::g_tones;

TEST_F(JavaSmsPush, TheRegistryComesFromTheDescriptorsAndMessagesAreStoredAndAnnounced) {
  std::size_t count = 0;
  phone([&] { count = sms_push_count(); });
  ASSERT_EQ(count, 3u) << "5002, 5003 and 5004: the http line and the second 5002 are dropped";
  std::u16string jar, name;
  // The name comes from the descriptor's MIDlet-Name, the jar path from the folder, so the two
  // differ for this suite.
  phone([&] { ASSERT_TRUE(sms_push_owner(5004, &jar, &name)); });
  EXPECT_EQ(name, u"Other suite with a long name");
  EXPECT_EQ(jar, u"/PMM/Java/MyApps/Other/Other.jar");
  phone([&] { EXPECT_FALSE(sms_push_owner(5005, nullptr, nullptr)); });

  ASSERT_TRUE(arrive(5002, {'h', 'i'}, "+111", 0, SMS_FILE_GSM));
  EXPECT_EQ(files(5002, u"Chat"), 1u);
  EXPECT_EQ(g_notices, 1);
  EXPECT_EQ(g_tones, 1);
  // The pending entry stays on the port that raised the notice first, even when further messages
  // of the suite arrive.
  ASSERT_NE(sms_push_pending(), nullptr);
  EXPECT_EQ(sms_push_pending()->port, 5002);
  // A second message of the same suite from another sender: the notice again, no sender.
  ASSERT_TRUE(arrive(5003, {'y', 'o'}, "+222", 0, SMS_FILE_GSM));
  EXPECT_EQ(g_notices, 2);
  // The count runs over the ports of the suite: one message on 5002 and one on 5003.
  EXPECT_EQ(sms_push_pending_count(), 2u);
  // Another suite's message while Chat's notice is pending shows nothing.
  ASSERT_TRUE(arrive(5004, {'z'}, "+333", 0, SMS_FILE_GSM));
  EXPECT_EQ(g_notices, 2);
  EXPECT_EQ(files(5004, u"Other"), 1u);
  // Ignoring Chat's moves the notice on to Other's.
  phone([] { sms_push_notice_cancel(); });
  ASSERT_NE(sms_push_pending(), nullptr);
  EXPECT_EQ(sms_push_pending()->port, 5004);
  EXPECT_EQ(g_notices, 3);
  // The two tones belong to the arrivals on 5002 and 5003. The third notice follows from the
  // cancel and not from an arrival.
  EXPECT_EQ(g_tones, 2) << "the next notice comes without the tone";
}

TEST_F(JavaSmsPush, AFullPortLosesTheEleventhAndDeleteRemovesTheSuitesFiles) {
  for (int i = 0; i < 11; ++i) ASSERT_TRUE(arrive(5002, {'m'}, "+111", 0, SMS_FILE_GSM));
  EXPECT_EQ(files(5002, u"Chat"), SMS_PORT_FILES);
  ASSERT_NE(sms_push_pending(), nullptr);
  EXPECT_EQ(sms_push_pending()->lost, 1u);
  // The lost message counts as well: 10 files and 1 lost make 11.
  EXPECT_EQ(sms_push_pending_count(), 11u);
  bool lost = false;
  phone([&] { lost = sms_push_lost_check(); });
  EXPECT_TRUE(lost) << "the start first tells of the lost message";
  phone([&] { lost = sms_push_lost_check(); });
  EXPECT_FALSE(lost) << "told once, the next choice goes on";
  // Puts a file on the suite's second port, so that the delete has to clear the whole suite and
  // not just the port of the notice.
  ASSERT_TRUE(arrive(5003, {'m'}, "+111", 0, SMS_FILE_GSM));
  phone([] { sms_push_pending_delete(); });
  EXPECT_EQ(files(5002, u"Chat"), 0u);
  EXPECT_EQ(files(5003, u"Chat"), 0u);
  EXPECT_EQ(sms_push_pending_count(), 0u);
}

TEST_F(JavaSmsPush, TheSuiteStartedByAPushTakesItsMessagesLikeAConnection) {
  ASSERT_TRUE(arrive(5002, {'a'}, "+111", 0, SMS_FILE_GSM));
  SmsPortEntry* e = sms_push_pending();
  ASSERT_NE(e, nullptr);
  // Starting the suite takes the pending entry away. From here its port is treated as that of a
  // running suite: messages are still stored, but without a notice.
  phone([&] { sms_push_started(e); });
  EXPECT_EQ(sms_push_pending(), nullptr);
  const int before = g_notices;
  ASSERT_TRUE(arrive(5002, {'b'}, "+111", 0, SMS_FILE_GSM));
  EXPECT_EQ(g_notices, before) << "no notice for the running suite's port";
  EXPECT_EQ(files(5002, u"Chat"), 2u);

  // The handler opens its port: the waiting messages are its to read, oldest first.
  const std::u16string chat = u"/PMM/Java/MyApps/Chat";
  // Must name the folder the push stored into, and before the registration, or the port would open
  // on another folder and the two files would not be found.
  sms_java_suite_set(&chat);
  std::int32_t r = 0;
  phone([&] { r = sms_listener_register(5002); });
  ASSERT_EQ(r, SMS_RESULT_READ);
  // Nothing has arrived since the port was opened, so the 2 comes from the files already in the
  // folder.
  EXPECT_EQ(sms_connection_find(5002)->stored, 2u);
  SmsFileMessage m;
  bool took = false;
  phone([&] { took = sms_message_take(5002, &m); });
  ASSERT_TRUE(took);
  EXPECT_EQ(m.payload, Bytes{'a'});
  // The take removed the older file, so one of the two is left.
  EXPECT_EQ(sms_connection_find(5002)->files, 1u);
}
