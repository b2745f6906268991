/*
 * Connects the object UI toolkit to the platform through one services record and supplies the
 * pixel reader for its pictures. objui_start copies the current record, fills in the toolkit's
 * entries and writes the whole back, then names the widgets' zone source and calls bidi_forget.
 * The key record and input context have static storage, so the pointers handed over stay valid
 * after the call. The assertions at the end hold message numbers to their families' ranges at
 * compile time.
 */
#include "objui/panels/objui_start.h"

#include "objui/layouts/layouts.h"
#include "objui/panels/panel.h"
#include "objui/panels/link_panel.h"
#include "objui/panels/list_panel.h"
#include "objui/panels/panel_app.h"
#include "objui/panels/root_screen.h"
#include "objui/text/bidi_order.h"
#include "objui/text/outdev.h"
#include "objui/widgets/display_widgets.h"
#include "objui/widgets/edit_box.h"
#include "objui/widgets/entry_widgets.h"
#include "objui/widgets/input_widgets.h"
#include "objui/widgets/message_ranges.h"
#include "objui/widgets/table_widget.h"
#include "objui/widgets/timer_widget.h"
#include "platform/objects/objui_services.h"

namespace {

// The two key records of the current key: the MessageParser writes the first one's head.
PanelKeyRecord g_key_record{};
ObjUiInputContext g_input_context{};

}  // namespace

std::uint8_t objui_bitmap_frame_pixel(const ObjUiBitmap* b, std::uint16_t frame, std::uint16_t x, std::uint16_t y) {
  // All the arguments are unsigned, so the upper limits are enough; they keep the index below
  // within frames * page bytes.
  if (b == nullptr || b->data == nullptr || x >= b->width || y >= b->height || frame >= b->frames) return 0;
  // Pages of eight rows, the top row in the least significant bit; the frames one after the other.
  const std::size_t page = static_cast<std::size_t>(b->width) * ((b->height + 7u) / 8u);
  // For a picture 10 wide and 12 high a frame takes 10 * 2 = 20 bytes. Pixel (3, 9) of frame 1 is
  // then in byte 20 + 3 + 10 * 1 = 33, bit 9 % 8 = 1.
  return (b->data[frame * page + x + static_cast<std::size_t>(b->width) * (y / 8u)] >> (y % 8u)) & 1u;
}

void objui_start() {
  // Works on a copy of the current record, so entries not assigned here keep their values.
  ObjUiServices s = objui_services();
  s.panel_class = &Panel_Class.base;
  s.root_panel_description = root_screen_record();
  s.outdev_class = &OutDev_Class;
  s.outdev_paint_state = [](Object* o) { return &obj_cast<OutDev>(o)->paint; };
  // The platform sees this record as ObjUiKeyRecord, so the start of PanelKeyRecord must keep that
  // type's layout.
  s.key_record = reinterpret_cast<ObjUiKeyRecord*>(&g_key_record);
  s.input_context = &g_input_context;
  s.bitmap_frame_pixel_get = objui_bitmap_frame_pixel;
  objui_services_set(s);
  widget_zone_set_source_set(zone_layout_zone_set);
  bidi_forget();
}

// Every message of these parts stays in its family's range.
static_assert(objui_message_in(PANEL_STORE_KEY, "Panel") && objui_message_in(PANEL_OPEN_WINDOW, "Panel"));
// Just the constants named here are tested; a message added beyond them needs an assertion of its
// own.
static_assert(objui_message_in(OUTDEV_DRAW_LINE, "OutDev") && objui_message_in(OUTDEV_MEASURE_OWN, "OutDev"));
static_assert(objui_message_in(LAYOUT_DO, "layouts") && objui_message_in(LAYOUT_GET_ZONE_SET, "layouts"));
static_assert(objui_message_in(PANELAPP_CONSTRUCT, "PanelApp") && objui_message_in(PANELAPP_NOTE_REMOVE, "PanelApp"));
static_assert(objui_message_in(WIDGET_HAS_PROPERTY, "CoreWidget") && objui_message_in(WIDGET_SET_STYLE, "CoreWidget"));
static_assert(objui_message_in(TIMER_START, "TimerWidget") && objui_message_in(TIMER_STOP, "TimerWidget"));
static_assert(objui_message_in(EDITBOX_CLEAR, "EditBoxWidget") && objui_message_in(EDITBOX_SET_LIMIT, "EditBoxWidget"));
static_assert(objui_message_in(BUTTON_PRESS, "ButtonWidget") && objui_message_in(BUTTON_RELEASE, "ButtonWidget"));
static_assert(objui_message_in(NUMINPUT_GET_MODE, "NumericInputWidget"));
static_assert(objui_message_in(ALPHAINPUT_NEXT_CHAR, "AlphaInputWidget") &&
              objui_message_in(ALPHAINPUT_CURRENT_CHAR, "AlphaInputWidget"));
static_assert(objui_message_in(TEXTWIDGET_GET_ALIGN, "TextWidget") && objui_message_in(TEXTWIDGET_HEIGHT, "TextWidget"));
static_assert(objui_message_in(LINKWIDGET_SET_FOCUS, "link widgets"));
static_assert(objui_message_in(TABLEWIDGET_SET_SIZE, "TableWidget") &&
              objui_message_in(TABLEWIDGET_REPLACE_CELLS, "TableWidget"));
static_assert(objui_message_in(SCROLLBITMAP_LINE_DOWN, "ScrollBitmapWidget") &&
              objui_message_in(SCROLLBITMAP_LINE_UP, "ScrollBitmapWidget"));
static_assert(objui_message_in(LISTPANEL_SET_ITEMS, "ListPanel") && objui_message_in(LISTPANEL_NOTIFY, "ListPanel"));
static_assert(objui_message_in(LINKHANDLER_CHILD_MESSAGE, "Linkhandler") &&
              objui_message_in(LINKHANDLER_REPORT_FOCUS, "Linkhandler"));
