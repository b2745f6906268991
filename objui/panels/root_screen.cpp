/*
 * Builds the constant tables that describe the root screen: the actions to run for each key or
 * event code, and the tree of child panels and widgets. A key press offers the key on and then
 * sends a feedback message to the feedback panel, whose own table turns it into sound and light.
 * The two timers report back to the root, which turns them into long-press and repeat messages.
 * Action lists, key tables and record lists carry no length, so each ends at an element with a
 * last flag. Both key vectors are filled during static initialization; use the record only after
 * it.
 */
#include "objui/panels/root_screen.h"

#include <array>
#include <vector>

#include "objui/widgets/timer_widget.h"

namespace {

constexpr std::uint16_t kSetProperty = static_cast<std::uint16_t>(WIDGET_SET_PROPERTY);
constexpr std::uint16_t kWidgetEvent = static_cast<std::uint16_t>(WIDGET_EVENT);
constexpr std::uint16_t kOrder = static_cast<std::uint16_t>(PANEL_SET_WINDOW_ORDER);
constexpr std::uint16_t kStart = static_cast<std::uint16_t>(TIMER_START);
constexpr std::uint16_t kStop = static_cast<std::uint16_t>(TIMER_STOP);
constexpr std::uint16_t kSoundPlay = 0x3180;
constexpr std::uint16_t kFeedback = 3;
constexpr std::uint8_t kLayer1 = 1;

// Passes the event on with its own arguments. The default flag suits an offer with further actions
// behind it; a list that ends with the offer has to pass ACT_LAST.
constexpr PanelAction offer(std::uint32_t last = 0) { return {ACT_OFFER_KEY, 0, ACT_EVENT_ARGS | last, 0, 0, 0}; }
constexpr PanelAction feedback(ObjWord ms, std::uint32_t last = 0) {
  return {ROOT_FEEDBACK_PANEL, kFeedback, last, ms, 0, 0};
}
constexpr PanelAction to(std::uint16_t target, std::uint16_t message, std::uint32_t flags = 0, ObjWord a1 = 0,
                         ObjWord a2 = 0, ObjWord a3 = 0) {
  return {target, message, flags, a1, a2, a3};
}

// Root actions.
constexpr PanelAction kKey13[] = {to(ACT_SELF, kOrder, 0, kLayer1, 1), offer(), feedback(30000),
                                  to(ACT_SELF, kOrder, ACT_LAST, kLayer1, 5)};
constexpr PanelAction kOfferFeedback[] = {offer(), feedback(15000, ACT_LAST)};
// The long-press timer is started here and stopped by the key-up row for 15, so kLongPress runs
// only if the key is still down when the timer fires.
constexpr PanelAction kKey15Down[] = {offer(), feedback(15000), to(ROOT_LONG_PRESS_TIMER, kStart, ACT_LAST)};
// The event's two arguments are stored in the feedback panel before the timer starts, so the first
// PANEL_REPEAT_KEY finds the key it has to repeat.
constexpr PanelAction kRepeatingDown[] = {
    offer(), feedback(15000),
    to(ROOT_FEEDBACK_PANEL, static_cast<std::uint16_t>(PANEL_STORE_KEY), ACT_EVENT_A1 | ACT_EVENT_A2),
    to(ROOT_REPEAT_TIMER, kStart, ACT_LAST)};
constexpr PanelAction kStopRepeat[] = {offer(), to(ROOT_REPEAT_TIMER, kStop, ACT_LAST)};
constexpr PanelAction kStopLongPress[] = {offer(), to(ROOT_LONG_PRESS_TIMER, kStop, ACT_LAST)};
// Codes 15 and 50 are passed on as widget events with the same number, which select kSoundOff and
// kLightOff in the feedback panel's table.
constexpr PanelAction kCode15[] = {to(ROOT_FEEDBACK_PANEL, kWidgetEvent, ACT_LAST, 15, 0)};
constexpr PanelAction kCode50[] = {to(ROOT_FEEDBACK_PANEL, kWidgetEvent, ACT_LAST, 50, 0)};
// After the subpanels have had the event, the root sends itself a key-down for 15, which has its
// own row and so also starts the long-press timer.
constexpr PanelAction kCode24[] = {{ACT_SUBPANELS_FIRST, 0, ACT_EVENT_ARGS, 0, 0, 0},
                                   to(ACT_SELF, PANEL_KEY_DOWN | 15, ACT_LAST, 0, 0, 3)};
constexpr PanelAction kLongPress[] = {
    {ACT_SUBPANELS_FIRST, 0, ACT_EVENT_ARGS, 0, 0, 0},
    to(2, 0x8057, ACT_EVENT_A1 | ACT_EVENT_A2, 0, 0, 3), to(3, 0x8057, ACT_EVENT_A1 | ACT_EVENT_A2, 0, 0, 3),
    to(4, 0x8057, ACT_EVENT_A1 | ACT_EVENT_A2, 0, 0, 3), to(5, 0x8057, ACT_EVENT_A1 | ACT_EVENT_A2, 0, 0, 3),
    to(6, 0x8057, ACT_EVENT_A1 | ACT_EVENT_A2, 0, 0, 3), to(7, 0x8057, ACT_EVENT_A1 | ACT_EVENT_A2, 0, 0, 3),
    to(8, 0x8057, ACT_EVENT_A1 | ACT_EVENT_A2, 0, 0, 3), to(9, 0x8057, ACT_EVENT_A1 | ACT_EVENT_A2 | ACT_LAST, 0, 0, 3)};
constexpr PanelAction kCode25[] = {to(ROOT_SOUND, kSoundPlay, ACT_LAST)};
constexpr PanelAction kRepeat[] = {to(ROOT_FEEDBACK_PANEL, static_cast<std::uint16_t>(PANEL_REPEAT_KEY), ACT_LAST)};
constexpr PanelAction kOfferOnly[] = {offer(ACT_LAST)};
// The event's a1 becomes a2 (0x2000 then the swap of a1 and a2); a1 names the property.
constexpr PanelAction kRepeatDelays[] = {
    to(ROOT_REPEAT_TIMER, kSetProperty, ACT_EVENT_A1 | ACT_SWAP_12, 0, PROP_TIMER_FIRST),
    to(ROOT_REPEAT_TIMER, kSetProperty, ACT_EVENT_A2 | ACT_LAST, PROP_TIMER_PERIOD, 0)};

// Key numbers that get a general key-down row and a key-up row. A new key has to be added here to
// reach both tables.
constexpr std::array<std::uint8_t, 22> kKeys = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                                12, 13, 14, 15, 16, 17, 23, 24, 25, 26, 33};
bool repeating(std::uint8_t k) { return k == 23 || k == 24 || k == 16 || k == 17; }

