// The connection-settings server's view of the browser's stores over the real PMM: what a peer
// writes is what the browser's own readers find, and what the browser holds is what the peer
// reads back.
#include "browser/bookmarks/wap_conn_stores.h"

#include <gtest/gtest.h>

#include <string>

#include "browser/bookmarks/bookmark_store.h"
#include "browser/settings/browser_set_store.h"
#include "platform/kernel/os_mem.h"
#include "platform/pmm/pmm_fixture.h"
#include "wap/servers/wap_conn_server.h"

namespace pmm_test {
namespace {

// Widens byte by byte, which is right for the ASCII literals used in these tests; a multi-byte
// character would become several units.
WapConnText w(const std::string& s) { return WapConnText(s.begin(), s.end()); }

// Reads a text by its id through the browser's own reader and narrows it for comparison. The
// reader hands back an os_mem block, which is freed here. EXPECT_EQ does not stop the helper, so
// the loop also checks for a null pointer, and a failed read comes back as an empty string.
std::string text(std::uint16_t id) {
  Ucs2Char* t = nullptr;
  EXPECT_EQ(browser_set_text_read(&t, id), PMM_OK);
  std::string s;
  for (const Ucs2Char* p = t; p && *p; ++p) s.push_back(static_cast<char>(*p));
  os_mem_free(t);
  return s;
}

// Runs each test on the PMM fixture with the browser's functions installed in the global
// wap_conn_stores() table, so a call through st() goes the way a peer's request would.
class WapConnStoresTest : public PmmFixture {
 protected:
  void SetUp() override {
    PmmFixture::SetUp();
    // The install has to come before the two start-up calls, because those are themselves entries
    // of the table it fills.
    browser_wap_conn_stores_install();
    st().settings_startup();
    st().bookmarks_startup();
    drain();
  }
  void TearDown() override {
    // The table is global and outlives the fixture, so it is emptied here; otherwise the next test
    // would start with this one's entries.
    wap_conn_stores() = WapConnStores{};
    PmmFixture::TearDown();
  }
  static WapConnStores& st() { return wap_conn_stores(); }
};

// Writes a set through the peer's table, checks it with the browser's own readers, then reads it
// back through the table. Either direction failing shows up separately.
TEST_F(WapConnStoresTest, ASetWrittenByThePeerIsTheBrowsersAndReadsBack) {
  // Set 2's first slot moves from its data call to its SMS setting; the second stays.
  WapConnSet in;
  // The write below starts from what is already stored, so the fields the test does not touch,
  // such as the second slot, go back unchanged.
  ASSERT_EQ(st().set_read(2, &in), 0);
  EXPECT_EQ(in.current[0], st().field_index(2, 0, WAP_CONN_KIND_DATA)) << "the factory sets use data calls";
  in.name = w("Office");
  in.home_page = w("http://office.example/");
  in.session_mode = 1;
  // A slot in current holds a field index, not a kind: the index names the set, the slot and the
  // kind together.
  in.current[0] = st().field_index(2, 0, WAP_CONN_KIND_SMS);
  ASSERT_EQ(st().set_write(2, in), 0);

  ConnectionSetRecord rec;
  ASSERT_EQ(browser_set_read(&rec, 2), PMM_OK);
  EXPECT_EQ(text(rec.name_id), "Office");
  EXPECT_EQ(text(rec.home_page_id), "http://office.example/");
  EXPECT_EQ(rec.session_mode, 1);
  std::uint8_t type = 0;
  // The browser's side reports the same choice as a bearer type per slot. Slot 0 must have changed
  // and slot 1 must still be a data call, which shows that the write did not disturb its
  // neighbour.
  ASSERT_EQ(browser_set_bearer_type_get(2, 0, &type), PMM_OK);
  EXPECT_EQ(type, BROWSER_SET_KIND_0);
  ASSERT_EQ(browser_set_bearer_type_get(2, 1, &type), PMM_OK);
  EXPECT_EQ(type, BROWSER_BEARER_CSD);

  WapConnSet back;
  ASSERT_EQ(st().set_read(2, &back), 0);
  EXPECT_EQ(back.name, in.name);
  EXPECT_EQ(back.home_page, in.home_page);
  EXPECT_EQ(back.current, in.current);
  // Each slot lists its four settings, one per kind, none shared with another set or slot.
  EXPECT_EQ(st().field_kind(st().field_index(2, 1, 3)), WAP_CONN_KIND_USSD);
  EXPECT_NE(st().field_index(2, 1, 1), st().field_index(3, 1, 1));
  EXPECT_NE(st().field_index(2, 0, 1), st().field_index(2, 1, 1));
}

// Writes one block of each of three kinds through the table and reads each with the browser reader
// for that kind, so a field landing in the wrong record or text is caught.
TEST_F(WapConnStoresTest, BearerSettingsOfEachKindGoToTheBrowsersRecords) {
  WapConnBearer data;
  data.kind = WAP_CONN_KIND_DATA;
  // The four options are, in order, authentication, call type, speed and option, as the comparison
  // with the CSD record below spells out.
  data.options = {1, 0, 2, 2};
  data.dial = w("+441234");
  data.gateway = w("10.0.0.1");
  data.user = w("anna");
  data.password = w("pw");
  // Set 1, slot 1: the browser reader below is given the same pair.
  const std::uint8_t csd = st().field_index(1, 1, WAP_CONN_KIND_DATA);
  ASSERT_EQ(st().bearer_write(csd, data), 0);
  CsdSettings c;
  ASSERT_EQ(browser_set_csd_read(&c, 1, 1), PMM_OK);
  EXPECT_EQ((std::array<std::uint8_t, 4>{c.authentication, c.call_type, c.speed, c.option}), data.options);
  EXPECT_EQ(text(c.dial_id), "+441234");
  EXPECT_EQ(text(c.ip_id), "10.0.0.1");
  EXPECT_EQ(text(c.user_id), "anna");
  EXPECT_EQ(text(c.password_id), "pw");
  WapConnBearer back;
  ASSERT_EQ(st().bearer_read(csd, &back), 0);
  EXPECT_EQ(back.kind, WAP_CONN_KIND_DATA);
  EXPECT_EQ(back.options, data.options);
  EXPECT_EQ(back.gateway, data.gateway);

  // USSD: the peer's selector 1 (a phone number) is the store's number type 0, and 0 (an
  // address) its type 1, each with its own text.
  const std::uint8_t ussd = st().field_index(0, 0, WAP_CONN_KIND_USSD);
  struct Case {
    std::uint8_t selector;
    const char* number;
  } cases[] = {{1, "*100#"}, {0, "10.1.2.3"}};
  // Both cases write to the same field, so the second also shows that a stored phone number gives
  // way to an address. Selector 1 must be found under number_id with type 0, selector 0 under
  // ip_id with type 1.
  for (const Case& k : cases) {
    WapConnBearer u;
    u.kind = WAP_CONN_KIND_USSD;
    u.selector = k.selector;
    u.number = w(k.number);
    u.service_code = w("123");
    ASSERT_EQ(st().bearer_write(ussd, u), 0) << int{k.selector};
    UssdSettings s;
    ASSERT_EQ(browser_set_ussd_read(&s, 0, 0), PMM_OK);
    EXPECT_EQ(s.number_type, k.selector == 1 ? 0 : 1);
    EXPECT_EQ(text(k.selector == 1 ? s.number_id : s.ip_id), k.number);
    EXPECT_EQ(text(s.code_id), "123");
    // The peer reads back its own selector value, so the swap between selector and number type
    // must be undone on the way out.
    WapConnBearer r;
    ASSERT_EQ(st().bearer_read(ussd, &r), 0);
    EXPECT_EQ(r.selector, k.selector);
    EXPECT_EQ(r.number, u.number);
  }

  // SMS: service centre and server number.
  WapConnBearer sms;
  sms.kind = WAP_CONN_KIND_SMS;
  sms.centre = w("+4917000");
  sms.server = w("+4917001");
  // A field index fixes the kind it accepts. This one is for SMS, so the data block from the start
  // of the test is turned down at the end.
  const std::uint8_t kind0 = st().field_index(4, 1, WAP_CONN_KIND_SMS);
  ASSERT_EQ(st().bearer_write(kind0, sms), 0);
  Kind0Settings k0;
  ASSERT_EQ(browser_set_kind0_read(&k0, 4, 1), PMM_OK);
  EXPECT_EQ(text(k0.first_id), "+4917000");
  EXPECT_EQ(text(k0.second_id), "+4917001");
  EXPECT_NE(st().bearer_write(kind0, data), 0) << "a block of another kind is refused";
}

// Follows two bookmarks through their ids. An id stays with its bookmark, while a position counts
// from 0 along the list.
TEST_F(WapConnStoresTest, BookmarksAddedReplacedAndDeletedByThePeerAreTheBrowsers) {
  std::uint16_t a = 0, b = 0, n = 0;
  ASSERT_EQ(st().bookmark_add(w("http://a.example/"), w("A"), &a), 0);
  ASSERT_EQ(st().bookmark_add(w("http://b.example/"), w("B"), &b), 0);
  ASSERT_EQ(st().bookmark_count(&n), 0);
  // Two after two additions also shows that the list was empty after start-up.
  EXPECT_EQ(n, 2);
  std::uint16_t at = 0, position = 0;
  ASSERT_EQ(st().bookmark_at(1, &at), 0);
  EXPECT_EQ(at, b) << "added at the end";
  ASSERT_EQ(st().bookmark_position(a, &position), 0);
  EXPECT_EQ(position, 0);
  ASSERT_EQ(st().bookmark_replace(a, w("http://c.example/"), w("C")), 0);
  // Reads the replaced bookmark with the browser's reader, under the id it was added with. The
  // entry is allocated for the caller and has to be freed with bookmark_entry_free.
  BookmarkEntry* e = nullptr;
  ASSERT_EQ(bookmark_read(&e, a), BOOKMARK_OK);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->name[0], u'C');
  bookmark_entry_free(e);
  WapConnText url, name;
  ASSERT_EQ(st().bookmark_read(a, &url, &name), 0);
  EXPECT_EQ(url, w("http://c.example/"));
  EXPECT_EQ(name, w("C"));
  ASSERT_EQ(st().bookmark_delete(b), 0);
  ASSERT_EQ(st().bookmark_count(&n), 0);
  EXPECT_EQ(n, 1);
  EXPECT_NE(st().bookmark_read(b, &url, &name), 0) << "a deleted bookmark is gone";
}

}  // namespace
}  // namespace pmm_test
