// tshark as an independent reader of what the codec and the header encoder write: each PDU
// goes into a capture as a UDP datagram to the connectionless WSP port 9200 (text2pcap), and
// tshark's dissection must show no malformed packet and the values the test put in.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "host/services/phone_heap.h"
#include "platform/kernel/os_mem.h"
#include "tests/wap/tshark_dissect.h"
#include "wap/wsp/wsp_hdr.h"
#include "wap/wsp/wsp_pdu.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class WspTsharkTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(PhoneHeapCreate(), 1); }
  static void TearDownTestSuite() { PhoneHeapDestroy(); }
  void SetUp() override {
    char dir[] = "/tmp/z7k4_wsp_tshark_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  // The verbose dissection of the datagrams, one frame each; every tool call is bounded.
  std::string dissect(const std::vector<Bytes>& datagrams) {
    return tshark_test::dissect(dir_, datagrams, 9200, "-V 2>&1");
  }

  std::string dir_;
};

std::uint8_t* heap_bytes(const Bytes& b) {
  auto* p = static_cast<std::uint8_t*>(os_mem_alloc(b.size() ? b.size() : 1));
  if (!b.empty()) std::memcpy(p, b.data(), b.size());
  return p;
}
std::uint8_t* heap_text(const char* s) { return heap_bytes(Bytes(s, s + std::strlen(s))); }
Bytes taken(std::uint8_t* pdu, std::uint32_t length) {
  Bytes b(pdu, pdu + length);
  os_mem_free(pdu);
  return b;
}
WspHdrValue number(std::uint32_t n) {
  WspHdrValue v;
  v.number = n;
  return v;
}
WspHdrValue text(const char* t, const char* t2 = nullptr) {
  WspHdrValue v;
  v.text = t;
  v.text2 = t2;
  return v;
}

void expect_in(const std::string& dissection, const std::vector<std::string>& wanted) {
  EXPECT_EQ(dissection.find("Malformed"), std::string::npos) << dissection;
  EXPECT_EQ(dissection.find("tshark exited"), std::string::npos) << dissection;
  for (const std::string& w : wanted) EXPECT_NE(dissection.find(w), std::string::npos) << "missing \"" << w << "\" in\n" << dissection;
}

