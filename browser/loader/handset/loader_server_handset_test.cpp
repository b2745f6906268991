// The loader server in an in-process handset: BrowserApp and the loader server made by the UI
// task's creator list, pages served from a folder by the fake WSP service, everything over the
// message network of the UI task.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "browser/app/browser_app.h"
#include "browser/app/browser_messages.h"
#include "browser/app/browser_neighbours.h"
#include "browser/app/error_texts.h"
#include "browser/loader/http_static_header.h"
#include "browser/loader/loader_server.h"
#include "browser/loader/proto_loader_app.h"
#include "platform/lib/text_id.h"
#include "browser/ua/ua_test_support.h"
#include "platform/kernel/os_mem.h"
#include "platform/kernel/os_test_kernel.h"
#include "wap/primitives/wsp_primitives.h"
#include "platform/objects/com_host_loop_test.h"
#include "platform/objects/com_hosts.h"
#include "platform/objects/com_mmi_event.h"
#include "platform/objects/com_timer.h"
#include "platform/objects/objects_test_support.h"

namespace {

using namespace ua_test;

// What the renderer and neighbour hooks leave behind for the checks: the text ids of the notes
// shown, and the renderer with its own counts. SetUp replaces it, so nothing carries over between
// tests.
struct World {
  std::vector<std::uint16_t> notes;
  Renderer renderer{};
};
World& world() {
  static World w;
  return w;
}

// The identity given to the loader server. The first test builds its expected static headers from
// the same language and agent, so a change here must be made there too.
std::uint16_t language() { return 35; }
const char* agent() { return "OrvelZ7K4/1.0 (05.04)"; }

objects_test::Probe g_menu = objects_test::make_probe();
objects_test::Probe g_wait = objects_test::make_probe();
objects_test::Probe g_peer = objects_test::make_probe();
objects_test::Probe g_push = objects_test::make_probe();

// What the push receiver was given: its key, then the content type and the body.
struct PushSeen {
  std::uint16_t key;
  Bytes headers, body;
  std::string originator;
};
std::vector<PushSeen>& pushes_seen() {
  static std::vector<PushSeen> p;
  return p;
}
// Creator for the push receiver. It renews the probe first, so a handler or state from an earlier
// test is gone before the new registration.
int create_push(std::uint8_t, std::uint8_t id, std::uint8_t resource) {
  g_push = objects_test::make_probe();
  g_push.on_receive = [](objects_test::Probe*, Object*, std::uint8_t* payload, std::uint16_t key) {
    WSPPushInd r{};
    // A payload that does not unpack is dropped without a record, so a test notices it as a
    // missing push.
    if (!WSPPushInd::UNPACK(payload, &r)) return;
    // Headers and body are copied with their lengths, as they may hold zero bytes, and the copies
    // are made before FREE gives the unpacked record back. A null originator becomes an empty
    // string.
    pushes_seen().push_back({key, Bytes(r.headers, r.headers + r.header_length), Bytes(r.body, r.body + r.body_length),
                             r.originator ? r.originator : ""});
    WSPPushInd::FREE(&r);
  };
  return ComMgr_RegisterObject(&g_push.cl.head, id, resource);
}

// A URL loader's request from the peer to the loader server (UI task).
void send_to_loader(std::uint8_t number, std::uintptr_t w1, std::uintptr_t w2) {
  std::uint8_t* m = ComMgr_AllocMessage(LOADER_MSG_REQUEST_SIZE);
  // Cleared first, so byte 0 and whatever the number and the two words do not cover go out as
  // zero.
  std::memset(m, 0, LOADER_MSG_REQUEST_SIZE);
  m[1] = number;
  loader_msg_put_word(m, LOADER_MSG_WORD1, w1);
  loader_msg_put_word(m, LOADER_MSG_WORD2, w2);
  // The peer goes along as the sender, which is where the answers come back to, so g_peer must be
  // registered before this call. The message is not freed here after the send.
  Object_Send(ComMgr_GetObject(LOADER_RESOURCE), CL_SEND_REQ, obj_word(&g_peer.cl.head), obj_word(m), 0);
}
int create_menu(std::uint8_t, std::uint8_t id, std::uint8_t resource) {
  g_menu = objects_test::make_probe();
  return ComMgr_RegisterObject(&g_menu.cl.head, id, resource);
}
int create_wait(std::uint8_t, std::uint8_t id, std::uint8_t resource) {
  g_wait = objects_test::make_probe();
  return ComMgr_RegisterObject(&g_wait.cl.head, id, resource);
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// What the protocol loader's callbacks and content handlers were given.
struct Call {
  // One record for three kinds of callback. For an error, type holds the text id and url stays
  // empty; for a download, status stays 0 because that handler is given none.
  std::string fn, url;
  std::uint32_t status = 0;
  std::uint16_t type = 0;
  Bytes data;
};
std::vector<Call>& calls() {
  static std::vector<Call> c;
  return c;
}
void on_load_fn(Ucs2Char* url, std::uint8_t status, std::uint16_t type, std::uint8_t* data, std::uint16_t n) {
  // The address and the data belong to this callback, so both are copied into the record before
  // they are freed below. Leaving out either free would leak a block for each page loaded.
  calls().push_back({"load", narrow(url), status, type, Bytes(data, data + n)});
  os_mem_free(url);
  os_mem_free(data);
}
void on_error_fn(std::uint32_t, std::uint32_t status, std::uint16_t text) {
  calls().push_back({"error", "", status, text, {}});
}
void on_download(Ucs2Char* url, std::uint16_t type, std::uint8_t* data, std::uint16_t n) {
  calls().push_back({"download", narrow(url), 0, type, Bytes(data, data + n)});
  os_mem_free(url);
  os_mem_free(data);
}

void write_file(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Runs the chain from BrowserApp through the loader server to the fake WSP service inside one UI
// task. SetUp writes the page files, the hooks and the creator list but starts nothing; begin
// starts the task, and ui runs code inside it and lets the resulting messages settle. A test
// therefore makes its changes to settings or files between SetUp and begin, and touches task
// objects through ui.
class LoaderServerHandsetTest : public os_test::KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    char pattern[] = "/tmp/z7k4_wsp_fake_XXXXXX";
    // A folder of its own for each test keeps one run from seeing another's pages or pushes.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    write_file(folder_ + "/d.wml", compile_wml("<card id=\"one\"><p>Hi<a href=\"next.wml\">Next</a></p></card>"));
    // Compiled WML: content type 0x14.
    write_file(folder_ + "/d.wml.hdr", text("type 14\n"));
    write_file(folder_ + "/p.gif", text("GIF89a"));
    write_file(folder_ + "/p.gif.hdr", text("type 1d\n"));

    // This replaces the renderer too, so its class pointer is set again after it, before the
    // renderer is handed to the browser.
    world() = World{};
    world().renderer.head.cls = &Renderer_Class;
    ComMgr_TimerReset();
    router_ = objects_test::TaskRouter::router();
    ComMgr_SetRouter(&router_);
    BrowserRendererQueries q;
    // Tells the browser that a card is up as soon as the renderer has counted one.
    q.card_shown = [](Object* r) { return obj_cast<Renderer>(r)->cards > 0; };
    browser_set_renderer(&world().renderer.head, q);
    BrowserNeighbours n;
    n.note_show = [](std::uint8_t, const std::uint8_t* ref) { world().notes.push_back(text_ref_id(ref)); };
    // No stored options are found, while writing them reports success, so the browser needs no
    // settings store here.
    n.options_read = [](std::uint16_t*) { return false; };
    n.options_write = [](std::uint16_t) { return true; };
    browser_neighbours_set(n);
    objects_test::clear_events();
    LoaderServerSettings settings;
    settings.fake_folder = folder_;
    settings.fake_push_object = 75;
    settings.identity = LoaderIdentity{language, agent};
    loader_server_configure(settings);
    // The creators must be in place before the task starts, as its script passes the registry to
    // ComMgr_Init. Menu, wait note and push receiver are probes; the browser and the loader server
    // are the real ones.
    com_ui_creator_set("MenuServer", create_menu);
    com_ui_creator_set("WML_WaitNoteApp", create_wait);
    com_ui_creator_set("BrowserApp", browser_create);
    com_ui_creator_set("LoaderServer", loader_server_create);
    com_ui_creator_set("PushApp", create_push);
    pushes_seen().clear();
    // Body of the UI task: timers first, then the registry with its creators, then the loop that
    // serves messages and the functions handed in through ui.
    os_test::harness().scripts[COMMGR_UI_TASK] = [] {
      ComMgr_TimerInit(COMMGR_UI_KERNEL_TIMERS, COMMGR_UI_KERNEL_TIMER_COUNT);
      ComMgr_Init(&com_ui_registry());
      objects_test::host_loop();
    };
    table_[COMMGR_UI_TASK].ring = 40;
  }
  void TearDown() override {
    // The server is destroyed inside its own task while the kernel still runs. A test that never
    // called begin has no task to run this in, hence the flag.
    if (started_) ui([] { loader_server_destroy(); });
    KernelTest::TearDown();
    for (const char* name : {"/d.wml", "/d.wml.hdr", "/p.gif", "/p.gif.hdr"}) std::remove((folder_ + name).c_str());
    std::filesystem::remove_all(folder_ + "/push");
    // rmdir removes an empty folder only, so the four page files and the push folder have to be
    // gone by now. A test that writes another file must remove it as well.
    rmdir(folder_.c_str());
    // Settings, creators, neighbours, renderer and router are global, so they are put back to
    // empty for the next test. This comes after the kernel has stopped, when no task can still use
    // them.
    loader_server_configure(LoaderServerSettings{});
    com_ui_creator_set("BrowserApp", nullptr);
    com_ui_creator_set("LoaderServer", nullptr);
    com_ui_creator_set("MenuServer", nullptr);
    com_ui_creator_set("PushApp", nullptr);
    com_ui_creator_set("WML_WaitNoteApp", nullptr);
    browser_neighbours_set(BrowserNeighbours{});
    browser_set_renderer(nullptr, BrowserRendererQueries{});
    ComMgr_SetRouter(nullptr);
  }
  // Kept out of SetUp so that a test can first change the settings or add push files, which the
  // server takes up at its start.
  void begin() {
    start({COMMGR_UI_TASK});
    started_ = true;
  }
  void ui(std::function<void()> fn) {
    run_in(COMMGR_UI_TASK, [fn] {
      fn();
      // Delivers until a round finds nothing left, so a chain of messages set off by fn has run
      // before the test looks at results. The limit of 100 rounds keeps two objects that answer
      // each other endlessly from hanging the test.
      for (int i = 0; i < 100 && ComMgr_DeliverLocalMessages() != 0; ++i) {
      }
    });
  }
  void open(const std::string& url) {
    ui([url] { Object_Send2(&browser_app()->cl.head, BROWSER_OPEN_URL, obj_word(wide(url)), 0); });
  }
  // Read on the test thread while the UI task waits.
  std::vector<WspPrimitive> sent() {
    std::vector<WspPrimitive> out;
    // Captures a local by reference, which relies on run_in not returning before the function has
    // run. Without a fake service the list comes back empty.
    ui([&out] {
      if (FakeWspService* f = loader_server_fake()) out = f->sent();
    });
    return out;
  }

  std::string folder_;
  bool started_ = false;
  ComMgrRouter router_;
};

TEST_F(LoaderServerHandsetTest, ADeckFromTheFolderReachesTheCardThroughTheWholeChain) {
  begin();
  open("http://gw.test/d.wml");
  // The session opens with the static headers, then the request goes as a GET.
  const std::vector<WspPrimitive> s = sent();
  // Asserted rather than expected, because the lines below index both entries.
  ASSERT_EQ(s.size(), 2u);
  WspHdrBlock expected{};
  // Built with the language and agent SetUp configured, so the comparison covers the exact bytes
  // of the session headers.
  ASSERT_TRUE(http_static_header_build(&expected, 35, agent()));
  EXPECT_EQ(s[0].id, WSP_INIT_REQ);
  EXPECT_EQ(s[0].headers, ByteBuffer(expected.buffer, expected.buffer + expected.used));
  // The comparison above worked on a copy, so the block can be released here; the leak check would
  // report it otherwise.
  wsp_hdr_block_free(&expected, true, false);
  EXPECT_EQ(s[1].id, HTTP_GET);
  EXPECT_EQ(s[1].url, "http://gw.test/d.wml");
  // The deck arrived as content and its card was built: the text and the link.
  EXPECT_GE(world().renderer.cards, 1);
  EXPECT_FALSE(world().renderer.shown.empty());
  EXPECT_TRUE(world().notes.empty());

  // A page the folder does not have: 404 through the same chain, the note for it, the card stays.
  const std::vector<int> shown = world().renderer.shown;
  open("http://gw.test/none.wml");
  // Two primitives from the first page plus one GET: the session stays open and is not set up a
  // second time.
  ASSERT_EQ(sent().size(), 3u);
  EXPECT_EQ(sent()[2].url, "http://gw.test/none.wml");
  EXPECT_EQ(world().notes, std::vector<std::uint16_t>{1788});
  // Compared with the list saved before the second load, so a redraw caused by the failed page
  // would show up.
  EXPECT_EQ(world().renderer.shown, shown);
}

TEST_F(LoaderServerHandsetTest, ARegisteringPeerGetsTheThreeByteAnswer) {
  begin();
  ui([] {
    g_peer = objects_test::make_probe();
    // The row of a client that is not made in this test.
    ASSERT_GE(ComMgr_RegisterObject(&g_peer.cl.head, 76, 0), 0);
    std::uint8_t* m = ComMgr_AllocMessage(2);
    // The smallest registration: a zero byte and the request number, with nothing after them.
    m[0] = 0;
    m[1] = LOADER_REQ_REGISTER;
    Object* server = ComMgr_GetObject(LOADER_RESOURCE);
    ASSERT_NE(server, nullptr);
    Object_Send(server, CL_SEND_REQ, obj_word(&g_peer.cl.head), obj_word(m), 0);
  });
  // Unregistered in a later round, so the answer from the round before has already reached the
  // peer.
  ui([] { ComMgr_UnregisterObject(&g_peer.cl.head); });
  bool answered = false;
  // Other events may be recorded besides the answer, so the list is searched for one with the
  // right receiver, key and payload instead of being compared whole.
  for (const objects_test::Event& e : objects_test::events_copy())
    if (e.message == CL_RECV_MESSAGE && e.object_id == 76 && e.c == ComMgr_MakeKey(LOADER_RESOURCE, 1) &&
        e.payload == std::vector<std::uint8_t>{0, 1, 1})
      answered = true;
  EXPECT_TRUE(answered);
}

// LOADERSRV_SEND goes to the registered peer under resource 97 as message 2 with its blocks;
// before any peer registered, the blocks and the payload are freed (the leak check sees to it).
TEST_F(LoaderServerHandsetTest, TheServerRelaysToItsPeerOrFreesWhatNoneTakes) {
  begin();
  // Makes a fresh message with a three-byte body and two bytes of headers on every call. The
  // blocks are handed over with the message, so whoever ends up with them must free them.
  const auto relay = [] {
    auto* body = static_cast<std::uint8_t*>(os_mem_alloc(3));
    auto* headers = static_cast<std::uint8_t*>(os_mem_alloc(2));
    std::memset(body, 0, 3);
    std::memset(headers, 0, 2);
    std::uint8_t* m = loader_relay_make(body, 3, headers, 2);
    Object_Send1(loader_server_object(), LOADERSRV_SEND, obj_word(m));
  };
  // Sent while no peer has registered, so the server itself has to free the two blocks.
  ui(relay);
  ui([] {
    g_peer = objects_test::make_probe();
    // The relayed blocks are the receiver's.
    g_peer.on_receive = [](objects_test::Probe*, Object*, std::uint8_t* m, std::uint16_t key) {
      // The registration answer arrives here too, under another message number, and holds no
      // blocks; reading words from it would free garbage.
      if (key != ComMgr_MakeKey(LOADER_RESOURCE, LOADER_MSG_RELAY)) return;
      os_mem_free(word_ptr<std::uint8_t>(loader_msg_word(m, LOADER_RELAY_BODY)));
      os_mem_free(word_ptr<std::uint8_t>(loader_msg_word(m, LOADER_RELAY_HEADERS)));
    };
    ASSERT_GE(ComMgr_RegisterObject(&g_peer.cl.head, 76, 0), 0);
    std::uint8_t* m = ComMgr_AllocMessage(4);
    const std::uint8_t bytes[] = {0, LOADER_REQ_REGISTER, 111, 112};
    std::memcpy(m, bytes, sizeof bytes);
    Object* server = ComMgr_GetObject(LOADER_RESOURCE);
    ASSERT_NE(server, nullptr);
    Object_Send(server, CL_SEND_REQ, obj_word(&g_peer.cl.head), obj_word(m), 0);
    Object_Send0(server, CL_RELEASE_REF);
  });
  // Drops the registration answer from the record, so the loop below may insist that whatever the
  // peer receives is a relay.
  objects_test::clear_events();
  ui(relay);
  // A second relay shows that delivering the first one did not end the registration.
  ui(relay);
  ui([] { ComMgr_UnregisterObject(&g_peer.cl.head); });
  int relayed = 0;
  for (const objects_test::Event& e : objects_test::events_copy()) {
    if (e.message != CL_RECV_MESSAGE || e.object_id != 76) continue;
    ASSERT_EQ(e.c, ComMgr_MakeKey(LOADER_RESOURCE, LOADER_MSG_RELAY));
    ASSERT_EQ(e.payload.size(), LOADER_RELAY_SIZE);
    std::uint16_t body = 0, headers = 0;
    // Copied out byte by byte, as a 16-bit field in a byte payload need not be aligned.
    std::memcpy(&body, e.payload.data() + LOADER_RELAY_BODY_LENGTH, 2);
    std::memcpy(&headers, e.payload.data() + LOADER_RELAY_HEADER_LENGTH, 2);
    EXPECT_EQ(body, 3);
    EXPECT_EQ(headers, 2);
    ++relayed;
  }
  EXPECT_EQ(relayed, 2) << "the peer stays registered";
}

// A load stopped while the session opens ends with answer 6 naming it, and nothing else; the
// cache's clearing is answered with 12.
TEST_F(LoaderServerHandsetTest, AnAbortedLoadIsCancelledAndTheCacheClearIsAnswered) {
  begin();
  // Static, so the lambdas can use them without a capture and the same addresses hold in the later
  // rounds, up to the freeing at the end.
  static Ucs2Char* key = nullptr;
  static HttpRequest* request = nullptr;
  ui([] {
    g_peer = objects_test::make_probe();
    ASSERT_GE(ComMgr_RegisterObject(&g_peer.cl.head, 76, 0), 0);
    key = wide("http://gw.test/d.wml");
    request = http_request_new(0, HTTP_METHOD_GET);
    // Both go before the fake service answers anything.
    send_to_loader(LOADER_REQ_START, obj_word(key), obj_word(request));
    // Queued in the same function as the start. In a round of its own the load could have finished
    // first, and there would be nothing left to abort.
    send_to_loader(LOADER_REQ_ABORT, obj_word(key), 0);
  });
  ui([] { send_to_loader(LOADER_REQ_CLEAR_CACHE, 3, 0); });
  std::vector<std::pair<std::uint8_t, std::uintptr_t>> answers;
  // Keeps what the peer got from the loader server: the high byte of the key is the resource. The
  // size test comes first, so reading word 1 stays inside the payload.
  for (const objects_test::Event& e : objects_test::events_copy())
    if (e.message == CL_RECV_MESSAGE && e.object_id == 76 && (e.c >> 8) == LOADER_RESOURCE &&
        e.payload.size() >= LOADER_MSG_ANSWER_SIZE)
      answers.push_back({e.payload[1], loader_msg_word(e.payload.data(), LOADER_MSG_WORD1)});
  ASSERT_EQ(answers.size(), 2u);
  // The answer names the load by the address of its key, not by its text, so the pointer sent with
  // the start must come back unchanged.
  EXPECT_EQ(answers[0], std::make_pair(LOADER_ANS_CANCELLED, obj_word(key)));
  EXPECT_EQ(answers[1].first, LOADER_ANS_CACHE_DELETED);
  // Stopped while the session opened: the request never went, the session was let go.
  const std::vector<WspPrimitive> s = sent();
  ASSERT_FALSE(s.empty());
  for (const WspPrimitive& p : s) EXPECT_NE(p.id, HTTP_GET);
  EXPECT_EQ(s.back().id, WSP_DEINIT_REQ);
  ui([] {
    ComMgr_UnregisterObject(&g_peer.cl.head);
    // The test made the request and the key and frees them itself, after the answers are in and
    // the peer is gone.
    post_data_free(request);
    os_mem_free(key);
  });
}

// Without a fake folder the loads go to the stack's WSP server; when there is none, a load
// fails at once instead of waiting for a session that never opens.
TEST_F(LoaderServerHandsetTest, WithoutAWspServerALoadFails) {
  // Replaces the settings from SetUp before the task starts. The fake folder stays empty, which is
  // what keeps the fake service out of this test.
  LoaderServerSettings settings;
  settings.identity = LoaderIdentity{language, agent};
  loader_server_configure(settings);
  begin();
  static Ucs2Char* key = nullptr;
  static HttpRequest* request = nullptr;
  ui([] {
    g_peer = objects_test::make_probe();
    ASSERT_GE(ComMgr_RegisterObject(&g_peer.cl.head, 76, 0), 0);
    key = wide("http://gw.test/d.wml");
    request = http_request_new(0, HTTP_METHOD_GET);
    send_to_loader(LOADER_REQ_START, obj_word(key), obj_word(request));
  });
  std::vector<std::pair<std::uint8_t, std::uintptr_t>> answers;
  for (const objects_test::Event& e : objects_test::events_copy())
    if (e.message == CL_RECV_MESSAGE && e.object_id == 76 && (e.c >> 8) == LOADER_RESOURCE &&
        e.payload.size() >= LOADER_MSG_ANSWER_SIZE)
      answers.push_back({e.payload[1], loader_msg_word(e.payload.data(), LOADER_MSG_WORD1)});
  // Comparing the whole list also rules out a second answer for the same load.
  EXPECT_EQ(answers, (std::vector<std::pair<std::uint8_t, std::uintptr_t>>{{LOADER_ANS_FAILED, obj_word(key)}}));
  ui([] {
    ComMgr_UnregisterObject(&g_peer.cl.head);
    post_data_free(request);
    os_mem_free(key);
  });
}

// The protocol loader hands content on by its flags and content table; errors go to the error
// function with the status's text.
TEST_F(LoaderServerHandsetTest, TheProtocolLoaderDispatchesByFlagsAndContentType) {
  begin();
  ui([] {
    ASSERT_GE(protoloader_app_create(0, PROTOLOADER_ID, 0), 0);
    // Only the download handler is filled in, so an image has somewhere to go while a WML page
    // depends on the flags of the case.
    ProtoContentHandlers h;
    h.download = on_download;
    protoloader_content_handlers_set(h);
  });
  struct Case {
    const char* url;
    std::uint16_t flags;
    const char* fn;
    std::uint32_t status;
    std::uint16_t type;  // the content type, or the error's text id
  };
  // Taken from the same lookup the error path is expected to use, so the cases check which status
  // was reported without repeating text ids.
  const std::uint16_t text_404 = text_ref_id(http_status_text(0x44));
  const std::uint16_t text_200 = text_ref_id(http_status_text(0x20));
  // The second case is the least obvious: the page arrives with status 0x20, but its type has no
  // handler and flags are 0, so it ends in the error function with the text for 0x20. With the
  // flag for unknown types the same page is loaded.
  const Case cases[] = {
      {"http://gw.test/d.wml", PROTO_FLAG_ALL_TO_LOAD, "load", 0x20, 0x14},
      {"http://gw.test/d.wml", 0, "error", 0x20, text_200},                     // no row, no flag
      {"http://gw.test/d.wml", PROTO_FLAG_UNKNOWN_TO_LOAD, "load", 0x20, 0x14},  // no row
      {"http://gw.test/p.gif", 0, "download", 0, 0x1D},
      {"http://gw.test/p.gif", PROTO_FLAG_UNKNOWN_TO_LOAD, "download", 0, 0x1D},  // the row wins
      {"http://gw.test/none", PROTO_FLAG_ALL_TO_LOAD, "error", 0x44, text_404},   // 4xx never loads
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.url) + " flags " + std::to_string(c.flags));
    calls().clear();
    ui([&c] {
      // Each case starts from a reset loader, so callbacks and flags of the case before have no
      // influence.
      protoloader_reset();
      ProtoCallbacks cb;
      cb.kind = 1;
      cb.flags = c.flags;
      cb.load = on_load_fn;
      cb.error = on_error_fn;
      // The callbacks must be in place before the load message goes out, since the whole load may
      // run within this round.
      ASSERT_TRUE(ProtoLoader_SetCallbacks(&cb));
      Object_Send(&protoloader_app()->cl.head, PROTOLOADER_LOAD, obj_word(wide(c.url)), 0, 0);
    });
    // Exactly one callback per load: a page passed to both the load and the error function would
    // fail here.
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0].fn, c.fn);
    EXPECT_EQ(calls()[0].status, c.status);
    EXPECT_EQ(calls()[0].type, c.type);
    // The error function is given no address, so its record has an empty url and there is nothing
    // to compare.
    if (calls()[0].fn != "error") {
      EXPECT_EQ(calls()[0].url, c.url);
    }
  }
  EXPECT_EQ(calls().size(), 1u);
  ui([] {
    protoloader_reset();
    // The handlers are taken away before the object is disposed of and unregistered, so the global
    // table is empty for later tests.
    protoloader_content_handlers_set(ProtoContentHandlers{});
    Object_Send0(&protoloader_app()->cl.head, OBJ_DISPOSE);
    ComMgr_UnregisterObject(&protoloader_app()->cl.head);
  });
}

}  // namespace

