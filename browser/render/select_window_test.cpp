// The select list in the real UI task with the renderer's display hooks: its windows and their
// ListPanel, keys pressed through the MMI's key events, a requester double that answers from
// a table of element attributes and records the answers, and the rows read back from the list.
#include "browser/render/select_window.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "browser/deck/wml_deck.h"
#include "objui/services/dialog.h"
#include "objui/services/dialog_screens.h"
#include "objui/services/services_ui_test.h"
#include "objui/widgets/xarray.h"

namespace {

struct Answer {
  ObjWord kind, element;
  bool operator==(const Answer& o) const { return kind == o.kind && element == o.element; }
};
std::ostream& operator<<(std::ostream& os, const Answer& a) { return os << "(" << a.kind << "," << a.element << ")"; }

// The renderer double: attributes by (element, code), options carrying an action, answers.
struct Requester {
  Object head;
  std::map<std::pair<int, int>, std::string> attrs;
  std::set<int> onpick;
  std::vector<Answer> answers;
};
Requester g_requester;

Ucs2Char* heap_text(const std::string& s) {
  auto* out = static_cast<Ucs2Char*>(os_mem_alloc((s.size() + 1) * sizeof(Ucs2Char)));
  for (std::size_t i = 0; i < s.size(); ++i) out[i] = static_cast<unsigned char>(s[i]);
  out[s.size()] = 0;
  return out;
}
std::string narrow(const Ucs2Char* s) {
  std::string out;
  for (; s && *s; ++s) out += static_cast<char>(*s);
  return out;
}

ObjWord requester_handler(Object*, std::uint32_t id, ObjWord a, ObjWord b, ObjWord) {
  std::lock_guard<std::mutex> lock(objui_test::ServicesUiTest::mutex());
  if (id == SELECTLIST_ASK_ATTR) {
    auto it = g_requester.attrs.find({static_cast<int>(a), static_cast<int>(b)});
    return it == g_requester.attrs.end() ? 0 : obj_word(heap_text(it->second));
  }
  if (id == SELECTLIST_ASK_ONPICK) return g_requester.onpick.count(static_cast<int>(a)) ? 1 : 0;
  if (id == SELECTLIST_ANSWER) g_requester.answers.push_back({a, b});
  return 0;
}
constexpr MessageMapEntry kRequesterMap[] = {{OBJ_CATCH_ALL, requester_handler}, {0, nullptr}};
const ClassDescriptor Requester_Class = {&Requester_Class, &Object_Class, kRequesterMap, 1, sizeof(Requester),
                                         "RequesterDouble"};

// A record as the renderer keeps it; the list reads only its head.
struct Record {
  SelectElement head;
  std::uint8_t rest[6];
};
constexpr XarrayLayout kLayout = {sizeof(Record), 9, 0, 0};
constexpr int SEL = WML_EL_SELECT, OPT = WML_EL_OPTION, GRP = WML_EL_OPTGROUP, TXT = WML_EL_TEXT, END = SELECT_EL_END,
              BR = WML_EL_BR, IMG = WML_EL_IMG, B = WML_EL_B;

// One record of the card: its code, its selected flag and its attributes.
struct El {
  int code;
  int flag = 0;
  std::map<int, std::string> attrs = {};
};

class SelectListTest : public objui_test::ServicesUiTest {
 protected:
  void SetUp() override {
    ServicesUiTest::SetUp();
    g_requester = Requester{};
    g_requester.head.cls = &Requester_Class;
    in_ui([&] {
      ASSERT_EQ(select_list_create(0, SELECTLIST_OBJECT_ID, 0), 0);
      ASSERT_EQ(dialog_create(0, DIALOG_OBJECT_ID, 0), 0);
      select_list_set_hooks(render_select_hooks());
      elements_ = xarray_new(nullptr, &kLayout);
    });
  }
  void TearDown() override {
    in_ui([&] {
      Object_Send0(list(), SELECTLIST_CLOSE);
    });
    in_ui([&] {
      ComMgr_UnregisterObject(list());
      ComMgr_UnregisterObject(&dialog_instance()->app.cl.head);
      Object_Delete(elements_);
      select_list_set_hooks(nullptr);
    });
    ServicesUiTest::TearDown();
  }
  static Object* list() { return &select_list()->app.cl.head; }

