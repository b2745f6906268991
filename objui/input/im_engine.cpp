#include "objui/input/im_engine.h"

namespace {

constexpr std::uint8_t kSolid[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

}  // namespace

const BarRecord kImBarCaret = {0, 0, SPAN_CARET, SPAN_SINGLE, 2, 0x45, 0x24, 0, 1, -1, 0, 0, -1, 0};
const SpanRecord kImSpanCaret = {nullptr, kSolid, SPAN_CARET, SPAN_CARET, 5, 1, 4, 1, 0, -1, -1, 1};
const BarRecord kImArabicCaret = {0, 0, SPAN_CARET, SPAN_SINGLE_STROKE, 4, 0x45, 0x22, 1, 1, -1, -1, -1, -1, 0};

EditController* im_engine_new(ImEngineFactory factory, const FontRecord* font, std::uint8_t line_gap,
                              TextBuffer* buffer, const ImEngineSize& size, std::uint8_t capacity,
                              const TemplateDescriptor* templ) {
  if (!font || !buffer) return nullptr;
  const LineSettings settings{size.rows, size.width};
  TextView* view = nullptr;
  const LineTableOps* table = &kLineTableOps;
  switch (factory) {
    case IM_ENGINE_PLAIN: view = text_view_new(&kPlainViewOps, font, line_gap, buffer); break;
    case IM_ENGINE_BOTTOM_UP:
      view = text_view_new(&kBottomUpViewOps, font, line_gap, buffer);
      table = &kBottomUpTableOps;
      break;
    case IM_ENGINE_MASKED: view = text_view_new(&kMaskedViewOps, font, line_gap, buffer); break;
    case IM_ENGINE_RUNS: return run_engine_new(font, line_gap, buffer, capacity, size.rect);
    case IM_ENGINE_TEMPLATE:
      if (!templ) return nullptr;
      view = template_view_new(font, line_gap, buffer, templ);
      break;
  }
  if (!view) return nullptr;
  return edit_engine_new(view, table, capacity, settings);
}
