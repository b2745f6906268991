/*
 * Drives a list panel through its messages and checks its fields, the items its slots hold and the
 * events its parent receives. make() builds the list under a hand-made owner whose handler appends
 * what it gets to g_events. For a virtual list without an item template, serve() then plays the
 * owner and answers the requests recorded there. The log keeps growing until a test clears it, so
 * it must be cleared before a step whose events are to be judged or answered alone. The
 * variable-height test uses an item class of its own, which logs its paints in g_drawn.
 */
#include "objui/panels/list_panel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "objui/layouts/layouts.h"
#include "objui/panels/objui_test_support.h"
#include "objui/widgets/label_widget.h"

namespace {

// A copy of an event's code and first two arguments, taken because the handler only gets a pointer
// to the event. Equality covers all three fields, so expected streams can be compared as whole
// vectors.
struct Event {
  std::uint16_t code;
  ObjWord a, b;
  bool operator==(const Event& o) const { return code == o.code && a == o.a && b == o.b; }
};
// Lets a failed comparison print events readably, for example 70(98,2).
std::ostream& operator<<(std::ostream& os, const Event& e) { return os << e.code << "(" << e.a << "," << e.b << ")"; }

// Global because the handler is a plain function with no access to the fixture. It outlives a
// test, so SetUp empties it.
std::vector<Event> g_events;
// The first message word points to the event.
ObjWord owner_event(Object*, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  const auto* e = word_ptr<const ObjUiInputEvent>(a);
  g_events.push_back({e->code, e->a1, e->a2});
  return 1;
}
// The zero entry ends the map and is not part of the count of 1 given in Owner.
constexpr MessageMapEntry kOwnerMap[] = {{PANEL_INPUT_EVENT, owner_event}, {0, nullptr}};
const ClassDescriptor Owner = {&Owner, &Object_Class, kOwnerMap, 1, sizeof(CoreWidget), "Owner"};

// Four rows: the grid set of one column.
const LayoutDescriptor kFourRows = {&ListLayout_Class, 106};
// No item records: the lists built on it get their items later, from serve() or from an item
// template.
const PanelDescription kEmpty = {nullptr, nullptr, &kFourRows};

const std::u16string kItemText = u"item";
// The first word is the length of the list in words, itself included: 3 for the count, the
// property id and its value.
const PropWord kItemProps[] = {3, prop_wide(PROP_TEXT), obj_word(kItemText.c_str())};
// Every served item is built from this one record, so the widgets all look alike. Tests therefore
// tell items apart by the slot's item number, not by the widget.
const ScreenRecord kItem = {1, &LabelWidget_Class.base, 0, kItemProps, nullptr, 0};

// Keeps the order of the events and drops the codes not asked for, so a test does not depend on
// unrelated events in the stream.
std::vector<std::uint16_t> codes(const std::vector<Event>& events, std::set<std::uint16_t> keep) {
  std::vector<std::uint16_t> out;
  for (const Event& e : events)
    if (keep.count(e.code)) out.push_back(e.code);
  return out;
}
// As codes(), but with the arguments, for tests where the item numbers matter.
std::vector<Event> only(const std::vector<Event>& events, std::set<std::uint16_t> keep) {
  std::vector<Event> out;
  for (const Event& e : events)
    if (keep.count(e.code)) out.push_back(e);
  return out;
}

class ListPanelTest : public objui_test::ObjUiTest {
 protected:
  void SetUp() override {
    ObjUiTest::SetUp();
    g_events.clear();
  }
  void TearDown() override {
    // A test that deletes its list itself must set list_ to null, or the list would be deleted a
    // second time here.
    if (list_) Object_Delete(list_);
    ObjUiTest::TearDown();
  }
  // A list panel from these properties, reporting to owner_.
  void make(std::vector<PropWord> props, const PanelDescription* description = &kEmpty) {
    // Puts the length word in front, counting itself: the four words of a focus, its value, a mode
    // and a highlight get a 5.
    props.insert(props.begin(), static_cast<PropWord>(props.size() + 1));
    // The record points into this array, so the words must live in the fixture; the parameter is
    // gone when make() returns. The copy comes first because the next line takes its address.
    props_ = props;
    record_ = {1, &ListPanel_Class.base, 0, props_.data(), description, 0};
    PanelContext context{nullptr, &owner_, {}};
    list_ = Object_New(&ListPanel_Class.base, nullptr, obj_word(&record_), obj_word(&context));
    // A failed assertion here leaves only make(), not the test that called it.
    ASSERT_NE(list_, nullptr);
  }
  ListPanel* lp() { return obj_cast<ListPanel>(list_); }
  // Answers every request for items (event 70) since `from` with LISTPANEL_SET_ITEMS.
  void serve(std::size_t from = 0) {
    // Sending can append new events to g_events and move its storage. Hence the loop goes by
    // index, reads the size again on each turn, and copies the two arguments out before the send.
    for (std::size_t i = from; i < g_events.size(); ++i) {
      if (g_events[i].code != LIST_ITEMS_WANTED) continue;
      const auto first = static_cast<std::int32_t>(g_events[i].a);
      const auto n = static_cast<std::uint16_t>(g_events[i].b);
      // The array and the record below live for one turn of the loop, so the panel has to be
      // finished with both when the send returns.
      std::vector<const ScreenRecord*> records(n, &kItem);
      ListItemsRecord r{first, n, records.data()};
      Object_Send1(list_, LISTPANEL_SET_ITEMS, obj_word(&r));
    }
  }
  // The items that widgets hold, by slot.
  std::set<std::int32_t> held() {
    // A set, because the ring may start at any slot and only membership matters here. An item held
    // in two slots would count once.
    std::set<std::int32_t> out;
    for (int s = 0; s < lp()->p.count; ++s)
      if (lp()->p.children[s] != list_panel_placeholder()) out.insert(static_cast<std::int32_t>(lp()->slots[s].item));
    return out;
  }
  std::vector<PropWord> props_;
  ScreenRecord record_{};
  // Widget-sized: the panel marks its container dirty as it would a window.
  CoreWidget owner_widget_{{&Owner}, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Object& owner_ = owner_widget_.head;
  Object* list_ = nullptr;
};

// The value follows as a word of its own, whereas prop_packed puts id and value into one word.
PropWord wide(std::uint16_t id) { return prop_wide(id); }

// Both cases start on the last item and step once past it. Mode 0 keeps the focus at 2 and only
// reports the crossing; mode 1 reports the crossing first and then the change of focus to item 0.
TEST_F(ListPanelTest, AStaticListStopsAtItsEndInMode0AndWrapsInMode1) {
  const std::u16string texts[3] = {u"a", u"b", u"c"};
  PropWord p[3][3];
  ScreenRecord items[3];
  for (int i = 0; i < 3; ++i) {
    p[i][0] = 3, p[i][1] = prop_wide(PROP_TEXT), p[i][2] = obj_word(texts[i].c_str());
    // The static array carries no count: the flag on the third record marks its end.
    items[i] = {static_cast<std::uint16_t>(i + 1), &LabelWidget_Class.base, i == 2 ? SCREEN_RECORD_LAST : 0u, p[i], nullptr, 0};
  }
  const PanelDescription three = {items, nullptr, &kFourRows};
  struct Case {
    std::uint16_t mode;
    std::int32_t focus_after;
    std::vector<std::uint16_t> events;
  } cases[] = {{0, 2, {LIST_CROSSED_END}}, {1, 0, {LIST_CROSSED_END, LIST_FOCUS_CHANGED}}};
  for (const Case& c : cases) {
    make({wide(PROP_LIST_FOCUS), 2, prop_packed(PROP_LIST_MODE, c.mode), prop_packed(PROP_LIST_HIGHLIGHT, 1)}, &three);
    // Taken from the three records, since no last item was set. Only three rows are visible
    // although the layout has four.
    EXPECT_EQ(lp()->last, 2);
    EXPECT_EQ(lp()->visible, 3);
    // Drops what was sent during construction, so the comparison sees the move alone.
    g_events.clear();
    Object_Send1(list_, LISTPANEL_MOVE_FOCUS, 1);
    EXPECT_EQ(lp()->focus, c.focus_after) << "mode " << c.mode;
    EXPECT_EQ(codes(g_events, {LIST_CROSSED_END, LIST_FOCUS_CHANGED, LIST_ITEMS_WANTED, LIST_ITEM_RELEASED}), c.events)
        << "mode " << c.mode;
    // The highlight follows the focus.
    EXPECT_EQ(widget_property(lp()->p.children[c.focus_after], PROP_FILL), 0x10100u) << "mode " << c.mode;
    // After a wrap the old item must have lost its fill; in mode 0 item 2 is still the focus and
    // keeps it.
    if (c.focus_after != 2) {
      EXPECT_EQ(widget_property(lp()->p.children[2], PROP_FILL), 0u);
    }
    Object_Delete(list_);
    list_ = nullptr;
  }
}

TEST_F(ListPanelTest, AVirtualListOf100ItemsLoadsItsWindowAndMovesItAsTheFocusMoves) {
  make({prop_packed(PROP_LIST_VIRTUAL, 1), prop_packed(PROP_LIST_MARGIN, 2), wide(PROP_LIST_LAST), 99});
  EXPECT_EQ(lp()->rows, 4);
  EXPECT_TRUE(g_events.empty()) << "nothing is asked for before the focus is placed";
  Object_Send0(list_, LISTPANEL_FOCUS_FIRST);
  // The window is four rows plus a margin of 2 on each side, eight items from -2 to 5. Items -2
  // and -1 wrap to 98 and 99, and a request never runs across the end, so there are two.
  EXPECT_EQ(only(g_events, {LIST_ITEMS_WANTED, LIST_ITEM_RELEASED}),
            (std::vector<Event>{{LIST_ITEMS_WANTED, 98, 2}, {LIST_ITEMS_WANTED, 0, 6}}));
  serve();
  EXPECT_EQ(held(), (std::set<std::int32_t>{98, 99, 0, 1, 2, 3, 4, 5}));

  // Down to row 3 stays in the window; one more makes item 1 the top.
  for (int i = 0; i < 3; ++i) Object_Send1(list_, LISTPANEL_MOVE_FOCUS, 1);
  EXPECT_EQ(lp()->focus, 3);
  EXPECT_EQ(lp()->top, 0);
  g_events.clear();
  Object_Send1(list_, LISTPANEL_MOVE_FOCUS, 1);
  EXPECT_EQ(lp()->top, 1);
  // Focus 4 lies below row 3, so the top becomes 1 and the window 99 to 6. Item 98 leaves before
  // item 6 is asked for, and the focus event carries the old and the new item.
  EXPECT_EQ(only(g_events, {LIST_ITEMS_WANTED, LIST_ITEM_RELEASED, LIST_FOCUS_CHANGED}),
            (std::vector<Event>{{LIST_ITEM_RELEASED, 98, 0}, {LIST_ITEMS_WANTED, 6, 1}, {LIST_FOCUS_CHANGED, 3, 4}}));
  serve();
  EXPECT_EQ(held(), (std::set<std::int32_t>{99, 0, 1, 2, 3, 4, 5, 6}));

  // Up to item 1 (the top), then to item 0: the window moves back.
  for (int i = 0; i < 3; ++i) Object_Send1(list_, LISTPANEL_MOVE_FOCUS, static_cast<ObjWord>(-1));
  EXPECT_EQ(lp()->focus, 1);
  g_events.clear();
  Object_Send1(list_, LISTPANEL_MOVE_FOCUS, static_cast<ObjWord>(-1));
  // Focus 0 is above top 1, so the top returns to 0: item 6 leaves at one end and 98 comes back at
  // the other.
  EXPECT_EQ(only(g_events, {LIST_ITEMS_WANTED, LIST_ITEM_RELEASED}),
            (std::vector<Event>{{LIST_ITEM_RELEASED, 6, 0}, {LIST_ITEMS_WANTED, 98, 1}}));
  serve();
  EXPECT_EQ(held(), (std::set<std::int32_t>{98, 99, 0, 1, 2, 3, 4, 5}));

  // The owner's values come back with the release.
  Object_Send2(list_, LISTPANEL_SET_ITEM_VALUE, 5, 0x55);
  EXPECT_EQ(Object_Send1(list_, LISTPANEL_GET_ITEM_VALUE, 5), 0x55u);
  g_events.clear();
  Object_Send1(list_, LISTPANEL_REMOVE_ITEM, 5);
  // The second argument of the release is the value set above, so the owner can get back what it
  // attached to the item.
  EXPECT_EQ(only(g_events, {LIST_ITEM_RELEASED}), (std::vector<Event>{{LIST_ITEM_RELEASED, 5, 0x55}}));
  // Releasing an item whose slot is empty sends nothing.
  g_events.clear();
  Object_Send1(list_, LISTPANEL_REMOVE_ITEM, 5);
  // Item 5 is inside the window but its slot is now empty; item 50 is outside the window
  // altogether.
  Object_Send1(list_, LISTPANEL_REMOVE_ITEM, 50);
  EXPECT_TRUE(g_events.empty());
}

TEST_F(ListPanelTest, AResetBeyondTheLastItemIsRefusedAndAnEmptyListGrowsOnRequest) {
  make({prop_packed(PROP_LIST_VIRTUAL, 1), prop_packed(PROP_LIST_MARGIN, 2)});
  EXPECT_EQ(lp()->last, -1);
  ByteRect area{0, 0, 96, 40};
  Object_Send(list_, WIDGET_DRAW, obj_word(&area), 0, 0);
  EXPECT_TRUE(held().empty());
  // The first word is the new last item and the second an item in the new list; 4 lies past 3, so
  // the call returns 0.
  EXPECT_EQ(Object_Send2(list_, LISTPANEL_RESET, 3, 4), 0u);
  Object_Send2(list_, WIDGET_SET_PROPERTY, PROP_LIST_LAST, 9);
  // Setting the last item is enough to make the list ask. With ten items the window from -2 to 5
  // wraps to 8, 9 and 0 to 5.
  EXPECT_EQ(only(g_events, {LIST_ITEMS_WANTED}), (std::vector<Event>{{LIST_ITEMS_WANTED, 8, 2}, {LIST_ITEMS_WANTED, 0, 6}}));
  serve();
  EXPECT_EQ(held().size(), 8u);
  g_events.clear();
  EXPECT_EQ(Object_Send2(list_, LISTPANEL_RESET, 2, 1), 1u);
  // Every loaded item released, then the three items of the new list asked for.
  EXPECT_EQ(codes(g_events, {LIST_ITEM_RELEASED}).size(), 8u);
  // Three items are fewer than the eight slots, so each is asked for once instead of wrapping
  // round to fill the window.
  EXPECT_EQ(only(g_events, {LIST_ITEMS_WANTED}), (std::vector<Event>{{LIST_ITEMS_WANTED, 0, 3}}));
  serve();
  EXPECT_EQ(held(), (std::set<std::int32_t>{0, 1, 2}));
}

TEST_F(ListPanelTest, AMoveOf300On1000ItemsReleasesTheWholeWindowAndAsksForTheNewOne) {
  make({prop_packed(PROP_LIST_VIRTUAL, 1), prop_packed(PROP_LIST_MARGIN, 2), wide(PROP_LIST_LAST), 999});
  Object_Send0(list_, LISTPANEL_FOCUS_FIRST);
  serve();
  g_events.clear();
  Object_Send1(list_, LISTPANEL_MOVE_FOCUS, 300);
  EXPECT_EQ(lp()->focus, 300);
  // The focus becomes the lowest of the four rows: 300 - 4 + 1 = 297. The top thus moves by more
  // than LIST_MAX_OVERLAP_MOVE, and the new window, 295 to 302, needs one request because it does
  // not wrap.
  EXPECT_EQ(lp()->top, 297);
  EXPECT_EQ(codes(g_events, {LIST_ITEM_RELEASED}).size(), 8u);
  EXPECT_EQ(only(g_events, {LIST_ITEMS_WANTED}), (std::vector<Event>{{LIST_ITEMS_WANTED, 295, 8}}));
  serve();
  EXPECT_EQ(held(), (std::set<std::int32_t>{295, 296, 297, 298, 299, 300, 301, 302}));
}

// A model of the virtual window in mode 0: after every move the items held are exactly the
// window around the rows, no item is asked for while held, and none released that was not.
TEST_F(ListPanelTest, RandomMovesKeepTheLoadedWindowAndTheEventStreamConsistent) {
  constexpr std::int32_t kItems = 40, kRows = 4, kMargin = 2;
  make({prop_packed(PROP_LIST_VIRTUAL, 1), prop_packed(PROP_LIST_MARGIN, kMargin), wide(PROP_LIST_LAST), kItems - 1});
  Object_Send0(list_, LISTPANEL_FOCUS_FIRST);
  serve();
  // The fixed seed repeats the same moves, so a round named in a failure can be reached again.
  std::mt19937 rng(45);
  // Steps stay below the window's eight items, so the old and new windows share at least one item
  // and the overlap path is exercised.
  std::uniform_int_distribution<int> step(-7, 7);
  std::int32_t focus = 0, top = 0;
  // Kept from the events alone, as an owner would keep it, and compared with the slots at the end
  // of each round.
  std::set<std::int32_t> live = held();
  for (int round = 0; round < 400; ++round) {
    const int d = step(rng);
    g_events.clear();
    Object_Send1(list_, LISTPANEL_MOVE_FOCUS, static_cast<ObjWord>(d));
    // A step past either end is refused whole, not shortened: from 38, a step of 5 leaves the
    // focus at 38.
    if (focus + d >= 0 && focus + d < kItems) focus += d;
    // The top moves only as far as needed to show the focus: with top 0, a focus of 7 gives top 4.
    if (focus < top) top = focus;
    if (focus > top + kRows - 1) top = focus - kRows + 1;
    ASSERT_EQ(lp()->focus, focus) << "round " << round;
    ASSERT_EQ(lp()->top, top) << "round " << round;
    // Checked in the order of arrival, so an item may be asked for again in a round only after its
    // release.
    for (const Event& e : g_events) {
      if (e.code == LIST_ITEM_RELEASED) {
        ASSERT_EQ(live.erase(static_cast<std::int32_t>(e.a)), 1u) << "round " << round;
      }
      if (e.code == LIST_ITEMS_WANTED) {
        for (ObjWord k = 0; k < e.b; ++k) {
          ASSERT_EQ(live.count(static_cast<std::int32_t>(e.a + k)), 0u) << "round " << round;
        }
      }
    }
    serve();
    // Added only after the answers, so that the check above compares requests with what was held
    // before them.
    for (const Event& e : g_events)
      if (e.code == LIST_ITEMS_WANTED)
        for (ObjWord k = 0; k < e.b; ++k) live.insert(static_cast<std::int32_t>(e.a + k));
    std::set<std::int32_t> want;
    // The remainder of a negative number is negative in C++, hence the second step: for top 0 the
    // first item is -2, which becomes 38.
    for (std::int32_t i = 0; i < kRows + 2 * kMargin; ++i) want.insert(((top - kMargin + i) % kItems + kItems) % kItems);
    ASSERT_EQ(held(), want) << "round " << round;
    ASSERT_EQ(live, want) << "round " << round;
  }
}

}  // namespace

namespace {

TEST_F(ListPanelTest, WithAnItemTemplateTheListFillsItsWindowItselfAndPassesMessagesToItems) {
  make({prop_packed(PROP_LIST_VIRTUAL, 1), prop_packed(PROP_LIST_MARGIN, 1), wide(PROP_LIST_LAST), 19,
        wide(PROP_LIST_TEMPLATE), obj_word(&kItem)});
  Object_Send0(list_, LISTPANEL_FOCUS_FIRST);
  // The list builds its items from the template itself, so it neither asks for items nor hands
  // back a record.
  EXPECT_TRUE(codes(g_events, {LIST_ITEMS_WANTED, LIST_RECORD_DONE}).empty());
  // With a margin of 1 the window is six items, from -1, which wraps to 19, to 4.
  EXPECT_EQ(held(), (std::set<std::int32_t>{19, 0, 1, 2, 3, 4}));
  // A message for a loaded item reaches it; for an item outside the window only event 69.
  ListItemMessage m{WIDGET_SET_PROPERTY, PROP_START, 3, 0};
  g_events.clear();
  EXPECT_EQ(Object_Send2(list_, LISTPANEL_ITEM_MESSAGE, 2, obj_word(&m)), 1u);
  EXPECT_EQ(Object_Send2(list_, LISTPANEL_ITEM_MESSAGE, 10, obj_word(&m)), 0u);
  // The record is given back both for the delivered message and for the one that found no item,
  // hence two.
  EXPECT_EQ(codes(g_events, {LIST_RECORD_DONE}).size(), 2u);
  int with_start = 0;
  for (int s = 0; s < lp()->p.count; ++s)
    if (lp()->p.children[s] != list_panel_placeholder()) with_start += widget_property(lp()->p.children[s], PROP_START) == 3;
  // Exactly one widget changed, so the message did not go to the whole window.
  EXPECT_EQ(with_start, 1);
  // The dispatch code 219 reaches item a.
  const PanelAction to_item{LIST_TO_ITEM, static_cast<std::uint16_t>(WIDGET_SET_PROPERTY), 0, 4, PROP_START, 5};
  ObjUiInputEvent e{0, 0, 0, 0, 0};
  Object_Send(list_, PANEL_DISPATCH, obj_word(&e), obj_word(&to_item), 0);
  int with_five = 0;
  for (int s = 0; s < lp()->p.count; ++s)
    if (lp()->p.children[s] != list_panel_placeholder()) with_five += widget_property(lp()->p.children[s], PROP_START) == 5;
  EXPECT_EQ(with_five, 1);
}

}  // namespace

namespace {

// An item of its own height (0xC002); the paints that draw (flag 0) are recorded by id.
struct Drawn {
  // One more than the item's index.
  std::uint16_t id;
  int y, h;
};
std::vector<Drawn> g_drawn;
// The list passes a pointer to the screen record, while the superclass takes kind, id and
// properties as separate words, so they are unpacked here.
ObjWord tall_init(Object* self, std::uint32_t id, ObjWord, ObjWord b, ObjWord) {
  const auto* r = word_ptr<const ScreenRecord>(b);
  return Object_SendSuper(object_class(self), self, id, r->kind, r->id, obj_word(r->properties));
}
// Takes the offered area, cuts it to the item's own height and returns the rectangle used. An item
// of 25 offered only 15 rows records 15, which is how the test notices a cut row. A nonzero last
// word marks a paint that does not draw, and it is not logged.
ObjWord tall_draw(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord c) {
  // Static because its address is returned; the next paint of any item overwrites it.
  static ByteRect r;
  r = *word_ptr<const ByteRect>(a);
  r.h = static_cast<std::uint8_t>(std::min<int>(r.h, static_cast<int>(widget_property(self, 0xC002))));
  if (c == 0) g_drawn.push_back({as_widget(self)->id, r.y, r.h});
  return obj_word(&r);
}
constexpr MessageMapEntry kTallMap[] = {{OBJ_INIT, tall_init}, {WIDGET_DRAW, tall_draw}, {0, nullptr}};
const WidgetClass Tall = {{&Tall.base, &CoreWidget_Class.base, kTallMap, 2, sizeof(CoreWidget), "Tall"}, nullptr};

const LayoutDescriptor kDynFourRows = {&ListLayoutDyn_Class, 106};

// Ten items of their own heights in 45 rows: after every focus move the list draws whole rows
// from a top that keeps the focus row whole, stacked from the top of the area, and its top and
// visible count follow what was drawn. Mode 0 never draws past the last item; mode 1 wraps.
TEST_F(ListPanelTest, AVariableHeightListDrawsWholeRowsAroundTheFocus) {
  // The heights add up to 150, so the area can never show the whole list, and the tallest, 30,
  // still fits into it alone.
  constexpr int kHeights[10] = {10, 20, 10, 15, 10, 25, 10, 10, 30, 10};
  constexpr int kArea = 45, kItems = 10;
  PropWord p[kItems][2];
  ScreenRecord items[kItems];
  for (int i = 0; i < kItems; ++i) {
    p[i][0] = 2, p[i][1] = prop_packed(0xC002, static_cast<std::uint16_t>(kHeights[i]));
    items[i] = {static_cast<std::uint16_t>(i + 1), &Tall.base, i == kItems - 1 ? SCREEN_RECORD_LAST : 0u, p[i], nullptr, 0};
  }
  const PanelDescription ten = {items, nullptr, &kDynFourRows};
  const ByteRect area{0, 0, 96, kArea};
  for (std::uint16_t mode : {0, 1}) {
    make({prop_packed(PROP_LIST_VARIABLE, 1), prop_packed(PROP_LIST_MODE, mode)}, &ten);
    EXPECT_EQ(lp()->rows, 8) << "four cells, doubled";
    // Paints once and checks the result against the list's fields. The assertion on an empty log
    // leaves only this lambda, but it protects the reads of g_drawn[0] below.
    auto draw = [&](const char* what) {
      g_drawn.clear();
      Object_Send(list_, WIDGET_DRAW, obj_word(&area), 0, 0);
      ASSERT_FALSE(g_drawn.empty()) << what;
      int y = 0;
      bool has_focus = false;
      for (std::size_t k = 0; k < g_drawn.size(); ++k) {
        const int item = g_drawn[k].id - 1;
        EXPECT_EQ(item, (g_drawn[0].id - 1 + static_cast<int>(k)) % kItems) << what << ": consecutive items";
        // The check above accepts item 0 after item 9, which is right for mode 1 only.
        if (mode == 0 && k > 0) {
          EXPECT_GT(item, g_drawn[k - 1].id - 1) << what << ": mode 0 does not wrap";
        }
        EXPECT_EQ(g_drawn[k].y, y) << what << ": stacked";
        EXPECT_EQ(g_drawn[k].h, kHeights[item]) << what << ": whole";
        y += kHeights[item];
        has_focus = has_focus || item == lp()->focus;
      }
      EXPECT_LE(y, kArea) << what;
      EXPECT_TRUE(has_focus) << what << ": focus " << lp()->focus;
      EXPECT_EQ(lp()->top, g_drawn[0].id - 1) << what;
      EXPECT_EQ(lp()->visible, g_drawn.size()) << what;
    };
    // Returns record ids, so the expected lists are one higher than the item indices.
    auto ids = [&]() {
      std::vector<int> out;
      for (const Drawn& d : g_drawn) out.push_back(d.id);
      return out;
    };
    draw("first draw");
    // 10 + 20 + 10 fill 40 of the 45 rows, and the next item needs 15.
    EXPECT_EQ(ids(), (std::vector<int>{1, 2, 3})) << "mode " << mode;
    // Focus 3 (item id 4) is below the rows shown: the top moves down by one.
    for (int i = 0; i < 3; ++i) Object_Send1(list_, LISTPANEL_MOVE_FOCUS, 1);
    draw("focus 3");
    // 20 + 10 + 15 fill the 45 rows exactly.
    EXPECT_EQ(ids(), (std::vector<int>{2, 3, 4})) << "mode " << mode;
    Object_Send1(list_, LISTPANEL_MOVE_FOCUS, 1);
    draw("focus 4");
    // Keeping item 1 on top would need 20 + 10 + 15 + 10 = 55 rows, so it goes; the three left
    // take 35, and the next needs 25.
    EXPECT_EQ(ids(), (std::vector<int>{3, 4, 5})) << "mode " << mode;
    // Down to the end and past it, then back up to the start and past it.
    for (int step = 0; step < 2 * kItems + 4; ++step) {
      Object_Send1(list_, LISTPANEL_MOVE_FOCUS, step < kItems + 2 ? 1 : static_cast<ObjWord>(-1));
      draw(("mode " + std::to_string(mode) + " step " + std::to_string(step)).c_str());
    }
    Object_Delete(list_);
    list_ = nullptr;
  }
}

}  // namespace
