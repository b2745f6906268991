// The HTTP loader over the real WAP stack and Debian's kannel on loopback: the adapter's
// primitives go to the WSP server, kannel fetches from its small HTTP server, and the reply
// climbs back through the adapter, the loader and the cache.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "browser/cache/cache_messages.h"
#include "browser/cache/cache_object.h"
#include "browser/cache/cache_server.h"
#include "browser/loader/http_loader.h"
#include "browser/loader/http_request.h"
#include "browser/loader/http_static_header.h"
#include "browser/loader/loader_server.h"
#include "browser/loader/url_loader.h"
#include "browser/loader/loader_wsp_hooks.h"
#include "platform/pmm/pmm_fixture.h"
#include "tests/wap/kannel_gateway.h"
#include "tests/wap/wap_stack.h"

namespace {

// The adapter's link to the stack: primitives packed for the WSP server, the server's answers
// to the browser double turned back into adapter events.
class StackLink : public WspLink {
 public:
  explicit StackLink(wap_stack::Stack& stack) : stack_(stack) {}
  // Each primitive is recorded before it is acted on, so a test can check the order and content of
  // what the adapter sent. Init, abort, GET and HEAD reach the stack; other ids are only recorded.
  void wsp_send(const WspPrimitive& p) override {
    sent.push_back(p);
    if (p.id == WSP_INIT_REQ) {
      stack_.init(&stack_.browser_, 0, p.headers);
      return;
    }
    if (p.id == WSP_HTTP_ABORT_REQ) {
      stack_.abort(p.transaction);
      return;
    }
    if (p.id == HTTP_GET || p.id == HTTP_HEAD) {
      WSPHttpReq r{};
      r.transaction = p.transaction;
      r.uri_length = static_cast<std::uint16_t>(p.url.size());
      r.uri = wap_stack::Stack::copy(p.url);
      // Without headers the pointer and the length keep the zeros of r{}.
      if (!p.headers.empty()) {
        r.header_length = static_cast<std::uint16_t>(p.headers.size());
        r.headers = wap_stack::Stack::copy(std::string(p.headers.begin(), p.headers.end()));
      }
      stack_.send(&stack_.browser_, WSPHttpReq::PACK(p.id, &r));
    }
  }
  // New answers are delivered before done is asked, so done sees what this round's answers caused.
  bool pump(HttpAdapter& adapter, const std::function<bool()>& done) {
    return stack_.pump(
        [&] {
          deliver(adapter);
          return done();
        },
        std::chrono::seconds(15));
  }
  std::vector<WspPrimitive> sent;

 private:
  void deliver(HttpAdapter& adapter) {
    // seen_ moves on for each answer, including those the next test skips, so none is looked at
    // twice.
    while (seen_ < wap_stack::answers().size()) {
      const wap_stack::Answer a = wap_stack::answers()[seen_++];
      // The high byte of a key is the resource and the low byte the message id: 0x2914 is id 0x14
      // under resource 41.
      if (a.to != wap_stack::kBrowserId || (a.key >> 8) != WSP_RESOURCE) continue;
      WspEvent e;
      e.id = static_cast<std::uint8_t>(a.key & 0xFF);
      e.transaction = a.transaction;
      e.status = a.status;
      e.reason = a.reason;
      // An Answer has one reason field, so it fills both places: event_of in the loader server
      // puts an abort's cause in reason and an error's class in code1.
      e.code1 = a.reason;
      e.headers = a.headers;
      e.body = a.body;
      adapter.receive(e);
    }
  }
  wap_stack::Stack& stack_;
  std::size_t seen_ = 0;
};

// Records how loads end. done grows for a result, a failure or a cancellation, but replies grows
// for a result only, so the two lists don't share an index.
class Client : public HttpLoaderClient {
 public:
  void loader_result(std::uint32_t key, LoaderReply reply) override {
    done.push_back(key);
    replies.push_back(std::move(reply));
  }
  void loader_failed(std::uint32_t key, std::uint8_t, std::uint8_t) override { done.push_back(key); }
  void loader_cancelled(std::uint32_t key) override { done.push_back(key); }
  void loader_ask(const AuthQuestion&) override {}
  std::vector<std::uint32_t> done;
  std::vector<LoaderReply> replies;
};

kannel_test::SuiteGateway g_suite;

// The first test builds its expected static header from this same language number and agent
// string; a change here has to be made there too.
std::uint16_t language() { return 35; }
const char* agent() { return "Orvel-Z7K4/1.0"; }

class LoaderKannelTest : public pmm_test::PmmFixture {
 protected:
  static void SetUpTestSuite() { g_suite.open("loader_kannel", Z7K4_WAP_DECKS); }
  static void TearDownTestSuite() { g_suite.close(); }
  void SetUp() override {
    // A gateway that failed to start fails the test, while a stated reason to skip only skips it;
    // both leave before anything is created.
    if (g_suite.failed()) FAIL() << g_suite.skip;
    if (!g_suite.skip.empty()) GTEST_SKIP() << g_suite.skip;
    // What follows builds on what came before: the heap, the relay, the stack, the link that
    // refers to the stack, and then the loader that is given the link's raw pointer.
    ASSERT_EQ(PhoneHeapCreate(), 1);
    PmmFixture::SetUp();
    std::string err;
    ASSERT_TRUE(relay_.start(kannel_test::kKannelAddress, kannel_test::kKannelPort, &err)) << err;
    stack_ = std::make_unique<wap_stack::Stack>();
    loader_wsp_hooks_install();
    link_ = std::make_unique<StackLink>(*stack_);
    loader_ = std::make_unique<HttpLoader>(&client_, link_.get(), &cache_, nullptr, LoaderIdentity{language, agent});
  }
  void TearDown() override {
    // googletest calls TearDown even when SetUp failed or skipped; without a stack there is no
    // loader or link to take down.
    if (!stack_) return;
    // Reverse order of creation: the loader goes while its link still exists, and the link while
    // its stack does.
    loader_.reset();
    link_.reset();
    stack_.reset();
    relay_.stop();
    PmmFixture::TearDown();
    PhoneHeapDestroy();
  }
  // Loads url; the answer's index in the client's list, or -1 when none came in time.
  int load(const std::string& url) {
    // Counted before start, because an answer that arrives during start or the first drain must
    // count as well.
    const std::size_t before = client_.done.size();
    loader_->start(++key_, url, {}, 0);
    drain();
    const bool ok = link_->pump(loader_->adapter(), [&] {
      drain();
      return client_.done.size() > before;
    });
    return ok ? static_cast<int>(client_.replies.size()) - 1 : -1;
  }

