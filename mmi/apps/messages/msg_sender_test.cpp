/*
 * Drives the SMS sender through its states and checks the submit records that reach the server. A
 * sending test builds a heap request, starts the sender, pumps the events, types the answers to
 * the queries and then lets the network accept or refuse; what it checks are the records gathered
 * in submitted, the notes and the stored slots. The order matters, because an answer only counts
 * while its query is up: state 5 asks for the number, 6 for the service centre, 9 for the e-mail
 * address. Hooks stay set after a sending, so the tests that set them clear them again.
 */
#include "mmi/apps/messages/msg_sender.h"

#include "mmi/apps/messages/msg_app_fixture.h"

namespace {

using msg_test::MsgApp;
using msg_test::submitted;

// The length leaves out the terminator although the copy includes it: "Hello there" gives 11 from
// a block of 12 bytes. Both blocks belong to the sender once msg_send_start is called, even when
// it refuses, so no test frees them.
SmsSendRequest* text_request(const char* text, std::uint8_t kind = MSG_SEND_NORMAL) {
  const std::size_t n = std::strlen(text);
  auto* r = static_cast<SmsSendRequest*>(os_mem_alloc(sizeof(SmsSendRequest)));
  auto* t = static_cast<std::uint8_t*>(os_mem_alloc(n + 1));
  std::memcpy(t, text, n + 1);
  *r = {static_cast<std::uint16_t>(n), t, kind, SMS_CODING_GSM_LOCAL};
  return r;
}

// Decodes the packed address back to text, so that a test can compare it with the number as typed,
// leading plus included.
std::string destination(const std::vector<std::uint8_t>& r) {
  char text[SMS_ADDRESS_TEXT] = {};
  sms_tp_address_to_text(r.data() + SUBMIT_DA, text);
  return text;
}

class MsgSender : public MsgApp {
 protected:
  // The number query and, when the SIM's set has no centre, the centre's query.
  void answer_queries(const char* number) {
    // A failed ASSERT returns from this helper only; the calling test goes on to its own checks.
    ASSERT_EQ(msg_sender_state(), 5) << "the number is asked";
    type(number);
    if (msg_sender_state() == 6) type("+7090512");
  }
};

TEST_F(MsgSender, AsksForTheNumberAndSendsThroughTheServer) {
  ASSERT_TRUE(msg_send_start(nullptr, text_request("Hello there")));
  pump();
  EXPECT_EQ(appl_current(), APPL_MSG_SENDER);
  // Invalid and empty numbers are refused and asked again.
  type("12a");
  EXPECT_TRUE(note_up(NOTE_ERROR, 944));
  EXPECT_EQ(msg_sender_state(), 5);
  type("");
  EXPECT_TRUE(note_up(NOTE_ERROR, 1107));
  answer_queries("+4912345678");
  ASSERT_EQ(submitted.size(), 1u);
  const auto& r = submitted[0];
  EXPECT_EQ(r[0], 2);
  EXPECT_EQ(destination(r), "+4912345678");
  EXPECT_EQ(r[SUBMIT_DCS], 0x00);
  // With coding scheme 0 the length counts 7-bit characters, not octets: the 11 characters pack
  // into 10 octets, yet the field must say 11.
  EXPECT_EQ(r[SUBMIT_UDL], 11);
  char centre[SMS_ADDRESS_TEXT] = {};
  sms_sc_address_to_text(r.data() + SUBMIT_SC, centre);
  EXPECT_STREQ(centre, "+4479460999") << "the SIM's parameter set gives the centre";
  EXPECT_TRUE(note_up(NOTE_SENDING, 419));
  network_accepts();
  EXPECT_TRUE(note_up(NOTE_SENT, 1303));
  EXPECT_NE(appl_current(), APPL_MSG_SENDER) << "the sender ends after one sending";
  EXPECT_EQ(msg_sender_last_result(), 0);
  // The next sending offers the same number.
  ASSERT_TRUE(msg_send_start(nullptr, text_request("again")));
  pump();
  // The number has to outlive the sender's end, since nothing has been typed in this second
  // sending.
  EXPECT_STREQ(msg_sender_number(), "+4912345678");
}

TEST_F(MsgSender, FailureShowsTheCauseNoteAndStoresNoReport) {
  ui_word(UI_WORD_DELIVERY_REPORTS) = 1;
  const std::uint8_t before = used_slots();
  ASSERT_TRUE(msg_send_start(nullptr, text_request("x")));
  pump();
  answer_queries("5551234");
  ASSERT_EQ(submitted.size(), 1u);
  EXPECT_EQ(submitted[0][SUBMIT_FO] & 0x20, 0x20) << "a report is asked for";
  network_refuses({1, 21, 0, 0, 0});  // sent, network cause 21
  EXPECT_TRUE(note_up(NOTE_ERROR, 1459));
  EXPECT_EQ(msg_sender_last_result(), 1);
  // A pending report is stored only after a successful sending, so a refused one leaves the slot
  // count alone even with reports switched on.
  EXPECT_EQ(used_slots(), before);
}

TEST_F(MsgSender, DeliveryReportsOnStoreAPendingReportAfterSuccess) {
  ui_word(UI_WORD_DELIVERY_REPORTS) = 1;
  const std::uint8_t before = used_slots();
  ASSERT_TRUE(msg_send_start(nullptr, text_request("report me")));
  pump();
  answer_queries("5551234");
  network_accepts();
  ASSERT_EQ(used_slots(), before + 1);
  const std::uint8_t* s = nullptr;
  // The slot number is not known beforehand, so the first used slot (bit 0) whose second byte is 1
  // is taken as the report.
  for (std::uint8_t l = 1; l <= 30 && s == nullptr; ++l)
    if ((slot(l)[0] & 1) && slot(l)[1] == 1) s = slot(l);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s[0], 3);
  EXPECT_EQ(s[18], 0x20) << "pending";
  char text[SMS_ADDRESS_TEXT] = {};
  sms_tp_address_to_text(s + 175, text);
  EXPECT_STREQ(text, "5551234");
}

