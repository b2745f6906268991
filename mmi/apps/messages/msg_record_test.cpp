#include "mmi/apps/messages/msg_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mmi/apps/messages/msg_test_package.h"
#include "platform/lib/sms_codec.h"

namespace {

using msg_test::text;
using msg_test::u16;

// A reference packer: septets into octets, least significant bit first, after `fill` zero bits.
std::vector<std::uint8_t> pack(const std::vector<std::uint8_t>& septets, unsigned fill = 0) {
  std::vector<std::uint8_t> out((fill + septets.size() * 7 + 7) / 8, 0);
  unsigned bit = fill;
  for (std::uint8_t s : septets)
    for (int b = 0; b < 7; ++b, ++bit)
      if (s >> b & 1) out[bit / 8] |= static_cast<std::uint8_t>(1u << (bit % 8));
  return out;
}
std::vector<std::uint8_t> ascii(const char* s) { return {s, s + std::strlen(s)}; }  // GSM = ASCII for letters

struct Slot {
  std::array<std::uint8_t, SMS_SLOT_RECORD> b{};
};
// A received 7-bit part, with a concatenation header when total is not 0.
Slot seven_bit(const char* text, std::uint8_t location, std::uint8_t total = 0, std::uint8_t sequence = 0,
               std::uint8_t reference = 0x42) {
  Slot s;
  s.b[0] = 3, s.b[1] = 0, s.b[2] = 2, s.b[3] = location;
  gsm_address_encode("+4912345678", s.b.data() + 20);
  const std::vector<std::uint8_t> t = ascii(text);
  if (total == 0) {
    s.b[16] = 0x04;
    const auto p = pack(t);
    s.b[19] = static_cast<std::uint8_t>(t.size());
    std::memcpy(s.b.data() + 39, p.data(), p.size());
  } else {
    s.b[16] = 0x44;
    const std::uint8_t header[6] = {5, 0, 3, reference, total, sequence};
    std::memcpy(s.b.data() + 39, header, 6);
    const auto p = pack(t, 1);  // one fill bit after the 6-octet header
    for (std::size_t i = 0; i < p.size(); ++i) s.b[39 + 6 + i] |= p[i];
    s.b[19] = static_cast<std::uint8_t>(7 + t.size());
  }
  return s;
}

SmsReassembly parts_of(std::vector<Slot*> slots) {
  SmsReassembly r;
  std::size_t i = 0;
  for (; i < slots.size(); ++i) r.slot[i] = slots[i] == nullptr ? 0 : reinterpret_cast<std::intptr_t>(slots[i]->b.data());
  r.slot[i] = -1;
  return r;
}

class MsgRecord : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { msg_test::package_load(); }
  void SetUp() override { msg_name_hooks_set({}); }
  std::u16string body(const MessageRecord& r, std::uint8_t form) {
    std::array<Ucs2Char, MSG_BODY_CHARS + 1> b{};
    msg_body_text(b.data(), r, form);
    return u16(b.data());
  }
};

TEST_F(MsgRecord, JoinsPartsAndMarksAMissingOne) {
  Slot a = seven_bit("First ", 4, 3, 1), c = seven_bit("third", 9, 3, 3);
  MessageRecord r;
  msg_record_from_parts(r, parts_of({&a, nullptr, &c}));
  EXPECT_EQ(r.part_number, 1);
  EXPECT_EQ(r.part_count, 3);
  EXPECT_STREQ(r.address.data(), "+4912345678");
  EXPECT_EQ(r.part_state[1], MSG_PART_MISSING);
  EXPECT_EQ(r.part_state[3], MSG_PART_END);
  EXPECT_EQ(r.part_location[2], 9);
  EXPECT_EQ(body(r, MSG_FORM_DISPLAY), u"First \f" + text(1422) + u"\fthird");
  EXPECT_EQ(body(r, MSG_FORM_EDIT), u"First    third");
  // A missing first part gets no blanks when edited.
  msg_record_from_parts(r, parts_of({nullptr, &c}));
  EXPECT_EQ(body(r, MSG_FORM_EDIT), u"third");
  EXPECT_EQ(body(r, MSG_FORM_DISPLAY), text(1422) + u"\fthird");
}

