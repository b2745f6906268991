#include "objui/input/im_engine.h"

#include <gtest/gtest.h>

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

}  // namespace
