#include "objui/edit/edit_engine.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "host/services/phone_heap.h"
#include "mmi/framework/gfx/gfx_screen.h"
#include "mmi/framework/gfx/gfx_test_reference.h"
#include "mmi/framework/paint/painter_test_package.h"
#include "objui/edit/ve_widget.h"
#include "objui/text/script_ops.h"

namespace {

class EditEngineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { painter_test::package_fonts_load(); }
  static void TearDownTestSuite() { painter_test::package_fonts_unload(); }
  void SetUp() override {
    ASSERT_EQ(scr_font_find("small", "plain", &font_), 0);
    free_ = PhoneHeapBytesFree();
    scr_guard_on();
    scr_clear();
  }
  void TearDown() override {
    edit_engine_delete(engine_);
    text_buffer_delete(buffer_);
    scr_guard_off();
    EXPECT_EQ(PhoneHeapBytesFree(), free_);
  }

  // Advance of a text in the test font, as the handset's fonts define it.
  int width(const std::u16string& s) const {
    int w = 0;
    for (char16_t c : s) {
      GlyphInfo g{};
      scr_glyph_find(font_, &g, c);
      w += g.width + g.x_offset + g.extra_advance;
    }
    return w;
  }

  void make(const std::u16string& text, int line_width, std::uint8_t lines = 4, const TextViewOps* view_ops = &kPlainViewOps,
            const LineTableOps* table_ops = &kLineTableOps, std::uint8_t capacity = 8) {
    buffer_ = text_buffer_new(200);
    for (char16_t c : text) {
      buffer_->ops->next(buffer_);
      buffer_->ops->insert_advance(buffer_, c);
    }
    TextView* v = text_view_new(view_ops, font_, 1, buffer_);
    engine_ = edit_engine_new(v, table_ops, capacity, {lines, static_cast<std::uint8_t>(line_width)});
    ASSERT_NE(engine_, nullptr);
  }
  std::uint32_t update(std::uint32_t flags = 0) { return engine_->ops->update(engine_, flags); }
  // The window's lines as texts, read back from the table.
  std::vector<std::u16string> lines() {
    std::vector<std::u16string> out;
    const std::u16string text(reinterpret_cast<const char16_t*>(tb_text(buffer_)));
    LineTable* t = engine_->model;
    for (int row = 0; row < t->window_lines; ++row) {
      LineInfo line{};
      if (t->ops->line_by_index(t, row, &line) & LINE_NOT_LAID_OUT) break;
      const std::size_t first = line.start == 0 ? 0 : line.start - 1u;
      out.push_back(text.substr(first, line.count));
    }
    return out;
  }
  std::uint16_t caret() { return tb_position(buffer_); }
  void set_caret(std::uint16_t p) { buffer_->ops->cursor_command(buffer_, TB_CURSOR_SET, p); }

  const FontRecord* font_ = nullptr;
  TextBuffer* buffer_ = nullptr;
  EditController* engine_ = nullptr;
  std::size_t free_ = 0;
};

TEST_F(EditEngineTest, LinesBreakBetweenWordsAfterHyphensAndSlashesAndAtNewlines) {
  struct Case {
    std::u16string text;
    std::u16string fits;  // what just fits the line's width
    std::vector<std::u16string> lines;
  } cases[] = {
      {u"hello world", u"hello wor", {u"hello ", u"world"}},
      {u"abcdefghij", u"abcd", {u"abcd", u"efgh", u"ij"}},
      {u"well-known fact", u"well-kno", {u"well-", u"known ", u"fact"}},
      {u"a/b/c/dddd", u"a/b/c/dd", {u"a/b/c/", u"dddd"}},
      {u"ab\ncd", u"abcdefgh", {u"ab", u"\ncd"}},
      {u"ab cd", u"abcdefgh", {u"ab cd"}},
      {u"", u"abcd", {u""}},
      {u"ab", u"", {u"a", u"b"}},  // narrower than a character: one each, and layout moves on
  };
  for (const Case& c : cases) {
    make(c.text, width(c.fits));
    update();
    EXPECT_EQ(lines(), c.lines) << std::string(c.text.begin(), c.text.end());
    // The entry after the last line marks the text's end.
    LineTable* t = engine_->model;
    const int last = static_cast<int>(c.lines.size());
    EXPECT_EQ(t->entries[t->top + last].state, LINE_END);
    EXPECT_EQ(t->entries[t->top + last].start, c.text.size() + 1);
    edit_engine_delete(engine_);
    text_buffer_delete(buffer_);
    engine_ = nullptr;
    buffer_ = nullptr;
  }
}

