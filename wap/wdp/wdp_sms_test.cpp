// The SMS bearer inside WDPServer, in the message network of a test thread: a user double
// (WTP's place) opens SMS handles and sends datagrams; an SMS-server double on resource 2
// records the submit records, confirms or refuses them, and plays received messages. The
// submits are read back by python3-gammu and tshark (tests/wap/sms_submit_decode.py).
#include "wap/wdp/wdp_sms.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/services/phone_heap.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/sms_codec.h"
#include "platform/objects/objects_test_support.h"
#include "port/byte_order.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using objects_test::Probe;

constexpr std::uint8_t kUser = 106, kSmsServer = 30;
// These are the keys under which the user double sees the server's answers. An accepted datagram
// gives kOkResp at once and kSentInd after its last segment is confirmed; kInlineInd carries the
// datagram's bytes in the message itself, which is why record() unpacks kInd alone.
constexpr std::uint16_t kOkResp = 0x2608, kFailResp = 0x2609, kSentInd = 0x260A, kErrorInd = 0x260B,
                        kInd = 0x260E, kInlineInd = 0x260D;

struct Received {
  std::uint8_t to;
  std::uint16_t key;
  Bytes payload;
  Bytes data;  // a unit-data indication's datagram
};
std::vector<Received> g_received;

// Runs while the message is being delivered, so it copies the payload instead of keeping the
// pointer. For a kInd to the user it also unpacks the datagram and frees the buffer, as a real
// user would have to; without that free the heap comparison in TearDown would fail.
void record(Probe* self, Object*, std::uint8_t* payload, std::uint16_t key) {
  Received r{self->cl.object_id, key, Bytes(payload, payload + ComMgr_MessageSize(payload)), {}};
  if (self->cl.object_id == kUser && key == kInd) {
    MsgUnitdataInd u{};
    if (msg_unpack_unitdata_ind(payload, &u)) r.data.assign(u.data, u.data + u.length);
    os_mem_free(u.data);
  }
  g_received.push_back(r);
}

// Stands still unless a test advances it, so segments do not age by the real time a test takes.
std::uint64_t g_now = 0;
std::uint64_t test_clock() { return g_now; }

// A destination or originator address in the fixed-size field of the SMS records. The first byte
// counts digits, not bytes: kPeer gives 12, the plus sign not counted.
Bytes tp_address(const char* text) {
  Bytes f(SMS_ADDRESS_FIELD, 0);
  gsm_address_encode(text, f.data());
  return f;
}
// The service-centre address goes through a different encoder from tp_address(), so the two
// helpers must not be swapped.
Bytes sc_address(const char* text) {
  Bytes f(SMS_ADDRESS_FIELD, 0);
  sms_text_to_sc_address(text, f.data());
  return f;
}

const char* kPeer = "+441234567890";
const char* kCentre = "+447785016005";

class WdpSmsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(PhoneHeapCreate(), 1); }
  static void TearDownTestSuite() { PhoneHeapDestroy(); }

  // The heap level is taken before anything is registered, so that TearDown can compare against
  // it. The bearer table is emptied before wdp_sms_install(), since the other order would wipe out
  // the bearer just plugged in.
  void SetUp() override {
    g_received.clear();
    g_now = 0;
    heap_free_ = PhoneHeapBytesFree();
    router_ = objects_test::CaptureRouter::router();
    ComMgr_SetRouter(&router_);
    ComMgr_Init(&reg_);
    for (Probe* p : {&user_, &sms_}) {
      *p = objects_test::make_probe();
      p->on_receive = record;
    }
    ComMgr_RegisterObject(&user_.cl.head, kUser, 40);
    ComMgr_RegisterObject(&sms_.cl.head, kSmsServer, WDP_SMS_SERVER_RESOURCE);
    wdp_bearers() = WdpBearers{};
    wdp_sms_install();
    wdp_sms_clock() = test_clock;
    ASSERT_EQ(WDPServer_Initialize(0, WDP_OBJECT_ID, WDP_RESOURCE), 0);
  }
  // The order matters: pending messages are delivered while the objects still exist, then the
  // bearer gives up its queue and stored segments, then the server is reset and what that posted
  // is delivered. The heap is compared last, after the router's captures and the registry are
  // gone. A test may therefore end with a datagram still on the air.
  void TearDown() override {
    deliver();
    wdp_sms_reset();
    WDPServer_Reset();
    wdp_bearers() = WdpBearers{};
    ComMgr_DeliverLocalMessages();
    objects_test::CaptureRouter::release_all();
    ComMgr_Exit();
    ComMgr_SetRouter(nullptr);
    EXPECT_EQ(PhoneHeapBytesFree(), heap_free_) << "a block or buffer was not released";
  }
  // Handling one message can post others, so it repeats until a pass delivers nothing. The limit
  // of 1000 passes makes an endless exchange end in failed expectations instead of a hang.
  static void deliver() {
    for (int i = 0; i < 1000 && ComMgr_DeliverLocalMessages() > 0; ++i) {
    }
  }
  // Sends a packed request in the user's name and runs the network until it is quiet, so the
  // answers are already in g_received when this returns.
  void from_user(std::uint8_t* payload) {
    Object_Send(wdp_self(), CL_SEND_REQ, obj_word(&user_.cl.head), obj_word(payload), 0);
    deliver();
  }
  // Builds a message as the SMS server would: byte 0 is zero, byte 1 the message id, and the body
  // starts at byte 2. Offsets in the record layouts therefore count from byte 2 of the message.
  void from_sms_server(std::uint8_t id, const Bytes& body) {
    std::uint8_t* m = ComMgr_AllocMessage(2 + body.size());
    m[0] = 0;
    m[1] = id;
    std::memcpy(m + 2, body.data(), body.size());
    Object_Send(wdp_self(), CL_SEND_RESP, obj_word(&sms_.cl.head), obj_word(m), 0);
    deliver();
  }
  // Confirms the one submit on the air, which lets the next segment or the next queued datagram
  // go. A datagram of n segments needs n calls.
  void confirm() { from_sms_server(2, Bytes(176, 0)); }
  void refuse() { from_sms_server(3, Bytes(6, 0)); }
  // Plays the expiry of the resend timer directly, so a test need not wait the
  // WDP_SMS_RESEND_TICKS after a refusal.
  void resend_timer() {
    Object_Send(wdp_self(), TIMER_EXPIRED, wdp_timer_id(WDP_TIMER_SMS_RESEND), WDP_TIMER_SMS_RESEND, 0);
    deliver();
  }

  // An SMS handle on the port towards the peer's port 9200; answers its number.
  std::uint8_t open(std::uint16_t port, std::uint16_t options = 0, bool copying = false) {
    MsgHandleReq r{};
    r.transaction = 1;
    r.bearer_kind = WAP_BEARER_SMS;
    r.local_port = port;
    r.peer_port = 9200;
    r.param = options;
    r.address_kind = 0;
    const Bytes peer = tp_address(kPeer), centre = sc_address(kCentre);
    r.address_length = static_cast<std::uint8_t>(peer.size());
    std::memcpy(r.address, peer.data(), peer.size());
    std::memcpy(r.service_number, centre.data(), centre.size());
    from_user(msg_pack_handle_req(WDP_HANDLE_REQ, &r));
    // Relies on the server's answer being the last message recorded, which holds because
    // from_user() has already delivered everything.
    const Bytes& ok = g_received.back().payload;
    WdpHandle* h = wdp_handle_by_number(ok[2]);
    // Set on the handle itself after opening; it selects the inline form of the indication,
    // kInlineInd in place of kInd.
    if (h) h->copying = copying;
    // 0 stands for a refused request, so tests can check the number as a truth value.
    return ok[1] == WDP_HANDLE_OK_RESP ? ok[2] : 0;
  }
  void send(std::uint8_t handle, const Bytes& data, bool text = false) {
    MsgUnitdata r{};
    msg_clear_unitdata(&r);
    r.handle = handle;
    r.pass3 = text ? 1 : 0;
    r.length = static_cast<std::uint16_t>(data.size());
    // An empty datagram still gets a block of one byte, so the request does not depend on what an
    // allocation of size 0 returns. The length field stays 0.
    r.data = static_cast<std::uint8_t*>(os_mem_alloc(data.size() ? data.size() : 1));
    if (!data.empty()) std::memcpy(r.data, data.data(), data.size());
    from_user(msg_pack_unitdata(WDP_UNITDATA_REQ, &r));
  }
  // The submit records in the order sent, resends included. The two leading message bytes are cut
  // off, so r[17] is byte 17 of the layout in wdp_sms.h, the user-data length.
  static std::vector<Bytes> submits() {
    std::vector<Bytes> out;
    for (const Received& r : g_received)
      if (r.to == kSmsServer && r.payload.size() > 2 && r.payload[1] == WDP_SMS_SUBMIT_ID)
        out.emplace_back(r.payload.begin() + 2, r.payload.end());
    return out;
  }
  // Returns copies, so a result taken earlier does not grow when more messages arrive; tests call
  // it again after each step.
  static std::vector<Received> to_user(std::uint16_t key) {
    std::vector<Received> out;
    for (const Received& r : g_received)
      if (r.to == kUser && r.key == key) out.push_back(r);
    return out;
  }

  // A received message: the deliver record's fields.
  struct Deliver {
    std::uint8_t type = 0;
    // Bit 0x40, which announces a user-data header, is clear here. Messages built with a header
    // use 0x44 instead.
    std::uint8_t first_octet = 0x04;
    std::uint8_t dcs = 0x04;
    // Counted in septets for 7-bit text and in octets for 8-bit data, header included. It is kept
    // apart from ud.size() so that a test can let the two disagree.
    std::uint8_t udl = 0;
    Bytes ud;
    const char* originator = kPeer;
  };
  // Lays the fields out at the offsets of the deliver record and plays it as message 0x11. User
  // data past 160 bytes is cut because the field spans bytes 36 to 195, but udl is passed on
  // unchanged and may claim more than the field holds.
  void receive(const Deliver& d) {
    Bytes rec(WDP_SMS_DELIVER_WIRE, 0);
    rec[0] = d.type;
    const Bytes centre = sc_address(kCentre), from = tp_address(d.originator);
    std::memcpy(&rec[1], centre.data(), centre.size());
    rec[13] = d.first_octet;
    rec[15] = d.dcs;
    rec[16] = d.udl;
    std::memcpy(&rec[17], from.data(), from.size());
    const std::uint8_t stamp[7] = {0x62, 0x21, 0x62, 0x22, 0x10, 0x00, 0x00};
    std::memcpy(&rec[29], stamp, 7);
    if (!d.ud.empty()) std::memcpy(&rec[WDP_SMS_DELIVER_UD], d.ud.data(), std::min<std::size_t>(d.ud.size(), 160));
    from_sms_server(WDP_SMS_DELIVER_ID, rec);
  }
  // 8-bit data with a 16-bit port header, and a concatenation element when count is not 0.
  static Deliver binary(std::uint16_t port, const Bytes& payload, std::uint8_t ref = 0, std::uint8_t count = 0,
                        std::uint8_t number = 0) {
    Deliver d;
    d.first_octet = 0x44;
    d.dcs = 0xF5;
    // The first byte is the header length without itself: 6 for the port element (5, 4, two ports
    // of two bytes), or 11 with the 5 bytes of the concatenation element. The source port is fixed
    // at 0x23F0, that is 9200. With a count and two payload bytes, udl becomes 1 + 11 + 2 = 14.
    d.ud = {static_cast<std::uint8_t>(count ? 11 : 6), 5, 4, static_cast<std::uint8_t>(port >> 8),
            static_cast<std::uint8_t>(port), 0x23, 0xF0};
    if (count) d.ud.insert(d.ud.end(), {0, 3, ref, count, number});
    d.ud.insert(d.ud.end(), payload.begin(), payload.end());
    d.udl = static_cast<std::uint8_t>(d.ud.size());
    return d;
  }
  static Deliver text(const std::string& t) {
    Deliver d;
    d.dcs = 0x00;
    // Characters are taken as septets unchanged, so a text may use only characters whose ASCII and
    // GSM default alphabet codes agree; '@', '$' and '_' do not.
    Bytes septets(t.begin(), t.end());
    d.ud.assign((septets.size() * 7 + 7) / 8, 0);
    gsm7_pack(d.ud.data(), septets.data(), septets.size());
    // The length is in septets while ud holds packed octets: the 16 characters of "//SCKL23F0
    // hello" fill (16 * 7 + 7) / 8 = 14 octets, but udl is 16.
    d.udl = static_cast<std::uint8_t>(septets.size());
    return d;
  }

  Probe user_{}, sms_{};
  ComMgrRouter router_;
  ComMgrRegistry reg_{COMMGR_MAX_ENTRIES, 100, nullptr};
  std::size_t heap_free_ = 0;
};