std::vector<PanelKeyEntry> build_root_keys() {
  std::vector<PanelKeyEntry> t;
  auto add = [&](std::uint16_t code, const PanelAction* a, std::uint16_t sub = PANEL_SUB_HANDSET) {
    t.push_back({code, sub, a});
  };
  // The rows for 13, 15, 16, 17, 23 and 24 come before the loop over kKeys, which adds a general
  // row for the same codes. Only their order tells the two apart, so keep the specific ones first.
  // The row for 13 also sets layer 1's order to 1 before the offer and to 5 after the feedback.
  add(PANEL_KEY_DOWN | 13, kKey13);
  add(0x8056, kOfferFeedback);
  add(0x8057, kOfferFeedback);
  add(PANEL_KEY_DOWN | 15, kKey15Down);
  for (std::uint8_t k : {23, 24, 16, 17}) add(static_cast<std::uint16_t>(PANEL_KEY_DOWN | k), kRepeatingDown);
  for (std::uint8_t k : kKeys) add(static_cast<std::uint16_t>(PANEL_KEY_DOWN | k), kOfferFeedback);
  for (std::uint8_t k : {23, 24, 16, 17}) add(static_cast<std::uint16_t>(PANEL_KEY_UP | k), kStopRepeat);
  add(PANEL_KEY_UP | 15, kStopLongPress);
  // The four repeating keys and 15 already have key-up rows, so this adds the other 17 and leaves
  // each key with one. Releasing a key other than 15 therefore stops a running repeat, whichever
  // key began it.
  for (std::uint8_t k : kKeys)
    if (!repeating(k) && k != 15) add(static_cast<std::uint16_t>(PANEL_KEY_UP | k), kStopRepeat);
  add(15, kCode15);
  add(50, kCode50);
  add(24, kCode24);
  // Timer rows use the timer's widget id as sub, which keeps the two TIMER_EVENT_FIRST rows apart.
  add(TIMER_EVENT_FIRST, kLongPress, ROOT_LONG_PRESS_TIMER);
  add(25, kCode25);
  add(TIMER_EVENT_FIRST, kRepeat, ROOT_REPEAT_TIMER);
  add(TIMER_EVENT_REPEAT, kRepeat, ROOT_REPEAT_TIMER);
  add(0x4E22, kOfferOnly);
  add(ROOT_EVENT_REPEAT_DELAYS, kRepeatDelays);
  t.back().sub |= KEY_ENTRY_LAST;
  return t;
}
const std::vector<PanelKeyEntry> kRootKeys = build_root_keys();