TEST_F(EditEngineTest, VerticalMovesKeepTheGoalXAcrossAShortLine) {
  // Lines "aaaaa ", "b ", "ccccc"; positions: a 1-5, b 7, c 9-13.
  make(u"aaaaa b ccccc", width(u"aaaaa "));
  set_caret(5);
  update();
  ASSERT_EQ(lines(), (std::vector<std::u16string>{u"aaaaa ", u"b ", u"ccccc"}));
  EXPECT_EQ(engine_->ops->vertical_move(engine_, MOVE_LINE_DOWN), MOVE_LINE_DOWN);
  EXPECT_EQ(caret(), 8);
  EXPECT_EQ(engine_->ops->vertical_move(engine_, MOVE_LINE_DOWN), MOVE_LINE_DOWN);
  EXPECT_EQ(caret(), 13);
  // Down from the last line changes nothing.
  EXPECT_EQ(engine_->ops->vertical_move(engine_, MOVE_LINE_DOWN), 0u);
  EXPECT_EQ(caret(), 13);
  EXPECT_EQ(engine_->ops->vertical_move(engine_, MOVE_LINE_UP), MOVE_LINE_UP);
  EXPECT_EQ(engine_->ops->vertical_move(engine_, MOVE_LINE_UP), MOVE_LINE_UP);
  EXPECT_EQ(caret(), 5);
  // Up from the first line when the table holds nothing earlier.
  EXPECT_EQ(engine_->ops->vertical_move(engine_, MOVE_LINE_UP), 0u);
  EXPECT_EQ(caret(), 5);
  // After an edit the goal is forgotten: the caret's new x counts.
  EXPECT_EQ(engine_->ops->vertical_move(engine_, MOVE_LINE_DOWN), MOVE_LINE_DOWN);
  EXPECT_EQ(caret(), 8);
  set_caret(7);
  buffer_->ops->replace(buffer_, 'e');
  set_caret(8);
  update();
  EXPECT_EQ(engine_->ops->vertical_move(engine_, MOVE_LINE_DOWN), MOVE_LINE_DOWN);
  EXPECT_GE(caret(), 9);
  EXPECT_LT(caret(), 13);
}

TEST_F(EditEngineTest, TheWindowFollowsTheCaretAndStaysFullWhenTheEndIsDeleted) {
  // Six lines of "ab "/"cd " words, a window of three.
  make(u"a1 a2 a3 a4 a5 a6", width(u"a1 "), 3);
  set_caret(0);
  update();
  EXPECT_EQ(lines(), (std::vector<std::u16string>{u"a1 ", u"a2 ", u"a3 "}));
  buffer_->ops->cursor_command(buffer_, TB_CURSOR_END, 0);
  buffer_->ops->prev(buffer_);
  buffer_->ops->commit(buffer_);
  update();
  EXPECT_EQ(lines(), (std::vector<std::u16string>{u"a4 ", u"a5 ", u"a6"}));
  EXPECT_EQ(engine_->caret_line, 2);
  // Deleting the last line pulls the window up: it stays full.
  for (int i = 0; i < 3; ++i) script_ops_of(buffer_)->edit(buffer_, SCRIPT_EDIT_DELETE, nullptr);
  update();
  EXPECT_EQ(lines(), (std::vector<std::u16string>{u"a3 ", u"a4 ", u"a5"}));
  // Home brings the first lines back.
  buffer_->ops->cursor_command(buffer_, TB_CURSOR_HOME, 0);
  update();
  EXPECT_EQ(lines(), (std::vector<std::u16string>{u"a1 ", u"a2 ", u"a3 "}));
  EXPECT_EQ(engine_->caret_line, 0);
}

