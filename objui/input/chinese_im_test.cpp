// Chinese input through the editor screen in UI language 22 (list 9: modes 4 pinyin letters,
// 6 strokes, 8 and 9 Latin, 7 digits) and 23 (list 10: Bopomofo first), with the built
// language package's dictionaries; the expected candidates come from Unihan and from the
// hand-written stroke list.
#include "objui/input/chinese_im.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <map>
#include <set>

#include "host/services/shell_files.h"
#include "mmi/framework/gfx/ppm_test_built.h"
#include "objui/input/ciit_oracle_test.h"
#include "objui/input/editor_screen_test.h"
#include "objui/panels/list_panel.h"
#include "objui/widgets/label_widget.h"
#include "objui/widgets/bitmap_widget.h"
#include "platform/objects/com_timer.h"

namespace {

using ciit_oracle::Chars;

class ChineseIMTest : public objui_test::EditorScreenTest {
 protected:
  void SetUp() override {
    ASSERT_NE(ppm_test::built_package_load(), nullptr);
    ciit_tables_reset();
    EditorScreenTest::SetUp();
  }
  void TearDown() override {
    EditorScreenTest::TearDown();
    ciit_tables_reset();
  }
  void open_mode(std::uint32_t mode, std::uint16_t language = 22) {
    if (window_) Object_Delete(window_);
    window_ = nullptr;
    open(5, language);
    if (mode_id() != mode) to_editor(0xD4, mode);
    ASSERT_EQ(mode_id(), mode);
  }
  ChineseIM* chinese() {
    Object* m = im();
    if (m && (object_is_kind_of(m, &PinyinIM_Class.base) || object_is_kind_of(m, &StrokeIM_Class.base)))
      return obj_cast<ChineseIM>(m);
    return nullptr;
  }
  std::u16string line() {
    auto* e = obj_cast<PinyinEditor>(panel_child(mode_panel(), PE_ID));
    return e ? std::u16string(e->symbols, e->symbols + e->count) : u"<no line>";
  }
  // Every candidate the method offers now, by asking it for a window of the list.
  Chars offered() {
    ChineseIM* m = chinese();
    CiitLookup copy = m->lookup;
    Chars out(copy.count, 0);
    copy.delivered = 0;
    out.resize(ciit_fetch(&copy, copy.count, out.data()));
    return out;
  }
  ObjWord picture(std::uint8_t arrow) { return widget_property(panel_child(mode_panel(), arrow), PROP_PICTURE); }
  // The method's one-tick mode timer, as the task would deliver it.
  void run_mode_timer() {
    Object* m = im();
    std::uint16_t timer = 0;
    if (chinese()) timer = chinese()->mode_timer;
    else if (object_is_kind_of(m, &CRomanIM_Class.base)) timer = obj_cast<CRomanIM>(m)->mode_timer;
    else timer = obj_cast<CNumericIM>(m)->mode_timer;
    Object_Send2(m, TIMER_EXPIRED, timer, 1);
  }
  void soft(std::uint16_t k) { tap(k); }
  ListPanel* list() {
    Object* l = panel_child(mode_panel(), CI_LIST_ID);
    return l && object_is_kind_of(l, &ListPanel_Class.base) ? obj_cast<ListPanel>(l) : nullptr;
  }
  // The candidate list's loaded items by index: the character each item widget shows.
  std::map<std::int32_t, char16_t> list_items() {
    std::map<std::int32_t, char16_t> out;
    ListPanel* l = list();
    for (int s = 0; l && s < l->p.count; ++s) {
      if (l->p.children[s] == list_panel_placeholder()) continue;
      const auto* t = word_ptr<const char16_t>(widget_property(l->p.children[s], PROP_TEXT));
      out[static_cast<std::int32_t>(l->slots[s].item)] = t && t != reinterpret_cast<const char16_t*>(PROP_ABSENT) ? t[0] : u'?';
    }
    return out;
  }
};

TEST_F(ChineseIMTest, PinyinKeysFindUnihansCandidatesAndTryTheKeysOtherLetters) {
  const auto& unihan = ciit_oracle::unihan_syllables();
  struct Case {
    const char* what;
    std::vector<int> keys;  // -1: timer 6 runs out
    std::u16string line;
    std::uint32_t state;
  } cases[] = {
      // 9 four times gives z; 4's g finds nothing after z, h does; 6's m and n nothing, o does.
      {"zhong", {9, 9, 9, 9, 4, 6, -1, 6, 4}, u"zhong", PY_COMPOSING},
      {"6 then 4 looks up mg, mh, mi", {6, 4}, u"mi", PY_COMPOSING},
      {"none of 5's letters follows j: the second j is dropped", {5, -1, 5}, u"j", PY_BROWSING},
      {"the same key again cycles", {2, 2}, u"b", PY_COMPOSING},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open_mode(4);
    for (int k : c.keys) {
      if (k < 0) {
        ASSERT_TRUE(expire(6));
      } else {
        tap(static_cast<std::uint16_t>(k));
      }
    }
    EXPECT_EQ(line(), c.line);
    ASSERT_NE(chinese(), nullptr);
    EXPECT_EQ(chinese()->state, c.state);
    const Chars expected = ciit_oracle::expected_for_prefix(unihan, std::string(c.line.begin(), c.line.end()));
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(offered(), expected);
    // The first candidate stands tentatively in the text.
    EXPECT_EQ(text(), std::u16string(1, static_cast<char16_t>(expected[0])));
  }
}

TEST_F(ChineseIMTest, ScrollingWalksTheCandidatesAndShowsTheArrows) {
  open_mode(6);  // strokes
  tap(4);
  tap(5);  // left-falling, dot: 人 入 八 个
  ASSERT_EQ(offered(), (Chars{0x4EBA, 0x5165, 0x516B, 0x4E2A}));
  EXPECT_EQ(text(), u"\u4EBA");
  // The candidate list (child 11) holds the four candidates as its items, focus on the first.
  ASSERT_NE(list(), nullptr);
  EXPECT_EQ(list()->last, 3);
  EXPECT_EQ(list()->focus, 0);
  EXPECT_EQ(list_items(), (std::map<std::int32_t, char16_t>{{0, 0x4EBA}, {1, 0x5165}, {2, 0x516B}, {3, 0x4E2A}}));
  EXPECT_EQ(picture(CI_LEFT_ARROW_ID), 0u);
  EXPECT_EQ(picture(CI_RIGHT_ARROW_ID), CI_RIGHT_ARROW_PICTURE);
  struct Step {
    std::uint16_t key;
    char16_t shown;
    bool left, right;
  } steps[] = {
      {IM_KEY_SCROLL_B, 0x5165, true, true},  {IM_KEY_SCROLL_B, 0x516B, true, true},
      {IM_KEY_SCROLL_B, 0x4E2A, true, false}, {IM_KEY_SCROLL_B, 0x4E2A, true, false},  // the end holds
      {IM_KEY_SCROLL_A, 0x516B, true, true},
  };
  for (const Step& s : steps) {
    tap(s.key);
    EXPECT_EQ(text(), std::u16string(1, s.shown));
    EXPECT_EQ(picture(CI_LEFT_ARROW_ID) != 0, s.left) << int(s.shown);
    EXPECT_EQ(picture(CI_RIGHT_ARROW_ID) != 0, s.right) << int(s.shown);
    // The list's focus follows the candidate shown, and its items stay.
    ASSERT_GE(list()->focus, 0);
    EXPECT_EQ(list_items()[list()->focus], s.shown);
    EXPECT_EQ(list()->last, 3);
  }
  // The left soft key accepts: the composition ends, the candidate stays.
  soft(IM_KEY_SOFT_LEFT);
  EXPECT_EQ(text(), u"\u516B");
  EXPECT_EQ(line(), u"");
  EXPECT_EQ(chinese()->state, ST_IDLE);
  EXPECT_EQ(picture(CI_LEFT_ARROW_ID), 0u);
  EXPECT_EQ(picture(CI_RIGHT_ARROW_ID), 0u);
  EXPECT_EQ(list()->last, -1) << "no candidates: the list is empty";
  EXPECT_TRUE(list_items().empty());
  // A stroke that leads nowhere is dropped again: 乙 then a second turning stroke.
  tap(6);
  tap(6);
  EXPECT_EQ(line(), u"\u4E5B");
  EXPECT_EQ(text(), u"\u516B\u4E59");
}

// Ink of the screen as (x, y) pairs.
std::vector<std::pair<int, int>> ink() {
  std::vector<std::pair<int, int>> out;
  const gfx_test::Image img = objui_test::screen();
  for (int y = 0; y < GFX_SCREEN_HEIGHT; ++y)
    for (int x = 0; x < GFX_SCREEN_WIDTH; ++x)
      if (img.get(x, y)) out.push_back({x, y});
  return out;
}

// The composition line draws its symbols inside the rectangle it is given, a longer line
// drawing the shorter one's symbols first; its caret (on while browsing) adds ink after the
// last symbol; a measuring paint draws nothing. The cursor is kept in 0xC005.
TEST_F(ChineseIMTest, TheCompositionLineDrawsItsSymbolsAndItsCaret) {
  open_mode(4);
  Object* pe = panel_child(mode_panel(), PE_ID);
  ASSERT_NE(pe, nullptr);
  const ByteRect r{10, 20, 60, 12};
  auto draw = [&](ObjWord measure) {
    scr_guard_rect_fill(0, 0, GFX_SCREEN_WIDTH, GFX_SCREEN_HEIGHT, GFX_OP_CLEAR);
    Object_Send(pe, WIDGET_DRAW, obj_word(&r), 0, measure);
    return ink();
  };
  tap(6);
  const auto m = draw(0);
  ASSERT_FALSE(m.empty());
  tap(4);
  ASSERT_EQ(line(), u"mi");
  EXPECT_TRUE(draw(1).empty()) << "measuring draws nothing";
  const auto mi = draw(0);
  EXPECT_EQ(Object_Send1(pe, WIDGET_GET_PROPERTY, PROP_PE_DRAWN_CURSOR), 2u);
  int right = 0;
  for (auto [x, y] : mi) {
    EXPECT_TRUE(x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) << x << "," << y;
    right = std::max(right, x);
  }
  for (auto p : m) EXPECT_NE(std::find(mi.begin(), mi.end(), p), mi.end()) << "m at " << p.first << "," << p.second;
  EXPECT_GT(mi.size(), m.size());
  EXPECT_EQ(Object_Send1(pe, WIDGET_GET_PROPERTY, PROP_PE_CARET), 0u) << "no caret while composing";
  tap(IM_KEY_SCROLL_B);  // browsing the candidates: the line shows its caret
  ASSERT_EQ(chinese()->state, PY_BROWSING);
  EXPECT_EQ(Object_Send1(pe, WIDGET_GET_PROPERTY, PROP_PE_CARET), 1u);
  const auto with_caret = draw(0);
  for (auto p : mi) EXPECT_NE(std::find(with_caret.begin(), with_caret.end(), p), with_caret.end());
  int extra_right = 0;
  for (auto p : with_caret)
    if (std::find(mi.begin(), mi.end(), p) == mi.end()) extra_right = std::max(extra_right, p.first);
  EXPECT_GE(extra_right, right) << "the caret stands after the last symbol";
}

// The first draw of each Chinese method only builds its view, tells the layout selector the
// layout's one-line flag (the editor screen and the window take the mode's zone set) and
// invalidates the mode panel; the next draw shows the text and the caret.
TEST_F(ChineseIMTest, TheFirstDrawBuildsTheViewAndTheNextDraws) {
  for (std::uint32_t mode : {4u, 6u, 7u, 8u}) {
    SCOPED_TRACE(mode);
    open_mode(mode);
    const ByteRect r{0, 19, 92, 35};
    auto draw = [&]() {
      scr_guard_rect_fill(0, 0, GFX_SCREEN_WIDTH, GFX_SCREEN_HEIGHT, GFX_OP_CLEAR);
      Object_Send(im(), WIDGET_DRAW, obj_word(&r), 0, 0);
      return ink();
    };
    as_widget(mode_panel())->dirty = 0;
    objui_test::window_events().clear();
    EXPECT_TRUE(draw().empty());
    EXPECT_EQ(as_widget(mode_panel())->dirty, 1u) << "the panel is to be painted again";
    const ObjUiInputEvent* told = last_window_event(0x1D);
    ASSERT_NE(told, nullptr) << "the window hears of the layout";
    EXPECT_EQ(word_ptr<const LayoutDescriptor>(told->a2)->parameter, 108u);
    EXPECT_EQ(Object_Send0(as_panel(mode_panel())->layout, LAYOUT_GET_ZONE_SET), 108u);
    EXPECT_EQ(as_im(im())->two_line, 0u);
    EXPECT_FALSE(draw().empty()) << "the caret at least";
    Object_Delete(window_);
    window_ = nullptr;
  }
}

// With a soft-key text set and an empty text, the soft-key label (child 10) shows in place of
// the text and the method draws nothing else; once there is text the label is hidden.
TEST_F(ChineseIMTest, TheSoftKeyLabelStandsInPlaceOfAnEmptyText) {
  static const std::uint8_t kSoftText[] = {4, 1480 >> 8, 1480 & 0xFF};
  for (std::uint32_t mode : {4u, 7u}) {
    SCOPED_TRACE(mode);
    open_mode(mode);
    Object* label = panel_child(mode_panel(), IM_LABEL_ID);
    ASSERT_NE(label, nullptr) << "added at start";
    ObjUiInputEvent texts{0x98, PANEL_SUB_HANDSET, obj_word(kSoftText), 0, 0};
    Object_Send1(mode_panel(), PANEL_INPUT_EVENT, obj_word(&texts));
    Object_Send2(editor(), WIDGET_SET_PROPERTY, 0x3020, obj_word(kSoftText));
    const ByteRect r{0, 19, 92, 35};
    auto draw = [&]() {
      scr_guard_rect_fill(0, 0, GFX_SCREEN_WIDTH, GFX_SCREEN_HEIGHT, GFX_OP_CLEAR);
      Object_Send(im(), WIDGET_DRAW, obj_word(&r), 0, 0);
      Object_Send(im(), WIDGET_DRAW, obj_word(&r), 0, 0);  // the first only builds the view
    };
    draw();
    EXPECT_EQ(widget_property(label, PROP_VISIBLE), 1u);
    EXPECT_EQ(widget_property(label, PROP_ENABLED), 1u);
    EXPECT_TRUE(ink().empty()) << "no caret with the label in place";
    tap(2);
    if (mode == 4) soft(IM_KEY_SOFT_LEFT);
    ASSERT_EQ(text().size(), 1u);
    draw();
    EXPECT_EQ(widget_property(label, PROP_VISIBLE), 0u);
    EXPECT_EQ(widget_property(label, PROP_ENABLED), 0u);
    EXPECT_FALSE(ink().empty());
  }
}

// Button 4 (clear) stands while there is a composition or text, button 3 (accept) while a
// candidate stands tentatively in the text; the window hears of each change.
TEST_F(ChineseIMTest, TheSoftKeyButtonsFollowTheCompositionAndTheText) {
  auto buttons = [&]() {
    std::string b;
    for (std::uint8_t id : {3, 4})
      if (panel_child(mode_panel(), id)) b += static_cast<char>('0' + id);
    return b;
  };
  open_mode(4);
  EXPECT_EQ(buttons(), "");
  objui_test::window_events().clear();
  tap(2);
  EXPECT_EQ(buttons(), "34");
  const std::vector<std::uint16_t> shown = window_codes();
  EXPECT_NE(std::find(shown.begin(), shown.end(), 0x5B), shown.end()) << "clear shown";
  EXPECT_NE(std::find(shown.begin(), shown.end(), 0x59), shown.end()) << "accept shown";
  soft(IM_KEY_SOFT_LEFT);  // accepted: text, no candidate
  EXPECT_EQ(buttons(), "4");
  soft(IM_KEY_SOFT_RIGHT);  // the character goes
  EXPECT_EQ(text(), u"");
  EXPECT_EQ(buttons(), "");
  const std::vector<std::uint16_t> hidden = window_codes();
  EXPECT_NE(std::find(hidden.begin(), hidden.end(), 0x5A), hidden.end()) << "clear hidden";
  EXPECT_NE(std::find(hidden.begin(), hidden.end(), 0x58), hidden.end()) << "accept hidden";
  // The digits: the clear button comes with the first digit and goes with the last.
  open_mode(7);
  EXPECT_EQ(buttons(), "");
  tap(5);
  EXPECT_EQ(buttons(), "4");
  soft(IM_KEY_SOFT_RIGHT);
  EXPECT_EQ(text(), u"");
  EXPECT_EQ(buttons(), "");
}

// A picture of data/images as the oracle of what a bitmap widget drew.
gfx_test::Image picture_file(const char* name, int* w, int* h) {
  std::ifstream in(std::filesystem::path(Z7K4_SOURCE_DIR) / "data/images" / name);
  std::string text, row;
  while (std::getline(in, row)) text += row.substr(0, row.find('#')) + "\n";
  std::istringstream s(text);
  std::string magic;
  *w = *h = 0;
  s >> magic >> *w >> *h;
  gfx_test::Image img(std::max(*w, 1), std::max(*h, 1));
  for (int i = 0; i < *w * *h; ++i) {
    char c = 0;
    s >> c;
    img.set(i % *w, i / *w, c == '1');
  }
  return img;
}

// The arrows show the pictures of data/images/0241.pbm and 0242.pbm while shown, nothing
// while hidden.
TEST_F(ChineseIMTest, TheArrowsShowTheirPictures) {
  open_mode(6);
  tap(4);
  tap(5);
  tap(IM_KEY_SCROLL_B);  // both arrows shown
  for (auto [id, file] : {std::pair<std::uint8_t, const char*>{CI_LEFT_ARROW_ID, "0241.pbm"}, {CI_RIGHT_ARROW_ID, "0242.pbm"}}) {
    int w = 0, h = 0;
    const gfx_test::Image want = picture_file(file, &w, &h);
    ASSERT_GT(w, 0) << file;
    scr_guard_rect_fill(0, 0, GFX_SCREEN_WIDTH, GFX_SCREEN_HEIGHT, GFX_OP_CLEAR);
    const ByteRect r{40, 20, 20, 20};
    Object_Send(panel_child(mode_panel(), id), WIDGET_PAINT_MSG, obj_word(&r), obj_word(&r), 0);
    // Where the widget placed it is its own business: the picture's corner is the ink's.
    const gfx_test::Image got = objui_test::screen();
    int ink = 0, x0 = GFX_SCREEN_WIDTH, y0 = GFX_SCREEN_HEIGHT;
    for (int y = 0; y < GFX_SCREEN_HEIGHT; ++y)
      for (int x = 0; x < GFX_SCREEN_WIDTH; ++x)
        if (got.get(x, y)) ++ink, x0 = std::min(x0, x), y0 = std::min(y0, y);
    int wrong = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) wrong += got.get(x0 + x, y0 + y) != want.get(x, y);
    EXPECT_EQ(wrong, 0) << file;
    EXPECT_TRUE(x0 >= r.x && y0 >= r.y && x0 + w <= r.x + r.w && y0 + h <= r.y + r.h) << file;
    int want_ink = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) want_ink += want.get(x, y);
    EXPECT_EQ(ink, want_ink) << file;
  }
  soft(IM_KEY_SOFT_LEFT);  // accepted: both hidden
  scr_guard_rect_fill(0, 0, GFX_SCREEN_WIDTH, GFX_SCREEN_HEIGHT, GFX_OP_CLEAR);
  const ByteRect r{40, 20, 20, 20};
  Object_Send(panel_child(mode_panel(), CI_RIGHT_ARROW_ID), WIDGET_PAINT_MSG, obj_word(&r), obj_word(&r), 0);
  EXPECT_TRUE(ink().empty());
}

