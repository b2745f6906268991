/*
 * Tests the header block reader and the loader helpers around it: HTTP names and texts, the phone
 * clock and the callback list. The reader tests run on a shared fixture reply, on truncated copies
 * of it and on small hand-written blocks, mostly by a find followed by the value calls that depend
 * on it. One test encodes headers with the stack's writer and reads them back. The clock offset
 * and the free counter are shared state, so the tests that use them set them back or start them
 * from zero.
 */
#include "browser/loader/wsp_header_block.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "browser/loader/callback_list.h"
#include "browser/loader/http_text.h"
#include "browser/loader/loader_clock.h"
#include "browser/loader/wsp_header_fixture.h"
#include "platform/kernel/os_mem.h"
#include "wap/wsp/wsp_hdr.h"

namespace {

// gtest runs SetUp before the first test, so the phone heap is ready for tests that allocate from
// it.
class PhoneHeapEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { os_heap_init(); }
};
// Registered during static initialisation, which comes before the tests are run; gtest takes
// ownership of the object, so it is not deleted here.
[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new PhoneHeapEnvironment);

// Turns null into a visible text, since building a std::string from a null pointer is undefined;
// two missing texts then compare equal.
std::string str(const char* s) { return s ? s : "<null>"; }

TEST(WspHeaderReader, FindsHeadersAndReadsTheirValues) {
  const auto bytes = wsp_fixture::reply_headers();
  WspHeaderBlock b;
  wsp_hdr_reader_init(&b, bytes.data(), static_cast<std::uint32_t>(bytes.size()), 0);

  // The leading content type, with its charset parameter.
  ASSERT_EQ(wsp_hdr_find(&b, 0x91, 0), WSP_FIND_INTEGER);
  EXPECT_EQ(b.at_leading, 1);
  EXPECT_EQ(wsp_hdr_int_value(&b), 0x14u);
  EXPECT_EQ(wsp_hdr_param_find(&b, 0x81), WSP_PARAM_FOUND);
  EXPECT_EQ(wsp_hdr_param_int(&b), 106u);
  EXPECT_EQ(wsp_hdr_param_find(&b, 0x80), 0);
  // With next 1 the search goes on behind the leading value, so it can no longer answer that value
  // and finds no header with the code.
  EXPECT_EQ(wsp_hdr_find(&b, 0x91, 1), WSP_FIND_NONE);  // no second one

  struct Case {
    std::uint8_t code;
    int kind;
    std::uint32_t integer;
    const char* text;
  };
  const Case cases[] = {
      {0x92, WSP_FIND_INTEGER, wsp_fixture::kDate, nullptr},
      {0x8D, WSP_FIND_INTEGER, 5, nullptr},
      {0x9C, WSP_FIND_TEXT, 0, "http://x/y"},
      {0xAD, WSP_FIND_TEXT, 0, "realm"},
      {0x85, WSP_FIND_INTEGER, 30, nullptr},
      {0x94, WSP_FIND_NONE, 0, nullptr},
  };
  // Each search starts at the front, so the order of the cases does not matter. The integer rows
  // also expect no text, which str shows as <null> on both sides.
  for (const auto& c : cases) {
    ASSERT_EQ(wsp_hdr_find(&b, c.code, 0), c.kind) << std::hex << int(c.code);
    if (c.kind == WSP_FIND_NONE) continue;
    EXPECT_EQ(wsp_hdr_value_kind(&b), c.kind);
    if (c.kind == WSP_FIND_INTEGER) { EXPECT_EQ(wsp_hdr_int_value(&b), c.integer); }
    EXPECT_EQ(str(wsp_hdr_text_value(&b)), str(c.text));
  }
  ASSERT_EQ(wsp_hdr_find(&b, 0x88, 0), WSP_FIND_INTEGER);
  EXPECT_EQ(wsp_hdr_max_age(&b), 10);
  ASSERT_EQ(wsp_hdr_find(&b, 0x92, 0), WSP_FIND_INTEGER);
  // The current header is now 0x92, and a max-age is read only from 0x88.
  EXPECT_EQ(wsp_hdr_max_age(&b), -1);

  // A text header by name, without regard to case; its value is an integer.
  ASSERT_EQ(wsp_hdr_find_name(&b, "X-WAP.TOD", 0), WSP_FIND_INTEGER);
  EXPECT_EQ(wsp_hdr_int_value(&b), wsp_fixture::kDate);
  ASSERT_EQ(wsp_hdr_find_name(&b, "x-test", 0), WSP_FIND_TEXT);
  EXPECT_EQ(str(wsp_hdr_text_value(&b)), "abc");
  // A name that is only the beginning of a stored one must not match.
  EXPECT_EQ(wsp_hdr_find_name(&b, "X-Tes", 0), WSP_FIND_NONE);

  // Every header in turn.
  std::vector<int> codes;
  // Code 0 matches any header and next 1 moves on from the last match. Headers with a text name
  // have no code and appear as 0 in the list.
  for (int k = wsp_hdr_find(&b, 0, 0); k != WSP_FIND_NONE; k = wsp_hdr_find(&b, 0, 1))
    codes.push_back(wsp_hdr_current_code(&b));
  EXPECT_EQ(codes, (std::vector<int>{0x91, 0x92, 0x88, 0x8D, 0x9C, 0, 0xAD, 0, 0x85}));
}

