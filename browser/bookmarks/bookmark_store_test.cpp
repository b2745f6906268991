// The bookmark chain over the real PMM in a temporary folder; record bytes are checked
// against a layout built here from the record format.
#include "browser/bookmarks/bookmark_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kernel/os_mem.h"
#include "platform/pmm/pmm_fixture.h"

namespace pmm_test {
namespace {

// Widens byte by byte, so it holds for the ASCII texts used here and not for UTF-8.
std::u16string u16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// The two strings need to live only for this call, since bookmark_make_entry copies them. The
// entry goes to bookmark_add, bookmark_replace or bookmark_list_text, each of which frees it, so
// the tests never free it themselves.
BookmarkEntry* entry(const std::string& url, const std::string& name) {
  const std::u16string u = u16(url), n = u16(name);
  return bookmark_make_entry(reinterpret_cast<const Ucs2Char*>(u.c_str()),
                             reinterpret_cast<const Ucs2Char*>(n.c_str()));
}

// Drops the high byte of each character, which loses nothing for ASCII; a null text gives an empty
// string.
std::string narrow(const Ucs2Char* t) {
  std::string s;
  for (; t && *t; ++t) s.push_back(static_cast<char>(*t));
  return s;
}

// The chain as "url|name" in list order.
std::vector<std::string> chain() {
  std::vector<std::string> out;
  std::uint16_t i = 0;
  // The limit of 20 lies above the 16 records a group can hold, so it never cuts a sound chain but
  // still stops the helper on one that loops.
  for (std::uint8_t r = bookmark_first(&i); r == BOOKMARK_OK && out.size() < 20; r = bookmark_next(&i)) {
    BookmarkEntry* e = nullptr;
    EXPECT_EQ(bookmark_read(&e, i), BOOKMARK_OK);
    // EXPECT_EQ lets the test run on after a failure, so the null check keeps the next line from
    // reading through a missing entry.
    if (!e) break;
    out.push_back(narrow(e->url) + "|" + narrow(e->name));
    bookmark_entry_free(e);
  }
  return out;
}

class BookmarkStore : public PmmFixture {
 protected:
  // The base fixture must be up before the store touches PMM. A failed ASSERT here keeps the test
  // body from running on a store without a head.
  void SetUp() override {
    PmmFixture::SetUp();
    ASSERT_EQ(bookmark_store_init(), BOOKMARK_OK);
    drain();
  }
  // Returns BOOKMARK_NONE when the add fails, because index is then left at its preset value
  // unless the store wrote to it.
  std::uint16_t add(const std::string& url, const std::string& name) {
    std::uint16_t index = BOOKMARK_NONE;
    EXPECT_EQ(bookmark_add(entry(url, name), &index), BOOKMARK_OK);
    drain();
    return index;
  }
  // Asks for the size first and reads the whole record from offset 0, so a comparison also catches
  // extra or absent bytes at the end.
  Bytes raw(std::uint16_t index) {
    std::uint32_t size = 0;
    EXPECT_EQ(pmm_record_size(BOOKMARK_GROUP, index, &size), PMM_OK);
    Bytes b(size);
    EXPECT_EQ(pmm_record_read(BOOKMARK_GROUP, index, 0, static_cast<std::int32_t>(size), b.data()), PMM_OK);
    return b;
  }
};

TEST_F(BookmarkStore, AnEmptyStoreHasAHeadOfNoneAndNoBookmarks) {
  EXPECT_EQ(raw(BOOKMARK_HEAD_RECORD), (Bytes{1, 0xFF, 0xFF}));
  // Preset to a wrong value, so the check for 0 proves that the call wrote the result.
  std::uint8_t count = 9;
  EXPECT_EQ(bookmark_count(&count), BOOKMARK_OK);
  EXPECT_EQ(count, 0);
  std::uint16_t i = 0;
  EXPECT_EQ(bookmark_first(&i), BOOKMARK_END);
  EXPECT_EQ(bookmark_last(&i), BOOKMARK_END);
  BookmarkEntry* e = nullptr;
  // The head record, the end marker and an index that was never written: none of them names a
  // bookmark.
  for (std::uint16_t bad : {std::uint16_t{0}, BOOKMARK_NONE, std::uint16_t{7}}) {
    EXPECT_EQ(bookmark_read(&e, bad), BOOKMARK_END) << bad;
    EXPECT_EQ(e, nullptr);
  }
  EXPECT_EQ(bookmark_delete(0), BOOKMARK_END);
}

// The record: type 1, next (LE), URL and name in UTF-16LE with their terminators; texts over
// their limits are cut when written.
TEST_F(BookmarkStore, RecordsHoldTheLayoutAndCutLongTexts) {
  struct Case {
    std::string url, name;
    std::size_t url_kept, name_kept;
  };
  const Case cases[] = {
      {"http://a.b/", "Name", 11, 4},
      {"", "", 0, 0},
      {std::string(300, 'u'), std::string(60, 'n'), 255, 50},
      {std::string(255, 'u'), std::string(50, 'n'), 255, 50},
  };
  for (const Case& c : cases) {
    // Starting from an empty chain makes the new bookmark both first and last, so its next is
    // 0xFFFF and the head points straight at it.
    ASSERT_EQ(bookmark_store_clear(), BOOKMARK_OK);
    drain();
    const std::uint16_t i = add(c.url, c.name);
    Bytes want{1, 0xFF, 0xFF};
    for (std::size_t k = 0; k < c.url_kept; ++k) want.insert(want.end(), {static_cast<std::uint8_t>(c.url[k]), 0});
    want.insert(want.end(), {0, 0});
    for (std::size_t k = 0; k < c.name_kept; ++k) want.insert(want.end(), {static_cast<std::uint8_t>(c.name[k]), 0});
    want.insert(want.end(), {0, 0});
    EXPECT_EQ(raw(i), want) << c.url.size() << "/" << c.name.size();
    EXPECT_EQ(want.size() - 1, 2 + 2 * (c.url_kept + 1) + 2 * (c.name_kept + 1));
    const Bytes head = raw(BOOKMARK_HEAD_RECORD);
    EXPECT_EQ(head, (Bytes{1, static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8)}));
  }
}

TEST_F(BookmarkStore, AddsAppendAndDeletesRelinkTheChain) {
  const std::uint16_t a = add("a", "A"), b = add("b", "B"), c = add("c", "C");
  EXPECT_EQ(chain(), (std::vector<std::string>{"a|A", "b|B", "c|C"}));
  std::uint8_t count = 0;
  EXPECT_EQ(bookmark_count(&count), BOOKMARK_OK);
  EXPECT_EQ(count, 3);
  std::uint16_t at = 0, pos = 9, last = 0;
  // Positions count from 0, so 2 is the third bookmark.
  EXPECT_EQ(bookmark_at(&at, 2), BOOKMARK_OK);
  EXPECT_EQ(at, c);
  EXPECT_EQ(bookmark_position(&pos, b), BOOKMARK_OK);
  EXPECT_EQ(pos, 1);
  EXPECT_EQ(bookmark_last(&last), BOOKMARK_OK);
  EXPECT_EQ(last, c);
  EXPECT_EQ(bookmark_find_prev(&at, a), BOOKMARK_END);  // a is the first

  struct Step {
    std::uint16_t remove;
    std::vector<std::string> left;
  };
  // The last, then the first, then the only one.
  const Step steps[] = {{c, {"a|A", "b|B"}}, {a, {"b|B"}}, {b, {}}};
  for (const Step& s : steps) {
    ASSERT_EQ(bookmark_delete(s.remove), BOOKMARK_OK) << s.remove;
    drain();
    EXPECT_EQ(chain(), s.left);
  }
  // Deleting the only bookmark has to put the end marker back into the head.
  EXPECT_EQ(raw(BOOKMARK_HEAD_RECORD), (Bytes{1, 0xFF, 0xFF}));
}

TEST_F(BookmarkStore, DeletingTheLastLeavesThePreviousEndingTheChain) {
  const std::uint16_t a = add("a", "A"), b = add("b", "B");
  ASSERT_EQ(bookmark_delete(b), BOOKMARK_OK);
  drain();
  // Bytes 1 and 2 are the next field, so this looks at the stored link itself and not only at what
  // a walk returns.
  const Bytes r = raw(a);
  EXPECT_EQ(r[1], 0xFF);
  EXPECT_EQ(r[2], 0xFF);
  const std::uint16_t c = add("c", "C");
  EXPECT_EQ(chain(), (std::vector<std::string>{"a|A", "c|C"}));
  // The new bookmark must hang on a, which became the last one when b went.
  EXPECT_EQ(raw(a)[1], static_cast<std::uint8_t>(c));
}

TEST_F(BookmarkStore, ReplaceKeepsThePositionAndFullStoreAddsStillWork) {
  std::vector<std::uint16_t> ids;
  // 15 bookmarks and the head fill the 16 records of the group, so the replace below has to work
  // with no spare record.
  for (int k = 0; k < BOOKMARK_LIST_MAX; ++k) ids.push_back(add("u" + std::to_string(k), "n" + std::to_string(k)));
  std::uint8_t count = 0;
  ASSERT_EQ(bookmark_count(&count), BOOKMARK_OK);
  EXPECT_EQ(count, BOOKMARK_LIST_MAX);
  ASSERT_EQ(bookmark_replace(ids[7], entry("new", "New")), BOOKMARK_OK);
  drain();
  const std::vector<std::string> c = chain();
  ASSERT_EQ(c.size(), 15u);
  EXPECT_EQ(c[7], "new|New");
  EXPECT_EQ(c[8], "u8|n8");
  // The entries passed here are not leaked: bookmark_replace frees its entry on the failing paths
  // too.
  EXPECT_EQ(bookmark_replace(0, entry("x", "y")), BOOKMARK_END);
  EXPECT_EQ(bookmark_replace(BOOKMARK_NONE, entry("x", "y")), BOOKMARK_END);
}

// A damaged chain that loops ends the walks with a store error instead of running forever.
TEST_F(BookmarkStore, ALoopingChainEndsWithAStoreError) {
  // Pointing b back at a gives a, b, a, b and so on: no record holds the end marker, and 0x77
  // never turns up. The add fails as well, since it has to find the last record before it can
  // append.
  const std::uint16_t a = add("a", "A"), b = add("b", "B");
  Bytes r = raw(b);
  r[1] = static_cast<std::uint8_t>(a);
  r[2] = static_cast<std::uint8_t>(a >> 8);
  ASSERT_EQ(pmm_record_write(BOOKMARK_GROUP, b, block(r), static_cast<std::uint32_t>(r.size()), nullptr), PMM_OK);
  drain();
  std::uint16_t out = 0;
  EXPECT_EQ(bookmark_last(&out), BOOKMARK_STORE_ERROR);
  EXPECT_EQ(bookmark_position(&out, 0x77), BOOKMARK_STORE_ERROR);
  EXPECT_EQ(bookmark_add(entry("c", "C")), BOOKMARK_STORE_ERROR);
}

// Needs no store, so it runs without the PMM fixture. The 70-character URL shows that the limit of
// 50 also applies when the URL stands in for the name.
TEST(BookmarkTexts, ListTextIsTheNameOrElseTheUrlCut) {
  struct Case {
    std::string url, name, want;
  };
  const Case cases[] = {
      {"http://x/", "Name", "Name"},
      {"http://x/", "", "http://x/"},
      {std::string(70, 'u'), "", std::string(50, 'u')},
      {"u", std::string(60, 'n'), std::string(50, 'n')},
  };
  for (const Case& c : cases) {
    // bookmark_list_text consumes the entry, which leaves only the returned text to free.
    Ucs2Char* t = bookmark_list_text(entry(c.url, c.name), BOOKMARK_NAME_MAX);
    EXPECT_EQ(narrow(t), c.want);
    os_mem_free(t);
  }
}

TEST(BookmarkLock, TakeSucceedsOnceUntilReleased) {
  // The lock is shared by the whole process, so it is freed first to make the outcome independent
  // of the tests that ran before.
  bookmark_lock_release();
  EXPECT_EQ(bookmark_lock_take(), 1);
  EXPECT_EQ(bookmark_lock_take(), 0);
  bookmark_lock_release();
  EXPECT_EQ(bookmark_lock_take(), 1);
  bookmark_lock_release();
}

}  // namespace
}  // namespace pmm_test
