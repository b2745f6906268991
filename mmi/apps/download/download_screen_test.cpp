// The download screen with the browser's protocol loader caught by a double: the object is
// fetched, stored and the install status posted to the notify address (a text/plain body
// under its WSP Content-Type, decoded here by hand from the WSP encoding), the post's
// answer ends it, and the right soft key does not cancel a report under way.
#include "mmi/apps/download/download_screen.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "browser/loader/http_request.h"
#include "browser/loader/proto_loader.h"
#include "browser/loader/proto_loader_app.h"
#include "host/services/phone_heap.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/ucs2_test_text.h"
#include "platform/objects/com_mgr.h"

namespace {

using ucs2_test::narrow;
using ucs2_test::wide;

// One message the double received, held as copies because the screen frees its request as soon as
// the send returns.
struct Load {
  std::uint32_t message;
  std::string url;
  std::vector<std::uint8_t> headers, body;
  std::uint8_t method = 0;
};
std::vector<Load> g_loads;

// Stands in for the loader and keeps its ownership rules: it frees the address it is given but
// only reads the request. Aborts and resets are recorded too, so they count in g_loads.
ObjWord loader(Object*, std::uint32_t id, ObjWord a, ObjWord b, ObjWord) {
  Load l{id, {}, {}, {}, 0};
  if (id == PROTOLOADER_LOAD || id == PROTOLOADER_REQUEST) {
    l.url = narrow(word_ptr<Ucs2Char>(a));
    os_mem_free(word_ptr<void>(a));  // the loader takes the address over
  }
  if (id == PROTOLOADER_REQUEST) {
    const auto* r = word_ptr<HttpRequest>(b);
    l.headers.assign(r->headers, r->headers + r->header_length);
    l.body.assign(r->body, r->body + r->body_length);
    l.method = r->method;
  }
  if (id == PROTOLOADER_RESET) protoloader_reset();  // as the loader does
  g_loads.push_back(l);
  return 0;
}
// The catch-all entry brings any message id to the double, so an unexpected message shows up in
// g_loads as well.
constexpr MessageMapEntry kLoaderMap[] = {{OBJ_CATCH_ALL, loader}, {0, nullptr}};
const ClassDescriptor Loader_Double = {&Loader_Double, &Object_Class, kLoaderMap, 1, sizeof(Object), "LoaderDouble"};

// A copy of the event's arguments, since reading the next event from the ring overwrites
// UiEventArgs.
struct Raised {
  std::uint16_t code;
  std::uint8_t count;
  std::array<std::uintptr_t, 3> arg;
};

class DownloadScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(PhoneHeapCreate(), 1);
    UiEventRing = {};
    g_loads.clear();
    protoloader_reset();
    download_screen_reset();
    ComMgr_Init(&reg_);
    loader_.cls = &Loader_Double;
    ASSERT_EQ(ComMgr_RegisterObject(&loader_, PROTOLOADER_ID, 0), 0);
  }
  void TearDown() override {
    // Done events still in the ring own their records; they must be freed before the heap is
    // destroyed. A record the screen still holds is freed by the reset below.
    for (const Raised& r : events())
      if (r.code == MCD_EVENT_DONE && r.arg[0]) {
        auto* d = reinterpret_cast<DownloadRecord*>(r.arg[0]);
        download_record_free(&d);
      }
    download_screen_reset();
    protoloader_reset();
    ComMgr_Exit();
    PhoneHeapDestroy();
  }
  // Reading drains the ring, so an event is seen by one caller only; a test that takes a done
  // event also takes on its record.
  static std::vector<Raised> events() {
    std::vector<Raised> out;
    for (std::uint16_t code; (code = ui_event_ring_next()) != UI_QUEUE_EMPTY;)
      out.push_back({code, UiEventArgs.count, UiEventArgs.arg});
    return out;
  }
  // Calls the handler directly with at most three arguments, without passing through the ring.
  static std::uint16_t run(std::uint16_t code, std::vector<std::uintptr_t> args = {}) {
    UiEventArgs.count = static_cast<std::uint8_t>(args.size());
    UiEventArgs.arg = {};
    for (std::size_t i = 0; i < args.size(); ++i) UiEventArgs.arg[i] = args[i];
    return mcd_download_appl(code);
  }
  // Runs the raised steps in order until none is left; the other events are kept.
  std::vector<Raised> settle() {
    // A step raised while another runs lands in the ring and is picked up in the next round.
    // Events such as APPL_BACK are returned without being run, so a test must run them itself.
    // Twenty rounds bound a chain of steps that would never end.
    std::vector<Raised> others;
    for (int round = 0; round < 20; ++round) {
      bool stepped = false;
      for (const Raised& r : events()) {
        if (r.code == MCD_EVENT_STEP) {
          run(r.code, {r.arg[0], r.arg[1], r.arg[2]});
          stepped = true;
        } else {
          others.push_back(r);
        }
      }
      if (!stepped) break;
    }
    return others;
  }
  // Builds the record as if a descriptor had been parsed; a null argument leaves that address
  // null, which is how a descriptor without an object is made.
  static DownloadRecord* descriptor(const char* url, const char* notify) {
    DownloadRecord* d = download_record_new();
    d->type_code = CT_COD;
    d->cod = static_cast<CodRecord*>(os_mem_alloc(sizeof(CodRecord)));
    *d->cod = CodRecord{};
    d->cod->url = url ? wide(url) : nullptr;
    d->cod->install_notify = notify ? wide(notify) : nullptr;
    return d;
  }
  // The loader's answer as the protocol loader hands it over.
  static void answer(std::uint8_t status, std::uint16_t type, const std::vector<std::uint8_t>& data) {
    // At least one byte is allocated, so an empty answer still has a block of its own. The
    // callback frees the address, and the answer step frees this block.
    auto* bytes = static_cast<std::uint8_t*>(os_mem_alloc(data.empty() ? 1 : data.size()));
    std::copy(data.begin(), data.end(), bytes);
    // The callback only raises a step; nothing is stored or posted until settle() runs.
    protoloader_callbacks().load(wide("http://any"), status, type, bytes, static_cast<std::uint16_t>(data.size()));
  }

  ComMgrRegistry reg_{64, 0, nullptr};
  Object loader_{};
};