TEST_F(ChineseIMTest, TheClearKeyShortensTheCompositionThenTheText) {
  open_mode(4);
  tap(6);
  tap(4);  // "mi"
  ASSERT_EQ(line(), u"mi");
  const Chars m = ciit_oracle::expected_for_prefix(ciit_oracle::unihan_syllables(), "m");
  soft(IM_KEY_SOFT_RIGHT);
  EXPECT_EQ(line(), u"m");
  EXPECT_EQ(chinese()->state, PY_BROWSING);
  EXPECT_EQ(text(), std::u16string(1, static_cast<char16_t>(m[0])));
  soft(IM_KEY_SOFT_RIGHT);
  EXPECT_EQ(line(), u"");
  EXPECT_EQ(text(), u"");  // the tentative candidate goes with the composition
  EXPECT_EQ(chinese()->state, PY_IDLE);
  // Accepted text is deleted by the clear key, character by character.
  tap(2);
  tap(IM_KEY_SCROLL_B);
  soft(IM_KEY_SOFT_LEFT);
  tap(3);
  soft(IM_KEY_SOFT_LEFT);
  ASSERT_EQ(text().size(), 2u);
  soft(IM_KEY_SOFT_RIGHT);
  EXPECT_EQ(text().size(), 1u);
  // The key 0 types a space while idle.
  tap(IM_KEY_0);
  EXPECT_EQ(text().size(), 2u);
  EXPECT_EQ(text()[1], u' ');
}

