/*
 * Chooses the input mode of an editor screen and builds the panel that runs it. When the screen is
 * created, its key table sends the manager IMM_RELOAD; this picks a mode set by editor kind and
 * language, then a mode, and IMM_SHOW swaps in a fresh mode panel holding the method, its timers
 * and its helpers. From then on constant tables carry the traffic: window commands go down to the
 * method, and its events go to the companions or up to the window. The mode panel is described by
 * shared records refilled at each build, so only one build may be under way at a time.
 */
#include "objui/input/input_mode_manager.h"

#include <array>

#include "mmi/framework/task/ui_words.h"
#include "objui/edit/ve_widget.h"
#include "objui/input/abstr_im.h"
#include "objui/input/chinese_im.h"
#include "objui/input/lp_client.h"
#include "objui/layouts/layout_selector.h"
#include "objui/layouts/layouts.h"
#include "objui/panels/list_panel.h"
#include "objui/layouts/zone_tables.h"
#include "objui/panels/panel.h"
#include "objui/widgets/bitmap_widget.h"
#include "objui/widgets/timer_widget.h"

namespace {

InputModeManager* self_of(Object* o) { return obj_cast<InputModeManager>(o); }

// All bits set. imm_choose_set takes it as "no particular mode" and selects the default instead of
// looking up an id.
constexpr ObjWord kAnyMode = static_cast<ObjWord>(-1);

// --- the mode panel ---------------------------------------------------------------------------

constexpr std::uint8_t kSoundId = 55;

// Delays in milliseconds: the 30000 of timer 8 is the 30 s after which the roller drops its
// character.
struct TimerSpec {
  std::uint8_t id;
  std::uint16_t first, repeat;
};
// The position in this table is also the index into kTimerProps, kTimerFirst and kTimerRepeat,
// which are generated from it. A new timer gets those by itself, but its start and stop events
// still need rows in make_mode_keys and its id a place in kCompanionTimers.
constexpr std::array<TimerSpec, 8> kTimers = {{{6, 1500, 0},
                                               {7, 1500, 0},
                                               {8, 30000, 0},
                                               {12, 1500, 0},
                                               {13, 1500, 0},
                                               {14, 167, 167},
                                               {23, 1500, 0},
                                               {24, 167, 167}}};
// The leading 5 is the length of the property list in words, counting itself: two property ids
// with one value each make 1 + 2 * 2.
constexpr std::array<std::array<PropWord, 5>, kTimers.size()> make_timer_props() {
  std::array<std::array<PropWord, 5>, kTimers.size()> t{};
  for (std::size_t i = 0; i < kTimers.size(); ++i)
    t[i] = {5, prop_wide(PROP_TIMER_FIRST), kTimers[i].first, prop_wide(PROP_TIMER_PERIOD), kTimers[i].repeat};
  return t;
}
constexpr auto kTimerProps = make_timer_props();

// Null for an id that is not in kTimers; the timer would then be created without delays of its
// own.
const PropWord* timer_props(std::uint8_t id) {
  for (std::size_t i = 0; i < kTimers.size(); ++i)
    if (kTimers[i].id == id) return kTimerProps[i].data();
  return nullptr;
}

// The timers of each companion set, in screen order (0 ends a row).
constexpr std::array<std::array<std::uint8_t, 7>, 8> kCompanionTimers = {{
    {7, 6, 13, 14, 8, 12, 0},  // IM_COMP_ROMAN_FULL
    {7, 6, 13, 14, 8, 0, 0},   // IM_COMP_ROMAN
    {7, 6, 0},                 // IM_COMP_TEXT_NUMERIC
    {6, 7, 8, 0},              // IM_COMP_PURE_NUMERIC
    {7, 6, 12, 0},             // IM_COMP_FOREIGN_10
    {7, 6, 23, 24, 8, 0},      // IM_COMP_FOREIGN
    {7, 6, 0},                 // IM_COMP_ARABIC
    {7, 6, 0},                 // IM_COMP_CHINESE
}};

// Mode panel children: the method, its timers, the sound widget, the Chinese screens'
// candidate list, composition line and two arrows, then the end record.
inline constexpr std::size_t IMM_MODE_CHILDREN = 1 + 7 + 1 + 4 + 1;

// Action lists carry no length, so the final action of every list must have ACT_LAST; without it
// the panel would run on into whatever follows in memory. The target is a child id, the panel
// itself (ACT_SELF) or its parent (ACT_PARENT_EVENT).
constexpr PanelAction to(std::uint16_t target, std::uint32_t message, std::uint32_t flags = 0, ObjWord a1 = 0,
                         ObjWord a2 = 0, ObjWord a3 = 0) {
  return {target, static_cast<std::uint16_t>(message), flags, a1, a2, a3};
}

// What reaches the method from its panel and its companions.
constexpr PanelAction kStart[] = {to(1, IM_START, ACT_LAST)};
constexpr PanelAction kSetText[] = {to(1, IM_SET_TEXT, ACT_EVENT_A1 | ACT_LAST)};
constexpr PanelAction kReportText[] = {to(1, IM_REPORT_TEXT, ACT_LAST)};
constexpr PanelAction kClearText[] = {to(1, IM_CLEAR_TEXT, ACT_LAST)};
constexpr PanelAction kEditorCommand[] = {to(1, IM_EDITOR_COMMAND, ACT_EVENT_ARGS | ACT_LAST)};
constexpr PanelAction kSoftkeyTexts[] = {to(1, IM_SET_SOFTKEY_TEXTS, ACT_EVENT_ARGS | ACT_LAST)};
constexpr PanelAction kPost160[] = {to(1, IM_POST_160, ACT_LAST)};
constexpr PanelAction kOpenSymbols[] = {to(1, IM_OPEN_SYMBOLS, ACT_EVENT_A1 | ACT_LAST)};
// The key comes from the event's first argument and the phase is fixed here as the second, so
// events 0x36 and 0x37 reach the method in the same form as the real soft keys.
constexpr PanelAction kSoftDown[] = {to(1, IM_SOFTKEY, ACT_EVENT_A1 | ACT_LAST, 0, IM_KEY_DOWN)};
constexpr PanelAction kSoftUp[] = {to(1, IM_SOFTKEY, ACT_EVENT_A1 | ACT_LAST, 0, IM_KEY_UP)};
// The soft keys themselves reach the method as IM_SOFTKEY too, pressed and released: the
// buttons only show their labels.
template <std::uint16_t Key, ObjWord Phase>
constexpr PanelAction kSoftKey[] = {to(1, IM_SOFTKEY, ACT_LAST, Key, Phase)};
// Makes one single-action list for each timer, so the method gets the timer's id and the event
// code as plain arguments and needs no sender to tell the timers apart.
constexpr std::array<std::array<PanelAction, 1>, kTimers.size()> make_timer_events(std::uint16_t code) {
  std::array<std::array<PanelAction, 1>, kTimers.size()> t{};
  for (std::size_t i = 0; i < kTimers.size(); ++i) t[i] = {to(1, IM_TIMER, ACT_LAST, kTimers[i].id, code)};
  return t;
}
constexpr auto kTimerFirst = make_timer_events(TIMER_EVENT_FIRST);
constexpr auto kTimerRepeat = make_timer_events(TIMER_EVENT_REPEAT);
// Timer 7 is the one whose first expiry also plays the sound; the method hears of the expiry after
// that.
constexpr PanelAction kTimer7First[] = {to(kSoundId, SOUND_PLAY), to(1, IM_TIMER, ACT_LAST, 7, TIMER_EVENT_FIRST)};

// What the method asks of its companions.
template <std::uint8_t T>
constexpr PanelAction kTimerStart[] = {to(T, TIMER_START, ACT_LAST)};
template <std::uint8_t T>
constexpr PanelAction kTimerStop[] = {to(T, TIMER_STOP, ACT_LAST)};
// The list is the same for all companion sets, though not each set has all five timers: the Arabic
// set, for one, has only 7 and 6.
constexpr PanelAction kStopAll[] = {to(6, TIMER_STOP), to(13, TIMER_STOP), to(7, TIMER_STOP), to(12, TIMER_STOP),
                                    to(8, TIMER_STOP, ACT_LAST)};
// WIDGET_SET_PROPERTY wants the property first and the value second, but the event brings the
// value as its first argument. The action therefore holds the property in second place and
// ACT_SWAP_12 exchanges the two after the event's argument is filled in.
constexpr PanelAction kLabel[] = {to(IM_LABEL_ID, WIDGET_SET_PROPERTY, ACT_EVENT_A1 | ACT_SWAP_12 | ACT_LAST, 0,
                                     PROP_LABEL_TEXT)};

// What the method passes on to the editor screen.
template <std::uint16_t C>
constexpr PanelAction kUp[] = {to(ACT_PARENT_EVENT, C, ACT_EVENT_ARGS | ACT_LAST)};

constexpr PanelKeyEntry any(std::uint16_t code, const PanelAction* actions) { return {code, PANEL_SUB_HANDSET, actions}; }

// The pinyin and stroke tables are the longest: 1 creation row, 28 for line and list, 13 commands,
// 16 timer rows and 36 more make 94 of these 96. Raise the number before adding more than two rows
// there.
constexpr std::size_t kModeKeyEntries = 96;  // room to spare: the unused tail reads as the end
// The numeric screens also show and hide their clear button with 0x6d and 0x6e.
constexpr PanelAction kNumericShow[] = {to(ACT_PARENT_EVENT, 0x5B, ACT_EVENT_ARGS), to(4, WIDGET_SET_PROPERTY, 0, PROP_ENABLED, 1),
                                        to(4, WIDGET_SET_PROPERTY, ACT_LAST, PROP_VISIBLE, 1)};
constexpr PanelAction kNumericHide[] = {to(ACT_PARENT_EVENT, 0x5A, ACT_EVENT_ARGS), to(4, WIDGET_SET_PROPERTY, 0, PROP_ENABLED, 0),
                                        to(4, WIDGET_SET_PROPERTY, ACT_LAST, PROP_VISIBLE, 0)};

// The Chinese screens: the method drives its composition line and arrows, and the line
// reports back to the method with the method's own message ids.
constexpr PanelAction kLineInsert[] = {to(PE_ID, PE_INSERT, ACT_EVENT_A1 | ACT_LAST)};
constexpr PanelAction kLineDelete[] = {to(PE_ID, PE_DELETE, ACT_LAST)};
constexpr PanelAction kLineClear[] = {to(PE_ID, PE_CLEAR, ACT_LAST)};
constexpr PanelAction kLineReplace[] = {to(PE_ID, PE_REPLACE, ACT_EVENT_A1 | ACT_LAST)};
constexpr PanelAction kLineCaret[] = {to(PE_ID, WIDGET_SET_PROPERTY, ACT_EVENT_A1 | ACT_SWAP_12 | ACT_LAST, 0, PROP_PE_CARET)};
// Timer 6 is stopped before the method resets its keys, so a tap still waiting for its timeout is
// not left running across the reset.
constexpr PanelAction kResetKeys[] = {to(6, TIMER_STOP), to(1, CI_RESET_KEYS, ACT_LAST)};
// Picture 0 takes the arrow away; the hide events use it in place of a separate visibility switch.
template <std::uint8_t Id, ObjWord Picture>
constexpr PanelAction kArrow[] = {to(Id, WIDGET_SET_PROPERTY, ACT_LAST, PROP_PICTURE, Picture)};
template <std::uint32_t M>
constexpr PanelAction kToMethod[] = {to(1, M, ACT_EVENT_ARGS | ACT_LAST)};
template <std::uint32_t M, ObjWord V>
constexpr PanelAction kLineState[] = {to(1, M, ACT_LAST, V)};
// The method drives its candidate list, and the list's item requests go back to the method
// with their event code.
constexpr PanelAction kListProperty[] = {to(CI_LIST_ID, WIDGET_SET_PROPERTY, ACT_EVENT_A1 | ACT_EVENT_A2 | ACT_LAST)};
constexpr PanelAction kListSetItems[] = {to(CI_LIST_ID, LISTPANEL_SET_ITEMS, ACT_EVENT_A1 | ACT_LAST)};
constexpr PanelAction kListItemMessage[] = {to(CI_LIST_ID, LISTPANEL_ITEM_MESSAGE, ACT_EVENT_A1 | ACT_EVENT_A2 | ACT_LAST)};
constexpr PanelAction kListMoveFocus[] = {to(CI_LIST_ID, LISTPANEL_MOVE_FOCUS, ACT_EVENT_A1 | ACT_LAST)};
constexpr PanelAction kListReset[] = {to(CI_LIST_ID, LISTPANEL_RESET, ACT_EVENT_A1 | ACT_EVENT_A2 | ACT_LAST)};
template <std::uint32_t M, ObjWord Code>
constexpr PanelAction kListRequest[] = {to(1, M, ACT_EVENT_A1 | ACT_EVENT_A2 | ACT_LAST, 0, 0, Code)};
// The soft-key label (child 10) shows in place of the text, or not.
constexpr PanelAction kLabelShow[] = {to(IM_LABEL_ID, WIDGET_SET_PROPERTY, 0, PROP_ENABLED, 1),
                                      to(IM_LABEL_ID, WIDGET_SET_PROPERTY, ACT_LAST, PROP_VISIBLE, 1)};
constexpr PanelAction kLabelHide[] = {to(IM_LABEL_ID, WIDGET_SET_PROPERTY, 0, PROP_ENABLED, 0),
                                      to(IM_LABEL_ID, WIDGET_SET_PROPERTY, ACT_LAST, PROP_VISIBLE, 0)};

enum class ModeKeys { Plain, Numeric, Pinyin, Stroke };

// Builds one key table at compile time. The rows common to all modes are written once; kind only
// adds the composition rows in front and chooses between the plain and the numeric form of 0x6D
// and 0x6E.
constexpr std::array<PanelKeyEntry, kModeKeyEntries> make_mode_keys(ModeKeys kind) {
  const bool numeric = kind == ModeKeys::Numeric;
  std::array<PanelKeyEntry, kModeKeyEntries> t{};
  std::size_t n = 0;
  t[n++] = {PANEL_EVENT_CREATED, PANEL_SUB_OWN, kStart};
  if (kind == ModeKeys::Pinyin || kind == ModeKeys::Stroke) {
    const bool py = kind == ModeKeys::Pinyin;
    // The line's own events first: code 6 from the method itself goes on to the editor screen.
    t[n++] = {PE_EV_CHANGED, PE_ID, py ? kToMethod<CI_SET_LINE> : kToMethod<CS_SET_LINE>};
    // The line's condition reaches the method as a number: 0 when empty, 1 when something is in
    // it, 2 when it is full.
    t[n++] = {PE_EV_PRESENT, PE_ID, py ? kLineState<CI_LINE_STATE, 1> : kLineState<CS_LINE_STATE, 1>};
    t[n++] = {PE_EV_FULL, PE_ID, py ? kLineState<CI_LINE_STATE, 2> : kLineState<CS_LINE_STATE, 2>};
    t[n++] = {PE_EV_EMPTY, PE_ID, py ? kLineState<CI_LINE_STATE, 0> : kLineState<CS_LINE_STATE, 0>};
    // Only the pinyin method is told to reset its keys; for the stroke method the same event does
    // no more than stop timer 6.
    t[n++] = any(CI_EV_RESET_KEYS, py ? kResetKeys : kTimerStop<6>);
    t[n++] = any(CI_EV_TIMER6_STOP, kTimerStop<6>);
    t[n++] = any(CI_EV_TIMER6_START, kTimerStart<6>);
    t[n++] = any(CI_EV_LINE_INSERT, kLineInsert);
    t[n++] = any(CI_EV_LINE_DELETE, kLineDelete);
    t[n++] = any(CI_EV_LINE_CLEAR, kLineClear);
    t[n++] = any(CI_EV_LINE_REPLACE, kLineReplace);
    t[n++] = any(CI_EV_LINE_CARET, kLineCaret);
    t[n++] = any(CI_EV_LEFT_HIDE, kArrow<CI_LEFT_ARROW_ID, 0>);
    t[n++] = any(CI_EV_LEFT_SHOW, kArrow<CI_LEFT_ARROW_ID, CI_LEFT_ARROW_PICTURE>);
    t[n++] = any(CI_EV_RIGHT_HIDE, kArrow<CI_RIGHT_ARROW_ID, 0>);
    t[n++] = any(CI_EV_RIGHT_SHOW, kArrow<CI_RIGHT_ARROW_ID, CI_RIGHT_ARROW_PICTURE>);
    t[n++] = any(LPC_EV_PROPERTY, kListProperty);
    t[n++] = any(LPC_EV_PROPERTY_2, kListProperty);
    t[n++] = any(LPC_EV_SET_ITEMS, kListSetItems);
    t[n++] = any(LPC_EV_ITEM_MESSAGE, kListItemMessage);
    t[n++] = any(LPC_EV_MOVE_FOCUS, kListMoveFocus);
    t[n++] = any(LPC_EV_RESET, kListReset);
    // Four different list events become one message to the method, told apart by the third
    // argument, 68 to 71. The method's handler depends on these numbers, so they must change on
    // both sides together.
    t[n++] = {LIST_ITEM_RELEASED, CI_LIST_ID, py ? kListRequest<CI_LIST_REQUEST, 68> : kListRequest<CS_LIST_REQUEST, 68>};
    t[n++] = {LIST_RECORD_DONE, CI_LIST_ID, py ? kListRequest<CI_LIST_REQUEST, 69> : kListRequest<CS_LIST_REQUEST, 69>};
    t[n++] = {LIST_ITEMS_WANTED, CI_LIST_ID, py ? kListRequest<CI_LIST_REQUEST, 70> : kListRequest<CS_LIST_REQUEST, 70>};
    t[n++] = {LIST_ITEMS_ADDED, CI_LIST_ID, py ? kListRequest<CI_LIST_REQUEST, 71> : kListRequest<CS_LIST_REQUEST, 71>};
    t[n++] = any(CI_EV_LABEL_SHOW, kLabelShow);
    t[n++] = any(CI_EV_LABEL_HIDE, kLabelHide);
  }
  t[n++] = any(0x91, kSetText);
  t[n++] = any(0x92, kReportText);
  t[n++] = any(0x93, kClearText);
  t[n++] = any(0x96, kEditorCommand);
  t[n++] = any(0x98, kSoftkeyTexts);
  t[n++] = any(0x9E, kPost160);
  t[n++] = any(0xA4, kOpenSymbols);
  t[n++] = any(0x36, kSoftDown);
  t[n++] = any(0x37, kSoftUp);
  t[n++] = any(PANEL_KEY_DOWN | IM_KEY_SOFT_LEFT, kSoftKey<IM_KEY_SOFT_LEFT, IM_KEY_DOWN>);
  t[n++] = any(PANEL_KEY_DOWN | IM_KEY_SOFT_RIGHT, kSoftKey<IM_KEY_SOFT_RIGHT, IM_KEY_DOWN>);
  t[n++] = any(PANEL_KEY_UP | IM_KEY_SOFT_LEFT, kSoftKey<IM_KEY_SOFT_LEFT, IM_KEY_UP>);
  t[n++] = any(PANEL_KEY_UP | IM_KEY_SOFT_RIGHT, kSoftKey<IM_KEY_SOFT_RIGHT, IM_KEY_UP>);
  for (std::size_t i = 0; i < kTimers.size(); ++i) {
    // These rows name the timer as sender, since all timers raise the same two codes. Timer 7 gets
    // its own list because of the sound.
    const PanelAction* first = kTimers[i].id == 7 ? kTimer7First : kTimerFirst[i].data();
    t[n++] = {TIMER_EVENT_FIRST, kTimers[i].id, first};
    t[n++] = {TIMER_EVENT_REPEAT, kTimers[i].id, kTimerRepeat[i].data()};
  }
  t[n++] = any(IM_EV_TIMER6_START, kTimerStart<6>);
  t[n++] = any(IM_EV_TIMER6_STOP, kTimerStop<6>);
  t[n++] = any(IM_EV_LATIN_TIMER6_START, kTimerStart<6>);
  t[n++] = any(IM_EV_LATIN_TIMER6_STOP, kTimerStop<6>);
  t[n++] = any(IM_EV_MODE10_TIMER6_START, kTimerStart<6>);
  t[n++] = any(IM_EV_MODE10_TIMER6_STOP, kTimerStop<6>);
  t[n++] = any(IM_EV_TIMER7_START, kTimerStart<7>);
  t[n++] = any(IM_EV_TIMER7_STOP, kTimerStop<7>);
  t[n++] = any(IM_EV_TIMER8_START, kTimerStart<8>);
  t[n++] = any(IM_EV_TIMER8_STOP, kTimerStop<8>);
  t[n++] = any(IM_EV_LATIN_TIMER8_START, kTimerStart<8>);
  t[n++] = any(IM_EV_LATIN_TIMER8_STOP, kTimerStop<8>);
  t[n++] = any(IM_EV_TIMER12_START, kTimerStart<12>);
  t[n++] = any(IM_EV_TIMER12_STOP, kTimerStop<12>);
  t[n++] = any(IM_EV_TIMER13_START, kTimerStart<13>);
  t[n++] = any(IM_EV_TIMER13_STOP, kTimerStop<13>);
  t[n++] = any(IM_EV_TIMER14_START, kTimerStart<14>);
  t[n++] = any(IM_EV_TIMER14_STOP, kTimerStop<14>);
  t[n++] = any(IM_EV_STOP_ALL, kStopAll);
  t[n++] = any(IM_EV_LABEL, kLabel);
  // The event must not go up under its own number: the editor screen sends 0x6D back down to this
  // panel, and it would circle between the two. As 0x5B it passes through the screen to the
  // window.
  t[n++] = any(0x6D, numeric ? kNumericShow : kUp<0x5B>);
  t[n++] = any(0x6E, numeric ? kNumericHide : kUp<0x5A>);
  t[n++] = any(IM_EV_TEXT_CHANGED, kUp<IM_EV_TEXT_CHANGED>);
  t[n++] = any(IM_EV_WANT_EDITOR, kUp<IM_EV_WANT_EDITOR>);
  t[n++] = any(IM_EV_NEXT_MODE, kUp<IM_EV_NEXT_MODE>);
  t[n++] = any(IM_EV_PREVIOUS_MODE, kUp<IM_EV_PREVIOUS_MODE>);
  t[n++] = any(IM_EV_SELECT_MODE, kUp<IM_EV_SELECT_MODE>);
  t[n++] = any(IM_EV_DOUBLE_HASH, kUp<IM_EV_DOUBLE_HASH>);
  // Renamed on the way up: the editor screen answers 0x9F with IMM_NOTIFY_VALUE, and the manager
  // then posts IMM_EVENT_VALUE with the method's value in the payload.
  t[n++] = any(IM_EV_160, kUp<0x9F>);
  t[n++] = any(0x60, kUp<0x60>);
  t[n++] = any(0x63, kUp<0x63>);
  // The next four are renumbered because the editor screen uses 0x72 to 0x75 for commands of its
  // own. Passed up unchanged, 0x72 would set the editor kind and 0x74 would switch to another mode
  // set.
  t[n++] = any(0x72, kUp<0x59>);
  t[n++] = any(0x73, kUp<0x58>);
  t[n++] = any(0x74, kUp<0x5B>);
  t[n++] = any(0x75, kUp<0x5A>);
  // The layout selector switched this panel's zone set: the editor screen and the window follow.
  t[n++] = any(LAYOUTSEL_APPLIED, kUp<LAYOUTSEL_APPLIED>);
  if (n > kModeKeyEntries) throw "the mode key table is too small";  // a build error
  // The end mark sits on the last row in use, so it has to be set after all rows are in; a row
  // added below this line would never be reached.
  t[n - 1].sub |= KEY_ENTRY_LAST;
  return t;
}
constexpr std::array<PanelKeyEntry, kModeKeyEntries> kModeKeys = make_mode_keys(ModeKeys::Plain);
constexpr std::array<PanelKeyEntry, kModeKeyEntries> kNumericModeKeys = make_mode_keys(ModeKeys::Numeric);
constexpr std::array<PanelKeyEntry, kModeKeyEntries> kPinyinModeKeys = make_mode_keys(ModeKeys::Pinyin);
constexpr std::array<PanelKeyEntry, kModeKeyEntries> kStrokeModeKeys = make_mode_keys(ModeKeys::Stroke);

// The composition line holds the longest sequence of its table.
constexpr std::array<PropWord, 2> kPinyinLineProps = {2, prop_packed(PROP_PE_CAPACITY, 6)};
constexpr std::array<PropWord, 2> kStrokeLineProps = {2, prop_packed(PROP_PE_CAPACITY, 10)};

// The candidate list: a virtual list of one row of nine cells, the focused candidate
// highlighted; the focus stops at either end.
constexpr LayoutDescriptor kCandidateGrid = {&ListLayout_Class, 103};
// No fixed children and no keys, only the grid: the candidates arrive later, when the method has
// the list filled through kListSetItems.
constexpr PanelDescription kCandidateList = {nullptr, nullptr, &kCandidateGrid};
constexpr std::array<PropWord, 5> kCandidateProps = {5, prop_packed(PROP_LIST_VIRTUAL, 1), prop_packed(PROP_LIST_HIGHLIGHT, 1),
                                                     prop_packed(PROP_LIST_MARGIN, 1), prop_packed(PROP_LIST_MODE, 0)};

// The shared records the mode panel is built from, filled just before each build.
std::array<ScreenRecord, IMM_MODE_CHILDREN> g_mode_children{};
// These records point at one another (panel to description, description to children, method child
// to g_im_create, that to g_layout_params), so they need static storage, and each build overwrites
// what the one before left.
PanelDescription g_mode_description{};
ScreenRecord g_mode_panel{};
LayoutDescriptor g_layout_params{};
ImCreateRecord g_im_create{};
// Events carry a pointer to this one payload. The next event refills it, so a receiver that needs
// the contents later has to copy them.
ImmModePayload g_payload{};

// --- the manager ------------------------------------------------------------------------------

Object* enclosing(Object* self) { return self_of(self)->w.container; }

ObjWord count_of(Object* self) { return self_of(self)->list ? self_of(self)->list->count : 0; }

// Gives the position of the first mode with this id, or IMM_NO_MODE when the id is unknown or no
// list is chosen. Callers must test for that before using it as an index.
std::uint8_t index_of(Object* self, ObjWord mode_id) {
  const ModeList* l = self_of(self)->list;
  for (std::uint32_t i = 0; l && i < l->count; ++i)
    if (l->modes[i]->id == static_cast<std::uint32_t>(mode_id)) return static_cast<std::uint8_t>(i);
  return IMM_NO_MODE;
}

void post_mode_event(Object* self, std::uint16_t code, ObjWord value) {
  InputModeManager* m = self_of(self);
  // The remainder matters after a change of set: current may still be an index into the former,
  // longer list. With index 5 and three modes, mode 2 is taken.
  const InputMode* mode = m->list && m->current != IMM_NO_MODE ? m->list->modes[m->current % m->list->count] : nullptr;
  g_payload.set_options = m->set ? m->set->options : nullptr;
  // Value 0 stands for "nothing special" and sends the current mode's options; anything else takes
  // their place. A caller can therefore not send a plain 0 as a value.
  g_payload.mode_options = value != 0 ? value : obj_word(mode ? mode->options : nullptr);
  g_payload.texts = kImOptionTexts.data();
  // A manager outside any panel has nobody to tell, and the event is dropped.
  if (Object* panel = enclosing(self)) {
    ObjUiInputEvent e{code, m->w.id, obj_word(&g_payload), 0, 0};
    Object_Send1(panel, PANEL_INPUT_EVENT, obj_word(&e));
  }
}

// The zone a method draws its text in. A mode's layout names a zone set, not a zone: the
// method takes that set's text area (the lower text of the editor sets, the picture area of
// the full-screen ones, the content of the list header set), which the window around the
// editor screen lays out with the same id.
std::uint32_t method_zone(std::uint32_t zone_set) {
  const ZoneSet* set = zone_set_find(zone_language_row(ui_word(UI_WORD_LANGUAGE)).list,
                                     static_cast<std::uint8_t>(zone_set));
  // The ids are the outer loop, so their order decides and not the order of the zone table: a set
  // that lists 115 before 44 still yields 44.
  for (std::uint32_t id : {44u, 115u, std::uint32_t{ZONE_CONTENT}})
    for (const Zone* z = set && set->zones ? set->zones : nullptr; z && z->id != ZONE_TABLE_END; ++z)
      if (z->id == id) return id;
  // Reached when the zone set is unknown or holds none of the three ids.
  return 44;
}

// Fills the shared records for a mode; false when it has no method this toolkit can create.
bool build_mode_screen(Object* panel, const InputMode& mode, const LayoutDescriptor& layout) {
  // The class is looked up before any shared record is touched, so a mode that cannot be created
  // leaves the records of the panel on screen as they are.
  const ClassDescriptor* cls = im_class_of(mode.kind);
  if (!cls) return false;
  // The method's create record points at this copy, not at the caller's layout.
  g_layout_params = layout;
  g_im_create = {mode.variant, &g_layout_params};
  std::size_t n = 0;
  // The method must have id 1: the action lists above address it by that number.
  g_mode_children[n++] = {1, cls, method_zone(layout.parameter), nullptr, nullptr, obj_word(&g_im_create)};
  // The companion set is used directly as the row index, so the IM_COMP_ values and the rows of
  // kCompanionTimers have to keep the same order.
  for (std::uint8_t t : kCompanionTimers[mode.companions]) {
    if (t == 0) break;
    g_mode_children[n++] = {t, &TimerWidget_Class.base, 0, timer_props(t), nullptr, 0};
  }
  g_mode_children[n++] = {kSoundId, &SoundWidget_Class.base, 0, nullptr, nullptr, 0};
  const bool composing = mode.kind == IM_KIND_PINYIN || mode.kind == IM_KIND_STROKE;
  if (composing) {
    const PropWord* line = mode.kind == IM_KIND_PINYIN ? kPinyinLineProps.data() : kStrokeLineProps.data();
    g_mode_children[n++] = {CI_LIST_ID, &ListPanel_Class.base, CI_LIST_ZONE, kCandidateProps.data(), &kCandidateList, 0};
    g_mode_children[n++] = {PE_ID, &PinyinEditor_Class.base, 0, line, nullptr, 0};
    g_mode_children[n++] = {CI_LEFT_ARROW_ID, &BitmapWidget_Class.base, 0, nullptr, nullptr, 0};
    g_mode_children[n++] = {CI_RIGHT_ARROW_ID, &BitmapWidget_Class.base, 0, nullptr, nullptr, 0};
  }
  // The children array is not cleared between builds. Without this end record, a mode with few
  // children would also bring up those left over from a longer one before it.
  g_mode_children[n] = {0, nullptr, 0, nullptr, nullptr, 0};
  const bool numeric = mode.companions == IM_COMP_TEXT_NUMERIC || mode.companions == IM_COMP_PURE_NUMERIC;
  const PanelKeyEntry* keys = numeric ? kNumericModeKeys.data() : kModeKeys.data();
  // The Chinese Latin and numeric screens share the pinyin screen's timer events.
  if (mode.companions == IM_COMP_CHINESE) keys = mode.kind == IM_KIND_STROKE ? kStrokeModeKeys.data() : kPinyinModeKeys.data();
  g_mode_description = {g_mode_children.data(), keys, nullptr};
  // The new panel gets the enclosing panel's own property list, so what the editor screen was
  // opened with, such as the editor kind or the format mask, is present there too. Its id is the
  // one imm_show removes by.
  g_mode_panel = {EDITOR_MODE_PANEL_ID, &Panel_Class.base, 0, as_widget(panel)->initial, &g_mode_description, 0};
  return true;
}

// The second argument is the manager's screen record, which is taken apart into the kind, id and
// properties the base class expects; a null record gives zeros. No set is chosen yet, so the
// manager has no mode until IMM_CHOOSE_SET or IMM_RELOAD comes.
ObjWord imm_init(Object* self, std::uint32_t id, ObjWord, ObjWord b, ObjWord) {
  const auto* r = word_ptr<const ScreenRecord>(b);
  Object_SendSuper(&InputModeManager_Class.base, self, id, r ? r->kind : 0, r ? r->id : 0,
                   obj_word(r ? r->properties : nullptr));
  InputModeManager* m = self_of(self);
  m->current = IMM_NO_MODE;
  m->previous = 0;
  m->panel_id = EDITOR_MODE_PANEL_ID;
  m->list = nullptr;
  m->set = nullptr;
  m->remembered = nullptr;
  m->remembered_mode = 0;
  return obj_word(self);
}

// Answers 1 only when the panel was really replaced. go_to and imm_toggle_previous rely on exactly
// that value to decide whether to take their index changes back.
ObjWord imm_show(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  InputModeManager* m = self_of(self);
  Object* panel = enclosing(self);
  if (!m->list || m->list->count == 0 || !panel) return 0;
  const std::uint32_t i = m->current % m->list->count;
  // A mode without a method of ours keeps the method shown and creates nothing.
  if (!build_mode_screen(panel, *m->list->modes[i], m->list->layouts[i])) return 0;
  // Old and new panel share one id, so the old one has to go before the new one is added. By now
  // the build has succeeded, so the screen is not left without a method for want of a class.
  Object_Send1(panel, PANEL_REMOVE_WIDGET, m->panel_id);
  Object_Send(panel, PANEL_ADD_WIDGET, 0, obj_word(&g_mode_panel), 0);
  Object_Send2(panel, PANEL_SET_WINDOW_ORDER, EDITOR_EDIT_ID, 0);
  // Sent last, when the new panel is already in place. The 0 makes the payload carry the new
  // mode's own options.
  post_mode_event(self, IMM_EVENT_MODE_SHOWN, 0);
  return 1;
}

// Makes index current (remembering the one before when asked) and shows it; a mode that
// cannot be shown leaves both indices as they were.
ObjWord go_to(Object* self, std::uint8_t index, bool remember_previous) {
  InputModeManager* m = self_of(self);
  // Both indices are saved because IMM_SHOW reads m->current and so needs the change made before
  // it is known to work.
  const std::uint8_t was_current = m->current, was_previous = m->previous;
  if (remember_previous) m->previous = m->current;
  m->current = index;
  if (Object_Send0(self, IMM_SHOW) == 1) return 1;
  m->current = was_current;
  m->previous = was_previous;
  return 0;
}

// The wanted mode is read from the enclosing panel. When it has none, or names a mode that is not
// in the current list, the first mode is taken. The previous index stays as it is, so a later
// toggle does not treat the default as a step.
ObjWord imm_select_default(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  if (!self_of(self)->list) return 0;
  Object* panel = enclosing(self);
  const ObjWord wanted = panel ? widget_property(panel, PROP_INPUT_MODE) : PROP_ABSENT;
  std::uint8_t i = wanted == PROP_ABSENT ? IMM_NO_MODE : index_of(self, wanted);
  if (i == IMM_NO_MODE) i = 0;
  return go_to(self, i, false);
}

// Moves through the modes in a ring. Adding n keeps the sum from going negative: with three modes,
// going back from index 0 gives (0 - 1 + 3) % 3 = 2. Before a first mode is shown the count starts
// from 0, so a step forward lands on index 1.
ObjWord step(Object* self, int by) {
  InputModeManager* m = self_of(self);
  const auto n = static_cast<int>(count_of(self));
  if (n == 0) return 0;
  // With a single mode the step would lead back to the same one, so it reports success without
  // rebuilding the panel.
  if (n == 1) return 1;
  const int cur = m->current == IMM_NO_MODE ? 0 : m->current % n;
  return go_to(self, static_cast<std::uint8_t>((cur + by + n) % n), true);
}
ObjWord imm_next(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) { return step(self, 1); }
ObjWord imm_previous(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) { return step(self, -1); }

ObjWord imm_first(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  return self_of(self)->list ? go_to(self, 0, false) : 0;
}

// Takes a mode id, not an index. An id outside the current list answers 0 and changes nothing;
// otherwise the mode left behind becomes the target of the next toggle.
ObjWord imm_select(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  const std::uint8_t i = index_of(self, a);
  return i == IMM_NO_MODE ? 0 : go_to(self, i, true);
}

ObjWord imm_choose_set(Object* self, std::uint32_t, ObjWord kind, ObjWord language, ObjWord initial) {
  InputModeManager* m = self_of(self);
  // Cleared before the search, so an unknown pair of kind and language leaves no list. The
  // selection below then answers 0, and the panel already on screen stays.
  m->list = nullptr;
  const ModeSet* s = im_mode_set_find(static_cast<std::uint16_t>(kind), static_cast<std::uint16_t>(language));
  if (s) {
    m->set = s;
    m->list = im_mode_list(s);
  }
  Object_Send2(self, WIDGET_SET_PROPERTY, PROP_INPUT_LANGUAGE, language & 0xFFFF);
  Object_Send2(self, WIDGET_SET_PROPERTY, PROP_EDITOR_KIND, kind & 0xFFFF);
  Object_Send2(self, WIDGET_SET_PROPERTY, PROP_INPUT_MODE, s ? s->initial : 0);
  // Compared in 32 bits, so kAnyMode is recognised whatever the width of ObjWord. A real mode id
  // goes through IMM_SELECT, which fails if the new set lacks it and does not fall back to the
  // default.
  if (static_cast<std::int32_t>(initial) == -1) return Object_Send0(self, IMM_SELECT_DEFAULT);
  return Object_Send1(self, IMM_SELECT, initial);
}

// Chooses the set afresh from the panel's editor kind and the current interface language. Whoever
// wants another kind must therefore write the property to the panel first, as kKind does.
ObjWord imm_reload(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  Object* panel = enclosing(self);
  const ObjWord kind = panel ? widget_property(panel, PROP_EDITOR_KIND) : PROP_ABSENT;
  return Object_Send(self, IMM_CHOOSE_SET, kind, ui_word(UI_WORD_LANGUAGE), kAnyMode);
}

ObjWord imm_notify_value(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  post_mode_event(self, IMM_EVENT_VALUE, a);
  return 0;
}

// Keeps the mode's id and not its index, since IMM_CHOOSE_SET looks modes up by id. There is room
// for one entry: a second call before a restore replaces the first.
ObjWord imm_remember(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  InputModeManager* m = self_of(self);
  m->remembered = m->set;
  m->remembered_mode = 0;
  if (m->list && m->current != IMM_NO_MODE)
    m->remembered_mode = static_cast<std::uint16_t>(m->list->modes[m->current % m->list->count]->id);
  return 0;
}

ObjWord imm_restore(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  InputModeManager* m = self_of(self);
  if (!m->remembered) return 0;
  const ModeSet* s = m->remembered;
  const std::uint16_t mode = m->remembered_mode;
  // Emptied before the set is chosen, so each remembered set is restored at most once; a further
  // restore answers 0 and changes nothing.
  m->remembered = nullptr;
  m->remembered_mode = 0;
  // The language comes from the remembered set, not from the interface, so the same set returns
  // even if the interface language changed in between.
  return Object_Send(self, IMM_CHOOSE_SET, s->kind, s->language, mode);
}

// Exchanges current and previous, so a second toggle leads back: from current 2 and previous 0 to
// current 0 and previous 2, then the reverse. A previous index beyond the current list, possible
// after a change of set, is refused.
ObjWord imm_toggle_previous(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  InputModeManager* m = self_of(self);
  if (!m->list || m->previous >= m->list->count) return 0;
  const std::uint8_t target = m->previous;
  const std::uint8_t was = m->current;
  m->current = target;
  m->previous = was;
  if (Object_Send0(self, IMM_SHOW) == 1) return 1;
  m->current = was;
  m->previous = target;
  return 0;
}

// Maps the numbers of a general widget event onto the manager's messages. Only code 4 uses the
// second argument, as a mode id. The answer is 0 in each case, so a sender cannot learn here
// whether a mode was shown.
ObjWord imm_widget_event(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  switch (a) {
    case 1: Object_Send0(self, IMM_NEXT); break;
    case 2: Object_Send0(self, IMM_PREVIOUS); break;
    case 3: Object_Send0(self, IMM_FIRST); break;
    case 4: Object_Send1(self, IMM_SELECT, b); break;
    case 5: Object_Send0(self, IMM_RELOAD); break;
    case 6:
      if (Object* panel = enclosing(self)) {
        ObjUiInputEvent e{IMM_EVENT_96, self_of(self)->w.id, 0, 0, 0};
        Object_Send1(panel, PANEL_INPUT_EVENT, obj_word(&e));
      }
      break;
    case 7: Object_Send0(self, IMM_SELECT_DEFAULT); break;
    case 8: Object_Send0(self, IMM_TOGGLE_PREVIOUS); break;
    default: break;
  }
  return 0;
}

constexpr PropWord kManagerDefaults[] = {4, prop_packed(PROP_EDITOR_KIND, 0), prop_packed(PROP_INPUT_MODE, 0),
                                         prop_packed(PROP_INPUT_LANGUAGE, 0)};

constexpr MessageMapEntry kMap[] = {
    {OBJ_INIT, imm_init},
    {IMM_SELECT_DEFAULT, imm_select_default},
    {IMM_NEXT, imm_next},
    {IMM_PREVIOUS, imm_previous},
    {IMM_FIRST, imm_first},
    {IMM_SELECT, imm_select},
    {IMM_RELOAD, imm_reload},
    {IMM_SHOW, imm_show},
    {IMM_NOTIFY_VALUE, imm_notify_value},
    {IMM_REMEMBER, imm_remember},
    {IMM_RESTORE, imm_restore},
    {IMM_CHOOSE_SET, imm_choose_set},
    {IMM_TOGGLE_PREVIOUS, imm_toggle_previous},
    {WIDGET_EVENT, imm_widget_event},
    {0, nullptr},
};

// --- the editor screen ------------------------------------------------------------------------

constexpr PanelAction kCreated[] = {to(EDITOR_EDIT_ID, VE_CONFIGURE), to(EDITOR_MANAGER_ID, IMM_RELOAD, ACT_LAST)};
constexpr PanelAction kBind[] = {to(EDITOR_EDIT_ID, VE_BIND, ACT_EVENT_A1 | ACT_LAST)};
constexpr PanelAction kNext[] = {to(EDITOR_MANAGER_ID, IMM_NEXT, ACT_LAST)};
constexpr PanelAction kSelect[] = {to(EDITOR_MANAGER_ID, IMM_SELECT, ACT_EVENT_A1 | ACT_LAST)};
constexpr PanelAction kToggle[] = {to(EDITOR_MANAGER_ID, IMM_TOGGLE_PREVIOUS, ACT_LAST)};
constexpr PanelAction kNotify[] = {to(EDITOR_MANAGER_ID, IMM_NOTIFY_VALUE, ACT_EVENT_A1 | ACT_LAST)};
// The order counts: IMM_RELOAD reads the editor kind back from this panel, so the property has to
// be written before.
constexpr PanelAction kKind[] = {to(ACT_SELF, WIDGET_SET_PROPERTY, ACT_EVENT_A1 | ACT_SWAP_12, 0, PROP_EDITOR_KIND),
                                 to(EDITOR_MANAGER_ID, IMM_RELOAD, ACT_LAST)};
// Remembering comes first, because choosing the new set overwrites the set and mode to be kept.
// The arguments are kind 11, language 255 and no particular mode.
constexpr PanelAction kSet11[] = {to(EDITOR_MANAGER_ID, IMM_REMEMBER),
                                  to(EDITOR_MANAGER_ID, IMM_CHOOSE_SET, ACT_LAST, 11, 255, kAnyMode)};
constexpr PanelAction kSet10[] = {to(EDITOR_MANAGER_ID, IMM_REMEMBER),
                                  to(EDITOR_MANAGER_ID, IMM_CHOOSE_SET, ACT_LAST, 10, 255, kAnyMode)};
constexpr PanelAction kRestore[] = {to(EDITOR_MANAGER_ID, IMM_RESTORE, ACT_LAST)};
constexpr PanelAction kLimits[] = {to(EDITOR_EDIT_ID, VE_SET_LIMITS, ACT_EVENT_ARGS | ACT_LAST)};
// The mode panel's new zone layout {class, descriptor}: the screen takes it and tells the window,
// whose zone set the pass loads first.
constexpr PanelAction kLayout[] = {to(ACT_SELF, PANEL_SET_LAYOUT, ACT_EVENT_A1 | ACT_EVENT_A2),
                                   to(ACT_PARENT_EVENT, 0x1D, ACT_EVENT_ARGS | ACT_LAST)};
// Passes the event to the mode panel under the number C. By default all its arguments go along;
// with other flags the third one can be fixed through A3.
template <std::uint16_t C, std::uint32_t Flags = ACT_EVENT_ARGS, ObjWord A3 = 0>
constexpr PanelAction kDown[] = {to(EDITOR_MODE_PANEL_ID, C, Flags | ACT_LAST, 0, 0, A3)};
// Both texts are stored on the screen before they go down. The first needs the swap to become the
// value of 0x3020; the second is already in second place, so 0x3021 takes it without one.
constexpr PanelAction kSoftkeyTextsDown[] = {
    to(ACT_SELF, WIDGET_SET_PROPERTY, ACT_EVENT_A1 | ACT_SWAP_12, 0, 0x3020),
    to(ACT_SELF, WIDGET_SET_PROPERTY, ACT_EVENT_A2, 0x3021),
    to(EDITOR_MODE_PANEL_ID, 0x98, ACT_EVENT_ARGS | ACT_LAST)};
template <std::uint16_t C>
constexpr PanelAction kOut[] = {to(ACT_PARENT_EVENT, C, ACT_EVENT_ARGS | ACT_LAST)};

// 49 rows are in use. A row past the end would be an out-of-range write during constant evaluation
// and so stop the build.
constexpr std::size_t kEditorKeyEntries = 64;
constexpr std::array<PanelKeyEntry, kEditorKeyEntries> make_editor_keys() {
  std::array<PanelKeyEntry, kEditorKeyEntries> t{};
  std::size_t n = 0;
  t[n++] = any(PANEL_EVENT_CREATED, kCreated);
  t[n++] = any(0x61, kBind);
  t[n++] = any(0x4627, kBind);
  t[n++] = any(0x62, kNext);
  t[n++] = any(0xD4, kSelect);
  t[n++] = any(0x6A, kSelect);
  t[n++] = any(0x64, kToggle);
  t[n++] = any(0x9F, kNotify);
  t[n++] = any(0x72, kKind);
  // Both switches share the single remembered slot. If 0x76 follows 0x74 without a restore between
  // them, the slot holds the set of kind 11 and the original one can no longer be restored.
  t[n++] = any(0x74, kSet11);
  t[n++] = any(0x76, kSet10);
  t[n++] = any(0x75, kRestore);
  t[n++] = any(0x77, kRestore);
  // The window's numbers and the mode panel's do not run in parallel: 0x65 sets the text (0x91),
  // 0x66 clears it (0x93) and 0x67 asks for a report (0x92).
  t[n++] = any(0x65, kDown<0x91>);
  t[n++] = any(0x66, kDown<0x93>);
  t[n++] = any(0x67, kDown<0x92>);
  t[n++] = any(0x6B, kDown<0x94>);
  t[n++] = any(0x6C, kDown<0x95>);
  t[n++] = any(0x6D, kDown<0x6D>);
  t[n++] = any(0x6E, kDown<0x9E>);
  // The third argument is fixed to 2, and the method gets all three as IM_EDITOR_COMMAND.
  t[n++] = any(0x6F, kDown<0x96, ACT_EVENT_A1 | ACT_EVENT_A2, 2>);
  t[n++] = any(0x70, kSoftkeyTextsDown);
  t[n++] = any(0x71, kDown<0xE4>);
  t[n++] = any(0x73, kDown<0xE3>);
  t[n++] = any(0x78, kDown<0xA3>);
  t[n++] = any(0x79, kDown<0xA4>);
  t[n++] = any(0x68, kLimits);
  t[n++] = any(0x99, kLayout);
  // From the edit widget only.
  t[n++] = {VE_EVENT_REPORT, EDITOR_EDIT_ID, kOut<VE_EVENT_REPORT>};
  t[n++] = {0x27, EDITOR_EDIT_ID, kOut<0x27>};
  t[n++] = {0x28, EDITOR_EDIT_ID, kOut<0x28>};
  t[n++] = {0x29, EDITOR_EDIT_ID, kOut<0x29>};
  t[n++] = {0x2A, EDITOR_EDIT_ID, kOut<0x2A>};
  t[n++] = {0x2B, EDITOR_EDIT_ID, kOut<0x2B>};
  t[n++] = {0x2C, EDITOR_EDIT_ID, kOut<0x2C>};
  t[n++] = {0x2D, EDITOR_EDIT_ID, kOut<0x2D>};
  t[n++] = {0x2E, EDITOR_EDIT_ID, kOut<0x2E>};
  t[n++] = {0x2F, EDITOR_EDIT_ID, kOut<0x2F>};
  t[n++] = {0x30, EDITOR_EDIT_ID, kOut<0x30>};
  t[n++] = {0x5D, EDITOR_EDIT_ID, kOut<0x5D>};
  // From anyone.
  t[n++] = any(IM_EV_TEXT_CHANGED, kOut<IM_EV_TEXT_CHANGED>);
  t[n++] = any(IM_EV_DOUBLE_HASH, kOut<IM_EV_DOUBLE_HASH>);
  t[n++] = any(0x56, kOut<0x56>);
  t[n++] = any(0x57, kOut<0x57>);
  t[n++] = any(0x58, kOut<0x58>);
  t[n++] = any(0x59, kOut<0x59>);
  t[n++] = any(0x5A, kOut<0x5A>);
  t[n++] = any(0x5B, kOut<0x5B>);
  t[n++] = any(0x60, kOut<0x60>);
  // Has to follow the last row, as in make_mode_keys.
  t[n - 1].sub |= KEY_ENTRY_LAST;
  return t;
}
constexpr std::array<PanelKeyEntry, kEditorKeyEntries> kEditorKeys = make_editor_keys();

// The mode panel starts without a description, merely holding the id; the first successful
// IMM_SHOW removes it and adds the real one under the same id. The reload that leads there waits
// for the creation event.
constexpr ScreenRecord kEditorChildren[] = {
    {EDITOR_EDIT_ID, &VEWidget_Class.base, 0, nullptr, nullptr, 0},
    {EDITOR_MANAGER_ID, &InputModeManager_Class.base, 0, nullptr, nullptr, 0},
    {EDITOR_MODE_PANEL_ID, &Panel_Class.base, SCREEN_RECORD_LAST, nullptr, nullptr, 0},
};

}  // namespace

// The 14 is the number of handlers in kMap without its closing row, so it has to grow with each
// message added there.
const WidgetClass InputModeManager_Class = {
    {&InputModeManager_Class.base, &CoreWidget_Class.base, kMap, 14, sizeof(InputModeManager), "InputModeManager"},
    kManagerDefaults};

const PanelDescription kEditorScreen = {kEditorChildren, kEditorKeys.data(), nullptr};