TEST_F(EditEngineTest, ATextLongerThanTheTableStillLaysOutAroundTheCaret) {
  std::u16string text;
  for (int i = 0; i < 20; ++i) text += u"w" + std::u16string(1, static_cast<char16_t>('a' + i)) + u" ";
  make(text, width(u"wa "), 2, &kPlainViewOps, &kLineTableOps, 5);
  buffer_->ops->cursor_command(buffer_, TB_CURSOR_END, 0);
  buffer_->ops->prev(buffer_);
  buffer_->ops->commit(buffer_);
  update();
  EXPECT_EQ(lines(), (std::vector<std::u16string>{u"ws ", u"wt "}));
  for (int row = 0; row < engine_->model->capacity; ++row)
    EXPECT_LE(engine_->model->entries[row].count & LINE_COUNT_MASK, 3);
  buffer_->ops->cursor_command(buffer_, TB_CURSOR_HOME, 0);
  update();
  EXPECT_EQ(lines(), (std::vector<std::u16string>{u"wa ", u"wb "}));
}

// Random typing, deleting and moving with an update after each step: the incrementally kept
// table shows the same lines as a table laid out from scratch for the same text and caret, and
// its lines are consecutive pieces of the text within the width.
TEST_F(EditEngineTest, RandomEditsKeepTheTableAsAFreshLayoutWouldBe) {
  std::mt19937 random(99);
  const int line_width = width(u"abcdefg");
  make(u"", line_width, 3, &kPlainViewOps, &kLineTableOps, 6);
  std::u16string model;
  const char16_t alphabet[] = u"abcde  -/\n";
  for (int step = 0; step < 400; ++step) {
    const unsigned what = random() % 10;
    if (what < 6 && model.size() < 60) {
      const std::uint16_t ch = alphabet[random() % 10];
      script_ops_of(buffer_)->edit(buffer_, SCRIPT_EDIT_PEEK, &ch);
      script_ops_for(ch)->edit(buffer_, SCRIPT_EDIT_INSERT, &ch);
    } else if (what < 8) {
      script_ops_of(buffer_)->edit(buffer_, SCRIPT_EDIT_DELETE, nullptr);
    } else if (buffer_->length) {
      set_caret(static_cast<std::uint16_t>(random() % (buffer_->length + 1)));
    }
    model = reinterpret_cast<const char16_t*>(tb_text(buffer_));
    update();
    const std::vector<std::u16string> kept = lines();
    LineTable* t = engine_->model;
    for (int row = 0; row + 1 < t->window_lines; ++row) {
      const LineEntry& e = t->entries[t->top + row];
      const LineEntry& n = t->entries[t->top + row + 1];
      if (!plain_engine::laid_out(e)) break;
      EXPECT_LE(e.state, line_width);
      const int first = e.start == 0 ? 1 : e.start;
      EXPECT_EQ(n.start, first + (e.count & LINE_COUNT_MASK)) << "step " << step;
    }
    // The same text and caret laid out from scratch.
    const std::uint16_t pos = caret();
    TextBuffer* copy = text_buffer_new(200);
    for (char16_t c : model) {
      copy->ops->next(copy);
      copy->ops->insert_advance(copy, c);
    }
    copy->ops->cursor_command(copy, TB_CURSOR_SET, pos);
    EditController* fresh = edit_engine_new(text_view_new(&kPlainViewOps, font_, 1, copy), &kLineTableOps, 6,
                                            {3, static_cast<std::uint8_t>(line_width)});
    fresh->ops->update(fresh, 0);
    std::swap(fresh, engine_);
    std::swap(copy, buffer_);
    const std::vector<std::u16string> scratch = lines();
    std::swap(fresh, engine_);
    std::swap(copy, buffer_);
    // Both windows hold the caret's line; the incremental one may sit a few lines off, so
    // compare the lines both show.
    const int caret_row_kept = engine_->caret_line, caret_row_fresh = fresh->caret_line;
    ASSERT_LT(caret_row_kept, static_cast<int>(kept.size()) + 1) << "step " << step;
    if (caret_row_kept < static_cast<int>(kept.size()) && caret_row_fresh < static_cast<int>(scratch.size())) {
      EXPECT_EQ(kept[caret_row_kept], scratch[caret_row_fresh]) << "step " << step;
    }
    edit_engine_delete(fresh);
    text_buffer_delete(copy);
  }
}

TEST_F(EditEngineTest, MaskedViewShowsOnlyTheCharacterJustTyped) {
  make(u"abc", 90, 2, &kMaskedViewOps);
  TextView* v = engine_->view;
  auto shown = [&] {
    std::u16string s;
    v->ops->go_to(v, 0);
    while (v->ops->forward(v) != 0) s += static_cast<char16_t>(v->ops->current(v));
    v->ops->restore(v);
    return s;
  };
  set_caret(2);
  update(1);
  EXPECT_EQ(shown(), u"*b*");
  update(0);
  EXPECT_EQ(shown(), u"***");
}

