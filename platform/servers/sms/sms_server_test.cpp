#include "platform/servers/sms/sms_server.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/servers/sms/sms_test_fixture.h"

namespace {

using namespace sms_test;
using Bytes = std::vector<std::uint8_t>;

Bytes packed(const std::string& text) {
  Bytes out(text.size() + 1);
  out.resize(gsm7_pack(out.data(), reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  return out;
}

// A part of a concatenated 8-bit message: header {0, 3, ref, total, seq}, then the text.
std::uint8_t* part(std::uint8_t ref, std::uint8_t total, std::uint8_t seq, const std::string& text,
                   const char* sender = "+4912345") {
  Bytes ud = {5, 0, 3, ref, total, seq};
  ud.insert(ud.end(), text.begin(), text.end());
  return SmsServerTest::deliver(0x04, ud, static_cast<std::uint8_t>(ud.size()), 0x44, sender);
}

TEST_F(SmsServerTest, ClassZeroIsShownAndAcknowledgedWithoutStoring) {
  sms_indicate_mt_ddi(deliver(0x10, packed("flash"), 5));
  pump();
  ASSERT_EQ(count(3130), 1);
  const auto* shown = reinterpret_cast<const std::uint8_t*>(find(3130)->a);
  EXPECT_EQ(shown[0], 3);  // memory type: class 0
  EXPECT_EQ(used_slots(), 0);
  ASSERT_EQ(acks.size(), 1u);
  EXPECT_EQ(acks[0][3], 0x10);  // {0, 0, 0, DCS}
  EXPECT_TRUE(errors.empty());
}

TEST_F(SmsServerTest, AnOrdinaryMessageIsStoredIndexedAndAcknowledged) {
  sms_indicate_mt_ddi(deliver(0x00, packed("hello"), 5));
  pump();
  EXPECT_EQ(used_slots(), 1);
  EXPECT_EQ(slot(1)[0], 3);  // received, unread
  EXPECT_EQ(slot(1)[2], 2);  // memory type: on the SIM
  EXPECT_EQ(count(3130), 1);
  EXPECT_EQ(count(3158), 1);
  EXPECT_EQ(acks.size(), 1u);
  EXPECT_EQ(sms_index_table_get()[0][0], 3);
  EXPECT_EQ(sms_unread_count(), 1);
  EXPECT_EQ(sms_index_table_get()[0][35], SMS_NO_CONCAT);
}

TEST_F(SmsServerTest, APortHeaderWithoutUdhiIsDetected) {
  const Bytes ud = {0x06, 0x05, 0x04, 0x00, 0xE4, 0x00, 0x00, 'x'};
  sms_indicate_mt_ddi(deliver(0x00, ud, 9, 0x04));
  pump();
  ASSERT_EQ(count(3130), 1);
  const auto* r = reinterpret_cast<const std::uint8_t*>(find(3130)->a);
  EXPECT_EQ(r[15] & SMS_TP_UDHI, SMS_TP_UDHI);
  EXPECT_EQ(r[45], 0xC2);
  EXPECT_EQ(slot(1)[16] & SMS_TP_UDHI, SMS_TP_UDHI);
}

TEST_F(SmsServerTest, AFullIndexRejectsWithCause22AndMarksMemoryFull) {
  // 45 locations, all used.
  sms_index_reset(45);
  sms_scan_start(sim_result::SMS_READY);
  pump();
  ASSERT_EQ(sms_capacity(), 45);
  for (std::uint8_t l = 1; l <= 45; ++l) {
    auto* s = static_cast<std::uint8_t*>(os_mem_alloc(SMS_SLOT_RECORD));
    std::memset(s, 0, SMS_SLOT_RECORD);
    s[0] = 1;
    s[3] = l;
    sms_storage_ind(s);
  }
  clear_raised();
  sms_indicate_mt_ddi(deliver(0x00, packed("one more"), 8));
  pump();
  EXPECT_EQ(count(3156), 1);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0][0], 1);
  EXPECT_EQ(errors[0][1], SMS_CAUSE_MEMORY_EXCEEDED);
  std::uint32_t status = 0;
  sim_info_read_sms_status(&status);
  EXPECT_EQ((status >> 16) & 1, 0u);  // the network was told the memory is full
  EXPECT_EQ(count(3130), 0);
}

TEST_F(SmsServerTest, AThreePartMessageDeliveredOutOfOrderReassembles) {
  const std::string parts[3] = {"The quick ", "brown fox ", "jumps."};
  for (int seq : {3, 1, 2}) {
    sms_indicate_mt_ddi(part(7, 3, static_cast<std::uint8_t>(seq), parts[seq - 1]));
    pump();
  }
  ASSERT_EQ(used_slots(), 3);
  ASSERT_EQ(sms_concat_count(), 3);
  EXPECT_EQ(sms_unread_count(), 1);  // one complete message
  // The messages application reads the location of part 1 (location 2), then as told.
  SmsReassembly r;
  std::vector<Bytes> read;
  std::uint8_t location = 2;
  for (int guard = 0; guard < 4; ++guard) {
    read.emplace_back(slot(location), slot(location) + SMS_SLOT_RECORD);
    if (sms_concat_part_add(r, read.back().data()) != 3) break;
    location = sms_concat_ref_get(r.next)->location;
  }
  ASSERT_EQ(r.state, 1);
  std::string text;
  for (std::uint8_t p = 0; p < 3; ++p) {
    ASSERT_NE(r.slot[p], 0) << int(p);
    const auto* s = reinterpret_cast<const std::uint8_t*>(r.slot[p]);
    text.append(reinterpret_cast<const char*>(s + 39 + 6), s[19] - 6u);
  }
  EXPECT_EQ(r.slot[3], -1);
  EXPECT_EQ(text, "The quick brown fox jumps.");
  EXPECT_EQ(sms_concat_next_part(r, 0), 1);
  EXPECT_EQ(sms_concat_next_part(r, 2), 255);
}

TEST_F(SmsServerTest, DuplicateAndMalformedConcatenationElements) {
  struct Case {
    std::uint8_t ref, total, seq;
    const char* sender;
    bool linked;
  };
  const Case cases[] = {
      {9, 2, 1, "+111", true},
      {9, 2, 1, "+111", false},  // the same part again
      {9, 2, 1, "+222", true},   // another sender's message
      {9, 0, 0, "+111", false},  // total 0
      {9, 2, 0, "+111", false},  // sequence 0
      {9, 2, 3, "+111", false},  // sequence above total
      {9, 2, 2, "+111", true},
  };
  std::uint8_t location = 0;
  for (const Case& c : cases) {
    sms_indicate_mt_ddi(part(c.ref, c.total, c.seq, "abc", c.sender));
    pump();
    ++location;
    ASSERT_EQ(slot(location)[0], 3) << int(location);
    EXPECT_EQ(sms_index_table_get()[location - 1][35] != SMS_NO_CONCAT, c.linked) << int(location);
  }
  const SmsConcatRecord* second = sms_concat_ref_get(sms_index_table_get()[6][35]);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->first_part, 0);
  EXPECT_EQ(second->first_record, sms_index_table_get()[0][35]);
}

