#include "browser/cache/cache_server.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kernel/os_mem.h"
#include "browser/loader/wsp_header_block.h"
#include "platform/pmm/pmm_fixture.h"
#include "wap/wsp/wsp_hdr.h"

namespace pmm_test {
namespace {

constexpr std::uint8_t kWmlc = 0x14;

void put_long(Bytes& b, std::uint32_t v) {
  b.push_back(4);
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}
// A reply's header block as WSP gives it: the content type first, then coded headers.
Bytes reply_headers(std::uint8_t type, std::uint32_t date, std::uint32_t last_modified = 0) {
  Bytes h{static_cast<std::uint8_t>(0x80 | type)};
  if (date) {
    h.push_back(0x92);
    put_long(h, date);
  }
  if (last_modified) {
    h.push_back(0x9D);
    put_long(h, last_modified);
  }
  return h;
}

struct Stored {
  Bytes headers, body;
};

class CacheTest : public PmmFixture {
 protected:
  CacheAnswer put(const std::string& url, const Bytes& headers, const Bytes& body, std::uint32_t expiry = 1000,
                  std::uint8_t mode = 0, std::uint8_t status = 0x20) {
    CacheStoreRecord r{};
    r.body = body.data();
    r.headers = headers.data();
    r.request_time = 100;
    r.reply_time = 101;
    r.expiry = expiry;
    r.body_length = static_cast<std::uint16_t>(body.size());
    r.header_length = static_cast<std::uint16_t>(headers.size());
    r.http_flag = CACHE_HTTP_FLAG;
    r.mode = mode;
    r.status = status;
    CacheAnswer a = cache_.store(url.c_str(), r);
    drain();
    return a;
  }
  // Found: the headers and body; a miss gives the code in status with result 1.
  CacheLookupAnswer get(const std::string& url, Stored* out = nullptr, std::uint8_t mode = 0, std::int64_t now = 500,
                        std::uint8_t flags = CACHE_ROW_HTTP) {
    CacheLookupAnswer a = cache_.lookup(url.c_str(), mode, flags, now);
    if (a.result == CACHE_DONE && out) {
      out->headers.assign(a.headers, a.headers + a.header_length);
      out->body.assign(a.body, a.body + a.body_length);
    }
    os_mem_free(a.headers);
    os_mem_free(a.body);
    drain();
    return a;
  }
  bool has(const std::string& url, std::uint8_t mode = 0) { return get(url, nullptr, mode).result == CACHE_DONE; }
  void reboot() {
    cache_.dispose();
    restart();
    cache_ = CacheServer{};
  }
  static std::string url(int i) { return "http://h/p" + std::to_string(i) + ".wml"; }

