// Requests from the PC link and from the phone: reply codes, one request at a time, the
// fixed-dialling write behind PIN2, speed dials and the memories' fill.
#include "mmi/apps/phonebook/pb_requests.h"

#include <gtest/gtest.h>

#include <vector>

#include "mmi/apps/phonebook/pb_fixture.h"
#include "platform/kernel/os_mem.h"

namespace {

struct Reply {
  std::uint8_t code;
  std::string number;
  std::u16string name;
  std::uint8_t list;
  std::vector<std::uint8_t> date;
};
std::vector<Reply> g_replies;
std::vector<std::uint8_t> g_last_block;  // a copy: the block is gone once the hook returns
std::size_t g_block_size = 0;            // the size of the block the test expects

class PbRequests : public PbFixture {
 protected:
  void SetUp() override {
    PbFixture::SetUp();
    pb_requests_reset();
    g_replies.clear();
    PbRequestHooks h;
    h.pc_reply = [](std::uint8_t code, const void* block) {
      g_last_block.clear();
      if (block != nullptr && !g_read) {
        const auto* b = static_cast<const std::uint8_t*>(block);
        g_last_block.assign(b, b + g_block_size);
      }
      Reply r{code, "", u"", 0, {}};
      // Only read replies carry texts; the tests know which calls give which block.
      if (block != nullptr && code == PB_REPLY_DONE && g_read) {
        const auto* rr = static_cast<const PbReadReply*>(block);
        r.number = rr->number;
        r.name = text(rr->name);
        r.list = rr->list;
        r.date.assign(rr->date_time, rr->date_time + 8);
      }
      g_replies.push_back(r);
    };
    pb_request_hooks_set(h);
  }
  void TearDown() override {
    pb_requests_reset();
    PbFixture::TearDown();
  }
  std::uint8_t last() { return g_replies.empty() ? 0 : g_replies.back().code; }
  PbWriteRecord* record(std::uint8_t code, std::uint8_t location, const char* number, const std::u16string& name) {
    auto* r = static_cast<PbWriteRecord*>(os_mem_alloc(sizeof(PbWriteRecord)));
    r->memory_code = code;
    r->location = location;
    r->number = static_cast<char*>(os_mem_alloc(std::strlen(number) + 1));
    std::strcpy(r->number, number);
    r->name = static_cast<Ucs2Char*>(os_mem_alloc((name.size() + 1) * sizeof(Ucs2Char)));
    std::copy(name.begin(), name.end(), r->name);
    r->name[name.size()] = 0;
    r->extra = 0;
    return r;
  }
  static inline bool g_read = true;
};

TEST_F(PbRequests, PcReadsAnswerTheEntryOrACode) {
  ASSERT_EQ(pb_entry_write(PB_MEM_PHONE, 3, "0123", u(u"Anna")), PB_OK);
  ASSERT_EQ(pb_entry_write(PB_MEM_SIM, 4, "0456", u(u"\u0418\u0432\u0430\u043D")), PB_OK);
  const struct {
    std::uint8_t code, location, reply;
    const char* number;
    std::u16string name;
  } cases[] = {
      {1, 3, PB_REPLY_DONE, "0123", u"Anna"},
      {0, 3, PB_REPLY_DONE, "0123", u"Anna"},  // the default memory: the phone
      {2, 4, PB_REPLY_DONE, "0456", u"\u0418\u0432\u0430\u043D"},
      {1, 4, PB_REPLY_EMPTY, "", u""},
      {1, 201, PB_REPLY_OUT_OF_RANGE, "", u""},
      {1, 0, PB_REPLY_OUT_OF_RANGE, "", u""},
      {2, 51, PB_REPLY_OUT_OF_RANGE, "", u""},
      {3, 1, PB_REPLY_BAD_REQUEST, "", u""},
      {9, 1, PB_REPLY_BAD_REQUEST, "", u""},
      {8, 1, PB_REPLY_BAD_REQUEST, "", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.code) << "/" << int(c.location));
    g_replies.clear();
    pb_read_request(PB_REQUESTER_PC, c.code, c.location);
    ASSERT_EQ(g_replies.size(), 1u);
    EXPECT_EQ(g_replies[0].code, c.reply);
    EXPECT_EQ(g_replies[0].number, c.number);
    EXPECT_EQ(g_replies[0].name, c.name);
    EXPECT_EQ(pb_request_pending(), 0);
  }
  // Codes 10 and 14 are taken and do nothing; the SIM not ready is its own answer.
  g_replies.clear();
  pb_read_request(PB_REQUESTER_PC, 10, 1);
  EXPECT_TRUE(g_replies.empty());
  ui_word(PB_WORD_SIM_STATE) = 1;
  pb_read_request(PB_REQUESTER_PC, 2, 4);
  EXPECT_EQ(last(), PB_REPLY_SIM_NOT_READY);
  // While the link is locked every PC request is answered 117.
  ui_word(PB_WORD_LINK_LOCKED) = 1;
  pb_read_request(PB_REQUESTER_PC, 1, 3);
  EXPECT_EQ(last(), PB_REPLY_EMPTY);
}