TEST(WspHeaderReader, ARequestBlockSearchesForAContentTypeHeader) {
  // Three headers: 80 94, 91 94, and the name X with the text y. With leading set to 1 the first
  // byte is a field code, so the search for 0x91 steps over the first header, and the value 0x94
  // reads as 0x94 & 0x7F = 0x14.
  const std::uint8_t request[] = {0x80, 0x94, 0x91, 0x94, 'X', 0, 'y', 0};
  WspHeaderBlock b;
  wsp_hdr_reader_init(&b, request, sizeof request, 1);
  ASSERT_EQ(wsp_hdr_find(&b, 0x91, 0), WSP_FIND_INTEGER);
  EXPECT_EQ(b.at_leading, 0);
  EXPECT_EQ(wsp_hdr_int_value(&b), 0x14u);
  EXPECT_EQ(wsp_hdr_find(&b, 0x80, 0), WSP_FIND_INTEGER);
  EXPECT_EQ(wsp_hdr_find_name(&b, "x", 0), WSP_FIND_TEXT);
  EXPECT_EQ(str(wsp_hdr_text_value(&b)), "y");
}

TEST(WspHeaderReader, NeverReadsPastACutOrBrokenBlock) {
  const auto bytes = wsp_fixture::reply_headers();
  // Tries each length from the empty block to the whole reply, so the cut falls once at every
  // byte.
  for (std::size_t n = 0; n <= bytes.size(); ++n) {
    // Each cut in a buffer of its own, so that the sanitizer sees any read past it.
    std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    WspHeaderBlock b;
    wsp_hdr_reader_init(&b, cut.data(), static_cast<std::uint32_t>(n), 0);
    int found = 0;
    // The limit of 100 ends the walk even if a find stops advancing; the check below then fails
    // instead of the test hanging.
    for (int k = wsp_hdr_find(&b, 0, 0); k != WSP_FIND_NONE && found < 100; k = wsp_hdr_find(&b, 0, 1)) {
      ++found;
      wsp_hdr_int_value(&b);
      wsp_hdr_text_value(&b);
      wsp_hdr_max_age(&b);
      if (wsp_hdr_param_find(&b, 0x81)) wsp_hdr_param_int(&b);
    }
    // The whole reply holds nine headers, and a cut one cannot hold more.
    EXPECT_LE(found, 9);
    char name[16], value[16];
    // The body is empty because the calls themselves are the test: they must stay inside the cut
    // block and come to an end.
    for (bool ok = wsp_hdr_first_text(&b, name, value, sizeof name, sizeof value); ok;
         ok = wsp_hdr_next_text(&b, name, value, sizeof name, sizeof value)) {
    }
    wsp_hdr_find_name(&b, "X-Test", 0);
  }
  // Lengths that point past the end, and a uintvar length longer than five bytes.
  const std::vector<std::vector<std::uint8_t>> broken = {
      {0x92, 0x1E, 0x01}, {0x92, 0x1F, 0x85}, {0x92, 0x1F, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}, {'x', 'y'}, {0x10, 0x80}};
  // In order: a length of 30 with one byte left, a uintvar whose next byte is missing, five
  // uintvar bytes that all ask for another, a name without terminator, and a first byte that is
  // neither code nor name. Each must fail at the first header, and leading 1 makes the first byte
  // a field.
  for (const auto& v : broken) {
    std::vector<std::uint8_t> copy = v;
    WspHeaderBlock b;
    wsp_hdr_reader_init(&b, copy.data(), static_cast<std::uint32_t>(copy.size()), 1);
    EXPECT_EQ(wsp_hdr_find(&b, 0, 0), WSP_FIND_NONE);
  }
}

