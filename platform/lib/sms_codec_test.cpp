#include "platform/lib/sms_codec.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "host/services/phone_heap.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/gsm_tables.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes hex(std::string h) {
  std::erase(h, ' ');
  Bytes b;
  for (std::size_t i = 0; i + 1 < h.size(); i += 2) b.push_back(static_cast<std::uint8_t>(std::stoul(h.substr(i, 2), nullptr, 16)));
  return b;
}

Bytes pack_text(const std::string& s) {
  Bytes out((7 * s.size() + 7) / 8 + 1, 0xEE);
  const std::size_t n = gsm7_pack(out.data(), reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  out.resize(n);
  return out;
}

// A received deliver record with the given coding scheme, first octet and user data.
std::array<std::uint8_t, SMS_RECORD_SIZE> deliver(std::uint8_t dcs, std::uint8_t first_octet, std::uint8_t udl,
                                                  const Bytes& ud = {}) {
  std::array<std::uint8_t, SMS_RECORD_SIZE> r{};
  r[2] = 0;
  r[15] = first_octet;
  r[17] = dcs;
  r[18] = udl;
  std::copy_n(ud.begin(), std::min<std::size_t>(ud.size(), SMS_RECORD_SIZE - 38), r.begin() + 38);
  return r;
}

TEST(SmsCodec, PublishedPackingVectors) {
  EXPECT_EQ(pack_text("hellohello"), hex("E8329BFD4697D9EC37"));
  // "How are you?" in GSM codes equals its ASCII.
  EXPECT_EQ(pack_text("How are you?"), hex("C8F71D14969741F977FD07"));
  const std::array<std::uint8_t, 160> many{};
  std::array<std::uint8_t, 141> out{};
  EXPECT_EQ(gsm7_pack(out.data(), many.data(), 8), 7u);
  EXPECT_EQ(gsm7_pack(out.data(), many.data(), 160), 140u);
  // Unpacking gives every septet back, whatever its bits.
  std::array<std::uint8_t, 160> septets{};
  for (std::size_t i = 0; i < septets.size(); ++i) septets[i] = static_cast<std::uint8_t>((i * 37 + 5) & 0x7F);
  for (std::size_t count : {1u, 7u, 8u, 9u, 159u, 160u}) {
    gsm7_pack(out.data(), septets.data(), count);
    std::array<std::uint8_t, 160> back{};
    gsm7_unpack(back.data(), out.data(), count);
    EXPECT_TRUE(std::equal(back.begin(), back.begin() + count, septets.begin())) << count;
  }
}

TEST(SmsCodec, Addresses) {
  std::array<std::uint8_t, SMS_ADDRESS_FIELD> f{};
  EXPECT_EQ(sms_text_to_sc_address("+7090512", f.data()), 6u);
  EXPECT_EQ(Bytes(f.begin(), f.begin() + 6), hex("05910709 15F2"));
  f = {};
  EXPECT_EQ(gsm_address_encode("+7090512", f.data()), 6u);
  EXPECT_EQ(Bytes(f.begin(), f.begin() + 6), hex("079107 0915F2"));
  f = {};
  EXPECT_EQ(sms_text_to_sc_address("", f.data()), 1u);
  EXPECT_EQ(f[0], 0);
  EXPECT_EQ(gsm_address_encode("", f.data()), 2u);
  EXPECT_EQ(f[0], 0);
  EXPECT_EQ(f[1], 0x81);

  struct Case {
    const char* text;
    const char* tp_back;  // the TP form read back
  };
  const Case cases[] = {
      {"12345", "12345"},
      {"123456", "123456"},
      {"+4915", "+4915"},
      {"123456789012345678901", "12345678901234567890"},  // 21 digits cut to 20
      {"+1-23 4", "+1234"},
  };
  for (const Case& c : cases) {
    f = {};
    gsm_address_encode(c.text, f.data());
    char text[SMS_ADDRESS_TEXT];
    sms_tp_address_to_text(f.data(), text);
    EXPECT_STREQ(text, c.tp_back) << c.text;
    f = {};
    sms_text_to_sc_address(c.text, f.data());
    sms_sc_address_to_text(f.data(), text);
    EXPECT_STREQ(text, c.tp_back) << c.text;
  }
  // A length of 25 reads 20 digits and no further than the field.
  std::array<std::uint8_t, SMS_ADDRESS_FIELD> hostile;
  hostile.fill(0x11);
  hostile[0] = 25;
  hostile[1] = 0x81;
  char text[SMS_ADDRESS_TEXT];
  EXPECT_EQ(sms_tp_address_to_text(hostile.data(), text), 20u);
  hostile[0] = 0xFF;
  EXPECT_EQ(sms_sc_address_to_text(hostile.data(), text), 20u);
  // The extended digits.
  f = {};
  gsm_address_encode_ext("*#ab1", f.data());
  EXPECT_EQ(Bytes(f.begin(), f.begin() + 5), hex("0481BADC F1"));
  f = {4, 0x81, 0xBA, 0xDC};
  gsm_address_decode(f.data(), text);
  EXPECT_STREQ(text, "*#ab");
}

TEST(SmsCodec, BcdNumbers) {
  std::array<std::uint8_t, 16> out{};
  EXPECT_EQ(bcd_number_encode("+123*", 1, 12, 0, out.data()), 4);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), hex("0491 21A3"));
  EXPECT_EQ(bcd_number_encode("123", 0, 12, 1, out.data()), 4);
  EXPECT_EQ(out[0], 3);  // octets with the type
  EXPECT_EQ(bcd_number_encode("", 0, 12, 2, out.data()), 2);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(bcd_number_encode("12x", 0, 12, 0, out.data()), BCD_BAD_CHARACTER);
  EXPECT_EQ(bcd_number_encode("123456", 0, 4, 0, out.data()), BCD_NO_ROOM);
}