TEST_F(ChineseIMTest, HashWalksTheModesAndHeldSelectsTheDigits) {
  open_mode(4);
  struct Step {
    bool held;
    std::uint32_t mode;
  } steps[] = {{false, 6}, {false, 8}, {false, 9}, {false, 7}, {false, 4}, {true, 7}};
  for (const Step& s : steps) {
    key(IM_KEY_HASH, true);
    if (s.held) {
      ASSERT_TRUE(expire(6));
    }
    key(IM_KEY_HASH, false);
    run_mode_timer();
    EXPECT_EQ(mode_id(), s.mode);
    ASSERT_NE(im(), nullptr);
    EXPECT_EQ(as_im(im())->editor, edit());
  }
  // The digits type at once; the Latin modes by multi-tap, capitals first.
  tap(2);
  tap(IM_KEY_0);
  EXPECT_EQ(text(), u"20");
  to_editor(0xD4, 8);
  ASSERT_EQ(mode_id(), 8u);
  // The built package holds English texts only: the Latin keys' letters are read in language 1.
  ui_word(UI_WORD_LANGUAGE) = 1;
  tap(3);
  tap(3);
  EXPECT_EQ(text(), u"20E");
  ASSERT_TRUE(expire(6));
  to_editor(0xD4, 9);
  tap(3);
  EXPECT_EQ(text(), u"20Ed");
}

