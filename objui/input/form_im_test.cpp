// Form-constrained input through the editor screen: the editor panel carries the editor mask
// as the browser makes it from a WML format.
#include "objui/input/form_im.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objui/input/editor_screen_test.h"
#include "objui/services/indicator.h"
#include "platform/objects/message_parser.h"

namespace {

std::vector<std::uint16_t>& images() {
  static std::vector<std::uint16_t> v;
  return v;
}
ObjWord indicator_recv(Object*, std::uint32_t, ObjWord, ObjWord b, ObjWord) {
  auto* p = word_ptr<std::uint8_t>(b);
  MpServiceRequest rq{};
  if (MessageParser_ReadRequest(p, &rq)) {
    const auto* slot = word_ptr<const ScreenRecord>(rq.args[0]);
    const auto* content = word_ptr<const PropWord>(rq.args[1]);
    if (slot && slot->id == 19 && content) images().push_back(static_cast<std::uint16_t>(content[1] & 0xFFFF));
  }
  ComMgr_FreeMessage(p);
  return 0;
}
constexpr MessageMapEntry kIndicatorMap[] = {{CL_RECV_MESSAGE, indicator_recv}, {0, nullptr}};
const ClassDescriptor kIndicator = {&kIndicator, &Object_Class, kIndicatorMap, 1, sizeof(Object), "TestIndicator"};
Object g_indicator{&kIndicator};

class FormIMTest : public objui_test::EditorScreenTest {
 protected:
  void SetUp() override {
    EditorScreenTest::SetUp();
    ObjUiServices s = objui_services();
    s.indicator_app = &g_indicator;
    objui_services_set(s);
    images().clear();
  }
  // The form screen (editor kind 18) with a mask.
  void open_form(const std::u16string& mask) {
    ui_word(UI_WORD_LANGUAGE) = 1;
    mask_ = mask;
    props_ = {5, prop_packed(PROP_EDITOR_KIND, 18), prop_packed(PROP_VE_MAX_LENGTH, 20), prop_wide(PROP_FORM_MASK),
              obj_word(mask_.c_str())};
    editor_record_ = {1, &Panel_Class.base, SCREEN_RECORD_LAST, props_.data(), &kEditorScreen, 0};
    window_description_ = {&editor_record_, nullptr, nullptr};
    window_record_ = {1, &objui_test::kWindow.base, 0, nullptr, &window_description_, 0};
    PanelContext context{nullptr, nullptr, {}};
    window_ = Object_New(&objui_test::kWindow.base, nullptr, obj_word(&window_record_), obj_word(&context));
    ASSERT_TRUE(object_is_kind_of(im(), &InpFormIM_Class.base));
  }
  InpFormIM* form() { return obj_cast<InpFormIM>(im()); }
  void type(const std::string& keys) {
    for (char k : keys) {
      if (k == '-') {
        ASSERT_TRUE(expire(6)) << "timer 6 was not running";
        continue;
      }
      std::uint16_t code = static_cast<std::uint16_t>(k - '0');
      if (k == '0') code = IM_KEY_0;
      if (k == '#') code = IM_KEY_HASH;
      tap(code);
    }
  }
  std::u16string mask_;
  std::array<PropWord, 5> props_{};
};

constexpr char16_t A = 0xFF80, a = 0xFF81, N = 0xFF82, STAR = 0xFF87, LIT = 0xFF88;

TEST(FormMask, CompilesPlacesRepeatsAndLiterals) {
  const std::u16string mask{LIT, u'(', N, N, N, LIT, u')', STAR, a};
  std::array<Ucs2Char, 16> templ{}, classes{};
  const std::uint32_t last = form_mask_compile(reinterpret_cast<const Ucs2Char*>(mask.c_str()), templ.data(), classes.data());
  EXPECT_EQ(last, 5u);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(templ.data())),
            (std::u16string{u'(', FORM_PLACE, FORM_PLACE, FORM_PLACE, u')', FORM_REPEAT}));
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(classes.data())), (std::u16string{u'(', N, N, N, u')', a}));
  EXPECT_EQ(form_mask_compile(nullptr, templ.data(), classes.data()), 0xFFFFu);
}

TEST_F(FormIMTest, DigitPlacesTakeOneDigitPerKeyAndIgnoreHash) {
  open_form({N, N, N});
  type("1#2#3");
  EXPECT_EQ(text(), u"123");
  EXPECT_EQ(form()->cls, FORM_CLASS_DIGITS);
  ASSERT_FALSE(images().empty());
  EXPECT_EQ(images().back(), 15);
}

