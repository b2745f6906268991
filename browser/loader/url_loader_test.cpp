/*
 * Runs the loader between two doubles that stand in for the loader server and the client. The
 * server double records each request and the tests then play its answers by sending the loader's
 * internal messages directly. The client double notes what it receives and frees what the loader
 * hands over. Every fixture test ends with a disposal, which also cleans up loads left pending.
 * The last test checks the tick conversions of the WML timer and needs no fixture.
 */
#include "browser/loader/url_loader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/loader/load_result.h"
#include "browser/loader/timer_if.h"
#include "platform/kernel/os_heap_test_env.h"
#include "platform/kernel/os_mem.h"
#include "platform/objects/com_mgr.h"
#include "platform/objects/conn_layer.h"
#include "platform/lib/ucs2_test_text.h"

namespace {

using ucs2_test::narrow;
using ucs2_test::wide;

// What the server double got: one row per loader message.
struct Sent {
  std::uint8_t request;
  std::uintptr_t w1, w2;
  std::uint8_t mode;
  std::uintptr_t client;
};
struct ServerDouble {
  Object head;
  std::vector<Sent> sent;
};
ObjWord server_handler(Object* self, std::uint32_t id, ObjWord, ObjWord b, ObjWord) {
  // Other messages, such as the release sent at disposal, are ignored.
  if (id != CL_SEND_REQ) return 0;
  auto* m = word_ptr<std::uint8_t>(b);
  obj_cast<ServerDouble>(self)->sent.push_back({m[1], loader_msg_word(m, LOADER_MSG_WORD1), loader_msg_word(m, LOADER_MSG_WORD2),
                                                m[LOADER_MSG_MODE], loader_msg_word(m, LOADER_MSG_CLIENT)});
  // The receiver owns the message, so its words are copied out before it is freed.
  ComMgr_FreeMessage(m);
  return 0;
}
constexpr MessageMapEntry kServerMap[] = {{OBJ_CATCH_ALL, server_handler}, {0, nullptr}};
const ClassDescriptor ServerDouble_Class = {&ServerDouble_Class, &Object_Class, kServerMap, 1, sizeof(ServerDouble), "LoaderServerDouble"};

struct Answer {
  std::uint32_t id;
  std::string url;
  std::uint8_t status = 0;
  std::string final_url;
  ObjWord b = 0, c = 0;
};
struct ClientDouble {
  Object head;
  std::vector<Answer> answers;
};
ObjWord client_handler(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  auto* cl = obj_cast<ClientDouble>(self);
  // The URL text is copied now because the pointer is freed further down.
  Answer ans{id, narrow(word_ptr<Ucs2Char>(a)), 0, "", b, c};
  if (id == LOADER_CONTENT) {
    auto* r = word_ptr<LoadResult>(b);
    ans.status = r->status;
    ans.final_url = narrow(r->url);
    // Without a redirect the result's URL is the very pointer in a, and freeing it here would free
    // it twice.
    if (r->url != word_ptr<Ucs2Char>(a)) os_mem_free(r->url);
    os_mem_free(r->body);
    os_mem_free(r);
  } else if (id == LOADER_REPLY) {
    auto* r = word_ptr<HttpReply>(b);
    ans.status = r->status;
    http_reply_free(r);
  }
  // These three answers hand the URL back, so the client frees it. A cancellation carries none.
  if (id == LOADER_CONTENT || id == LOADER_REPLY || id == LOADER_FAILED) os_mem_free(word_ptr<void>(a));
  cl->answers.push_back(ans);
  return 0;
}
constexpr MessageMapEntry kClientMap[] = {{OBJ_CATCH_ALL, client_handler}, {0, nullptr}};
const ClassDescriptor ClientDouble_Class = {&ClientDouble_Class, &Object_Class, kClientMap, 1, sizeof(ClientDouble), "LoaderClientDouble"};

class UrlLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.head.cls = &ServerDouble_Class;
    client_.head.cls = &ClientDouble_Class;
    URLLoader_Construct(&loader_);
    // Set directly, so the loader never looks up resource 97.
    loader_.server = &server_.head;
    Object_Send1(&loader_.head, URLLOADER_SET_CLIENT, obj_word(&client_));
    Object_Send1(&loader_.head, URLLOADER_SET_MODE, 0);
  }
  // Runs while the doubles still exist, since disposal may send them an abort and the release.
  void TearDown() override { Object_Send0(&loader_.head, OBJ_DISPOSE); }
  void load(const std::string& url) { Object_Send(&loader_.head, URLLOADER_LOAD, obj_word(wide(url)), 0, 0); }
  // The server's result for the message at index i.
  void result(std::size_t i, std::uint8_t status, const char* final_url = nullptr) {
    // Sends back the recorded key pointer. The key is freed once its load is answered, so an index
    // can be used for one result.
    auto* reply = static_cast<HttpReply*>(os_mem_alloc(sizeof(HttpReply)));
    *reply = HttpReply{nullptr, nullptr, final_url ? wide(final_url) : nullptr, 0, 0, 20, 106, status};
    Object_Send(&loader_.head, URLLOADER_RESULT, server_.sent.at(i).w1, obj_word(reply), 0);
  }
  ServerDouble server_{};
  ClientDouble client_{};
  URLLoader loader_{};
};