TEST(WspHeaderReader, LowLevelValueForms) {
  // Four values in a row: the short integer 81, the long integer 02 01 02, the length 1F 81 00,
  // and the text a. The checks below address them by offset.
  const std::uint8_t v[] = {0x81, 0x02, 0x01, 0x02, 0x1F, 0x81, 0x00, 'a', 0x00};
  const std::uint8_t* end = v + sizeof v;
  EXPECT_EQ(wsp_value_size(v, end), 1u);
  EXPECT_EQ(wsp_value_size(v + 1, end), 3u);
  EXPECT_EQ(wsp_value_size(v + 4, v + 7), 0u);  // a length of 128 does not fit
  std::uint32_t n = 0;
  EXPECT_EQ(wsp_integer_read(v + 1, end, &n), v + 4);
  EXPECT_EQ(n, 0x0102u);
  EXPECT_EQ(wsp_uintvar_read(v + 5, end, &n), v + 7);
  EXPECT_EQ(n, 128u);
  EXPECT_EQ(wsp_text_skip(v + 7, end), end);
  // Leaving out the last byte removes the terminator, so the text is incomplete.
  EXPECT_EQ(wsp_text_skip(v + 7, end - 1), nullptr);
  EXPECT_EQ(wsp_field_skip(v + 2, end), nullptr);  // a byte below 32 is not a field name
  const std::uint8_t pair[] = {'a', 0, 'b', 'c', 0};
  EXPECT_EQ(wsp_pair_length(pair, sizeof pair), 5u);
  EXPECT_EQ(wsp_pair_length(pair, 4), 0u);
  const std::uint8_t q[] = {0x03, 0x94, 0x32, 0x81, 0xEA};  // a Q value right after the media value
  WspHeaderBlock b;
  // The length byte 03 covers 94 32 81, four bytes in all with itself, so the block is passed
  // without its last byte.
  wsp_hdr_reader_init(&b, q, sizeof q - 1, 0);
  ASSERT_EQ(wsp_hdr_find(&b, 0x91, 0), WSP_FIND_INTEGER);
  EXPECT_EQ(wsp_hdr_param_find(&b, 0x80), WSP_PARAM_Q_VALUE);
  EXPECT_EQ(wsp_hdr_param_int(&b), 0x32u);
}

TEST(HttpText, HeaderBlocksAsHttpText) {
  const auto bytes = wsp_fixture::reply_headers();
  WspHeaderBlock b;
  wsp_hdr_reader_init(&b, bytes.data(), static_cast<std::uint32_t>(bytes.size()), 0);
  std::vector<std::pair<std::string, std::string>> got;
  char name[32], value[32];
  bool ok = wsp_hdr_first_text(&b, name, value, sizeof name, sizeof value);
  // The guard bounds the walk; more than nine results would show up as a difference from the
  // wanted list.
  for (int guard = 0; ok && guard < 20; ++guard) {
    got.emplace_back(name, value);
    ok = wsp_hdr_next_text(&b, name, value, sizeof name, sizeof value);
  }
  const std::vector<std::pair<std::string, std::string>> want = {
      {"Content-Type", "application/vnd.wap.wmlc"},
      {"Date", std::to_string(wsp_fixture::kDate)},
      {"Cache-Control", "2"},  // the directive code read as an integer
      {"Content-Length", "5"},
      {"Location", "http://x/y"},
      {"x-wap.tod", std::to_string(wsp_fixture::kDate)},
      {"WWW-Authenticate", "realm"},
      {"X-Test", "abc"},
      {"Age", "30"},
  };
  EXPECT_EQ(got, want);

  // Texts are cut to their buffers.
  char small_name[5], small_value[4];
  // The last byte of a buffer is kept for the terminator: five bytes hold Cont and four hold app.
  ASSERT_TRUE(wsp_hdr_first_text(&b, small_name, small_value, sizeof small_name, sizeof small_value));
  EXPECT_STREQ(small_name, "Cont");
  EXPECT_STREQ(small_value, "app");
}

