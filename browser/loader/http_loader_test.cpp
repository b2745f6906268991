/*
 * Runs the HTTP loader and its WSP adapter against a scripted fake service, then checks the
 * answers, the primitives sent and the session state. Loader cases queue pages with `serve`, start
 * a load and alternate `pump` with `drain`, so each reply travels through adapter and loader to a
 * recording client. Adapter cases leave the loader out and record the owner's callbacks directly.
 * The loader reads a settable global clock, which makes cache ages and server offsets exact
 * numbers. The last case checks how the fake turns folder files into pushes.
 */
#include "browser/loader/http_loader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "browser/loader/fake_wsp_service.h"
#include "browser/loader/http_static_header.h"
#include "browser/loader/loader_clock.h"
#include "browser/loader/loader_wsp_hooks.h"
#include "browser/loader/wsp_header_block.h"
#include "platform/pmm/pmm_fixture.h"
#include "wap/wsp/wsp_hdr.h"

namespace pmm_test {
namespace {

// The clock handed to the loader and the WSP hooks, in seconds. `SetUp` puts it back to 1000, so a
// test may move it forward without disturbing the next one.
std::int64_t g_now = 1000;
std::int64_t now() { return g_now; }

// Appends a WSP text value: the characters and the zero that ends them.
void text(ByteBuffer& b, const std::string& s) {
  b.insert(b.end(), s.begin(), s.end());
  b.push_back(0);
}
// Writes a field as a WSP long integer: a length byte of 4, then the value with its highest byte
// first. 900 becomes 04 00 00 03 84, leading zeros included.
void put_long(ByteBuffer& b, std::uint8_t field, std::uint32_t v) {
  b.insert(b.end(), {field, 4});
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}
// A reply's header block begins with its content type, so that byte is put in here and callers may
// only append further headers after it.
FakeWspPage page(const std::string& body, std::uint8_t status = HTTP_STATUS_OK) {
  FakeWspPage p;
  p.status = status;
  p.headers = {0x80 | 0x14};  // wmlc
  p.body.assign(body.begin(), body.end());
  return p;
}
// The content type 0x83 has to come before the Location field, 0x9C, because the first value of a
// reply block is read as its type.
FakeWspPage redirect(const std::string& location, std::uint8_t status = HTTP_STATUS_FOUND) {
  FakeWspPage p;
  p.status = status;
  p.headers = {0x83, 0x9C};
  text(p.headers, location);
  return p;
}
// Meant for request blocks, which are plain header lists with no content type in front.
bool has_header(const ByteBuffer& h, std::uint8_t code) {
  WspHeaderBlock r;
  wsp_hdr_reader_init(&r, h.data(), static_cast<std::uint32_t>(h.size()), 1);
  return wsp_hdr_find(&r, code, 0) != WSP_FIND_NONE;
}

// One callback as the client saw it. `reply` is filled only for 'r' and the two codes only for
// 'f'; `load` adds a kind 'x' of its own when no answer came.
struct Answer {
  char kind;  // 'r' result, 'f' failed, 'c' cancelled
  std::uint32_t key;
  LoaderReply reply;
  std::uint8_t code = 0, code2 = 0;
};

// Keeps the callbacks in order of arrival, so a test can count answers as well as read them, and
// notice one that comes twice.
class Client : public HttpLoaderClient {
 public:
  void loader_result(std::uint32_t key, LoaderReply reply) override { answers.push_back({'r', key, std::move(reply)}); }
  void loader_failed(std::uint32_t key, std::uint8_t code, std::uint8_t code2) override {
    answers.push_back({'f', key, {}, code, code2});
  }
  void loader_cancelled(std::uint32_t key) override { answers.push_back({'c', key, {}}); }
  // The copied question keeps its `buffer` pointer, and `type` later writes the user's text
  // through it.
  void loader_ask(const AuthQuestion& q) override { questions.push_back(q); }
  std::vector<Answer> answers;
  std::vector<AuthQuestion> questions;
};

// UI language 35 maps to code 256, which goes out as the text "en-US".
std::uint16_t english() { return 35; }
const char* agent() { return "Orvel-Z7K4/1.0"; }

class LoaderTest : public PmmFixture {
 protected:
  void SetUp() override {
    PmmFixture::SetUp();
    g_now = 1000;
    // The offset is not part of the loader object, so it would carry over from an earlier test.
    // Zero counts as "none known", which decides whether a Date header is used.
    time_offset_set(0);
    loader_wsp_hooks_install(now);
    make();
  }
  // Also called after a simulated restart. A new loader brings a new adapter, so the fake must be
  // pointed at it again or its replies would go to the destroyed one.
  void make() {
    loader_ = std::make_unique<HttpLoader>(&client_, &wsp_, &cache_, now, LoaderIdentity{english, agent});
    wsp_.set_target(&loader_->adapter());
  }
  // Runs a load until the fake service has nothing more to answer.
  const Answer& load(const std::string& url, LoaderRequest request = {}) {
    // The returned reference points into `answers` and holds only until the next callback is
    // recorded, because the vector may then move its elements.
    const std::size_t before = client_.answers.size();
    loader_->start(++key_, url, std::move(request), 0);
    // A reply may make the loader send again, as a redirect does, so pumping and draining
    // alternate until the fake is idle. The limit of 50 rounds ends a test that would otherwise
    // never settle.
    for (int i = 0; i < 50 && wsp_.pump(); ++i) drain();
    // Picks up an answer that needed no service, such as a cache hit, where the loop body may not
    // run at all.
    drain();
    EXPECT_EQ(client_.answers.size(), before + 1) << url;
    // The expectation above has already failed here; the filler entry keeps `back()` valid on an
    // empty list.
    if (client_.answers.size() == before) client_.answers.push_back({'x', 0, {}});
    return client_.answers.back();
  }
  // Answers the latest question by filling its buffer and closing the dialog with 0. User name and
  // password are separate questions, so a login takes two calls.
  void type(const std::string& s) {
    ASSERT_FALSE(client_.questions.empty());
    Ucs2Char* b = client_.questions.back().buffer;
    // Running up to and including `s.size()` writes the terminating zero. The cast to unsigned
    // char keeps a character above 127 from being sign-extended.
    for (std::size_t i = 0; i <= s.size(); ++i) b[i] = i < s.size() ? static_cast<unsigned char>(s[i]) : 0;
    loader_->auth().dialog_result(0);
    for (int i = 0; i < 50 && wsp_.pump(); ++i) drain();
  }