// Covers both sides of the length limit: the base has 9 characters, so 529 more make 538, which is
// sent, and 530 make 539, which is refused. A refusal must reach the client with its own URL and
// leave the server unasked.
TEST_F(UrlLoaderTest, UrlLengthAndSchemeDecideBeforeTheServerIsAsked) {
  struct Case {
    std::string url;
    bool sent;
    std::uint8_t status;
  };
  const std::string base = "http://h/";
  const Case cases[] = {
      {base + std::string(538 - base.size(), 'a'), true, 0},
      {base + std::string(539 - base.size(), 'a'), false, LOADER_STATUS_URL_TOO_LONG},
      {"file:///x.wml", false, LOADER_STATUS_BAD_REQUEST},
      {"https://h/x", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url.size());
    server_.sent.clear();
    client_.answers.clear();
    load(c.url);
    EXPECT_EQ(server_.sent.size(), c.sent ? 1u : 0u);
    if (c.sent) {
      EXPECT_EQ(server_.sent[0].request, LOADER_REQ_START);
      EXPECT_EQ(server_.sent[0].mode, 0);
      EXPECT_EQ(server_.sent[0].client, obj_word(&client_));
      EXPECT_TRUE(client_.answers.empty());
    } else {
      ASSERT_EQ(client_.answers.size(), 1u);
      EXPECT_EQ(client_.answers[0].id, LOADER_CONTENT);
      EXPECT_EQ(client_.answers[0].status, c.status);
      EXPECT_EQ(client_.answers[0].url, c.url);
    }
  }
}

TEST_F(UrlLoaderTest, TwoLoadsOfOneUrlAreAnsweredInOrder) {
  load("http://h/a#one");
  load("http://h/a#two");
  ASSERT_EQ(server_.sent.size(), 2u);
  EXPECT_EQ(narrow(word_ptr<Ucs2Char>(server_.sent[0].w1)), "http://h/a");
  result(0, 0x20);
  ASSERT_EQ(client_.answers.size(), 1u);
  EXPECT_EQ(client_.answers[0].url, "http://h/a#one");
  EXPECT_EQ(client_.answers[0].final_url, "http://h/a#one");
  // With a final URL the client sees its own URL and the new address side by side.
  result(1, 0x20, "http://h/moved");
  ASSERT_EQ(client_.answers.size(), 2u);
  EXPECT_EQ(client_.answers[1].url, "http://h/a#two");
  EXPECT_EQ(client_.answers[1].final_url, "http://h/moved");
}

TEST_F(UrlLoaderTest, AResultForNoPendingLoadIsDropped) {
  load("http://h/a");
  const std::uintptr_t key = server_.sent[0].w1;
  result(0, 0x20);
  ASSERT_EQ(client_.answers.size(), 1u);
  auto* reply = static_cast<HttpReply*>(os_mem_alloc(sizeof(HttpReply)));
  *reply = HttpReply{nullptr, static_cast<std::uint8_t*>(os_mem_alloc(4)), nullptr, 0, 4, 20, 106, 0x20};
  // A fresh copy with the same text, because the first key was freed with its answer. The loader
  // frees the unwanted reply but not this string, so the test does.
  Ucs2Char* stale = wide("http://h/a");
  Object_Send(&loader_.head, URLLOADER_RESULT, obj_word(stale), obj_word(reply), 0);
  os_mem_free(stale);
  (void)key;
  EXPECT_EQ(client_.answers.size(), 1u);
}

// The address has 609 characters, over the 538 allowed, so status 0x20 is replaced.
TEST_F(UrlLoaderTest, RedirectToALongUrlIsMarked) {
  load("http://h/a");
  result(0, 0x20, ("http://h/" + std::string(600, 'x')).c_str());
  ASSERT_EQ(client_.answers.size(), 1u);
  EXPECT_EQ(client_.answers[0].status, LOADER_STATUS_URL_TOO_LONG);
}