// Letters suit both the text form and the 8-bit form. As 128 is not a multiple of 26, a second
// segment starts at another letter ('y' after 'a'), so swapped or shifted segments show up in a
// comparison.
Bytes pattern(std::size_t n, std::uint8_t base = 'a') {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(base + i % 26);
  return b;
}

std::string hex(const Bytes& b) {
  std::string s;
  char c[3];
  for (std::uint8_t x : b) {
    std::snprintf(c, sizeof c, "%02x", x);
    s += c;
  }
  // An empty value becomes "-", the mark the decoder's fields also use for something absent.
  return s.empty() ? "-" : s;
}

// The decoder's lines for the records (gammu's and tshark's fields).
std::vector<std::string> decode(const std::vector<Bytes>& records) {
  char dir[] = "/tmp/z7k4_wdp_sms_XXXXXX";
  if (!mkdtemp(dir)) return {"mkdtemp failed"};
  const std::string in = std::string(dir) + "/records.txt", out = std::string(dir) + "/fields.txt";
  {
    // The braces close the stream, and so flush it, before the decoder reads the file.
    std::ofstream f(in);
    for (const Bytes& r : records) f << hex(r) << "\n";
  }
  // The time limit turns a stuck decoder into a failure, and the error output goes to the same
  // file so that its text ends up among the lines.
  const std::string cmd = "timeout 120 /usr/bin/python3 '" Z7K4_SOURCE_DIR "/tests/wap/sms_submit_decode.py' '" +
                          std::string(dir) + "' < '" + in + "' > '" + out + "' 2>&1";
  const int status = std::system(cmd.c_str());
  std::vector<std::string> lines;
  std::ifstream f(out);
  for (std::string line; std::getline(f, line);) lines.push_back(line);
  // The extra first line upsets the caller's count of one line per record, and the caller prints
  // that line in its failure message.
  if (status != 0) lines.insert(lines.begin(), "decoder failed");
  std::system(("rm -rf '" + std::string(dir) + "'").c_str());
  return lines;
}

// Returns the value up to the next space, or to the end of the line if none follows. The "=" is
// part of the search, so "part" does not hit "parts=". A missing field gives "?", distinct from
// the decoder's "-".
std::string field(const std::string& line, const std::string& name) {
  const std::size_t at = line.find(name + "=");
  if (at == std::string::npos) return "?";
  const std::size_t from = at + name.size() + 1;
  return line.substr(from, line.find(' ', from) - from);
}