  // The card's records; answers the index of the first select.
  std::uint16_t card(const std::vector<El>& els) {
    std::uint16_t select = 0xFFFF;
    in_ui([&] {
      for (std::size_t i = 0; i < els.size(); ++i) {
        Object_Send1(elements_, XARRAY_APPEND, 1);
        auto* r = word_ptr<Record>(Object_Send1(elements_, XARRAY_GET, i));
        *r = Record{{static_cast<std::uint8_t>(els[i].code), static_cast<std::uint8_t>(els[i].flag)}, {}};
        for (const auto& [code, value] : els[i].attrs) g_requester.attrs[{static_cast<int>(i), code}] = value;
        if (els[i].code == SEL && select == 0xFFFF) select = static_cast<std::uint16_t>(i);
      }
    });
    return select;
  }
  void open(std::uint16_t select) {
    in_ui([&] { Object_Send(list(), SELECTLIST_OPEN, obj_word(elements_), select, obj_word(&g_requester.head)); });
  }
  std::vector<Answer> answers() {
    std::lock_guard<std::mutex> lock(mutex());
    std::vector<Answer> out = g_requester.answers;
    g_requester.answers.clear();
    return out;
  }
  int flag(std::uint32_t i) {
    int f = -1;
    in_ui([&] { f = word_ptr<Record>(Object_Send1(elements_, XARRAY_GET, i))->head.selected; });
    return f;
  }

  // What the list window shows: its title, its rows (by item) and its focused row.
  struct Shown {
    std::string title;
    std::vector<std::string> rows;
    int focus = -1;
    ObjWord left = 0;
  };
  Shown shown() {
    Shown s;
    in_ui([&] {
      if (!select_list()->app.handle) return;
      Object* window = word_ptr<Object>(Object_Send1(&g_message_parser->cl.head, MP_FIND_TARGET, select_list()->app.handle));
      if (!window) return;
      s.title = narrow(word_ptr<const Ucs2Char>(widget_property(panel_child(window, SELECT_W_TITLE), PROP_TEXT)));
      s.left = widget_property(panel_child(window, SELECT_W_LEFT), PROP_TEXT);
      auto* lp = obj_cast<ListPanel>(panel_child(window, SELECT_W_LIST));
      s.rows.assign(static_cast<std::size_t>(lp->last + 1), "<not loaded>");
      for (int k = 0; k < lp->p.count && lp->slots && k < lp->slot_count; ++k) {
        const std::uint32_t item = lp->slots[k].item;
        if (item == LIST_SLOT_FREE || item >= s.rows.size()) continue;
        if (!object_is_kind_of(lp->p.children[k], &SelectRowWidget_Class.base)) continue;
        s.rows[item] = narrow(obj_cast<SelectRowWidget>(lp->p.children[k])->shown.data());
      }
      s.focus = lp->focus;
    });
    return s;
  }
  bool is_open() { return select_list()->app.handle != 0; }

