/*
 * Runs the ring beside a deque that follows the same rules and compares the two after each
 * operation, then checks where a non-ASCII character ends the copy. Strings handed out by the ring
 * go through take, which frees them.
 */
#include "browser/loader/url_ring.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/kernel/os_mem.h"

namespace {

std::vector<Ucs2Char> wide(const std::string& s) {
  std::vector<Ucs2Char> w(s.begin(), s.end());
  w.push_back(0);
  return w;
}
std::string take(Ucs2Char* t) {
  std::string s;
  if (!t) return "<null>";
  for (const Ucs2Char* p = t; *p; ++p) s.push_back(static_cast<char>(*p));
  os_mem_free(t);
  return s;
}

// Against a plain model: a history that keeps the last twelve distinct-in-a-row pushes.
TEST(UrlRing, MatchesAModel) {
  UrlRing ring;
  std::deque<std::string> model;
  // The second b must not be stored. After the pop of c, the eleven pushes d to n join a and b, 13
  // in all, so a is overwritten and the index wraps.
  const char* ops[] = {"a", "b", "b", "c", "<pop>", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n",
                       "<pop>", "<pop>", "o", "o", "<pop>"};
  for (const char* op : ops) {
    SCOPED_TRACE(op);
    if (std::string(op) == "<pop>") {
      const std::string want = model.empty() ? "<null>" : model.back();
      if (!model.empty()) model.pop_back();
      EXPECT_EQ(take(url_ring_pop(&ring)), want);
    } else {
      if (model.empty() || model.back() != op) {
        model.push_back(op);
        if (model.size() > URL_RING_SLOTS) model.pop_front();
      }
      url_ring_push(&ring, wide(op).data());
    }
    EXPECT_EQ(take(url_ring_newest(&ring)), model.empty() ? "<null>" : model.back());
    EXPECT_EQ(take(url_ring_previous(&ring)), model.size() < 2 ? "<null>" : model[model.size() - 2]);
  }
  url_ring_clear(&ring);
  EXPECT_EQ(url_ring_pop(&ring), nullptr);
}

TEST(UrlRing, CopiesAsciiOnly) {
  UrlRing ring;
  std::vector<Ucs2Char> url = wide("http://h/x");
  // Inserted ahead of the terminator; the y shows that the copy stops at 0xE9 instead of skipping
  // it.
  url.insert(url.end() - 1, {0xE9, 'y'});
  url_ring_push(&ring, url.data());
  EXPECT_EQ(take(url_ring_newest(&ring)), "http://h/x");
  url_ring_clear(&ring);
}

}  // namespace