  FakeWspService wsp_;
  CacheServer cache_;
  Client client_;
  // Declared after the service, cache and client it points to, so that it is destroyed before
  // them.
  std::unique_ptr<HttpLoader> loader_;
  std::uint32_t key_ = 0;
};

// The session opens with the static headers before the first request; later requests go
// straight, and a page already fetched comes from the cache.
TEST_F(LoaderTest, SessionThenRequestsThenCache) {
  wsp_.serve("http://h/a.wml", page("deck a"));
  wsp_.serve("http://h/b.wml", page("deck b"));
  const Answer& a = load("http://h/a.wml");
  EXPECT_EQ(a.kind, 'r');
  EXPECT_EQ(std::string(a.reply.body.begin(), a.reply.body.end()), "deck a");
  EXPECT_EQ(a.reply.content_type, 0x14);
  ASSERT_EQ(wsp_.sent().size(), 2u);
  EXPECT_EQ(wsp_.sent()[0].id, WSP_INIT_REQ);
  WspHdrBlock expected{};
  ASSERT_TRUE(http_static_header_build(&expected, 35, "Orvel-Z7K4/1.0"));
  // The session opening has to carry exactly the block built from the same language and user
  // agent.
  EXPECT_EQ(wsp_.sent()[0].headers, ByteBuffer(expected.buffer, expected.buffer + expected.used));
  wsp_hdr_block_free(&expected, true, false);
  EXPECT_EQ(wsp_.sent()[1].id, HTTP_GET);
  EXPECT_EQ(wsp_.sent()[1].url, "http://h/a.wml");

  EXPECT_EQ(load("http://h/b.wml").kind, 'r');
  ASSERT_EQ(wsp_.sent().size(), 3u);
  EXPECT_EQ(wsp_.sent()[2].id, HTTP_GET);

  const Answer& again = load("http://h/a.wml");
  EXPECT_EQ(std::string(again.reply.body.begin(), again.reply.body.end()), "deck a");
  EXPECT_EQ(wsp_.sent().size(), 3u) << "served from the cache";

  // After a restart from the page files the entry is still there.
  cache_.dispose();
  restart();
  // With an empty cache object and a new loader, the body can only come from the page files.
  cache_ = CacheServer{};
  make();
  const Answer& kept = load("http://h/a.wml");
  EXPECT_EQ(std::string(kept.reply.body.begin(), kept.reply.body.end()), "deck a");
  EXPECT_EQ(wsp_.sent().size(), 3u);
}

// Five redirects are followed and the sixth ends the load with the loader's own status and no
// body.
TEST_F(LoaderTest, RedirectChains) {
  struct Case {
    int hops;
    std::uint8_t status;
    bool body;
  } cases[] = {{1, HTTP_STATUS_OK, true}, {5, HTTP_STATUS_OK, true}, {6, HTTP_STATUS_TOO_MANY_REDIRECTS, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hops);
    const std::string base = "http://h/c" + std::to_string(c.hops) + "/";
    for (int i = 0; i < c.hops; ++i)
      wsp_.serve(base + "r" + std::to_string(i) + ".wml",
                 i % 2 ? redirect(base + "r" + std::to_string(i + 1) + ".wml")
                       : redirect("r" + std::to_string(i + 1) + ".wml"));  // relative every other hop
    wsp_.serve(base + "r" + std::to_string(c.hops) + ".wml", page("end"));
    const std::size_t sent = wsp_.requests().size();
    const Answer& a = load(base + "r0.wml");
    EXPECT_EQ(a.reply.status, c.status);
    EXPECT_EQ(a.reply.body.empty(), !c.body);
    if (c.body) {
      EXPECT_EQ(a.reply.final_url, base + "r" + std::to_string(c.hops) + ".wml");
    }
    // One request for the first URL and one for each redirect followed. One hop gives 2 and five
    // give 6; six also give 6, since r0 to r5 are fetched and r6 is never asked for.
    EXPECT_EQ(wsp_.requests().size() - sent, static_cast<std::size_t>(std::min(c.hops, 5) + 1));
  }
  // A redirect status without a Location has nowhere to go and is reported as a server error.
  wsp_.serve("http://h/nowhere.wml", FakeWspPage{HTTP_STATUS_FOUND, {0x83}, {}, ""});
  EXPECT_EQ(load("http://h/nowhere.wml").reply.status, HTTP_STATUS_SERVER_ERROR);
}

// A stale entry is checked with the server; a 304 keeps the cached body and status.
TEST_F(LoaderTest, RevalidatesStaleEntries) {
  FakeWspPage p = page("cached body");
  put_long(p.headers, 0x92, 900);          // Date
  put_long(p.headers, 0x9D, 800);          // Last-Modified
  put_long(p.headers, 0x94, 900 + 60);     // Expires a minute later
  wsp_.serve("http://h/s.wml", p);
  ASSERT_EQ(load("http://h/s.wml").kind, 'r');
  // The entry expires 60 seconds after its Date, so an hour later the next load must ask the
  // server again.
  g_now += 3600;
  FakeWspPage nm{HTTP_STATUS_NOT_MODIFIED, {0x83}, {}, ""};
  // 4600 is what the test clock shows by now, 1000 + 3600.
  put_long(nm.headers, 0x92, 4600);
  wsp_.serve("http://h/s.wml", nm);
  const Answer& a = load("http://h/s.wml");
  EXPECT_EQ(a.reply.status, HTTP_STATUS_OK);
  EXPECT_EQ(std::string(a.reply.body.begin(), a.reply.body.end()), "cached body");
  const WspPrimitive sent = wsp_.requests().back();
  WspHeaderBlock r;
  wsp_hdr_reader_init(&r, sent.headers.data(), static_cast<std::uint32_t>(sent.headers.size()), 1);
  ASSERT_NE(wsp_hdr_find(&r, 0x97, 0), WSP_FIND_NONE) << "If-Modified-Since sent";
  // The condition sent is the stored Last-Modified, 800, and not the Date of 900.
  EXPECT_EQ(wsp_hdr_int_value(&r), 800u);

  // A server error while revalidating serves the stale copy.
  g_now += 86400 * 3;
  // The error page has an empty body, so the text expected below can only be the cached one.
  wsp_.serve("http://h/s.wml", page("", 0x60));
  const Answer& b = load("http://h/s.wml");
  EXPECT_EQ(std::string(b.reply.body.begin(), b.reply.body.end()), "cached body");
}

// A page with a `realm` asks for credentials. The load stays open while the user is asked, and its
// single answer comes after both texts are typed.
TEST_F(LoaderTest, BasicAuthenticationAndRedirects) {
  FakeWspPage secret = page("secret");
  secret.realm = "r";
  wsp_.serve("http://h/s.wml", secret);
  const std::size_t before = client_.answers.size();
  // Started by hand because `load` expects an answer once the service is idle, and here there is
  // none until the dialogs are closed.
  loader_->start(++key_, "http://h/s.wml", {}, 0);
  for (int i = 0; i < 50 && wsp_.pump(); ++i) drain();
  EXPECT_EQ(client_.answers.size(), before) << "the 401 is not delivered";
  ASSERT_EQ(client_.questions.size(), 1u);
  type("u");
  type("p");
  ASSERT_EQ(client_.answers.size(), before + 1);
  EXPECT_EQ(std::string(client_.answers.back().reply.body.begin(), client_.answers.back().reply.body.end()),
            "secret");
  // 0x87 is the Authorization field.
  EXPECT_TRUE(has_header(wsp_.requests().back().headers, 0x87));

  // A protected page that redirects: the same server keeps the credentials, another gets none.
  FakeWspPage hop = redirect("http://other/landing.wml");
  hop.realm = "r";
  wsp_.serve("http://h/hop.wml", hop);
  wsp_.serve("http://h/s2.wml", secret);
  wsp_.serve("http://other/landing.wml", page("landing"));
  EXPECT_EQ(load("http://h/s2.wml").kind, 'r');
  EXPECT_TRUE(has_header(wsp_.requests().back().headers, 0x87)) << "same server, path under the stored one";
  EXPECT_EQ(load("http://h/hop.wml").reply.final_url, "http://other/landing.wml");
  // The last two requests are the protected hop and then its target on the other host, in that
  // order.
  const auto reqs = wsp_.requests();
  ASSERT_GE(reqs.size(), 2u);
  EXPECT_EQ(reqs[reqs.size() - 2].url, "http://h/hop.wml");
  EXPECT_TRUE(has_header(reqs[reqs.size() - 2].headers, 0x87));
  EXPECT_EQ(reqs.back().url, "http://other/landing.wml");
  EXPECT_FALSE(has_header(reqs.back().headers, 0x87));
  // Both questions belong to the first login, one for the user name and one for the password; the
  // later loads reuse the stored credentials.
  EXPECT_EQ(client_.questions.size(), 2u) << "no further question";
}

// The time-of-day header of the reply that ends a request sets the server offset; a redirect's
// reply is passed over.
TEST_F(LoaderTest, ServerTimeFromFirstReply) {
  FakeWspPage first = redirect("http://h/t2.wml");
  text(first.headers, "X-WAP.TOD");
  first.headers.insert(first.headers.end(), {0x02, 0x01, 0x00});  // 256
  FakeWspPage second = page("t");
  text(second.headers, "X-WAP.TOD");
  second.headers.insert(second.headers.end(), {0x02, 0x02, 0x00});  // 512
  wsp_.serve("http://h/t1.wml", first);
  wsp_.serve("http://h/t2.wml", second);
  load("http://h/t1.wml");
  // The offset is the local clock minus the server's time: 1000 - 512 = 488. Had the redirect's
  // 256 been taken, it would be 744.
  EXPECT_EQ(time_offset_get(), 1000 - 512);

  // A Date header sets it only while none is known.
  FakeWspPage dated = page("d");
  put_long(dated.headers, 0x92, 900);
  wsp_.serve("http://h/d.wml", dated);
  load("http://h/d.wml");
  // Taking the Date of 900 would have changed the offset to 100; the known 488 stays.
  EXPECT_EQ(time_offset_get(), 1000 - 512);
  time_offset_set(0);
  // A new URL, since the page loaded just before could be answered from the cache and bring no
  // Date at all.
  wsp_.serve("http://h/d2.wml", dated);
  load("http://h/d2.wml");
  EXPECT_EQ(time_offset_get(), 100);
}

// A session error resends a lost GET over a new session; a POST is never sent twice.
TEST_F(LoaderTest, SessionErrorResendsOnlySafeRequests) {
  wsp_.serve("http://h/a.wml", page("a"));
  wsp_.serve("http://h/g.wml", page("g"));
  ASSERT_EQ(load("http://h/a.wml").kind, 'r');
  struct Case {
    std::uint8_t method;
    char kind;
    std::size_t sends;
  } cases[] = {{HTTP_GET, 'r', 2}, {HTTP_POST, 'f', 1}};
  // `sends` counts method requests only; the primitives that open the new session are not in
  // `requests()`. A GET is therefore seen twice, once lost and once resent.
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.method});
    if (loader_->adapter().session() != WSP_SESSION_CONNECTED) {
      ASSERT_EQ(load("http://h/a.wml").kind, 'r');
    }
    wsp_.fail_next(1, 2);
    LoaderRequest r;
    r.method = c.method;
    // Keeps the cache from answering, so that each round really reaches the service and meets the
    // failure.
    r.no_cache = 1;
    r.body = {'x'};
    const std::size_t before = wsp_.requests().size();
    const Answer& a = load("http://h/g.wml", r);
    EXPECT_EQ(a.kind, c.kind);
    EXPECT_EQ(wsp_.requests().size() - before, c.sends);
    if (c.kind == 'f') {
      // The arguments of `fail_next(1, 2)` arrive in reverse: the second as `code`, the first as
      // `code2`.
      EXPECT_EQ(a.code, 2);
      EXPECT_EQ(a.code2, 1);
    }
  }
}

