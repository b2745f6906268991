// The WTP PDU codec against WAP-224's layouts, written out by hand from the standard's
// tables: each case is the PDU's fields and the bytes they make, read back the same way.
#include "wap/wtp/wtp_pdu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

WtpTpi tpi(std::uint8_t identity, Bytes b) {
  WtpTpi t{};
  t.identity = identity;
  t.length = static_cast<std::uint8_t>(b.size());
  std::memcpy(t.bytes.data(), b.data(), b.size());
  return t;
}

struct Case {
  const char* name;
  std::uint8_t type, flags;
  std::uint16_t tid;
  std::uint8_t byte3;
  Bytes psns;
  std::vector<WtpTpi> tpis;
  Bytes data;
  Bytes wire;
};

const std::vector<Case>& cases() {
  static const std::vector<Case> k = {
      {"invoke class 2, U/P, one packet", WTP_PDU_INVOKE, WTP_GTR | WTP_TTR, 5, 0x12, {}, {}, {'a', 'b'},
       {0x0E, 0x00, 0x05, 0x12, 'a', 'b'}},
      {"invoke class 0, TIDnew", WTP_PDU_INVOKE, WTP_GTR | WTP_TTR, 0, 0x20, {}, {}, {}, {0x0E, 0x00, 0x00, 0x20}},
      {"invoke class 1 resent", WTP_PDU_INVOKE, WTP_GTR | WTP_TTR | WTP_RID, 7, 0x01, {}, {}, {},
       {0x0F, 0x00, 0x07, 0x01}},
      {"invoke, responder's TID bit", WTP_PDU_INVOKE, WTP_TTR, 0x8123, 0x02, {}, {}, {}, {0x0A, 0x81, 0x23, 0x02}},
      {"result", WTP_PDU_RESULT, WTP_GTR | WTP_TTR, 0x8005, 0, {}, {}, {'x'}, {0x16, 0x80, 0x05, 'x'}},
      {"ack", WTP_PDU_ACK, 0, 0x8005, 0, {}, {}, {}, {0x18, 0x80, 0x05}},
      {"ack Tve/Tok", WTP_PDU_ACK, WTP_TVE_TOK, 0x0005, 0, {}, {}, {}, {0x1C, 0x00, 0x05}},
      {"ack with PSN TPI", WTP_PDU_ACK, 0, 0x8005, 0, {}, {tpi(WTP_TPI_PSN, {3})}, {}, {0x98, 0x80, 0x05, 0x19, 0x03}},
      {"ack with short info TPI", WTP_PDU_ACK, WTP_RID, 0x0009, 0, {}, {tpi(WTP_TPI_INFO, {0xAA, 0xBB})}, {},
       {0x99, 0x00, 0x09, 0x0A, 0xAA, 0xBB}},
      {"ack with long info TPI then PSN", WTP_PDU_ACK, 0, 0x0009, 0, {},
       {tpi(WTP_TPI_INFO, {1, 2, 3, 4}), tpi(WTP_TPI_PSN, {7})}, {},
       {0x98, 0x00, 0x09, 0x8C, 0x04, 1, 2, 3, 4, 0x19, 0x07}},
      {"provider abort NOTIMPLEMENTEDSAR", WTP_PDU_ABORT, WTP_ABORT_PROVIDER, 0x0005, WTP_REASON_NOTIMPLEMENTEDSAR, {},
       {}, {}, {0x20, 0x00, 0x05, 0x04}},
      {"user abort", WTP_PDU_ABORT, WTP_ABORT_USER, 0x8005, 0xE1, {}, {}, {}, {0x21, 0x80, 0x05, 0xE1}},
      {"segmented invoke, last", WTP_PDU_SEG_INVOKE, WTP_TTR, 0x0005, 2, {}, {}, {'z'}, {0x2A, 0x00, 0x05, 0x02, 'z'}},
      {"segmented result, group end", WTP_PDU_SEG_RESULT, WTP_GTR, 0x8005, 3, {}, {}, {'q'},
       {0x34, 0x80, 0x05, 0x03, 'q'}},
      {"nack of two", WTP_PDU_NACK, 0, 0x0009, 2, {1, 2}, {}, {}, {0x38, 0x00, 0x09, 0x02, 0x01, 0x02}},
      {"nack of the whole group", WTP_PDU_NACK, WTP_RID, 0x8009, 0, {}, {}, {}, {0x39, 0x80, 0x09, 0x00}},
  };
  return k;
}

TEST(WtpPdu, WritesAndReadsWap224Layouts) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    WtpPdu pdu;
    pdu.type = c.type;
    pdu.flags = c.flags;
    pdu.tid = c.tid;
    pdu.byte3 = c.byte3;
    pdu.nack_psns = c.psns.data();
    for (const WtpTpi& t : c.tpis) pdu.tpis[pdu.tpi_count++] = t;
    std::uint8_t out[64];
    const std::size_t n = wtp_pdu_write(pdu, c.data.data(), c.data.size(), out, sizeof out);
    EXPECT_EQ(Bytes(out, out + n), c.wire);

    WtpPdu back;
    ASSERT_EQ(wtp_pdu_parse(c.wire.data(), c.wire.size(), &back), WTP_DROP_NONE);
    EXPECT_EQ(back.type, c.type);
    EXPECT_EQ(back.flags, c.flags);
    EXPECT_EQ(back.tid, c.tid);
    EXPECT_EQ(back.byte3, c.byte3);
    ASSERT_EQ(back.tpi_count, c.tpis.size());
    for (std::size_t i = 0; i < c.tpis.size(); ++i) {
      EXPECT_EQ(back.tpis[i].identity, c.tpis[i].identity);
      EXPECT_EQ(Bytes(back.tpis[i].bytes.begin(), back.tpis[i].bytes.begin() + back.tpis[i].length),
                Bytes(c.tpis[i].bytes.begin(), c.tpis[i].bytes.begin() + c.tpis[i].length));
    }
    if (c.type == WTP_PDU_NACK) {
      EXPECT_EQ(Bytes(back.nack_psns, back.nack_psns + back.byte3), c.psns);
    }
    EXPECT_EQ(Bytes(back.data, back.data + back.data_length), c.data);
  }
}