// Cause kind 0 is looked up by the second byte, kind 1 by the last one: cause 47 of kind 0 and
// 0xC1 of kind 1 both give text 1423. A cause outside the table, such as 99, must return the
// caller's fallback, here 777.
TEST_F(MsgSender, FailureCauseTable) {
  const struct {
    std::array<std::uint8_t, 5> result;
    std::uint16_t text;
  } cases[] = {
      {{0, 4, 0, 0, 0}, 1113},    {{0, 3, 0, 0, 0}, 1435},    {{1, 0, 1, 0, 0x81}, 1384}, {{1, 0, 1, 0, 0xC2}, 1459},
      {{1, 0, 1, 0, 0xC1}, 1423}, {{1, 0, 1, 0, 0xC3}, 1628}, {{1, 47, 0, 0, 0}, 1423},   {{1, 28, 0, 0, 0}, 1628},
      {{1, 99, 0, 0, 0}, 777},
  };
  for (const auto& c : cases) EXPECT_EQ(msg_failure_text(c.result.data(), 777), c.text);
}

TEST_F(MsgSender, JavaMessagesNeedThePermissionAndGoToTheirPort) {
  // Depends on no permission hook being set at this point.
  EXPECT_FALSE(java_sms_send("5551234", "hi", 2, 5000, 0, SMS_CODING_GSM_LOCAL)) << "no permission check: refused";
  MsgSenderHooks h;
  h.java_sms_permitted = [](const char* destination, std::uint16_t port) {
    return std::strcmp(destination, "5551234") == 0 && port == 5000;
  };
  msg_sender_hooks_set(h);
  EXPECT_FALSE(java_sms_send("5559999", "hi", 2, 5000, 0, SMS_CODING_GSM_LOCAL));
  ASSERT_TRUE(java_sms_send("5551234", "hi", 2, 5000, 0, SMS_CODING_GSM_LOCAL));
  pump();
  if (msg_sender_state() == 6) type("+7090512");
  ASSERT_EQ(submitted.size(), 1u) << "sent without asking for the number";
  const auto& r = submitted[0];
  EXPECT_EQ(destination(r), "5551234");
  EXPECT_EQ(r[SUBMIT_PID], 0);
  EXPECT_EQ(r[SUBMIT_FO] & SMS_TP_UDHI, SMS_TP_UDHI);
  const std::uint8_t dcs = r[SUBMIT_DCS];
  // Either form of class 1 passes, and the masks leave the alphabet bits open: 0x11 & 0xD3 is
  // 0x11, and 0xF5 & 0xF3 is 0xF1.
  EXPECT_TRUE((dcs & 0xD3) == 0x11 || (dcs & 0xF3) == 0xF1) << "a text to a port goes as class 1: " << int(dcs);
  // The port header: destination 5000.
  EXPECT_EQ(r[SUBMIT_UD + 1], 5);
  // The port goes high byte first: 5000 is 0x1388, so 0x13 and then 0x88.
  EXPECT_EQ(r[SUBMIT_UD + 3], 5000 >> 8);
  EXPECT_EQ(r[SUBMIT_UD + 4], 5000 & 0xFF);
  network_accepts();
  msg_sender_hooks_set({});
}

