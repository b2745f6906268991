// The local content server in the message network of a test thread: a browser double sends
// WSP requests to resource 87 and reads the answers; the decks come from a fixture folder.
#include "wap/servers/session_server.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "host/services/phone_heap.h"
#include "host/services/shell_files.h"
#include "platform/kernel/os_mem.h"
#include "platform/objects/objects_test_support.h"
#include "wap/primitives/wsp_primitives.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using objects_test::Probe;

constexpr std::uint8_t kBrowser = 70;

struct Answer {
  std::uint16_t key;
  Bytes payload;
  std::uint8_t status = 0;
  Bytes headers, body;
};
std::vector<Answer> g_answers;
int g_exit_code = -1;

void record(Probe*, Object*, std::uint8_t* payload, std::uint16_t key) {
  Answer a{key, Bytes(payload, payload + ComMgr_MessageSize(payload)), 0, {}, {}};
  if (key == 0x5707) {
    WSPHttpResp r{};
    if (WSPHttpResp::UNPACK(payload, &r)) {
      a.status = r.status;
      if (r.headers) a.headers.assign(r.headers, r.headers + r.header_length);
      if (r.body) a.body.assign(r.body, r.body + r.body_length);
    }
    WSPHttpResp::FREE(&r);
  }
  g_answers.push_back(a);
}

void write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

class SessionServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(PhoneHeapCreate(), 1); }
  static void TearDownTestSuite() { PhoneHeapDestroy(); }

  void SetUp() override {
    char dir[] = "/tmp/z7k4_session_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    const std::string decks = dir_ + "/work/wmldecks";
    std::system(("mkdir -p '" + decks + "/sub' '" + dir_ + "/outside'").c_str());
    write(decks + "/deck1.wmlc", std::string("\x02\x08\x6A\x00", 4));
    write(decks + "/script.wmlsc", "SC");
    write(decks + "/script.wmls", "function f() {}");
    write(decks + "/empty.wmlc", "");
    write(decks + "/sub/inner.wmlc", "inner");
    write(dir_ + "/outside/secret.wmlc", "secret");
    write(dir_ + "/work/beside.wmlc", "beside");
    ASSERT_EQ(symlink((dir_ + "/outside/secret.wmlc").c_str(), (decks + "/away.wmlc").c_str()), 0);
    ASSERT_EQ(symlink((decks + "/deck1.wmlc").c_str(), (decks + "/alias.wmlc").c_str()), 0);
    ShellSetWorkingDirectory(dir_ + "/work");

    g_answers.clear();
    g_exit_code = -1;
    heap_free_ = PhoneHeapBytesFree();
    router_ = objects_test::CaptureRouter::router();
    ComMgr_SetRouter(&router_);
    ComMgr_Init(&reg_);
    browser_ = objects_test::make_probe();
    browser_.on_receive = record;
    ComMgr_RegisterObject(&browser_.cl.head, kBrowser, 0x50);
    session_server_hooks().exit_emulator = [](int code) { g_exit_code = code; };
    ASSERT_EQ(SessionServer_Initialize(0, SESSION_SERVER_OBJECT_ID, SESSION_SERVER_RESOURCE), 0);
  }
  void TearDown() override {
    ComMgr_DeliverLocalMessages();
    objects_test::CaptureRouter::release_all();
    ComMgr_Exit();
    ComMgr_SetRouter(nullptr);
    session_server_hooks() = SessionServerHooks{};
    ShellSetWorkingDirectory("");
    std::system(("rm -rf '" + dir_ + "'").c_str());
    EXPECT_EQ(PhoneHeapBytesFree(), heap_free_) << "a block or buffer was not released";
  }
  void send(std::uint8_t* payload) {
    Object_Send(&session_server()->cl.head, CL_SEND_REQ, obj_word(&browser_.cl.head), obj_word(payload), 0);
    for (int i = 0; i < 100 && ComMgr_DeliverLocalMessages() > 0; ++i) {
    }
  }
  const Answer& get(const std::string& url, std::uint8_t tid = 9) {
    WSPHttpReq r{};
    r.transaction = tid;
    r.uri_length = static_cast<std::uint16_t>(url.size());
    r.uri = static_cast<std::uint8_t*>(os_mem_alloc(url.size() ? url.size() : 1));
    std::memcpy(r.uri, url.data(), url.size());
    send(WSPHttpReq::PACK(WSP_HTTP_GET_REQ, &r));
    EXPECT_FALSE(g_answers.empty());
    return g_answers.back();
  }

  std::string dir_;
  Probe browser_{};
  ComMgrRouter router_;
  ComMgrRegistry reg_{COMMGR_MAX_ENTRIES, 100, nullptr};
  std::size_t heap_free_ = 0;
};

