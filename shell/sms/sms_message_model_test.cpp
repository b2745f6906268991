/*
 * Exercises the message model through its public interface and checks both the decoded fields and
 * the record octets. Most cases start from a default model, change text or elements, rebuild, and
 * compare the result or load it into a second model. Header and text limits are tested on both
 * sides of the boundary, and rejected imports must leave the earlier message intact. The numeric
 * offsets follow the received record: parameters at 15, coding scheme at 17, length at 18, time
 * stamp at 31 and user data at 38.
 */
#include "shell/sms/sms_message_model.h"

#include "shell/sms/sms_file.h"
#include "shell/sms/sms_shell_test_support.h"

namespace {

using namespace sms_shell_test;
using SmsMessageModelTest = SmsShellTest;

TEST_F(SmsMessageModelTest, LoadShowsTheRecord) {
  SmsMessageModel m;
  EXPECT_TRUE(m.text.empty());
  EXPECT_EQ(m.coding, SmsMessageModel::CODING_7BIT);
  EXPECT_EQ(m.message_class, 2);

  // Starts from zeros so that the comparison after the apply calls also covers octets the model
  // has no field for.
  Bytes r(SMS_RECORD_SIZE, 0);
  sms_text_to_sc_address("+4917000000", r.data() + 3);
  r[15] = 0x80 | 0x20 | 0x10;  // reply path, status report, validity format 2, more messages
  r[17] = 0x04;                // 8-bit
  r[18] = 3;
  gsm_address_encode("+4930123", r.data() + 19);
  // Each octet has its digits swapped: 26-12-31 23:59:07, with a zero time zone at the end.
  const Bytes stamp = {0x62, 0x21, 0x13, 0x32, 0x95, 0x70, 0x00};
  std::copy(stamp.begin(), stamp.end(), r.begin() + 31);
  r[38] = 'x';
  r[39] = 'y';
  r[40] = 'z';
  m.load(r.data());
  EXPECT_EQ(m.text, u"xyz");
  EXPECT_EQ(m.coding, SmsMessageModel::CODING_8BIT);
  EXPECT_EQ(m.service_centre, "+4917000000");
  EXPECT_EQ(m.originator, "+4930123");
  EXPECT_TRUE(m.reply_path);
  EXPECT_TRUE(m.status_report_request);
  EXPECT_TRUE(m.no_more_messages);
  EXPECT_EQ(m.validity_format, 2);
  EXPECT_EQ(m.date.year, 2026);
  EXPECT_EQ(m.date.month, 12);
  EXPECT_EQ(m.time.second, 7);
  EXPECT_EQ(m.message_class, 2);  // no class bits in 0x04

  // Applying writes the same record back, the coding scheme as the tool writes it.
  m.apply_flags();
  m.apply_time_stamp();
  m.apply_addresses();
  // false takes the path from text, which also writes the tool's own coding scheme.
  m.rebuild(false);
  // Takes in everything before the user data, so an apply call that disturbs a neighbouring field
  // fails here.
  Bytes want(r.begin(), r.begin() + 38);
  want[17] = 0x16;  // class 2 of the 8-bit alphabet
  EXPECT_EQ(Bytes(m.working().begin(), m.working().begin() + 38), want);
  EXPECT_EQ(Bytes(m.working().begin() + 38, m.working().begin() + 41), (Bytes{'x', 'y', 'z'}));
}

TEST_F(SmsMessageModelTest, TextsRebuildBothWays) {
  struct Case {
    std::uint8_t coding;
    std::u16string text;
  };
  // Each text strains its coding: braces need an escape in 7-bit, U+00FF is the highest value one
  // octet holds, and U+0416 has two different octets, which exposes a wrong byte order.
  const Case cases[] = {{0, u"Hello {world} \u00e4"}, {1, u"bytes\u00ff"}, {2, u"\u0416\u4e2d A"}};
  for (const Case& c : cases) {
    SmsMessageModel m;
    m.coding = c.coding;
    m.text = c.text;
    m.rebuild(false);
    const auto record = m.working();
    // A separate model makes sure the text comes from the record and not from fields left over in
    // the first one.
    SmsMessageModel back;
    back.load(record.data());
    EXPECT_EQ(back.coding, c.coding);
    EXPECT_EQ(back.text, c.text);
    if (c.coding == 2) {
      EXPECT_EQ(record[38], 0x04);  // most significant byte first
    }
  }
}

TEST_F(SmsMessageModelTest, ElementsAddAsTheTableSays) {
  SmsMessageModel m;
  m.text = u"hi";
  m.rebuild(false);
  // of_type sets the length to 2 from the table; only the values remain to be filled in.
  UdhElement port8 = UdhElement::of_type(0x04);
  port8.value = {0x10, 0x20};
  EXPECT_EQ(m.element_add(&port8), SmsMessageModel::ELEMENT_ADDED);
  EXPECT_EQ(m.header_size, 5u);  // 1 + (1 + 1 + 2)
  // Header length 4, then identifier 4, data length 2 and the two ports.
  EXPECT_EQ(Bytes(m.working().begin() + 38, m.working().begin() + 43), (Bytes{4, 4, 2, 0x10, 0x20}));
  EXPECT_TRUE(m.working()[15] & 0x40);
  UdhElement port16 = UdhElement::of_type(0x05);
  port16.value = {0x1581, 0x0100};
  EXPECT_EQ(m.element_add(&port16), 1);
  // The same identifier is refused although there is room for it.
  EXPECT_EQ(m.element_add(&port16), SmsMessageModel::ELEMENT_EXISTS);
  UdhElement ems = UdhElement::of_type(0x0A);
  EXPECT_EQ(m.element_add(&ems), 1);
  EXPECT_EQ(m.element_add(&ems), 1);  // text formatting may repeat
  EXPECT_EQ(m.elements.size(), 4u);
  // The length octet, then 2 + 2 for the 8-bit ports, 2 + 4 for the 16-bit ports and 2 + 4 for
  // each formatting element: 23 in all.
  EXPECT_EQ(m.header_size, 1u + 4 + 6 + 6 + 6);
  // The text still reads behind the header, and a reload finds the same elements.
  SmsMessageModel back;
  back.load(m.working().data());
  EXPECT_EQ(back.text, u"hi");
  ASSERT_EQ(back.elements.size(), 4u);
  EXPECT_EQ(back.elements.front().value[1], 0x20);
  // A two-octet field must come back as one value, 0x15 above 0x81.
  EXPECT_EQ(std::next(back.elements.begin())->value[0], 0x1581);
  // Removing every element drops the header.
  for (int i = 0; i < 4; ++i) m.element_remove(0);
  EXPECT_EQ(m.header_size, 0u);
  EXPECT_FALSE(m.working()[15] & 0x40);
  // 'h' is 0x68, and the lowest bit of 'i' (0x69) fills the top bit, which makes 0xE8.
  EXPECT_EQ(m.working()[38], 0xE8);  // "hi" from the first octet again
}

TEST_F(SmsMessageModelTest, TextsFitTheUserData) {
  SmsMessageModel m;
  const std::u16string full(160, u'a');
  EXPECT_TRUE(m.text_fits(full));
  EXPECT_FALSE(m.text_fits(full + u"a"));
  EXPECT_FALSE(m.text_fits(std::u16string(159, u'a') + u"{"));  // the escape takes two septets
  m.text = full;
  m.rebuild(false);
  UdhElement port8 = UdhElement::of_type(0x04);
  // The 5-octet header needs 6 septets and the text already fills all 160.
  EXPECT_EQ(m.element_add(&port8), SmsMessageModel::ELEMENT_NO_ROOM);
  // A refused element must not remain in the list.
  EXPECT_TRUE(m.elements.empty());
  m.text = std::u16string(154, u'a');
  m.rebuild(false);
  ASSERT_EQ(m.element_add(&port8), 1);
  EXPECT_TRUE(m.text_fits(std::u16string(154, u'a')));  // ceil(5 x 8 / 7) + 154 = 160
  EXPECT_FALSE(m.text_fits(std::u16string(155, u'a')));
  // No rebuild is needed: text_fits reads only the coding and the header size, still 5.
  m.coding = SmsMessageModel::CODING_UCS2;
  // 5 + 2 * 67 = 139 octets fit, while 68 characters would need 141.
  EXPECT_TRUE(m.text_fits(std::u16string(67, u'a')));
  EXPECT_FALSE(m.text_fits(std::u16string(68, u'a')));
  m.coding = SmsMessageModel::CODING_8BIT;
  // 5 + 135 fills the 140 octets exactly.
  EXPECT_TRUE(m.text_fits(std::u16string(135, u'a')));
  EXPECT_FALSE(m.text_fits(std::u16string(136, u'a')));
  EXPECT_TRUE(SmsMessageModel::address_check("+49w123"));
  EXPECT_FALSE(SmsMessageModel::address_check("49-123"));
}

// SUBMIT PDUs (no service-centre part): 7-bit "hello" to +4930123, with and without a
// validity period.
TEST_F(SmsMessageModelTest, ImportTakesSubmitPdusOnly) {
  // First octet 01, reference 00, 7 digits of type 91 in four octets, protocol 00, coding 00, 5
  // septets, then the packed text.
  const std::string plain = "01000791940321F3000005E8329BFD06";
  // First octet 0x11 has validity format 2, so the single octet AA stands before the length.
  const std::string relative = "11000791940321F30000AA05E8329BFD06";
  // First octet 0x19 has format 3 and therefore seven validity octets.
  const std::string absolute = "19000791940321F3000062602113957000" "05E8329BFD06";
  std::string lower = relative;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // White space also splits the text at uneven places, and all of it must be dropped before the
  // digits are paired.
  const std::string broken = "11 00 07\n91 940321F3\r\n00 00 AA 05\tE8329BFD06";
  for (const std::string& good : {plain, relative, absolute, lower, broken}) {
    SmsMessageModel m;
    ASSERT_TRUE(m.import_pdu(good)) << good;
    EXPECT_EQ(m.text, u"hello") << good;
    EXPECT_EQ(m.originator, "+4930123");
    EXPECT_TRUE(m.service_centre.empty());
  }
  struct Bad {
    const char* what;
    std::string pdu;
  };
  // The cut cases end inside different fields. The two oversized ones carry 141 octets of data,
  // enough for the length they state, so the limit rejects them and not a missing octet.
  const Bad bad[] = {
      {"odd digits", plain + "0"},
      {"not hex", "01000791940321F3000005E8329BFD0G"},
      {"a deliver", "04000791940321F3000005E8329BFD06"},
      {"user data cut", plain.substr(0, plain.size() - 2)},
      {"no user data length", "01000791940321F30000"},
      {"address cut", "010007919403"},
      {"validity cut", "19000791940321F300006260"},
      {"21 digits", "010015911234567890123456789012F00000"},
      {"161 septets", "01000791940321F30000A1" + std::string(282, '0')},
      {"141 octets", "01000791940321F300048D" + std::string(282, '0')},
      {"empty", ""},
  };
  SmsMessageModel m;
  m.text = u"kept";
  m.rebuild(false);
  // A copy of the record, taken once: since each failed import must change nothing, it holds for
  // the whole loop.
  const auto before = m.working();
  for (const Bad& b : bad) {
    EXPECT_FALSE(m.import_pdu(b.pdu)) << b.what;
    EXPECT_EQ(m.working(), before) << b.what;
    EXPECT_EQ(m.text, u"kept") << b.what;
  }
}

}  // namespace