// The lengths sit on both sides of each limit. As data, 133 + 7 header bytes fill 140 octets; 134
// needs the 12-byte header twice, giving 128 + 12 = 140 and 6 + 12 = 18. As text, 11 header
// characters + 149 make 160; 150 would make 161, so it goes as data in parts of 140 and 22 + 12 =
// 34.
TEST_F(WdpSmsTest, DatagramsGoAsTheSubmitsGammuAndTsharkRead) {
  const std::uint8_t h = open(49999);
  ASSERT_NE(h, 0);
  struct Case {
    const char* name;
    std::size_t length;
    bool text;
    std::vector<std::size_t> udls;  // user-data length of each submit
    const char* coding;
  };
  const Case cases[] = {
      {"133 bytes: one SMS of 140 octets", 133, false, {140}, "8bit"},
      {"134 bytes: two SMS of 140 and 18 octets", 134, false, {140, 18}, "8bit"},
      {"149 characters as text with //SCKL", 149, true, {160}, "Default_No_Compression"},
      {"150 characters go as data", 150, true, {140, 34}, "8bit"},
  };
  std::vector<Bytes> records;
  struct Expect {
    const Case* c;
    std::size_t part;
    std::uint16_t sequence;
    Bytes payload;
  };
  std::vector<Expect> expect;
  // Follows the bearer's counter, which wdp_sms_reset() puts back at 1 after each test of this
  // fixture.
  std::uint16_t sequence = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes data = pattern(c.length);
    const std::size_t before = submits().size();
    send(h, data, c.text);
    // One confirmation for each expected segment; too few segments or too many show in the count
    // of submits below.
    for (std::size_t i = 0; i < c.udls.size(); ++i) confirm();
    const auto sent = submits();
    ASSERT_EQ(sent.size() - before, c.udls.size());
    for (std::size_t i = 0; i < c.udls.size(); ++i) {
      const Bytes& r = sent[before + i];
      EXPECT_EQ(r.size(), WDP_SMS_SUBMIT_WIRE);
      EXPECT_EQ(r[17], c.udls[i]) << "user-data length of part " << i + 1;
      EXPECT_EQ(r[30], 167) << "validity period";
      EXPECT_EQ(r[WDP_SMS_SUBMIT_CLOSING], 1);
      records.push_back(r);
      Bytes payload;
      // A text that fits one SMS carries its port as characters in front of the data: 9200 is
      // 0x23F0, so the text begins "//SCKL23F0 ", 11 characters. The twelfth byte of head is the
      // terminating zero.
      if (c.text && c.udls.size() == 1) {
        char head[12];
        std::snprintf(head, sizeof head, "//SCKL%04X ", 9200);
        payload.assign(head, head + 11);
        payload.insert(payload.end(), data.begin(), data.end());
      } else {
        // Segment i carries the bytes from i * 128; for 150 bytes the second part is 128 to 149,
        // 22 bytes.
        const std::size_t from = c.udls.size() == 1 ? 0 : i * 128;
        const std::size_t n = c.udls.size() == 1 ? data.size() : std::min<std::size_t>(128, data.size() - from);
        payload.assign(data.begin() + static_cast<std::ptrdiff_t>(from),
                       data.begin() + static_cast<std::ptrdiff_t>(from + n));
      }
      expect.push_back({&c, i + 1, sequence, payload});
    }
    const auto sent_ind = to_user(kSentInd);
    ASSERT_FALSE(sent_ind.empty());
    EXPECT_EQ(load_be16(sent_ind.back().payload.data() + 3), sequence) << "data sent for the accepted number";
    // A number is used up by each datagram, not by each segment, and also by datagrams that fit
    // one SMS.
    ++sequence;
  }
  const std::vector<std::string> lines = decode(records);
  ASSERT_EQ(lines.size(), expect.size()) << (lines.empty() ? "" : lines[0]);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Expect& e = expect[i];
    SCOPED_TRACE(std::string(e.c->name) + ", part " + std::to_string(e.part));
    const std::string& l = lines[i];
    EXPECT_EQ(field(l, "number"), kPeer) << l;
    EXPECT_EQ(field(l, "coding"), e.c->coding) << l;
    EXPECT_EQ(field(l, "text"), hex(e.payload)) << l;
    EXPECT_EQ(field(l, "malformed"), "-") << l;
    if (e.c->udls.size() == 1 && e.c->text) {
      EXPECT_EQ(field(l, "dst"), "-") << "a text SMS has no header";
      continue;
    }
    EXPECT_EQ(field(l, "dst"), "9200") << l;
    EXPECT_EQ(field(l, "src"), "49999") << l;
    if (e.c->udls.size() == 1) {
      EXPECT_EQ(field(l, "parts"), "-") << l;
    } else {
      // The 8-bit concatenation element has room for just the low byte of the sequence number,
      // here 2 and 4 for the two split datagrams.
      EXPECT_EQ(field(l, "ref"), std::to_string(e.sequence & 0xFF)) << l;
      EXPECT_EQ(field(l, "parts"), std::to_string(e.c->udls.size())) << l;
      EXPECT_EQ(field(l, "part"), std::to_string(e.part)) << l;
    }
  }
}