// The leading content type in its general form: a value of 3 bytes, the well-known type, the
// charset parameter and 4.
Bytes content_type(std::uint8_t type) { return {0x03, static_cast<std::uint8_t>(0x80 | type), 0x81, 0x84}; }

TEST_F(SessionServerTest, DecksScriptsAndOtherFilesAreServedWithTheirContentType) {
  const std::string script = "function f() {}";
  const Bytes kScript(script.begin(), script.end());
  const struct {
    const char* url;
    Bytes body;
    std::uint8_t type;
  } rows[] = {
      {"http://local/dir/deck1.wmlc", Bytes{0x02, 0x08, 0x6A, 0x00}, SESSION_CT_WMLC},
      {"script.wmlsc", Bytes{'S', 'C'}, SESSION_CT_WMLSC},
      {"http://local/script.wmls", kScript, SESSION_CT_TEXT},
      {"http://local/empty.wmlc", Bytes{}, SESSION_CT_WMLC},
      {"http://local/alias.wmlc", Bytes{0x02, 0x08, 0x6A, 0x00}, SESSION_CT_WMLC},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.url);
    const Answer& a = get(row.url, 12);
    ASSERT_EQ(a.key, 0x5707);
    EXPECT_EQ(a.payload[0], 12) << "the request's tid";
    EXPECT_EQ(a.status, SESSION_STATUS_OK);
    EXPECT_EQ(a.headers, content_type(row.type));
    EXPECT_EQ(a.body, row.body);
  }
}

TEST_F(SessionServerTest, NamesThatWouldLeaveTheFolderGet404AndOpenNothing) {
  for (const char* url : {"http://local/", "http://local/sub", "http://local/..", "http://local/..\\beside.wmlc",
                          "http://local/sub\\inner.wmlc", "http://local/c:beside.wmlc", "http://local/away.wmlc",
                          "http://local/missing.wmlc", "http://local/a..b.wmlc"}) {
    SCOPED_TRACE(url);
    const Answer& a = get(url);
    ASSERT_EQ(a.key, 0x5707);
    EXPECT_EQ(a.status, SESSION_STATUS_NOT_FOUND);
    EXPECT_TRUE(a.headers.empty());
    EXPECT_TRUE(a.body.empty());
  }
}

TEST_F(SessionServerTest, TheUrlWordsGetTheirFixedAnswers) {
  const Answer& auth = get("http://local/authent", 3);
  EXPECT_EQ(auth.status, SESSION_STATUS_UNAUTHORIZED);
  const Bytes challenge = {0x91, 0x83, 0xAD, 0x0F, 0x80, 't', 'a', 'n', 'd', 'r', 'i', 's', ' ', 'r', 'e', 'a', 'l', 'm', 0};
  EXPECT_EQ(auth.headers, challenge);
  EXPECT_TRUE(auth.body.empty());

  const Answer& abort = get("http://local/abort/error", 4);
  EXPECT_EQ(abort.key, 0x5718) << "abort wins over error";
  EXPECT_EQ(abort.payload[0], 4);
  EXPECT_EQ(abort.payload[2], SESSION_ABORT_REASON);

  const Answer& error = get("http://local/error", 5);
  ASSERT_EQ(error.key, 0x571B);
  EXPECT_EQ(error.payload[0], 5);
  EXPECT_EQ(error.payload[2], 0xC1);
  EXPECT_EQ(error.payload[3], 2);

  EXPECT_EQ(g_exit_code, -1);
  get("http://local/exit.wmlc");
  EXPECT_EQ(g_exit_code, 1) << "the shell is asked to end with code 1";

  WSPInitReq init{};
  send(WSPInitReq::PACK(WSP_INIT_REQ, &init));
  ASSERT_EQ(g_answers.back().key, 0x5702);
  EXPECT_EQ(g_answers.back().payload, (Bytes{0, WSP_INIT_OK_RESP, 0}));
}

}  // namespace