TEST_F(FormIMTest, CapitalThenLowerCaseForEveryFurtherPlace) {
  open_form({A, STAR, a});
  EXPECT_EQ(images().back(), 14);
  type("44-444-444-");
  EXPECT_EQ(text(), u"Hii");
  EXPECT_EQ(images().back(), 13);
  // Letters only: key 1 has none, and its press types nothing.
  type("1");
  EXPECT_EQ(text(), u"Hii");
}

// The edit widget holds the typed characters only; the template shows the literals. A typed
// character fills the next place, past any literal, and takes that place's class.
TEST_F(FormIMTest, TypedCharactersSkipTheLiteralPlaces) {
  struct Case {
    std::u16string mask;
    std::string keys;
    std::u16string text;
  } cases[] = {
      {{LIT, u'-', N, N}, "25", u"25"},
      {{LIT, u'(', N, N, N, LIT, u')'}, "123", u"123"},
      {{A, LIT, u'-', N}, "2-5", u"A5"},
      {{a, LIT, u'/', LIT, u'/', STAR, N}, "3-042", u"d042"},
  };
  for (const Case& c : cases) {
    open_form(c.mask);
    type(c.keys);
    EXPECT_EQ(text(), c.text) << c.keys;
    Object_Delete(window_);
    window_ = nullptr;
  }
  // Cleared back to the start: the first place, after the literal, takes digits again.
  open_form({LIT, u'-', N, N});
  EXPECT_EQ(form()->cls, FORM_CLASS_DIGITS);
  EXPECT_EQ(images().back(), 15);
  type("25");
  tap(IM_KEY_SOFT_RIGHT);
  tap(IM_KEY_SOFT_RIGHT);
  EXPECT_EQ(text(), u"");
  EXPECT_EQ(form()->cls, FORM_CLASS_DIGITS);
  type("7");
  EXPECT_EQ(text(), u"7");
}

// Past the last place the last mask position stands; a literal there keeps the class before it.
TEST_F(FormIMTest, ALiteralPlaceKeepsTheClassBeforeIt) {
  open_form({N, LIT, u'-'});
  type("12");
  EXPECT_EQ(text(), u"12");
  EXPECT_EQ(form()->cls, FORM_CLASS_DIGITS);
  // Without a class of its own from the start, the literal leaves the method's first table:
  // any character, key 2 giving 'a'.
  Object_Delete(window_);
  window_ = nullptr;
  open_form({LIT, u'-'});
  EXPECT_EQ(form()->cls, FORM_CLASS_NONE);
  EXPECT_EQ(images().back(), 0);
  type("2-");
  EXPECT_EQ(text(), u"a");
}

TEST_F(FormIMTest, HashTogglesTheCaseWhereAnyCharacterIsAllowed) {
  open_form({0xFF86});  // 'm': any character, lower case by default
  type("2-");
  type("#2");
  EXPECT_EQ(text(), u"aA");
}

TEST_F(FormIMTest, TheRollerWrapsAndItsCharacterIsTakenOrDroppedAfter30s) {
  open_form({N, N, N});
  tap(IM_KEY_SCROLL_A);  // up from the first digit: the last
  EXPECT_EQ(text(), u"9");
  EXPECT_EQ(form()->state, 4u);
  tap(IM_KEY_SCROLL_B);  // down from the last: the first again
  EXPECT_EQ(text(), u"0");
  tap(33);
  EXPECT_EQ(form()->state, ROMAN_TEXT);
  EXPECT_EQ(text(), u"0");
  // A step without a further roller key for 30 s: the tentative digit goes.
  tap(IM_KEY_SCROLL_B);
  EXPECT_EQ(text(), u"01");
  ASSERT_TRUE(expire(8));
  EXPECT_EQ(text(), u"0");
  EXPECT_EQ(form()->state, ROMAN_TEXT);
  // The next place rolls letters when the mask says so.
  Object_Delete(window_);
  window_ = nullptr;
  open_form({A, a});
  tap(IM_KEY_SCROLL_B);
  EXPECT_EQ(text(), u"B");
  tap(33);
  tap(IM_KEY_SCROLL_B);
  EXPECT_EQ(text(), u"Bb");
}

}  // namespace
