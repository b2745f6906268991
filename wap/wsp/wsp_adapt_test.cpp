// Method mapping and the moves between browser and WSP service primitives.
#include "wap/wsp/wsp_adapt.h"

#include <gtest/gtest.h>

#include <cstring>

#include "host/services/phone_heap.h"
#include "platform/kernel/os_mem.h"

namespace {

class WspAdaptTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(PhoneHeapCreate(), 1); }
  static void TearDownTestSuite() { PhoneHeapDestroy(); }
  void SetUp() override { heap_free_ = PhoneHeapBytesFree(); }
  void TearDown() override { EXPECT_EQ(PhoneHeapBytesFree(), heap_free_) << "a buffer was not released"; }
  std::size_t heap_free_ = 0;
};

std::uint8_t* heap(const char* s) {
  const std::size_t n = std::strlen(s);
  auto* p = static_cast<std::uint8_t*>(os_mem_alloc(n));
  std::memcpy(p, s, n);
  return p;
}

TEST_F(WspAdaptTest, MethodsMapToTheirPduTypesAndAnswers) {
  struct Case {
    std::uint16_t key;
    std::uint8_t pdu_type, answer;
  };
  const Case cases[] = {{0x2906, 0x40, 7},  {0x2910, 0x41, 17}, {0x290A, 0x42, 11}, {0x2912, 0x43, 19},
                        {0x290E, 0x44, 15}, {0x2908, 0x60, 9},  {0x290C, 0x61, 13}, {0x2907, 0, 0},
                        {0x2806, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(wsp_method_pdu_type(c.key), c.pdu_type) << std::hex << c.key;
    if (c.pdu_type) {
      EXPECT_EQ(wsp_method_answer_id(c.pdu_type), c.answer);
    }
  }
  EXPECT_EQ(wsp_method_answer_id(0x50), 0);
}

TEST_F(WspAdaptTest, BuffersMoveWithoutCopies) {
  WSPHttpExReq put{};
  put.transaction = 4;
  put.uri = heap("http://a/");
  put.uri_length = 9;
  put.headers = heap("\x94");
  put.header_length = 1;
  put.body = heap("data");
  put.body_length = 4;
  std::uint8_t* body = put.body;
  WSPSMethodInvokeReq invoke{};
  EXPECT_EQ(adapt_WSPHttpExReq_to_SMethodInvokeReq(&put, 0x290C, 77, &invoke), S_METHOD_INVOKE_REQ);
  EXPECT_EQ(invoke.pdu_type, 0x61);
  EXPECT_EQ(invoke.tid, 77);
  EXPECT_EQ(invoke.request_number, 4);
  EXPECT_EQ(invoke.body, body);
  const std::size_t before = PhoneHeapBytesFree();
  WSPHttpExReq::FREE(&put);
  EXPECT_EQ(PhoneHeapBytesFree(), before) << "the browser's request no longer owns the buffers";
  EXPECT_EQ(std::memcmp(invoke.body, "data", 4), 0);

  WSPSMethodResultInd result{4, 0x20, invoke.headers, 1, invoke.body, 4, invoke.pdu_type};
  invoke.headers = invoke.body = nullptr;
  WSPHttpResp resp{};
  EXPECT_EQ(adapt_SMethodResultInd_to_WSPHttpResp(&result, &resp), 0x290D) << "PUT is answered with id 13";
  EXPECT_EQ(resp.transaction, 4);
  EXPECT_EQ(resp.body, body);
  EXPECT_EQ(result.body, nullptr);
  WSPHttpResp::FREE(&resp);
  WSPSMethodInvokeReq::FREE(&invoke);

  WSPHttpReq head{};
  head.uri = heap("http://b/");
  head.uri_length = 9;
  WSPSUnitMethodInvokeReq unit{};
  EXPECT_EQ(adapt_WSPHttpReq_to_SUnitMethodInvokeReq(&head, 0x290A, &unit), S_UNIT_METHOD_INVOKE_REQ);
  EXPECT_EQ(unit.pdu_type, 0x42);
  EXPECT_EQ(head.uri, nullptr);
  WSPSMethodResultInd unit_result{0, 0x20, nullptr, 0, nullptr, 0, unit.pdu_type};
  EXPECT_EQ(adapt_SUnitMethodResultInd_to_WSPHttpResp(&unit_result, &resp), 0x290B) << "HEAD is answered with id 11";
  WSPSUnitMethodInvokeReq::FREE(&unit);
}

}  // namespace