TEST_F(EditEngineTest, BottomUpNumbersFillTheBottomLineWithTheirLastDigits) {
  make(u"1234567890123", width(u"12345"), 3, &kBottomUpViewOps, &kBottomUpTableOps);
  buffer_->ops->cursor_command(buffer_, TB_CURSOR_END, 0);
  update();
  // Rows from the top: the first digits, then the middle, the last digits at the bottom.
  LineTable* t = engine_->model;
  std::vector<std::uint32_t> widths;
  for (int row = 0; row < 3; ++row) {
    LineInfo line{};
    const std::uint32_t r = t->ops->line_by_index(t, row, &line);
    EXPECT_EQ(r & TABLE_RIGHT_ALIGNED, TABLE_RIGHT_ALIGNED);
    widths.push_back(line.width);
  }
  EXPECT_EQ(widths, (std::vector<std::uint32_t>{static_cast<std::uint32_t>(width(u"123")),
                                                static_cast<std::uint32_t>(width(u"45678")),
                                                static_cast<std::uint32_t>(width(u"90123"))}));
  // Drawn right-aligned: compare with the three texts drawn against the right edge.
  const int lw = width(u"12345");
  engine_->ops->draw_text(engine_, 0, 0, 60);
  const gfx_test::Image got = gfx_test::plane_of(gfx_screen_get(), 0);
  scr_clear();
  const std::u16string rows[] = {u"123", u"45678", u"90123"};
  int y = 0;
  for (int row = 0; row < 3; ++row) {
    const std::uint32_t m = t->ops->line_metrics(t, row, 0, nullptr, nullptr);
    TextPlacement p{font_, reinterpret_cast<const std::uint16_t*>(rows[row].c_str()),
                    static_cast<std::uint8_t>(lw - width(rows[row])), static_cast<std::uint8_t>(y + ((m >> 8) & 0xFF)),
                    static_cast<std::uint8_t>(rows[row].size()), 1, 0, GFX_TEXT_OR, 0, 0};
    scr_guard_text_draw(&p);
    y += m & 0xFF;
  }
  EXPECT_TRUE(got.px == gfx_test::plane_of(gfx_screen_get(), 0).px);
}

// A two-line wrapped text with the caret: the frame equals the lines drawn at their baselines
// and a one-pixel caret bar after the caret's character.
TEST_F(EditEngineTest, ATwoLineTextWithTheCaretDrawsAsTheReference) {
  // The text as typed into an edit widget; the engine is a second view on its buffer.
  ScreenRecord record{1, &VEWidget_Class.base, 0, nullptr, nullptr, 40};
  Object* ve = Object_New(&VEWidget_Class.base, nullptr, obj_word(&record));
  const std::uint16_t typed[] = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', 0};
  Object_Send1(ve, VE_SET_TEXT, obj_word(typed));
  Object_Send2(ve, VE_CURSOR, 12, 8);  // after "wo"
  TextBuffer* text = obj_cast<VEWidget>(ve)->buffer;
  engine_ = edit_engine_new(text_view_new(&kPlainViewOps, font_, 1, text), &kLineTableOps, 8,
                            {2, static_cast<std::uint8_t>(width(u"hello wor"))});
  ASSERT_NE(engine_, nullptr);
  update();
  engine_->ops->draw_text(engine_, 2, 3, 40);
  SpanRecord caret{nullptr, nullptr, SPAN_CARET, SPAN_CARET, 0, 0, 1, 0, 0, 0, 0, 0};
  // Mode 5: from under the gap over the line's height.
  caret.metrics_mode = 5;
  EXPECT_EQ(engine_->ops->paint_span(engine_, &caret), 1u);
  const gfx_test::Image got = gfx_test::plane_of(gfx_screen_get(), 0);

  scr_clear();
  GlyphInfo space{};
  scr_glyph_find(font_, &space, ' ');
  const int h = space.height, gap = 1;
  const std::u16string first = u"hello", second = u"world";
  TextPlacement p{font_, reinterpret_cast<const std::uint16_t*>(first.c_str()), 2, static_cast<std::uint8_t>(3 + space.ascent),
                  5, 1, 0, GFX_TEXT_OR, 0, 0};
  scr_guard_text_draw(&p);
  p.text = reinterpret_cast<const std::uint16_t*>(second.c_str());
  p.y = static_cast<std::uint8_t>(3 + h + space.ascent + gap);
  scr_guard_text_draw(&p);
  // The second row starts under the first and opens with the gap.
  scr_guard_rect_fill(static_cast<std::uint8_t>(2 + width(u"wo")), static_cast<std::uint8_t>(3 + h + gap), 1,
                      static_cast<std::uint8_t>(h), 1);
  EXPECT_TRUE(got.px == gfx_test::plane_of(gfx_screen_get(), 0).px);
  edit_engine_delete(engine_);
  engine_ = nullptr;
  Object_Delete(ve);
}

