/*
 * Three widget classes that turn messages into events: the timer reports to its panel through
 * PANEL_INPUT_EVENT, sound and light raise UI events. TIMER_START picks a delay from the
 * properties and starts a one-shot timer; TIMER_EXPIRED reports it and sends TIMER_START again, so
 * repetition comes from this loop. Between messages, expired_once picks the delay and event code,
 * running refuses a second start and stop_requested breaks the loop. Starting, playing and
 * lighting read PROP_ENABLED as the message arrives, not at creation.
 */
#include "objui/widgets/timer_widget.h"

#include <algorithm>

#include "mmi/framework/task/ui_event.h"
#include "platform/objects/com_timer.h"
#include "platform/objects/objui_services.h"

namespace {

TimerWidget* self_of(Object* o) { return obj_cast<TimerWidget>(o); }

// Whole ticks, rounded down but kept within 1 to 65535: 1000 ms gives 41 ticks, and 10 ms gives 1
// instead of 0.
std::uint16_t ticks_of(ObjWord ms) {
  if (ms == PROP_ABSENT) return 0;
  return static_cast<std::uint16_t>(std::clamp<ObjWord>(ms / TIMER_MS_PER_TICK, 1, 0xFFFF));
}

ObjWord ms_of(Object* self, std::uint16_t id) {
  const ObjWord v = widget_property(self, id);
  return v == PROP_ABSENT ? 0 : v;
}

// With expired_once cleared, the next start uses PROP_TIMER_FIRST and its expiry reports
// TIMER_EVENT_FIRST again. stop_requested is left alone, since t_stop sets it just before calling
// here.
void reset(TimerWidget* t) {
  if (t->timer) ComMgr_TimerStop(t->timer);
  t->expired_once = 0;
  t->running = 0;
}

ObjWord t_init(Object* self, std::uint32_t id, ObjWord, ObjWord b, ObjWord c) {
  const auto* r = word_ptr<const ScreenRecord>(b);
  Object_SendSuper(&TimerWidget_Class.base, self, id, r ? r->kind : 0, r ? r->id : 0,
                   obj_word(r ? r->properties : nullptr));
  (void)c;
  TimerWidget* t = self_of(self);
  t->timer = ComMgr_TimerCreate(COMMGR_TIMER_ONE_SHOT_1, 0, self);
  t->expired_once = t->running = t->stop_requested = 0;
  return obj_word(self);
}

ObjWord t_dispose(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  TimerWidget* t = self_of(self);
  if (t->timer) ComMgr_TimerDelete(t->timer);
  t->timer = 0;
  return Object_SendSuper(&TimerWidget_Class.base, self, id, a, b, c);
}

ObjWord t_start(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  TimerWidget* t = self_of(self);
  // Cleared before the checks, so even a start refused because the timer is running lets t_expired
  // go on repeating.
  t->stop_requested = 0;
  const ObjWord on = widget_property(self, PROP_ENABLED);
  if (on == 0 || on == PROP_ABSENT) {
    reset(t);
    return static_cast<ObjWord>(-1);
  }
  if (t->running) return static_cast<ObjWord>(-1);
  const ObjWord first = ms_of(self, PROP_TIMER_FIRST), period = ms_of(self, PROP_TIMER_PERIOD);
  // With first 800 and period 200, the first run lasts 33 ticks and the runs after an expiry 8.
  const ObjWord ms = first != 0 && !t->expired_once ? first : period;
  // With a period of 0 the timer fires once: the restart after the expiry ends here, and the reset
  // makes the next start use the first delay again.
  if (ms == 0 || !t->timer) {
    reset(t);
    return 0;
  }
  ComMgr_TimerStart(t->timer, ticks_of(ms));
  t->running = 1;
  return 0;
}

ObjWord t_stop(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  TimerWidget* t = self_of(self);
  t->stop_requested = 1;
  reset(t);
  return 0;
}

ObjWord t_expired(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  TimerWidget* t = self_of(self);
  if (a != t->timer) return 0;
  const std::uint16_t code = t->expired_once ? TIMER_EVENT_REPEAT : TIMER_EVENT_FIRST;
  t->expired_once = 1;
  // Must be cleared before the restart below, because t_start refuses a running timer. If the
  // panel starts or arms the timer while handling the event, running is set again and the restart
  // of an enabled timer leaves that delay in place.
  t->running = 0;
  if (Object* panel = t->w.container) {
    ObjUiInputEvent e{code, t->w.id, 0, 0, 0};
    Object_Send1(panel, PANEL_INPUT_EVENT, obj_word(&e));
  }
  // The panel may have sent TIMER_STOP while handling the event, which ends the repeat here.
  if (!t->stop_requested) Object_Send0(self, TIMER_START);
  return 0;
}

ObjWord t_reset(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord);
ObjWord t_arm(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord);
ObjWord t_disarm(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord);
constexpr MessageMapEntry kMap[] = {{OBJ_INIT, t_init},       {OBJ_DISPOSE, t_dispose},   {TIMER_START, t_start},
                                    {TIMER_STOP, t_stop},     {TIMER_RESET, t_reset},     {TIMER_ARM, t_arm},
                                    {TIMER_DISARM, t_disarm}, {TIMER_EXPIRED, t_expired}, {0, nullptr}};

const PropWord kTimerDefaults[] = {5, prop_wide(PROP_TIMER_FIRST), 0, prop_wide(PROP_TIMER_PERIOD), 0};

ObjWord t_reset(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  reset(self_of(self));
  return 0;
}
// Starts the sender's delay without looking at PROP_ENABLED or at a delay already running.
// stop_requested stays as it is, so a timer armed after TIMER_STOP reports once and does not
// repeat.
ObjWord t_arm(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  TimerWidget* t = self_of(self);
  if (!t->timer || a == 0) return 0;
  ComMgr_TimerStart(t->timer, ticks_of(a));
  t->running = 1;
  return 0;
}
// Keeps expired_once, unlike t_reset, so after an expiry the next start still uses the period.
ObjWord t_disarm(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  TimerWidget* t = self_of(self);
  if (t->timer) ComMgr_TimerStop(t->timer);
  t->running = 0;
  return 0;
}

bool enabled(Object* self) {
  const ObjWord v = widget_property(self, PROP_ENABLED);
  return v != 0 && v != PROP_ABSENT;
}
// Serves both sound and light, because the super call starts from the object's own class instead
// of a named one.
ObjWord record_init(Object* self, std::uint32_t id, ObjWord, ObjWord b, ObjWord) {
  const auto* r = word_ptr<const ScreenRecord>(b);
  return Object_SendSuper(object_class(self), self, id, r ? r->kind : 0, r ? r->id : 0,
                          obj_word(r ? r->properties : nullptr));
}
ObjWord sound_play(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  if (!enabled(self)) return 0;
  // A tone of 0 in the message means the property's tone, which is SOUND_SILENCE by default.
  const ObjWord tone = a != 0 ? a : widget_property(self, PROP_SOUND_TONE);
  if (tone == SOUND_SILENCE || tone == PROP_ABSENT) return 0;
  ui_event_raise(ui_event_word(UI_TONE_EVENT, 2), tone, 241);
  return 0;
}
ObjWord light_event(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  if (!enabled(self)) return 0;
  const ObjWord code = a != 0 ? a : widget_property(self, PROP_LIGHT_EVENT);
  if (code == 16) ui_event_raise(ui_event_word(UI_LIGHT_EVENT, 0));
  if (code == 25) ui_event_raise(ui_event_word(UI_LIGHT_EVENT_25, 0));
  return 0;
}
constexpr MessageMapEntry kSoundMap[] = {
    {OBJ_INIT, record_init}, {SOUND_PLAY, sound_play}, {SOUND_STOP, Object_Nop}, {0, nullptr}};
constexpr MessageMapEntry kLightMap[] = {{OBJ_INIT, record_init}, {WIDGET_EVENT, light_event}, {0, nullptr}};
const PropWord kSoundDefaults[] = {5, prop_packed(PROP_SOUND_TONE, 64), prop_packed(0xC032, 0), prop_packed(0xC033, 0),
                                   prop_packed(0xC034, 0)};
const PropWord kLightDefaults[] = {4, prop_packed(0xC046, 1500), prop_wide(PROP_LIGHT_EVENT), 0};

}  // namespace

const WidgetClass TimerWidget_Class = {
    {&TimerWidget_Class.base, &CoreWidget_Class.base, kMap, 5, sizeof(TimerWidget), "TimerWidget"}, kTimerDefaults};
const WidgetClass SoundWidget_Class = {
    {&SoundWidget_Class.base, &CoreWidget_Class.base, kSoundMap, 3, sizeof(CoreWidget), "SoundWidget"}, kSoundDefaults};
const WidgetClass LightWidget_Class = {
    {&LightWidget_Class.base, &CoreWidget_Class.base, kLightMap, 2, sizeof(CoreWidget), "LightWidget"}, kLightDefaults};
