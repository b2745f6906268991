// The bookmarks application over the store in persistent memory, with the dialog service,
// the start-URL application, the browser and the menu caught by doubles.
#include "browser/bookmarks/bookmarks_app.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "browser/app/browser_messages.h"
#include "browser/bookmarks/bookmark_exchange.h"
#include "browser/loader/loader_server.h"
#include "mmi/framework/task/ui_event.h"
#include "browser/app/menu_if.h"
#include "browser/settings/start_url_app.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/text_id.h"
#include "platform/objects/com_mgr.h"
#include "platform/pmm/pmm_fixture.h"
#include "platform/lib/ucs2_test_text.h"

namespace pmm_test {
namespace {

using ucs2_test::narrow;
using ucs2_test::wide;

// One dialog request as the double caught it. The record is kept by pointer, not copied, so a test
// reads its present contents and can write into it as a real dialog would.
struct Asked {
  std::uint32_t what;
  const void* record;
  Object* requester;
};
// In order of arrival; the newest entry is the screen that answer() replies to.
std::vector<Asked> g_asked;
std::vector<std::string> g_opened;  // URLs StartUrlApp was given
std::vector<std::uint32_t> g_other;  // messages to the browser and the menu
std::string g_page_url, g_page_title;

// A text reference as "#id" or its inline text.
std::string text_of(ObjWord ref) {
  // A reference is either inline text or a two-byte id, told apart by the second byte alone.
  const auto* r = word_ptr<const std::uint8_t>(ref);
  if (!r) return "(none)";
  // The id is high byte first: bytes 7 and 28 give 7 * 256 + 28 = 1820, shown as "#1820".
  if (r[1] != kTextRefInline) return "#" + std::to_string(r[1] << 8 | r[2]);
  std::string s;
  // Inline characters are low byte first and end at a zero pair. Reading them bytewise asks no
  // alignment of the reference.
  for (const std::uint8_t* p = r + 2; p[0] || p[1]; p += 2) s.push_back(static_cast<char>(p[0] | p[1] << 8));
  return s;
}

ObjWord dialog(Object*, std::uint32_t id, ObjWord a, ObjWord b, ObjWord) {
  // The counter option is left out because it is no screen: logged, it would become last() and
  // receive the user's answer.
  if (id != DIALOG_SET_COUNTER_OPTION) g_asked.push_back({id, word_ptr<void>(b), word_ptr<Object>(a)});
  return 0;
}
ObjWord start_url(Object*, std::uint32_t id, ObjWord, ObjWord b, ObjWord) {
  if (id == STARTURL_OPEN) {
    // The URL block belongs to whoever receives STARTURL_OPEN, so the double notes its text first
    // and then frees it.
    g_opened.push_back(narrow(word_ptr<Ucs2Char>(b)));
    os_mem_free(word_ptr<void>(b));
  }
  return 0;
}
ObjWord browser(Object*, std::uint32_t id, ObjWord, ObjWord, ObjWord) {
  // The two page queries return a newly made text and leave no trace in g_other, so tests there
  // compare just the remaining messages.
  if (id == BROWSER_GET_URL) return obj_word(wide(g_page_url));
  if (id == BROWSER_GET_CARD_TITLE) return obj_word(wide(g_page_title));
  g_other.push_back(id);
  return 0;
}
// The catch-all entry routes whatever message arrives to the one handler, and the null entry ends
// the map.
constexpr MessageMapEntry kDialogMap[] = {{OBJ_CATCH_ALL, dialog}, {0, nullptr}};
constexpr MessageMapEntry kStartMap[] = {{OBJ_CATCH_ALL, start_url}, {0, nullptr}};
constexpr MessageMapEntry kBrowserMap[] = {{OBJ_CATCH_ALL, browser}, {0, nullptr}};
const ClassDescriptor Dialog_Double = {&Dialog_Double, &Object_Class, kDialogMap, 1, sizeof(Object), "DialogDouble"};
const ClassDescriptor Start_Double = {&Start_Double, &Object_Class, kStartMap, 1, sizeof(Object), "StartDouble"};
const ClassDescriptor Browser_Double = {&Browser_Double, &Object_Class, kBrowserMap, 1, sizeof(Object),
                                        "BrowserDouble"};

// Lists the store in its own order as "url|name". The bound of 20 lies above the 15 bookmarks a
// full store holds, so a chain that looped could not hang the test. A failed read cuts the list
// short, which then shows up in the comparison.
std::vector<std::string> stored() {
  std::vector<std::string> out;
  std::uint16_t i = 0;
  for (std::uint8_t r = bookmark_first(&i); r == BOOKMARK_OK && out.size() < 20; r = bookmark_next(&i)) {
    BookmarkEntry* e = nullptr;
    if (bookmark_read(&e, i) != BOOKMARK_OK) break;
    out.push_back(narrow(e->url) + "|" + narrow(e->name));
    bookmark_entry_free(e);
  }
  return out;
}

// Runs the real application on the real store. A test plays the user by answering the last caught
// dialog and then checks the next request, the state number and what is stored.
class BookmarksAppTest : public PmmFixture {
 protected:
  // The order matters: persistent memory before the store, the registry before anything registers,
  // and the application last, once the objects it talks to are in place.
  void SetUp() override {
    PmmFixture::SetUp();
    g_asked.clear();
    g_opened.clear();
    g_other.clear();
    ASSERT_EQ(bookmark_store_init(), BOOKMARK_OK);
    drain();
    ComMgr_Init(&reg_);
    dialog_.cls = &Dialog_Double;
    start_.cls = &Start_Double;
    browser_.cls = &Browser_Double;
    ASSERT_EQ(ComMgr_RegisterObject(&dialog_, DIALOG_OBJECT_ID, 0), 0);
    ASSERT_EQ(ComMgr_RegisterObject(&start_, STARTURL_OBJECT_ID, 0), 0);
    ASSERT_EQ(ComMgr_RegisterObject(&browser_, 70, 0), 0);
    // Shares the browser's double, so messages to the menu land in g_other too.
    browser_menu_.cls = &Browser_Double;
    ASSERT_EQ(ComMgr_RegisterObject(&browser_menu_, MENUIF_OBJECT_ID, 0), 0);
    ASSERT_EQ(bookmarks_app_create(0, 0, 0), 0);
  }
  // Undoes SetUp backwards: the application goes while the registry and the store still exist.
  void TearDown() override {
    Object_Send0(o(), OBJ_DISPOSE);
    ComMgr_Exit();
    PmmFixture::TearDown();
  }
  // Looks the instance up on each call, so it stays right after a test disposes the application
  // and creates it again.
  Object* o() { return &bookmarks_app()->app.cl.head; }
  std::uint8_t state() { return bookmarks_app()->state; }
  // Needs at least one caught request, since back() on an empty vector is undefined.
  const Asked& last() { return g_asked.back(); }
  // The cast is unchecked: it holds only while the last request is a DIALOG_LIST, which is why
  // tests check last().what or know the screen.
  const DialogListRequest& list() { return *static_cast<const DialogListRequest*>(last().record); }
  // Walks to the item without a text that ends the list and gives "text=value" strings, such as
  // "#1820=255" for the empty item.
  std::vector<std::string> items() {
    std::vector<std::string> out;
    for (const DialogListItem* i = list().items; i->text; ++i) out.push_back(text_of(i->text) + "=" + std::to_string(i->value));
    return out;
  }
  // The user answers the dialog on screen; a list answer first moves its selection.
  void answer(std::uint8_t result, int select = -1) {
    ASSERT_FALSE(g_asked.empty());
    // A copy, not a reference: handling the answer normally asks for another dialog, and that
    // push_back may move the vector's storage.
    const Asked a = last();
    // The selection goes into the requester's own record, where it is looked up after the answer.
    // It is an item's value, not its row; -1 keeps the present selection.
    if (select >= 0) const_cast<DialogListRequest*>(static_cast<const DialogListRequest*>(a.record))->selected = select;
    Object_Send(a.requester, DLG_RESULT, 0, result, obj_word(a.record));
    drain();
  }
  void type(const std::string& text) {
    ASSERT_EQ(last().what, DIALOG_TEXT_INPUT);
    // The dialog keeps at most the request's maximum.
    const auto* e = static_cast<const DialogTextRequest*>(last().record);
    // With a maximum of 50, a typed name of 60 characters is cut to 50 here, before the
    // application sees it.
    const std::size_t n = std::min<std::size_t>(text.size(), e->max_length);
    // Runs to n inclusive so that the terminator is written; the buffer therefore needs room for
    // max_length + 1 characters.
    for (std::size_t i = 0; i <= n; ++i) e->buffer[i] = i < n ? static_cast<unsigned char>(text[i]) : 0;
  }
  // Stores a bookmark without the screens and returns its record index, the value its list item
  // carries. The two texts stay the caller's after the entry is made and are freed here.
  std::uint16_t add(const std::string& url, const std::string& name) {
    std::uint16_t index = 0;
    Ucs2Char *u = wide(url), *n = wide(name);
    EXPECT_EQ(bookmark_add(bookmark_make_entry(u, n), &index), BOOKMARK_OK);
    os_mem_free(u);
    os_mem_free(n);
    drain();
    return index;
  }
  // Options, "new", a URL and a name.
  void add_through_the_screens(const std::string& url, const std::string& name) {
    // Left on the list opens the options, where item 4 is "new". State 16 asks for the URL and 17
    // for the name. The dialog that follows the name is left unanswered for the calling test to
    // check.
    answer(DLG_RESULT_LEFT);
    answer(DLG_RESULT_LEFT, 4);
    ASSERT_EQ(state(), 16);
    // The input comes prefilled; type() overwrites the whole buffer, so a URL typed without a
    // scheme really arrives without one.
    EXPECT_EQ(narrow(static_cast<const DialogTextRequest*>(last().record)->buffer), "http://");
    type(url);
    answer(DLG_RESULT_LEFT);
    ASSERT_EQ(state(), 17);
    type(name);
    answer(DLG_RESULT_LEFT);
  }
  ComMgrRegistry reg_{64, 0, nullptr};
  Object dialog_{}, start_{}, browser_{}, browser_menu_{};
};

// Flag 1 forbids adding the current page, so item 5 disappears. Items 1 to 3 act on an existing
// bookmark and are missing in both passes.
TEST_F(BookmarksAppTest, AnEmptyStoreListsTheEmptyItemAndOffersOnlyNewAndAddPage) {
  for (ObjWord flag : {0, 1}) {
    g_asked.clear();
    Object_Send2(o(), BOOKMARKS_OPEN, flag, 0);
    ASSERT_EQ(last().what, DIALOG_LIST);
    EXPECT_EQ(items(), (std::vector<std::string>{"#1820=255"}));
    EXPECT_EQ(list().flags, 12);
    EXPECT_EQ(text_of(list().title), "#1710");
    EXPECT_EQ(bookmark_lock_take(), 0) << "the open application holds the lock";
    answer(DLG_RESULT_LEFT);
    const std::vector<std::string> options =
        flag == 1 ? std::vector<std::string>{"#1712=4"} : std::vector<std::string>{"#1712=4", "#1713=5"};
    EXPECT_EQ(items(), options);
    // With nothing to list, going back from the options closes the application instead of
    // returning to the list.
    answer(DLG_RESULT_BACK);
    EXPECT_EQ(state(), 0);
    // A result of 1 means the lock was free and is now held by the test, so it must be given back
    // before the second pass opens the application.
    EXPECT_EQ(bookmark_lock_take(), 1);
    bookmark_lock_release();
  }
}

TEST_F(BookmarksAppTest, ANewBookmarkGetsHttpInFrontItsNameCutAndIsSelected) {
  Object_Send2(o(), BOOKMARKS_OPEN, 1, 0);
  add_through_the_screens("wap.example/a", std::string(60, 'n'));
  ASSERT_EQ(last().what, DIALOG_NOTE);
  EXPECT_EQ(text_of(static_cast<const DialogNoteRequest*>(last().record)->text), "#1716");
  answer(DLG_RESULT_ENDED);
  EXPECT_EQ(stored(), (std::vector<std::string>{"http://wap.example/a|" + std::string(50, 'n')}));
  ASSERT_EQ(state(), 1);
  std::uint16_t first = 0;
  ASSERT_EQ(bookmark_first(&first), BOOKMARK_OK);
  // The selection is compared with a record index from the store, not with row 0.
  EXPECT_EQ(list().selected, first);
  EXPECT_EQ(list().flags, 515);
  EXPECT_EQ(items(), (std::vector<std::string>{std::string(50, 'n') + "=" + std::to_string(first)}));
}

// The 16th bookmark: the full note, the list to choose from, the question; the chosen one goes
// and the new one is appended.
TEST_F(BookmarksAppTest, TheSixteenthReplacesAChosenOne) {
  std::vector<std::uint16_t> ids;
  for (int k = 0; k < BOOKMARK_LIST_MAX; ++k) ids.push_back(add("http://" + std::to_string(k) + "/", ""));
  Object_Send2(o(), BOOKMARKS_OPEN, 1, 0);
  // The full store is no obstacle until both texts are entered; the note about it comes after the
  // name.
  add_through_the_screens("http://new/", "New");
  ASSERT_EQ(last().what, DIALOG_NOTE);
  EXPECT_EQ(text_of(static_cast<const DialogNoteRequest*>(last().record)->text), "#1709");
  EXPECT_EQ(static_cast<const DialogNoteRequest*>(last().record)->style, 2);
  answer(DLG_RESULT_ENDED);
  ASSERT_EQ(last().what, DIALOG_LIST);
  EXPECT_EQ(text_of(list().title), "#1714");
  EXPECT_EQ(list().flags, 2);
  // Exactly the 15 bookmarks: this list is for choosing a victim and has no extra item.
  EXPECT_EQ(items().size(), 15u);
  EXPECT_EQ(items()[3], "http://3/=" + std::to_string(ids[3]));  // empty names show the URL
  answer(DLG_RESULT_LEFT, ids[3]);
  ASSERT_EQ(last().what, DIALOG_QUESTION);
  EXPECT_EQ(text_of(static_cast<const DialogQuestionRequest*>(last().record)->text), "#1708");
  answer(DLG_RESULT_LEFT);
  EXPECT_EQ(text_of(static_cast<const DialogNoteRequest*>(last().record)->text), "#1715");
  answer(DLG_RESULT_ENDED);
  const std::vector<std::string> s = stored();
  ASSERT_EQ(s.size(), 15u);
  EXPECT_EQ(s[3], "http://4/|");
  EXPECT_EQ(s.back(), "http://new/|New");
  EXPECT_EQ(state(), 1);
}

TEST_F(BookmarksAppTest, OpenDeleteAndEditGoThroughTheirScreens) {
  const std::uint16_t a = add("http://a/", "A"), b = add("http://b/", "B");
  Object_Send2(o(), BOOKMARKS_OPEN, 1, a);
  // Select opens through the start-URL application, which closes the list when it opened.
  answer(DLG_RESULT_SELECT, b);
  EXPECT_EQ(g_opened, (std::vector<std::string>{"http://b/"}));
  EXPECT_EQ(state(), 10);
  // Code 0 says the URL was not opened, and the list comes back. Code 1 further down says it was,
  // which closes the application and frees its lock.
  Object_Send1(o(), STARTURL_DONE, 0);
  EXPECT_EQ(state(), 1);
  answer(DLG_RESULT_SELECT, b);
  Object_Send1(o(), STARTURL_DONE, 1);
  EXPECT_EQ(state(), 0);
  EXPECT_EQ(bookmark_lock_take(), 1);
  bookmark_lock_release();

  // Delete the first: the question names it.
  Object_Send2(o(), BOOKMARKS_OPEN, 1, a);
  // Left acts on the selected bookmark, so the selection is moved to it before the options open;
  // item 2 there is delete.
  answer(DLG_RESULT_LEFT, a);
  answer(DLG_RESULT_LEFT, 2);
  ASSERT_EQ(last().what, DIALOG_QUESTION);
  answer(DLG_RESULT_LEFT);
  EXPECT_EQ(text_of(static_cast<const DialogNoteRequest*>(last().record)->text), "#1707");
  answer(DLG_RESULT_ENDED);
  // Only the first is gone. The record index b stays valid after the deletion, and the edits below
  // go on using it.
  EXPECT_EQ(stored(), (std::vector<std::string>{"http://b/|B"}));

  // Edit without a change goes straight back; with one shows the note.
  for (const std::string name : {"B", "Bee"}) {
    answer(DLG_RESULT_LEFT, b);
    answer(DLG_RESULT_LEFT, 1);
    ASSERT_EQ(state(), 13);
    EXPECT_EQ(narrow(static_cast<const DialogTextRequest*>(last().record)->buffer), "http://b/");
    // The URL is accepted as prefilled in both passes, so the name alone decides whether anything
    // changed.
    answer(DLG_RESULT_LEFT);
    ASSERT_EQ(state(), 14);
    type(name);
    answer(DLG_RESULT_LEFT);
    // "B" equals the stored name and leads straight to the list, state 1; "Bee" differs and shows
    // the note in state 15, which needs an answer of its own.
    EXPECT_EQ(state(), name == "B" ? 1 : 15) << name;
    if (state() == 15) answer(DLG_RESULT_ENDED);
  }
  EXPECT_EQ(stored(), (std::vector<std::string>{"http://b/|Bee"}));
}

TEST_F(BookmarksAppTest, TheCurrentPageIsAddedFromTheBrowser) {
  // 12 characters and 300 more make 312, past the limit of 255, so the stored URL is the first 255
  // of them.
  g_page_url = "http://page/" + std::string(300, 'p');
  g_page_title = "Card";
  Object_Send2(o(), BOOKMARKS_OPEN, 0, 0);
  answer(DLG_RESULT_LEFT);
  answer(DLG_RESULT_LEFT, 5);
  EXPECT_EQ(text_of(static_cast<const DialogNoteRequest*>(last().record)->text), "#1716");
  answer(DLG_RESULT_ENDED);
  EXPECT_EQ(stored(), (std::vector<std::string>{g_page_url.substr(0, 255) + "|Card"}));
  // Opened from the browser (not the menu): the browser's timers resume and the list closes.
  EXPECT_EQ(state(), 0);
  // One message in all: the URL and title queries are not logged by the double.
  EXPECT_EQ(g_other, (std::vector<std::uint32_t>{BROWSER_TIMER_RESUME}));
}

// A pushed bookmark as the push dispatcher hands it on.
BookmarkPush* pushed(const std::string& url, const std::string& name, const char* from) {
  // Encodes the two texts as a full push document and keeps its body, so the receive decodes what
  // the application's own encoder wrote.
  Ucs2Char *u = wide(url), *n = wide(name);
  BookmarkDocument doc{};
  EXPECT_TRUE(bookmark_ota_encode(u, n, &doc));
  os_mem_free(u);
  os_mem_free(n);
  // The WBXML body after the 48 bytes of the push header.
  constexpr std::size_t kHeader = 48;
  // The push owns its body and frees it, so the body needs a block of its own; a pointer into the
  // middle of the document could not be freed.
  auto* body = static_cast<std::uint8_t*>(os_mem_alloc(doc.length - kHeader));
  std::memcpy(body, doc.bytes + kHeader, doc.length - kHeader);
  os_mem_free(doc.bytes);
  return bookmark_push_make(body, doc.length - kHeader, nullptr, 0, from);
}

// With 15 stored the receive asks to replace one: the chosen bookmark's texts change in place.
TEST_F(BookmarksAppTest, AReceivedBookmarkIsSavedOnlyAfterTheUserConfirms) {
  std::vector<std::uint16_t> ids;
  for (int k = 0; k < BOOKMARK_LIST_MAX; ++k) ids.push_back(add("http://" + std::to_string(k) + "/", ""));
  // The application is closed here: a push brings up its screens without BOOKMARKS_OPEN.
  Object_Send1(o(), BOOKMARKS_PUSH, obj_word(pushed("http://got/", "Got", "+4455")));
  // The first screen names the sender; nothing is stored yet.
  ASSERT_EQ(last().what, DIALOG_LIST);
  EXPECT_EQ(text_of(list().title), "+4455");
  EXPECT_EQ(items(), (std::vector<std::string>{"Got=0"}));
  EXPECT_EQ(stored().size(), 15u);
  answer(DLG_RESULT_LEFT);
  // The options of a received bookmark; item 1 saves it, after the question checked next.
  EXPECT_EQ(items(), (std::vector<std::string>{"#1923=0", "#1920=1", "#1919=2"}));
  answer(DLG_RESULT_LEFT, 1);
  ASSERT_EQ(last().what, DIALOG_QUESTION);
  EXPECT_EQ(text_of(static_cast<const DialogQuestionRequest*>(last().record)->text), "#1926");
  answer(DLG_RESULT_LEFT);
  EXPECT_EQ(text_of(list().title), "#1714");
  EXPECT_EQ(items().size(), 15u);
  answer(DLG_RESULT_LEFT, ids[5]);
  EXPECT_EQ(text_of(static_cast<const DialogQuestionRequest*>(last().record)->text), "#1708");
  answer(DLG_RESULT_LEFT);
  EXPECT_EQ(text_of(static_cast<const DialogNoteRequest*>(last().record)->text), "#1715");
  answer(DLG_RESULT_ENDED);
  const std::vector<std::string> s = stored();
  ASSERT_EQ(s.size(), 15u);
  EXPECT_EQ(s[5], "http://got/|Got");
  EXPECT_EQ(s[6], "http://6/|");
  // The receive is over: the bookmarks list shows with the stored one selected.
  EXPECT_EQ(state(), 1);
  // The index survives because the record was rewritten rather than deleted.
  EXPECT_EQ(list().selected, ids[5]);
  EXPECT_EQ(bookmarks_app()->receiver, nullptr);
}

// The loader server relays a pushed document as message 2 of resource 97: its blocks start the
// receive as a push handed over directly does; the relay's payload itself is freed.
TEST_F(BookmarksAppTest, ARelayedPushStartsTheReceive) {
  BookmarkPush* p = pushed("http://relayed/", "Relayed", nullptr);
  std::uint8_t* m = loader_relay_make(p->body, static_cast<std::uint16_t>(p->body_length), nullptr, 0);
  ASSERT_NE(m, nullptr);
  // The relay message now owns the body; without this line bookmark_push_free would free it a
  // second time.
  p->body = nullptr;
  bookmark_push_free(p);
  // The key joins resource and message: 97 is 0x61, so message 2 gives 0x6102.
  Object_Send(o(), CL_RECV_MESSAGE, 0, obj_word(m), BOOKMARKS_KEY_PEER_PUSH);
  ASSERT_EQ(last().what, DIALOG_LIST);
  EXPECT_EQ(text_of(list().title), "#1710");
  EXPECT_EQ(items(), (std::vector<std::string>{"Relayed=0"}));
  EXPECT_TRUE(stored().empty());
  answer(DLG_RESULT_BACK);
}

// A relayed push that names its sender: the receiver's first screen shows it, and the relay's
// copy of the text is freed with the payload.
TEST_F(BookmarksAppTest, ARelayedPushNamesItsSender) {
  BookmarkPush* p = pushed("http://relayed/", "Relayed", nullptr);
  // 13 characters and the terminator. The block comes from the phone heap because the relay
  // message takes it over, so the test does not free it.
  auto* from = static_cast<char*>(os_mem_alloc(14));
  std::memcpy(from, "+441234567890", 14);
  std::uint8_t* m = loader_relay_make(p->body, static_cast<std::uint16_t>(p->body_length), nullptr, 0, from);
  ASSERT_NE(m, nullptr);
  p->body = nullptr;
  bookmark_push_free(p);
  Object_Send(o(), CL_RECV_MESSAGE, 0, obj_word(m), BOOKMARKS_KEY_PEER_PUSH);
  ASSERT_EQ(last().what, DIALOG_LIST);
  EXPECT_EQ(text_of(list().title), "+441234567890");
  answer(DLG_RESULT_BACK);
}

TEST_F(BookmarksAppTest, AReceivedBookmarkIsAppendedDiscardedOrRefusedWhenBroken) {
  // Without a name the item shows the URL in its place.
  Object_Send1(o(), BOOKMARKS_PUSH, obj_word(pushed("http://a/", "", nullptr)));
  EXPECT_EQ(text_of(list().title), "#1710");  // no sender known
  EXPECT_EQ(items(), (std::vector<std::string>{"http://a/=0"}));
  answer(DLG_RESULT_LEFT);
  // With room in the store, saving goes straight to the note: no list to choose from and no
  // question.
  answer(DLG_RESULT_LEFT, 1);
  EXPECT_EQ(text_of(static_cast<const DialogNoteRequest*>(last().record)->text), "#1716");
  answer(DLG_RESULT_ENDED);
  EXPECT_EQ(stored(), (std::vector<std::string>{"http://a/|"}));
  // A new instance starts closed and with no receiver, while the bookmark stored above stays in
  // persistent memory.
  Object_Send0(o(), OBJ_DISPOSE);
  ASSERT_EQ(bookmarks_app_create(0, 0, 0), 0);

  // Discarded: asked first, then nothing stored.
  Object_Send1(o(), BOOKMARKS_PUSH, obj_word(pushed("http://b/", "B", nullptr)));
  // Right on the first screen means discard, and it is confirmed before the push is dropped.
  answer(DLG_RESULT_RIGHT);
  EXPECT_EQ(text_of(static_cast<const DialogQuestionRequest*>(last().record)->text), "#1925");
  answer(DLG_RESULT_LEFT);
  answer(DLG_RESULT_ENDED);
  EXPECT_EQ(stored(), (std::vector<std::string>{"http://a/|"}));
  EXPECT_EQ(state(), 0);

  // A body that does not decode ends the receive at once; a second push while one runs waits.
  auto* broken = static_cast<std::uint8_t*>(os_mem_alloc(2));
  broken[0] = 0x00;
  broken[1] = 0x01;
  g_asked.clear();
  Object_Send1(o(), BOOKMARKS_PUSH, obj_word(bookmark_push_make(broken, 2, nullptr, 0, nullptr)));
  // No dialog had to be answered: the receiver is already gone when the send returns.
  EXPECT_EQ(bookmarks_app()->receiver, nullptr);
  Object_Send1(o(), BOOKMARKS_PUSH, obj_word(pushed("http://c/", "C", nullptr)));
  Object_Send1(o(), BOOKMARKS_PUSH, obj_word(pushed("http://d/", "D", nullptr)));
  // The second push waits in the single queued slot while the first one's screen is up.
  EXPECT_NE(bookmarks_app()->queued, nullptr);
  answer(DLG_RESULT_BACK);  // ends the first receive; the queued one starts
  EXPECT_NE(bookmarks_app()->receiver, nullptr);
  EXPECT_EQ(items(), (std::vector<std::string>{"D=0"}));
  answer(DLG_RESULT_BACK);
  // Going back from a received bookmark stores nothing, so neither C nor D was added.
  EXPECT_EQ(stored(), (std::vector<std::string>{"http://a/|"}));
}

TEST_F(BookmarksAppTest, SendingHandsTheDocumentToTheMessagingApplication) {
  ui_state_reset();
  const std::uint16_t a = add("http://send/", "Sent");
  Object_Send2(o(), BOOKMARKS_OPEN, 1, a);
  answer(DLG_RESULT_LEFT, a);
  answer(DLG_RESULT_LEFT, 3);
  EXPECT_EQ(state(), 23);
  std::uint16_t code = 0;
  bool seen = false;
  // Empties the event ring. UiEventArgs belongs to the event just taken and is overwritten by
  // later ones, so it is read before the next call.
  while ((code = ui_event_ring_next()) != UI_QUEUE_EMPTY) {
    if (code != UI_SEND_BOOKMARK) continue;
    seen = true;
    auto* doc = reinterpret_cast<std::uint8_t*>(UiEventArgs.arg[0]);
    // 12 characters of URL and 4 of name on top of 69 fixed bytes make 85. The first 48 are the
    // push header, which leaves 37 for the decoder.
    EXPECT_EQ(UiEventArgs.arg[1], 69u + 12 + 4);
    EXPECT_EQ(UiEventArgs.arg[2], reinterpret_cast<std::uintptr_t>(bookmarks_app()->sender));
    Ucs2Char *url = nullptr, *name = nullptr;
    EXPECT_TRUE(bookmark_ota_decode(doc + 48, static_cast<std::uint32_t>(UiEventArgs.arg[1] - 48), &url, &name));
    EXPECT_EQ(narrow(url), "http://send/");
    EXPECT_EQ(narrow(name), "Sent");
    os_mem_free(url);
    os_mem_free(name);
    os_mem_free(doc);  // as the messaging application does
  }
  EXPECT_TRUE(seen);
  Object_Send1(o(), BOOKMARKS_SEND_DONE, 0);
  EXPECT_EQ(bookmarks_app()->sender, nullptr);
  EXPECT_EQ(state(), 1);

  // A bookmark that cannot be read ends the send at once, back at the list.
  ASSERT_EQ(bookmark_delete(a), BOOKMARK_OK);
  drain();
  answer(DLG_RESULT_LEFT, a);
  answer(DLG_RESULT_LEFT, 3);
  EXPECT_EQ(bookmarks_app()->sender, nullptr);
  EXPECT_EQ(state(), 1);
  EXPECT_EQ(last().what, DIALOG_LIST);
  // Messaging's answer 2 closes the application.
  const std::uint16_t b = add("http://b/", "B");
  // b was stored after this list was built; answer() sets the selection without looking for it
  // among the items.
  answer(DLG_RESULT_LEFT, b);
  answer(DLG_RESULT_LEFT, 3);
  // Stands in for the messaging application again: the document in the event is freed here, since
  // nobody else takes it.
  for (std::uint16_t c = ui_event_ring_next(); c != UI_QUEUE_EMPTY; c = ui_event_ring_next())
    if (c == UI_SEND_BOOKMARK) os_mem_free(reinterpret_cast<void*>(UiEventArgs.arg[0]));
  Object_Send1(o(), BOOKMARKS_SEND_DONE, 2);
  EXPECT_EQ(state(), 0);
}

}  // namespace
}  // namespace pmm_test