// A cycle has 65535 - 255 = 65280 values, so 70000 calls pass the wrap. The low byte serves as the
// concatenation reference, and skipping means that 255 is followed by 257.
TEST_F(WdpSmsTest, SequenceNumbersSkipEveryMultipleOf256AndWrapTo1) {
  std::uint32_t want = 1;
  for (int i = 0; i < 70000; ++i) {
    const std::uint16_t got = wdp_sms_sequence_next();
    ASSERT_EQ(got, want) << "call " << i;
    do want = want == 65535 ? 1 : want + 1;
    while ((want & 0xFF) == 0);
  }
}

// The datagram is one byte over the limit first; then each missing address is tried alone, and a
// last row with both addresses shows that the same request is otherwise accepted.
TEST_F(WdpSmsTest, RefusedDatagramsGetTheirCause) {
  const std::uint8_t h = open(49999);
  send(h, Bytes(WDP_SMS_DATAGRAM_MAX + 1, 1));
  ASSERT_EQ(to_user(kFailResp).size(), 1u);
  EXPECT_EQ(to_user(kFailResp)[0].payload[3], WDP_CAUSE_TOO_LONG);

  // Handle 0: the addresses come with the datagram.
  const struct {
    bool centre, destination;
    std::uint8_t cause;
  } rows[] = {{false, true, WDP_CAUSE_NO_CENTRE}, {true, false, WDP_CAUSE_NO_DESTINATION}, {true, true, 0}};
  for (const auto& row : rows) {
    g_received.clear();
    MsgUnitdata r{};
    // The handle is not set after the clearing and stays 0, which makes the server take bearer,
    // ports and addresses from r.peer.
    msg_clear_unitdata(&r);
    r.peer.bearer_kind = WAP_BEARER_SMS;
    r.peer.source_port = 49998;
    r.peer.destination_port = 9200;
    if (row.centre) {
      const Bytes c = sc_address(kCentre);
      std::memcpy(r.peer.service_number, c.data(), c.size());
    }
    if (row.destination) {
      const Bytes a = tp_address(kPeer);
      r.peer.address_length = static_cast<std::uint8_t>(a.size());
      std::memcpy(r.peer.address, a.data(), a.size());
    }
    r.length = 3;
    r.data = static_cast<std::uint8_t*>(os_mem_alloc(3));
    std::memcpy(r.data, "abc", 3);
    from_user(msg_pack_unitdata(WDP_UNITDATA_REQ, &r));
    if (row.cause) {
      ASSERT_EQ(to_user(kFailResp).size(), 1u);
      EXPECT_EQ(to_user(kFailResp)[0].payload[3], row.cause);
      EXPECT_TRUE(submits().empty());
    } else {
      EXPECT_EQ(to_user(kOkResp).size(), 1u);
      ASSERT_EQ(submits().size(), 1u);
      // Byte 18 opens the destination field with its digit count, 12 for kPeer.
      EXPECT_EQ(submits()[0][18], 12) << "the datagram's destination, 12 digits";
    }
  }
}

// The submits run: segment 1, segment 2, segment 2 again after each of two refusals, and after the
// third refusal the queued datagram, five in all. Giving up reports an error to the user in place
// of the sent indication and does not block the queue.
TEST_F(WdpSmsTest, ARefusedSegmentIsResentUpToThreeFailuresThenTheNextDatagramGoes) {
  const std::uint8_t h = open(49999);
  send(h, pattern(200));  // two segments
  send(h, pattern(5));    // waits in the queue
  // The count covers waiting datagrams; the one on the air is not in it.
  EXPECT_EQ(wdp_sms_queued(), 1u);
  confirm();  // the first segment went
  ASSERT_EQ(submits().size(), 2u);
  refuse();
  EXPECT_EQ(wdp_sms_send_state(), WDP_SMS_WAITING);
  resend_timer();
  ASSERT_EQ(submits().size(), 3u);
  EXPECT_EQ(submits()[2], submits()[1]) << "the kept segment goes again";
  refuse();
  resend_timer();
  refuse();
  EXPECT_TRUE(to_user(kSentInd).empty());
  ASSERT_EQ(to_user(kErrorInd).size(), 1u);
  const Bytes e = to_user(kErrorInd)[0].payload;
  EXPECT_EQ(e[3], 2) << "type";
  EXPECT_EQ(e[6], WDP_CAUSE_NOT_SENT) << "code";
  // No timer is played after the last refusal, so the fifth submit must come from handling the
  // refusal itself.
  ASSERT_EQ(submits().size(), 5u) << "the queued datagram follows at once";
  EXPECT_EQ(submits()[4][17], 12) << "5 bytes behind a 7-byte header";
  confirm();
  EXPECT_EQ(to_user(kSentInd).size(), 1u);
  EXPECT_EQ(wdp_sms_send_state(), WDP_SMS_IDLE);
}

