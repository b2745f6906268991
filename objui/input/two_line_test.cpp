// The two-line layout of the text methods: with the editor's permission (0xC03B) a text that
// needs more than one line switches the method's layout to its two-line variant, which the
// editor screen takes and passes on to the window (event 0x1D), and the label shows text 2; one
// line switches back. A title (soft-key text 1) that fits one line withdraws the permission.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "objui/input/editor_screen_test.h"
#include "objui/input/roman_im.h"
#include "objui/layouts/layout_selector.h"
#include "platform/lib/ucs2.h"

namespace {

constexpr std::uint16_t kTitleProp = 0x3020, kPermissionProp = 0xC03B;

class TwoLineTest : public objui_test::EditorScreenTest {
 protected:
  // The editor screen of a kind with the permission and a title, the method started again so
  // that it reads them; mode, when given, is selected.
  void open_with(std::uint16_t kind, std::uint16_t language, ObjWord permission, const char16_t* title,
                 std::uint32_t mode = 0) {
    if (window_) Object_Delete(window_);
    window_ = nullptr;
    open(kind, language, 40);
    if (mode != 0 && mode_id() != mode) to_editor(0xD4, mode);
    title_ref_ = title ? text_inline_write(title_.data(), title_.size(), reinterpret_cast<const Ucs2Char*>(title)) : nullptr;
    Object_Send2(editor(), WIDGET_SET_PROPERTY, kPermissionProp, permission);
    Object_Send2(editor(), WIDGET_SET_PROPERTY, kTitleProp, obj_word(title_ref_));
    Object_Send0(manager(), IMM_SHOW);
    ASSERT_NE(im(), nullptr);
    objui_test::window_events().clear();
  }
  std::uint32_t zone_set_of(Object* panel) { return Object_Send0(as_panel(panel)->layout, LAYOUT_GET_ZONE_SET); }
  // The zone set the window was last told to take, 0 when none.
  std::uint32_t window_told() {
    const ObjUiInputEvent* e = last_window_event(0x1D);
    const auto* d = e ? word_ptr<const LayoutDescriptor>(e->a2) : nullptr;
    return d ? d->parameter : 0;
  }
  void set_text(const char16_t* t) { to_editor(0x65, obj_word(t)); }
  void clear_text() { to_editor(0x66); }
  ObjWord label_text() {
    Object* label = panel_child(mode_panel(), IM_LABEL_ID);
    return label ? widget_property(label, PROP_LABEL_TEXT) : 0;
  }

  std::array<std::uint8_t, 96> title_{};
  const std::uint8_t* title_ref_ = nullptr;
};

// Sixteen characters of the soft keys' face: wider than one line of the screen.
constexpr const char16_t* kLongTitle = u"Message to send:";
// Fourteen characters of the text faces: more than the 96 pixels of one line.
constexpr const char16_t* kLongLetters = u"abcdefghijklmn";
constexpr const char16_t* kLongDigits = u"12345678901234";

TEST_F(TwoLineTest, EachMethodSwitchesToTheTwoLineLayoutAndBack) {
  struct Case {
    const char* method;
    std::uint16_t kind, language;
    std::uint32_t mode;  // 0: the list's first
    const char16_t* text;
    std::uint32_t one_line, two_line;  // zone sets
  } cases[] = {
      {"Latin", 15, 1, 0, kLongLetters, 29, 30},
      {"digits among the Latin modes", 15, 1, 2, kLongDigits, 26, 27},
      {"number", 2, 1, 0, kLongDigits, 26, 27},
      {"form", 18, 1, 0, kLongLetters, 29, 30},
      {"right-to-left letters", 5, 16, 0, kLongLetters, 26, 27},
  };
  static const std::uint8_t kSecondText[] = {4, 1480 >> 8, 1480 & 0xFF};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    open_with(c.kind, c.language, 1, kLongTitle, c.mode);
    ObjUiInputEvent texts{0x70, PANEL_SUB_HANDSET, obj_word(title_ref_), obj_word(kSecondText), 0};
    Object_Send1(editor(), PANEL_INPUT_EVENT, obj_word(&texts));
    const ObjWord first_label = label_text();
    EXPECT_EQ(window_told(), 0u) << "an empty text needs one line";

    set_text(u"abc");
    EXPECT_EQ(window_told(), 0u) << "a short text needs one line";
    set_text(c.text);
    EXPECT_EQ(as_im(im())->two_line, 1u);
    EXPECT_EQ(zone_set_of(mode_panel()), c.two_line);
    EXPECT_EQ(zone_set_of(editor()), c.two_line) << "the editor screen takes the method's layout";
    EXPECT_EQ(window_told(), c.two_line) << "and passes it on to the window";
    EXPECT_NE(label_text(), first_label) << "the label shows the second text";

    objui_test::window_events().clear();
    clear_text();
    EXPECT_EQ(as_im(im())->two_line, 0u);
    EXPECT_EQ(zone_set_of(mode_panel()), c.one_line);
    EXPECT_EQ(window_told(), c.one_line);
    EXPECT_EQ(label_text(), first_label);
  }
}

