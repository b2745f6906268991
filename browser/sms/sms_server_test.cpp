// The SMS objects and server in a task of their own: a phone-SMS-server double on resource 20
// plays received messages and its answers, requesters on other resources register and answer,
// and a WDP double on resource 38 shows what reaches the WAP stack. The network's answers are
// the hooks' records.
#include "browser/sms/sms_server.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "browser/sms/sms_message.h"
#include "host/services/phone_heap.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/sms_codec.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_event_hooks.h"
#include "platform/drivers/ddi.h"
#include "platform/objects/objects_test_support.h"
#include "platform/servers/sms/sms_send.h"
#include "platform/servers/sms/sms_server.h"
#include "wap/wdp/wdp_sms.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using objects_test::Probe;

// One message as a probe saw it. The payload is kept whole, so byte 0 is the transaction, byte 1
// the message id, and the data starts at index 2; this is why the tests add 2 to every record
// offset.
struct Received {
  std::uint8_t probe;
  std::uint16_t key;
  Bytes payload;
};
// These logs are at namespace scope because the hooks that fill them are lambdas without captures,
// and sms_ddi_hook_set takes a plain function pointer. SetUp clears them, and a test clears them
// again between steps when it counts messages.
std::vector<Received> g_received;
std::vector<Bytes> g_acks, g_errors;
std::vector<std::pair<std::uint8_t, Bytes>> g_ddi;

// The receive callback of every probe. It copies as many bytes as the message manager says the
// message has, so a test can look at the bytes later without holding on to the payload pointer.
void record(Probe* p, Object*, std::uint8_t* payload, std::uint16_t key) {
  g_received.push_back({p->cl.object_id, key, Bytes(payload, payload + ComMgr_MessageSize(payload))});
}

// Object ids, not resources. The seven requesters take 70 to 76, counted up from kRequester, so
// to(kRequester + i) selects what requesters_[i] received.
constexpr std::uint8_t kPhone = 90, kWdp = 104, kRequester = 70, kListener = 61;
// A key has the resource in its high byte and the message id in its low byte: 0x0290 is message
// 0x90 (144) under resource 2. The key list ends with 0 and the filter list with a null pointer.
constexpr std::uint16_t kMemoryFullKeys[] = {COMMGR_KEY_LIST, 0x0290, 0};
constexpr const std::uint16_t* kListenerFilters[] = {kMemoryFullKeys, nullptr};

// A deliver part: 7-bit text (or the given user data) from the given originator.
struct Sms {
  // Give the octet without the header bit. deliver_part adds 0x40 itself when udh is not empty, so
  // 0x04 becomes 0x44.
  std::uint8_t first_octet = 0x04;
  std::uint8_t pid = 0;
  std::uint8_t dcs = 0;
  std::string text;
  Bytes udh;         // header elements, without the length byte
  Bytes octets;      // 8-bit user data instead of text
  Bytes originator;  // the 12-byte field; empty: +441234567890
};

// Builds the fixed-size deliver part that the message code reads. The user data takes one of two
// forms: bytes, with the length counted in bytes, or packed 7-bit text, with the length counted in
// septets. Whatever is not set stays zero.
Bytes deliver_part(const Sms& s) {
  Bytes d(SMS_DELIVER_PART, 0);
  d[SMS_DP_FIRST_OCTET] = static_cast<std::uint8_t>(s.first_octet | (s.udh.empty() ? 0 : 0x40));
  d[SMS_DP_PID] = s.pid;
  d[SMS_DP_DCS] = s.dcs;
  if (s.originator.empty()) gsm_address_encode("+441234567890", &d[SMS_DP_OA]);
  else std::copy(s.originator.begin(), s.originator.end(), d.begin() + SMS_DP_OA);
  Bytes header;
  if (!s.udh.empty()) {
    // The length byte counts the elements but not itself: a 6-byte port element gives a header of
    // 7 bytes starting with 6.
    header.push_back(static_cast<std::uint8_t>(s.udh.size()));
    header.insert(header.end(), s.udh.begin(), s.udh.end());
  }
  // Given octets select the byte form whatever the coding. The listed codings select it even
  // without octets, so an 8-bit or UCS-2 message with nothing but a header is not packed as text.
  if (!s.octets.empty() || s.dcs == 0x04 || s.dcs == 0xF5 || s.dcs == 0x08) {
    Bytes ud = header;
    ud.insert(ud.end(), s.octets.begin(), s.octets.end());
    // Here the length covers header and data in bytes: 1 + 6 + 4 = 11 for a port header followed
    // by four data bytes.
    d[SMS_DP_UDL] = static_cast<std::uint8_t>(ud.size());
    std::copy(ud.begin(), ud.end(), d.begin() + SMS_DP_UD);
    return d;
  }
  // Septets: the header padded to a septet boundary, then the text.
  const std::size_t fill = header.empty() ? 0 : (header.size() * 8 + 6) / 7;
  // The division rounds up. A 6-byte header has 48 bits, (48 + 6) / 7 = 7 septets, so the text
  // starts at bit 49 with one pad bit before it. A 7-byte header fills exactly 8 septets and needs
  // no padding.
  Bytes septets(fill, 0);
  // The 7-bit alphabet has '@' at 0. Other characters go in with their own value, so test texts
  // must keep to characters that have the same code in both alphabets.
  for (char c : s.text) septets.push_back(static_cast<std::uint8_t>(c == '\n' ? 10 : c == '@' ? 0 : c));
  Bytes packed(SMS_DP_UD_BYTES, 0);
  gsm7_pack(packed.data(), septets.data(), septets.size());
  // The header goes in after packing because the packer writes zeros for the fill septets and
  // would wipe it. Those zeros are also what leaves the pad bits clear, and the text behind them
  // is not touched.
  std::copy(header.begin(), header.end(), packed.begin());
  // The length counts the fill as well as the text: "Hi" after a 6-byte header gives 7 + 2 = 9.
  d[SMS_DP_UDL] = static_cast<std::uint8_t>(septets.size());
  std::copy(packed.begin(), packed.end(), d.begin() + SMS_DP_UD);
  return d;
}