TEST(WtpPdu, WriterAnswersTheSizeWhenTheBufferIsShort) {
  WtpPdu pdu;
  pdu.type = WTP_PDU_INVOKE;
  const std::uint8_t data[10] = {};
  std::uint8_t out[8] = {0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55};
  EXPECT_EQ(wtp_pdu_write(pdu, data, sizeof data, out, sizeof out), 14u);
  EXPECT_EQ(out[0], 0x55) << "nothing written";
}

// Every read stays inside the PDU: a field that would run past the end drops the PDU whole.
TEST(WtpPdu, MalformedPdusAreDroppedByReason) {
  const struct {
    const char* name;
    Bytes wire;
    WtpDrop why;
  } kHostile[] = {
      {"two bytes", {0x0E, 0x00}, WTP_DROP_SHORT_HEADER},
      {"invoke without its class byte", {0x0E, 0x00, 0x05}, WTP_DROP_SHORT_HEADER},
      {"type 0", {0x00, 0x00, 0x05}, WTP_DROP_BAD_TYPE},
      {"type 9", {0x48, 0x00, 0x05, 0x00}, WTP_DROP_BAD_TYPE},
      {"CON without a TPI", {0x98, 0x80, 0x05}, WTP_DROP_TPI_PAST_END},
      {"short TPI of 3 with 1 byte", {0x98, 0x80, 0x05, 0x1B, 0x03}, WTP_DROP_TPI_PAST_END},
      {"long TPI without its length byte", {0x98, 0x80, 0x05, 0x0C}, WTP_DROP_TPI_PAST_END},
      {"long TPI of 200 with 2 bytes", {0x98, 0x80, 0x05, 0x0C, 200, 1, 2}, WTP_DROP_TPI_PAST_END},
      {"TPI chain that never ends", {0x98, 0x80, 0x05, 0x99, 0x01, 0x99, 0x02}, WTP_DROP_TPI_PAST_END},
      {"nack naming 5 with 1", {0x38, 0x00, 0x09, 0x05, 0x01}, WTP_DROP_NACK_PAST_END},
      {"nack of 255 with none", {0x38, 0x00, 0x09, 0xFF}, WTP_DROP_NACK_PAST_END},
  };
  for (const auto& h : kHostile) {
    SCOPED_TRACE(h.name);
    WtpPdu pdu;
    // A copy of exactly the PDU's size, so that ASan sees any read past it.
    std::vector<std::uint8_t> exact(h.wire);
    EXPECT_EQ(wtp_pdu_parse(exact.data(), exact.size(), &pdu), h.why);
  }
  Bytes many = {0x98, 0x80, 0x05};
  for (int i = 0; i < 9; ++i) many.insert(many.end(), {0x99, 0x01});
  many.back() = 0x01;
  many[many.size() - 2] = 0x19;
  WtpPdu pdu;
  EXPECT_EQ(wtp_pdu_parse(many.data(), many.size(), &pdu), WTP_DROP_TOO_MANY_TPIS);
}

TEST(WtpPdu, ConcatenationPrefixesAndSplit) {
  std::uint8_t pre[2];
  EXPECT_EQ(wtp_concat_prefix(3, pre), 1u);
  EXPECT_EQ(pre[0], 0x03);
  EXPECT_EQ(wtp_concat_prefix(127, pre), 1u);
  EXPECT_EQ(wtp_concat_prefix(200, pre), 2u);
  EXPECT_EQ(pre[0], 0x80);
  EXPECT_EQ(pre[1], 0xC8);
  EXPECT_EQ(wtp_concat_prefix(0x7FFF, pre), 2u);
  EXPECT_EQ(pre[0], 0xFF);

  Bytes d = {0x00, 0x03, 0x18, 0x80, 0x01, 0x80, 0xC8};
  d.insert(d.end(), 200, 0x16);
  std::vector<std::size_t> lengths;
  EXPECT_EQ(wtp_concat_split(d.data(), d.size(), [&](const std::uint8_t*, std::size_t n) { lengths.push_back(n); }),
            WTP_DROP_NONE);
  EXPECT_EQ(lengths, (std::vector<std::size_t>{3, 200}));

  const struct {
    const char* name;
    Bytes wire;
    std::size_t read;
    WtpDrop why;
  } kBad[] = {
      {"prefix past the end", {0x00, 0x03, 0x18, 0x80, 0x01, 0x05, 0x18}, 1, WTP_DROP_CONCAT_PAST_END},
      {"two-byte prefix cut", {0x00, 0x03, 0x18, 0x80, 0x01, 0x80}, 1, WTP_DROP_CONCAT_PAST_END},
      {"long prefix past the end", {0x00, 0x81, 0x00, 0x18}, 0, WTP_DROP_CONCAT_PAST_END},
      {"empty entry", {0x00, 0x00, 0x03, 0x18, 0x80, 0x01}, 0, WTP_DROP_CONCAT_EMPTY},
  };
  for (const auto& b : kBad) {
    SCOPED_TRACE(b.name);
    std::size_t read = 0;
    Bytes exact = b.wire;
    EXPECT_EQ(wtp_concat_split(exact.data(), exact.size(), [&](const std::uint8_t*, std::size_t) { ++read; }), b.why);
    EXPECT_EQ(read, b.read);
  }
}

}  // namespace