namespace {

// The files of the folder's push sub-folder reach the push receiver once after start-up, in
// name order, as WSPPushInd under key 0x2914: a service indication unless NAME.hdr names
// another type (and its "from" line the sender); the .hdr files themselves are not pushed.
TEST_F(LoaderServerHandsetTest, TheFolderPushesReachThePushReceiverOnceInNameOrder) {
  // Made before begin, since the server looks for pushes around its start. The file for the second
  // push is written first, so creation order cannot pass for name order.
  std::filesystem::create_directory(folder_ + "/push");
  const Bytes si{0x02, 0x05, 0x6A, 0x00, 0x45, 0xC6, 0x03, 'h', 0x00, 0x01, 0x01};
  write_file(folder_ + "/push/2-settings", text("doc"));
  // Type 7f with the high bit added is sent as 0xFF, which is the header byte checked below. The
  // other push has no .hdr file and keeps the default 0xAE.
  write_file(folder_ + "/push/2-settings.hdr", text("type 7f\nfrom +441234567890\n"));
  write_file(folder_ + "/push/1-si", si);
  begin();
  // Empty functions still give the UI task rounds in which it can pick up and deliver the pushes.
  ui([] {});
  ui([] {});
  // Four names would be a mistake of counting the .hdr file: three files are in the folder, and
  // two of them are pushes.
  ASSERT_EQ(pushes_seen().size(), 2u);
  EXPECT_EQ(pushes_seen()[0].key, 0x2914);
  EXPECT_EQ(pushes_seen()[0].headers, Bytes{0xAE});
  EXPECT_EQ(pushes_seen()[0].body, si);
  EXPECT_EQ(pushes_seen()[1].key, 0x2914);
  EXPECT_EQ(pushes_seen()[1].headers, Bytes{0xFF});
  EXPECT_EQ(pushes_seen()[1].body, text("doc"));
  EXPECT_EQ(pushes_seen()[0].originator, "") << "no sender named";
  EXPECT_EQ(pushes_seen()[1].originator, "+441234567890");
  // Later rounds and pages deliver nothing again.
  open("http://x.example/d.wml");
  ui([] {});
  EXPECT_EQ(pushes_seen().size(), 2u);
}

}  // namespace