// Puts the server between probes. Tests feed it through arrive, from_phone and request, each of
// which runs the message queue before it returns, and then read what came out of the probes' log
// and the hooks' logs. Each test starts with a fresh registry and ends with a heap check.
class SmsServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(PhoneHeapCreate(), 1); }
  static void TearDownTestSuite() { PhoneHeapDestroy(); }
  void SetUp() override {
    g_received.clear();
    g_acks.clear();
    g_errors.clear();
    g_ddi.clear();
    // The baseline must be taken before the router, registry and server are set up, since TearDown
    // compares against it once all of them are gone.
    heap_free_ = PhoneHeapBytesFree();
    router_ = objects_test::CaptureRouter::router();
    ComMgr_SetRouter(&router_);
    ComMgr_Init(&reg_);
    add_probe(phone_, kPhone, SMS_PHONE_RESOURCE);
    add_probe(wdp_, kWdp, SMS_WDP_RESOURCE);
    // Each requester has a resource of its own, 0x50 to 0x56, so the server sees seven different
    // requesters.
    for (std::size_t i = 0; i < requesters_.size(); ++i)
      add_probe(requesters_[i], static_cast<std::uint8_t>(kRequester + i), static_cast<std::uint8_t>(0x50 + i));
    add_probe(resource18_, 60, SMS_PLX_REQUESTER_RESOURCE);
    add_probe(listener_, kListener, 0x61);
    // The listener stands for an object that hears the server's memory-full message through a
    // filter and not because the message is addressed to it.
    ComMgr_SetFilterList(&listener_.cl.head, kListenerFilters);
    ASSERT_EQ(SMSServer_Initialize(0, SMS_SERVER_OBJECT_ID, SMS_SERVER_RESOURCE), 0);
    SmsMessageHooks h;
    h.mt_ack = [](const std::uint8_t* r) { g_acks.emplace_back(r, r + SMS_ACK_RECORD); };
    h.mt_error = [](const std::uint8_t* r) { g_errors.emplace_back(r, r + SMS_CAUSE_RECORD); };
    // The flag is read at each call, so a test can switch the service on or off between two
    // arrivals.
    h.sim_data_download_offered = [] { return g_sim_download; };
    h.sim_data_download = [](const std::uint8_t*) { return true; };
    sms_message_hooks_set(h);
    sms_ddi_hook_set([](std::uint8_t request, const std::uint8_t* r) { g_ddi.push_back({request, Bytes(r, r + SMS_DDI_RECORD)}); });
  }
  // The order matters. The server's objects go first, then messages still queued are delivered,
  // then the captured ones are released and the manager is shut down. The heap comparison comes
  // last, since a block still held by an earlier stage would count as a leak.
  void TearDown() override {
    sms_server_objects_reset();
    ComMgr_DeliverLocalMessages();
    objects_test::CaptureRouter::release_all();
    ComMgr_Exit();
    ComMgr_SetRouter(nullptr);
    g_sim_download = false;
    EXPECT_EQ(PhoneHeapBytesFree(), heap_free_) << "a block, object or reference was not released";
  }
  // Starts from a new probe each time, so nothing carries over from the previous test. The
  // callback is set before registration, so a message that arrives straight away is recorded too.
  void add_probe(Probe& p, std::uint8_t id, std::uint8_t resource) {
    p = objects_test::make_probe();
    p.on_receive = record;
    ComMgr_RegisterObject(&p.cl.head, id, resource);
  }
  Object* server() { return sms_server_object(); }

  // The phone's SMS server indicates a received message.
  void arrive(const Sms& s, std::uint8_t type = SMS_TYPE_DELIVERY) {
    Bytes raw(SMS_RAW_MESSAGE, 0);
    // Byte 0 stays 0 as the transaction and byte 1 is the id of the indication. The type at byte 2
    // can be overridden to send one that has no message class.
    raw[1] = 0x84;
    raw[2] = type;
    sms_text_to_sc_address("+447785016005", &raw[SMS_RAW_ADDRESS]);
    const Bytes d = deliver_part(s);
    std::copy(d.begin(), d.end(), raw.begin() + SMS_RAW_DELIVER);
    from_phone(raw);
  }
  // Sends the bytes as a response from the phone's object, for both indications and answers, so
  // the server has to tell them apart by transaction and id. The block is not freed here: if
  // nobody releases it, the heap check in TearDown fails.
  void from_phone(const Bytes& bytes) {
    std::uint8_t* m = ComMgr_AllocMessage(static_cast<std::uint16_t>(bytes.size()));
    std::memcpy(m, bytes.data(), bytes.size());
    Object_Send(server(), CL_SEND_RESP, obj_word(&phone_.cl.head), obj_word(m), 0);
    ComMgr_DeliverLocalMessages();
  }
  // A request from a requester probe to resource 2.
  void request(Probe& from, std::uint8_t id, const Bytes& rest, std::uint8_t tid = 9) {
    std::uint8_t* m = ComMgr_AllocMessage(static_cast<std::uint16_t>(2 + rest.size()));
    m[0] = tid;
    m[1] = id;
    std::copy(rest.begin(), rest.end(), m + 2);
    Object_Send(server(), CL_SEND_REQ, obj_word(&from.cl.head), obj_word(m), 0);
    ComMgr_DeliverLocalMessages();
  }
  // Returns copies in order of arrival, so the result stays valid after g_received is cleared.
  std::vector<Received> to(std::uint8_t probe) const {
    std::vector<Received> r;
    for (const Received& e : g_received)
      if (e.probe == probe) r.push_back(e);
    return r;
  }

  // Static because the download hook is a lambda without captures. TearDown sets it back to false
  // so that one test cannot change the next.
  static bool g_sim_download;
  Probe phone_{}, wdp_{}, resource18_{}, listener_{};
  // Seven requesters are needed to overfill the client table: the store's client and six of these
  // fill it, and the last one finds no room.
  std::array<Probe, 7> requesters_{};
  ComMgrRouter router_;
  ComMgrRegistry reg_{COMMGR_MAX_ENTRIES, 100, nullptr};
  std::size_t heap_free_ = 0;
};
bool SmsServerTest::g_sim_download = false;