TEST_F(ChineseIMTest, BopomofoKeysAndToneMarksFindUnihansCandidates) {
  open_mode(5, 23);  // list 10 starts with the Bopomofo variant
  const auto& unihan = ciit_oracle::unihan_syllables();
  // ㄓ; the 0 key's first symbol ㄧ finds nothing after it (the tentative character goes),
  // its second ㄨ does; 9 four times gives ㄥ.
  tap(5);
  EXPECT_EQ(text().size(), 1u);
  tap(IM_KEY_0);
  EXPECT_EQ(line(), u"\u3113\u3127");
  EXPECT_EQ(chinese()->lookup.count, 0u);
  EXPECT_EQ(text(), u"");
  for (int k : {int{IM_KEY_0}, 9, 9, 9, 9}) tap(static_cast<std::uint16_t>(k));
  EXPECT_EQ(line(), u"\u3113\u3128\u3125");
  const Chars got = offered();
  const Chars& zhong = unihan.at("zhong");
  EXPECT_EQ(std::set<Ucs2Char>(got.begin(), got.end()), std::set<Ucs2Char>(zhong.begin(), zhong.end()));
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(text(), std::u16string(1, static_cast<char16_t>(got[0])));
  // '*' types the tone marks while composing: ˇ is its third.
  soft(IM_KEY_SOFT_LEFT);
  for (int k : {1, 1, 1, 7, int{IM_KEY_STAR}, int{IM_KEY_STAR}, int{IM_KEY_STAR}}) tap(static_cast<std::uint16_t>(k));
  EXPECT_EQ(line(), u"\u3107\u311A\u02C7");
  const Chars ma3 = offered();
  EXPECT_NE(std::find(ma3.begin(), ma3.end(), 0x9A6C), ma3.end());  // 马
  const Chars& ma = unihan.at("ma");
  for (Ucs2Char c : ma3) EXPECT_NE(std::find(ma.begin(), ma.end(), c), ma.end()) << c;
}

