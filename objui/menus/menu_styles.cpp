// The four menu styles: one window each (an absorber, the element lists and a scroll bar in
// zone set 8), their key tables, and the appearance that maps an item's actions to elements:
// the row's text (element 3), the left and right soft keys of the focused item (4 and 5),
// style 2's picture and help line (8 and 6).
#include <array>

#include "objui/layouts/zone_tables.h"
#include "objui/menus/menu_tree.h"
#include "objui/widgets/list_widget.h"
#include "objui/widgets/scrollbar_widget.h"

namespace {

constexpr std::uint32_t kLast = ACT_LAST;
constexpr std::uint32_t kB = ACT_EVENT_A1, kBC = ACT_EVENT_A1 | ACT_EVENT_A2;
const LayoutDescriptor kSet8 = {nullptr, 8};

// Handset keys.
enum : std::uint16_t { K_SELECT = 14, K_CLEAR = 15, K_END = 18, K_UP = 23, K_DOWN = 24, K_LEFT = 25, K_RIGHT = 26, K_OPTION = 33,
                       K_HASH = 11, K_STAR = 12 };
constexpr std::uint16_t kMmiEventCode = 0x8057;
constexpr std::uint16_t kListReport = 92;
constexpr std::uint16_t kRootEvent = 25;

enum : std::uint8_t { W_ABSORB = 1, W_TEXT = 3, W_LEFT = 4, W_RIGHT = 5, W_HELP = 6, W_SCROLL = 7, W_PICTURE = 8 };

constexpr PanelAction owner(std::uint16_t event, ObjWord a1 = 0, ObjWord a2 = 0, std::uint32_t flags = kLast) {
  return {ACT_OWNER, event, flags, a1, a2, 0};
}
constexpr PanelAction to(std::uint16_t target, std::uint32_t message, std::uint32_t flags, ObjWord a1 = 0, ObjWord a2 = 0,
                         ObjWord a3 = 0) {
  return {target, static_cast<std::uint16_t>(message), flags, a1, a2, a3};
}

constexpr PanelAction kSelectKey[] = {owner(MENU_EVENT_READY)};
constexpr PanelAction kRightUp[] = {owner(MENU_EVENT_RELEASE, 2, 2, 0), {ACT_NOT_CONSUMED, 0, kLast, 0, 0, 0}};
constexpr PanelAction kSoft1[] = {owner(MENU_EVENT_SELECT_KEY, 0, 0, 0), owner(MENU_EVENT_SELECT, 2, 1)};
constexpr PanelAction kSoft2[] = {owner(MENU_EVENT_SELECT_KEY, 0, 0, 0), owner(MENU_EVENT_SELECT, 2, 2)};
constexpr PanelAction kSoft3[] = {owner(MENU_EVENT_SELECT_KEY, 0, 0, 0), owner(MENU_EVENT_SELECT, 2, 3)};
constexpr PanelAction kUp[] = {owner(MENU_EVENT_NAVIGATE, 0, MENU_NAV_UP)};
constexpr PanelAction kDown[] = {owner(MENU_EVENT_NAVIGATE, 0, MENU_NAV_DOWN)};
#define DIGIT(n)                                                            \
  constexpr PanelAction kDigit##n[] = {{ACT_OWNER_ALWAYS, MENU_EVENT_DIGIT, 0, n, 0, 0}, \
                                       to(W_ABSORB, ABSORB_ACTIVE, kLast)};
DIGIT(1) DIGIT(2) DIGIT(3) DIGIT(4) DIGIT(5) DIGIT(6) DIGIT(7) DIGIT(8) DIGIT(9) DIGIT(10)
#undef DIGIT
constexpr PanelAction kStar[] = {{ACT_OWNER_ALWAYS, MENU_EVENT_DIGIT, 0, K_STAR, MENU_NAV_EXIT, 0},
                                 to(W_ABSORB, ABSORB_ACTIVE, kLast)};