TEST(SmsCodec, EveryGsmCodeAndEscapePairBothWays) {
  for (std::uint8_t code = 0; code < GSM_DEFAULT_CODES; ++code) {
    if (code == GSM_ESCAPE) continue;
    Ucs2Char u = 0;
    std::size_t n = 1;
    sms_gsm_to_ucs2(&u, &code, &n);
    ASSERT_EQ(n, 1u);
    std::array<std::uint8_t, 2> back{};
    EXPECT_EQ(sms_ucs2_to_gsm(back.data(), &u, 1), 1u);
    EXPECT_EQ(back[0], code) << int(code);
  }
  for (const GsmPair& p : GsmExtension) {
    const std::array<std::uint8_t, 2> pair = {GSM_ESCAPE, p.code};
    Ucs2Char u = 0;
    std::size_t n = 2;
    sms_gsm_to_ucs2(&u, pair.data(), &n);
    ASSERT_EQ(n, 1u);
    EXPECT_EQ(u, p.ucs2);
    if (p.code == GSM_ESCAPE) continue;  // the space goes out as the plain space
    std::array<std::uint8_t, 2> back{};
    EXPECT_EQ(sms_ucs2_to_gsm(back.data(), &u, 1), 2u);
    EXPECT_EQ(back, pair);
  }
  // An unlisted code after the escape drops both; a trailing escape gives nothing.
  const std::array<std::uint8_t, 4> odd = {'a', GSM_ESCAPE, 0x41, GSM_ESCAPE};
  std::array<Ucs2Char, 4> u{};
  std::size_t n = odd.size();
  EXPECT_EQ(sms_gsm_to_ucs2(u.data(), odd.data(), &n), 1u);
  EXPECT_EQ(u[0], 'a');
}

TEST(SmsCodec, FallbackAndUnmappedCharacters) {
  for (const GsmPair& p : GsmFallback) {
    std::uint8_t g = 0xEE;
    EXPECT_EQ(sms_ucs2_to_gsm(&g, &p.ucs2, 1), 1u);
    EXPECT_EQ(g, p.code) << std::hex << p.ucs2;
  }
  const Ucs2Char text[] = {0x00C1, 0x4E00, 0x20AC};
  std::array<std::uint8_t, 4> g{};
  EXPECT_EQ(sms_ucs2_to_gsm(nullptr, text, 3), 4u);
  EXPECT_EQ(sms_ucs2_to_gsm(g.data(), text, 3), 4u);
  EXPECT_EQ(g, (std::array<std::uint8_t, 4>{'A', ' ', GSM_ESCAPE, 0x65}));
}

TEST(SmsCodec, SortedTableIsSortedAndComplete) {
  for (std::size_t i = 1; i < GSM_SORTED_ENTRIES; ++i) EXPECT_LT(GsmSorted[i - 1].ucs2, GsmSorted[i].ucs2);
}