namespace {

objects_test::Probe g_dialog = objects_test::make_probe();

// What the Dialog was asked, in order: the message and its request record.
std::vector<std::pair<std::uint32_t, ObjWord>> dialog_asks() {
  // The second value is the address of the request record. The tests read fields through it and
  // write typed text into it, so they use it before answering, while the question is still open.
  std::vector<std::pair<std::uint32_t, ObjWord>> out;
  for (const objects_test::Event& e : objects_test::events_copy())
    if (e.object_id == DIALOG_OBJECT_ID) out.push_back({e.message, e.b});
  return out;
}

std::vector<std::uint16_t>& ui_events() {
  static std::vector<std::uint16_t> e;
  return e;
}

// The answers the peer got under resource 97, by number.
std::vector<std::uint8_t> peer_answers() {
  // Shorter payloads, such as the three-byte registration answer, are passed over; from the rest
  // the byte at index 1 is the answer number.
  std::vector<std::uint8_t> out;
  for (const objects_test::Event& e : objects_test::events_copy())
    if (e.message == CL_RECV_MESSAGE && e.object_id == 76 && (e.c >> 8) == LOADER_RESOURCE &&
        e.payload.size() >= LOADER_MSG_ANSWER_SIZE)
      out.push_back(e.payload[1]);
  return out;
}

std::u16string wide_text(const Ucs2Char* s) {
  std::u16string out;
  // A null text gives an empty string, so a comparison fails with a readable difference instead of
  // a crash.
  for (; s && *s; ++s) out.push_back(static_cast<char16_t>(*s));
  return out;
}

Ucs2Char* heap_text(const char* s) {
  const std::size_t n = std::strlen(s);
  auto* w = static_cast<Ucs2Char*>(os_mem_alloc((n + 1) * sizeof(Ucs2Char)));
  // Runs up to and including n, so the closing zero is copied too. The cast to unsigned keeps
  // characters above 127 from being widened as negative values.
  for (std::size_t i = 0; i <= n; ++i) w[i] = static_cast<unsigned char>(s[i]);
  return w;
}

std::uint8_t g_kept_reason = 0;
bool g_kept = false;

// Adds a probe in the place of the Dialog, so a test can see what is asked and send the user's
// reply itself. SetUp already calls begin, so tests built on this class must not start the task
// again.
class LoaderQuestionsTest : public LoaderServerHandsetTest {
 protected:
  void SetUp() override {
    LoaderServerHandsetTest::SetUp();
    LoaderServerSettings settings;
    settings.fake_folder = folder_;
    settings.identity = LoaderIdentity{language, agent};
    settings.security.keep = [](const std::uint8_t* record, std::size_t n) {
      // A null record means forget: the flag drops and the reason goes back to 0. A record too
      // short to hold byte 19 also gives 0.
      g_kept = record != nullptr;
      g_kept_reason = record && n > 19 ? record[19] : 0;
    };
    settings.security.reason = [] { return g_kept_reason; };
    settings.security.question = [] { return heap_text("Trust it?"); };
    settings.security.details = [] { return heap_text("Details"); };
    // Replaces the settings of the base class as a whole, so folder and identity are given again.
    // It has to happen before begin.
    loader_server_configure(settings);
    // Starts from the neighbours already set, so the note hook of the base class stays in force
    // beside the new event hook.
    BrowserNeighbours n = browser_neighbours();
    n.ui_event_post = [](std::uint16_t e) { ui_events().push_back(e); };
    browser_neighbours_set(n);
    ui_events().clear();
    begin();
    // The probes are registered once the task is up, after ComMgr_Init has set up the registry.
    ui([] {
      g_dialog = objects_test::make_probe();
      ASSERT_GE(ComMgr_RegisterObject(&g_dialog.cl.head, DIALOG_OBJECT_ID, 0), 0);
      g_peer = objects_test::make_probe();
      ASSERT_GE(ComMgr_RegisterObject(&g_peer.cl.head, 76, 0), 0);
    });
  }
  void TearDown() override {
    // The two probes go first, while the UI task is still there to run this; the base class then
    // stops it.
    ui([] {
      ComMgr_UnregisterObject(&g_dialog.cl.head);
      ComMgr_UnregisterObject(&g_peer.cl.head);
    });
    LoaderServerHandsetTest::TearDown();
  }
  // The Dialog's answer, as the dialog sends it when its window closes.
  void answer(std::uint8_t kind, std::uint8_t result, ObjWord record) {
    // The record must be the address taken from the matching question, as it is sent back with the
    // answer.
    ui([=] { Object_Send(loader_server_object(), DLG_RESULT, kind, result, record); });
  }
  // The sent list is not emptied between questions, so this grows over a test, and callers compare
  // it with an earlier count.
  std::vector<WspPrimitive> acks() {
    std::vector<WspPrimitive> out;
    for (const WspPrimitive& p : sent())
      if (p.id == WSP_USER_ACK_INF) out.push_back(p);
    return out;
  }
};

// A page behind Basic authentication: the user name is asked in the phone's editor, the
// password hidden, and the page is fetched again with the credentials; backing out of the
// name ends the load.
TEST_F(LoaderQuestionsTest, ABasicChallengeAsksNameAndPasswordThroughTheDialog) {
  static Ucs2Char* key = nullptr;
  static HttpRequest* request = nullptr;
  // The order matters: the answered round expects two GETs for this address in the whole history,
  // and a cancelled round before it would add a third.
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled" : "answered");
    ui([] { loader_server_loader()->cancel(0, 1); });  // forget the credentials of the round before
    objects_test::clear_events();
    ui([] {
      FakeWspPage page;
      page.headers = {0x88};
      page.body = {'o', 'k'};
      page.realm = "zone";
      loader_server_fake()->serve("http://gw.test/secret.wml", page);
      key = wide("http://gw.test/secret.wml");
      request = http_request_new(0, HTTP_METHOD_GET);
      send_to_loader(LOADER_REQ_START, obj_word(key), obj_word(request));
    });
    // One more round, in case the challenge and the question it leads to were not finished in the
    // round that sent the request.
    ui([] {});
    auto asks = dialog_asks();
    ASSERT_EQ(asks.size(), 1u);
    ASSERT_EQ(asks[0].first, DIALOG_TEXT_INPUT);
    auto* name = word_ptr<DialogTextRequest>(asks[0].second);
    EXPECT_EQ(name->title, obj_word(text_ref(1911)));
    EXPECT_EQ(name->flags, DLG_TEXT_PHONE_EDITOR | DLG_TEXT_NOT_EMPTY);
    EXPECT_EQ(name->max_length, 49);
    if (cancel) {
      answer(DLG_ANSWER_ENTRY, DLG_RESULT_RIGHT, asks[0].second);
      ui([] {});
      // Backing out of the name must not lead on to the password question, so the count stays at
      // one.
      EXPECT_EQ(dialog_asks().size(), 1u);
      EXPECT_EQ(peer_answers(), std::vector<std::uint8_t>{LOADER_ANS_CANCELLED});
    } else {
      // Written straight into the request's buffer, where the editor would leave the typed name;
      // the answer itself carries just the result and the record.
      ucs2_strcpy(name->buffer, wide("anna"));
      answer(DLG_ANSWER_ENTRY, DLG_RESULT_LEFT, asks[0].second);
      asks = dialog_asks();
      ASSERT_EQ(asks.size(), 2u);
      auto* password = word_ptr<DialogTextRequest>(asks[1].second);
      EXPECT_EQ(password->title, obj_word(text_ref(1851)));
      // Unlike the name, the password is asked without the not-empty flag, so an empty one may be
      // entered.
      EXPECT_EQ(password->flags, DLG_TEXT_PHONE_EDITOR | DLG_TEXT_PASSWORD);
      ucs2_strcpy(password->buffer, wide("pw"));
      answer(DLG_ANSWER_ENTRY, DLG_RESULT_LEFT, asks[1].second);
      ui([] {});
      // The second GET carries the credentials and the page arrives.
      const std::vector<WspPrimitive> gets = [&] {
        std::vector<WspPrimitive> out;
        for (const WspPrimitive& p : sent())
          if (p.id == HTTP_GET && p.url == "http://gw.test/secret.wml") out.push_back(p);
        return out;
      }();
      // The first GET met the challenge, the second is the repeat. Their headers have to differ,
      // as the fake service looks for an authorization header before it gives out the page.
      ASSERT_EQ(gets.size(), 2u);
      EXPECT_NE(gets[1].headers, gets[0].headers);
      // A single answer in the list: the refused first attempt is not reported to the peer.
      EXPECT_EQ(peer_answers(), std::vector<std::uint8_t>{LOADER_ANS_RESULT});
    }
    ui([] {
      // Freed at the end of each round, because the next one stores new blocks in the same two
      // pointers.
      post_data_free(request);
      os_mem_free(key);
    });
  }
}