// The title decides whether a second line may ever be needed: one that fits the screen's width
// in the soft keys' face withdraws the permission; no title keeps it in the Latin method and
// withdraws it in the form method. Chinese UI languages skip the measure.
TEST_F(TwoLineTest, TheTitleWidthDecidesThePermission) {
  struct Case {
    const char* what;
    std::uint16_t kind, language;
    ObjWord permission;
    const char16_t* title;
    bool switches;
  } cases[] = {
      {"long title", 15, 1, 1, kLongTitle, true},
      {"short title", 15, 1, 1, u"Name:", false},
      {"no title", 15, 1, 1, nullptr, true},
      {"no permission", 15, 1, 0, kLongTitle, false},
      {"form without a title", 18, 1, 1, nullptr, false},
      {"form with a long title", 18, 1, 1, kLongTitle, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open_with(c.kind, c.language, c.permission, c.title);
    set_text(kLongLetters);
    EXPECT_EQ(window_told(), c.switches ? 30u : 0u);
  }
}

// A layout that is its own two-line variant (set 31 of the message editor's Latin mode) starts
// with the flag set and has nothing to switch to.
TEST_F(TwoLineTest, ALayoutThatIsItsOwnTwoLineVariantNeverSwitches) {
  open_with(8, 1, 1, kLongTitle);
  ASSERT_EQ(as_im(im())->layout->parameter, 31u);
  EXPECT_EQ(as_im(im())->two_line, 1u);
  set_text(kLongLetters);
  clear_text();
  EXPECT_EQ(window_told(), 0u);
  EXPECT_EQ(as_im(im())->two_line, 1u);
}

// The row a layout stands in, as the methods read it: its zone with an id and whether it is a
// two-line row.
TEST(LayoutSelectorRow, FindsTheRowOfEitherVariant) {
  struct Case {
    std::uint32_t set;
    std::uint8_t zone;
    bool found, two_line;
    std::uint8_t y0, y1;
  } cases[] = {
      {26, 44, true, false, 21, 53}, {27, 44, true, true, 31, 53}, {29, 45, true, false, 10, 19},
      {30, 45, true, true, 10, 29},  {31, 44, true, true, 9, 53},   {108, 12, true, false, 19, 53},
      {26, 99, false, false, 0, 0},  {2, 30, false, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    const LayoutDescriptor d{nullptr, c.set};
    const LayoutSelRow row = layout_selector_row(&d, c.zone);
    EXPECT_EQ(row.entry != nullptr && row.zone != nullptr, c.found);
    if (!c.found) continue;
    EXPECT_EQ(row.two_line, c.two_line);
    EXPECT_EQ(row.zone->y0, c.y0);
    EXPECT_EQ(row.zone->y1, c.y1);
  }
}

}  // namespace