TEST_F(PbRequests, ListReadsCarryTheCallTime) {
  pb_dialled_add("0777", nullptr);
  const std::uint8_t slot = pb_list_slot_at(PB_MEM_DIALLED, 0);
  pb_read_request(PB_REQUESTER_PC, 11, slot);
  ASSERT_EQ(last(), PB_REPLY_DONE);
  EXPECT_EQ(g_replies.back().number, "0777");
  EXPECT_EQ(g_replies.back().list, 1);
  // The time stored in the record, turned into a date from 1 January 2050.
  const std::int64_t t = pb_list_last_time(PB_MEM_DIALLED);
  std::int64_t days = t / 86400, rest = t % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  const auto& d = g_replies.back().date;
  EXPECT_EQ(d[4], rest / 3600);
  EXPECT_EQ(d[5], rest / 60 % 60);
  EXPECT_EQ(d[6], rest % 60);
  EXPECT_GE(d[0] | d[1] << 8, 2000);
}

TEST_F(PbRequests, OneRequestAtATime) {
  ASSERT_EQ(pb_entry_write(PB_MEM_PHONE, 3, "0123", u(u"Anna")), PB_OK);
  ASSERT_EQ(pb_own_number_write(0, "07700900123", u(u"Me")), PB_OK);
  // An own number's read waits for the SIM server's answer.
  pb_read_request(PB_REQUESTER_PC, 6, 0);
  EXPECT_TRUE(g_replies.empty());
  ASSERT_EQ(pb_request_pending(), PB_REQUESTER_PC);
  // Meanwhile another read is refused and the pending one's buffers stay as they were.
  pb_read_request(PB_REQUESTER_PC, 1, 3);
  EXPECT_EQ(last(), PB_REPLY_BUSY);
  pb_read_request(PB_REQUESTER_PHONE, 1, 3);
  pb_write_request(PB_REQUESTER_PC, record(1, 3, "999", u"Eve"));
  EXPECT_EQ(last(), PB_REPLY_BUSY);
  EXPECT_EQ(read(PB_MEM_PHONE, 3).name, u"Anna");
  EXPECT_STREQ(pb_request_number(), "07700900123");
  pb_read_request_end(145);
  EXPECT_EQ(last(), PB_REPLY_DONE);
  EXPECT_EQ(g_replies.back().number, "07700900123");
  EXPECT_EQ(g_replies.back().name, u"M");  // the sample SIM's own-number names hold one character
  EXPECT_EQ(pb_request_pending(), 0);
  // The phone's own read keeps its result in the shared buffers.
  pb_read_request(PB_REQUESTER_PHONE, 1, 3);
  EXPECT_STREQ(pb_request_number(), "0123");
  EXPECT_EQ(text(pb_request_name()), u"Anna");
  // An own number's write is answered with the SIM's result.
  g_replies.clear();
  pb_write_request(PB_REQUESTER_PC, record(6, 1, "0800", u"Work"));
  EXPECT_TRUE(g_replies.empty());
  pb_write_request_end(135);
  EXPECT_EQ(last(), PB_REPLY_DONE);
  EXPECT_EQ(pb_request_pending(), 0);
}