TEST_F(MsgRecord, Ucs2PartIsCopiedBehindItsHeader) {
  Slot s;
  s.b[0] = 1, s.b[1] = 0, s.b[3] = 1;
  s.b[16] = 0x44, s.b[18] = 0x08;
  const std::uint8_t ud[] = {5, 0, 3, 7, 2, 2, 0x16, 0x4E, 0x4C, 0x75, 'A', 0};  // U+4E16 U+754C 'A', little-endian
  std::memcpy(s.b.data() + 39, ud, sizeof ud);
  s.b[19] = sizeof ud;
  MessageRecord r;
  msg_record_from_parts(r, parts_of({&s}));
  EXPECT_EQ(r.part_number, 2);
  EXPECT_EQ(r.part_length[0], 6);
  EXPECT_EQ(body(r, MSG_FORM_DISPLAY), u"\u4e16\u754cA");
}

TEST_F(MsgRecord, BodyStopsAt459Characters) {
  std::vector<Slot> slots;
  std::string t(153, 'x');
  for (std::uint8_t i = 1; i <= 4; ++i) slots.push_back(seven_bit(t.c_str(), i, 4, i));
  MessageRecord r;
  msg_record_from_parts(r, parts_of({&slots[0], &slots[1], &slots[2], &slots[3]}));
  EXPECT_EQ(body(r, MSG_FORM_EDIT).size(), MSG_BODY_CHARS);
}

TEST_F(MsgRecord, AlphanumericSenderIsUnpacked) {
  Slot s = seven_bit("hi", 1);
  // "Orvel" as 5 septets: 35 bits, 10 semi-octets' worth.
  const auto p = pack(ascii("Orvel"));
  std::memset(s.b.data() + 20, 0, 12);
  s.b[20] = 10, s.b[21] = 0xD0;
  std::memcpy(s.b.data() + 22, p.data(), p.size());
  MessageRecord r;
  msg_record_from_parts(r, parts_of({&s}));
  EXPECT_STREQ(r.address.data(), "Orvel");
}

TEST_F(MsgRecord, TimeTextYearsAndMonths) {
  struct Case {
    std::array<std::uint8_t, 7> stamp;
    std::u16string want;
  };
  const Case cases[] = {
      {{0x09, 0x21, 0x30, 0x80, 0x50, 0x70, 0}, u"3 Dec 2090 08:05"},  // 90 is 2090
      {{0x19, 0x10, 0x10, 0x32, 0x95, 0x00, 0}, u"1 Jan 1991 23:59"},  // 91 is 1991
      {{0x00, 0x00, 0x10, 0, 0, 0, 0}, u"00"},
      {{0x00, 0x31, 0x10, 0, 0, 0, 0}, u""},                            // month 13
  };
  for (const Case& c : cases) {
    std::array<Ucs2Char, MSG_TIME_CHARS> t{};
    msg_time_text(t.data(), c.stamp.data());
    EXPECT_EQ(u16(t.data()), c.want);
  }
}

TEST_F(MsgRecord, NumberCheck) {
  const std::pair<const char*, std::uint8_t> cases[] = {
      {"", MSG_NUMBER_EMPTY},       {"+", MSG_NUMBER_INVALID},   {"+49123", MSG_NUMBER_VALID},
      {"*21#", MSG_NUMBER_VALID},   {"12 34", MSG_NUMBER_INVALID}, {"1+2", MSG_NUMBER_INVALID},
  };
  for (const auto& [number, want] : cases) EXPECT_EQ(msg_number_check(number), want) << number;
}