// The WSP encoding: a request's content type leads its header block; text/plain is the
// well-known type 0x03, a short integer (0x83); a 2xx status is 0x20-0x2F, 404 is 0x44.
constexpr std::uint8_t kWspOk = 0x20, kWspNotFound = 0x44;
const std::vector<std::uint8_t> kTextPlainHeader = {0x83};

TEST_F(DownloadScreen, TheObjectIsFetchedStoredAndItsStatusPosted) {
  struct Case {
    const char* name;
    std::uint16_t type;
    std::vector<std::uint8_t> data;
    std::string status;
  };
  // A type the store accepts is reported as 900, an unknown one as 923. Both cases follow the same
  // path from the post onwards.
  const Case cases[] = {
      {"stored", CT_GAME_DATA, {1, 2, 3, 4}, "900 Success"},
      {"refused", 9999, {1, 2, 3, 4}, "923"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the reset message that leaving sent in the previous case, so the counts below start
    // from zero.
    g_loads.clear();
    DownloadRecord* d = descriptor("http://content.example/object", "http://content.example/notify");
    // The arguments meet the entry's conditions: three of them, with 2 in second place and the
    // record in third.
    ASSERT_EQ(run(APPL_ENTER, {APPL_DOWNLOAD_SCREEN_ID, 2, reinterpret_cast<std::uintptr_t>(d)}), APPL_HANDLED);
    auto others = settle();
    ASSERT_EQ(g_loads.size(), 1u);
    EXPECT_EQ(g_loads[0].message, PROTOLOADER_LOAD);
    EXPECT_EQ(g_loads[0].url, "http://content.example/object");
    EXPECT_TRUE(mcd_screen_view().busy);

    answer(kWspOk, c.type, c.data);
    // One call covers two rounds: the answer step stores the object and raises a report step,
    // which then sends the post.
    settle();
    ASSERT_EQ(g_loads.size(), 2u);
    const Load& post = g_loads[1];
    EXPECT_EQ(post.message, PROTOLOADER_REQUEST);
    EXPECT_EQ(post.url, "http://content.example/notify");
    EXPECT_EQ(post.method, HTTP_METHOD_POST);
    EXPECT_EQ(post.headers, kTextPlainHeader);
    const std::string body(post.body.begin(), post.body.end());
    // Only the beginning is compared, so any words after 923 are left open.
    EXPECT_EQ(body.substr(0, c.status.size()), c.status);
    EXPECT_TRUE(mcd_screen_view().report_pending);
    // Reads 01 in both cases because leaving clears the counter along with the rest of the state.
    EXPECT_EQ(mcd_screen_view().posted, "posted = 01");

    // The right soft key while the report is posted cancels nothing.
    const std::size_t before = g_loads.size();
    EXPECT_EQ(run(MCD_EVENT_RIGHT_KEY), UI_EVENT_NONE);
    EXPECT_EQ(g_loads.size(), before);
    EXPECT_TRUE(events().empty());

    // The server's answer ends the download.
    answer(kWspOk, 0, {});
    // The 2xx status makes the answer step raise the end step with 0, which clears the pending
    // flag and raises APPL_BACK.
    others = settle();
    bool back = false;
    for (const Raised& r : others) back = back || r.code == APPL_BACK;
    EXPECT_TRUE(back);
    EXPECT_FALSE(mcd_screen_view().report_pending);
    // settle() only collected APPL_BACK, so it is run here to make the screen leave.
    EXPECT_EQ(run(APPL_BACK), APPL_CLOSE_BACKSTEP);
    const auto done = events();
    ASSERT_FALSE(done.empty());
    EXPECT_EQ(done.back().code, MCD_EVENT_DONE);
    // events() has taken this event out of the ring, so TearDown cannot find its record and it is
    // freed here. A null argument means a view took the record.
    if (done.back().arg[0]) {
      auto* r = reinterpret_cast<DownloadRecord*>(done.back().arg[0]);
      download_record_free(&r);
    }
  }
}

TEST_F(DownloadScreen, AFailedReportLeavesItPendingAndADescriptorWithoutAnObjectEndsWithANote) {
  DownloadRecord* d = descriptor("http://content.example/object", "http://content.example/notify");
  run(APPL_ENTER, {APPL_DOWNLOAD_SCREEN_ID, 2, reinterpret_cast<std::uintptr_t>(d)});
  settle();
  answer(kWspOk, CT_GAME_DATA, {7});
  settle();
  // 404 counts as no success: the answer step raises the end step with 1, and that one raises
  // MCD_STEP_END_PENDING, the last step seen below.
  answer(kWspNotFound, 0, {});
  auto others = settle();
  EXPECT_EQ(mcd_screen_view().last_step, MCD_STEP_END_PENDING);
  run(APPL_BACK);
  // Empties the ring, so that settle() below returns only events of the second entry.
  events();

  DownloadRecord* empty = descriptor(nullptr, "http://content.example/notify");
  run(APPL_ENTER, {APPL_DOWNLOAD_SCREEN_ID, 2, reinterpret_cast<std::uintptr_t>(empty)});
  // Clears the messages of the first download, so anything left afterwards must come from the
  // second fetch step.
  g_loads.clear();
  others = settle();
  EXPECT_TRUE(g_loads.empty()) << "nothing to fetch";
  bool note = false;
  // 550 with kind 0 is the error note. The fetch step finds no address and raises the end step,
  // which shows the note because no report was sent.
  for (const Raised& r : others) note = note || (r.code == 550 && r.arg[0] == 0);
  EXPECT_TRUE(note);
  // The done event stays in the ring, and TearDown frees the record it carries.
  run(APPL_BACK);
}

TEST_F(DownloadScreen, TheStatusRequestIsTheWspRecordOfTheStatusText) {
  HttpRequest* r = mcd_status_request(MCD_STATUS_SUCCESS);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->no_cache, 1u);
  EXPECT_EQ(r->method, HTTP_METHOD_POST);
  EXPECT_EQ(std::vector<std::uint8_t>(r->headers, r->headers + r->header_length), kTextPlainHeader);
  // The body is exactly 11 bytes, which shows that the terminator is not sent.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(r->body), r->body_length), "900 Success");
  // No loader takes part here, so the test frees the request as report() would.
  post_data_free(r);
}

}  // namespace
