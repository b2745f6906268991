// The PDU codec against the byte examples, ownership of the record's buffers, and malformed
// PDUs refused without a read past their end.
#include "wap/wsp/wsp_pdu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/services/phone_heap.h"
#include "platform/kernel/os_mem.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class WspPduTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(PhoneHeapCreate(), 1); }
  static void TearDownTestSuite() { PhoneHeapDestroy(); }
  void SetUp() override { heap_free_ = PhoneHeapBytesFree(); }
  void TearDown() override { EXPECT_EQ(PhoneHeapBytesFree(), heap_free_) << "a buffer was not released"; }
  std::size_t heap_free_ = 0;
};

std::uint8_t* heap_bytes(const Bytes& b) {
  if (b.empty()) return nullptr;
  auto* p = static_cast<std::uint8_t*>(os_mem_alloc(b.size()));
  std::memcpy(p, b.data(), b.size());
  return p;
}
// The PDU a PACK returns, its buffer released.
template <typename F>
Bytes taken(F pack) {
  std::uint32_t length = 0;
  std::uint8_t* pdu = pack(&length);
  Bytes b(pdu, pdu + length);
  os_mem_free(pdu);
  return b;
}
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const Bytes kClientCaps = {0x04, 0x80, 0x86, 0x8D, 0x20, 0x04, 0x81, 0x86, 0x8D, 0x20, 0x02, 0x82, 0x40};
const Bytes kUri20 = {'h', 't', 't', 'p', ':', '/', '/', 'a', '.', 'b', '/', '1', '2', '3', '4', '5', '6', '7', '8', '9'};

TEST_F(WspPduTest, PacksAsTheExamplesShowAndFreesWhatItCopied) {
  WSPPduGet get{0x2A, 0x40, 20, heap_bytes(kUri20), 0, nullptr};
  EXPECT_EQ(taken([&](std::uint32_t* n) { return WSPPduGet::PACK(&get, n, false); }), cat({{0x2A, 0x40, 0x14}, kUri20}));
  EXPECT_EQ(get.uri, nullptr);

  WSPPduConnect connect{0, WSP_PDU_CONNECT, WSP_VERSION, 13, heap_bytes(kClientCaps), 0, nullptr};
  EXPECT_EQ(taken([&](std::uint32_t* n) { return WSPPduConnect::PACK(&connect, n, true); }), cat({{0x01, 0x10, 0x0D, 0x00}, kClientCaps}));
  EXPECT_EQ(connect.caps, nullptr);

  WSPPduDisconnect disconnect{0, WSP_PDU_DISCONNECT, 300};
  EXPECT_EQ(taken([&](std::uint32_t* n) { return WSPPduDisconnect::PACK(&disconnect, n, true); }), (Bytes{0x05, 0x82, 0x2C}));
  WSPPduSuspend suspend{0, WSP_PDU_SUSPEND, 1};
  EXPECT_EQ(taken([&](std::uint32_t* n) { return WSPPduSuspend::PACK(&suspend, n, true); }), (Bytes{0x08, 0x01}));
  WSPPduResume resume{7, WSP_PDU_RESUME, 128};
  EXPECT_EQ(taken([&](std::uint32_t* n) { return WSPPduResume::PACK(&resume, n, false); }), (Bytes{0x07, 0x09, 0x81, 0x00}));

  const Bytes headers = {0x94, 0xA9, 'Z', 0};
  WSPPduPost post{3, WSP_PDU_POST, 20, heap_bytes(kUri20), 4, heap_bytes(headers), 3, heap_bytes({'a', '=', '1'})};
  EXPECT_EQ(taken([&](std::uint32_t* n) { return WSPPduPost::PACK(&post, n, false); }), cat({{0x03, 0x60, 0x14, 0x04}, kUri20, headers, {'a', '=', '1'}}));
  EXPECT_EQ(post.headers, nullptr);
  EXPECT_EQ(post.data, nullptr);

  // An empty body and no headers: nothing to copy or free.
  WSPPduPost empty{0, WSP_PDU_PUT, 0, nullptr, 0, nullptr, 0, nullptr};
  EXPECT_EQ(taken([&](std::uint32_t* n) { return WSPPduPost::PACK(&empty, n, true); }), (Bytes{0x61, 0x00, 0x00}));
}

