#include "platform/objects/dlist.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct Item {
  DlistNode node;
  std::uint8_t tag;
  std::uint8_t pad;
  std::uint16_t half;
  std::uint32_t word;
};

std::vector<Item*> forward(const Dlist& l) {
  std::vector<Item*> out;
  for (DlistNode* n = l.first; n; n = n->next) out.push_back(reinterpret_cast<Item*>(n));
  return out;
}
// Both directions and both ends agree.
void expect_consistent(const Dlist& l) {
  std::vector<DlistNode*> back;
  for (DlistNode* n = l.last; n; n = n->prev) back.insert(back.begin(), n);
  std::vector<DlistNode*> fwd;
  for (DlistNode* n = l.first; n; n = n->next) fwd.push_back(n);
  EXPECT_EQ(fwd, back);
  EXPECT_EQ(l.first == nullptr, l.last == nullptr);
}

TEST(DlistTest, LinkingKeepsBothEndsAndDirections) {
  Dlist l{};
  Item a{}, b{}, c{}, d{};
  EXPECT_EQ(dlist_insert_after(&l, &a.node, &b.node), 0);  // empty list
  EXPECT_EQ(dlist_push_back(&l, &b.node), 1);
  EXPECT_EQ(dlist_push_front(&l, &a.node), 1);
  EXPECT_EQ(dlist_insert_after(&l, &b.node, &d.node), 1);  // after the last: becomes last
  EXPECT_EQ(l.last, &d.node);
  EXPECT_EQ(dlist_insert_after(&l, &b.node, &c.node), 1);
  EXPECT_EQ(forward(l), (std::vector<Item*>{&a, &b, &c, &d}));
  expect_consistent(l);

  Item stranger{};
  EXPECT_EQ(dlist_insert_after(&l, &stranger.node, &c.node), 0);
  for (Item* gone : {&a, &d, &b}) {
    EXPECT_EQ(dlist_remove(&l, &gone->node), 1);
    expect_consistent(l);
  }
  EXPECT_EQ(forward(l), (std::vector<Item*>{&c}));
  EXPECT_EQ(dlist_remove(&l, &c.node), 1);
  EXPECT_EQ(l.first, nullptr);
  EXPECT_EQ(l.last, nullptr);
  EXPECT_EQ(dlist_push_front(nullptr, &a.node), 0);
  EXPECT_EQ(dlist_push_back(&l, nullptr), 0);
}

TEST(DlistTest, RemovingANodeOfAnotherListChangesNothing) {
  Dlist l1{}, l2{};
  Item a{}, b{};
  dlist_push_back(&l1, &a.node);
  dlist_push_back(&l2, &b.node);
  EXPECT_EQ(dlist_remove(&l1, &b.node), 0);
  EXPECT_EQ(forward(l1), (std::vector<Item*>{&a}));
  EXPECT_EQ(forward(l2), (std::vector<Item*>{&b}));
  expect_consistent(l2);
}

TEST(DlistTest, FindComparesByWidth) {
  Dlist l{};
  Item a{}, b{}, c{};
  a.tag = 7;
  b.half = 0x107;
  b.tag = 1;
  c.word = 0x00010007;
  c.tag = 7;
  for (Item* i : {&a, &b, &c}) dlist_push_back(&l, &i->node);
  constexpr std::size_t kTag = offsetof(Item, tag) - sizeof(DlistNode);
  constexpr std::size_t kHalf = offsetof(Item, half) - sizeof(DlistNode);
  constexpr std::size_t kWord = offsetof(Item, word) - sizeof(DlistNode);
  struct Case {
    std::size_t offset;
    std::uint8_t width;
    std::uint32_t key;
    Item* want;
  } cases[] = {
      {kTag, 1, 7, &a},      {kTag, 0, 7, &a},     {kTag, 1, 0x107, nullptr},
      {kHalf, 2, 0x107, &b}, {kHalf, 2, 7, nullptr}, {kWord, 4, 0x10007, &c},
      {kWord, 3, 0x10007, &c}, {kWord, 4, 7, nullptr},
  };
  for (const Case& k : cases) {
    DlistNode* out = &a.node;
    EXPECT_EQ(dlist_find(&l, k.offset, k.width, k.key, &out), k.want ? 1 : 0);
    EXPECT_EQ(out, k.want ? &k.want->node : nullptr);
  }
  Dlist empty{};
  DlistNode* untouched = &a.node;
  EXPECT_EQ(dlist_find(&empty, kTag, 1, 7, &untouched), 0);
  EXPECT_EQ(untouched, &a.node);
}

TEST(DlistTest, FindNextWalksTheMatchesAndClearsTheCursorAtTheEnd) {
  Dlist l{};
  Item a{}, b{}, c{};
  a.tag = 7;
  c.tag = 7;
  for (Item* i : {&a, &b, &c}) dlist_push_back(&l, &i->node);
  constexpr std::size_t kTag = offsetof(Item, tag) - sizeof(DlistNode);
  DlistNode* cursor = nullptr;
  EXPECT_EQ(dlist_find_next(&l, kTag, 1, 7, &cursor), 1);
  EXPECT_EQ(cursor, &a.node);
  EXPECT_EQ(dlist_find_next(&l, kTag, 1, 7, &cursor), 1);
  EXPECT_EQ(cursor, &c.node);
  EXPECT_EQ(dlist_find_next(&l, kTag, 1, 7, &cursor), 0);
  EXPECT_EQ(cursor, nullptr);
}

}  // namespace