TEST(SmsDataCoding, MessageClassesAndWaitingGroups) {
  const struct {
    // A class of 4 means that the coding carries none, as for 0x00, 0x50 and 0xC0. Where there is
    // a class it is the low two bits: 0x12 gives 2, 0x18 gives 0 and 0xF7 gives 3.
    std::uint8_t dcs, klass;
  } kClasses[] = {{0x00, 4}, {0x10, 0}, {0x11, 1}, {0x12, 2}, {0x13, 3}, {0x18, 0}, {0x32, 2}, {0x50, 4},
                  {0xF0, 0}, {0xF6, 2}, {0xF7, 3}, {0xC0, 4}, {0x08, 4}};
  for (const auto& c : kClasses) EXPECT_EQ(sms_message_class(c.dcs), c.klass) << std::hex << int(c.dcs);

  const Bytes alnum = {4, 0xD0, 0xC8, 0x34, 0, 0, 0, 0, 0, 0, 0, 0};  // 4 digits, alphanumeric
  const struct {
    const char* what;
    Sms sms;
    // 0xC0 is a waiting indication to discard, 0xD0 one to store, and 0 no indication. In an
    // indication element the top bit of the first data byte decides: 0x80 stores, 0x00 discards.
    // An element that claims more bytes than the header has counts as no indication.
    std::uint8_t group;
  } kGroups[] = {
      {"alphanumeric sender, one space", {0x04, 0, 0, " ", {}, {}, alnum}, 0xC0},
      {"alphanumeric sender, no text", {0x04, 0, 0, "", {}, {}, alnum}, 0xC0},
      {"alphanumeric sender, a word", {0x04, 0, 0, "Hi", {}, {}, alnum}, 0xD0},
      {"discard scheme", {0x04, 0, 0xC8, "x", {}, {}, {}}, 0xC0},
      {"store scheme", {0x04, 0, 0xD1, "x", {}, {}, {}}, 0xD0},
      {"indication element, store", {0x04, 0, 0, "x", {0x01, 0x02, 0x80, 0x01}, {}, {}}, 0xD0},
      {"indication element, discard", {0x04, 0, 0, "x", {0x01, 0x02, 0x00, 0x01}, {}, {}}, 0xC0},
      {"ports only", {0x04, 0, 0, "x", {0x05, 0x04, 0x0B, 0x84, 0x23, 0xF0}, {}, {}}, 0x00},
      {"element past the header", {0x04, 0, 0, "x", {0x05, 0x04, 0x0B, 0x84}, {}, {}}, 0x00},
  };
  for (const auto& c : kGroups) EXPECT_EQ(sms_waiting_group(deliver_part(c.sms).data()), c.group) << c.what;
}

TEST(SmsPortAddressing, TextHeadersAndHeaderElements) {
  const struct {
    const char* what;
    Sms sms;
    // The digit count must fit exactly and a space must follow: 4 or 14 digits pass after "//SCKL"
    // and 2 or 10 after "//SCK", while one digit more fails. Text starts count in 7-bit text but
    // not in 8-bit data, where the header elements decide.
    bool ported;
  } kCases[] = {
      {"//SCKL, 4 digits", {0x04, 0, 0, "//SCKL23F0 hello", {}, {}, {}}, true},
      {"//SCKL, 5 digits", {0x04, 0, 0, "//SCKL23F0A hello", {}, {}, {}}, false},
      {"//SCKL, 14 digits", {0x04, 0, 0, "//SCKL23F0C0DE0A0201 x", {}, {}, {}}, true},
      {"//SCKL, 15 digits", {0x04, 0, 0, "//SCKL23F0C0DE0A02011 x", {}, {}, {}}, false},
      {"//SCKL, lower case digits", {0x04, 0, 0, "//SCKLabcd x", {}, {}, {}}, true},
      {"//SCKL, no space", {0x04, 0, 0, "//SCKL23F0", {}, {}, {}}, false},
      {"//SCK, 2 digits", {0x04, 0, 0, "//SCK9F x", {}, {}, {}}, true},
      {"//SCK, 3 digits", {0x04, 0, 0, "//SCK9F0 x", {}, {}, {}}, false},
      {"//SCK, 10 digits", {0x04, 0, 0, "//SCK9F9FC00201 x", {}, {}, {}}, true},
      {"Business Card and a line feed", {0x04, 0, 0, "Business Card\nN:Smith", {}, {}, {}}, true},
      {"Business Card and a space", {0x04, 0, 0, "Business Card x", {}, {}, {}}, true},
      {"Business Cards", {0x04, 0, 0, "Business Cards", {}, {}, {}}, false},
      {"plain text", {0x04, 0, 0, "see you at 8", {}, {}, {}}, false},
      {"8-bit data with a text header", {0x04, 0, 0xF5, "", {}, {'/', '/', 'S', 'C', 'K', '9', 'F', ' '}, {}}, false},
      {"16-bit ports", {0x04, 0, 0xF5, "", {0x05, 0x04, 0x0B, 0x84, 0x23, 0xF0}, {1, 2, 3}, {}}, true},
      {"8-bit ports and concatenation", {0x04, 0, 0xF5, "", {0x00, 0x03, 1, 2, 1, 0x04, 0x02, 0x84, 0xF0}, {1}, {}}, true},
      {"WCMP element", {0x04, 0, 0xF5, "", {0x09, 0x01, 0x05}, {1}, {}}, true},
      {"concatenation only", {0x04, 0, 0xF5, "", {0x00, 0x03, 1, 2, 1}, {1}, {}}, false},
      {"ports of the wrong length", {0x04, 0, 0xF5, "", {0x05, 0x03, 0x0B, 0x84, 0x23}, {1}, {}}, false},
  };
  for (const auto& c : kCases) EXPECT_EQ(sms_port_addressed(deliver_part(c.sms).data()), c.ported) << c.what;

  // An element that runs past the header's end, and a header longer than the user data.
  Bytes d = deliver_part({0x04, 0, 0xF5, "", {0x05, 0x04, 0x0B, 0x84, 0x23, 0xF0}, {1}, {}});
  // The port element takes 2 + 4 = 6 bytes, so a header length of 4 cuts it off, although its
  // bytes are still there in the user data.
  d[SMS_DP_UD] = 4;
  EXPECT_FALSE(sms_port_addressed(d.data())) << "elements must end at the header's length";
  // The user data is 1 + 6 + 1 = 8 bytes long, so a header of 255 cannot fit in it.
  d[SMS_DP_UD] = 0xFF;
  EXPECT_FALSE(sms_port_addressed(d.data())) << "a header past the user data";
}

