/*
 * Plays an animation as a bitmap widget whose picture changes on a one-shot timer. A start picks
 * the table entry for the UI language, shows frame 0 and arms the timer; an expiry steps to the
 * next frame and arms it again, until a stop frame or the end of the last loop. The frame index
 * and the running flag are held in the struct and also as properties, and a change made through
 * WIDGET_SET_PROPERTIES is detected and acted on. Drawing puts the frame's bitmap number in
 * PROP_PICTURE and leaves the painting to the superclass.
 */
#include "objui/widgets/animation_widget.h"

#include <algorithm>

#include "mmi/framework/task/ui_words.h"
#include "objui/widgets/timer_widget.h"
#include "platform/objects/com_timer.h"
#include "platform/objects/objui_services.h"

namespace {

AnimationWidget* self_of(Object* o) { return obj_cast<AnimationWidget>(o); }

// Reads an absent property as 0, so callers can't tell it from one that is set to 0.
ObjWord prop(Object* self, std::uint16_t id) {
  const ObjWord v = widget_property(self, id);
  return v == PROP_ABSENT ? 0 : v;
}
void set(Object* self, std::uint16_t id, ObjWord v) { Object_Send2(self, WIDGET_SET_PROPERTY, id, v); }

// The event lives on this stack frame, so the container has to take what it needs during the send.
// Without a container the report is dropped.
void report(Object* self, std::uint16_t code, ObjWord a1, ObjWord a2 = 0) {
  CoreWidget* w = as_widget(self);
  if (!w->container) return;
  ObjUiInputEvent e{code, w->id, a1, a2, 0};
  Object_Send1(w->container, PANEL_INPUT_EVENT, obj_word(&e));
}

// The first fitting entry wins, so one for a narrow language class must stand before one of class
// 255. Entries without frames are passed over, and a null table gives null.
const AnimEntry* entry_for(Object* self) {
  const auto* e = word_ptr<const AnimEntry>(prop(self, PROP_ANIM_TABLE));
  const std::uint16_t language = ui_word(UI_WORD_LANGUAGE);
  for (; e && e->language_class != 0; ++e)
    if (e->frames && language_class_fits(e->language_class, language)) return e;
  return nullptr;
}

// Counts frames up to the one of duration 0. Durations 40, 40, -1, 0 give index 2, since a stop
// frame counts too. A null entry or an empty list gives 0.
std::uint16_t last_frame(const AnimEntry* e) {
  std::uint16_t n = 0;
  while (e && e->frames[n].duration_ms != 0 && n < 0xFFFF) ++n;
  return n == 0 ? 0 : static_cast<std::uint16_t>(n - 1);
}

void show(Object* self, std::uint16_t frame) {
  self_of(self)->frame = frame;
  set(self, PROP_ANIM_FRAME, frame);
  // Asks for a redraw, in which an_draw picks up the new frame's bitmap.
  Object_Send1(self, WIDGET_INVALIDATE, 1);
}

// Ends the run but leaves the current frame showing, unlike stop, which jumps to the last one.
void end_here(Object* self) {
  AnimationWidget* a = self_of(self);
  a->running = 0;
  set(self, PROP_ANIM_RUNNING, 0);
}

// Arms the timer for the shown frame, or ends the animation on a stop frame.
void arm(Object* self) {
  // Needs a->entry set and a->frame within its list; start and advance see to both before calling.
  AnimationWidget* a = self_of(self);
  const std::int32_t ms = a->entry->frames[a->frame].duration_ms;
  // A first frame of duration 0 also ends here, so an empty list stops at once.
  if (ms == ANIM_FRAME_STOP || ms <= 0) {
    end_here(self);
    report(self, ANIM_REPORT_STOPPED_AT, a->frame);
    return;
  }
  ObjWord speed = prop(self, PROP_ANIM_SPEED);
  // An absent or zero speed means normal speed and keeps the division below from dividing by 0.
  if (speed == 0) speed = 100;
  // A higher speed shortens the frame: 50 ms at 50 percent becomes 100 ms, or 4 ticks of 24 ms,
  // and at 200 percent 25 ms, or 1 tick. Shorter results are raised to 1 tick.
  const ObjWord scaled = static_cast<ObjWord>(ms) * 100 / speed;
  const auto ticks = static_cast<std::uint16_t>(std::clamp<ObjWord>(scaled / TIMER_MS_PER_TICK, 1, 0xFFFF));
  if (!a->timer) return;
  ComMgr_TimerStart(a->timer, ticks);
  a->timer_pending = 1;
}

void stop_timer(AnimationWidget* a) {
  if (a->timer && a->timer_pending) ComMgr_TimerStop(a->timer);
  a->timer_pending = 0;
}

// Does nothing to an animation already running, so a restart needs stop first.
void start(Object* self) {
  AnimationWidget* a = self_of(self);
  // Cleared before the entry is looked up, so a start that finds no entry isn't tried again at the
  // next draw.
  a->pending_start = 0;
  if (a->running) return;
  a->entry = entry_for(self);
  if (!a->entry) return;
  a->loops_done = 0;
  // Set before any message is sent, so a start reached from one of them returns at the check
  // above.
  a->running = 1;
  set(self, PROP_ANIM_RUNNING, 1);
  show(self, 0);
  arm(self);
}

// Goes to the last frame of the chosen entry, or to 0 if none was chosen yet. It sends neither a
// report nor an invalidate itself.
void stop(Object* self) {
  AnimationWidget* a = self_of(self);
  stop_timer(a);
  a->pending_start = 0;
  a->running = 0;
  a->frame = last_frame(a->entry);
  set(self, PROP_ANIM_FRAME, a->frame);
  set(self, PROP_ANIM_RUNNING, 0);
}

void advance(Object* self) {
  AnimationWidget* a = self_of(self);
  // Lets an expiry that arrives after a stop pass without effect.
  if (!a->running || !a->entry) return;
  auto next = static_cast<std::uint16_t>(a->frame + 1);
  if (a->entry->frames[next].duration_ms == 0) {
    // With loops 2, the first pass makes loops_done 1 and starts over, and the second makes it 2
    // and ends on the last frame. An endless entry skips the count, so the 8-bit counter can't
    // wrap.
    if (a->entry->loops != ANIM_ENDLESS && ++a->loops_done >= a->entry->loops) {
      end_here(self);
      return;
    }
    next = 0;
  }
  show(self, next);
  arm(self);
}

// The superclass runs first, because the running property is read from the widget afterwards. If
// it is 1, the start waits for the first draw.
ObjWord an_init(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  Object_SendSuper(&AnimationWidget_Class.base, self, id, a, b, c);
  AnimationWidget* w = self_of(self);
  w->entry = nullptr;
  w->frame = 0;
  w->loops_done = w->running = w->timer_pending = 0;
  w->pending_start = prop(self, PROP_ANIM_RUNNING) == 1 ? 1 : 0;
  w->timer = ComMgr_TimerCreate(COMMGR_TIMER_ONE_SHOT_1, 0, self);
  return obj_word(self);
}
// The timer was created for this object, so it is deleted before the superclass disposes of the
// object.
ObjWord an_dispose(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  AnimationWidget* w = self_of(self);
  if (w->timer) ComMgr_TimerDelete(w->timer);
  w->timer = 0;
  w->timer_pending = 0;
  return Object_SendSuper(&AnimationWidget_Class.base, self, id, a, b, c);
}
ObjWord an_start(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  start(self);
  return 0;
}
ObjWord an_stop(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  stop(self);
  return 0;
}
ObjWord an_resume(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  // Steps on at once instead of waiting out the current frame; with a timer pending, that timer
  // goes on alone.
  if (self_of(self)->running && !self_of(self)->timer_pending) advance(self);
  return 0;
}
ObjWord an_expired(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  AnimationWidget* w = self_of(self);
  // The message carries the number of the timer that ran out, and any other timer's is ignored.
  if (a != w->timer) return 0;
  // Cleared before advance, which sets it again if it arms the next frame.
  w->timer_pending = 0;
  advance(self);
  return 0;
}
ObjWord an_focus(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  // Value 1 restarts from frame 0, as start alone would return on a running animation. Value 2
  // just stops on the last frame.
  if (a == 1 || a == 2) stop(self);
  if (a == 1) start(self);
  return 0;
}
// Takes the properties before and after the superclass stores the new ones and acts on the
// differences.
ObjWord an_set_properties(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  AnimationWidget* w = self_of(self);
  const ObjWord running = prop(self, PROP_ANIM_RUNNING), frame = prop(self, PROP_ANIM_FRAME);
  const ObjWord table = prop(self, PROP_ANIM_TABLE);
  // Noted now, because start and stop below change it; the running report is sent just when no
  // timer was pending on entry.
  const bool timer_was_pending = w->timer_pending != 0;
  Object_SendSuper(&AnimationWidget_Class.base, self, id, a, b, c);
  const ObjWord now_running = prop(self, PROP_ANIM_RUNNING), now_frame = prop(self, PROP_ANIM_FRAME);
  if (now_frame != frame) {
    // Clamped so that an_draw can't index past the list. Before a first start, the entry that
    // would be chosen gives the limit.
    w->frame = static_cast<std::uint16_t>(std::min<ObjWord>(now_frame, last_frame(w->entry ? w->entry : entry_for(self))));
    report(self, ANIM_REPORT_FRAME, frame, now_frame);
  }
  if (now_running != running) {
    if (now_running)
      start(self);
    else
      stop(self);
    if (!timer_was_pending) report(self, ANIM_REPORT_RUNNING, now_running);
  } else if (prop(self, PROP_ANIM_TABLE) != table && !w->running) {
    // A new table starts an idle widget even if the running property was left alone. A running one
    // keeps its old entry until it is started again.
    start(self);
  }
  return 0;
}
ObjWord an_draw(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  AnimationWidget* w = self_of(self);
  if (w->pending_start) start(self);
  // Set before the superclass draws, as it reads PROP_PICTURE. An image descriptor or record on
  // the widget takes precedence over it.
  if (w->entry) set(self, PROP_PICTURE, w->entry->frames[w->frame].bitmap);
  return Object_SendSuper(&AnimationWidget_Class.base, self, id, a, b, c);
}

constexpr MessageMapEntry kMap[] = {{OBJ_INIT, an_init},         {OBJ_DISPOSE, an_dispose},
                                    {ANIM_START, an_start},      {ANIM_STOP, an_stop},
                                    {ANIM_RESUME, an_resume},    {TIMER_EXPIRED, an_expired},
                                    {WIDGET_FOCUS, an_focus},    {WIDGET_SET_PROPERTIES, an_set_properties},
                                    {WIDGET_DRAW, an_draw},      {0, nullptr}};
// The count includes itself: 1, plus 2 words for the wide table property and 3 packed ones.
const PropWord kDefaults[] = {6, prop_wide(PROP_ANIM_TABLE), 0, prop_packed(PROP_ANIM_SPEED, 100),
                              prop_packed(PROP_ANIM_FRAME, 0), prop_packed(PROP_ANIM_RUNNING, 0)};
static_assert(sizeof(kDefaults) / sizeof(kDefaults[0]) == 6, "the count word must match");

}  // namespace

// The 9 is the number of kMap entries without the closing one and must change with them.
const WidgetClass AnimationWidget_Class = {
    {&AnimationWidget_Class.base, &BitmapWidget_Class.base, kMap, 9, sizeof(AnimationWidget), "AnimationWidget"},
    kDefaults};
