#include "objui/input/im_engine.h"

#include <gtest/gtest.h>

#include <set>

#include "mmi/framework/gfx/gfx_screen.h"
#include "objui/panels/objui_test_support.h"

namespace {

class ImEngineTest : public objui_test::ObjUiTest {};

TEST_F(ImEngineTest, EachFactoryBuildsItsKindOfViewAndTheTemplateOneNeedsATemplate) {
  const FontRecord* font = nullptr;
  ASSERT_EQ(scr_font_find("small", "bold", &font), 0);
  TextBuffer* buffer = text_buffer_new(20);
  ASSERT_NE(buffer, nullptr);
  const std::uint16_t chars[] = {0, TEMPLATE_PLACE, u'-', TEMPLATE_PLACE};  // read from index 1 on
  const TemplateDescriptor templ{3, 0, 2, 0, chars};
  struct Case {
    ImEngineFactory factory;
    const TemplateDescriptor* templ;
    int kind;  // -1: no engine
  } cases[] = {{IM_ENGINE_PLAIN, nullptr, VIEW_PLAIN},       {IM_ENGINE_BOTTOM_UP, nullptr, VIEW_BOTTOM_UP},
               {IM_ENGINE_MASKED, nullptr, VIEW_MASKED},     {IM_ENGINE_RUNS, nullptr, VIEW_RUNS},
               {IM_ENGINE_TEMPLATE, &templ, VIEW_TEMPLATE},  {IM_ENGINE_TEMPLATE, nullptr, -1}};
  for (const Case& c : cases) {
    const ImEngineSize size{3, 80, {0, 0, 80, 30}};
    EditController* e = im_engine_new(c.factory, font, 1, buffer, size, 8, c.templ);
    ASSERT_EQ(e != nullptr, c.kind >= 0) << int{c.factory};
    if (!e) continue;
    EXPECT_EQ(e->view->view_kind, c.kind) << int{c.factory};
    EXPECT_EQ(e->view->source, buffer);
    edit_engine_delete(e);
  }
  EXPECT_EQ(im_engine_new(IM_ENGINE_PLAIN, nullptr, 1, buffer, {3, 80, {}}, 8), nullptr);
  text_buffer_delete(buffer);
}

// The bar caret's end bar stands where each engine puts it: the plain engine at the span's end x
// moved by the record's right offset (-1, the last column of the character before the caret),
// the run-based engine, which places its bars by each character's edges and takes no offsets
// for them, at the edge after that character.
TEST_F(ImEngineTest, TheEndBarOfTheBarCaretStandsWhereEachEnginePutsIt) {
  const FontRecord* font = nullptr;
  ASSERT_EQ(scr_font_find("large", "bold", &font), 0);
  GlyphInfo g{};
  scr_glyph_find(font, &g, u'a');
  const int advance = g.width + g.x_offset + g.extra_advance;
  ASSERT_GT(advance, 1);
  TextBuffer* buffer = text_buffer_new(20);
  ASSERT_NE(buffer, nullptr);
  buffer->ops->insert_advance(buffer, u'a');
  buffer->ops->insert_advance(buffer, u'b');
  constexpr int kX = 10;
  int bar[2] = {-1, -1};
  const ImEngineFactory factories[] = {IM_ENGINE_PLAIN, IM_ENGINE_RUNS};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(int{factories[i]});
    const ImEngineSize size{2, 80, {kX, 20, 80, 30}};
    EditController* e = im_engine_new(factories[i], font, 1, buffer, size, 12);
    ASSERT_NE(e, nullptr);
    if (factories[i] == IM_ENGINE_RUNS) e->ops->command(e, 7, 2, 0);  // left to right
    e->x = kX;
    e->y = 20;
    e->ops->update(e, 0);
    scr_guard_rect_fill(0, 0, GFX_SCREEN_WIDTH, GFX_SCREEN_HEIGHT, GFX_OP_CLEAR);
    EXPECT_EQ(e->ops->paint_bars(e, &kImBarCaret), 1u);
    std::set<int> columns;
    const gfx_test::Image img = objui_test::screen();
    for (int y = 0; y < GFX_SCREEN_HEIGHT; ++y)
      for (int x = 0; x < GFX_SCREEN_WIDTH; ++x)
        if (img.get(x, y)) columns.insert(x);
    ASSERT_EQ(columns.size(), 1u) << "one bar of width 1";
    bar[i] = *columns.begin();
    edit_engine_delete(e);
  }
  EXPECT_EQ((bar[1] - kX) % advance, 0) << "the run-based bar on a character edge: " << bar[1];
  EXPECT_GT(bar[1], kX);
  EXPECT_EQ(bar[0], bar[1] - 1) << "the plain bar one column left of that edge";
  text_buffer_delete(buffer);
}

}  // namespace