TEST(HttpText, NamesStatusesAndPhrases) {
  EXPECT_EQ(HttpHeaderNames.back().code, HTTP_HEADER_END);
  int encoded = 0;
  for (std::size_t i = 0; i < HTTP_HEADER_NAME_ROWS; ++i) {
    // The rows lie in code order without gaps, so row i has code 0x80 + i.
    EXPECT_EQ(HttpHeaderNames[i].code, 0x80 + i);
    encoded += HttpHeaderNames[i].encode;
    EXPECT_EQ(http_header_code(HttpHeaderNames[i].name), HttpHeaderNames[i].code);
  }
  EXPECT_EQ(encoded, 16);
  EXPECT_EQ(str(http_header_name(0x9C)), "Location");
  EXPECT_EQ(http_header_name(0xAF), nullptr);
  // Unlike wsp_hdr_find_name, this lookup tells upper from lower case.
  EXPECT_EQ(http_header_code("location"), HTTP_HEADER_END);  // exact comparison
  EXPECT_EQ(http_header_encoded(0x92), 1);
  EXPECT_EQ(http_header_encoded(0x85), 0);

  // Every WSP code follows the rule of its class.
  for (std::size_t i = 0; i < HTTP_STATUS_ROWS; ++i) {
    const HttpStatus& s = HttpStatusTable[i];
    const int n = s.http % 100, cls = s.http / 100;
    const bool none = s.http == 306 || s.http == 307 || s.http == 416 || s.http == 417;
    // The class picks the base and the last two digits are added: 404 gives 0x40 + 4 = 0x44, and
    // 503 gives 0x60 + 3 = 0x63. The four statuses above have no WSP code and hold -1.
    EXPECT_EQ(s.wsp, none ? -1 : (cls == 5 ? 0x60 : cls * 0x10) + n) << s.http;
    if (!none) {
      EXPECT_EQ(http_status_code(static_cast<std::uint8_t>(s.wsp)), s.http);
      EXPECT_STREQ(http_reason_phrase(static_cast<std::uint8_t>(s.wsp)), s.reason);
    }
  }
  EXPECT_EQ(http_status_code(0x44), 404);
  EXPECT_STREQ(http_reason_phrase(0x44), "Not Found");
  EXPECT_EQ(http_status_code(0x70), -1);
  EXPECT_STREQ(http_reason_phrase(0x70), "Unknown Response");
  // As a byte, -1 is 0xFF, so this also shows that the rows without a WSP code are not found by
  // it.
  EXPECT_EQ(http_status_code(0xFF), -1);
}

TEST(HttpText, AddTextWritesWellKnownOrApplicationHeaders) {
  WspHdrBlock w;
  ASSERT_EQ(wsp_hdr_block_new(&w, 1), WSP_HDR_OK);
  EXPECT_TRUE(wsp_hdr_add_text(&w, "X-Test", "v"));
  EXPECT_TRUE(wsp_hdr_add_text(&w, "Date", "784111777"));
  EXPECT_TRUE(wsp_hdr_add_text(&w, "Age", "30"));
  EXPECT_TRUE(wsp_hdr_add_text(&w, "Location", "http://h/"));
  // The value is not a number, so the header is refused.
  EXPECT_FALSE(wsp_hdr_add_text(&w, "Content-Length", "many"));
  WspHeaderBlock b;
  // Reads the writer's own buffer, so the writer's block may be freed only after the last read.
  // Leading is 1 because the block starts with a header, not a bare content type.
  wsp_hdr_reader_init(&b, w.buffer, w.used, 1);
  ASSERT_EQ(wsp_hdr_find_name(&b, "X-Test", 0), WSP_FIND_TEXT);
  EXPECT_EQ(str(wsp_hdr_text_value(&b)), "v");
  ASSERT_EQ(wsp_hdr_find(&b, 0x92, 0), WSP_FIND_INTEGER);
  EXPECT_EQ(wsp_hdr_int_value(&b), 784111777u);
  EXPECT_EQ(wsp_hdr_find(&b, 0x85, 0), WSP_FIND_NONE);  // Age is not encoded...
  ASSERT_EQ(wsp_hdr_find_name(&b, "Age", 0), WSP_FIND_TEXT);  // ...but sent by name
  EXPECT_EQ(str(wsp_hdr_text_value(&b)), "30");
  ASSERT_EQ(wsp_hdr_find(&b, 0x9C, 0), WSP_FIND_TEXT);
  EXPECT_EQ(str(wsp_hdr_text_value(&b)), "http://h/");
  wsp_hdr_block_free(&w, true, false);
}