TEST_F(WdpSmsTest, ReceivedMessagesReachTheHandleOfTheirPort) {
  // One handle for each way a port is found: the "//SCKL" text header, the vCard text that has no
  // header, and the port element of 8-bit data.
  const std::uint8_t scl = open(0x23F0);
  const std::uint8_t card = open(WDP_SMS_VCARD_PORT);
  const std::uint8_t data = open(2948);
  ASSERT_TRUE(scl && card && data);

  receive(text("//SCKL23F0 hello"));
  auto ind = to_user(kInd);
  ASSERT_EQ(ind.size(), 1u);
  EXPECT_EQ(ind[0].payload[2], scl);
  // The header and the space behind it are removed before delivery.
  EXPECT_EQ(ind[0].data, (Bytes{'h', 'e', 'l', 'l', 'o'}));
  EXPECT_EQ(ind[0].payload[5], 1) << "text flag";

  const std::string vcard = "Business Card\nBEGIN:VCARD\nN:Smith\nEND:VCARD";
  receive(text(vcard));
  ind = to_user(kInd);
  ASSERT_EQ(ind.size(), 2u);
  EXPECT_EQ(ind[1].payload[2], card);
  // This text names no port. It goes to WDP_SMS_VCARD_PORT, and since there is no header to strip,
  // its first line stays in the datagram.
  EXPECT_EQ(ind[1].data, Bytes(vcard.begin(), vcard.end())) << "kept whole";

  // Segment 2, a repeated segment 2 with other bytes, then segment 1: one datagram, 1 then 2.
  receive(binary(2948, {'X', 'X'}, 7, 2, 2));
  // Same reference, count and number as the stored segment but other bytes, so the final datagram
  // shows which copy was kept: the later one.
  receive(binary(2948, {'c', 'd'}, 7, 2, 2));
  EXPECT_EQ(to_user(kInd).size(), 2u);
  EXPECT_EQ(wdp_sms_stored_segments(), 1u) << "the repeat replaced the stored one";
  receive(binary(2948, {'a', 'b'}, 7, 2, 1));
  ind = to_user(kInd);
  ASSERT_EQ(ind.size(), 3u);
  EXPECT_EQ(ind[2].payload[2], data);
  EXPECT_EQ(ind[2].data, (Bytes{'a', 'b', 'c', 'd'}));
  EXPECT_EQ(ind[2].payload[4], 7) << "the concatenation reference";
  EXPECT_EQ(ind[2].payload[5], 0) << "8-bit data";
  EXPECT_EQ(wdp_sms_stored_segments(), 0u);

  // A report record is answered with message 18 and not delivered.
  Deliver report;
  report.type = 1;
  receive(report);
  bool answered = false;
  for (const Received& r : g_received)
    answered = answered || (r.to == kSmsServer && r.payload[1] == WDP_SMS_REPORT_ID &&
                            r.payload.size() == 2 + WDP_SMS_REPORT_RECORD);
  EXPECT_TRUE(answered);
  EXPECT_EQ(to_user(kInd).size(), 3u);
}