TEST_F(SmsServerTest, TheTextOfAMessageByItsCodingAndHeader) {
  const struct {
    const char* what;
    Sms sms;
    // In the escape case 0x1B 0x65 becomes the euro sign and 0x1B 0x1B a space. UCS-2 and 8-bit
    // messages give a null pointer and not an empty string.
    const char16_t* text;  // null: no text
  } kCases[] = {
      {"7-bit", {0x04, 0, 0x00, "Hello", {}, {}, {}}, u"Hello"},
      {"7-bit after a header", {0x04, 0, 0x00, "Hi", {0x00, 0x03, 7, 2, 1}, {}, {}}, u"Hi"},
      {"7-bit, class 1 scheme", {0x04, 0, 0xF1, "ok", {}, {}, {}}, u"ok"},
      {"escape pairs", {0x04, 0, 0x00, std::string("\x1b\x65\x1b\x1b!", 5), {}, {}, {}}, u"\u20ac !"},
      {"UCS-2", {0x04, 0, 0x08, "", {}, {0x00, 0x41}, {}}, nullptr},
      {"8-bit", {0x04, 0, 0xF5, "", {}, {0x41}, {}}, nullptr},
  };
  // Registered for key 1 so that each message stays current while it is read.
  request(requesters_[0], 0x0D, {SMS_TYPE_DELIVERY, 0, 1});
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    arrive(c.sms);
    Object* m = sms_message_current();
    ASSERT_NE(m, nullptr);
    // The text comes back as a heap block that the caller has to free, which happens once both
    // branches are done.
    auto* text = word_ptr<Ucs2Char>(Object_Send0(m, SMSMSG_GET_TEXT));
    if (!c.text) {
      EXPECT_EQ(text, nullptr);
    } else {
      ASSERT_NE(text, nullptr);
      EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(text)), std::u16string(c.text));
      // Room for three characters, less than "Hello" needs, so the copy must stop after two and
      // still end with a zero. The two-letter texts fit exactly and return the same count.
      std::array<Ucs2Char, 3> small{};
      EXPECT_EQ(Object_Send2(m, SMSMSG_COPY_TEXT, obj_word(small.data()), small.size()), 2u) << "n - 1 and a zero";
      EXPECT_EQ(small[2], 0);
    }
    os_mem_free(text);
    // Ends the message, so the next case becomes the current one and does not wait behind it.
    request(requesters_[0], 0x12, Bytes(SMS_ACK_RECORD, 0));
    EXPECT_EQ(sms_message_current(), nullptr) << "acknowledged by its client";
  }
}

TEST_F(SmsServerTest, AClassZeroMessageIsAcknowledgedAndNotifiedButReachesNoClientNorTheStore) {
  // Both kinds of client are registered before the message arrives. The first one's silence is
  // then due to the message class and not to a lack of registration.
  request(requesters_[0], 0x0D, {SMS_TYPE_DELIVERY, 0, 1});
  request(requesters_[1], 0x67, {0x10, 0x00});  // the SMS client table, mask 0x1000
  ASSERT_EQ(to(kRequester + 1).size(), 1u);
  EXPECT_EQ(to(kRequester + 1)[0].payload, (Bytes{9, SMS_ANSWER_TABLE, 0x10, 0x00}));
  g_received.clear();

  arrive({0x04, 0, 0x10, "flash", {}, {}, {}});
  EXPECT_EQ(g_acks.size(), 1u);
  EXPECT_TRUE(g_errors.empty());
  EXPECT_TRUE(to(kPhone).empty()) << "nothing for the phone's store";
  EXPECT_TRUE(to(kRequester).empty()) << "the key-1 client gets no class-0 message";
  const auto told = to(kRequester + 1);
  ASSERT_EQ(told.size(), 1u) << "notified with 0x1000";
  const Received& n = told[0];
  EXPECT_EQ(n.key, ComMgr_MakeKey(SMS_SERVER_RESOURCE, SMS_ANSWER_NOTIFY));
  ASSERT_GE(n.payload.size(), 2u + 16u);
  EXPECT_EQ(n.payload[2], SMS_TYPE_DELIVERY);
  EXPECT_EQ(n.payload[2 + SMS_SR_DELIVER + SMS_DP_DCS], 0x10);
  EXPECT_TRUE(g_ddi.empty()) << "the phone's store (mask 0x100) is not told";
  EXPECT_EQ(sms_message_current(), nullptr);
}