TEST_F(MsgRecord, NumberFindSkipsBlanksDashesAndShortRuns) {
  const std::u16string t = u"Ring 12 or 0171-555 12 3, else +49 (30) x*100#";
  std::vector<std::string> found;
  const Ucs2Char* p = reinterpret_cast<const Ucs2Char*>(t.c_str());
  char out[MSG_NUMBER_MAX + 1];
  for (std::size_t n = 0, used = 0; (used = msg_number_find(out, p, MSG_NUMBER_MAX, &n)) != 0; p += used)
    found.emplace_back(out);
  EXPECT_EQ(found, (std::vector<std::string>{"0171555123", "+49", "*100#"}));
  // The maximum cuts a long run.
  const std::u16string longer = u"1234567890";
  std::size_t n = 0;
  msg_number_find(out, reinterpret_cast<const Ucs2Char*>(longer.c_str()), 4, &n);
  EXPECT_STREQ(out, "1234");
}

std::vector<std::u16string> addresses(const std::u16string& body) {
  MsgAddressList list;
  msg_address_find(list, reinterpret_cast<const Ucs2Char*>(body.c_str()));
  std::vector<std::u16string> out;
  for (std::size_t i = 0; i < list.count; ++i) out.push_back(u16(list.item[i].text.data()));
  return out;
}

TEST_F(MsgRecord, AddressFindOrdersByScore) {
  EXPECT_EQ(addresses(u"see www.orvel.com then HTTP://x.org/a. ok"),
            (std::vector<std::u16string>{u"HTTP://x.org/a", u"www.orvel.com"}));
  EXPECT_EQ(addresses(u".a.b a..b \u00e9.b plain a.b a.b"), (std::vector<std::u16string>{u"a.b"}));
  // Eleven one-dot words keep the first ten; a two-dot word takes the place of the lowest.
  std::u16string many;
  for (int i = 0; i < 11; ++i) many += u"w" + std::u16string(1, static_cast<char16_t>('a' + i)) + u".x ";
  auto ten = addresses(many);
  ASSERT_EQ(ten.size(), 10u);
  EXPECT_EQ(ten.back(), u"wj.x");
  auto better = addresses(many + u"a.b.c");
  ASSERT_EQ(better.size(), 10u);
  EXPECT_EQ(better.front(), u"a.b.c");
  EXPECT_EQ(better.back(), u"wi.x");
}

TEST_F(MsgRecord, DisplayTextOfReceivedReportAndName) {
  static const Ucs2Char kName[] = {'A', 'n', 'n', 0};
  MsgNameHooks names;
  names.pb_name_by_number = [](const char* n) { return std::strcmp(n, "+4912345678") == 0 ? kName : nullptr; };
  msg_name_hooks_set(names);
  Slot s = seven_bit("Hello", 3);
  const std::uint8_t stamp[7] = {0x62, 0x70, 0x62, 0x90, 0x33, 0x03, 0};
  std::memcpy(s.b.data() + 32, stamp, 7);
  MessageRecord r;
  msg_record_from_parts(r, parts_of({&s}));
  std::array<Ucs2Char, MSG_DISPLAY_CHARS + 1> d{};
  msg_display_text(d.data(), r);
  EXPECT_EQ(u16(d.data()), u"Hello\fFrom: Ann\n+4912345678\f26 Jul 2026 09:33");

  Slot report;
  report.b[0] = 3, report.b[1] = 1, report.b[3] = 5, report.b[16] = 6, report.b[18] = 0x41;
  gsm_address_encode("5551234", report.b.data() + 175);
  std::memcpy(report.b.data() + 187, stamp, 7);
  msg_record_from_parts(r, parts_of({&report}));
  msg_display_text(d.data(), r);
  EXPECT_EQ(r.kind, MSG_KIND_REPORT);
  EXPECT_EQ(u16(d.data()), u"Not delivered to 5551234\fTime: 26 Jul 2026 09:33");

  // A return-call message reads as a call-back request, not as the words of another screen.
  Slot call = seven_bit("Soon", 4);
  call.b[17] = 0x5F;
  std::memcpy(call.b.data() + 32, stamp, 7);
  msg_record_from_parts(r, parts_of({&call}));
  msg_display_text(d.data(), r);
  EXPECT_EQ(u16(d.data()).substr(0, 27), u"Soon\nCall back +4912345678\f");
}

}  // namespace