TEST_F(WdpSmsTest, MalformedHeadersDeliverNothing) {
  open(2948);
  // Builds 8-bit data from raw header elements. The length byte is the true one unless
  // header_length is given, which lets a row claim a header longer than what follows; udl keeps
  // the real size.
  const auto with = [](Bytes udh_elements, Bytes payload, int header_length = -1) {
    Deliver d;
    d.first_octet = 0x44;
    d.dcs = 0xF5;
    d.ud = {static_cast<std::uint8_t>(header_length < 0 ? udh_elements.size() : header_length)};
    d.ud.insert(d.ud.end(), udh_elements.begin(), udh_elements.end());
    d.ud.insert(d.ud.end(), payload.begin(), payload.end());
    d.udl = static_cast<std::uint8_t>(d.ud.size());
    return d;
  };
  const Bytes ports = {5, 4, 0x0B, 0x84, 0x23, 0xF0};
  auto join = [](Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // Each row breaks one rule of the header. The overrunning element, for example, claims 9 bytes
  // where the header has 4 left, and the length 40 stands in user data of 7 bytes.
  const struct {
    const char* name;
    Deliver d;
  } rows[] = {
      {"concatenation count 0", with(join(ports, {0, 3, 1, 0, 1}), {'x'})},
      {"segment number 0", with(join(ports, {0, 3, 1, 2, 0}), {'x'})},
      {"segment number above the count", with(join(ports, {0, 3, 1, 2, 3}), {'x'})},
      {"16-bit concatenation count 0", with(join(ports, {8, 4, 0, 1, 0, 1}), {'x'})},
      {"an element running past the header", with({5, 9, 0x0B, 0x84, 0x23, 0xF0}, {'x', 'y', 'z'})},
      {"a header longer than the user data", with(ports, {}, 40)},
      {"a header length of 255", with(ports, {}, 255)},
      {"an element head cut by the header's end", with(join(ports, {0}), {'x'})},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    receive(row.d);
    EXPECT_TRUE(to_user(kInd).empty());
    // Dropping is not enough: a bad segment kept in the table would take a place until it timed
    // out.
    EXPECT_EQ(wdp_sms_stored_segments(), 0u);
  }
  // The same header well formed is delivered.
  receive(with(ports, {'o', 'k'}));
  // Shows that the port, the handle and the helper are right, so the rows above were dropped for
  // their headers.
  EXPECT_EQ(to_user(kInd).size(), 1u);
}

// Each segment's payload is its own reference, so a delivered datagram tells which stored segment
// it was built from.
TEST_F(WdpSmsTest, ReassemblyIsBoundedInDatagramsAndTime) {
  open(2948);
  // Nine datagrams begun: the first one's segment goes to make room.
  for (std::uint8_t ref = 1; ref <= WDP_SMS_DATAGRAMS_IN_PROGRESS + 1; ++ref) receive(binary(2948, {ref}, ref, 2, 1));
  // The ninth datagram pushes out the oldest, reference 1, and leaves 8 segments. Reference 2 then
  // completes and leaves 7, and the late segment of reference 1 finds no sibling and is stored,
  // making 8 again.
  EXPECT_EQ(wdp_sms_stored_segments(), WDP_SMS_DATAGRAMS_IN_PROGRESS);
  receive(binary(2948, {'z'}, 2, 2, 2));
  ASSERT_EQ(to_user(kInd).size(), 1u);
  EXPECT_EQ(to_user(kInd)[0].data, (Bytes{2, 'z'}));
  receive(binary(2948, {'z'}, 1, 2, 2));
  EXPECT_EQ(to_user(kInd).size(), 1u) << "datagram 1 lost its first segment";
  // A segment that waited too long is freed.
  g_now += WDP_SMS_REASSEMBLY_TICKS;
  receive(binary(2948, {'z'}, 3, 2, 2));
  EXPECT_EQ(to_user(kInd).size(), 1u) << "its sibling was freed";
  // The clock has moved by exactly WDP_SMS_REASSEMBLY_TICKS, so reaching the limit already counts
  // as too old. All 8 waiting segments go, not just the sibling of reference 3, and the new one
  // remains.
  EXPECT_EQ(wdp_sms_stored_segments(), 1u) << "only the newest is kept";
}

// The two option bits together ask for the sender check and for the address block in the
// indication.
TEST_F(WdpSmsTest, TheSenderCheckAndTheAddressBlockFollowTheHandlesOptions) {
  const std::uint8_t h = open(2948, 0x02 | 0x08);
  WdpHandle* wh = wdp_handle_by_number(h);
  ASSERT_NE(wh, nullptr);
  wh->remote_port = 0x23F0;  // the source port binary() gives
  Deliver stranger = binary(2948, {'n', 'o'});
  // The ports are those of the accepted message, so the originator's number is what gets this one
  // dropped.
  stranger.originator = "+449999999999";
  receive(stranger);
  EXPECT_TRUE(to_user(kInd).empty()) << "another sender is dropped";
  receive(binary(2948, {'o', 'k'}));
  const auto ind = to_user(kInd);
  ASSERT_EQ(ind.size(), 1u);
  MsgUnitdataInd u{};
  // The unpacking function takes a message, so the recorded bytes are put into a fresh one, which
  // is freed again before the heap is compared.
  std::uint8_t* copy = ComMgr_AllocMessage(ind[0].payload.size());
  std::memcpy(copy, ind[0].payload.data(), ind[0].payload.size());
  ASSERT_TRUE(msg_unpack_unitdata_ind(copy, &u));
  ComMgr_FreeMessage(copy);
  EXPECT_EQ(u.address_present, 1);
  EXPECT_EQ(u.peer.source_port, 0x23F0);
  EXPECT_EQ(u.peer.destination_port, 2948);
  // The sender's address field begins with the digit count 12 and 0x91, the type byte of an
  // international number.
  EXPECT_EQ(Bytes(u.peer.address, u.peer.address + 2), (Bytes{12, 0x91}));
  // Nine bytes are a 1, a 7 and seven more, as many as the time stamp that receive() writes.
  EXPECT_EQ(u.peer.extra_length, 9);
  EXPECT_EQ(u.peer.extra[0], 1);
  EXPECT_EQ(u.peer.extra[1], 7);
}

// The report quotes the ports of the datagram that failed, so its source port, 49999 or 0xC34F, is
// the local one and selects the handle.
TEST_F(WdpSmsTest, AWcmpUnreachableReportReachesTheHandleWhoseDatagramItReturns) {
  const std::uint8_t h = open(49999);
  Deliver d;
  d.first_octet = 0x44;
  d.dcs = 0xF5;
  // WCMP type 51, code 1, the undelivered datagram's ports 9200 and 49999, a byte, length 2, data.
  d.ud = {13, 9, 11, 51, 1, 0x23, 0xF0, 0xC3, 0x4F, 0, 2, 0xAA, 0xBB, 0};
  d.udl = static_cast<std::uint8_t>(d.ud.size());
  receive(d);
  const auto e = to_user(kErrorInd);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].payload[2], h);
  EXPECT_EQ(e[0].payload[3], 2);
  EXPECT_EQ(e[0].payload[6], WDP_CODE_WCMP);
  EXPECT_TRUE(to_user(kInd).empty());
}