constexpr PanelAction kHash[] = {owner(MENU_EVENT_HASH, K_HASH, 0, 0), to(W_ABSORB, ABSORB_ACTIVE, kLast)};
constexpr PanelAction kLeave[] = {owner(MENU_EVENT_NAVIGATE, 0, MENU_NAV_EXIT, 0), {ACT_NOT_CONSUMED, 0, kLast, 0, 0, 0}};
constexpr PanelAction kLeaveAlways[] = {{ACT_OWNER_ALWAYS, MENU_EVENT_NAVIGATE, 0, 0, MENU_NAV_EXIT, 0},
                                        {ACT_NOT_CONSUMED, 0, kLast, 0, 0, 0}};
constexpr PanelAction kAbsorbOn[] = {to(W_ABSORB, WIDGET_SET_PROPERTY, kLast, PROP_ABSORB, 1)};
constexpr PanelAction kAbsorbOff[] = {to(W_ABSORB, WIDGET_SET_PROPERTY, kLast, PROP_ABSORB, 0)};
constexpr std::uint16_t kFocusReported = 117;
constexpr PanelAction kReport[] = {{ACT_OWNER, kFocusReported, kBC | kLast, 0, 0, 0}};
constexpr PanelAction kScrollAt[] = {to(W_SCROLL, WIDGET_SET_PROPERTY, ACT_EVENT_A2, PROP_SCROLL_POSITION),
                                     to(W_SCROLL, WIDGET_INVALIDATE, kLast, 1)};
constexpr PanelAction kScrollTop[] = {to(W_SCROLL, SCROLLBAR_TOP_DOWN, kLast)};
constexpr PanelAction kRoot[] = {{ACT_ROOT_EVENT, kRootEvent, kLast, 0, 0, 0}};
// A list takes no properties from its record (that word holds its child count): the text
// rows get theirs when the window is created.
extern const PropWord kListProps[];
const PanelAction kCreated[] = {{W_TEXT, static_cast<std::uint16_t>(WIDGET_SET_PROPERTIES), kLast, obj_word(kListProps), 0, 0}};
constexpr PanelAction kFinished[] = {{ACT_OWNER, MENU_CMD_FINISHED, kBC | kLast, 0, 0, 0}};

// The list commands, for the lists of one style (text, left and right soft keys).
#define LIST_ACTIONS(S, L3, L4, L5)                                                                               \
  constexpr PanelAction kPrev##S[] = {to(L3, WIDGET_EVENT, 0, 5), to(L4, WIDGET_EVENT, 0, 5),                     \
                                      to(L5, WIDGET_EVENT, kLast, 5)};                                            \
  constexpr PanelAction kNext##S[] = {to(L3, WIDGET_EVENT, 0, 4), to(L4, WIDGET_EVENT, 0, 4),                     \
                                      to(L5, WIDGET_EVENT, kLast, 4)};                                            \
  constexpr PanelAction kRow3##S[] = {to(L3, WIDGET_EVENT, kBC | ACT_ROTATE_RIGHT | kLast, 0, 0, 0)};                   \
  constexpr PanelAction kRow4##S[] = {to(L4, WIDGET_EVENT, kBC | ACT_ROTATE_RIGHT | kLast, 0, 0, 0)};                   \
  constexpr PanelAction kRow5##S[] = {to(L5, WIDGET_EVENT, kBC | ACT_ROTATE_RIGHT | kLast, 0, 0, 0)};                   \
  constexpr PanelAction kPut3##S[] = {to(L3, WIDGET_EVENT, kBC | ACT_ROTATE_RIGHT, 0, 0, 8), to(L3, WIDGET_INVALIDATE, kLast, 1)}; \
  constexpr PanelAction kPut4##S[] = {to(L4, WIDGET_EVENT, kBC | ACT_ROTATE_RIGHT, 0, 0, 8), to(L4, WIDGET_INVALIDATE, kLast, 1)}; \
  constexpr PanelAction kPut5##S[] = {to(L5, WIDGET_EVENT, kBC | ACT_ROTATE_RIGHT, 0, 0, 8), to(L5, WIDGET_INVALIDATE, kLast, 1)}; \
  constexpr PanelAction kClear##S[] = {to(L3, WIDGET_EVENT, 0, 2), to(L4, WIDGET_EVENT, 0, 2),                    \
                                       to(L5, WIDGET_EVENT, 0, 2),                                                \
                                       to(W_SCROLL, WIDGET_SET_PROPERTY, kLast, PROP_SCROLL_TOP, 0)};             \
  constexpr PanelAction kFocusReport##S[] = {to(L3, WIDGET_EVENT, kLast, 6)};                                     \
  constexpr PanelAction kFocusRow##S[] = {to(L3, WIDGET_EVENT, kBC | ACT_ROTATE_RIGHT, 0, 0, 9),                        \
                                          to(L4, WIDGET_EVENT, kBC | ACT_ROTATE_RIGHT, 0, 0, 9),                        \
                                          to(L5, WIDGET_EVENT, kBC | ACT_ROTATE_RIGHT | kLast, 0, 0, 9)};               \
  constexpr PanelAction kFocus##S[] = {to(L3, WIDGET_EVENT, kB | ACT_SWAP_12, 0, 7),                              \
                                       to(L4, WIDGET_EVENT, kB | ACT_SWAP_12, 0, 7),                              \
                                       to(L5, WIDGET_EVENT, kB | ACT_SWAP_12 | kLast, 0, 7)};