  Object* elements_ = nullptr;
};

using Rows = std::vector<std::string>;
ObjWord label(std::uint16_t id) { return obj_word(text_ref(id)); }

// A card with one select of three options: the first has its text in two pieces around a
// line break, the second only a title, the third carries an action.
std::vector<El> colours(bool multiple, int selected) {
  std::vector<El> els = {{SEL, 0, {{WML_AT_MULTIPLE, multiple ? "true" : "false"}, {WML_AT_TITLE, "Colour"}}},
                         {OPT, selected == 1},
                         {TXT, 0, {{WML_AT_TEXT_CONTENT, "Dark"}}},
                         {BR},
                         {TXT, 0, {{WML_AT_TEXT_CONTENT, "red"}}},
                         {END},
                         {OPT, selected == 2, {{WML_AT_TITLE, "Green"}}},
                         {END},
                         {OPT, selected == 3},
                         {B},
                         {TXT, 0, {{WML_AT_TEXT_CONTENT, "Blue"}}},
                         {END},
                         {END},
                         {END}};
  return els;
}
constexpr std::uint16_t kRed = 1, kGreen = 6, kBlue = 8;

TEST_F(SelectListTest, SingleAndMultipleSelectionsAnswerTheirKeys) {
  struct Case {
    const char* name;
    bool multiple;
    std::vector<std::uint16_t> keys;
    Rows rows_after;  // empty: the list has closed
    std::vector<Answer> answers;
    std::vector<int> flags;  // red, green, blue after the keys
  } cases[] = {
      {"single: down and pick", false, {DLG_KEY_DOWN, DLG_KEY_LEFT_SOFT}, {}, {{SELECTLIST_CHOSEN, kGreen}}, {0, 1, 0}},
      {"single: the select key picks too", false, {DLG_KEY_SELECT}, {}, {{SELECTLIST_CHOSEN, kRed}}, {0, 1, 0}},
      {"single: back at the top", false, {DLG_KEY_RIGHT_SOFT}, {}, {{SELECTLIST_CHOSEN, 0}}, {0, 1, 0}},
      {"multiple: toggles stay open", true, {DLG_KEY_LEFT_SOFT, DLG_KEY_DOWN, DLG_KEY_LEFT_SOFT, DLG_KEY_LEFT_SOFT},
       {"[x] Dark red", "[ ] Green", "[ ] Blue"},
       {{SELECTLIST_TOGGLED, kRed}, {SELECTLIST_TOGGLED, kGreen}, {SELECTLIST_TOGGLED, kGreen}}, {1, 0, 0}},
      {"multiple: back reports done", true, {DLG_KEY_LEFT_SOFT, DLG_KEY_CLEAR}, {}, {{SELECTLIST_TOGGLED, kRed}, {SELECTLIST_DONE, 0}},
       {1, 0, 0}},
      {"multiple: an option with an action closes", true, {DLG_KEY_DOWN, DLG_KEY_DOWN, DLG_KEY_LEFT_SOFT}, {},
       {{SELECTLIST_DONE, kBlue}}, {0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    in_ui([&] {
      Object_Delete(elements_);
      elements_ = xarray_new(nullptr, &kLayout);
    });
    g_requester.attrs.clear();
    g_requester.onpick = {kBlue};
    const std::uint16_t s = card(colours(c.multiple, c.multiple ? 0 : 2));
    open(s);
    const Shown before = shown();
    EXPECT_EQ(before.title, "Colour");
    EXPECT_EQ(before.rows, c.multiple ? (Rows{"[ ] Dark red", "[ ] Green", "[ ] Blue"})
                                      : (Rows{"( ) Dark red", "(*) Green", "( ) Blue"}));
    EXPECT_EQ(before.focus, 0);
    EXPECT_EQ(before.left, label(c.multiple ? 1497 : 1516));
    for (std::uint16_t k : c.keys) press(k);
    EXPECT_EQ(answers(), c.answers);
    if (c.rows_after.empty()) {
      EXPECT_FALSE(is_open()) << "the list has closed";
    } else {
      ASSERT_TRUE(is_open());
      const Shown after = shown();
      EXPECT_EQ(after.rows, c.rows_after);
      EXPECT_EQ(after.left, label(1497)) << "green, focused, is not selected";
    }
    EXPECT_EQ((std::vector<int>{flag(kRed), flag(kGreen), flag(kBlue)}), c.flags);
    in_ui([&] { Object_Send0(list(), SELECTLIST_CLOSE); });
    EXPECT_FALSE(is_open());
    EXPECT_EQ(select_list()->level, nullptr) << "the levels are freed with the window";
  }
}

// The multiple list's window as drawn: the select's title, the rows with their marks after Red
// was toggled and the focus moved to Green (not selected: the left key's label says "Mark"),
// and Back. Composed by select_list() in tools/images/browser_frames.py.
TEST_F(SelectListTest, TheMultipleListShowsItsTitleMarksFocusAndLabels) {
  open(card(colours(true, 0)));
  press(DLG_KEY_LEFT_SOFT);
  press(DLG_KEY_DOWN);
  ASSERT_EQ(shown().rows, (Rows{"[x] Dark red", "[ ] Green", "[ ] Blue"}));
  expect_frame("browser_select_list_multiple.pbm");
}

// Groups two levels deep: a group opens its own level under its title, back returns to the
// parent with the focus on the group just left; texts come from content, title or alt text.
TEST_F(SelectListTest, OptionGroupsOpenLevelsAndBackReturnsToTheGroup) {
  const std::uint16_t s = card({{SEL, 0, {{WML_AT_TITLE, "Food"}}},
                                {GRP, 0, {{WML_AT_TITLE, "Fruit"}}},
                                {OPT}, {TXT, 0, {{WML_AT_TEXT_CONTENT, "Apple"}}}, {END},
                                {GRP, 0, {{WML_AT_TITLE, "Berries"}}},
                                {OPT}, {TXT, 0, {{WML_AT_TEXT_CONTENT, "Cherry"}}}, {END},
                                {OPT, 1}, {TXT, 0, {{WML_AT_TEXT_CONTENT, "Plum"}}}, {END},
                                {END},
                                {END},
                                {OPT}, {TXT, 0, {{WML_AT_TEXT_CONTENT, "Bread"}}}, {END},
                                {OPT}, {IMG, 0, {{WML_AT_ALT, "Cake"}}}, {TXT, 1}, {END},
                                {END}});
  open(s);
  const Rows top{"> Fruit", "( ) Bread", "( ) Cake"};
  Shown now = shown();
  EXPECT_EQ(now.title, "Food");
  EXPECT_EQ(now.rows, top);
  EXPECT_EQ(now.left, label(1495)) << "the focused group opens";

  press(DLG_KEY_LEFT_SOFT);
  now = shown();
  EXPECT_EQ(now.title, "Fruit");
  EXPECT_EQ(now.rows, (Rows{"( ) Apple", "> Berries"}));
  EXPECT_EQ(now.focus, 0);
  press(DLG_KEY_DOWN);
  press(DLG_KEY_SELECT);
  now = shown();
  EXPECT_EQ(now.title, "Berries");
  EXPECT_EQ(now.rows, (Rows{"( ) Cherry", "(*) Plum"}));

  press(DLG_KEY_RIGHT_SOFT);
  now = shown();
  EXPECT_EQ(now.title, "Fruit");
  EXPECT_EQ(now.rows, (Rows{"( ) Apple", "> Berries"}));
  EXPECT_EQ(now.focus, 1) << "on the group just left";
  press(DLG_KEY_CLEAR);
  now = shown();
  EXPECT_EQ(now.rows, top);
  EXPECT_EQ(now.focus, 0);
  EXPECT_TRUE(answers().empty()) << "nothing chosen yet";

  press(DLG_KEY_DOWN);
  press(DLG_KEY_DOWN);
  press(DLG_KEY_LEFT_SOFT);
  EXPECT_EQ(answers(), (std::vector<Answer>{{SELECTLIST_CHOSEN, 17}}));
  EXPECT_FALSE(is_open());
}

// More options than the list keeps loaded: rows that scroll in are filled as they come.
TEST_F(SelectListTest, RowsScrolledIntoTheListGetTheirTexts) {
  std::vector<El> els = {{SEL, 0, {{WML_AT_TITLE, "Pick"}}}};
  for (int i = 1; i <= 12; ++i) {
    els.push_back({OPT});
    els.push_back({TXT, 0, {{WML_AT_TEXT_CONTENT, "Item " + std::to_string(i)}}});
    els.push_back({END});
  }
  els.push_back({END});
  open(card(els));
  for (int i = 0; i < 11; ++i) press(DLG_KEY_DOWN);
  const Shown now = shown();
  EXPECT_EQ(now.focus, 11);
  ASSERT_EQ(now.rows.size(), 12u);
  for (int i = 8; i < 12; ++i) EXPECT_EQ(now.rows[static_cast<std::size_t>(i)], "( ) Item " + std::to_string(i + 1)) << i;
  press(DLG_KEY_LEFT_SOFT);
  EXPECT_EQ(answers(), (std::vector<Answer>{{SELECTLIST_CHOSEN, 34}}));
}

// The option key shows the focused option in the dialog's short message: its left key picks
// the option, its right key returns to the list with its rows as they were.
TEST_F(SelectListTest, DetailsShowTheOptionAndTheirLeftKeyPicksIt) {
  open(card(colours(true, 0)));
  press(DLG_KEY_DOWN);
  press(DLG_KEY_OPTION);
  ASSERT_EQ(dialog_instance()->kind, DIALOG_KIND_SHORT_MESSAGE);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(dialog_instance()->text.data())), u"Green");
  press(DLG_KEY_RIGHT_SOFT);
  EXPECT_EQ(dialog_instance()->kind, DIALOG_KIND_IDLE);
  EXPECT_EQ(shown().rows, (Rows{"[ ] Dark red", "[ ] Green", "[ ] Blue"}));
  EXPECT_TRUE(answers().empty());
  press(DLG_KEY_OPTION);
  press(DLG_KEY_LEFT_SOFT);
  EXPECT_EQ(answers(), (std::vector<Answer>{{SELECTLIST_TOGGLED, kGreen}}));
  EXPECT_EQ(flag(kGreen), 1);
  EXPECT_EQ(shown().rows, (Rows{"[ ] Dark red", "[x] Green", "[ ] Blue"}));
}

}  // namespace
