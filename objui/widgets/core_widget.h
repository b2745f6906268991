// CoreWidget, the root of every visible element of the object UI toolkit: the fields every
// widget carries, the property lists and their fixed lookup order, the screen record a panel
// creates widgets from, and painting around WIDGET_DRAW with insets, borders and fills.
// MMI task only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/objects/object.h"

// Property lists are arrays of words: word 0 counts the list's words (itself included); a
// packed entry (id above 0xC000) is one word (id << 16) | value, a wide entry two words:
// (id << 16) | 2, then the value. Values that carry texts or lists are pointer-sized.
using PropWord = ObjWord;
inline constexpr PropWord prop_packed(std::uint16_t id, std::uint16_t value) {
  return static_cast<PropWord>(id) << 16 | value;
}
inline constexpr PropWord prop_wide(std::uint16_t id) { return static_cast<PropWord>(id) << 16 | 2; }
inline constexpr bool prop_is_packed(std::uint16_t id) { return id > 0xC000; }
inline constexpr std::uint16_t prop_id(PropWord entry) { return static_cast<std::uint16_t>(entry >> 16); }
inline constexpr std::size_t prop_count(const PropWord* list) { return static_cast<std::size_t>(list[0] & 0xFFFF); }

inline constexpr std::uint32_t PROP_ABSENT = 0xFFFF;

// Properties of the registry.
inline constexpr std::uint16_t PROP_VISIBLE = 0xC013;
inline constexpr std::uint16_t PROP_ENABLED = 0xC014;
inline constexpr std::uint16_t PROP_INSET_TOP = 0xC047;
inline constexpr std::uint16_t PROP_INSET_BOTTOM = 0xC048;
inline constexpr std::uint16_t PROP_INSET_LEFT = 0xC049;
inline constexpr std::uint16_t PROP_INSET_RIGHT = 0xC04A;
inline constexpr std::uint16_t PROP_ALIGN = 0xC006;
inline constexpr std::uint16_t PROP_TEXT_ATTR = 0xC018;
inline constexpr std::uint16_t PROP_BORDER_FIXED = 0x3018;
inline constexpr std::uint16_t PROP_BORDER_INNER = 0x3019;
inline constexpr std::uint16_t PROP_BORDER_CONTENT = 0x301A;
inline constexpr std::uint16_t PROP_BORDER_OUTER = 0x301B;
inline constexpr std::uint16_t PROP_FILL = 0x301C;
inline constexpr std::uint16_t PROP_COMMON_SET = 0x301D;
inline constexpr std::uint16_t PROP_LANG_SET_22_23 = 0x3024;
inline constexpr std::uint16_t PROP_LANG_SET_OTHER = 0x3025;
inline constexpr std::uint16_t PROP_LANG_SET_16 = 0x3026;
inline constexpr std::uint16_t PROP_LANG_SET_33_34_41 = 0x3027;
inline constexpr std::uint16_t PROP_LANG_SET_25 = 0x3028;
inline constexpr std::uint16_t PROP_FONT_NAME = 0x3001;
inline constexpr std::uint16_t PROP_FONT_STYLE = 0x3003;

// Messages of CoreWidget.
inline constexpr std::uint32_t WIDGET_HAS_PROPERTY = 0x3241;
inline constexpr std::uint32_t WIDGET_GET_PROPERTY = 0x3242;
inline constexpr std::uint32_t WIDGET_CLAIM_SLOT = 0x3243;
inline constexpr std::uint32_t WIDGET_PAINT_MSG = 0x3244;  // WIDGET_PAINT of the platform's services header
inline constexpr std::uint32_t WIDGET_DRAW = 0x3245;
inline constexpr std::uint32_t WIDGET_EVENT = 0x3246;
inline constexpr std::uint32_t WIDGET_KEY = 0x3247;
inline constexpr std::uint32_t WIDGET_KEY_CHAR = 0x3248;
inline constexpr std::uint32_t WIDGET_KEY_INFO = 0x3249;
inline constexpr std::uint32_t WIDGET_SET_PROPERTIES = 0x324E;
inline constexpr std::uint32_t WIDGET_GET_PROPERTIES = 0x324F;
inline constexpr std::uint32_t WIDGET_APPLY_PROPERTIES = 0x3250;
inline constexpr std::uint32_t WIDGET_INVALIDATE = 0x3251;
inline constexpr std::uint32_t WIDGET_SET_PROPERTY = 0x3252;
inline constexpr std::uint32_t WIDGET_REPORT_PROPERTY = 0x3253;
inline constexpr std::uint32_t WIDGET_FOCUS = 0x3254;
inline constexpr std::uint32_t WIDGET_SET_LANGUAGE = 0x3255;
inline constexpr std::uint32_t WIDGET_SET_STYLE = 0x3256;

