#include "objui/input/lp_client.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objui/input/abstr_im.h"
#include "objui/panels/objui_test_support.h"

namespace {

struct Posted {
  ObjWord code, b, c;
};
std::vector<Posted>& posted() {
  static std::vector<Posted> p;
  return p;
}
ObjWord owner_post(Object*, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  posted().push_back({a, b, c});
  return 0;
}
constexpr MessageMapEntry kOwnerMap[] = {{IM_POST_EVENT, owner_post}, {0, nullptr}};
const ClassDescriptor kOwner = {&kOwner, &Object_Class, kOwnerMap, 1, sizeof(Object), "TestOwner"};

struct InlineText {
  std::uint8_t tag[2];
  Ucs2Char text[8];
};
constexpr InlineText kText{{4, 255}, {u'a', u'b', u'c', u'd', u'e', 0}};

class LPClientTest : public objui_test::ObjUiTest {
 protected:
  void SetUp() override {
    ObjUiTest::SetUp();
    posted().clear();
    client_ = Object_New(&LPClient_Class, nullptr, obj_word(&owner_), 0);
  }
  void TearDown() override {
    Object_Delete(client_);  // frees the items the list still holds
    ObjUiTest::TearDown();
  }
  std::vector<std::u16string> item_texts() {
    std::vector<std::u16string> out;
    for (const Posted& p : posted())
      if (p.code == LPC_EV_ITEM_MESSAGE)
        out.emplace_back(word_ptr<const char16_t>(word_ptr<const ListItemMessage>(p.c)->b));
    return out;
  }
  void give_back_messages() {
    for (const Posted& p : posted()) {
      if (p.code == LPC_EV_ITEM_MESSAGE) Object_Send(client_, LPC_LIST_REQUEST, LISTPANEL_ITEM_MESSAGE, p.c, 69);
      if (p.code == LPC_EV_SET_ITEMS) Object_Send(client_, LPC_LIST_REQUEST, LISTPANEL_SET_ITEMS, p.b, 69);
    }
    posted().clear();
  }
  Object owner_{&kOwner};
  Object* client_ = nullptr;
};

TEST_F(LPClientTest, OffersTheTextsCharactersLessTheExcludedOnes) {
  const char16_t excluded[] = u"bd";
  Object_Send(client_, LPC_SET_TEXT, 2, obj_word(kText.tag), obj_word(excluded));
  ASSERT_EQ(posted().size(), 2u);
  EXPECT_EQ(posted()[0].code, LPC_EV_PROPERTY);
  EXPECT_EQ(posted()[0].c, 2u);  // three characters: the last index
  EXPECT_EQ(posted()[1].code, LPC_EV_PROPERTY_2);
  posted().clear();
  Object_Send(client_, LPC_LIST_REQUEST, 0, 3, 70);
  ASSERT_EQ(posted().size(), 1u);
  const auto* rec = word_ptr<const ListItemsRecord>(posted()[0].b);
  EXPECT_EQ(rec->count, 3);
  EXPECT_EQ(rec->records[2], &kLPClientDefaultItem);
  give_back_messages();
  Object_Send(client_, LPC_LIST_REQUEST, 1, 5, 71);  // past the end: only what there is
  EXPECT_EQ(item_texts(), (std::vector<std::u16string>{u"c", u"e"}));
  give_back_messages();
  Object_Send(client_, LPC_LIST_REQUEST, 1, 0, 68);  // the list lets item 1 go
}

TEST_F(LPClientTest, AnOverrideServesTheNextRequestOnlyAndControl0HidesAndForgets) {
  Object_Send(client_, LPC_SET_TEXT, 2, obj_word(kText.tag), 0);
  const char16_t chars[] = u"xy";
  Object_Send(client_, LPC_CONTROL, 2, obj_word(chars), 0);
  posted().clear();
  Object_Send(client_, LPC_LIST_REQUEST, 0, 2, 71);
  EXPECT_EQ(item_texts(), (std::vector<std::u16string>{u"x", u"y"}));
  give_back_messages();
  Object_Send(client_, LPC_LIST_REQUEST, 0, 2, 71);
  EXPECT_EQ(item_texts(), (std::vector<std::u16string>{u"a", u"b"}));
  give_back_messages();
  Object_Send(client_, LPC_CONTROL, 0, 0, 0);
  ASSERT_EQ(posted().size(), 1u);
  EXPECT_EQ(posted()[0].c, static_cast<ObjWord>(-1));
  posted().clear();
  Object_Send(client_, LPC_LIST_REQUEST, 0, 2, 71);
  EXPECT_TRUE(posted().empty());
}

TEST_F(LPClientTest, SavedTextComesBack) {
  Object_Send(client_, LPC_SET_TEXT, 2, obj_word(kText.tag), 0);
  Object_Send(client_, LPC_SET_TEXT, 0, 0, 0);
  Object_Send(client_, LPC_CONTROL, 0, 0, 0);
  posted().clear();
  Object_Send(client_, LPC_SET_TEXT, 1, 0, 0);
  ASSERT_FALSE(posted().empty());
  EXPECT_EQ(posted()[0].c, 4u);
}

}  // namespace