TEST(LoaderClock, ShiftsAndOffset) {
  // The clock is read on both sides of the call, so the check holds even if a second passes in
  // between. The expected shift is 7200 seconds, two hours.
  const std::int64_t before = std::time(nullptr);
  const std::int64_t now = loader_now();
  const std::int64_t after = std::time(nullptr);
  EXPECT_GE(now, before + 7200);
  EXPECT_LE(now, after + 7200);
  EXPECT_EQ(time_to_phone(0), 1770359296);
  EXPECT_EQ(time_from_phone(time_to_phone(12345)), 12345);
  EXPECT_EQ(time_offset_get(), 0);
  time_offset_set(-42);
  EXPECT_EQ(time_offset_get(), -42);
  // The offset outlives the test, so it is put back to 0 for whatever runs later in the process.
  time_offset_set(0);
}

int g_freed = 0;
// The list calls this for items it drops, so the ints made with new in the test are released here
// and counted.
void count_free(void* item) {
  ++g_freed;
  delete static_cast<int*>(item);
}
bool match_int(const void* item, const void* key) { return *static_cast<const int*>(item) == *static_cast<const int*>(key); }

TEST(CallbackList, AddFindRemoveAndWalk) {
  CallbackList list;
  callback_list_init(&list, count_free, nullptr, match_int, 0);
  g_freed = 0;
  // The items get the numbers 0 to 3 in this order, so the two 1s can be told apart as 0 and 2.
  for (int v : {1, 2, 1, 3}) ASSERT_NE(callback_list_add(&list, new int(v)), nullptr);
  EXPECT_EQ(list.count, 4);
  const int one = 1, two = 2, nine = 9;
  CallbackNode* first = callback_list_find(&list, &one);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->seq, 0);
  CallbackNode* second = callback_list_find_next(&list, &one);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->seq, 2);
  EXPECT_EQ(callback_list_find_next(&list, &one), nullptr);
  EXPECT_EQ(callback_list_find(&list, &nine), nullptr);

  // Removing the node under the cursor keeps a walk going with the one after it.
  callback_list_rewind(&list);
  ASSERT_EQ(callback_list_next(&list)->seq, 0);
  ASSERT_EQ(callback_list_next(&list)->seq, 1);
  // The cursor stands on number 1, which holds the 2 being removed; the next step must still reach
  // number 2.
  EXPECT_TRUE(callback_list_remove(&list, &two));
  EXPECT_EQ(g_freed, 1);
  ASSERT_EQ(callback_list_next(&list)->seq, 2);
  // Removes the last node ahead of the cursor, so the walk ends at the next step.
  EXPECT_TRUE(callback_list_remove_seq(&list, 3));
  EXPECT_FALSE(callback_list_remove_seq(&list, 3));
  EXPECT_EQ(callback_list_next(&list), nullptr);
  EXPECT_EQ(list.count, 2);
  EXPECT_EQ(callback_list_add(&list, new int(5))->seq, 4);  // numbers only grow
  callback_list_clear(&list);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.head, nullptr);
  // Two items were freed by the removals and three by the clear, which accounts for the five that
  // were added.
  EXPECT_EQ(g_freed, 5);
}

}  // namespace