// The session's security question: the note, then the details view with Accept and Reject;
// only the user's Accept accepts the session.
TEST_F(LoaderQuestionsTest, ASecurityQuestionIsAcceptedOnlyByTheUser) {
  constexpr std::uint8_t kNone = 0xFF;
  struct Case {
    const char* name;
    std::uint8_t reason, note_result, view_result;  // kNone: no view expected
    bool accepted;
    std::vector<std::uint16_t> events;
  };
  // In these rows the question itself posts 1985, a refusal of any kind adds 1986, and a rejection
  // in the details view adds 1981 as well. Reason 2 leads on to the details once the note has
  // ended; reason 1 is accepted as soon as the note ends.
  const Case cases[] = {
      {"accepted in the details", 2, DLG_RESULT_ENDED, DLG_RESULT_LEFT, true, {1985}},
      {"rejected in the details", 2, DLG_RESULT_ENDED, DLG_RESULT_RIGHT, false, {1985, 1986, 1981}},
      {"note backed out of", 2, DLG_RESULT_BACK, kNone, false, {1985, 1986}},
      {"the dialog was busy", 2, DLG_RESULT_BUSY, kNone, false, {1985, 1986}},
      {"a name question needs no details", 1, DLG_RESULT_ENDED, kNone, true, {1985}},
  };
  std::size_t acks_before = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    objects_test::clear_events();
    ui_events().clear();
    const std::uint8_t reason = c.reason;
    ui([reason] {
      WspEvent e;
      e.id = WSP_USER_ACK_CONS;
      e.body.assign(572, 0);
      e.body[0] = 9;  // the session's number for the answer
      // Byte 19 is the one the keep hook reads back as the reason, so it decides whether a details
      // view follows.
      e.body[19] = reason;
      loader_server_loader()->adapter().receive(e);
    });
    auto asks = dialog_asks();
    ASSERT_EQ(asks.size(), 1u);
    ASSERT_EQ(asks[0].first, DIALOG_NOTE);
    const auto* note = word_ptr<DialogNoteRequest>(asks[0].second);
    const auto* ref = word_ptr<const std::uint8_t>(note->text);
    // The question is a text of its own, not an id from the text table: the marker in byte 1 says
    // so, and the characters start at byte 2.
    ASSERT_EQ(ref[1], kTextRefInline);
    EXPECT_EQ(wide_text(reinterpret_cast<const Ucs2Char*>(ref + 2)), u"Trust it?");
    EXPECT_TRUE(g_kept);
    answer(DLG_ANSWER_NOTE, c.note_result, asks[0].second);
    asks = dialog_asks();
    if (c.view_result != kNone) {
      ASSERT_EQ(asks.size(), 2u);
      ASSERT_EQ(asks[1].first, DIALOG_MESSAGE);
      const auto* view = word_ptr<DialogMessageRequest>(asks[1].second);
      EXPECT_EQ(view->left, obj_word(text_ref(1473)));
      EXPECT_EQ(view->right, obj_word(text_ref(1512)));
      EXPECT_EQ(view->title, obj_word(text_ref(1813)));
      answer(DLG_ANSWER_MESSAGE, c.view_result, asks[1].second);
      asks = dialog_asks();
      // Accepting brings a third question to the Dialog, a note confirming it; after a rejection
      // no such note is checked for.
      if (c.accepted) {
        ASSERT_EQ(asks.size(), 3u);
        EXPECT_EQ(asks[2].first, DIALOG_NOTE);
        EXPECT_EQ(word_ptr<DialogNoteRequest>(asks[2].second)->text, obj_word(text_ref(1719)));
      }
    } else {
      EXPECT_EQ(asks.size(), 1u);
    }
    const std::vector<WspPrimitive> a = acks();
    // One acknowledgement more than before, so a question is answered once, whichever way it ends.
    ASSERT_EQ(a.size(), acks_before + 1);
    // Accepting returns the session's number from byte 0 of the record, here 9; a refusal sends
    // WSP_ACK_NONE instead.
    EXPECT_EQ(a.back().ack, c.accepted ? 9 : WSP_ACK_NONE);
    acks_before = a.size();
    EXPECT_EQ(ui_events(), c.events);
  }
}

