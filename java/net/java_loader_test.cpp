// The browser-stack path of the MIDlets' connections: `JavaLoader` over the browser's real URL
// loader, with a double of the loader server behind it. The header blocks are read back with the
// browser's WSP header reader; replies are built with the WAP stack's header writer.
#include "java/net/java_loader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "browser/loader/http_text.h"
#include "browser/loader/wsp_header_block.h"
#include "host/services/direct_http.h"
#include "platform/kernel/os_heap_test_env.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/ucs2_test_text.h"
#include "platform/objects/com_mgr.h"
#include "wap/wsp/wsp_hdr.h"

namespace {

using ucs2_test::narrow;

// What the loader server was asked: the request kind, the load's key and its request record
// (copied out; the URL loader keeps the record with the pending load).
struct Asked {
  std::uint8_t request = 0;
  std::uintptr_t key = 0;
  std::uint8_t method = 0;
  std::vector<std::uint8_t> headers, body;
  std::uint32_t no_cache = 0;
};
struct ServerDouble {
  Object head;
  std::vector<Asked> asked;
};
ObjWord server_handler(Object* self, std::uint32_t id, ObjWord, ObjWord b, ObjWord) {
  if (id != CL_SEND_REQ) return 0;
  auto* m = word_ptr<std::uint8_t>(b);
  Asked a;
  a.request = m[1];
  a.key = loader_msg_word(m, LOADER_MSG_WORD1);
  if (auto* r = word_ptr<HttpRequest>(loader_msg_word(m, LOADER_MSG_WORD2)); r && m[1] == LOADER_REQ_START) {
    a.method = r->method;
    a.no_cache = r->no_cache;
    if (r->headers) a.headers.assign(r->headers, r->headers + r->header_length);
    if (r->body) a.body.assign(r->body, r->body + r->body_length);
  }
  obj_cast<ServerDouble>(self)->asked.push_back(a);
  ComMgr_FreeMessage(m);
  return 0;
}
constexpr MessageMapEntry kServerMap[] = {{OBJ_CATCH_ALL, server_handler}, {0, nullptr}};
const ClassDescriptor ServerDouble_Class = {&ServerDouble_Class, &Object_Class, kServerMap, 1, sizeof(ServerDouble),
                                            "LoaderServerDouble"};

std::vector<std::int32_t> g_calls;

// Every header of a request block (led by its content type) as "name: value", read by the
// browser's reader.
std::vector<std::string> header_texts(const std::vector<std::uint8_t>& block) {
  std::vector<std::string> out;
  WspHeaderBlock r;
  wsp_hdr_reader_init(&r, block.data(), static_cast<std::uint32_t>(block.size()), 0);
  char name[64], value[300];
  for (bool more = wsp_hdr_first_text(&r, name, value, sizeof name, sizeof value); more;
       more = wsp_hdr_next_text(&r, name, value, sizeof name, sizeof value))
    out.push_back(std::string(name) + ": " + value);
  return out;
}

bool has(const std::vector<std::string>& v, const std::string& s) {
  for (const auto& x : v)
    if (x == s) return true;
  return false;
}

class JavaLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    server_.head.cls = &ServerDouble_Class;
    loader_ = java_loader_new();
    ASSERT_NE(loader_, nullptr);
    loader_->loader.server = &server_.head;
    java_loader_set_callback(loader_, [](std::int32_t dropped) { g_calls.push_back(dropped); });
    java_loader_set_host(loader_, "//h.test:8080");
  }
  void TearDown() override { java_loader_delete(loader_); }
  void write(const std::string& text) {
    ASSERT_EQ(java_loader_write(loader_, reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), JavaNetStatus::Ok);
  }
  // The first read sends the request: nothing to read yet.
  void send(const std::string& text) {
    write(text);
    std::uint8_t b[8];
    JavaNetStatus st;
    ASSERT_EQ(java_loader_read(loader_, b, sizeof b, &st), 0);
    ASSERT_EQ(st, JavaNetStatus::Ok);
    ASSERT_EQ(loader_->state, JAVA_LOADER_SENT);
  }
  // The loader server's answer as it arrives: a resource-97 message to the object.
  void answer(std::uint8_t kind, ObjWord w2, ObjWord w3 = 0) {
    ASSERT_FALSE(server_.asked.empty());
    std::uint8_t* m = ComMgr_AllocMessage(LOADER_MSG_ANSWER_SIZE);
    m[1] = kind;
    loader_msg_put_word(m, LOADER_MSG_WORD1, server_.asked.back().key);
    loader_msg_put_word(m, LOADER_MSG_WORD2, w2);
    loader_msg_put_word(m, LOADER_MSG_WORD3, w3);
    Object_Send(&loader_->cl.head, CL_RECV_MESSAGE, 0, obj_word(m), ComMgr_MakeKey(LOADER_RESOURCE, kind));
  }
  static HttpReply* reply(std::uint8_t status, const std::vector<std::pair<std::string, std::string>>& headers,
                          const std::string& body) {
    WspHdrBlock b{};
    wsp_hdr_block_new(&b, 0);
    for (const auto& [name, value] : headers) {
      if (name == "Content-Type") {
        wsp_hdr_add_named(&b, WSP_HDR_CONTENT_TYPE, value.c_str());
      } else {
        EXPECT_TRUE(wsp_hdr_add_text(&b, name.c_str(), value.c_str())) << name;
      }
    }
    auto* r = static_cast<HttpReply*>(os_mem_alloc(sizeof(HttpReply)));
    *r = HttpReply{b.buffer, nullptr, nullptr, static_cast<std::uint16_t>(b.used), static_cast<std::uint16_t>(body.size()),
                   253, 253, status};
    if (!body.empty()) {
      r->body = static_cast<std::uint8_t*>(os_mem_alloc(body.size()));
      std::copy(body.begin(), body.end(), r->body);
    }
    return r;
  }
  // Reads to the end in pieces; "(failed)" when a read fails.
  std::string read_all(int piece = 5) {
    std::string out;
    std::vector<std::uint8_t> b(static_cast<std::size_t>(piece));
    for (int round = 0; round < 10000; ++round) {
      JavaNetStatus st;
      const int got = java_loader_read(loader_, b.data(), piece, &st);
      if (st != JavaNetStatus::Ok) return out + "(failed)";
      if (got < 0) return out;
      if (got == 0) return out + "(waits)";
      out.append(reinterpret_cast<const char*>(b.data()), static_cast<std::size_t>(got));
    }
    return out + "(endless)";
  }

  ServerDouble server_{};
  JavaLoader* loader_ = nullptr;
};