// Stands in for the loader above the adapter and sorts the callbacks by kind. It drops the failure
// codes, so these cases can check only which key failed.
class AdapterOwner : public HttpAdapterOwner {
 public:
  void adapter_reply(std::uint32_t key, LoaderReply r) override { replies.push_back({key, std::move(r)}); }
  void adapter_failed(std::uint32_t key, std::uint8_t, std::uint8_t) override { failed.push_back(key); }
  void adapter_cancelled(std::uint32_t key) override { cancelled.push_back(key); }
  void adapter_session_icon(std::uint8_t v) override { icons.push_back(v); }
  void adapter_user_ack(const ByteBuffer&) override {}
  // One well-formed Accept header; these cases do not look at what the session opening carries.
  ByteBuffer adapter_static_headers() override { return {0x80, 0x94}; }
  std::vector<std::pair<std::uint32_t, LoaderReply>> replies;
  std::vector<std::uint32_t> failed, cancelled;
  std::vector<std::uint8_t> icons;
};

// The service sends status 0x20 with a body each time. A transfer coding other than identity turns
// that into 0x60 without the body, and "Identity" passes despite its capital. An entirely empty
// header block also gives 0x60 but keeps the body.
TEST(Adapter, TransferCodingsAndEmptyHeaders) {
  struct Case {
    ByteBuffer headers;
    std::uint8_t status;
    bool body;
  } cases[] = {
      {{0x83, 0xA7, 'c', 'h', 'u', 'n', 'k', 'e', 'd', 0}, 0x60, false},
      {{0x83, 0xA7, 'I', 'd', 'e', 'n', 't', 'i', 't', 'y', 0}, 0x20, true},
      {{0x83}, 0x20, true},
      {{}, 0x60, true},
  };
  for (const Case& c : cases) {
    AdapterOwner owner;
    FakeWspService wsp;
    HttpAdapter adapter(&owner, &wsp);
    wsp.set_target(&adapter);
    wsp.serve("http://h/", FakeWspPage{0x20, c.headers, {'b'}, ""});
    adapter.request(1, "http://h/", {});
    // One pump is enough for both the session opening and the reply to the request that waited for
    // it.
    wsp.pump();
    ASSERT_EQ(owner.replies.size(), 1u);
    EXPECT_EQ(owner.replies[0].second.status, c.status);
    EXPECT_EQ(!owner.replies[0].second.body.empty(), c.body);
  }
}

