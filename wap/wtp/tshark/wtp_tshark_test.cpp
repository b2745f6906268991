// tshark as an independent reader of the PDUs the codec writes: each PDU goes into a capture
// as a UDP datagram to the connection-oriented WAP port 9201 (text2pcap), and tshark's WTP
// dissection must show the expected fields and no malformed packet. WSP above is switched off,
// so that only WTP is judged.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/wap/tshark_dissect.h"
#include "wap/wtp/wtp_pdu.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class WtpTsharkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/z7k4_wtp_tshark_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  std::string run(const std::vector<Bytes>& datagrams, const std::string& options) {
    return tshark_test::dissect(dir_, datagrams, 9201, "--disable-protocol wsp " + options + " 2>/dev/null");
  }
  std::string dir_;
};

WtpTpi tpi(std::uint8_t identity, Bytes b) {
  WtpTpi t{};
  t.identity = identity;
  t.length = static_cast<std::uint8_t>(b.size());
  std::memcpy(t.bytes.data(), b.data(), b.size());
  return t;
}

struct Pdu {
  WtpPdu pdu;
  Bytes psns;
  Bytes data;
  const char* fields;  // pdu_type|TID|class|psn|abort type|missing|tpi psn
};

Pdu make(std::uint8_t type, std::uint8_t flags, std::uint16_t tid, std::uint8_t b3, const char* fields,
         std::vector<WtpTpi> tpis = {}, Bytes data = {}, Bytes psns = {}) {
  Pdu p;
  p.pdu.type = type;
  p.pdu.flags = flags;
  p.pdu.tid = tid;
  p.pdu.byte3 = b3;
  for (const WtpTpi& t : tpis) p.pdu.tpis[p.pdu.tpi_count++] = t;
  p.data = std::move(data);
  p.psns = std::move(psns);
  p.fields = fields;
  return p;
}

TEST_F(WtpTsharkTest, DissectsEveryPduKind) {
  std::vector<Pdu> pdus;
  // tshark prints the TID without its top bit, which is a field of its own.
  pdus.push_back(make(WTP_PDU_INVOKE, WTP_GTR | WTP_TTR, 5, 0x12, "0x01|0x0005|0|0x02||||", {}, {0x40, 0x01, 0x2F}));
  pdus.push_back(make(WTP_PDU_INVOKE, WTP_GTR | WTP_TTR, 6, 0x20, "0x01|0x0006|0|0x00||||"));
  pdus.push_back(make(WTP_PDU_RESULT, WTP_GTR | WTP_TTR, 0x8005, 0, "0x02|0x0005|1|||||", {}, {0x04, 0x20}));
  pdus.push_back(make(WTP_PDU_ACK, 0, 0x8007, 0, "0x03|0x0007|1|||||"));
  pdus.push_back(make(WTP_PDU_ACK, WTP_TVE_TOK, 0x0008, 0, "0x03|0x0008|0|||||"));
  pdus.push_back(make(WTP_PDU_ACK, 0, 0x8009, 0, "0x03|0x0009|1|||||3", {tpi(WTP_TPI_PSN, {3})}));
  pdus.push_back(make(WTP_PDU_ABORT, WTP_ABORT_PROVIDER, 0x000A, WTP_REASON_NOTIMPLEMENTEDSAR, "0x04|0x000a|0|||0x00|0x04|"));
  pdus.push_back(make(WTP_PDU_ABORT, WTP_ABORT_USER, 0x800B, 0xE1, "0x04|0x000b|1|||0x01|0xe1|"));
  pdus.push_back(make(WTP_PDU_SEG_INVOKE, WTP_GTR, 0x000C, 3, "0x05|0x000c|0||3|||", {}, {1, 2, 3}));
  pdus.push_back(make(WTP_PDU_SEG_RESULT, WTP_TTR, 0x800D, 1, "0x06|0x000d|1||1|||", {}, {4, 5}));
  pdus.push_back(make(WTP_PDU_NACK, 0, 0x000E, 2, "0x07|0x000e|0||1,2|||", {}, {}, {1, 2}));
  std::vector<Bytes> datagrams;
  for (Pdu& p : pdus) {
    p.pdu.nack_psns = p.psns.data();
    std::uint8_t out[64];
    const std::size_t n = wtp_pdu_write(p.pdu, p.data.data(), p.data.size(), out, sizeof out);
    datagrams.emplace_back(out, out + n);
  }
  const std::string verbose = run(datagrams, "-V");
  EXPECT_EQ(verbose.find("Malformed"), std::string::npos) << verbose;
  EXPECT_EQ(verbose.find("tshark failed"), std::string::npos) << verbose;

  const std::string table = run(datagrams,
                                "-T fields -E separator='|' -e wtp.pdu_type -e wtp.TID -e wtp.TID.response -e wtp.inv.transaction_class "
                                "-e wtp.header.sequence -e wtp.abort.type -e wtp.abort.reason.provider "
                                "-e wtp.abort.reason.user -e wtp.tpi.psn");
  std::istringstream lines(table);
  std::string line;
  std::size_t i = 0;
  while (std::getline(lines, line) && i < pdus.size()) {
    // Provider and user reasons share one column here.
    std::vector<std::string> cols;
    std::stringstream ss(line);
    for (std::string c; std::getline(ss, c, '|');) cols.push_back(c);
    cols.resize(9);
    const std::string reason = !cols[6].empty() ? cols[6] : cols[7];
    const std::string got = cols[0] + "|" + cols[1] + "|" + cols[2] + "|" + cols[3] + "|" + cols[4] + "|" + cols[5] +
                            "|" + reason + "|" + cols[8];
    EXPECT_EQ(got, pdus[i].fields) << "frame " << i + 1 << ": " << line;
    ++i;
  }
  EXPECT_EQ(i, pdus.size()) << table;
}

TEST_F(WtpTsharkTest, DissectsAConcatenatedDatagram) {
  Bytes d = {0x00, 0x03, 0x18, 0x80, 0x01, 0x03, 0x18, 0x80, 0x02};
  const std::string verbose = run({d}, "-V");
  EXPECT_EQ(verbose.find("Malformed"), std::string::npos) << verbose;
  EXPECT_NE(verbose.find("Transaction ID: 0x0001"), std::string::npos) << verbose;
  EXPECT_NE(verbose.find("Transaction ID: 0x0002"), std::string::npos) << verbose;
  EXPECT_NE(verbose.find("Sub PDU size: 3"), std::string::npos) << verbose;
}

}  // namespace