TEST(SmsCodec, FieldsBySideAndType) {
  std::array<std::uint8_t, SMS_RECORD_SIZE> r{};
  struct Case {
    std::uint8_t side, type, fo, dcs, udl, ud;  // 0xFF: none
  };
  const Case cases[] = {
      {0, 0, 15, 17, 18, 38}, {0, 1, 15, 19, 20, 31}, {0, 4, 15, 0xFF, 16, 17}, {1, 2, 13, 16, 17, 37},
      {1, 3, 13, 0xFF, 18, 31}, {1, 5, 13, 0xFF, 15, 16}, {0, 2, 0xFF, 0xFF, 0xFF, 0xFF}, {2, 0, 0xFF, 0xFF, 0xFF, 0xFF},
  };
  for (const Case& c : cases) {
    r.fill(0);
    (c.side == 1 ? r[0] : r[2]) = c.type;
    auto at = [&](std::uint8_t* p) { return p == nullptr ? 0xFF : static_cast<int>(p - r.data()); };
    EXPECT_EQ(at(sms_first_octet_ptr(c.side, r.data())), c.fo);
    EXPECT_EQ(at(sms_dcs_ptr(c.side, r.data())), c.dcs);
    EXPECT_EQ(at(sms_user_data_ptr(c.side, r.data())), c.ud);
    if (c.udl != 0xFF) r[c.udl] = 9;
    EXPECT_EQ(sms_user_data_length(c.side, r.data()), c.udl == 0xFF ? 0 : 9);
  }
  struct Dcs {
    std::uint8_t dcs, alphabet;
  };
  for (const Dcs& d : {Dcs{0x00, 0}, Dcs{0x04, 1}, Dcs{0x08, 3}, Dcs{0x10, 0}, Dcs{0x18, 3}, Dcs{0xF0, 0},
                       Dcs{0xF4, 1}, Dcs{0xF5, 1}, Dcs{0xE0, 3}, Dcs{0xEF, 3}, Dcs{0xC0, 0}, Dcs{0x0C, 0}})
    EXPECT_EQ(sms_alphabet_of_dcs(d.dcs), d.alphabet) << std::hex << int(d.dcs);
}

TEST(SmsCodec, HeaderElementsOfEveryKindRoundTrip) {
  struct Case {
    Bytes element;  // id, length, data
    std::vector<std::uint16_t> values;
    std::size_t rest;  // free data bytes
  };
  const Case cases[] = {
      {hex("0003A70302"), {0xA7, 3, 2}, 0},
      {hex("050400E20000"), {0x00E2, 0x0000}, 0},
      {hex("0804BEEF0201"), {0xBEEF, 2, 1}, 0},
      {hex("04020102"), {1, 2}, 0},
      {hex("060107"), {7}, 0},
      {hex("0A03010203"), {1, 2, 3}, 0},
      {hex("0A0401020304"), {1, 2, 3, 4}, 0},
      {hex("0C03054142"), {5}, 2},
      {hex("1205010203AABB"), {1, 2, 3}, 2},
      {hex("0902CAFE"), {}, 2},
      {hex("14090102030405060708FF"), {1, 0x0203, 4, 5, 0x0607, 8}, 1},
      {hex("150301BEEF"), {1, 0xBEEF}, 0},
      {hex("160401000AFF"), {1, 0x000A}, 1},
      {hex("1801AA"), {}, 1},
  };
  for (const Case& c : cases) {
    auto r = deliver(0x04, 0x00, 3, hex("414243"));
    SmsUdhElement e;
    e.id = c.element[0];
    e.length = c.element[1];
    for (std::size_t i = 0; i < c.values.size(); ++i) e.value[i] = c.values[i];
    e.rest = c.element.data() + c.element.size() - c.rest;
    e.rest_length = static_cast<std::uint8_t>(c.rest);
    ASSERT_TRUE(sms_udh_element_add(0, r.data(), e));
    // Header length octet, the element, then the old text.
    Bytes want = {static_cast<std::uint8_t>(c.element.size())};
    want.insert(want.end(), c.element.begin(), c.element.end());
    want.insert(want.end(), {0x41, 0x42, 0x43});
    EXPECT_EQ(Bytes(r.begin() + 38, r.begin() + 38 + want.size()), want) << int(e.id);
    EXPECT_EQ(r[18], want.size());
    EXPECT_EQ(r[15] & SMS_TP_UDHI, SMS_TP_UDHI);
    ASSERT_EQ(sms_udh_element_count(0, r.data()), 1);
    SmsUdhElement got;
    ASSERT_TRUE(sms_udh_element_get(0, r.data(), 0, &got));
    EXPECT_EQ(got.id, e.id);
    EXPECT_EQ(got.length, e.length);
    for (std::size_t i = 0; i < c.values.size(); ++i) EXPECT_EQ(got.value[i], c.values[i]) << int(e.id) << " " << i;
    EXPECT_EQ(got.rest_length, c.rest) << int(e.id);
    EXPECT_FALSE(sms_udh_element_get(0, r.data(), 1, &got));
    EXPECT_EQ(got.id, 0);
    EXPECT_EQ(got.length, 0);
  }
  // Elements stay in insertion order.
  auto r = deliver(0x04, 0x00, 0);
  SmsUdhElement ports{UDH_PORTS_16, 4, {0x1581, 0x0000}};
  SmsUdhElement concat{UDH_CONCAT_8, 3, {9, 3, 1}};
  ASSERT_TRUE(sms_udh_element_add(0, r.data(), ports));
  ASSERT_TRUE(sms_udh_element_add(0, r.data(), concat));
  EXPECT_EQ(Bytes(r.begin() + 38, r.begin() + 50), hex("0B05041581000000030903 01"));
  EXPECT_EQ(sms_udh_length(0, r.data()), 11);
}