// Send to many: each recipient comes from the phonebook's name list (start kind 2 the first
// time, 4 after), its number in the sender's buffer when the list's completion arrives; an
// entry without a usable number opens the list again.
TEST_F(MsgSender, SendToManyTakesEachRecipientFromTheNameList) {
  // Static because the hook is a plain function pointer, so its lambda cannot capture locals; they
  // are refilled here since they survive a repeated run.
  static std::vector<std::uint8_t> kinds;
  static std::vector<const char*> numbers;
  kinds.clear();
  numbers = {"+4911111111", "", "+4922222222"};
  MsgSenderHooks h;
  h.pb_namelist_open = [](char* number, std::uint8_t kind, std::uint16_t completion) {
    // The count of calls so far is also the index of the next entry: the second call finds size 1
    // and delivers the empty number. After three calls the list has nothing more to offer.
    if (kinds.size() == numbers.size()) return false;
    std::strcpy(number, numbers[kinds.size()]);
    kinds.push_back(kind);
    ui_event_raise(ui_event_word(completion, 0), 0, 0, 0);
    return true;
  };
  msg_sender_hooks_set(h);
  ASSERT_TRUE(msg_send_start(nullptr, text_request("to all", MSG_SEND_MANY)));
  pump();
  if (msg_sender_state() == 6) type("+7090512");
  ASSERT_EQ(submitted.size(), 1u);
  EXPECT_EQ(destination(submitted[0]), "+4911111111");
  network_accepts();
  // One acceptance leads to two list openings, the empty entry and then the usable one, before the
  // second record goes out.
  ASSERT_EQ(submitted.size(), 2u) << "the next recipient from the list";
  EXPECT_EQ(destination(submitted[1]), "+4922222222");
  EXPECT_EQ(kinds, (std::vector<std::uint8_t>{2, 4, 4})) << "the entry without a number opened the list again";
  EXPECT_EQ(submitted[0][SUBMIT_UDL], submitted[1][SUBMIT_UDL]) << "the same text to each";
  network_accepts();
  msg_sender_hooks_set({});
  query_close();
}

TEST_F(MsgSender, RawUserDataGoesAsItStands) {
  const std::uint8_t ud[] = {6, 5, 4, 0x15, 0x81, 0, 0, 0xAA, 0xBB};
  ASSERT_TRUE(sms_raw_send(sizeof ud, ud));
  pump();
  answer_queries("5551234");
  ASSERT_EQ(submitted.size(), 1u);
  const auto& r = submitted[0];
  EXPECT_EQ(r[SUBMIT_FO] & 0x40, 0x40);
  // The 8-bit scheme counts octets and the header is part of the count, so the length is the full
  // 9 bytes.
  EXPECT_EQ(r[SUBMIT_UDL], sizeof ud);
  EXPECT_EQ(0, std::memcmp(r.data() + SUBMIT_UD, ud, sizeof ud));
  network_accepts();
}

TEST_F(MsgSender, BusyClientRefusesAndReleases) {
  ASSERT_TRUE(msg_send_start(nullptr, text_request("one")));
  pump();
  answer_queries("5551234");
  EXPECT_TRUE(sms_busy());
  // The refused call has already released its request and text, so there is nothing to clean up
  // here.
  EXPECT_FALSE(msg_send_start(nullptr, text_request("two")));
  network_accepts();
}

}  // namespace

namespace {

TEST_F(MsgSender, EMailSetAsksTheAddressFirstAndSendsItInTheText) {
  // Must be set before the start, because the sender reads the parameter set while it prepares the
  // message.
  sim_image[sim_field::SMS_PARAMS] = 0x32;  // the set's message type: e-mail
  ASSERT_TRUE(msg_send_start(nullptr, text_request("body")));
  pump();
  ASSERT_EQ(msg_sender_state(), 9) << "the address is asked before the number";
  type("a@b.example");
  ASSERT_EQ(msg_sender_state(), 5);
  type("1234");
  ASSERT_EQ(submitted.size(), 1u);
  const auto& r = submitted[0];
  EXPECT_EQ(r[SUBMIT_PID], 0x32);
  // Address, one space and body: 11 + 1 + 4 = 16 characters.
  EXPECT_EQ(r[SUBMIT_UDL], std::strlen("a@b.example body"));
  network_accepts();
}

}  // namespace