TEST_F(SmsServerTest, AReplaceTypeMessageReusesItsLocation) {
  sms_indicate_mt_ddi(deliver(0x00, packed("first"), 5, 0x04, "+4912345", 0x41));
  sms_indicate_mt_ddi(deliver(0x00, packed("other"), 5, 0x04, "+4999999", 0x41));
  pump();
  sms_indicate_mt_ddi(deliver(0x00, packed("second"), 6, 0x04, "+4912345", 0x41));
  pump();
  EXPECT_EQ(used_slots(), 2);
  std::uint8_t text[6];
  sms_unpack_7bit(text, slot(1) + 39, 6);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(text), 6), "second");
}

TEST_F(SmsServerTest, ReadingMarksUnreadMessagesReadAndDeletingRelinks) {
  for (int seq : {1, 2, 3}) {
    sms_indicate_mt_ddi(part(4, 3, static_cast<std::uint8_t>(seq), "x"));
    pump();
  }
  clear_raised();
  auto* request = static_cast<std::uint8_t*>(os_mem_alloc(2));
  request[0] = 1;
  request[1] = 2;
  sms_request_5212_ddi(SMS_MESSAGES, request);
  pump();
  ASSERT_EQ(count(3103), 1);
  EXPECT_EQ(count(3099), 1);
  EXPECT_EQ(slot(2)[0], 1);
  EXPECT_EQ(sms_index_table_get()[1][0], 1);
  // Deleting the first part makes the second the window's first.
  sms_request_5213_ddi(SMS_MESSAGES, 1, 0);
  pump();
  ASSERT_NE(find(3104), nullptr);
  EXPECT_EQ(find(3104)->a, 1u);
  EXPECT_EQ(slot(1)[0] & 1, 0);
  ASSERT_EQ(sms_concat_count(), 2);
  EXPECT_EQ(sms_concat_ref_get(0)->first_part, 1);
  EXPECT_EQ(sms_concat_ref_get(0)->relinked, 1);
  EXPECT_EQ(sms_concat_ref_get(1)->first_record, 0);
  EXPECT_EQ(sms_index_table_get()[2][35], 1);
  // Location 0 and one past the capacity are invalid.
  clear_raised();
  request = static_cast<std::uint8_t*>(os_mem_alloc(2));
  request[0] = 0;
  request[1] = 31;
  sms_request_5212_ddi(SMS_MESSAGES, request);
  pump();
  ASSERT_NE(find(3105), nullptr);
  EXPECT_EQ(find(3105)->a, 2u);
}