#define MENU_KEYS(S, L3)                                                     \
  {PANEL_KEY_DOWN | K_SELECT, PANEL_SUB_HANDSET, kSelectKey},                              \
  {PANEL_KEY_UP | K_RIGHT, PANEL_SUB_HANDSET, kRightUp},                                   \
  {PANEL_KEY_DOWN | K_LEFT, PANEL_SUB_HANDSET, kSoft1},                                    \
  {PANEL_KEY_DOWN | K_RIGHT, PANEL_SUB_HANDSET, kSoft2},                                   \
  {PANEL_KEY_DOWN | K_OPTION, PANEL_SUB_HANDSET, kSoft3},                                  \
  {PANEL_KEY_DOWN | K_UP, PANEL_SUB_HANDSET, kUp},                                         \
  {PANEL_KEY_DOWN | K_DOWN, PANEL_SUB_HANDSET, kDown},                                     \
  {PANEL_KEY_DOWN | 1, PANEL_SUB_HANDSET, kDigit1},                                        \
  {PANEL_KEY_DOWN | 2, PANEL_SUB_HANDSET, kDigit2},                                        \
  {PANEL_KEY_DOWN | 3, PANEL_SUB_HANDSET, kDigit3},                                        \
  {PANEL_KEY_DOWN | 4, PANEL_SUB_HANDSET, kDigit4},                                        \
  {PANEL_KEY_DOWN | 5, PANEL_SUB_HANDSET, kDigit5},                                        \
  {PANEL_KEY_DOWN | 6, PANEL_SUB_HANDSET, kDigit6},                                        \
  {PANEL_KEY_DOWN | 7, PANEL_SUB_HANDSET, kDigit7},                                        \
  {PANEL_KEY_DOWN | 8, PANEL_SUB_HANDSET, kDigit8},                                        \
  {PANEL_KEY_DOWN | 9, PANEL_SUB_HANDSET, kDigit9},                                        \
  {PANEL_KEY_DOWN | 10, PANEL_SUB_HANDSET, kDigit10},                                      \
  {PANEL_KEY_DOWN | K_STAR, PANEL_SUB_HANDSET, kStar},                                     \
  {PANEL_KEY_DOWN | K_HASH, PANEL_SUB_HANDSET, kHash},                                     \
  {PANEL_KEY_DOWN | K_CLEAR, PANEL_SUB_HANDSET, kLeave},                                   \
  {PANEL_KEY_DOWN | K_END, PANEL_SUB_HANDSET, kLeave},                                     \
  {kMmiEventCode, PANEL_SUB_HANDSET, kLeaveAlways},                                        \
  {MENU_CMD_ABSORB_ON, PANEL_SUB_COMMAND, kAbsorbOn},                                      \
  {MENU_CMD_ABSORB_OFF, PANEL_SUB_COMMAND, kAbsorbOff},                                    \
  {MENU_CMD_UP, PANEL_SUB_COMMAND, kPrev##S},                                              \
  {MENU_CMD_DOWN, PANEL_SUB_COMMAND, kNext##S},                                            \
  {162, PANEL_SUB_COMMAND, kRow3##S},                                                      \
  {163, PANEL_SUB_COMMAND, kRow4##S},                                                      \
  {164, PANEL_SUB_COMMAND, kRow5##S},                                                      \
  {152, PANEL_SUB_COMMAND, kPut3##S},                                                      \
  {153, PANEL_SUB_COMMAND, kPut4##S},                                                      \
  {154, PANEL_SUB_COMMAND, kPut5##S},                                                      \
  {MENU_CMD_CLEAR, PANEL_SUB_COMMAND, kClear##S},                                          \
  {MENU_CMD_REPORT_FOCUS, PANEL_SUB_COMMAND, kFocusReport##S},                             \
  {MENU_CMD_FOCUS_ROW, PANEL_SUB_COMMAND, kFocusRow##S},                                   \
  {MENU_CMD_FOCUS, PANEL_SUB_COMMAND, kFocusRow##S},                                       \
  {MENU_CMD_FOCUS_AT, PANEL_SUB_COMMAND, kFocus##S},                                       \
  {kListReport, L3, kReport},                                                              \
  {MENU_CMD_SCROLL_AT, PANEL_SUB_COMMAND, kScrollAt},                                      \
  {MENU_CMD_SCROLL_TOP, PANEL_SUB_COMMAND, kScrollTop},                                    \
  {MENU_CMD_ROOT_EVENT, PANEL_SUB_COMMAND, kRoot},                                         \
  {PANEL_EVENT_CREATED, PANEL_SUB_OWN, kCreated}

LIST_ACTIONS(0, W_TEXT, W_LEFT, W_RIGHT)

// Style 2's picture and help line.
constexpr PanelAction kRow8[] = {to(W_PICTURE, WIDGET_EVENT, kBC | ACT_ROTATE_RIGHT | kLast, 0, 0, 0)};
constexpr PanelAction kRow6[] = {to(W_HELP, WIDGET_EVENT, kBC | ACT_ROTATE_RIGHT | kLast, 0, 0, 0)};
constexpr PanelAction kPut8[] = {to(W_PICTURE, WIDGET_EVENT, kBC | ACT_ROTATE_RIGHT, 0, 0, 8), to(W_PICTURE, WIDGET_INVALIDATE, kLast, 1)};
constexpr PanelAction kPut6[] = {to(W_HELP, WIDGET_EVENT, kBC | ACT_ROTATE_RIGHT, 0, 0, 8), to(W_HELP, WIDGET_INVALIDATE, kLast, 1)};
constexpr PanelAction kPrev2[] = {to(W_TEXT, WIDGET_EVENT, 0, 5), to(W_LEFT, WIDGET_EVENT, 0, 5), to(W_RIGHT, WIDGET_EVENT, 0, 5),
                                  to(W_HELP, WIDGET_EVENT, 0, 5), to(W_PICTURE, WIDGET_EVENT, kLast, 5)};
constexpr PanelAction kNext2[] = {to(W_TEXT, WIDGET_EVENT, 0, 4), to(W_LEFT, WIDGET_EVENT, 0, 4), to(W_RIGHT, WIDGET_EVENT, 0, 4),
                                  to(W_HELP, WIDGET_EVENT, 0, 4), to(W_PICTURE, WIDGET_EVENT, kLast, 4)};
constexpr PanelAction kClear2[] = {to(W_TEXT, WIDGET_EVENT, 0, 2), to(W_LEFT, WIDGET_EVENT, 0, 2), to(W_RIGHT, WIDGET_EVENT, 0, 2),
                                   to(W_HELP, WIDGET_EVENT, 0, 2), to(W_PICTURE, WIDGET_EVENT, 0, 2),
                                   to(W_SCROLL, WIDGET_SET_PROPERTY, kLast, PROP_SCROLL_TOP, 0)};
const PanelKeyEntry kStyle2First[] = {
    {MENU_CMD_UP, PANEL_SUB_COMMAND, kPrev2}, {MENU_CMD_DOWN, PANEL_SUB_COMMAND, kNext2},
    {MENU_CMD_CLEAR, PANEL_SUB_COMMAND, kClear2}};

const PanelKeyEntry kKeys[] = {
    MENU_KEYS(0, W_TEXT), {MENU_CMD_FINISHED, PANEL_SUB_COMMAND | KEY_ENTRY_LAST, kFinished}};

#define STYLE2_ENTRIES                                      \
  {161, PANEL_SUB_COMMAND, kRow8}, {165, PANEL_SUB_COMMAND, kRow6}, \
  {151, PANEL_SUB_COMMAND, kPut8}, {155, PANEL_SUB_COMMAND, kPut6}, \
  {MENU_CMD_FINISHED, PANEL_SUB_COMMAND | KEY_ENTRY_LAST, kFinished}
// The style-2 table matches its own list commands first.
const PanelKeyEntry kKeys2[] = {kStyle2First[0], kStyle2First[1], kStyle2First[2], MENU_KEYS(0, W_TEXT), STYLE2_ENTRIES};
#undef STYLE2_ENTRIES
#undef MENU_KEYS
#undef LIST_ACTIONS

// The windows.
constexpr std::uint8_t kThreeRows[] = {0, 14, 27};
const ListParameters kOneRow = {1, 1, 0, 0, 1, nullptr, nullptr};
const ListParameters kRows3 = {3, 1, 0, 0, 1, kThreeRows, nullptr};
const PropWord kAbsorbProps[] = {2, prop_packed(PROP_ABSORB, 0)};
// The text rows: highlighted focus, items inset by 1 at the sides and the top.
const PropWord kListProps[] = {6, prop_packed(0xC01C, 1), prop_wide(0x300A), 1, prop_wide(0x300C), 1};
const PropWord kScrollProps[] = {4, prop_packed(PROP_SCROLL_POSITION, 0), prop_packed(PROP_SCROLL_COUNT, 1),
                                 prop_packed(PROP_SCROLL_TOP, 0)};

#define LIST(id, zone, params) {id, &ListWidget_Class.base, zone, nullptr, nullptr, obj_word(&params)}
const ScreenRecord kWindow1Row[] = {
    {W_ABSORB, &AbsorbWidget_Class.base, ZONE_SCREEN, kAbsorbProps, nullptr, 0},
    LIST(W_TEXT, ZONE_CONTENT, kOneRow),
    LIST(W_LEFT, ZONE_SOFTKEY_LEFT, kOneRow),
    LIST(W_RIGHT, ZONE_SOFTKEY_RIGHT, kOneRow),
    {W_SCROLL, &ScrollbarWidget_Class.base, ZONE_SCROLLBAR | SCREEN_RECORD_LAST, kScrollProps, nullptr, 0}};
const ScreenRecord kWindow3Rows[] = {
    {W_ABSORB, &AbsorbWidget_Class.base, ZONE_SCREEN, kAbsorbProps, nullptr, 0},
    LIST(W_TEXT, ZONE_CONTENT, kRows3),
    LIST(W_LEFT, ZONE_SOFTKEY_LEFT, kOneRow),
    LIST(W_RIGHT, ZONE_SOFTKEY_RIGHT, kOneRow),
    {W_SCROLL, &ScrollbarWidget_Class.base, ZONE_SCROLLBAR | SCREEN_RECORD_LAST, kScrollProps, nullptr, 0}};
const ScreenRecord kWindowPicture[] = {
    {W_ABSORB, &AbsorbWidget_Class.base, ZONE_SCREEN, kAbsorbProps, nullptr, 0},
    LIST(W_PICTURE, ZONE_CONTENT, kOneRow),
    LIST(W_TEXT, ZONE_TITLE_BAND, kOneRow),
    LIST(W_HELP, ZONE_TITLE, kOneRow),
    LIST(W_LEFT, ZONE_SOFTKEY_LEFT, kOneRow),
    LIST(W_RIGHT, ZONE_SOFTKEY_RIGHT, kOneRow),
    {W_SCROLL, &ScrollbarWidget_Class.base, ZONE_SCROLLBAR | SCREEN_RECORD_LAST, kScrollProps, nullptr, 0}};
// Style 3: the multi-selection rows, no scroll bar.
const ScreenRecord kWindowMarks[] = {
    {W_ABSORB, &AbsorbWidget_Class.base, ZONE_SCREEN, kAbsorbProps, nullptr, 0},
    LIST(W_TEXT, ZONE_CONTENT, kRows3),
    LIST(W_LEFT, ZONE_SOFTKEY_LEFT, kOneRow),
    LIST(W_RIGHT, ZONE_SOFTKEY_RIGHT | SCREEN_RECORD_LAST, kOneRow)};
#undef LIST

const PanelDescription kWindows[MENU_STYLES] = {
    {kWindow1Row, kKeys, &kSet8}, {kWindow3Rows, kKeys, &kSet8}, {kWindowPicture, kKeys2, &kSet8}, {kWindowMarks, kKeys, &kSet8}};

// The action map: text rows (kind 1, sub-kind 0), the soft keys (kind 2, sub-kinds 1 and 2);
// style 2 adds the picture (kind 3) and the help line (kind 4).
constexpr MenuActionMapEntry kMap[] = {{1, 0, W_TEXT}, {2, 1, W_LEFT}, {2, 2, W_RIGHT}, {0, 0, 0}};
constexpr MenuActionMapEntry kMap2[] = {{1, 0, W_TEXT}, {2, 1, W_LEFT}, {2, 2, W_RIGHT}, {3, 0, W_PICTURE}, {4, 0, W_HELP}, {0, 0, 0}};
const MenuElement kElements[] = {{W_TEXT, {0, 0}, 152, 162}, {W_LEFT, {0, 0}, 153, 163}, {W_RIGHT, {0, 0}, 154, 164}, {0, {0, 0}, 0, 0}};
const MenuElement kElements2[] = {{W_TEXT, {0, 0}, 152, 162}, {W_LEFT, {0, 0}, 153, 163}, {W_RIGHT, {0, 0}, 154, 164},
                                  {W_HELP, {0, 0}, 155, 165},   {W_PICTURE, {0, 0}, 151, 161}, {0, {0, 0}, 0, 0}};
const MenuElement kElements3[] = {{W_TEXT, {0, obj_word(&CompMultiSelection_Class)}, 152, 162},
                                  {W_LEFT, {0, 0}, 153, 163}, {W_RIGHT, {0, 0}, 154, 164}, {0, {0, 0}, 0, 0}};
const MenuAppearance kAppearance[] = {{0, kMap, kElements, 1}};
const MenuAppearance kAppearance2[] = {{0, kMap2, kElements2, 1}};
const MenuAppearance kAppearance3[] = {{0, kMap, kElements3, 1}};

const std::array<MenuStyle, MENU_STYLES> kStyles = {{
    {&kWindows[0], kAppearance, 1},
    {&kWindows[1], kAppearance, 2},
    {&kWindows[2], kAppearance2, 3},
    {&kWindows[3], kAppearance3, 4},
}};

}  // namespace

const MenuStyle* menu_styles() { return kStyles.data(); }