TEST_F(EditEngineTest, SpansWithoutAMarkPaintNothing) {
  make(u"abc", 90, 2);
  update();
  SpanRecord span{nullptr, nullptr, SPAN_MARK, SPAN_CARET, 1, 0, 1, 0, 0, 0, 0, 0};
  EXPECT_EQ(engine_->ops->paint_span(engine_, &span), 0u);
  BarRecord bar{0, 0, SPAN_MARK, SPAN_CARET, 1, 0, 1, 1, 1, 0, 0, 0, 0, 0};
  EXPECT_EQ(engine_->ops->paint_bars(engine_, &bar), 0u);
  EXPECT_TRUE(gfx_test::plane_of(gfx_screen_get(), 0).px == std::vector<std::uint8_t>(96 * 65, 0));
}

}  // namespace

namespace {

TEST_F(EditEngineTest, TheTemplateViewShowsTypedCharactersInTheirPlaces) {
  buffer_ = text_buffer_new(10);
  for (char16_t c : std::u16string(u"12")) {
    buffer_->ops->next(buffer_);
    buffer_->ops->insert_advance(buffer_, c);
  }
  constexpr std::uint16_t P = TEMPLATE_PLACE;
  const std::uint16_t chars[] = {0, '(', P, P, ')', '-', P, P};
  const TemplateDescriptor desc{7, 0, 4, 0, chars};
  TextView* v = template_view_new(font_, 1, buffer_, &desc);
  ASSERT_NE(v, nullptr);
  std::u16string shown;
  v->ops->go_to(v, 0);
  while (v->ops->forward(v) != 0) shown += static_cast<char16_t>(v->ops->current(v));
  EXPECT_EQ(shown, u"(12)-  ");
  // Positions map through the places; a position past them continues after the template.
  EXPECT_EQ(v->ops->control(v, 1, 2, 0), 3u);
  EXPECT_EQ(v->ops->control(v, 1, 5, 0), 8u);
  EXPECT_EQ(v->ops->control(v, 0, 8, 0), 5u);
  EXPECT_EQ(v->ops->mark_position(v), VIEW_NO_MARK);
  v->ops->destroy(v);
}

// A repeated code ("*N": one place closing its group) takes any number of characters: those
// typed past the places continue after the template, each shown, and the walk ends after them.
TEST_F(EditEngineTest, TheTemplateViewShowsEveryCharacterTypedPastItsPlaces) {
  buffer_ = text_buffer_new(10);
  for (char16_t c : std::u16string(u"1234")) {
    buffer_->ops->next(buffer_);
    buffer_->ops->insert_advance(buffer_, c);
  }
  const struct {
    std::vector<std::uint16_t> chars;  // from index 1
    std::u16string shown;
  } cases[] = {
      {{TEMPLATE_GROUP_END}, u"1234"},
      {{'+', TEMPLATE_PLACE, TEMPLATE_GROUP_END}, u"+1234"},
  };
  for (const auto& c : cases) {
    std::vector<std::uint16_t> chars{0};
    chars.insert(chars.end(), c.chars.begin(), c.chars.end());
    std::uint8_t places = 0;
    for (std::uint16_t ch : c.chars) places += ch == TEMPLATE_PLACE || ch == TEMPLATE_GROUP_END;
    const TemplateDescriptor desc{static_cast<std::uint8_t>(c.chars.size()), 0, places, 0, chars.data()};
    TextView* v = template_view_new(font_, 1, buffer_, &desc);
    ASSERT_NE(v, nullptr);
    std::u16string shown;
    v->ops->go_to(v, 0);
    while (v->ops->forward(v) != 0) shown += static_cast<char16_t>(v->ops->current(v));
    EXPECT_EQ(shown, c.shown) << c.chars.size() << " template characters";
    EXPECT_EQ(v->ops->last_position(v), c.chars.size() + 4u - places);
    v->ops->destroy(v);
  }
}

}  // namespace

