// The five edit-engine factories of the input methods and the caret paint records they hand to
// their controllers after drawing the text. MMI task only.
#pragma once

#include <cstdint>

#include "objui/edit/edit_engine.h"
#include "objui/edit/run_engine.h"
#include "objui/edit/text_view.h"
#include "objui/widgets/core_widget.h"

enum ImEngineFactory : std::uint8_t {
  IM_ENGINE_PLAIN = 1,      // plain view, table and controller
  IM_ENGINE_BOTTOM_UP = 2,  // lines counted from the window's bottom, drawn right-aligned
  IM_ENGINE_MASKED = 3,     // every character but the last typed shows as '*'
  IM_ENGINE_RUNS = 4,       // the run-based engine (size given as a rectangle)
  IM_ENGINE_TEMPLATE = 5,   // the template view (needs the template descriptor)
};

// {rows, width in pixels}; the run-based factory reads {x, y, w, h}.
struct ImEngineSize {
  std::uint8_t rows;
  std::uint8_t width;
  RunTableRect rect;
};

// A controller over a new view on the text buffer; null (nothing left) when one part cannot be
// made or the factory needs a template that is not given.
EditController* im_engine_new(ImEngineFactory factory, const FontRecord* font, std::uint8_t line_gap,
                              TextBuffer* buffer, const ImEngineSize& size, std::uint8_t capacity,
                              const TemplateDescriptor* templ = nullptr);

extern const BarRecord kImBarCaret;
extern const SpanRecord kImSpanCaret;
extern const BarRecord kImArabicCaret;

// The caret paints (controller slots 4 and 6) kept inside `area`, the rectangle the method was
// given to paint in: the screen outside it is left as it was. The records reach one row above
// a line (into the gap the line above leaves) and one below it; on the area's first and last
// line those rows belong to no zone, nothing repaints them, and each caret place would stay
// behind as a dot. Answers what the controller answers.
std::uint32_t im_caret_bars(EditController* c, const BarRecord& record, const ByteRect& area);
std::uint32_t im_caret_span(EditController* c, const SpanRecord& record, const ByteRect& area);
// The area of a WIDGET_DRAW: its paint rectangle (second argument) when given, else the
// client rectangle.
const ByteRect* im_paint_area(ObjWord client, ObjWord paint);