TEST_F(ChineseIMTest, LeavingTheModeOrTheScreenWhileComposingDropsTheTentativeCharacter) {
  open_mode(6);
  tap(2);
  ASSERT_EQ(text().size(), 1u);
  to_editor(0xD4, 7);  // the digits
  ASSERT_EQ(mode_id(), 7u);
  EXPECT_EQ(text(), u"");
  to_editor(0xD4, 6);
  tap(2);
  ASSERT_EQ(text().size(), 1u);
  Object_Delete(window_);  // the whole screen, the edit widget with it
  window_ = nullptr;
}

TEST_F(ChineseIMTest, MissingTablesGiveNoCandidatesAndNoCrash) {
  // A package without the tables (here none at all): every lookup is empty.
  ciit_tables_reset();
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "ciit_missing";
  std::filesystem::create_directories(dir);
  ShellSetWorkingDirectory(dir.string());
  ShellSetPackageName("none.ppm");
  ppm_load(nullptr);
  open_mode(4);
  tap(6);
  tap(4);
  EXPECT_EQ(text(), u"");
  EXPECT_EQ(chinese()->lookup.count, 0u);
  soft(IM_KEY_SOFT_RIGHT);
  soft(IM_KEY_SOFT_RIGHT);
  EXPECT_EQ(line(), u"");
  std::filesystem::remove_all(dir);
}

}  // namespace