namespace {

// A password field: after an update with flag 1 the character before the caret shows, after
// one with flag 0 only stars.
TEST_F(EditEngineTest, APasswordFieldDrawsStarsAndTheCharacterJustTyped) {
  make(u"abc", 90, 1, &kMaskedViewOps);
  set_caret(3);
  GlyphInfo space{};
  scr_glyph_find(font_, &space, ' ');
  for (std::uint32_t flags : {1u, 0u}) {
    scr_clear();
    update(flags);
    engine_->ops->draw_text(engine_, 0, 0, 20);
    const gfx_test::Image got = gfx_test::plane_of(gfx_screen_get(), 0);
    scr_clear();
    const std::u16string expected = flags == 1 ? u"**c" : u"***";
    TextPlacement p{font_, reinterpret_cast<const std::uint16_t*>(expected.c_str()), 0, space.ascent, 3, 1, 0,
                    GFX_TEXT_OR, 0, 0};
    scr_guard_text_draw(&p);
    EXPECT_TRUE(got.px == gfx_test::plane_of(gfx_screen_get(), 0).px) << "flags " << flags;
  }
}

}  // namespace

namespace {

// The bar caret: an end bar at the caret's x over the line (mode 5: from under the gap to the
// height), with its foot pointing left; in the bottom-up view the caret at the end of a number
// stands at the right end of its bottom line.
TEST_F(EditEngineTest, TheBarCaretStandsAfterTheCaretsCharacter) {
  GlyphInfo space{};
  make(u"ab cd", 90, 2);
  scr_glyph_find(font_, &space, ' ');
  set_caret(2);
  update();
  BarRecord bar{0, 0, SPAN_CARET, SPAN_CARET, 0, 0x40 | 0x80 | 5, 1, 2, 1, 0, 0, 0, 0, 0};
  EXPECT_EQ(engine_->ops->paint_bars(engine_, &bar), 1u);
  const gfx_test::Image got = gfx_test::plane_of(gfx_screen_get(), 0);
  scr_clear();
  const int x = width(u"ab");
  scr_guard_rect_fill(static_cast<std::uint8_t>(x), 0, 1, 2, 1);  // the empty span's bar: x0 to x1 inclusive
  scr_guard_rect_fill(static_cast<std::uint8_t>(x), 0, 1, static_cast<std::uint8_t>(space.height + 1), 1);
  scr_guard_rect_fill(static_cast<std::uint8_t>(x - 2), static_cast<std::uint8_t>(space.height), 2, 1, 1);
  EXPECT_TRUE(got.px == gfx_test::plane_of(gfx_screen_get(), 0).px);
  edit_engine_delete(engine_);
  text_buffer_delete(buffer_);
  engine_ = nullptr;
  buffer_ = nullptr;

  scr_clear();
  make(u"123456789", width(u"12345"), 2, &kBottomUpViewOps, &kBottomUpTableOps);
  buffer_->ops->cursor_command(buffer_, TB_CURSOR_END, 0);
  update();
  BarRecord end{0, 0, SPAN_CARET, SPAN_CARET, 0, 0x40, 1, 0, 1, 0, 0, 0, 0, 0};
  EXPECT_EQ(engine_->ops->paint_bars(engine_, &end), 1u);
  const gfx_test::Image caret = gfx_test::plane_of(gfx_screen_get(), 0);
  int column = -1;
  for (int x2 = 0; x2 < 96; ++x2)
    for (int y = 0; y < 65; ++y)
      if (caret.get(x2, y)) column = x2;
  EXPECT_EQ(column, width(u"12345"));  // the bottom line is right-aligned: its end is the line's width
}

}  // namespace

namespace {

TEST_F(EditEngineTest, TheWindowsLinesCopyIntoABufferWithNewlines) {
  make(u"hello world", width(u"hello wor"), 2);
  set_caret(0);
  update();
  TextBuffer* out = text_buffer_new(40);
  EXPECT_EQ(engine_->ops->command(engine_, 13, 0, obj_word(out)), 512u);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(tb_text(out))), u"hello \nworld");
  EXPECT_EQ(tb_position(out), 0);
  EXPECT_EQ(engine_->ops->command(engine_, 15, 1, 0), 7u | 5u << 16);
  text_buffer_delete(out);
}

}  // namespace
