/*
 * Builds the two constant window descriptions the picture viewer opens. Each window matches an
 * incoming command, key or widget report against its key table, and the matching row names a list
 * of actions. An action either sends a request to one of the child widgets or gives an event
 * number to the window's owner, so the decisions stay in the viewer's state machine. Both windows
 * have the same six children and differ in their tables and soft key texts. The descriptions point
 * into static storage, so callers may keep the pointers.
 */
#include "browser/image/picture_viewer_screens.h"

#include "objui/layouts/zone_tables.h"
#include "objui/panels/panel.h"
#include "objui/widgets/key_widgets.h"
#include "objui/widgets/scrollbar_widget.h"
#include "objui/widgets/select_bitmap_widget.h"
#include "platform/lib/text_id.h"

namespace {

// Marks the end of an action list. Every list below carries it on its final action, alone or
// combined with other flags, and a new list must do the same.
constexpr std::uint32_t kLast = ACT_LAST;
constexpr std::uint32_t kZonePicture = 115;
constexpr std::uint32_t kZoneSet = 89;
// The viewer's commands.
constexpr std::uint16_t kCmdPicture = 107, kCmdLabel = 108, kCmdAreaFrame = 109, kCmdLeftLabel = 112;
// The window events the viewer turns into its machine's events.
constexpr std::uint16_t kEvLeft = 102, kEvRight = 103, kEvAreaTake = 104, kEvAreaCancel = 105, kEvEnd = 106,
                        kEvUpAtTop = 110, kEvDownAtBottom = 111;
// MMI event 1611 as the root hands it to the top window.
constexpr std::uint16_t kCodeMmi1611 = 0x8057;
constexpr std::uint16_t kTextOptions = 1506, kTextBack = 1476, kTextOk = 1516, kTextDone = 1479;

constexpr std::uint16_t key_down(std::uint16_t k) { return static_cast<std::uint16_t>(PANEL_KEY_DOWN | k); }
// Makes an action that reports an event to the window's owner. It already carries the last flag,
// so nothing can follow it in a list.
constexpr PanelAction owner(std::uint16_t event) { return {ACT_OWNER, event, kLast, 0, 0, 0}; }

// The command's property list and position record go to the picture: it keeps writing its
// scroll offset into the record.
constexpr PanelAction kSetPicture[] = {{PICVIEW_W_PICTURE, static_cast<std::uint16_t>(WIDGET_SET_PROPERTIES),
                                        ACT_EVENT_A1 | ACT_EVENT_A2 | kLast, 0, 0, 0}};
// The title label's screen record and property list go to the indicator owner, which shows it
// in the indicator line while the window is open.
constexpr PanelAction kSetLabel[] = {
    {PICVIEW_W_INDICATORS, static_cast<std::uint16_t>(WIDGETLA_ADD), ACT_EVENT_A1 | ACT_EVENT_A2 | kLast, 0, 0, 0}};
constexpr PanelAction kLeftLabel[] = {
    {PICVIEW_W_LEFT, static_cast<std::uint16_t>(SOFTBUTTON_SET_TEXT), ACT_EVENT_A1 | kLast, 0, 0, 0}};
constexpr PanelAction kAreaFrame[] = {
    {PICVIEW_W_PICTURE, static_cast<std::uint16_t>(SELBMP_SHOW), ACT_EVENT_A1 | kLast, 0, 0, 0}};
// The first action moves the view and the second consumes the key. The last flag belongs on the
// second one: on the first it would end the list before the key is consumed.
constexpr PanelAction kUp[] = {{PICVIEW_W_PICTURE, static_cast<std::uint16_t>(SELBMP_UP), 0, 0, 0, 0},
                               {ACT_CONSUME, 0, kLast, 0, 0, 0}};
constexpr PanelAction kDown[] = {{PICVIEW_W_PICTURE, static_cast<std::uint16_t>(SELBMP_DOWN), 0, 0, 0, 0},
                                 {ACT_CONSUME, 0, kLast, 0, 0, 0}};
constexpr PanelAction kLeft[] = {{PICVIEW_W_PICTURE, static_cast<std::uint16_t>(SELBMP_LEFT), 0, 0, 0, 0},
                                 {ACT_CONSUME, 0, kLast, 0, 0, 0}};
constexpr PanelAction kRight[] = {{PICVIEW_W_PICTURE, static_cast<std::uint16_t>(SELBMP_RIGHT), 0, 0, 0, 0},
                                  {ACT_CONSUME, 0, kLast, 0, 0, 0}};
constexpr PanelAction kEnd[] = {owner(kEvEnd)};
constexpr PanelAction kTaken[] = {{ACT_CONSUME, 0, kLast, 0, 0, 0}};

// The same two soft key widgets mean different things on each screen: left gives 102 here and 104
// on the area screen, right gives 103 here and 105 there.
constexpr PanelAction kPictureLeft[] = {owner(kEvLeft)};
constexpr PanelAction kPictureRight[] = {owner(kEvRight)};
constexpr PanelAction kAtTop[] = {owner(kEvUpAtTop)};
constexpr PanelAction kAtBottom[] = {owner(kEvDownAtBottom)};
constexpr PanelAction kAreaLeft[] = {owner(kEvAreaTake)};
constexpr PanelAction kAreaRight[] = {owner(kEvAreaCancel)};

// Rows common to both tables. None of them has KEY_ENTRY_LAST, so a table that uses the macro must
// add rows of its own and set that flag on the final one. Up and down each answer to two key codes
// (23 and 2, 24 and 8), left and right to one.
#define SHARED_KEYS                                                                     \
  {kCmdPicture, PANEL_SUB_COMMAND, kSetPicture}, {kCmdLabel, PANEL_SUB_COMMAND, kSetLabel}, \
      {key_down(23), PANEL_SUB_HANDSET, kUp}, {key_down(2), PANEL_SUB_HANDSET, kUp},         \
      {key_down(24), PANEL_SUB_HANDSET, kDown}, {key_down(8), PANEL_SUB_HANDSET, kDown},     \
      {key_down(4), PANEL_SUB_HANDSET, kLeft}, {key_down(6), PANEL_SUB_HANDSET, kRight},     \
      {KEY_REPORT, PICVIEW_W_CLEAR, kEnd}, {KEY_REPORT, PICVIEW_W_OTHERS, kTaken}

// Only this table turns the picture's top and bottom reports into events, so scrolling past an end
// cannot change the picture while the area screen is up.
constexpr PanelKeyEntry kPictureKeys[] = {
    SHARED_KEYS,
    {kCmdLeftLabel, PANEL_SUB_COMMAND, kLeftLabel},
    {SOFTBUTTON_PRESSED, PICVIEW_W_LEFT, kPictureLeft},
    {SOFTBUTTON_PRESSED, PICVIEW_W_RIGHT, kPictureRight},
    {SELBMP_AT_TOP, PICVIEW_W_PICTURE, kAtTop},
    {SELBMP_AT_BOTTOM, PICVIEW_W_PICTURE, kAtBottom},
    {kCodeMmi1611, PANEL_SUB_HANDSET | KEY_ENTRY_LAST, kEnd},
};
constexpr PanelKeyEntry kAreaKeys[] = {
    SHARED_KEYS,
    {kCmdAreaFrame, PANEL_SUB_COMMAND, kAreaFrame},
    {SOFTBUTTON_PRESSED, PICVIEW_W_LEFT, kAreaLeft},
    {SOFTBUTTON_PRESSED, PICVIEW_W_RIGHT, kAreaRight},
    {kCodeMmi1611, PANEL_SUB_HANDSET | KEY_ENTRY_LAST, kEnd},
};
#undef SHARED_KEYS

// Detector 17 reports the clear key; detector 19 takes the keys nobody before it took, so
// that they do not reach the card under the viewer.
constexpr KeyListEntry kClearKey[] = {{PICVIEW_KEY_CLEAR, 1, 0, 1, 1}, {0, 0, 0, 0, 0}};
constexpr KeyListEntry kOtherKeys[] = {{KEY_ANY, 1, 0, 1, 1}, {0, 0, 0, 0, 0}};

// The soft keys' labels sit against their zones' outer edges.
const SoftButtonFont kLeftFont = {"small", "bold", 0, 4};
const SoftButtonFont kRightFont = {"small", "bold", 0, 5};
const LayoutDescriptor kLayout = {nullptr, kZoneSet};

// Keeps the records and the description that points at them together. Once built it must not be
// copied or moved, as the copy's description would still point at the old children.
struct Screen {
  ScreenRecord children[6];
  PanelDescription description;
};

void build(Screen& s, const PanelKeyEntry* keys, std::uint16_t left, std::uint16_t right) {
  s.children[0] = {PICVIEW_W_PICTURE, &SelectBitmapWidget_Class.base, kZonePicture, nullptr, nullptr, 0};
  s.children[1] =
      softbutton_record(PICVIEW_W_LEFT, ZONE_SOFTKEY_LEFT, text_ref(left), PICVIEW_KEY_LEFT_SOFT, &kLeftFont);
  s.children[2] =
      softbutton_record(PICVIEW_W_RIGHT, ZONE_SOFTKEY_RIGHT, text_ref(right), PICVIEW_KEY_RIGHT_SOFT, &kRightFont);
  s.children[3] = {PICVIEW_W_INDICATORS, &WidgetLA_Class.base, 0, nullptr, nullptr, 0};
  // The record's property field carries a key list for this widget class, hence the cast; the
  // pointer is passed on unchanged.
  s.children[4] = {PICVIEW_W_CLEAR, &KeyDetectorWidget_Class.base, 0, reinterpret_cast<const PropWord*>(kClearKey),
                   nullptr, 0};
  // The catch-all detector has to stay behind the clear key's detector, or it would take that key
  // first. As the final child it also carries the end mark.
  s.children[5] = {PICVIEW_W_OTHERS, &KeyDetectorWidget_Class.base, SCREEN_RECORD_LAST,
                   reinterpret_cast<const PropWord*>(kOtherKeys), nullptr, 0};
  s.description = {s.children, keys, &kLayout};
}

}  // namespace

PictureViewerScreens picture_viewer_screens() {
  static Screen picture, area;
  // Initialising this static runs both builds once, on the first call; later calls return pointers
  // to the same two screens.
  static const bool built = [] {
    build(picture, kPictureKeys, kTextOptions, kTextBack);
    build(area, kAreaKeys, kTextOk, kTextDone);
    return true;
  }();
  (void)built;
  return {&picture.description, &area.description};
}