  wap_stack::Relay relay_;
  std::unique_ptr<wap_stack::Stack> stack_;
  std::unique_ptr<StackLink> link_;
  CacheServer cache_;
  Client client_;
  std::unique_ptr<HttpLoader> loader_;
  std::uint32_t key_ = 0;
};

TEST_F(LoaderKannelTest, FetchesThroughTheGatewayThenFromTheCache) {
  const std::string url = g_suite.gateway->url("hello.wml");
  const int first = load(url);
  ASSERT_GE(first, 0) << g_suite.gateway->logs();
  const LoaderReply& r = client_.replies[static_cast<std::size_t>(first)];
  EXPECT_EQ(r.status, HTTP_STATUS_OK);
  EXPECT_EQ(r.content_type, 0x14) << "the gateway compiled the deck";
  EXPECT_FALSE(r.body.empty());
  // The session comes first: its init primitive carries the static headers, and the GET follows
  // it.
  ASSERT_GE(link_->sent.size(), 2u);
  WspHdrBlock expected{};
  ASSERT_TRUE(http_static_header_build(&expected, 35, "Orvel-Z7K4/1.0"));
  EXPECT_EQ(link_->sent[0].id, WSP_INIT_REQ);
  EXPECT_EQ(link_->sent[0].headers, ByteBuffer(expected.buffer, expected.buffer + expected.used));
  wsp_hdr_block_free(&expected, true, false);
  EXPECT_EQ(link_->sent[1].id, HTTP_GET);
  const std::size_t fetched = g_suite.gateway->http_requests().size();
  EXPECT_GE(fetched, 1u);

  // An unchanged count after the second load shows that no primitive went out, so the reply can't
  // have come from the gateway.
  const std::size_t sent = link_->sent.size();
  const int second = load(url);
  ASSERT_GE(second, 0);
  EXPECT_EQ(client_.replies[static_cast<std::size_t>(second)].body, client_.replies[static_cast<std::size_t>(first)].body);
  EXPECT_EQ(link_->sent.size(), sent) << "served from the cache";
  EXPECT_EQ(g_suite.gateway->http_requests().size(), fetched);
}

// The handset's own path: a loader message to the loader server (object 85), whose link packs
// the primitives for the stack's WSP server and unpacks its answers; the reply comes back to
// the client as answer 7 under resource 97.
struct ServerAnswer {
  std::uint8_t number = 0;
  std::uintptr_t w1 = 0, w2 = 0;
};
// The probe's callback captures nothing, so the answers are collected in a static list; the test
// clears it before its first load.
std::vector<ServerAnswer>& server_answers() {
  static std::vector<ServerAnswer> a;
  return a;
}

TEST_F(LoaderKannelTest, TheLoaderServerFetchesThroughTheStackThenFromTheCache) {
  LoaderServerSettings settings;
  settings.identity = LoaderIdentity{language, agent};
  // Has to come before the creation, since the server reads the identity and the choice of link in
  // its constructor.
  loader_server_configure(settings);
  ASSERT_GE(loader_server_create(0, LOADER_SERVER_ID, LOADER_RESOURCE), 0);
  // The loader server looks for this object by its id; without it each lookup would be answered as
  // a cache that can't be opened, and the second fetch would go out again.
  ASSERT_GE(cache_server_create(0, CACHE_SERVER_ID, CACHE_RESOURCE), 0);
  objects_test::Probe client = objects_test::make_probe();
  client.on_receive = [](objects_test::Probe*, Object*, std::uint8_t* m, std::uint16_t key) {
    if ((key >> 8) != LOADER_RESOURCE || ComMgr_MessageSize(m) < LOADER_MSG_ANSWER_SIZE) return;
    server_answers().push_back({m[1], loader_msg_word(m, LOADER_MSG_WORD1), loader_msg_word(m, LOADER_MSG_WORD2)});
  };
  ASSERT_GE(ComMgr_RegisterObject(&client.cl.head, 76, 0), 0);
  server_answers().clear();

  const std::string url = g_suite.gateway->url("hello.wml");
  // The address of this zero-ended text is both the URL and the name of the load, so the vector
  // must not change or move while fetches run.
  std::vector<Ucs2Char> key(url.begin(), url.end());
  key.push_back(0);
  // The server copies the request when a load starts, so one request serves all three fetches and
  // is freed once at the end.
  HttpRequest* request = http_request_new(0, HTTP_METHOD_GET);
  ASSERT_NE(request, nullptr);
  // One load; the reply's body, or empty when none came in time.
  auto fetch = [&]() -> ByteBuffer {
    const std::size_t before = server_answers().size();
    std::uint8_t* m = ComMgr_AllocMessage(LOADER_MSG_REQUEST_SIZE);
    std::memset(m, 0, LOADER_MSG_REQUEST_SIZE);
    m[1] = LOADER_REQ_START;
    loader_msg_put_word(m, LOADER_MSG_WORD1, reinterpret_cast<std::uintptr_t>(key.data()));
    loader_msg_put_word(m, LOADER_MSG_WORD2, reinterpret_cast<std::uintptr_t>(request));
    // Sending as client makes it the object that the server's answers go to.
    Object_Send(loader_server_object(), CL_SEND_REQ, obj_word(&client.cl.head), obj_word(m), 0);
    if (!stack_->pump([&] { return server_answers().size() > before; }, std::chrono::seconds(15))) return {};
    const ServerAnswer a = server_answers().back();
    EXPECT_EQ(a.number, LOADER_ANS_RESULT);
    EXPECT_EQ(a.w1, reinterpret_cast<std::uintptr_t>(key.data())) << "the answer names the load by its key";
    if (a.number != LOADER_ANS_RESULT) return {};
    auto* reply = reinterpret_cast<HttpReply*>(a.w2);
    EXPECT_EQ(reply->status, HTTP_STATUS_OK);
    EXPECT_EQ(reply->content_type, 0x14) << "the gateway compiled the deck";
    // The reply belongs to the client once answered, so its body is copied out before the record
    // is freed.
    ByteBuffer body(reply->body, reply->body + reply->body_length);
    http_reply_free(reply);
    return body;
  };
  const std::size_t earlier = g_suite.gateway->http_requests().size();
  const ByteBuffer first = fetch();
  EXPECT_FALSE(first.empty()) << g_suite.gateway->logs();
  const std::size_t fetched = g_suite.gateway->http_requests().size();
  EXPECT_GT(fetched, earlier) << "the first fetch went to the HTTP server";
  const ByteBuffer second = fetch();
  EXPECT_EQ(second, first);
  EXPECT_EQ(g_suite.gateway->http_requests().size(), fetched) << "served from the cache";

  // Clearing the cache is answered by the cache server; the next fetch goes out again.
  const std::size_t before_clear = server_answers().size();
  std::uint8_t* clear = ComMgr_AllocMessage(LOADER_MSG_REQUEST_SIZE);
  std::memset(clear, 0, LOADER_MSG_REQUEST_SIZE);
  clear[1] = LOADER_REQ_CLEAR_CACHE;
  loader_msg_put_word(clear, LOADER_MSG_WORD1, 3);
  Object_Send(loader_server_object(), CL_SEND_REQ, obj_word(&client.cl.head), obj_word(clear), 0);
  ASSERT_TRUE(stack_->pump([&] { return server_answers().size() > before_clear; }, std::chrono::seconds(15)));
  EXPECT_EQ(server_answers().back().number, LOADER_ANS_CACHE_DELETED);
  EXPECT_EQ(server_answers().back().w1, CACHE_DONE);
  EXPECT_EQ(fetch(), first);
  // fetched still holds the count from the first fetch, so a larger number means the clearing
  // really emptied the cache.
  EXPECT_GT(g_suite.gateway->http_requests().size(), fetched) << "fetched again after the clearing";

  post_data_free(request);
  ComMgr_UnregisterObject(&client.cl.head);
  // The server gives back its reference to client in its destructor, so client must still exist
  // here.
  loader_server_destroy();
  cache_server_destroy();
  // The settings outlive the server; the defaults are put back so that they don't reach a later
  // test.
  loader_server_configure(LoaderServerSettings{});
}

}  // namespace