// The key feedback panel.
constexpr PanelAction kLightOffer[] = {to(ROOT_LIGHT, kSetProperty, 0, PROP_ENABLED, 1), offer(ACT_LAST)};
// Sound and light are enabled before the offer, so a code 15 or 50 raised while the key is being
// offered can still switch them off ahead of the root's feedback step.
constexpr PanelAction kSoundLightOffer[] = {to(ROOT_KEY_SOUND, kSetProperty, 0, PROP_ENABLED, 1),
                                            to(ROOT_LIGHT, kSetProperty, 0, PROP_ENABLED, 1), offer(ACT_LAST)};
// The sound is played first and then disabled, so it stays disabled until a kSoundLightOffer row
// enables it again. The swap puts the constant first: feedback(15000) reaches the light as (16,
// 15000).
constexpr PanelAction kFeedbackOn[] = {to(ROOT_KEY_SOUND, kSoundPlay),
                                       to(ROOT_KEY_SOUND, kSetProperty, 0, PROP_ENABLED, 0),
                                       to(ROOT_LIGHT, kWidgetEvent, ACT_EVENT_A1 | ACT_SWAP_12 | ACT_LAST, 0, 16)};
constexpr PanelAction kSoundOff[] = {to(ROOT_KEY_SOUND, kSetProperty, ACT_LAST, PROP_ENABLED, 0)};
constexpr PanelAction kLightOff[] = {to(ROOT_LIGHT, kSetProperty, ACT_LAST, PROP_ENABLED, 0)};

std::vector<PanelKeyEntry> build_feedback_keys() {
  std::vector<PanelKeyEntry> t;
  t.push_back({PANEL_KEY_DOWN | 13, PANEL_SUB_HANDSET, kLightOffer});
  t.push_back({0x8056, PANEL_SUB_HANDSET, kLightOffer});
  t.push_back({0x8057, PANEL_SUB_HANDSET, kLightOffer});
  for (std::uint8_t k : kKeys) t.push_back({static_cast<std::uint16_t>(PANEL_KEY_DOWN | k), PANEL_SUB_HANDSET, kSoundLightOffer});
  t.push_back({0x8058, PANEL_SUB_HANDSET, kSoundLightOffer});
  t.push_back({kFeedback, PANEL_SUB_HANDSET, kFeedbackOn});
  t.push_back({15, PANEL_SUB_HANDSET, kSoundOff});
  t.push_back({50, PANEL_SUB_HANDSET | KEY_ENTRY_LAST, kLightOff});
  return t;
}
const std::vector<PanelKeyEntry> kFeedbackKeys = build_feedback_keys();