TEST_F(WdpSmsTest, ASuspendedHandleGetsAnErrorAndACopyingOneTheInlineForm) {
  const std::uint8_t h = open(2948, 0, true);
  WdpHandle* wh = wdp_handle_by_number(h);
  ASSERT_NE(wh, nullptr);
  // A datagram for a suspended handle is lost and reported. State 2 becomes 3 when that happens,
  // while 1 and 3 stay as they are.
  const struct {
    std::uint8_t suspend, after;
  } rows[] = {{1, 1}, {2, 3}, {3, 3}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.suspend);
    g_received.clear();
    wh->suspend_state = row.suspend;
    receive(binary(2948, {'s'}));
    ASSERT_EQ(to_user(kErrorInd).size(), 1u);
    EXPECT_EQ(to_user(kErrorInd)[0].payload[6], WDP_CODE_SUSPENDED);
    EXPECT_EQ(wh->suspend_state, row.after);
    EXPECT_TRUE(to_user(kInlineInd).empty());
  }
  g_received.clear();
  wh->suspend_state = 0;
  receive(binary(2948, {'i', 'n'}));
  const auto ind = to_user(kInlineInd);
  ASSERT_EQ(ind.size(), 1u);
  EXPECT_TRUE(to_user(kInd).empty());
  // In the inline form the length is at bytes 7 and 8, high byte first, and the data begins at
  // byte 9.
  EXPECT_EQ(load_be16(ind[0].payload.data() + 7), 2) << "length";
  EXPECT_EQ(Bytes(ind[0].payload.begin() + 9, ind[0].payload.begin() + 11), (Bytes{'i', 'n'}));
}

TEST_F(WdpSmsTest, RandomUserDataHeadersAreReadWithinTheirBounds) {
  open(2948);
  open(0x23F0);
  // The fixed seed makes a failing round repeatable.
  std::uint32_t x = 12345;
  auto next = [&x] {
    x = x * 1103515245u + 12345u;
    // Takes bits 16 to 23, as the low bits of such a generator repeat after short periods.
    return static_cast<std::uint8_t>(x >> 16);
  };
  for (int i = 0; i < 3000; ++i) {
    Deliver d;
    // The header bit stays set so that the header is parsed in each round; the top bit varies.
    d.first_octet = static_cast<std::uint8_t>(0x44 | (next() & 0x80));
    d.dcs = (i & 1) ? 0xF5 : 0x00;
    // Ranges over 0 to 255 while the field holds 160 bytes, so many rounds claim more data than
    // there is.
    d.udl = next();
    d.ud.resize(160);
    for (std::uint8_t& b : d.ud) b = next();
    // Mostly plausible headers: a port element for 2948 and a concatenation element.
    if (i % 3 == 0) {
      // Reference, count and number each lie in 0 to 3. That mixes impossible values, such as
      // count 0 or a number above the count, with segments that really complete a datagram.
      const std::uint8_t head[] = {11, 5, 4, 0x0B, 0x84, 0, 0, 0, 3, static_cast<std::uint8_t>(next() & 3),
                                   static_cast<std::uint8_t>(next() & 3), static_cast<std::uint8_t>(next() & 3)};
      std::memcpy(d.ud.data(), head, sizeof head);
    }
    receive(d);
    // Checked after each message, so the table may not pass its limit even for a moment. Buffers
    // lost on the way show in TearDown's heap comparison.
    ASSERT_LE(wdp_sms_stored_segments(), WDP_SMS_STORED_MAX);
  }
}

// The parser needs just the text, so no fixture is used. "//SCKL" has ports of four hex digits and
// "//SCK" of two; after the source port come reference, count and number, two digits each, so
// 0A0201 is reference 10, part 1 of 2. A header may follow another "//" word directly, but not
// after a space.
TEST(WdpSmsTextHeader, HeadersOfReceivedTexts) {
  const struct {
    const char* text;
    bool found;
    std::uint16_t destination, source;
    std::uint8_t reference, count, number;
  } rows[] = {
      {"//SCKL23F0 hello", true, 0x23F0, 0, 0, 1, 1},
      {"//SCKL23F0C34F0A0201 part", true, 0x23F0, 0xC34F, 0x0A, 2, 1},
      {"//SCK0B hi", true, 0x0B, 0, 0, 1, 1},
      {"//SCK0B0C010302 hi", true, 0x0B, 0x0C, 1, 3, 2},
      {"//SCKL23G0 hello", false, 0, 0, 0, 0, 0},
      {"//SCKL23F hello", false, 0, 0, 0, 0, 0},
      {"//SCKL23F0C34F0A0203 past the count", false, 0, 0, 0, 0, 0},
      {"//other//SCKL1234 x", true, 0x1234, 0, 0, 1, 1},
      {"//other //SCKL1234 x", false, 0, 0, 0, 0, 0},
      {"no header at all", false, 0, 0, 0, 0, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    const WdpSmsTextHeader h =
        sms_text_header_parse(reinterpret_cast<const std::uint8_t*>(row.text), std::strlen(row.text));
    EXPECT_EQ(h.found, row.found);
    // The numbers in the rows without a header are fillers and are not compared.
    if (!row.found) continue;
    EXPECT_EQ(h.destination, row.destination);
    EXPECT_EQ(h.source, row.source);
    EXPECT_EQ(h.reference, row.reference);
    EXPECT_EQ(h.count, row.count);
    EXPECT_EQ(h.number, row.number);
  }
}

}  // namespace