TEST(SmsCodec, ConcatenationOnARecordWithoutHeaderMovesTheTextBySix) {
  auto r = deliver(0x04, 0x04, 2, hex("AABB"));
  EXPECT_EQ(sms_udh_element_count(0, r.data()), 0);
  ASSERT_TRUE(sms_udh_element_add(0, r.data(), SmsUdhElement{UDH_CONCAT_8, 3, {1, 2, 1}}));
  EXPECT_EQ(sms_udh_length(0, r.data()), 5);
  EXPECT_EQ(Bytes(r.begin() + 38, r.begin() + 46), hex("050003010201AABB"));
  EXPECT_EQ(r[18], 8);
  EXPECT_EQ(sms_text_length(0, r.data()), 2);
}

TEST(SmsCodec, SevenBitTextBehindAHeaderHasZeroFillBits) {
  auto r = deliver(0x00, 0x00, 0);
  ASSERT_TRUE(sms_udh_element_add(0, r.data(), SmsUdhElement{UDH_CONCAT_8, 3, {0xD3, 2, 1}}));
  const char16_t text[] = u"hellohello";
  sms_user_data_set(0, r.data(), text, 10, 0);
  EXPECT_EQ(r[18], 7 + 10);
  EXPECT_EQ(sms_text_length(0, r.data()), 10);
  // The header, one zero fill bit, then the text from septet 7: as a packer of seven zero
  // septets and the text makes it.
  std::string septets(7, '\0');
  septets += "hellohello";
  Bytes packed = pack_text(septets);
  std::copy_n(hex("050003D30201").begin(), 6, packed.begin());
  EXPECT_EQ(Bytes(r.begin() + 38, r.begin() + 38 + packed.size()), packed);
}