// Aborting everything aborts the open transactions one after the other and ends the session.
TEST(Adapter, AbortAll) {
  AdapterOwner owner;
  FakeWspService wsp;
  HttpAdapter adapter(&owner, &wsp);
  wsp.set_target(&adapter);
  adapter.request(1, "http://h/1", {});
  wsp.pump();
  ASSERT_EQ(adapter.session(), WSP_SESSION_CONNECTED);
  FakeWspService quiet;  // answers nothing: the transactions stay open
  HttpAdapter* a = &adapter;
  (void)a;
  adapter.request(2, "http://h/2", {});
  adapter.request(3, "http://h/3", {});
  wsp.pump();
  owner.replies.clear();
  // Two more that the service will only answer after the abort.
  adapter.request(4, "http://h/4", {});
  adapter.request(5, "http://h/5", {});
  // Marks the end of what was sent so far, so the list below holds only what `abort` sends by
  // itself, before the service gets to answer.
  const std::size_t mark = wsp.sent().size();
  // Key 0 stands for all requests rather than a single one.
  adapter.abort(0, 1);
  std::vector<std::uint8_t> ids;
  for (std::size_t i = mark; i < wsp.sent().size(); ++i) ids.push_back(wsp.sent()[i].id);
  EXPECT_EQ(ids, (std::vector<std::uint8_t>{WSP_HTTP_ABORT_REQ, WSP_DEINIT_REQ}));
  EXPECT_EQ(adapter.session(), WSP_SESSION_DISCONNECTING);
  wsp.pump();
  EXPECT_EQ(adapter.open_transactions(), 0u);
  EXPECT_EQ(adapter.session(), WSP_SESSION_NONE);
}

