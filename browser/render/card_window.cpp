#include "browser/render/card_window.h"

#include "objui/layouts/link_layout.h"
#include "objui/layouts/zone_tables.h"
#include "objui/panels/link_panel.h"
#include "objui/widgets/display_widgets.h"
#include "objui/widgets/input_widgets.h"
#include "objui/widgets/label_widget.h"

// The toolkit's table widget; its header's cell records clash with the renderer's own.
extern const WidgetClass TableWidget_Class;

namespace {

constexpr std::uint16_t kLinks = CARD_WINDOW_LINKS_ID;
constexpr std::uint16_t kCommand = PANEL_SUB_COMMAND;

// The link panel starts empty: the renderer adds the card's widgets.
const LayoutDescriptor kLinkLayout = {&LinkhandlerLayout_Class, 0};
const PanelDescription kLinkPanel = {nullptr, nullptr, &kLinkLayout};
const LayoutDescriptor kWholeScreen = {nullptr, 1};
const ScreenRecord kChildren[] = {
    {kLinks, &Linkhandler_Class.base, ZONE_SCREEN | SCREEN_RECORD_LAST, nullptr, &kLinkPanel, 0}};

// 113 (a1 the widget's screen record): the link panel adds it and reports 101, which pulls
// the next step as 114.
constexpr PanelAction kCreate[] = {
    {kLinks, static_cast<std::uint16_t>(PANEL_ADD_WIDGET), ACT_EVENT_A1 | ACT_SWAP_12 | ACT_LAST, 0, 0, 0}};
constexpr PanelAction kAdded[] = {{ACT_OWNER, PENC_CMD_NEXT, ACT_LAST, 0, 0, 0}};
// 109 (a1 the widget number, a2 the request {message, event, a, b, c}): the link panel passes
// the message to that widget and reports 109 with the request, which pulls the next step as 120.
constexpr PanelAction kRequest[] = {
    {kLinks, static_cast<std::uint16_t>(LINKHANDLER_CHILD_MESSAGE), ACT_EVENT_A1 | ACT_EVENT_A2 | ACT_LAST, 0, 0, 0}};
constexpr PanelAction kPassed[] = {{ACT_OWNER, PENC_CMD_NEXT_OWN, ACT_EVENT_A1 | ACT_LAST, 0, 0, 0}};
// 130 (a1 the widget): that widget takes the focus (coming back from the row view).
constexpr PanelAction kShownAt[] = {
    {kLinks, static_cast<std::uint16_t>(LINKHANDLER_FOCUS_CHILD), ACT_EVENT_A1 | ACT_LAST, 0, 0, 0}};
// 103 from the Options list, and the select key: the link panel reports its focus as 105
// (a1 the focused widget, or the table's cell), which reaches the renderer as 103.
constexpr PanelAction kReportFocus[] = {
    {kLinks, static_cast<std::uint16_t>(LINKHANDLER_REPORT_FOCUS), ACT_LAST, 0, 0, 0}};
constexpr PanelAction kFocusReport[] = {{ACT_OWNER, PENC_CMD_SELECT, ACT_EVENT_A1 | ACT_LAST, 0, 0, 0}};
// The focus moved (110, a1 the widget or 0 when it is not shown): 123 labels the select entry.
constexpr PanelAction kFocusChanged[] = {{ACT_OWNER, PENC_CMD_FOCUS, ACT_EVENT_A1 | ACT_LAST, 0, 0, 0}};
// Commands the window only takes note of: the layout, done, pause, the soft-key label, shown.
constexpr PanelAction kTaken[] = {{ACT_CONSUME, 0, ACT_LAST, 0, 0, 0}};
constexpr PanelAction kInvalidate[] = {{kLinks, 0, ACT_LAST, 0, 0, 0}};
// Keys: up and down to the link panel, whose refusals (112, 113) come back in a later pass.
constexpr PanelAction kDown[] = {{kLinks, LINK_KEY_DOWN, ACT_LAST, 0, 0, 0}};
constexpr PanelAction kUp[] = {{kLinks, LINK_KEY_UP, ACT_LAST, 0, 0, 0}};
constexpr PanelAction kSelect[] = {{kLinks, LINK_KEY_SELECT, ACT_LAST, 0, 0, 0}};
constexpr PanelAction kRepostBefore[] = {{ACT_REPOST, LINK_BEFORE_START, ACT_LAST, 0, 0, 0}};
constexpr PanelAction kRepostPast[] = {{ACT_REPOST, LINK_PAST_END, ACT_LAST, 0, 0, 0}};
constexpr PanelAction kBackBefore[] = {{kLinks, LINK_BEFORE_START, ACT_LAST, 0, 0, 0}};
constexpr PanelAction kBackPast[] = {{kLinks, LINK_PAST_END, ACT_LAST, 0, 0, 0}};
constexpr PanelAction kOptions[] = {{ACT_OWNER, PENC_CMD_OPTIONS, ACT_LAST, 0, 0, 0}};
constexpr PanelAction kBack[] = {{ACT_OWNER, PENC_CMD_BACK, ACT_LAST, 0, 0, 0}};
// 132 from the Options list's picture entry: the renderer opens the picture viewer on 133.
constexpr PanelAction kViewer[] = {{ACT_OWNER, PENC_CMD_VIEWER, ACT_LAST, 0, 0, 0}};

constexpr PanelKeyEntry kKeys[] = {
    {PENC_CMD_CREATE, kCommand, kCreate},
    {LINK_CHILD_ADDED, kLinks, kAdded},
    {PENC_CMD_SET_WIDGET, kCommand, kRequest},
    {LINK_MESSAGE_PASSED, kLinks, kPassed},
    {PENC_CMD_SHOWN_AT, kCommand, kShownAt},
    {PENC_CMD_SELECT, kCommand, kReportFocus},
    {LINK_FOCUS_REPORT, kLinks, kFocusReport},
    {LINK_FOCUS_CHANGED, kLinks, kFocusChanged},
    {PENC_CMD_LAYOUT, kCommand, kTaken},
    {PENC_CMD_DONE, kCommand, kInvalidate},
    {PENC_CMD_PAUSE, kCommand, kTaken},
    {PENC_CMD_RIGHT_LABEL, kCommand, kTaken},
    {PENC_CMD_SHOWN, kCommand, kInvalidate},
    {PENC_CMD_PICTURES, kCommand, kViewer},
    {PANEL_KEY_DOWN | CARD_KEY_DOWN, PANEL_SUB_HANDSET, kDown},
    {PANEL_KEY_DOWN | CARD_KEY_UP, PANEL_SUB_HANDSET, kUp},
    {PANEL_KEY_DOWN | CARD_KEY_SELECT, PANEL_SUB_HANDSET, kSelect},
    {PANEL_KEY_DOWN | CARD_KEY_LEFT_SOFT, PANEL_SUB_HANDSET, kOptions},
    {PANEL_KEY_DOWN | CARD_KEY_RIGHT_SOFT, PANEL_SUB_HANDSET, kBack},
    {LINK_BEFORE_START, kLinks, kRepostBefore},
    {LINK_PAST_END, kLinks, kRepostPast},
    {LINK_BEFORE_START, ACT_REPOST, kBackBefore},
    {LINK_PAST_END, ACT_REPOST | KEY_ENTRY_LAST, kBackPast},
};

const PanelDescription kCardWindow = {kChildren, kKeys, &kWholeScreen};

// Inputs and selects show their text between brackets.
constexpr std::uint16_t kFieldBracketed = 2;
const PropWord kInputProperties[] = {2, prop_packed(PROP_FIELD_KIND, kFieldBracketed)};

}  // namespace

PanelEncoderScreens card_window_screens() {
  PanelEncoderScreens s;
  s.card_window = &kCardWindow;
  s.label = &LabelWidget_Class.base;
  s.anchor = &AnchorWidget_Class.base;
  s.input = &InputWidget_Class.base;
  s.bitmap = &ScrollBitmapWidget_Class.base;
  s.bitmap_anchor = &BmpAnchorWidget_Class.base;
  s.fallback = &LabelWidget_Class.base;
  s.table = &TableWidget_Class.base;
  s.line = &LineWidget_Class.base;
  s.input_properties = kInputProperties;
  return s;
}