TEST_F(WspPduTest, UnpacksTheGatewaysPdus) {
  const Bytes reply_headers = {0x88, 0xA9, 'x', 0};
  {
    const Bytes pdu = cat({{0x04, 0x20, 0x04}, reply_headers, {'<', 'w', '>'}});
    WSPPduReply r;
    ASSERT_TRUE(WSPPduReply::UNPACK(pdu.data(), &r, pdu.size(), true));
    EXPECT_EQ(r.status, 0x20);
    EXPECT_EQ(Bytes(r.headers, r.headers + r.headers_length), reply_headers);
    EXPECT_EQ(Bytes(r.data, r.data + r.data_length), (Bytes{'<', 'w', '>'}));
    WSPPduReply::FREE(&r);
  }
  {  // headers length equal to the rest: no data
    const Bytes pdu = cat({{0x11, 0x04, 0x20, 0x04}, reply_headers});
    WSPPduReply r;
    ASSERT_TRUE(WSPPduReply::UNPACK(pdu.data(), &r, pdu.size(), false));
    EXPECT_EQ(r.tid, 0x11);
    EXPECT_EQ(r.data, nullptr);
    EXPECT_EQ(r.data_length, 0u);
    WSPPduReply::FREE(&r);
  }
  {  // capabilities length 0: no capabilities
    const Bytes pdu = {0x02, 0x82, 0x2C, 0x00, 0x02, 0xA9, 0x00};
    WSPPduConnectReply r;
    ASSERT_TRUE(WSPPduConnectReply::UNPACK(pdu.data(), &r, pdu.size(), true));
    EXPECT_EQ(r.session_id, 300u);
    EXPECT_EQ(r.caps, nullptr);
    EXPECT_EQ(r.headers_length, 2u);
    WSPPduConnectReply::FREE(&r);
  }
  {
    const Bytes pdu = cat({{0x02, 0x01, 0x0D, 0x00}, kClientCaps});
    WSPPduConnectReply r;
    ASSERT_TRUE(WSPPduConnectReply::UNPACK(pdu.data(), &r, pdu.size(), true));
    EXPECT_EQ(Bytes(r.caps, r.caps + r.caps_length), kClientCaps);
    EXPECT_EQ(r.headers, nullptr);
    WSPPduConnectReply::FREE(&r);
  }
  {
    const Bytes pdu = {0x03, 0xC0, 0x44, 0x7F, 0x00, 0x00, 0x01, 0x40, 0x23, 0xF3};
    WSPPduRedirect r;
    ASSERT_TRUE(WSPPduRedirect::UNPACK(pdu.data(), &r, pdu.size(), true));
    EXPECT_EQ(r.flags, WSP_REDIRECT_PERMANENT | WSP_REDIRECT_REUSE_SECURITY);
    EXPECT_EQ(r.addresses_length, 8u);
    EXPECT_EQ(r.addresses[7], 0xF3);
    WSPPduRedirect::FREE(&r);
  }
  {
    const Bytes pdu = {0x09, 0x07, 0x01, 0xAE, 'h', 'i'};
    WSPPduPush r;
    ASSERT_TRUE(WSPPduPush::UNPACK(pdu.data(), &r, pdu.size(), false));
    EXPECT_EQ(r.type, WSP_PDU_CONFIRMED_PUSH);
    EXPECT_EQ(r.headers_length, 1u);
    EXPECT_EQ(r.data_length, 2u);
    WSPPduPush::FREE(&r);
  }
}

// Exact-size heap copies, so that a read past the end shows under ASan.
TEST_F(WspPduTest, MalformedPdusAreRefused) {
  struct Case {
    const char* name;
    int kind;  // 0 ConnectReply, 1 Reply, 2 Push, 3 Redirect
    Bytes pdu;
  };
  const Case cases[] = {
      {"empty", 1, {}},
      {"type only", 1, {0x04}},
      {"reply headers past the end", 1, {0x04, 0x20, 0x05, 0x88}},
      {"reply headers length of six octets", 1, {0x04, 0x20, 0x81, 0x81, 0x81, 0x81, 0x81, 0x01}},
      {"reply headers length huge", 1, {0x04, 0x20, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 0x00}},
      {"push headers past the end", 2, {0x06, 0x03, 0x88}},
      {"connect reply capabilities past the end", 0, {0x02, 0x01, 0x0D, 0x00, 0x04}},
      {"connect reply headers past the end", 0, {0x02, 0x01, 0x00, 0x02, 0xA9}},
      {"connect reply both lengths near 2^32", 0, {0x02, 0x01, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F}},
      {"connect reply session id cut", 0, {0x02, 0x81}},
      {"redirect without flags", 3, {0x03}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint8_t* pdu = heap_bytes(c.pdu);
    const auto n = static_cast<std::uint32_t>(c.pdu.size());
    bool ok = true;
    switch (c.kind) {
      case 0: {
        WSPPduConnectReply r;
        ok = WSPPduConnectReply::UNPACK(pdu, &r, n, true);
        EXPECT_EQ(r.caps, nullptr);
        EXPECT_EQ(r.headers, nullptr);
        break;
      }
      case 1: {
        WSPPduReply r;
        ok = WSPPduReply::UNPACK(pdu, &r, n, true);
        EXPECT_EQ(r.headers, nullptr);
        break;
      }
      case 2: {
        WSPPduPush r;
        ok = WSPPduPush::UNPACK(pdu, &r, n, true);
        break;
      }
      default: {
        WSPPduRedirect r;
        ok = WSPPduRedirect::UNPACK(pdu, &r, n, true);
        break;
      }
    }
    EXPECT_FALSE(ok);
    os_mem_free(pdu);
  }
}

}  // namespace