// Every rectangle of the toolkit: screen pixels, empty when w or h is 0.
struct ByteRect {
  std::uint8_t x, y, w, h;
};
static_assert(sizeof(ByteRect) == 4);
inline constexpr bool rect_empty(const ByteRect& r) { return r.w == 0 || r.h == 0; }
extern const ByteRect kEmptyRect;

// A widget class: the object framework's descriptor and the class's default property list.
struct WidgetClass {
  ClassDescriptor base;
  const PropWord* defaults;  // may be null
};
static_assert(offsetof(WidgetClass, base) == 0);

struct PanelDescription;

// The constant description a panel creates one widget from; records of one screen stand in
// an array that ends after the record flagged last or before a record with id 0.
struct ScreenRecord {
  std::uint16_t id;
  const ClassDescriptor* cls;
  std::uint32_t kind;  // bits 0-30 the widget kind (zone id); bit 31 the array's last record
  const PropWord* properties;
  const PanelDescription* panel;  // panels only
  ObjWord target_index;           // panels: the window target index, 0 none
};
inline constexpr std::uint32_t SCREEN_RECORD_LAST = 0x80000000u;

// Local mask bits of the six cached properties.
inline constexpr std::uint8_t WIDGET_LOCAL_VISIBLE = 1;
inline constexpr std::uint8_t WIDGET_LOCAL_ENABLED = 2;
inline constexpr std::uint8_t WIDGET_LOCAL_INSET_TOP = 4;
inline constexpr std::uint8_t WIDGET_LOCAL_INSET_BOTTOM = 8;
inline constexpr std::uint8_t WIDGET_LOCAL_INSET_LEFT = 16;
inline constexpr std::uint8_t WIDGET_LOCAL_INSET_RIGHT = 32;
inline constexpr std::uint8_t WIDGET_NOT_CACHED = 255;

struct CoreWidget {
  Object head;
  const PropWord* initial;  // the screen record's list; not owned
  const PropWord* style;    // from the style table; not owned
  PropWord* own;            // phone heap; owned
  Object* container;        // the enclosing panel; null for the root
  std::uint32_t kind;
  std::uint32_t zero_word;
  std::uint16_t language_set;
  std::uint8_t visible;
  std::uint8_t enabled;
  std::uint8_t id;
  std::uint8_t dirty;
  std::uint8_t inset_top, inset_bottom, inset_right, inset_left;
  std::uint8_t local_mask;
};

extern const WidgetClass CoreWidget_Class;
inline const ClassDescriptor* core_widget_class() { return &CoreWidget_Class.base; }

inline CoreWidget* as_widget(Object* o) { return obj_cast<CoreWidget>(o); }

// Property lookup as WIDGET_GET_PROPERTY answers it: PROP_ABSENT when no list holds the id.
ObjWord widget_property(Object* widget, std::uint16_t id);
// The value set on the widget itself, by its style or by its screen record (class defaults
// not counted); PROP_ABSENT when none of those holds the id.
ObjWord widget_property_set_here(Object* widget, std::uint16_t id);
// The language set id for a UI language.
std::uint16_t widget_language_set_for(std::uint16_t language);
// True when the object's class chain reaches cls.
bool object_is_kind_of(const Object* object, const ClassDescriptor* cls);
// The handler of id on the object's own class chain (the catch-all not counted), or null.
ObjHandler object_handler(const Object* object, std::uint32_t id);

// What style selection needs of the layouts (zone layouts live above the core): the zone set
// of a layout object, or false when the layout is none of the zone-layout classes. Unset: no
// layout has one, so styles stay as they are.
void widget_zone_set_source_set(bool (*zone_set_of)(Object* layout, std::uint32_t* zone_set));

// Sets bits of the MessageParser's repaint flags (bit 0 a widget changed, bit 1 a full
// repaint); nothing before the parser exists.
void widget_mark_repaint(std::uint8_t bits);
inline constexpr std::uint8_t REPAINT_WIDGET_CHANGED = 1;
inline constexpr std::uint8_t REPAINT_ORDER_CHANGED = 2;