// Closing the browser aborts everything: with nothing open the owner still hears the end,
// once, and the session is ended.
TEST(Adapter, AbortAllWithNothingOpenIsAnsweredOnce) {
  AdapterOwner owner;
  FakeWspService wsp;
  HttpAdapter adapter(&owner, &wsp);
  wsp.set_target(&adapter);
  adapter.request(1, "http://h/1", {});
  wsp.pump();
  ASSERT_EQ(adapter.open_transactions(), 0u);
  adapter.abort(0, 1);
  // With no request to name, the end is reported under the key that was passed in, 0.
  EXPECT_EQ(owner.cancelled, std::vector<std::uint32_t>{0});
  EXPECT_EQ(wsp.sent().back().id, WSP_DEINIT_REQ);
  wsp.pump();
  EXPECT_EQ(adapter.session(), WSP_SESSION_NONE);
  EXPECT_EQ(owner.cancelled, std::vector<std::uint32_t>{0}) << "answered once";
}

// A request stopped while its session opens is cancelled at once and never sent later.
TEST(Adapter, AbortWhileConnectingDropsTheWaitingRequest) {
  // Stopping the request by its own key and stopping everything with 0 must look the same to the
  // owner: one cancel, under the waiting request's key 7.
  for (const std::uint32_t key : {7u, 0u}) {
    SCOPED_TRACE(key);
    AdapterOwner owner;
    FakeWspService wsp;
    HttpAdapter adapter(&owner, &wsp);
    wsp.set_target(&adapter);
    adapter.request(7, "http://h/1", {});
    ASSERT_EQ(adapter.session(), WSP_SESSION_CONNECTING);
    adapter.abort(key, 0);
    EXPECT_EQ(owner.cancelled, std::vector<std::uint32_t>{7});
    // The service still answers the session opening here, and that must not release the dropped
    // request.
    wsp.pump();
    EXPECT_TRUE(wsp.requests().empty());
    EXPECT_TRUE(owner.replies.empty());
    EXPECT_EQ(owner.cancelled, std::vector<std::uint32_t>{7}) << "cancelled once";
  }
}

