// The header encoder against the byte examples the header rules give, the merge rules, the
// cache lifetime, and malformed blocks read without going past their end.
#include "wap/wsp/wsp_hdr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "host/services/phone_heap.h"
#include "platform/kernel/os_mem.h"
#include "wap/wsp/wsp_browser.h"
#include "wap/wsp/wsp_hdr_reader.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class WspHdrTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(PhoneHeapCreate(), 1); }
  static void TearDownTestSuite() { PhoneHeapDestroy(); }
  void SetUp() override {
    heap_free_ = PhoneHeapBytesFree();
    wsp_browser() = WspBrowserServices{};
  }
  void TearDown() override {
    wsp_browser() = WspBrowserServices{};
    EXPECT_EQ(PhoneHeapBytesFree(), heap_free_) << "a buffer was not released";
  }
  std::size_t heap_free_ = 0;
};

Bytes used(const WspHdrBlock& b) { return Bytes(b.buffer, b.buffer + b.used); }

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

TEST_F(WspHdrTest, HeadersAreWrittenAsTheExamplesShow) {
  struct Case {
    const char* name;
    std::uint8_t plain;
    std::function<int(WspHdrBlock*)> add;
    int result;
    Bytes expected;
  };
  const Case cases[] = {
      {"Accept-Charset 1000", 1, [](WspHdrBlock* b) { return wsp_hdr_add(b, WSP_HDR_ACCEPT_CHARSET, number(1000)); }, 0,
       {0x81, 0x03, 0x02, 0x03, 0xE8}},
      {"Accept-Charset 106", 1, [](WspHdrBlock* b) { return wsp_hdr_add(b, WSP_HDR_ACCEPT_CHARSET, number(106)); }, 0,
       {0x81, 0xEA}},
      {"Content-Length 1000", 1, [](WspHdrBlock* b) { return wsp_hdr_add(b, WSP_HDR_CONTENT_LENGTH, number(1000)); }, 0,
       {0x8D, 0x02, 0x03, 0xE8}},
      {"Content-Length 0", 1, [](WspHdrBlock* b) { return wsp_hdr_add(b, WSP_HDR_CONTENT_LENGTH, number(0)); }, 0,
       {0x8D, 0x80}},
      {"Accept-Language 256", 1, [](WspHdrBlock* b) { return wsp_hdr_add(b, WSP_HDR_ACCEPT_LANGUAGE, number(256)); }, 0,
       {0x83, 'e', 'n', '-', 'U', 'S', 0}},
      {"Accept-Language 260", 1, [](WspHdrBlock* b) { return wsp_hdr_add(b, WSP_HDR_ACCEPT_LANGUAGE, number(260)); }, 0,
       {}},
      {"Date 0", 1, [](WspHdrBlock* b) { return wsp_hdr_add(b, WSP_HDR_DATE, number(0)); }, 0, {0x92, 0x01, 0x00}},
      {"Expires", 1, [](WspHdrBlock* b) { return wsp_hdr_add(b, WSP_HDR_EXPIRES, number(0x5A000000)); }, 0,
       {0x94, 0x04, 0x5A, 0, 0, 0}},
      {"User-Agent", 1, [](WspHdrBlock* b) { return wsp_hdr_add(b, WSP_HDR_USER_AGENT, text("Z7")); }, 0,
       {0xA9, 'Z', '7', 0}},
      {"Authorization", 1,
       [](WspHdrBlock* b) { return wsp_hdr_add(b, WSP_HDR_AUTHORIZATION, text("ab", "c")); }, 0,
       {0x87, 0x06, 0x80, 'a', 'b', 0, 'c', 0}},
      {"application header", 1, [](WspHdrBlock* b) { return wsp_hdr_add_pair(b, "X-A", nullptr); }, 0,
       {'X', '-', 'A', 0, 0}},
      {"empty application name", 1, [](WspHdrBlock* b) { return wsp_hdr_add_pair(b, "", "v"); }, 2, {}},
      {"unknown field", 1, [](WspHdrBlock* b) { return wsp_hdr_add(b, 0xB5, number(1)); }, 2, {}},
      {"named well-known", 1,
       [](WspHdrBlock* b) { return wsp_hdr_add_named(b, WSP_HDR_ACCEPT, "TEXT/vnd.wap.WML"); }, 0, {0x80, 0x88}},
      {"named other", 1, [](WspHdrBlock* b) { return wsp_hdr_add_named(b, WSP_HDR_ACCEPT, "a/b"); }, 0,
       {0x80, 'a', '/', 'b', 0}},
      {"leading content type", 0, [](WspHdrBlock* b) { return wsp_hdr_add(b, WSP_HDR_CONTENT_TYPE, number(0x14)); },
       0, {0x94}},
      {"content type in a plain block", 1,
       [](WspHdrBlock* b) { return wsp_hdr_add(b, WSP_HDR_CONTENT_TYPE, number(0x14)); }, 0, {}},
      {"leading content type as text", 0,
       [](WspHdrBlock* b) { return wsp_hdr_add_named(b, WSP_HDR_CONTENT_TYPE, "x/y"); }, 0, {'x', '/', 'y', 0}},
      {"Q 50 on Accept text/vnd.wap.wml", 1,
       [](WspHdrBlock* b) {
         wsp_hdr_add(b, WSP_HDR_ACCEPT, number(0x08));
         return wsp_hdr_param_add(b, WSP_PARAM_Q, number(50));
       },
       0, {0x80, 0x03, 0x88, 0x80, 0x33}},
      {"Q 100 refused", 1,
       [](WspHdrBlock* b) {
         wsp_hdr_add(b, WSP_HDR_ACCEPT, number(0x08));
         return wsp_hdr_param_add(b, WSP_PARAM_Q, number(100));
       },
       2, {0x80, 0x88}},
      {"charset on a general form", 1,
       [](WspHdrBlock* b) {
         wsp_hdr_add(b, WSP_HDR_ACCEPT, number(1000));
         return wsp_hdr_param_add(b, WSP_PARAM_CHARSET, number(1000));
       },
       0, {0x80, 0x07, 0x02, 0x03, 0xE8, 0x81, 0x02, 0x03, 0xE8}},
      {"parameter on a text value", 1,
       [](WspHdrBlock* b) {
         wsp_hdr_add(b, WSP_HDR_USER_AGENT, text("Z"));
         return wsp_hdr_param_add(b, WSP_PARAM_84, text("v"));
       },
       0, {0xA9, 0x05, 'Z', 0, 0x84, 'v', 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WspHdrBlock b;
    ASSERT_EQ(wsp_hdr_block_new(&b, c.plain), 0);
    EXPECT_EQ(c.add(&b), c.result);
    EXPECT_EQ(used(b), c.expected);
    wsp_hdr_block_free(&b, true, false);
  }
}

TEST_F(WspHdrTest, AParameterLongerThanThirtyOctetsSwitchesToTheQuotedLength) {
  WspHdrBlock b;
  ASSERT_EQ(wsp_hdr_block_new(&b, 1), 0);
  wsp_hdr_add(&b, WSP_HDR_USER_AGENT, text("0123456789012345678901234"));  // 26 octets
  ASSERT_EQ(wsp_hdr_param_add(&b, WSP_PARAM_84, text("abc")), 0);             // + 5
  ASSERT_GE(b.used, 3u);
  EXPECT_EQ(b.buffer[1], 31);
  EXPECT_EQ(b.buffer[2], 31);
  WspHdrReader r;
  wsp_hdr_reader_init(&r, b.buffer, b.used, 1);
  ASSERT_TRUE(wsp_hdr_find(&r, WSP_HDR_USER_AGENT));
  EXPECT_EQ(r.current.value.size, 31u);
  EXPECT_EQ(r.current.end, b.used);
  wsp_hdr_block_free(&b, true, false);
}

TEST_F(WspHdrTest, ABlockGrowsTwentyBytesAtATime) {
  WspHdrBlock b;
  ASSERT_EQ(wsp_hdr_block_new(&b, 1), 0);
  EXPECT_EQ(b.capacity, 20u);
  std::vector<std::uint32_t> capacities;
  for (int i = 0; i < 12; ++i) {
    ASSERT_EQ(wsp_hdr_add(&b, WSP_HDR_ACCEPT_CHARSET, number(1000)), 0);
    EXPECT_LE(b.used + WSP_HDR_BLOCK_SPARE, b.capacity);
    if (capacities.empty() || capacities.back() != b.capacity) capacities.push_back(b.capacity);
  }
  EXPECT_EQ(capacities, (std::vector<std::uint32_t>{20, 40, 60, 80}));
  WspHdrBlock copy;
  ASSERT_EQ(wsp_hdr_block_new(&copy, 0), 0);
  ASSERT_EQ(wsp_hdr_copy(&b, &copy), 0);
  EXPECT_EQ(used(copy), used(b));
  EXPECT_EQ(copy.plain, 1);
  wsp_hdr_block_free(&b, true, false);
  wsp_hdr_block_free(&copy, true, false);
}

TEST_F(WspHdrTest, MergeKeepsTheExtraHeadersAfterTheBaseOnes) {
  const Bytes ua_a = {0xA9, 'a', 0};
  const Bytes accept = {0x80, 0x88};
  const Bytes age = {0x85, 0x8A};
  const Bytes x_old = {'X', '-', 'k', 0, '1', 0};
  Bytes base;
  for (const Bytes* h : {&ua_a, &accept, &age, &x_old}) base.insert(base.end(), h->begin(), h->end());
  struct Case {
    const char* name;
    Bytes extra;
    bool leading;
    Bytes expected;
    std::uint8_t plain;
  };
  const Case cases[] = {
      {"User-Agent replaced", {0xA9, 'b', 0}, false,
       {0x80, 0x88, 0x85, 0x8A, 'X', '-', 'k', 0, '1', 0, 0xA9, 'b', 0}, 1},
      {"Date removes Age", {0x92, 0x01, 0x07}, false,
       {0xA9, 'a', 0, 0x80, 0x88, 'X', '-', 'k', 0, '1', 0, 0x92, 0x01, 0x07}, 1},
      {"text names compare without case", {'x', '-', 'K', 0, '2', 0}, false,
       {0xA9, 'a', 0, 0x80, 0x88, 0x85, 0x8A, 'x', '-', 'K', 0, '2', 0}, 1},
      {"leading content type goes in front", {0x94, 0xA9, 'b', 0}, true,
       {0x94, 0x80, 0x88, 0x85, 0x8A, 'X', '-', 'k', 0, '1', 0, 0xA9, 'b', 0}, 0},
      {"a malformed tail is left out", {0xA9, 'b', 0, 0x83, 0x1F, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F}, false,
       {0x80, 0x88, 0x85, 0x8A, 'X', '-', 'k', 0, '1', 0, 0xA9, 'b', 0}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WspHdrBlock* m = wsp_hdr_merge(base.data(), base.size(), c.extra.data(), c.extra.size(), c.leading);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(used(*m), c.expected);
    EXPECT_EQ(m->plain, c.plain);
    wsp_hdr_block_free(m, true, true);
  }
}

TEST_F(WspHdrTest, RemoveSameTakesTheLeadingContentTypeForAContentTypeHeader) {
  WspHdrBlock b;
  ASSERT_EQ(wsp_hdr_block_new(&b, 0), 0);
  wsp_hdr_add(&b, WSP_HDR_CONTENT_TYPE, number(0x14));
  wsp_hdr_add(&b, WSP_HDR_USER_AGENT, text("a"));
  const Bytes ct = {0x91, 0x88};
  ASSERT_EQ(wsp_hdr_remove_same(&b, ct.data(), ct.size()), 0);
  EXPECT_EQ(used(b), (Bytes{0xA9, 'a', 0}));
  EXPECT_EQ(b.plain, 1);
  const Bytes ua = {0xA9, 'z', 0};
  ASSERT_EQ(wsp_hdr_remove_same(&b, ua.data(), ua.size()), 0);
  EXPECT_EQ(b.used, 0u);
  wsp_hdr_block_free(&b, true, false);
}

TEST_F(WspHdrTest, ContentTypeAndCharset) {
  struct Case {
    const char* name;
    Bytes block;
    std::uint8_t plain;
    std::uint16_t type, charset;
  };
  const Case cases[] = {
      {"none", {0xA9, 'a', 0}, 1, 253, 253},
      {"well-known header", {0x91, 0x88}, 1, 8, 253},
      {"leading short", {0x94, 0xA9, 'a', 0}, 0, 20, 253},
      {"charset short", {0x03, 0x88, 0x81, 0xEA}, 0, 8, 106},
      {"charset long", {0x05, 0x88, 0x81, 0x02, 0x03, 0xE8}, 0, 8, 1000},
      {"charset after Q", {0x05, 0x88, 0x80, 0x33, 0x81, 0x83}, 0, 8, 3},
      {"charset as text", {0x04, 0x88, 0x81, 'u', 0}, 0, 8, 254},
      {"handset media type", {'a', 'p', 'p', 'l', 'i', 'c', 'a', 't', 'i', 'o', 'n', '/', 'j', 'a', 'v', 'a', 0}, 0,
       264, 253},
      {"unknown media text", {'a', '/', 'b', 0}, 0, 254, 253},
      {"general form past its end", {0x1E, 0x88}, 0, 253, 253},
      {"charset value past its end", {0x03, 0x88, 0x81, 0x04}, 0, 8, 254},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint16_t type = 0, charset = 0;
    wsp_hdr_content_type_get(c.block.data(), c.block.size(), c.plain, &type, &charset);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(charset, c.charset);
  }
  EXPECT_STREQ(wsp_content_type_name(41), "application/vnd.wap.wbxml");
  EXPECT_EQ(wsp_content_type_name(42), nullptr);
}

std::int32_t g_now = 0;
std::int32_t g_offset = 0;

TEST_F(WspHdrTest, CacheLifetime) {
  g_now = 1000000;
  wsp_browser().time_now = [] { return g_now; };
  wsp_browser().gateway_clock_offset = [] { return g_offset; };
  const std::int64_t t = g_now;
  struct Case {
    const char* name;
    Bytes block;
    std::int32_t offset;
    std::int64_t request, response, expected;
  };
  const Case cases[] = {
      {"no hints: a day", {}, 0, t, t, t + 86400},
      {"Expires equal to Date: stale at once", {0x92, 0x03, 0x0F, 0x42, 0x40, 0x94, 0x03, 0x0F, 0x42, 0x40}, 0, t, t,
       t},
      {"max-age", {0x88, 0x02, 0x82, 0x8A}, 0, t, t, t + 10},
      {"max-age after another Cache-Control", {0x88, 0x80, 0x88, 0x03, 0x82, 0x01, 0x64}, 0, t, t, t + 100},
      {"Expires an hour after Date", {0x92, 0x03, 0x0F, 0x42, 0x40, 0x94, 0x03, 0x0F, 0x50, 0x50}, 0, t, t, t + 3600},
      {"Last-Modified 1000 s ago", {0x9D, 0x03, 0x0F, 0x3E, 0x58}, 0, t, t, t + 100},
      {"Age counts", {0x85, 0x85}, 0, t, t, t + 86400 - 5},
      {"old response", {}, 0, t - 20, t - 10, t + 86400 - 20},
      {"gateway clock ahead", {0x92, 0x03, 0x0F, 0x42, 0x40 + 30}, 30, t, t, t + 86400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_offset = c.offset;
    EXPECT_EQ(wsp_hdr_cache_expiry(c.block.data(), c.block.size(), 1, c.request, c.response), c.expected);
  }
}

TEST_F(WspHdrTest, Cacheability) {
  struct Case {
    Bytes block;
    std::uint8_t plain;
    bool cacheable;
  };
  const Case cases[] = {
      {{0xA9, 'a', 0}, 1, true},       {{0x91, 0x98}, 1, false},  // WTLS CA certificate
      {{0xAA, 0x80}, 1, false},        {{0x88, 0x80}, 1, false},  {{0x88, 0x81}, 1, false},
      {{0x88, 0x89}, 1, false},        {{0x88, 0x83}, 1, true},   {{0x98, 0xAA, 'a', 0}, 0, false},
  };
  for (const Case& c : cases) EXPECT_EQ(wsp_hdr_cacheable(c.block.data(), c.block.size(), c.plain), c.cacheable);
}

TEST_F(WspHdrTest, MalformedValuesAreRefusedInsideTheBlock) {
  struct Case {
    const char* name;
    Bytes bytes;
  };
  const Case cases[] = {
      {"uintvar of six octets", {0x1F, 0x81, 0x81, 0x81, 0x81, 0x81, 0x01}},
      {"value length 31 and a huge uintvar", {0x1F, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 0x01}},
      {"uintvar cut at the end", {0x1F, 0x81}},
      {"short length past the end", {0x05, 0x01, 0x02}},
      {"text without terminator", {'a', 'b', 'c'}},
      {"nothing", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Exact-size heap copies, so that ASan sees any read past them.
    auto* data = static_cast<std::uint8_t*>(os_mem_alloc(c.bytes.size() + 1));
    if (!c.bytes.empty()) std::memcpy(data, c.bytes.data(), c.bytes.size());
    std::vector<std::uint8_t> exact(c.bytes);
    std::size_t pos = 0;
    EXPECT_FALSE(wsp_value_skip(exact.data(), exact.size(), &pos));
    EXPECT_EQ(pos, 0u);
    Bytes header = {0x83};
    header.insert(header.end(), c.bytes.begin(), c.bytes.end());
    WspHdrReader r;
    wsp_hdr_reader_init(&r, header.data(), header.size(), 1);
    EXPECT_FALSE(wsp_hdr_find(&r, 0));
    std::uint16_t type = 0, charset = 0;
    wsp_hdr_content_type_get(exact.data(), exact.size(), 0, &type, &charset);
    EXPECT_EQ(type, WSP_CT_ABSENT);
    os_mem_free(data);
  }
  const Bytes six = {0x81, 0x81, 0x81, 0x81, 0x81, 0x01};
  std::size_t pos = 0;
  std::uint32_t v = 0;
  EXPECT_FALSE(uintvar_decode(six.data(), six.size(), &pos, &v));
  const Bytes big = {0x90, 0x80, 0x80, 0x80, 0x00};  // 2^32
  pos = 0;
  EXPECT_FALSE(uintvar_decode(big.data(), big.size(), &pos, &v));
  const Bytes max = {0x8F, 0xFF, 0xFF, 0xFF, 0x7F};
  pos = 0;
  ASSERT_TRUE(uintvar_decode(max.data(), max.size(), &pos, &v));
  EXPECT_EQ(v, 0xFFFFFFFFu);
  std::uint8_t out[5];
  EXPECT_EQ(wsp_uintvar_encode(0xFFFFFFFFu, out), 5u);
  EXPECT_EQ(Bytes(out, out + 5), max);
  EXPECT_EQ(wsp_uintvar_encode(300, out), 2u);
  EXPECT_EQ(Bytes(out, out + 2), (Bytes{0x82, 0x2C}));
}

}  // namespace

namespace {

Bytes text_header(const char* name, const char* value) {
  Bytes b(name, name + std::strlen(name) + 1);
  b.insert(b.end(), value, value + std::strlen(value) + 1);
  return b;
}

// A gateway may send any header by its name: it is read as the well-known one.
TEST(WspHdrReaderTest, TextNamedHeadersAreReadLikeWellKnownOnes) {
  struct Case {
    const char* name;
    Bytes block;
    std::uint8_t find;
    bool found;
    bool has_int;
    std::uint32_t value;
  };
  Bytes two = text_header("X-Other", "1");
  const Bytes length = text_header("Content-Length", "1234");
  two.insert(two.end(), length.begin(), length.end());
  const std::vector<Case> cases = {
      {"Content-Length by name", text_header("Content-Length", "1234"), 0x8D, true, true, 1234},
      {"names are matched in any case", text_header("content-LENGTH", "7"), 0x8D, true, true, 7},
      {"the same header by code", Bytes{0x8D, 0x82}, 0x8D, true, true, 2},
      {"after an unknown text header", two, 0x8D, true, true, 1234},
      {"an unknown name is no well-known header", text_header("Content-Lengthy", "7"), 0x8D, false, false, 0},
      {"a number too large for 32 bits", text_header("Content-Length", "99999999999"), 0x8D, true, false, 0},
      {"a value that is not a number", text_header("Content-Length", "12a"), 0x8D, true, false, 0},
      {"Cache-Control by name", text_header("Cache-Control", "no-cache"), 0x88, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WspHdrReader r;
    wsp_hdr_reader_init(&r, c.block.data(), c.block.size(), 1);
    ASSERT_EQ(wsp_hdr_find(&r, c.find), c.found);
    if (!c.found) continue;
    std::uint32_t v = 0;
    EXPECT_EQ(wsp_hdr_int_value(&r, &v), c.has_int);
    if (c.has_int) {
      EXPECT_EQ(v, c.value);
    }
  }
}

}  // namespace