// The first call returns the old 0 and stores 2; the second returns 2 and is ignored.
TEST_F(UrlLoaderTest, KindIsKeptOnceAboveOne) {
  EXPECT_EQ(Object_Send1(&loader_.head, URLLOADER_SET_KIND, 2), 0u);
  EXPECT_EQ(Object_Send1(&loader_.head, URLLOADER_SET_KIND, 1), 2u);
  EXPECT_EQ(loader_.kind, 2);
}

TEST_F(UrlLoaderTest, HttpRequestsAreCopiedAndKindOneAnswersWithTheReply) {
  Object_Send1(&loader_.head, URLLOADER_SET_KIND, 1);
  HttpRequest* mine = http_request_new(0, HTTP_METHOD_POST);
  mine->body = static_cast<std::uint8_t*>(os_mem_alloc(3));
  std::memcpy(mine->body, "a=1", 3);
  mine->body_length = 3;
  // The last argument becomes no_cache, which the copy must show.
  Object_Send(&loader_.head, URLLOADER_HTTP_REQUEST, obj_word(wide("http://h/p")), obj_word(mine), 1);
  ASSERT_EQ(server_.sent.size(), 1u);
  auto* copy = word_ptr<HttpRequest>(server_.sent[0].w2);
  EXPECT_NE(copy, mine);
  EXPECT_EQ(copy->no_cache, 1u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(copy->body), copy->body_length), "a=1");
  // Freed before the answer arrives, which works because the pending load uses its own copy.
  post_data_free(mine);  // the client keeps its own
  result(0, 0x44);
  ASSERT_EQ(client_.answers.size(), 1u);
  EXPECT_EQ(client_.answers[0].id, LOADER_REPLY);
  EXPECT_EQ(client_.answers[0].status, 0x44);
}

TEST_F(UrlLoaderTest, FailuresAndCancellationsEmptyThePendingList) {
  load("http://h/a");
  load("http://h/b");
  // The first load fails by name, so the second stays pending until the cancellation with a null
  // key clears it.
  Object_Send(&loader_.head, URLLOADER_FAILED, server_.sent[0].w1, 0xE1, 7);
  ASSERT_EQ(client_.answers.size(), 1u);
  EXPECT_EQ(client_.answers[0].id, LOADER_FAILED);
  EXPECT_EQ(client_.answers[0].url, "http://h/a");
  EXPECT_EQ(client_.answers[0].c, 0u);  // the second code goes with a named load
  Object_Send(&loader_.head, URLLOADER_CANCELLED, 0, 0, 0);
  ASSERT_EQ(client_.answers.size(), 2u);
  EXPECT_EQ(client_.answers[1].id, LOADER_CANCELLED);
  EXPECT_EQ(loader_.pending.count, 0);
}

TEST_F(UrlLoaderTest, AbortNamesThePendingLoadOrAll) {
  load("http://h/a#f");
  Ucs2Char* other = wide("http://h/zzz");
  // No pending load has this URL, so the abort goes out with key 0 and the flag 1 unchanged.
  Object_Send(&loader_.head, URLLOADER_ABORT, obj_word(other), 1, 0);
  // With its fragment this differs from the stored key and is found after stripping. The abort
  // must then carry the same pointer as the start.
  Ucs2Char* same = wide("http://h/a#f");
  Object_Send(&loader_.head, URLLOADER_ABORT, obj_word(same), 0, 0);
  os_mem_free(other);
  os_mem_free(same);
  ASSERT_EQ(server_.sent.size(), 3u);
  EXPECT_EQ(server_.sent[1].request, LOADER_REQ_ABORT);
  EXPECT_EQ(server_.sent[1].w1, 0u);
  EXPECT_EQ(server_.sent[1].w2, 1u);
  EXPECT_EQ(server_.sent[2].w1, server_.sent[0].w1);
}

TEST(TimerIfConversion, TenthsAndTicks) {
  struct Case {
    std::uint16_t tenths, ticks;
  };
  // Results are rounded down, as in 1000 / 24 = 41, and zero tenths still give one tick.
  for (const Case& c : {Case{1, 4}, Case{0, 1}, Case{20, 83}, Case{10, 41}}) EXPECT_EQ(timer_if_ticks(c.tenths), c.ticks) << c.tenths;
  // Three ticks are 72 ms, less than a tenth, and are raised to 1; nine are 216 ms and give 2.
  for (const Case& c : {Case{1, 3}, Case{0, 0}, Case{1, 4}, Case{2, 9}, Case{24, 100}}) EXPECT_EQ(timer_if_tenths(c.ticks), c.tenths) << c.ticks;
}

}  // namespace
