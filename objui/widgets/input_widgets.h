// The focusable widgets of a card and the push button: InputWidget (an input field, drawn
// between bracket glyphs for field kinds 2 and 3), AnchorWidget (a text link, inverted while it
// has the focus) and ButtonWidget (reports presses while enabled). All are labels underneath.
// MMI task only.
#pragma once

#include <cstdint>

#include "mmi/framework/gfx/gfx_font.h"
#include "objui/widgets/label_widget.h"

// The link panel's focus message (a = 1 on, 0 off); every focusable widget answers it.
inline constexpr std::uint32_t LINKWIDGET_SET_FOCUS = 0x5D30;
inline constexpr std::uint32_t BUTTON_PRESS = 0x3270;
inline constexpr std::uint32_t BUTTON_RELEASE = 0x3271;

inline constexpr std::uint16_t PROP_FIELD_KIND = 0xC056;
inline constexpr std::uint16_t PROP_UNDERLINE = 0xC017;
inline constexpr std::uint16_t BUTTON_PRESSED = 54;
inline constexpr std::uint16_t BUTTON_RELEASED = 55;

struct InputWidget {
  LabelWidget l;
  std::uint8_t highlight;
  const FontRecord* font;  // the bracket font of the last draw
};

struct AnchorWidget {
  LabelWidget l;
};

struct ButtonWidget {
  LabelWidget l;
};

extern const WidgetClass InputWidget_Class;
extern const WidgetClass AnchorWidget_Class;
extern const WidgetClass ButtonWidget_Class;

// The bracket glyph's metrics in the small and the large plain font, measured once.
struct InputBracketMetrics {
  std::uint8_t small_w, small_h, large_w, large_h;
};
const InputBracketMetrics& input_bracket_metrics();