// Layer 6: codes 10 and 11 move panel 101 to the front and to the back.
constexpr PanelAction kFront101[] = {to(ACT_SELF, kOrder, ACT_LAST, 101, 1)};
constexpr PanelAction kBack101[] = {to(ACT_SELF, kOrder, ACT_LAST, 101, 0)};
constexpr PanelKeyEntry kLayer6Keys[] = {{10, PANEL_SUB_HANDSET, kFront101},
                                         {11, PANEL_SUB_HANDSET | KEY_ENTRY_LAST, kBack101}};

// The first word counts the whole list including itself: three packed properties give 4, while one
// wide property with its separate value gives 3, as in kLongPressProps.
const PropWord kSoundProps[] = {4, prop_packed(0xC031, 64), prop_packed(0xC032, 0), prop_packed(0xC034, 0)};
const PropWord kLongPressProps[] = {3, prop_wide(PROP_TIMER_FIRST), 800};

const ScreenRecord kFeedbackChildren[] = {
    {ROOT_LIGHT, &LightWidget_Class.base, 0, nullptr, nullptr, 0},
    {ROOT_KEY_SOUND, &SoundWidget_Class.base, SCREEN_RECORD_LAST, kSoundProps, nullptr, 0},
};
const PanelDescription kFeedbackPanel = {kFeedbackChildren, kFeedbackKeys.data(), nullptr};
const PanelDescription kEmptyLayer = {nullptr, nullptr, nullptr};
const PanelDescription kPanel101 = {nullptr, nullptr, nullptr};
const ScreenRecord kLayer6Children[] = {{101, &Panel_Class.base, SCREEN_RECORD_LAST, nullptr, &kPanel101, 11}};
const PanelDescription kLayer6 = {kLayer6Children, kLayer6Keys, nullptr};

// A panel's last number is its window target slot. The nine panels here use 1 and 3 to 10, the
// root record uses 2 and panel 101 uses 11, so no slot is taken twice; timers and sounds have 0.
const ScreenRecord kRootChildren[] = {
    {ROOT_FEEDBACK_PANEL, &Panel_Class.base, 0, nullptr, &kFeedbackPanel, 10},
    {5, &Panel_Class.base, 0, nullptr, &kEmptyLayer, 8},
    {3, &Panel_Class.base, 0, nullptr, &kEmptyLayer, 3},
    {4, &Panel_Class.base, 0, nullptr, &kEmptyLayer, 6},
    {1, &Panel_Class.base, 0, nullptr, &kEmptyLayer, 7},
    {6, &Panel_Class.base, 0, nullptr, &kLayer6, 1},
    {7, &Panel_Class.base, 0, nullptr, &kEmptyLayer, 9},
    {8, &Panel_Class.base, 0, nullptr, &kEmptyLayer, 4},
    {9, &Panel_Class.base, 0, nullptr, &kEmptyLayer, 5},
    {ROOT_LONG_PRESS_TIMER, &TimerWidget_Class.base, 0, kLongPressProps, nullptr, 0},
    {ROOT_SOUND, &SoundWidget_Class.base, 0, kSoundProps, nullptr, 0},
    {ROOT_REPEAT_TIMER, &TimerWidget_Class.base, SCREEN_RECORD_LAST, nullptr, nullptr, 0},
};
// Takes the address of the vector's data, so kRootKeys has to be defined above it and must not
// grow afterwards.
const PanelDescription kRoot = {kRootChildren, kRootKeys.data(), nullptr};
const ScreenRecord kRootRecord = {1, &Panel_Class.base, SCREEN_RECORD_LAST, nullptr, &kRoot, 2};

}  // namespace

const ScreenRecord* root_screen_record() { return &kRootRecord; }