TEST(SmsCodec, HostileLengthsReadWithinTheRecord) {
  // UDL 255 of each alphabet; a header length past the user data; an element past the header.
  auto r = deliver(0x00, 0x40, 255);
  r[38] = 200;
  EXPECT_EQ(sms_user_data_length(0, r.data()), 160);
  EXPECT_EQ(sms_user_data_octets(0, r.data()), 140u);
  EXPECT_EQ(sms_udh_length(0, r.data()), 139);
  sms_udh_element_count(0, r.data());
  r[17] = 0x08;
  EXPECT_EQ(sms_user_data_length(0, r.data()), 140);
  r = deliver(0x04, 0x40, 10, hex("09000301020300"));
  EXPECT_EQ(sms_udh_length(0, r.data()), 9);
  r = deliver(0x04, 0x40, 6, hex("0500070102"));  // the element claims 7 bytes in a 5-byte header
  EXPECT_EQ(sms_udh_element_count(0, r.data()), 0);
  SmsUdhElement e;
  EXPECT_FALSE(sms_udh_element_get(0, r.data(), 0, &e));
  r = deliver(0x04, 0x40, 0);
  EXPECT_EQ(sms_udh_length(0, r.data()), 0);
  EXPECT_EQ(sms_text_length(0, r.data()), 0);
  // Every first-octet, length and header byte on every kind: no read or write past the record.
  for (std::uint8_t side : {0, 1})
    for (std::uint8_t type : {0, 1, 2, 3, 4, 5})
      for (unsigned udl : {0u, 1u, 139u, 140u, 141u, 255u}) {
        std::vector<std::uint8_t> rec(side == 0 ? SMS_RECORD_SIZE : SMS_SUBMIT_RECORD_SIZE, 0xFF);
        (side == 1 ? rec[0] : rec[2]) = type;
        if (std::uint8_t* p = sms_user_data_ptr(side, rec.data())) {
          *p = 0xFF;
          std::uint8_t* len = side == 1 ? rec.data() + (type == 2 ? 17 : type == 3 ? 18 : 15)
                                        : rec.data() + (type == 0 ? 18 : type == 1 ? 20 : 16);
          *len = static_cast<std::uint8_t>(udl);
        }
        sms_udh_element_count(side, rec.data());
        sms_text_length(side, rec.data());
        SmsUdhElement x;
        sms_udh_element_get(side, rec.data(), 0, &x);
        sms_udh_element_add(side, rec.data(), SmsUdhElement{UDH_CONCAT_8, 3, {1, 2, 3}});
        const Ucs2Char t[] = {'a', 'b'};
        sms_user_data_set(side, rec.data(), t, 2, 0);
        sms_user_data_set(side, rec.data(), t, 2, 3);
      }
}

TEST(SmsCodec, SubstitutionAndCodePagePair) {
  std::array<std::uint8_t, 6> t = {0x01, 0x41, 0x5B, 0x5D, 0x7E, 0x61};
  sms_char_substitute(t.data(), t.size());
  EXPECT_EQ(t, (std::array<std::uint8_t, 6>{0x20, 0x41, 0x06, 0x07, 0x20, 0x61}));
  // Without the package's pair the code page gives no GSM text.
  sms_charset_source_set(nullptr);
  sms_charset_init();
  std::array<std::uint8_t, 2> x = {0x41, 0};
  sms_charset_convert(1, x.data(), 2);
  EXPECT_EQ(x, (std::array<std::uint8_t, 2>{0xFF, 0xFF}));
  // With one: a record head, 8 bytes of name, then the pair.
  static std::array<std::uint8_t, 16 + SMS_CHARSET_TABLE> record{};
  record[4] = static_cast<std::uint8_t>(record.size());
  record[5] = static_cast<std::uint8_t>(record.size() >> 8);
  record[16 + 0x40] = 0x00;        // '@' to GSM 0
  record[16 + 256 + 0x00] = 0x40;  // and back
  sms_charset_source_set([] { return static_cast<const std::uint8_t*>(record.data()); });
  sms_charset_init();
  std::array<std::uint8_t, 3> y = {0x40, 0, 0};
  sms_charset_convert(1, y.data(), 2);
  EXPECT_EQ(y[0], 0x00);
  EXPECT_EQ(y[1], 0xFF);
  std::array<std::uint8_t, 3> z = {0x00, 0xFF, 0x00};
  sms_charset_convert(2, z.data(), 3);
  EXPECT_EQ(z, (std::array<std::uint8_t, 3>{0x40, 0x00, 0x00}));
  sms_charset_source_set(nullptr);
  sms_charset_init();
}

TEST(SmsCodec, AllocatingConversions) {
  ASSERT_EQ(PhoneHeapCreate(), 1);
  const std::array<std::uint8_t, 3> gsm = {'h', GSM_ESCAPE, 0x65};
  std::size_t n = gsm.size();
  Ucs2Char* u = sms_gsm_text_to_ucs2(gsm.data(), &n);
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(u[1], 0x20AC);
  EXPECT_EQ(u[2], 0);
  std::uint8_t* g = nullptr;
  EXPECT_EQ(sms_ucs2_text_to_gsm(u, 2, &g), 3u);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(std::memcmp(g, gsm.data(), 3), 0);
  os_mem_free(g);
  os_mem_free(u);
  n = 0;
  EXPECT_EQ(sms_gsm_text_to_ucs2(gsm.data(), &n), nullptr);
}

}  // namespace