TEST_F(PbRequests, WritesMapStatusesAndGuardTheFixedDiallingList) {
  const struct {
    std::uint8_t code, location;
    const char* number;
    std::u16string name;
    std::uint8_t pin2;
    std::uint8_t reply;
  } cases[] = {
      {1, 5, "0123", u"Anna", 0, PB_REPLY_DONE},
      {1, 201, "0123", u"Anna", 0, PB_REPLY_OUT_OF_RANGE},
      {1, 6, "0123", u"ABCDEFGHIJKLMNOPQ", 0, PB_REPLY_BAD_REQUEST},  // past the 16-character buffer
      {1, 6, "0123", u"\u0418\u03B1\u0418\u03B1\u0418\u03B1\u0418\u03B1", 0,
       PB_REPLY_FDN_NAME_TOO_LONG},  // 17 bytes coded
      {1, 6, "0123456789012345678901234567890", u"x", 0, PB_REPLY_BAD_REQUEST},
      {2, 7, "0456", u"Bert", 0, PB_REPLY_DONE},
      {5, 1, "112", u"Fire", 1, PB_REPLY_PIN2_NEEDED},
      {5, 1, "112", u"Fire", 3, PB_REPLY_PIN2_BLOCKED},
      {5, 1, "112", u"Fire", 0, PB_REPLY_SIM_REFUSED_2},
      {5, 1, "112w", u"Fire", 2, PB_REPLY_BAD_REQUEST},
      {5, 1, "112", u"Fire", 2, PB_REPLY_DONE},
      {4, 1, "112", u"x", 2, PB_REPLY_BAD_REQUEST},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.code) << " " << c.number << " pin2 " << int(c.pin2));
    sim_pin2_state = c.pin2;
    g_replies.clear();
    const Entry before = read(c.code == 5 ? PB_MEM_FDN : c.code, c.location);
    pb_write_request(PB_REQUESTER_PC, record(c.code, c.location, c.number, c.name));
    ASSERT_EQ(g_replies.size(), 1u);
    EXPECT_EQ(g_replies[0].code, c.reply);
    if (c.code <= 5 && c.code != 4 && c.code != 3) {
      const Entry after = read(c.code == 5 ? PB_MEM_FDN : c.code, c.location);
      if (c.reply == PB_REPLY_DONE) {
        EXPECT_EQ(after.number, c.number);
        EXPECT_EQ(after.name, c.name);
      } else {
        EXPECT_EQ(after.number, before.number);  // nothing written
        EXPECT_EQ(after.name, before.name);
      }
    }
  }
  sim_pin2_state = 0;
}

TEST_F(PbRequests, SpeedDialsAndMemoryStatus) {
  ASSERT_EQ(pb_entry_write(PB_MEM_PHONE, 9, "0123", u(u"Anna")), PB_OK);
  for (std::uint8_t key : {1, 10}) {
    pb_speed_dial_set_request(key, 9, PB_MEM_PHONE);
    EXPECT_EQ(last(), PB_REPLY_BAD_REQUEST);
  }
  pb_speed_dial_set_request(5, 8, PB_MEM_PHONE);  // an empty location is no speed dial
  EXPECT_EQ(last(), PB_REPLY_BAD_REQUEST);
  pb_speed_dial_set_request(5, 9, 3);
  EXPECT_EQ(last(), PB_REPLY_BAD_REQUEST);
  pb_speed_dial_set_request(5, 9, PB_MEM_PHONE);
  EXPECT_EQ(last(), PB_REPLY_DONE);
  for (std::uint8_t k = 2; k <= 9; ++k) {
    std::uint8_t m = 0, l = 0;
    ASSERT_TRUE(pb_speed_dial_get(k, &m, &l));
    EXPECT_EQ(l, k == 5 ? 9 : 0) << int(k);
  }
  g_read = false;
  g_block_size = sizeof(PbSpeedReply);
  pb_speed_dial_request(5);
  ASSERT_EQ(g_last_block.size(), sizeof(PbSpeedReply));
  PbSpeedReply speed;
  std::memcpy(&speed, g_last_block.data(), sizeof speed);
  EXPECT_EQ(speed.location, 9);
  EXPECT_EQ(speed.memory, 2);
  g_block_size = sizeof(PbStatusReply);
  pb_memory_status_request(PB_REQUESTER_PC, 1);
  ASSERT_EQ(g_last_block.size(), sizeof(PbStatusReply));
  PbStatusReply status;
  std::memcpy(&status, g_last_block.data(), sizeof status);
  EXPECT_EQ(status.used, 1);
  EXPECT_EQ(status.empty, 199);
  // The SIM's fill is not told while its phonebook is not ready.
  g_replies.clear();
  ui_word(PB_WORD_SIM_STATE) = 1;
  pb_memory_status_request(PB_REQUESTER_PC, 2);
  EXPECT_TRUE(g_replies.empty());
  g_read = true;
}

}  // namespace
