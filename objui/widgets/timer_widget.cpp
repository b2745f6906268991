#include "objui/widgets/timer_widget.h"

#include <algorithm>

#include "platform/objects/com_timer.h"
#include "platform/objects/objui_services.h"

namespace {

TimerWidget* self_of(Object* o) { return obj_cast<TimerWidget>(o); }

std::uint16_t ticks_of(ObjWord ms) {
  if (ms == PROP_ABSENT) return 0;
  return static_cast<std::uint16_t>(std::clamp<ObjWord>(ms / TIMER_MS_PER_TICK, 1, 0xFFFF));
}

ObjWord ms_of(Object* self, std::uint16_t id) {
  const ObjWord v = widget_property(self, id);
  return v == PROP_ABSENT ? 0 : v;
}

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
  t->stop_requested = 0;
  const ObjWord on = widget_property(self, PROP_ENABLED);
  if (on == 0 || on == PROP_ABSENT) {
    reset(t);
    return static_cast<ObjWord>(-1);
  }
  if (t->running) return static_cast<ObjWord>(-1);
  const ObjWord first = ms_of(self, PROP_TIMER_FIRST), period = ms_of(self, PROP_TIMER_PERIOD);
  const ObjWord ms = first != 0 && !t->expired_once ? first : period;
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
  t->running = 0;
  if (Object* panel = t->w.container) {
    ObjUiInputEvent e{code, t->w.id, 0, 0, 0};
    Object_Send1(panel, PANEL_INPUT_EVENT, obj_word(&e));
  }
  if (!t->stop_requested) Object_Send0(self, TIMER_START);
  return 0;
}

constexpr MessageMapEntry kMap[] = {{OBJ_INIT, t_init},       {OBJ_DISPOSE, t_dispose}, {TIMER_START, t_start},
                                    {TIMER_STOP, t_stop},     {TIMER_EXPIRED, t_expired}, {0, nullptr}};
const PropWord kTimerDefaults[] = {5, prop_wide(PROP_TIMER_FIRST), 0, prop_wide(PROP_TIMER_PERIOD), 0};

SinkLog g_sink{};

ObjWord s_init(Object* self, std::uint32_t id, ObjWord, ObjWord b, ObjWord) {
  const auto* r = word_ptr<const ScreenRecord>(b);
  return Object_SendSuper(&SinkWidget_Class.base, self, id, r ? r->kind : 0, r ? r->id : 0,
                          obj_word(r ? r->properties : nullptr));
}
ObjWord s_record(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord) {
  g_sink.records[g_sink.count % SINK_RECORDS] = {as_widget(self)->id, id, a, b};
  ++g_sink.count;
  return 0;
}
constexpr std::uint32_t kSoundPlay = 0x3180;
constexpr MessageMapEntry kSinkMap[] = {
    {OBJ_INIT, s_init}, {kSoundPlay, s_record}, {0x3181, s_record}, {WIDGET_EVENT, s_record}, {0, nullptr}};
const PropWord kSinkDefaults[] = {4, prop_packed(0xC031, 0), prop_packed(0xC032, 0), prop_packed(0xC034, 0)};

}  // namespace

const WidgetClass TimerWidget_Class = {
    {&TimerWidget_Class.base, &CoreWidget_Class.base, kMap, 5, sizeof(TimerWidget), "TimerWidget"}, kTimerDefaults};
const WidgetClass SinkWidget_Class = {
    {&SinkWidget_Class.base, &CoreWidget_Class.base, kSinkMap, 4, sizeof(CoreWidget), "SinkWidget"}, kSinkDefaults};

SinkLog& objui_sink_log() { return g_sink; }