// The session ends while its details are shown: the kept record is forgotten and the view is
// closed as by the back key.
TEST_F(LoaderQuestionsTest, TheSessionsEndClosesTheDetailsView) {
  ui([] {
    WspEvent e;
    e.id = WSP_USER_ACK_CONS;
    e.body.assign(572, 0);
    e.body[19] = 2;
    loader_server_loader()->adapter().receive(e);
  });
  // Ending the note with reason 2 opens the details view, as in the cases above. With no question
  // recorded, at(0) throws and fails the test instead of reading past the end.
  answer(DLG_ANSWER_NOTE, DLG_RESULT_ENDED, dialog_asks().at(0).second);
  ASSERT_EQ(dialog_asks().size(), 2u);
  // Forgets the note and the view request, so the search below sees just what the end of the
  // session causes.
  objects_test::clear_events();
  ui([] {
    WspEvent e;
    e.id = WSP_ICON_ON_IND;
    e.reason = 0;
    loader_server_loader()->adapter().receive(e);
  });
  // The flag falls when the keep hook is called with a null record.
  EXPECT_FALSE(g_kept);
  bool closed = false;
  // Looks for the back event sent to the Dialog; the other events of this round do not matter
  // here.
  for (const objects_test::Event& e : objects_test::events_copy())
    if (e.object_id == DIALOG_OBJECT_ID && e.message == PANELAPP_EVENT && e.a == DLG_EVENT_BACK) closed = true;
  EXPECT_TRUE(closed);
}

}  // namespace