TEST_F(SmsServerTest, SubmitsQueueForTheirRequesterAndBusyRefusalsReachTheRefused) {
  auto submit = [] {
    auto* r = static_cast<std::uint8_t*>(os_mem_alloc(SMS_SUBMIT_RECORD_SIZE));
    std::memset(r, 0, SMS_SUBMIT_RECORD_SIZE);
    r[0] = 2;
    return r;
  };
  sms_send_ddi(SMS_MESSAGES, 0, submit());
  sms_send_ddi(SMS_MESSAGES, 0, submit());  // waits for the first
  sms_send_ddi(SMS_SIMTK + 1, 0, submit()); // another requester: refused
  pump();
  ASSERT_EQ(count(3114), 1);
  const auto* refusal = reinterpret_cast<const std::uint8_t*>(find(3114)->a);
  EXPECT_EQ(refusal[0], 0);
  EXPECT_EQ(refusal[1], 3);
  EXPECT_TRUE(sms_busy());
  // The first acknowledgement sends the queued part, the second answers the requester.
  for (int i = 0; i < 2; ++i) {
    auto* ack = static_cast<std::uint8_t*>(os_mem_alloc(SMS_SEND_ACK));
    std::memset(ack, 0, SMS_SEND_ACK);
    sms_indicate_mo_ack_ddi(ack);
    pump();
  }
  ASSERT_EQ(count(3113), 1);
  const auto* done = reinterpret_cast<const std::uint8_t*>(find(3113)->a);
  std::uint32_t status = 0;
  sim_info_read_sms_status(&status);
  EXPECT_EQ(done[0], status & 0xFF);  // the reference used, kept in the SIM's status word
  EXPECT_FALSE(sms_busy());
  // A refusal {0, 3} reported by the network side leaves the submit in progress alone.
  sms_send_ddi(SMS_MESSAGES, 0, submit());
  pump();
  auto* busy = static_cast<std::uint8_t*>(os_mem_alloc(SMS_SEND_ERROR));
  std::memset(busy, 0, SMS_SEND_ERROR);
  busy[1] = 3;
  sms_indicate_mo_error_ddi(busy);
  pump();
  EXPECT_TRUE(sms_busy());
  auto* fail = static_cast<std::uint8_t*>(os_mem_alloc(SMS_SEND_ERROR));
  std::memset(fail, 0, SMS_SEND_ERROR);
  fail[0] = 1;
  fail[1] = 127;
  sms_indicate_mo_error_ddi(fail);
  pump();
  EXPECT_FALSE(sms_busy());
}