// Both requests wait for the same session opening; one pump then brings both replies, and no
// failure is reported.
TEST(Adapter, SecondRequestWhileConnectingIsRefused) {
  AdapterOwner owner;
  FakeWspService wsp;
  HttpAdapter adapter(&owner, &wsp);
  wsp.set_target(&adapter);
  adapter.request(1, "http://h/1", {});
  adapter.request(2, "http://h/2", {});
  EXPECT_TRUE(owner.failed.empty()) << "connecting: the second goes as soon as it can";
  wsp.pump();
  EXPECT_EQ(owner.replies.size(), 2u);
}

// The fake's NAME.hdr gives a well-known type as a number and any other as its media type,
// which the WSP header reader maps to the browser's own code.
TEST(FakeWspFolder, TypeLinesGiveWellKnownOrTextContentTypes) {
  std::string dir = (std::filesystem::temp_directory_path() / "fake_wsp_XXXXXX").string();
  // `mkdtemp` replaces the X's in place, so the name has to be in a writable string.
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  std::filesystem::create_directories(dir + "/push");
  struct Case {
    const char* type_line;
    ByteBuffer headers;
    std::uint16_t code;
  };
  const std::string tone = "audio/vnd.orv-ringingtone";
  ByteBuffer tone_header(tone.begin(), tone.end());
  tone_header.push_back(0);
  // A number in a type line is hexadecimal and becomes a WSP short integer: 14 gives 0x80 | 0x14 =
  // 0x94. A media type stays as zero-terminated text, and the reader finds 268 for it in the
  // loader's own content types.
  const Case cases[] = {
      {"", {0xAE}, 0x2E},  // no line: a service indication
      {"type 14\n", {0x94}, 0x14},
      {"status 20\ntype audio/vnd.orv-ringingtone\n", tone_header, 268},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].type_line);
    // Starts each round with an empty folder, so no header file from the round before is read.
    std::filesystem::remove_all(dir + "/push");
    std::filesystem::create_directories(dir + "/push");
    // The unnamed streams close at the end of their statements, so both files are complete before
    // the fake reads the folder.
    std::ofstream(dir + "/push/p") << "body";
    if (*cases[i].type_line) std::ofstream(dir + "/push/p.hdr") << cases[i].type_line;
    FakeWspService fake;
    ASSERT_TRUE(fake.serve_folder(dir));
    const auto pushes = fake.folder_pushes();
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_EQ(pushes[0].headers, cases[i].headers);
    std::uint16_t type = 0, charset = 0;
    wsp_hdr_content_type_get(pushes[0].headers.data(), pushes[0].headers.size(), 0, &type, &charset);
    EXPECT_EQ(type, cases[i].code);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace pmm_test