  CacheServer cache_;
};

// Sizes at the limits: the data of one entry and the URL with its zero byte.
TEST_F(CacheTest, SizeLimits) {
  struct Case {
    std::size_t url_chars, data;
    std::uint8_t result, code;
    std::uint32_t blocks;
  } cases[] = {
      {20, 3072, CACHE_DONE, 0, 6},
      {20, 3073, CACHE_FAILED, CACHE_ERR_STORAGE, 0},
      {127, 10, CACHE_DONE, 0, 1},
      {128, 10, CACHE_FAILED, CACHE_ERR_URL_TOO_LONG, 0},
      {20, 513, CACHE_DONE, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.url_chars) + " / " + std::to_string(c.data));
    std::string u = "http://h/" + std::string(c.url_chars - 9, 'a');
    Bytes h = reply_headers(kWmlc, 0);
    Bytes body = pattern(c.data - h.size(), static_cast<unsigned>(c.data));
    CacheAnswer a = put(u, h, body);
    EXPECT_EQ(a.result, c.result);
    EXPECT_EQ(a.code, c.code);
    Stored s;
    EXPECT_EQ(get(u, &s).result, c.result == CACHE_DONE ? CACHE_DONE : CACHE_FAILED);
    if (c.result != CACHE_DONE) continue;
    EXPECT_EQ(s.body, body);
    EXPECT_EQ(s.headers, h);
    const CacheDescriptor& d = cache_.entry_at(cache_.entry_count() - 1);
    std::uint32_t used = 0;
    for (std::uint32_t b : d.blocks) used += b != CACHE_NO_BLOCK;
    EXPECT_EQ(used, c.blocks);
    EXPECT_EQ(cache_.remove(u.c_str(), 0).result, CACHE_DONE);
    drain();
  }
}

// Entry slots and blocks both run out: the oldest entry goes, the rest stay.
TEST_F(CacheTest, EvictsTheOldest) {
  for (int i = 0; i < 66; ++i) ASSERT_EQ(put(url(i), reply_headers(kWmlc, 0), pattern(40, i)).result, CACHE_DONE);
  EXPECT_FALSE(has(url(0)));
  EXPECT_TRUE(has(url(1)));
  EXPECT_TRUE(has(url(65)));
  EXPECT_EQ(cache_.entry_count(), 65u);

  EXPECT_EQ(cache_.remove(nullptr, 0).result, CACHE_DONE);
  drain();
  EXPECT_EQ(cache_.entry_count(), 0u);
  // Ten six-block entries leave five blocks; the eleventh needs six.
  for (int i = 0; i < 11; ++i) ASSERT_EQ(put(url(i), reply_headers(kWmlc, 0), pattern(3000, i)).result, CACHE_DONE);
  EXPECT_FALSE(has(url(0)));
  for (int i = 1; i < 11; ++i) EXPECT_TRUE(has(url(i))) << i;
}

// An expired entry asks for revalidation with the best validator it has, unless stale is fine.
TEST_F(CacheTest, ExpiredEntries) {
  const Bytes body = pattern(30, 1);
  ASSERT_EQ(put(url(1), reply_headers(kWmlc, 0x5000, 0x4000), body, 200).result, CACHE_DONE);
  ASSERT_EQ(put(url(2), reply_headers(kWmlc, 0x5000), body, 200).result, CACHE_DONE);
  ASSERT_EQ(put(url(3), reply_headers(kWmlc, 0), body, 200).result, CACHE_DONE);
  struct Case {
    int u;
    std::int64_t now;
    std::uint8_t flags;
    std::uint8_t status;
    Bytes headers;
  } cases[] = {
      {1, 200, CACHE_ROW_HTTP, 0x20, reply_headers(kWmlc, 0x5000, 0x4000)},
      {1, 201, CACHE_ROW_HTTP, CACHE_STATUS_STALE, {0x97, 2, 0x40, 0}},
      {2, 201, CACHE_ROW_HTTP, CACHE_STATUS_STALE, {0x97, 2, 0x50, 0}},
      {3, 201, CACHE_ROW_HTTP, CACHE_STATUS_STALE, {0x97, 1, 0}},
      {1, 201, CACHE_ROW_HTTP | CACHE_FLAG_STALE_OK, 0x20, reply_headers(kWmlc, 0x5000, 0x4000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.u) + " at " + std::to_string(c.now));
    Stored s;
    CacheLookupAnswer a = get(url(c.u), &s, 0, c.now, c.flags);
    ASSERT_EQ(a.result, CACHE_DONE);
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(s.headers, c.headers);
    EXPECT_EQ(s.body, c.status == CACHE_STATUS_STALE ? Bytes{} : body);
  }
  // A lookup for another operation row finds nothing.
  EXPECT_EQ(get(url(1), nullptr, 0, 100, 0).result, CACHE_FAILED);
}

// A 304 keeps the body, status and content type, takes the new headers and a new expiry.
TEST_F(CacheTest, NotModifiedRefreshes) {
  const Bytes body = pattern(700, 2);
  Bytes h{0x80 | kWmlc, 0x92};
  put_long(h, 0x100);
  Bytes with_charset{0x03, 0x80 | kWmlc, 0x81, 0xEA};  // wmlc; charset=utf-8
  with_charset.insert(with_charset.end(), h.begin() + 1, h.end());
  ASSERT_EQ(put(url(1), with_charset, body, 200, 0, 0x20).result, CACHE_DONE);
  ASSERT_EQ(get(url(1), nullptr, 0, 300).status, CACHE_STATUS_STALE);

  // The 304: a new Date, an Expires far ahead, and no content of its own.
  Bytes h304{0x80 | 0x03, 0x92};
  put_long(h304, 0x200);
  h304.push_back(0x94);
  put_long(h304, 0x200 + 5000);
  ASSERT_EQ(put(url(1), h304, {}, 0, 0, CACHE_STATUS_NOT_MODIFIED).result, CACHE_DONE);
  EXPECT_EQ(cache_.entry_count(), 1u);
  EXPECT_GT(cache_.entry_at(0).expiry, 300u);
  Stored s;
  CacheLookupAnswer a = get(url(1), &s, 0, 300);
  ASSERT_EQ(a.result, CACHE_DONE);
  EXPECT_EQ(a.status, 0x20);
  EXPECT_EQ(s.body, body);
  std::uint16_t type = 0, charset = 0;
  wsp_hdr_content_type_get(s.headers.data(), s.headers.size(), 0, &type, &charset);
  EXPECT_EQ(type, kWmlc);
  EXPECT_EQ(charset, 106);
  WspHeaderBlock r;
  wsp_hdr_reader_init(&r, s.headers.data(), static_cast<std::uint32_t>(s.headers.size()), 0);
  ASSERT_NE(wsp_hdr_find(&r, 0x92, 0), WSP_FIND_NONE);
  EXPECT_EQ(wsp_hdr_int_value(&r), 0x200u);
  EXPECT_NE(wsp_hdr_find(&r, 0x92, 1), WSP_FIND_INTEGER) << "one Date only";
}

TEST_F(CacheTest, ModesAndDeletion) {
  ASSERT_EQ(put(url(1), reply_headers(kWmlc, 0), pattern(10, 1), 1000, 0).result, CACHE_DONE);
  ASSERT_EQ(put(url(2), reply_headers(kWmlc, 0), pattern(10, 2), 1000, 3).result, CACHE_DONE);
  struct Case {
    int u;
    std::uint8_t mode;
    bool found;
  } cases[] = {{1, 0, true}, {1, 3, false}, {2, 3, true}, {2, 0, false}, {1, 0x80, true}, {2, 0x80, true}, {1, 255, false}};
  for (const Case& c : cases) EXPECT_EQ(has(url(c.u), c.mode), c.found) << c.u << " mode " << int{c.mode};

  EXPECT_EQ(cache_.remove(url(1).c_str(), 3).code, CACHE_ERR_STORAGE) << "no such entry clears";
  drain();
  EXPECT_FALSE(has(url(2), 3));
  ASSERT_EQ(put(url(1), reply_headers(kWmlc, 0), pattern(10, 1), 1000, 0).result, CACHE_DONE);
  ASSERT_EQ(put(url(2), reply_headers(kWmlc, 0), pattern(10, 2), 1000, 0).result, CACHE_DONE);
  EXPECT_EQ(cache_.remove(url(1).c_str(), 0).result, CACHE_DONE);
  drain();
  EXPECT_FALSE(has(url(1)));
  EXPECT_TRUE(has(url(2)));
  EXPECT_EQ(cache_.remove(nullptr, 3).result, CACHE_DONE);
  drain();
  EXPECT_FALSE(has(url(2)));
}

// Entries come back from persistent memory after a restart, in the order of their slots.
TEST_F(CacheTest, SurvivesRestart) {
  for (int i = 0; i < 3; ++i) ASSERT_EQ(put(url(i), reply_headers(kWmlc, 0), pattern(600, i)).result, CACHE_DONE);
  ASSERT_EQ(cache_.remove(url(1).c_str(), 0).result, CACHE_DONE);
  drain();
  ASSERT_EQ(put(url(3), reply_headers(kWmlc, 0), pattern(600, 3)).result, CACHE_DONE);
  reboot();
  Stored s;
  ASSERT_EQ(get(url(0), &s).result, CACHE_DONE);
  EXPECT_EQ(s.body, pattern(600, 0));
  EXPECT_FALSE(has(url(1)));
  EXPECT_TRUE(has(url(2)));
  ASSERT_EQ(get(url(3), &s).result, CACHE_DONE);
  EXPECT_EQ(s.body, pattern(600, 3));
  EXPECT_EQ(cache_.entry_at(0).entry, 0u);
  EXPECT_EQ(cache_.entry_at(1).entry, 1u) << "url(3) took the freed slot";
}

// The handset's exit disposes of no server: the last entry stored is found after a restart
// all the same.
TEST_F(CacheTest, TheLastEntryStoredSurvivesAnExitWithoutDisposal) {
  ASSERT_EQ(put(url(7), reply_headers(kWmlc, 0), pattern(300, 7)).result, CACHE_DONE);
  restart();
  cache_ = CacheServer{};
  Stored s;
  ASSERT_EQ(get(url(7), &s).result, CACHE_DONE);
  EXPECT_EQ(s.body, pattern(300, 7));
}

// A descriptor whose store never finished is dropped; one that does not fit its blocks, or
// data that went missing, clears the cache.
TEST_F(CacheTest, DistrustsStoredData) {
  for (int i = 0; i < 2; ++i) ASSERT_EQ(put(url(i), reply_headers(kWmlc, 0), pattern(600, i)).result, CACHE_DONE);
  cache_.dispose();
  drain();
  Bytes d1 = read(CACHE_GROUP_DESCRIPTORS, 1);
  ASSERT_EQ(d1.size(), CACHE_DESCRIPTOR_BYTES);

  d1[44] &= 0x7F;
  ASSERT_EQ(pmm_record_write(CACHE_GROUP_DESCRIPTORS, 1, block(d1), 48, nullptr), PMM_OK);
  reboot();
  EXPECT_TRUE(has(url(0)));
  EXPECT_FALSE(has(url(1)));
  ASSERT_EQ(put(url(2), reply_headers(kWmlc, 0), pattern(1000, 2)).result, CACHE_DONE);
  EXPECT_EQ(cache_.entry_at(1).entry, 1u);
  EXPECT_EQ(cache_.entry_at(1).blocks[0], 2u) << "the dropped entry's blocks are free again";

  struct Case {
    const char* what;
    std::size_t at;
    std::uint16_t value;
  } cases[] = {{"body longer than its blocks", 40, 2000}, {"block out of range", 12, 70}, {"wrong entry number", 8, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cache_.remove(nullptr, 0);
    for (int i = 0; i < 2; ++i) ASSERT_EQ(put(url(i), reply_headers(kWmlc, 0), pattern(600, i)).result, CACHE_DONE);
    cache_.dispose();
    drain();
    Bytes d = read(CACHE_GROUP_DESCRIPTORS, 1);
    d[c.at] = static_cast<std::uint8_t>(c.value);
    d[c.at + 1] = static_cast<std::uint8_t>(c.value >> 8);
    ASSERT_EQ(pmm_record_write(CACHE_GROUP_DESCRIPTORS, 1, block(d), 48, nullptr), PMM_OK);
    reboot();
    EXPECT_FALSE(has(url(0)));
    EXPECT_FALSE(has(url(1)));
    EXPECT_EQ(read(CACHE_GROUP_BITMAPS, 0), Bytes(18, 0));
  }

  // A data block lost behind the cache's back: the lookup misses and the whole cache goes.
  cache_.remove(nullptr, 0);
  for (int i = 0; i < 2; ++i) ASSERT_EQ(put(url(i), reply_headers(kWmlc, 0), pattern(600, i)).result, CACHE_DONE);
  ASSERT_EQ(pmm_record_delete(CACHE_GROUP_DATA, cache_.entry_at(1).blocks[1], nullptr), PMM_OK);
  drain();
  EXPECT_FALSE(has(url(1)));
  EXPECT_EQ(cache_.entry_count(), 0u);
  EXPECT_FALSE(has(url(0)));
  EXPECT_EQ(read(CACHE_GROUP_BITMAPS, 0), Bytes(18, 0));
}

}  // namespace
}  // namespace pmm_test