TEST_F(SmsServerTest, AnUnclaimedMessageGoesToThePhonesServerAndItsAnswerDecides) {
  const struct {
    const char* what;
    // The high byte 0x14 is resource 20. Just the low byte, the message id, goes into the answer:
    // 0x1405 is sent as 0x05 and 0x14C9 as 0xC9.
    std::uint16_t key;
    // A refusal's data decides the cause. Byte 1 at 0, or stores at 10 of 10 and 20 of 20, gives
    // cause 22 and the memory-full message. With byte 1 at 4 and the first store at 6 of 10 the
    // cause is 111 and nothing is indicated.
    Bytes data;
    Bytes error;  // empty: acknowledged
    bool memory_full;
  } kAnswers[] = {
      {"taken", 0x1405, {0, 0, 0, 0}, {}, false},
      {"refused, no free place", 0x1406, {3, 0, 5, 10, 20, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 22, 0, 0, 0}, true},
      {"refused, both stores at capacity", 0x1406, {3, 1, 10, 10, 20, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       {1, 22, 0, 0, 0}, true},
      {"refused, room left", 0x1406, {3, 4, 6, 10, 20, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 111, 0, 0, 0}, false},
      {"refused without data", 0x14C9, {}, {0, 0, 0, 0, 0}, false},
  };
  for (const auto& c : kAnswers) {
    SCOPED_TRACE(c.what);
    g_received.clear();
    g_acks.clear();
    g_errors.clear();
    g_ddi.clear();
    arrive({0x04, 0, 0x00, "hello", {}, {}, {}});
    const auto asked = to(kPhone);
    ASSERT_EQ(asked.size(), 1u) << "message 4 to resource 20";
    EXPECT_EQ(asked[0].key, ComMgr_MakeKey(SMS_PHONE_RESOURCE, SMS_PHONE_UNCLAIMED));
    ASSERT_EQ(asked[0].payload.size(), 2u + SMS_UNCLAIMED_RECORD);
    EXPECT_EQ(asked[0].payload[0], SMS_PHONE_TRANSACTION);
    EXPECT_EQ(asked[0].payload[2], SMS_TYPE_DELIVERY);
    EXPECT_EQ(asked[0].payload[2 + SMS_SR_DELIVER + SMS_DP_UDL], 5);
    EXPECT_EQ(asked[0].payload[2 + SMS_SERVER_RECORD], 3) << "the request byte";
    // The message has to stay current between question and answer, because the phone's later
    // answer is applied to it and neither hook has been called yet.
    EXPECT_NE(sms_message_current(), nullptr) << "waiting for the answer";

    Bytes answer = {SMS_PHONE_TRANSACTION, static_cast<std::uint8_t>(c.key)};
    answer.insert(answer.end(), c.data.begin(), c.data.end());
    from_phone(answer);
    EXPECT_EQ(sms_message_current(), nullptr);
    if (c.error.empty()) {
      EXPECT_EQ(g_acks.size(), 1u);
      EXPECT_TRUE(g_errors.empty());
      // The store's own client is told by direct call and not by a message, so this shows up in
      // g_ddi and not in a probe.
      ASSERT_EQ(g_ddi.size(), 1u) << "the phone's store is notified (mask 0x100)";
      EXPECT_EQ(g_ddi[0].first, SMS_DDI_NOTIFY);
    } else {
      EXPECT_TRUE(g_acks.empty());
      ASSERT_EQ(g_errors.size(), 1u);
      EXPECT_EQ(g_errors[0], c.error);
    }
    const auto indicated = to(kListener);
    EXPECT_EQ(indicated.size(), c.memory_full ? 1u : 0u) << "message 144 under resource 2";
    if (!indicated.empty()) {
      EXPECT_EQ(indicated[0].key, ComMgr_MakeKey(SMS_SERVER_RESOURCE, SMS_MEMORY_FULL_MESSAGE));
    }
  }
  // An answer of another transaction is not the phone server's answer to this message.
  arrive({0x04, 0, 0x00, "again", {}, {}, {}});
  // 0x05 is the id that accepted the message in the first case, so it is the transaction 7 that
  // keeps this answer from ending the wait.
  from_phone({7, 0x05, 0, 0, 0, 0});
  EXPECT_NE(sms_message_current(), nullptr);
}

TEST_F(SmsServerTest, TwoMessagesWaitAndAThirdIsRejectedAtOnce) {
  // The first message becomes current, the second takes the one waiting place, and the third finds
  // both taken.
  for (const char* t : {"one", "two", "three"}) arrive({0x04, 0, 0x00, t, {}, {}, {}});
  ASSERT_EQ(g_errors.size(), 1u) << "the third";
  EXPECT_EQ(g_errors[0], (Bytes{0, 0, 0, 0, 0})) << "without cause";
  EXPECT_EQ(to(kPhone).size(), 1u) << "only the current one is processed";
  ASSERT_NE(sms_message_next(), nullptr);

  // Ending the current message also starts the next one within the same delivery run, which is why
  // the phone has its second question without another arrival.
  from_phone({SMS_PHONE_TRANSACTION, 0x05, 0, 0, 0, 0});
  ASSERT_EQ(to(kPhone).size(), 2u) << "the next one moved up and was processed";
  EXPECT_EQ(to(kPhone)[1].payload[2 + SMS_SR_DELIVER + SMS_DP_UDL], 3) << "\"two\"";
  EXPECT_EQ(sms_message_next(), nullptr);
  from_phone({SMS_PHONE_TRANSACTION, 0x85});
  EXPECT_EQ(sms_message_current(), nullptr) << "0x85 drops the current one";
}

TEST_F(SmsServerTest, APortAddressedMessageReachesTheWdpLayerAndAnOrdinaryOneDoesNot) {
  const Bytes udh = {0x05, 0x04, 0x0B, 0x84, 0x23, 0xF0};
  arrive({0x04, 0, 0xF5, "", udh, {0x01, 0x06, 0x01, 0xAE}, {}});
  const auto at_wdp = to(kWdp);
  ASSERT_EQ(at_wdp.size(), 1u);
  EXPECT_EQ(at_wdp[0].key, ComMgr_MakeKey(SMS_SERVER_RESOURCE, WDP_SMS_DELIVER_ID)) << "message 17 from resource 2";
  // The record as the WDP layer reads it.
  ASSERT_EQ(at_wdp[0].payload.size(), 2u + WDP_SMS_DELIVER_WIRE);
  // Drops transaction and id. In the remaining record byte 13 is the first octet, 15 the data
  // coding and 16 the user-data length.
  const Bytes rec(at_wdp[0].payload.begin() + 2, at_wdp[0].payload.end());
  EXPECT_EQ(rec[0], 0);
  EXPECT_EQ(rec[13] & 0x40, 0x40);
  EXPECT_EQ(rec[15], 0xF5);
  EXPECT_EQ(rec[16], 11);
  EXPECT_EQ(Bytes(rec.begin() + WDP_SMS_DELIVER_UD, rec.begin() + WDP_SMS_DELIVER_UD + 11),
            (Bytes{6, 0x05, 0x04, 0x0B, 0x84, 0x23, 0xF0, 0x01, 0x06, 0x01, 0xAE}));
  // The acknowledgement goes out without any answer from the WDP double, so a port-addressed
  // message does not hold up the queue.
  EXPECT_EQ(g_acks.size(), 1u) << "the network's answer";
  EXPECT_EQ(sms_message_current(), nullptr) << "the queue moves on";

  g_received.clear();
  arrive({0x04, 0, 0x00, "//SCKL23F0 x", {}, {}, {}});
  EXPECT_EQ(to(kWdp).size(), 1u) << "a text header";
  g_received.clear();
  arrive({0x04, 0, 0x00, "just text", {}, {}, {}});
  EXPECT_TRUE(to(kWdp).empty());
  EXPECT_EQ(to(kPhone).size(), 1u) << "an ordinary message goes to the phone's store";
}

TEST_F(SmsServerTest, ARegisteredClientGetsTheMessageAndAnswersForIt) {
  auto answers = [&](std::size_t i) { return to(static_cast<std::uint8_t>(kRequester + i)); };
  // Transaction 4 differs from the default 9, so the answer shows that it was taken from this
  // request.
  request(requesters_[0], 0x0D, {SMS_TYPE_DELIVERY, 0, 1}, 4);
  ASSERT_EQ(answers(0).size(), 1u);
  EXPECT_EQ(answers(0)[0].payload, (Bytes{4, SMS_ANSWER_REGISTERED, 0}));
  // Registration results by request.
  const struct {
    const char* what;
    std::size_t from;
    // The record is {type, 0, key}. A refusal gives its reason in the third byte of the answer: 8
    // when another requester holds the registration, 5 for a type without class or a record too
    // short to hold a key.
    Bytes record;
    Bytes answer;
  } kRegistrations[] = {
      {"the same requester again", 0, {SMS_TYPE_DELIVERY, 0, 2}, {9, SMS_ANSWER_REGISTERED, 2}},
      {"another requester", 1, {SMS_TYPE_DELIVERY, 0, 1}, {9, SMS_ANSWER_REFUSED, SMS_REFUSED_KEY_IN_USE}},
      {"a type without class", 1, {7, 0, 1}, {9, SMS_ANSWER_REFUSED, SMS_REFUSED_GENERAL}},
      {"a short request", 1, {SMS_TYPE_DELIVERY}, {9, SMS_ANSWER_REFUSED, SMS_REFUSED_GENERAL}},
  };
  for (const auto& c : kRegistrations) {
    g_received.clear();
    request(requesters_[c.from], 0x0D, c.record);
    ASSERT_EQ(answers(c.from).size(), 1u) << c.what;
    EXPECT_EQ(answers(c.from)[0].payload, c.answer) << c.what;
  }

  g_received.clear();
  arrive({0x04, 0, 0x00, "for you", {}, {}, {}});
  ASSERT_EQ(answers(0).size(), 1u);
  EXPECT_EQ(answers(0)[0].key, ComMgr_MakeKey(SMS_SERVER_RESOURCE, SMS_ANSWER_DELIVER));
  // A client took the message, so the phone's server is not asked at all.
  EXPECT_TRUE(to(kPhone).empty());
  // The client refuses it: a cause record rejects.
  request(requesters_[0], 0x13, {1, 111, 0, 0, 0});
  // Request 0x13 has two outcomes. A record that starts with a cause is passed to the network as
  // it stands, while the all-zero record sent further down makes the server try the phone's store.
  ASSERT_EQ(g_errors.size(), 1u);
  EXPECT_EQ(g_errors[0], (Bytes{1, 111, 0, 0, 0}));

  // A class-3 message also matches key 0; a key-2 client takes ordinary ones.
  arrive({0x04, 0, 0x00, "again", {}, {}, {}});
  // Handed on without a cause: the phone's store gets it.
  request(requesters_[0], 0x13, {0, 0, 0, 0, 0});
  EXPECT_EQ(to(kPhone).size(), 1u);
  // The phone accepts, which empties the queue. Otherwise the message sent after the
  // unregistration would just wait behind this one.
  from_phone({SMS_PHONE_TRANSACTION, 0x05, 0, 0, 0, 0});

  // Unregistered (key 101): the next message is unclaimed.
  g_received.clear();
  request(requesters_[0], 0x0D, {SMS_TYPE_DELIVERY, 0, 101});
  arrive({0x04, 0, 0x00, "nobody", {}, {}, {}});
  EXPECT_EQ(to(kPhone).size(), 1u);
  // Exactly one answer, and it is the one to the unregistration, which is confirmed with the same
  // id as a registration. A second entry would mean that the message was still delivered to this
  // requester.
  EXPECT_TRUE(answers(0).size() == 1u && answers(0)[0].payload[1] == SMS_ANSWER_REGISTERED);
}

TEST_F(SmsServerTest, AClientsVerdictAcknowledgesWithItsBytesOrRejects) {
  request(requesters_[0], 0x0D, {SMS_TYPE_DELIVERY, 0, 1});
  arrive({0x04, 0, 0x00, "a", {}, {}, {}});
  // A first byte of 1 accepts. The 2 after it shows up at byte 4 of the acknowledgement, and the
  // two bytes that follow land at 15 and 16.
  const std::array<std::uint8_t, 4> taken = {1, 2, 0xAB, 0xCD};
  Object_Send1(sms_message_current(), SMSMSG_CLIENT_REPLY, obj_word(taken.data()));
  ASSERT_EQ(g_acks.size(), 1u);
  EXPECT_EQ(g_acks[0][0], 1);
  EXPECT_EQ(g_acks[0][4], 2);
  EXPECT_EQ(g_acks[0][5], 7);
  EXPECT_EQ(g_acks[0][15], 0xAB);
  EXPECT_EQ(g_acks[0][16], 0xCD);

  arrive({0x04, 0, 0x00, "b", {}, {}, {}});
  // A first byte of 0 refuses, and the error record is then filled in by the message itself, since
  // the verdict carries no cause.
  const std::array<std::uint8_t, 2> refused = {0, 0};
  Object_Send1(sms_message_current(), SMSMSG_CLIENT_REPLY, obj_word(refused.data()));
  ASSERT_EQ(g_errors.size(), 1u);
  EXPECT_EQ(g_errors[0], (Bytes{1, 111, 1, 0, 212}));
  EXPECT_EQ(sms_message_current(), nullptr);
}

TEST_F(SmsServerTest, TheClientTableHoldsSevenAndAnEighthChangesNothing) {
  // The store's client took one slot at start-up.
  EXPECT_EQ(sms_client_table_count(), 1u);
  // The mask is sent high byte first, so {0x08, 0x00} is 0x0800. Six registrations and the store's
  // client make seven.
  for (std::size_t i = 0; i < 6; ++i) request(requesters_[i], 0x67, {0x08, 0x00});
  EXPECT_EQ(sms_client_table_count(), 7u);
  g_received.clear();
  request(requesters_[6], 0x67, {0x08, 0x00});
  EXPECT_EQ(sms_client_table_count(), 7u);
  ASSERT_EQ(to(kRequester + 6).size(), 1u);
  // An answer with mask 0 tells the requester that nothing was registered.
  EXPECT_EQ(to(kRequester + 6)[0].payload, (Bytes{9, SMS_ANSWER_TABLE, 0, 0})) << "no room";
  // Bits no message class knows are dropped; a zero mask leaves the table.
  g_received.clear();
  // The table is still full here, but requester 0 already has an entry, so its new mask is
  // accepted. Of 0x0801 the bit 0x0001 is dropped and 0x0800 is answered.
  request(requesters_[0], 0x67, {0x08, 0x01});
  EXPECT_EQ(to(kRequester)[0].payload, (Bytes{9, SMS_ANSWER_TABLE, 0x08, 0x00}));
  request(requesters_[0], 0x67, {0x00, 0x00});
  EXPECT_EQ(sms_client_table_count(), 6u);
}

TEST_F(SmsServerTest, OtherRequestsAreAnsweredAsUnsupported) {
  for (std::uint8_t id : {0x05, 0x44, 0x99}) {
    g_received.clear();
    // The unsupported answer is just transaction and id, so 33 comes back with nothing of the
    // three data bytes.
    request(requesters_[2], id, {1, 2, 3}, 33);
    ASSERT_EQ(to(kRequester + 2).size(), 1u) << int(id);
    EXPECT_EQ(to(kRequester + 2)[0].payload, (Bytes{33, SMS_ANSWER_UNSUPPORTED}));
  }
  // An acknowledgement from resource 18 is served by the WDP layer's client kind, from
  // elsewhere by the answering one: both acknowledge the current message.
  for (Probe* from : {&resource18_, &requesters_[3]}) {
    request(requesters_[0], 0x0D, {SMS_TYPE_DELIVERY, 0, 1});
    arrive({0x04, 0, 0x00, "x", {}, {}, {}});
    g_acks.clear();
    // The sender is not the requester registered for the message, yet its acknowledgement ends the
    // message, since it is applied to the current one.
    request(*from, 0x12, Bytes(SMS_ACK_RECORD, 0));
    EXPECT_EQ(g_acks.size(), 1u);
    EXPECT_EQ(sms_message_current(), nullptr);
    // Removes the registration so that the second round starts from the same state as the first.
    request(requesters_[0], 0x0D, {SMS_TYPE_DELIVERY, 0, 101});
  }
}

TEST_F(SmsServerTest, HostileArrivalsAreAnsweredAndHeldNowhere) {
  // A type without class and a truncated indication: the network hears a protocol error.
  arrive({0x04, 0, 0x00, "x", {}, {}, {}}, 55);
  // Six bytes in all: a valid type but far too little data for a message. It is answered with the
  // same error as the unknown type and leaves nothing in the queue.
  from_phone({0, 0x84, SMS_TYPE_DELIVERY, 1, 2, 3});
  ASSERT_EQ(g_errors.size(), 2u);
  for (const Bytes& e : g_errors) EXPECT_EQ(e, (Bytes{1, 111, 0, 0, 0}));
  EXPECT_EQ(sms_message_current(), nullptr);
  // A user-data length beyond the record reads no further than it.
  Sms big{0x04, 0, 0x00, std::string(160, 'a'), {}, {}, {}};
  request(requesters_[0], 0x0D, {SMS_TYPE_DELIVERY, 0, 1});
  arrive(big);
  // The length is changed in the stored message after it has arrived, so this tests the reading of
  // the text and not the checks on arrival. The result must stay at 160 characters although the
  // length says 255.
  obj_cast<DeliveryMessage>(sms_message_current())->deliver[SMS_DP_UDL] = 255;
  auto* text = word_ptr<Ucs2Char>(Object_Send0(sms_message_current(), SMSMSG_GET_TEXT));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(text)).size(), 160u);
  os_mem_free(text);
}

