// URLs from short messages into the bookmark store, answers read from the UI event ring.
#include "browser/inbox/url_from_sms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/bookmarks/bookmark_store.h"
#include "mmi/framework/task/ui_event.h"
#include "platform/kernel/os_mem.h"
#include "platform/objects/com_mgr.h"
#include "platform/pmm/pmm_fixture.h"
#include "platform/lib/ucs2_test_text.h"

namespace pmm_test {
namespace {

using ucs2_test::narrow;
using ucs2_test::wide;

// The handler frees the record and both texts, so a test must not touch them after sending.
UrlFromSmsRecord* record(const std::string& url, const std::string& title) {
  auto* r = static_cast<UrlFromSmsRecord*>(os_mem_alloc(sizeof(UrlFromSmsRecord)));
  *r = {wide(url), wide(title)};
  return r;
}

class UrlFromSmsTest : public PmmFixture {
 protected:
  void SetUp() override {
    PmmFixture::SetUp();
    ui_state_reset();
    // The store must be ready before the first request; events pending from the setup are then
    // drained so that they are not taken for answers.
    ASSERT_EQ(bookmark_store_init(), BOOKMARK_OK);
    drain();
    ComMgr_Init(&reg_);
    ASSERT_EQ(url_from_sms_create(0, 0, 0), 0);
    self_ = ComMgr_ObjectById(URL_FROM_SMS_ID);
    ASSERT_NE(self_, nullptr);
  }
  void TearDown() override {
    ComMgr_Exit();
    PmmFixture::TearDown();
  }
  // The next answer: its code and arguments.
  std::vector<std::uintptr_t> answer(std::uint16_t want) {
    // Taking the next code comes first, then the arguments are copied. These answers have 0 in the
    // first place, so the result or count is at 1 and the list at 2.
    const std::uint16_t code = ui_event_ring_next();
    EXPECT_EQ(code, want);
    return {UiEventArgs.arg[0], UiEventArgs.arg[1], UiEventArgs.arg[2]};
  }
  ComMgrRegistry reg_{64, 0, nullptr};
  Object* self_ = nullptr;
};

TEST_F(UrlFromSmsTest, AddsUntilFifteenListsAndUpdates) {
  Object_Send0(self_, URLSMS_LIST);
  std::vector<std::uintptr_t> a = answer(URLSMS_LISTED);
  // An empty store counts 0 but still sends one placeholder row with index 255, followed by the
  // terminator.
  EXPECT_EQ(a[1], 0u);
  auto* list = reinterpret_cast<UrlFromSmsEntry*>(a[2]);
  EXPECT_EQ(list[0].index, 255);
  EXPECT_EQ(list[1].label, nullptr);
  url_from_sms_list_free(list);

  for (int k = 0; k < BOOKMARK_LIST_MAX; ++k) {
    Object_Send1(self_, URLSMS_ADD, obj_word(record("http://" + std::to_string(k) + "/", "T" + std::to_string(k))));
    drain();
    EXPECT_EQ(answer(URLSMS_ADDED)[1], BOOKMARK_OK) << k;
  }
  // The sixteenth add is turned away before anything is stored, and the handler still frees its
  // record.
  Object_Send1(self_, URLSMS_ADD, obj_word(record("http://16/", "")));
  EXPECT_EQ(answer(URLSMS_ADDED)[1], BOOKMARK_NO_SPACE);

  Object_Send0(self_, URLSMS_LIST);
  a = answer(URLSMS_LISTED);
  EXPECT_EQ(a[1], 15u);
  list = reinterpret_cast<UrlFromSmsEntry*>(a[2]);
  EXPECT_EQ(narrow(list[3].label), "T3");
  // An update needs the index from the row, not the row's position, and it must be copied before
  // the list is freed.
  const std::uint16_t third = list[3].index;
  url_from_sms_list_free(list);

  Object_Send2(self_, URLSMS_UPDATE, third, obj_word(record("http://new/", "New")));
  drain();
  EXPECT_EQ(answer(URLSMS_UPDATED)[1], BOOKMARK_OK);
  BookmarkEntry* e = nullptr;
  ASSERT_EQ(bookmark_read(&e, third), BOOKMARK_OK);
  EXPECT_EQ(narrow(e->url), "http://new/");
  bookmark_entry_free(e);
  // No bookmark has this index, so the handler's lookup ends with BOOKMARK_END and nothing is
  // replaced.
  Object_Send2(self_, URLSMS_UPDATE, 0x77, obj_word(record("x", "y")));
  EXPECT_EQ(answer(URLSMS_UPDATED)[1], BOOKMARK_END);
}

}  // namespace
}  // namespace pmm_test