TEST_F(JavaLoaderTest, RequestTextBecomesMethodUrlAndHeaderBlock) {
  struct Case {
    std::string request;
    std::uint8_t method;
    std::string url;
    std::vector<std::string> headers;  // must be in the block
    std::vector<std::string> absent;   // names that must not be
    std::string body;
  };
  const Case cases[] = {
      // Neither Accept nor Content-Type: both added, whatever the method.
      {"GET /a/b?c=d HTTP/1.1\r\nHost: h.test:8080\r\nUser-Agent: Phone/1\r\nConnection: close\r\n\r\n",
       HTTP_METHOD_GET, "http://h.test:8080/a/b?c=d", {"User-Agent: Phone/1", "Connection: close"}, {}, ""},
      {"POST /form HTTP/1.1\r\nContent-Type: text/html\r\nContent-Length: 9\r\nAccept: text/plain\r\n\r\nname=tree",
       HTTP_METHOD_POST, "http://h.test:8080/form", {"Content-Type: text/html", "Accept: 3" /* text/plain's code */}, {"Content-Length"},
       "name=tree"},
      {"HEAD /x HTTP/1.1\r\ncontent-length: 0\r\n\r\n", HTTP_METHOD_HEAD, "http://h.test:8080/x", {}, {"Content-Length"}, ""},
      {"PUT /x HTTP/1.1\r\n\r\n", HTTP_METHOD_GET, "http://h.test:8080/x", {}, {}, ""},
      // Dates as seconds: the three HTTP forms and a plain number; an unreadable one is left out.
      {"GET / HTTP/1.1\r\nIf-Modified-Since: Sun, 06 Nov 1994 08:49:37 GMT\r\nDate: Sunday, 06-Nov-94 08:49:37 GMT\r\n"
       "Expires: 784111777\r\n\r\n",
       HTTP_METHOD_GET, "http://h.test:8080/", {"If-Modified-Since: 784111777", "Date: 784111777", "Expires: 784111777"},
       {}, ""},
      {"GET / HTTP/1.1\r\nIf-Unmodified-Since: Sun Nov  6 08:49:37 1994\r\nDate: yesterday\r\n\r\n", HTTP_METHOD_GET,
       "http://h.test:8080/", {"If-Unmodified-Since: 784111777"}, {"Date"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    server_.asked.clear();
    send(c.request);
    ASSERT_EQ(server_.asked.size(), 1u);
    const Asked& a = server_.asked[0];
    EXPECT_EQ(a.request, LOADER_REQ_START);
    EXPECT_EQ(a.method, c.method);
    EXPECT_EQ(a.no_cache, 1u);
    EXPECT_EQ(narrow(word_ptr<Ucs2Char>(a.key)), c.url);
    EXPECT_EQ(std::string(a.body.begin(), a.body.end()), c.body);
    const std::vector<std::string> got = header_texts(a.headers);
    for (const auto& h : c.headers) EXPECT_TRUE(has(got, h)) << h << " in " << ::testing::PrintToString(got);
    for (const auto& name : c.absent)
      for (const auto& h : got) EXPECT_NE(h.substr(0, name.size() + 1), name + ":") << h;
    // The defaults as WSP codes: Accept */* (0) and Content-Type text/plain (3).
    WspHeaderBlock r;
    const bool own_accept = c.request.find("Accept:") != std::string::npos;
    const bool own_type = c.request.find("Content-Type:") != std::string::npos;
    wsp_hdr_reader_init(&r, a.headers.data(), static_cast<std::uint32_t>(a.headers.size()), 0);
    ASSERT_NE(wsp_hdr_find(&r, WSP_HDR_ACCEPT, 0), WSP_FIND_NONE);
    if (!own_accept) { EXPECT_EQ(wsp_hdr_int_value(&r), 0u); }
    wsp_hdr_reader_init(&r, a.headers.data(), static_cast<std::uint32_t>(a.headers.size()), 0);
    ASSERT_NE(wsp_hdr_find(&r, WSP_HDR_CONTENT_TYPE, 0), WSP_FIND_NONE);
    if (!own_type) { EXPECT_EQ(wsp_hdr_int_value(&r), 3u); }
    EXPECT_EQ(std::count_if(got.begin(), got.end(), [](const std::string& h) { return h.starts_with("Accept:"); }), 1);
    java_loader_close(loader_, false);
    EXPECT_EQ(loader_->state, JAVA_LOADER_IDLE);
  }
}

TEST_F(JavaLoaderTest, ReplyBecomesTheResponseHead) {
  struct Case {
    std::uint8_t status;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string want;
  };
  const Case cases[] = {
      {0x20, {{"Content-Type", "text/plain"}, {"Content-Length", "5"}, {"X-Note", "hi"}}, "hello",
       "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\nX-Note: hi\r\n\r\nhello"},
      // Without a Content-Length the body's length is added.
      {0x20, {{"Content-Type", "text/html"}}, "<p>", "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 3\r\n\r\n<p>"},
      // An empty body without one: -1.
      {0x44, {{"Content-Type", "text/plain"}}, "", "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: -1\r\n\r\n"},
      {0x60, {{"Content-Type", "text/plain"}, {"Content-Length", "0"}}, "",
       "HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/plain\r\nContent-Length: 0\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    g_calls.clear();
    send("GET /p HTTP/1.1\r\n\r\n");
    answer(LOADER_ANS_RESULT, obj_word(reply(c.status, c.headers, c.body)));
    EXPECT_EQ(g_calls, std::vector<std::int32_t>{0});
    EXPECT_EQ(loader_->state, JAVA_LOADER_HEAD);
    EXPECT_EQ(java_loader_available(loader_), static_cast<int>(c.body.size()));
    EXPECT_EQ(read_all(), c.want);
    // After the body: idle, and a new request goes out.
    EXPECT_EQ(loader_->state, JAVA_LOADER_IDLE);
    EXPECT_EQ(java_loader_available(loader_), 0);
  }
  EXPECT_EQ(server_.asked.size(), 4u);
}

TEST_F(JavaLoaderTest, FailureCancellationAndClose) {
  // The loader failing: a 503 head, no body, read like any response.
  send("GET /a HTTP/1.1\r\n\r\n");
  answer(LOADER_ANS_FAILED, 0x21);
  EXPECT_EQ(g_calls, std::vector<std::int32_t>{0});
  EXPECT_EQ(read_all(), "HTTP/1.1 503 Service Unavailable\r\n\r\n");
  EXPECT_EQ(loader_->state, JAVA_LOADER_IDLE);

  // Dropped by the loader: the callback says so and the read fails.
  g_calls.clear();
  send("GET /b HTTP/1.1\r\n\r\n");
  answer(LOADER_ANS_CANCELLED, 0);
  EXPECT_EQ(g_calls, std::vector<std::int32_t>{1});
  EXPECT_EQ(loader_->state, JAVA_LOADER_DROPPED);
  EXPECT_EQ(read_all(), "(failed)");
  java_loader_close(loader_, false);
  EXPECT_EQ(loader_->state, JAVA_LOADER_IDLE);

  // Closed while waiting: the server is told; with the abort flag the late reply is awaited
  // and then released without a callback.
  g_calls.clear();
  send("GET /c HTTP/1.1\r\n\r\n");
  java_loader_close(loader_, true);
  ASSERT_EQ(server_.asked.back().request, LOADER_REQ_ABORT);
  EXPECT_EQ(loader_->state, JAVA_LOADER_CLOSING);
  server_.asked.back().key = server_.asked[server_.asked.size() - 2].key;
  answer(LOADER_ANS_RESULT, obj_word(reply(0x20, {{"Content-Type", "text/plain"}}, "late")));
  EXPECT_EQ(loader_->state, JAVA_LOADER_IDLE);
  EXPECT_TRUE(g_calls.empty());

  // Without the flag the close is at once; the cancellation that follows changes nothing.
  send("GET /d HTTP/1.1\r\n\r\n");
  const std::uintptr_t key = server_.asked.back().key;
  java_loader_close(loader_, false);
  EXPECT_EQ(loader_->state, JAVA_LOADER_IDLE);
  server_.asked.back().key = key;
  answer(LOADER_ANS_CANCELLED, 0);
  EXPECT_EQ(loader_->state, JAVA_LOADER_IDLE);
  EXPECT_TRUE(g_calls.empty());
  // Writing again starts a new request.
  send("GET /e HTTP/1.1\r\n\r\n");
  EXPECT_EQ(narrow(word_ptr<Ucs2Char>(server_.asked.back().key)), "http://h.test:8080/e");
}

TEST_F(JavaLoaderTest, ABadRequestIsAnsweredAtOnceAndTheBufferHasItsLimit) {
  // A URL past the loader's buffer: the failure head without asking the server.
  write("GET /" + std::string(300, 'a') + " HTTP/1.1\r\n\r\n");
  EXPECT_EQ(read_all(100), "HTTP/1.1 503 Service Unavailable\r\n\r\n");
  EXPECT_TRUE(server_.asked.empty());
  EXPECT_TRUE(g_calls.empty()) << "answered in the read itself";

  const std::string big(JAVA_NET_BUFFER_MAX, 'x');
  EXPECT_EQ(java_loader_write(loader_, reinterpret_cast<const std::uint8_t*>(big.data()), big.size()), JavaNetStatus::Ok);
  EXPECT_EQ(java_loader_write(loader_, reinterpret_cast<const std::uint8_t*>("y"), 1), JavaNetStatus::TooLong);
}

TEST(JavaLoaderDates, TheThreeHttpFormsAndPlainNumbers) {
  // libc's timegm is the reference for the fixed form.
  for (const char* text : {"Sun, 06 Nov 1994 08:49:37 GMT", "Thu, 01 Jan 1970 00:00:00 GMT", "Tue, 29 Feb 2000 23:59:59 GMT",
                           "Fri, 31 Dec 2038 12:00:00 GMT", "Sun, 27 Dec 2026 06:30:00 GMT"}) {
    std::tm tm{};
    ASSERT_NE(strptime(text, "%a, %d %b %Y %H:%M:%S GMT", &tm), nullptr) << text;
    std::uint32_t got = 0;
    ASSERT_TRUE(java_loader_http_date(text, &got)) << text;
    EXPECT_EQ(got, static_cast<std::uint32_t>(timegm(&tm))) << text;
  }
  struct Case {
    const char* text;
    bool ok;
    std::uint32_t seconds;
  };
  const Case cases[] = {
      {"Sunday, 06-Nov-94 08:49:37 GMT", true, 784111777},
      {"Thursday, 01-Jan-05 00:00:00 GMT", true, 1104537600},
      {"Sun Nov  6 08:49:37 1994", true, 784111777},
      {"784111777", true, 784111777},
      {"4294967295", true, 4294967295u},
      {"4294967296", false, 0},
      {"Sun, 06 Nov 1994 08:49:37", false, 0},
      {"Sun, 06 Foo 1994 08:49:37 GMT", false, 0},
      {"Sun, 06 Nov 1994 25:49:37 GMT", false, 0},
      {"", false, 0},
      {"12a", false, 0},
  };
  for (const Case& c : cases) {
    std::uint32_t got = 0;
    EXPECT_EQ(java_loader_http_date(c.text, &got), c.ok) << c.text;
    if (c.ok) { EXPECT_EQ(got, c.seconds) << c.text; }
  }
}

// With Direct HTTP off the natives' connection goes through the run's loader.
TEST(JavaNetWithoutDirectHttp, GoesThroughTheLoader) {
  DirectHttpSettings s;
  s.enabled = false;
  DirectHttpConfigure(s);
  int access = 0;
  java_net_access_cell_set(&access);
  static int completions = 0;
  completions = 0;
  java_net_completion_hook_set([](std::int32_t) { ++completions; });
  ASSERT_EQ(java_net_open("//h.test:80"), JavaNetStatus::Ok);
  JavaLoader* l = java_net_loader();
  ASSERT_NE(l, nullptr);
  ServerDouble server{};
  server.head.cls = &ServerDouble_Class;
  l->loader.server = &server.head;
  const std::string request = "GET /n HTTP/1.1\r\nHost: h.test\r\n\r\n";
  ASSERT_EQ(java_net_write(reinterpret_cast<const std::uint8_t*>(request.data()), request.size()), JavaNetStatus::Ok);
  std::uint8_t b[200];
  JavaNetStatus st;
  EXPECT_EQ(java_net_read(b, sizeof b, &st), 0);
  ASSERT_EQ(server.asked.size(), 1u);
  EXPECT_EQ(narrow(word_ptr<Ucs2Char>(server.asked[0].key)), "http://h.test:80/n");
  auto* r = static_cast<HttpReply*>(os_mem_alloc(sizeof(HttpReply)));
  *r = HttpReply{nullptr, nullptr, nullptr, 0, 0, 253, 253, 0x20};
  Object_Send(&l->loader.head, URLLOADER_RESULT, server.asked[0].key, obj_word(r), 0);
  EXPECT_EQ(completions, 1);
  const int got = java_net_read(b, sizeof b, &st);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b), static_cast<std::size_t>(got)), "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n");
  EXPECT_EQ(java_net_read(b, sizeof b, &st), -1);
  EXPECT_EQ(java_net_read(b, sizeof b, &st), -1) << "the end stays the end";
  EXPECT_EQ(st, JavaNetStatus::Ok);
  java_net_close_all();
  EXPECT_EQ(java_net_loader(), nullptr);
  java_net_completion_hook_set(nullptr);
  java_net_access_cell_set(nullptr);
}

}  // namespace