TEST_F(SmsServerTest, ArrivalsWhileStorageIsBusyAreParkedThenRejected) {
  // The storage state is busy until the scan ends.
  sms_client_init();
  sms_indicate_mt_ddi(deliver(0x00, packed("a"), 1));
  sms_indicate_mt_ddi(deliver(0x00, packed("b"), 1));
  pump();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0][1], SMS_CAUSE_PROTOCOL);
  sim_sms_init();
  pump();
  EXPECT_EQ(used_slots(), 1);  // the parked one
}

TEST_F(SmsServerTest, SendTextStoresUnsentPartsAndIsRefusedWhileBusy) {
  const char16_t text[] = u"hello {world}";
  sms_send_text(reinterpret_cast<const Ucs2Char*>(text), 0x00);
  pump();
  EXPECT_EQ(used_slots(), 1);
  EXPECT_EQ(slot(1)[0], 7);
  EXPECT_EQ(slot(1)[1], 2);
  EXPECT_EQ(slot(1)[20], 15);  // two escapes
  EXPECT_EQ(count(3101), 1);
  EXPECT_TRUE(ucs2_is_gsm(reinterpret_cast<const Ucs2Char*>(text)));
  const char16_t cyrillic[] = u"\u0416";
  EXPECT_FALSE(ucs2_is_gsm(reinterpret_cast<const Ucs2Char*>(cyrillic)));
  const char16_t empty[] = u"";
  EXPECT_TRUE(ucs2_is_gsm(reinterpret_cast<const Ucs2Char*>(empty)));
  EXPECT_EQ(gsm_char_lookup(0xFFFF), GSM_LOOKUP_ABSENT);  // above every entry
  EXPECT_EQ(gsm_char_lookup('@') & 0xFF, 0);
  clear_raised();
  sms_client_init();  // busy until the next scan
  sms_send_text(reinterpret_cast<const Ucs2Char*>(text), 0x00);
  pump();
  ASSERT_EQ(count(3102), 1);
  EXPECT_EQ(find(3102)->a, 0u);
  EXPECT_EQ(used_slots(), 1);
}

}  // namespace

namespace {

using namespace sms_test;

TEST_F(SmsServerTest, ParametersAreReadAndWrittenThroughTheSim) {
  sms_request_5223_ddi(SMS_MESSAGES, 0);
  pump();
  ASSERT_EQ(count(3110), 1);
  const auto* read = reinterpret_cast<const std::uint8_t*>(find(3110)->a);
  EXPECT_EQ(read[1], 0xE0);  // every parameter present
  auto* record = static_cast<std::uint8_t*>(os_mem_alloc(SMS_PARAMS_RECORD));
  std::memset(record, 0, SMS_PARAMS_RECORD);
  record[1] = 0x1E;  // only the destination address given
  gsm_address_encode("+4911111", record + 5);
  sms_request_5224_ddi(SMS_MESSAGES, record);
  pump();
  ASSERT_EQ(count(3131), 1);
  EXPECT_EQ(find(3131)->a, 1u);
  EXPECT_EQ(sim_image[sim_field::SMS_PARAMS + 3], 7);  // the destination's digit count
}

TEST_F(SmsServerTest, TheSimToolkitsSendIsAnsweredOnceAndOnlyWhenAsked) {
  auto* r = static_cast<std::uint8_t*>(os_mem_alloc(SMS_SUBMIT_RECORD_SIZE));
  std::memset(r, 0, SMS_SUBMIT_RECORD_SIZE);
  r[0] = 2;
  simtk_sms_flags_set(0x08, false);  // a send pending, no 3113 wanted
  sms_send_ddi(SMS_SIMTK, 0, r);
  pump();
  auto* ack = static_cast<std::uint8_t*>(os_mem_alloc(SMS_SEND_ACK));
  std::memset(ack, 0, SMS_SEND_ACK);
  sms_indicate_mo_ack_ddi(ack);
  pump();
  EXPECT_EQ(count(3113), 0);
  EXPECT_FALSE(sms_busy());
  simtk_sms_send_timeout();  // already answered: nothing more
  EXPECT_EQ(count(3113), 0);
}

}  // namespace