TEST_F(WspTsharkTest, RequestsAndTheirHeadersDissectAsWritten) {
  std::vector<Bytes> datagrams;

  WspHdrBlock h;
  ASSERT_EQ(wsp_hdr_block_new(&h, 1), 0);
  ASSERT_EQ(wsp_hdr_add(&h, WSP_HDR_ACCEPT, number(0x08)), 0);
  ASSERT_EQ(wsp_hdr_param_add(&h, WSP_PARAM_Q, number(50)), 0);
  ASSERT_EQ(wsp_hdr_add_named(&h, WSP_HDR_ACCEPT, "application/vnd.wap.wmlc"), 0);
  ASSERT_EQ(wsp_hdr_add(&h, WSP_HDR_ACCEPT_CHARSET, number(1000)), 0);
  ASSERT_EQ(wsp_hdr_add(&h, WSP_HDR_ACCEPT_CHARSET, number(106)), 0);
  ASSERT_EQ(wsp_hdr_add(&h, WSP_HDR_ACCEPT_LANGUAGE, number(256)), 0);
  ASSERT_EQ(wsp_hdr_add(&h, WSP_HDR_USER_AGENT, text("Z7K4")), 0);
  ASSERT_EQ(wsp_hdr_add(&h, WSP_HDR_AUTHORIZATION, text("ab", "c")), 0);
  ASSERT_EQ(wsp_hdr_add(&h, WSP_HDR_IF_MODIFIED_SINCE, number(0x5A000000)), 0);
  ASSERT_EQ(wsp_hdr_add_pair(&h, "X-Wap-Test", "yes"), 0);
  const char* uri = "http://example.org/index.wml";
  WSPPduGet get{1, WSP_PDU_GET, static_cast<std::uint32_t>(std::strlen(uri)), heap_text(uri), h.used, h.buffer};
  std::uint32_t n = 0;
  std::uint8_t* pdu = WSPPduGet::PACK(&get, &n, false);
  datagrams.push_back(taken(pdu, n));

  WspHdrBlock body_headers;
  ASSERT_EQ(wsp_hdr_block_new(&body_headers, 0), 0);
  ASSERT_EQ(wsp_hdr_add_named(&body_headers, WSP_HDR_CONTENT_TYPE, "application/x-www-form-urlencoded"), 0);
  ASSERT_EQ(wsp_hdr_param_add(&body_headers, WSP_PARAM_CHARSET, number(1000)), 0);
  ASSERT_EQ(wsp_hdr_add(&body_headers, WSP_HDR_CONTENT_LENGTH, number(1000)), 0);
  WSPPduPost post{2, WSP_PDU_POST, static_cast<std::uint32_t>(std::strlen(uri)), heap_text(uri), body_headers.used,
                  body_headers.buffer, 3, heap_text("a=1")};
  pdu = WSPPduPost::PACK(&post, &n, false);
  datagrams.push_back(taken(pdu, n));

  const Bytes caps = {0x04, 0x80, 0x86, 0x8D, 0x20, 0x04, 0x81, 0x86, 0x8D, 0x20, 0x02, 0x82, 0x40};
  WSPPduConnect connect{3, WSP_PDU_CONNECT, WSP_VERSION, 13, heap_bytes(caps), 0, nullptr};
  pdu = WSPPduConnect::PACK(&connect, &n, false);
  datagrams.push_back(taken(pdu, n));

  WSPPduDisconnect disconnect{4, WSP_PDU_DISCONNECT, 300};
  pdu = WSPPduDisconnect::PACK(&disconnect, &n, false);
  datagrams.push_back(taken(pdu, n));

  // The session's static headers merged with a request's own.
  const Bytes base = {0xA9, 'o', 'l', 'd', 0, 0x81, 0xEA, 0x85, 0x8A};
  const Bytes extra = {0xA9, 'n', 'e', 'w', 0, 0x92, 0x04, 0x5A, 0x00, 0x00, 0x00};
  WspHdrBlock* merged = wsp_hdr_merge(base.data(), base.size(), extra.data(), extra.size(), false);
  ASSERT_NE(merged, nullptr);
  WSPPduGet head{5, WSP_PDU_HEAD, 11, heap_text("http://a.b/"), merged->used, merged->buffer};
  merged->buffer = nullptr;
  wsp_hdr_block_free(merged, false, true);
  pdu = WSPPduGet::PACK(&head, &n, false);
  datagrams.push_back(taken(pdu, n));

  const std::string d = dissect(datagrams);
  expect_in(d, {
                   "URI: http://example.org/index.wml",
                   "Accept: text/vnd.wap.wml; q=0.50",
                   "Accept: application/vnd.wap.wmlc",
                   "Accept-Charset: ISO-10646-UCS-2",
                   "Accept-Charset: UTF-8",
                   "Accept-Language: en-US",
                   "User-Agent: Z7K4",
                   "Authorization: basic; user-id=ab; password=c",
                   "If-Modified-Since: Nov  6, 2017 06:24:00 UTC",
                   "X-Wap-Test: yes",
                   "Content-Type: application/x-www-form-urlencoded; charset=ISO-10646-UCS-2",
                   "Content-Length: 1000",
                   "Client SDU Size: 100000",
                   "Server SDU Size: 100000",
                   "Protocol Options: 0x40, Push facility",
                   "Server Session ID: 300",
                   "Method: Head (0x42)",
                   "User-Agent: new",
                   "Date: Nov  6, 2017 06:24:00 UTC",
               });
  EXPECT_EQ(d.find("User-Agent: old"), std::string::npos) << "the request's User-Agent replaces the session's";
  EXPECT_EQ(d.find("Age:"), std::string::npos) << "a Date replaces the session's Age";
  EXPECT_EQ(d.find("Expert Info (Warning"), std::string::npos) << d;
}

}  // namespace