TEST_F(SmsServerTest, ASimDataDownloadGoesToTheSimWhenItsServiceIsOffered) {
  g_sim_download = true;
  // Protocol id 0x7F with the class-2 coding 0xF6 marks data for the SIM. The download hook
  // returns true, so the message is acknowledged without a client or the phone's store.
  arrive({0x04, 0x7F, 0xF6, "", {}, {0x02, 0x70}, {}});
  EXPECT_EQ(g_acks.size(), 1u);
  EXPECT_TRUE(to(kPhone).empty());
  EXPECT_EQ(sms_message_current(), nullptr);
  g_sim_download = false;
  arrive({0x04, 0x7F, 0xF6, "", {}, {0x02, 0x70}, {}});
  EXPECT_EQ(to(kPhone).size(), 1u) << "without the service it is an ordinary class-2 message";
}

}  // namespace

namespace {

// What the handset's SMS path did with the object world's submits: the records written to the
// emulator's outgoing SMS files, and the phone SMS server's reports that went on to the MMI's
// routers (those the submit's client did not take).
std::vector<Bytes> g_sent;
// Codes of reports that no hook took. An empty list after a submit of the object world shows that
// the messages application was not told about it.
std::vector<std::uint16_t> g_routed;

// Adds the handset's sending side to the server fixture. The driver and the phone's SMS server are
// joined by direct calls, so a submit reaches g_sent before request returns, and a test plays the
// network by calling sms_submit_done or sms_submit_result.
class SmsServerSubmitTest : public SmsServerTest {
 protected:
  void SetUp() override {
    SmsServerTest::SetUp();
    g_sent.clear();
    g_routed.clear();
    ui_event_hooks_init();
    sms_send_hooks_set([](const std::uint8_t* r) { g_sent.emplace_back(r, r + SMS_SUBMIT_RECORD_SIZE); });
    // The driver's post of request 5218 reaches the phone's SMS server as the router would
    // hand it on; the server's reports run the UI task's hooks before the routers.
    DdiHooks ddi;
    ddi.ui_event_post = [](std::uint16_t code, unsigned, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c) {
      // Just the submit request is passed on; other codes posted by the driver are ignored.
      if (code == 5218) sms_submit(a, reinterpret_cast<std::uint8_t*>(b), c);
    };
    ddi_hooks_set(ddi);
    SmsServerHooks phone;
    phone.ui_event_raise = [](std::uint16_t code, unsigned count, std::uintptr_t a, std::uintptr_t b,
                              std::uintptr_t c) {
      // The arguments must be in UiEventArgs before the hooks run, because the hooks get the event
      // code and the hook point and nothing else from this call.
      UiEventArgs = {static_cast<std::uint8_t>(count), {a, b, c}};
      // UI_EVENT_NONE means that a hook took the report, so it is neither logged nor freed here.
      if (ui_event_hooks_run(code, UI_HOOK_BEFORE_APPL) == UI_EVENT_NONE) return;
      g_routed.push_back(code);
      // A report that nobody took still owns its heap block. This hook stands in for the routers,
      // so it frees the block, or the heap check would fail.
      os_mem_free(reinterpret_cast<void*>(UiEventArgs.arg[0]));
    };
    sms_server_hooks_set(phone);
  }
  // The sending side is reset before the base class runs, because the base class ends with the
  // heap comparison and a submit still held would count against it.
  void TearDown() override {
    sms_server_reset();
    sms_send_reset();
    ddi_hooks_set(DdiHooks{});
    SmsServerTest::TearDown();
  }
  // The 198 bytes of a WDP submit: 8-bit data with a port header, closing byte 1.
  static Bytes submit_record() {
    // The layout is: centre from byte 1, first octet at 13, coding at 16, user-data length at 17,
    // destination from 18 and validity at 30. The 10 bytes of user data are the length byte 6, a
    // 6-byte port element and "abc".
    Bytes r(WDP_SMS_SUBMIT_WIRE, 0);
    r[0] = 2;
    sms_text_to_sc_address("+447785016005", &r[1]);
    r[13] = 0x51;
    r[16] = 0xF5;
    const Bytes ud = {6, 5, 4, 0x23, 0xF0, 0xC0, 0x00, 'a', 'b', 'c'};
    r[17] = static_cast<std::uint8_t>(ud.size());
    gsm_address_encode("+441234567890", &r[18]);
    r[30] = 167;
    std::copy(ud.begin(), ud.end(), r.begin() + WDP_SMS_SUBMIT_UD);
    r[WDP_SMS_SUBMIT_CLOSING] = 1;
    return r;
  }
  // Makes a zero-filled heap block with the given first bytes. It must come from the phone's heap
  // because the send functions take it over and the tests never free it. The head must not be
  // longer than n.
  static std::uint8_t* block(std::size_t n, std::initializer_list<std::uint8_t> head) {
    auto* b = static_cast<std::uint8_t*>(os_mem_alloc(n));
    std::memset(b, 0, n);
    std::copy(head.begin(), head.end(), b);
    return b;
  }
};

TEST_F(SmsServerSubmitTest, ASubmitGoesOutThroughTheHandsetsSmsPathAndItsReportAnswersTheWdpLayer) {
  const Bytes wire = submit_record();
  request(wdp_, SMS_REQUEST_SUBMIT, wire, 7);
  ASSERT_EQ(g_sent.size(), 1u) << "the outgoing SMS file's record";
  // The comparison stops before the closing byte, which belongs to the exchange with the WDP layer
  // and comes back in the answer.
  EXPECT_EQ(Bytes(g_sent[0].begin(), g_sent[0].begin() + WDP_SMS_SUBMIT_CLOSING),
            Bytes(wire.begin(), wire.begin() + WDP_SMS_SUBMIT_CLOSING))
      << "centre, first octet, scheme, destination, validity and user data as the bearer built them";
  EXPECT_TRUE(sms_server_submit_pending());
  EXPECT_TRUE(to(kWdp).empty()) << "no answer before the network's";

  // The network confirms: message 2 with the acknowledgement and the closing byte; the
  // messages application hears nothing of it.
  sms_submit_done(block(SMS_SEND_ACK, {0, 1, 1, 0x3F}));
  ComMgr_DeliverLocalMessages();
  ASSERT_EQ(to(kWdp).size(), 1u);
  const Received confirm = to(kWdp)[0];
  EXPECT_EQ(confirm.key, 0x0202);
  // Two bytes of transaction and id, then 176 of record: the 175-byte acknowledgement and the
  // closing byte.
  ASSERT_EQ(confirm.payload.size(), 2 + SMS_SUBMIT_CONFIRM_RECORD);
  EXPECT_EQ(confirm.payload[0], 7) << "the request's transaction";
  // The block handed to sms_submit_done had 0 in its first byte, so the 1 was filled in by the
  // phone's side on the way here.
  EXPECT_EQ(confirm.payload[2], 1) << "the message reference the phone gave";
  EXPECT_EQ(confirm.payload.back(), 1) << "the closing byte";
  EXPECT_TRUE(g_routed.empty());
  EXPECT_FALSE(sms_server_submit_pending());
  // The handset must be free again, or the second submit would fail at once and not reach the
  // network.
  EXPECT_FALSE(sms_busy());

  // The next one fails in the network: message 3 with the phone's error.
  g_received.clear();
  request(wdp_, SMS_REQUEST_SUBMIT, wire, 8);
  ASSERT_EQ(g_sent.size(), 2u);
  // The block holds {1, 127, 0, 0, 0}. With the closing byte 1 appended it becomes the 6-byte
  // failure record, this time under transaction 8.
  sms_submit_result(block(SMS_SEND_ERROR, {1, 127}));
  ComMgr_DeliverLocalMessages();
  ASSERT_EQ(to(kWdp).size(), 1u);
  EXPECT_EQ(to(kWdp)[0].key, 0x0203);
  EXPECT_EQ(to(kWdp)[0].payload, (Bytes{8, SMS_ANSWER_SUBMIT_FAILURE, 1, 127, 0, 0, 0, 1}));
  EXPECT_TRUE(g_routed.empty());
}

TEST_F(SmsServerSubmitTest, ASubmitWhileTheHandsetSendsOrAShortOneFailsAtOnceAndSendsNothing) {
  // The messages application's own submit is out: the bearer's fails at once (and resends later).
  sms_submit(SMS_MESSAGES, block(SMS_SUBMIT_RECORD_SIZE, {2}));
  request(wdp_, SMS_REQUEST_SUBMIT, submit_record(), 3);
  ASSERT_EQ(to(kWdp).size(), 1u);
  // The error {0, 3, 0, 0, 0} is made by the server itself, since the network was never asked. The
  // closing byte is still returned, so the bearer gets the same record form as for a failure in
  // the network.
  EXPECT_EQ(to(kWdp)[0].payload, (Bytes{3, SMS_ANSWER_SUBMIT_FAILURE, 0, 3, 0, 0, 0, 1}));
  EXPECT_TRUE(g_sent.empty());
  EXPECT_FALSE(sms_server_submit_pending());
  // That submit's report is the messages application's.
  sms_submit_done(block(SMS_SEND_ACK, {}));
  // The object world has no submit waiting, so its hook leaves the report alone and it goes on to
  // the routers.
  EXPECT_EQ(g_routed, (std::vector<std::uint16_t>{SMS_EVENT_SENT}));

  g_received.clear();
  // The handset is free again by now, so it is the record's length, 3 bytes where 198 are needed,
  // that makes this submit fail.
  request(wdp_, SMS_REQUEST_SUBMIT, {2, 0, 0}, 4);
  ASSERT_EQ(to(kWdp).size(), 1u);
  EXPECT_EQ(to(kWdp)[0].key, 0x0203) << "a record shorter than the submit's";
  EXPECT_TRUE(g_sent.empty());
}

}  // namespace
