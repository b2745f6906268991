// The browser-side primitives: buffers change hands at PACK, host order, the PACK trace.
#include "wap/primitives/wsp_primitives.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/services/esim_switches.h"
#include "host/services/esim_trace.h"
#include "host/services/phone_heap.h"
#include "platform/kernel/os_mem.h"
#include "platform/objects/com_mgr.h"

namespace {

class WspPrimitivesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(PhoneHeapCreate(), 1); }
  static void TearDownTestSuite() { PhoneHeapDestroy(); }
  void SetUp() override {
    heap_free_ = PhoneHeapBytesFree();
    trace_ring_reset();
    esim_switches().trace_ring = true;
    trace_filter_set({"ALL"});
  }
  void TearDown() override {
    esim_switches().trace_ring = false;
    trace_ring_reset();
    EXPECT_EQ(PhoneHeapBytesFree(), heap_free_) << "a block or buffer was not released";
  }
  std::size_t heap_free_ = 0;
};

std::uint8_t* heap_text(const char* s) {
  const std::size_t n = std::strlen(s);
  auto* p = static_cast<std::uint8_t*>(os_mem_alloc(n));
  std::memcpy(p, s, n);
  return p;
}

// After PACK the sender's FREE releases nothing; the receiver's FREE releases every buffer.
TEST_F(WspPrimitivesTest, BuffersPassToTheReceiverAtPack) {
  WSPHttpExReq sent{};
  sent.transaction = 17;
  sent.uri = heap_text("http://example.org/");
  sent.uri_length = 19;
  sent.headers = heap_text("\x80\x94");
  sent.header_length = 2;
  sent.body = nullptr;  // an empty POST body
  sent.body_length = 0;
  std::uint8_t* uri = sent.uri;
  std::uint8_t* p = WSPHttpExReq::PACK(WSP_HTTP_POST_REQ, &sent);
  EXPECT_EQ(ComMgr_MessageSize(p), WSP_HTTP_EX_REQ_BYTES);
  EXPECT_EQ(p[0], 17);
  EXPECT_EQ(p[1], WSP_HTTP_POST_REQ);
  EXPECT_EQ(p[2], 19) << "host order, low byte first";
  EXPECT_EQ(p[3], 0);
  EXPECT_EQ(sent.uri, nullptr);
  EXPECT_EQ(sent.headers, nullptr);
  const std::size_t before = PhoneHeapBytesFree();
  WSPHttpExReq::FREE(&sent);
  EXPECT_EQ(PhoneHeapBytesFree(), before) << "a FREE after PACK frees nothing";

  WSPHttpExReq got{};
  ASSERT_TRUE(WSPHttpExReq::UNPACK(p, &got));
  EXPECT_EQ(got.transaction, 17);
  EXPECT_EQ(got.uri, uri);
  EXPECT_EQ(got.uri_length, 19);
  EXPECT_EQ(got.header_length, 2);
  EXPECT_EQ(got.body, nullptr);
  EXPECT_EQ(got.body_length, 0u);
  ComMgr_FreeMessage(p);
  WSPHttpExReq::FREE(&got);
  EXPECT_EQ(got.uri, nullptr);
}

TEST_F(WspPrimitivesTest, AnswersRoundTrip) {
  WSPHttpResp resp{};
  resp.transaction = 5;
  resp.status = 0x20;
  resp.body = heap_text("<wml/>");
  resp.body_length = 6;
  resp.headers = heap_text("\x88");
  resp.header_length = 1;
  std::uint8_t* p = WSPHttpResp::PACK(WSP_HTTP_GET_REQ + 1, &resp);
  EXPECT_EQ(ComMgr_MessageSize(p), WSP_HTTP_RESP_BYTES);
  EXPECT_EQ(p[0], 5);
  EXPECT_EQ(p[1], 7);
  WSPHttpResp got{};
  ASSERT_TRUE(WSPHttpResp::UNPACK(p, &got));
  EXPECT_EQ(got.status, 0x20);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(got.body), got.body_length), "<wml/>");
  ComMgr_FreeMessage(p);
  WSPHttpResp::FREE(&got);

  WSPUserAckCons ack{};
  ack.v4 = 0x0102;
  ack.w6 = 0x03040506;
  ack.l1 = 2;
  ack.s1[0] = 'A';
  ack.l3 = 41;
  ack.last = 9;
  p = WSPUserAckCons::PACK(WSP_USER_ACK_CONS, &ack);
  EXPECT_EQ(ComMgr_MessageSize(p), 24u + 2 + 0 + 40);
  EXPECT_EQ(p[4], 0x01) << "big-endian, unlike its neighbours";
  EXPECT_EQ(p[6], 0x03);
  WSPUserAckCons ack_got;
  ASSERT_TRUE(WSPUserAckCons::UNPACK(p, &ack_got));
  EXPECT_EQ(ack_got.w6, 0x03040506u);
  EXPECT_EQ(ack_got.l3, 40);
  EXPECT_EQ(ack_got.last, 9);
  ComMgr_FreeMessage(p);

  WSPInitReq init{};
  init.data = heap_text("\x81\xEA");
  init.length = 2;
  init.flags = WSP_INIT_ANSWER_AT_ONCE;
  p = WSPInitReq::PACK(WSP_INIT_REQ, &init);
  EXPECT_EQ(ComMgr_MessageSize(p), WSP_INIT_REQ_BYTES);
  WSPInitReq init_got{};
  ASSERT_TRUE(WSPInitReq::UNPACK(p, &init_got));
  EXPECT_EQ(init_got.flags, WSP_INIT_ANSWER_AT_ONCE);
  EXPECT_EQ(init_got.length, 2);
  ComMgr_FreeMessage(p);
  WSPInitReq::FREE(&init_got);

  WSPHttpAbortInd abort{9, 0xE1};
  p = WSPHttpAbortInd::PACK(WSP_HTTP_ABORT_IND, &abort);
  ASSERT_EQ(ComMgr_MessageSize(p), 3u);
  EXPECT_EQ(p[0], 9);
  EXPECT_EQ(p[2], 0xE1);
  ComMgr_FreeMessage(p);
}

TEST_F(WspPrimitivesTest, PackTracesItsNameAndThePayload) {
  WSPHttpAbortReq abort{5};
  std::uint8_t* p = WSPHttpAbortReq::PACK(WSP_HTTP_ABORT_REQ, &abort);
  ComMgr_FreeMessage(p);
  std::string all;
  for (const std::string& line : trace_ring_snapshot()) all += line;
  EXPECT_NE(all.find("WSPHttpAbortReq::PACK\n{\n  Qmx message[2] = {0x05, 0x17, }\n} /* WSPHttpAbortReq::PACK */\n"),
            std::string::npos)
      << all;
}

TEST_F(WspPrimitivesTest, ShortBlocksAreRefused) {
  WSPHttpReq req{};
  std::uint8_t* p = WSPHttpReq::PACK(WSP_HTTP_GET_REQ, &req);
  for (std::uint16_t n = 0; n < WSP_HTTP_REQ_BYTES; ++n) {
    std::uint8_t* cut = ComMgr_AllocMessage(n);
    std::memcpy(cut, p, n);
    WSPHttpReq got{};
    EXPECT_FALSE(WSPHttpReq::UNPACK(cut, &got)) << n;
    ComMgr_FreeMessage(cut);
  }
  ComMgr_FreeMessage(p);
}

}  // namespace
