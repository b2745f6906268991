#include "platform/drivers/tone_task.h"

#include "host/services/esim_trace.h"
#include "platform/kernel/os_mem.h"
#include "platform/kernel/os_ring.h"
#include "platform/kernel/os_task.h"
#include "platform/kernel/os_timer.h"
#include "platform/kernel/os_trace.h"

namespace {

constexpr std::array<std::uint8_t, TONE_CHANNELS> kPriorityDefault = {0xFE, 0xFC, 0xF8, 0xF0, 0xE0};
constexpr std::uint8_t kDropDefault = 0xFF;
constexpr std::uint8_t kScaleDefault = 10;
constexpr std::uint8_t kNoRamp = 0xFF;
constexpr std::uint8_t kStepMax = 10;
constexpr std::uint8_t kRampFirst = 6;
constexpr std::uint16_t kRampTicks = 166;
constexpr std::uint16_t kRampTicksSlow = 375;
constexpr std::uint16_t kVibraDelayTicks = 208;
constexpr std::uint16_t kLightsTicks = 625;
constexpr std::uint8_t kVolumeAscendFromTop = 242;
constexpr std::uint8_t kEndReport = 13;
constexpr std::uint16_t kTraceRunaway = 0x6E01;
constexpr int kWordRingEvents = 116;
constexpr int kWordCalls = 66;
constexpr int kWordRinging = 119;
constexpr int kWord1808 = 196;
constexpr std::uint16_t kUiSettings1808 = 408;

// Stream states.
constexpr std::uint8_t kStreamOpen = 0;
constexpr std::uint8_t kStreamDone = 1;     // the caller ended it, or the queue overflowed
constexpr std::uint8_t kStreamWaiting = 3;  // the sequence waits for a byte

// Effect flags.
constexpr std::uint8_t kEffectLight = 1;
constexpr std::uint8_t kEffectVibra = 8;

struct Channel {
  const ToneRecord* record = nullptr;
  std::uint8_t id = 0;
  std::uint16_t pos = 0;   // the next byte of the sequence
  std::uint16_t loop = 0;  // the loop's opcode 5
  std::uint8_t volume = 0;
  std::uint8_t step = 0;
  bool enabled = false;
  std::uint8_t priority = 0;
  std::uint8_t drop = kDropDefault;
  std::uint8_t loop_count = 0;
  std::uint8_t request_volume = 0;
  std::uint8_t ramp = kNoRamp;
  std::uint8_t ramp_pass = 0;
  std::uint8_t stream_state = kStreamOpen;
  std::uint8_t scale = kScaleDefault;
  std::uint8_t repeat = 0;
};

ToneHooks g_hooks;
std::array<Channel, TONE_CHANNELS> g_channels;
std::uint8_t g_current = TONE_NO_CHANNEL;
std::uint8_t g_effects = 0;
std::uint8_t g_block = 0;
bool g_setting_volume = false;
std::uint8_t g_ring_count = 0;
bool g_tone_mode = false;
std::array<std::uint8_t, TONE_STREAM_QUEUE> g_stream{};
std::size_t g_stream_head = 0;
std::size_t g_stream_count = 0;

template <typename F, typename... A>
void call(F f, A... a) {
  if (f) f(a...);
}
template <typename R, typename F>
R ask(F f, R fallback) {
  return f ? f() : fallback;
}

std::uint16_t word(int n) { return g_hooks.ui_word_get ? g_hooks.ui_word_get(n) : 0; }

void ui_post(std::uint16_t code) {
  if (g_hooks.ui_event_post) g_hooks.ui_event_post(code, 0, 0, 0);
}
void ui_report(std::uint8_t id, std::uint8_t code) {
  if (g_hooks.ui_event_post) g_hooks.ui_event_post(static_cast<std::uint16_t>(TONE_UI_REPORT | (2u << 14)), id, code, 0);
}

void vibra(bool on) {
  call(g_hooks.vibra, on);
  if (on)
    g_effects |= kEffectVibra;
  else
    g_effects &= static_cast<std::uint8_t>(~kEffectVibra);
}

void effects_off() {
  call(g_hooks.light, false);
  if (g_effects & kEffectVibra) call(g_hooks.vibra, false);
  call(g_hooks.lights_update);
  g_effects = 0;
}

bool dynamic(std::uint8_t id) { return id >= TONE_BUILTIN_COUNT; }

// A caller's record (and for ids 64..71 its sequence) goes back to the heap.
void release(const ToneRecord* record, std::uint8_t id) {
  if (!record || !dynamic(id)) return;
  if (id <= TONE_DYNAMIC_SEQUENCE_LAST) os_mem_free(const_cast<std::uint8_t*>(record->sequence));
  os_mem_free(const_cast<ToneRecord*>(record));
}

bool held(const ToneRecord* record) {
  for (const Channel& c : g_channels)
    if (c.record == record) return true;
  return false;
}

void stream_clear() {
  g_stream_head = 0;
  g_stream_count = 0;
}
bool stream_pop(std::uint8_t* byte) {
  if (g_stream_count == 0) return false;
  *byte = g_stream[g_stream_head];
  g_stream_head = (g_stream_head + 1) % g_stream.size();
  --g_stream_count;
  return true;
}
bool stream_push(std::uint8_t byte) {
  if (g_stream_count == g_stream.size()) return false;
  g_stream[(g_stream_head + g_stream_count) % g_stream.size()] = byte;
  ++g_stream_count;
  return true;
}

void clear_channel(std::uint8_t n) {
  Channel& c = g_channels[n];
  const ToneRecord* record = c.record;
  const std::uint8_t id = c.id;
  c.record = nullptr;
  c.pos = c.loop = 0;
  c.loop_count = 0;
  c.ramp = kNoRamp;
  c.stream_state = kStreamOpen;
  c.scale = kScaleDefault;
  c.repeat = 0;
  c.priority = kPriorityDefault[n];
  c.drop = kDropDefault;
  if (!held(record)) release(record, id);
}

// Sets the channel up for a tone and runs the sequence's leading mask settings, so that the
// tone's priority and drop masks count from its first request on.
void tone_start(std::uint8_t n, const ToneRecord* record, std::uint8_t id, std::uint8_t volume) {
  Channel& c = g_channels[n];
  if (c.record && c.record != record) {
    const ToneRecord* old = c.record;
    const std::uint8_t old_id = c.id;
    c.record = nullptr;
    if (!held(old)) release(old, old_id);
  }
  c.record = record;
  c.id = id;
  c.request_volume = volume;
  c.pos = 0;
  c.loop = 0;
  c.loop_count = 0;
  c.ramp = kNoRamp;
  c.ramp_pass = 0;
  c.step = c.volume;
  c.priority = kPriorityDefault[n];
  c.drop = kDropDefault;
  if (n == 2 || n == 3) g_ring_count = 0;
  const std::uint8_t* s = record->sequence;
  const std::uint16_t len = s ? record->length : 0;
  while (c.pos < len) {
    const std::uint8_t op = s[c.pos];
    if (op == 0 || op == 12) {
      ++c.pos;
    } else if ((op == 1 || op == 2) && c.pos + 1 < len) {
      (op == 1 ? c.priority : c.drop) = s[c.pos + 1];
      c.pos += 2;
    } else {
      break;
    }
  }
}

// The end of a channel's tone: its sound, effects and record go; 255.
std::uint8_t tone_end(std::uint8_t n, bool report) {
  const Channel& c = g_channels[n];
  if (word(kWordRingEvents) == 1) {
    ui_post(7005);
    ui_post(7004);
  }
  os_timer_start(TONE_TIMER_LIGHTS, kLightsTicks);
  if (g_current == n) {
    call(g_hooks.dsp_tone_off);
    os_timer_stop(TONE_TIMER_STEP);
  }
  if (c.record && (c.record->flags & TONE_FLAG_LIGHTS)) effects_off();
  if (report && c.record && (c.record->flags & TONE_FLAG_REPORT_END)) ui_report(c.id, kEndReport);
  clear_channel(n);
  if (g_current == n) g_current = TONE_NO_CHANNEL;
  return TONE_NO_CHANNEL;
}

// Ringing channels count the notes of a ring for the UI and the vibra's pulse.
void ring_handling(std::uint8_t index) {
  os_timer_stop(TONE_TIMER_LIGHTS);
  if (index == 0) {  // a pause ends a ring
    g_ring_count = 0;
    return;
  }
  if (g_ring_count < 255) ++g_ring_count;
  if (word(kWordRingEvents) == 1) {
    if (g_ring_count == 1) ui_post(7007);
    if (g_ring_count == 2) ui_post(7008);
  }
  if (ask(g_hooks.profile_vibra, std::uint8_t{0}) == 4 && !ask(g_hooks.accessory_attached, false) &&
      ask(g_hooks.vibra_allowed, false)) {
    if (g_ring_count == 2) vibra(true);
    if (g_ring_count == 3) vibra(false);
  }
}

// 2 when the task must wait (the vibra's delayed start).
std::uint8_t tone_effect(std::uint8_t n, std::uint8_t code) {
  const std::uint8_t setting = ask(g_hooks.profile_vibra, std::uint8_t{0});
  std::uint8_t result = 0;
  if (code == 1 || (code == 15 && setting == 2)) {
    call(g_hooks.light, true);
    if (ask(g_hooks.profile_vibra_allowed, false) && !ask(g_hooks.accessory_attached, false) &&
        ask(g_hooks.vibra_allowed, false)) {
      if (setting == 1 || ask(g_hooks.call_active, false)) {
        vibra(true);
      } else if (setting == 2 && (word(kWordCalls) == 1 || word(kWordRinging) == 0)) {
        vibra(true);
        os_timer_start(TONE_TIMER_CONTINUE, kVibraDelayTicks);
        result = 2;
      }
    }
    call(g_hooks.lights_update);
    g_effects |= kEffectLight;
    return result;
  }
  switch (code) {
    case 8:
      if (ask(g_hooks.profile_vibra_allowed, false)) vibra(true);
      return 0;
    case 11: effects_off(); return 0;
    case 247: vibra(false); return 0;
    case 254:
      call(g_hooks.light, false);
      vibra(false);
      g_effects = 0;
      return 0;
    default: ui_report(g_channels[n].id, code); return 0;
  }
}

std::uint8_t note_play(std::uint8_t n, std::uint16_t index) {
  Channel& c = g_channels[n];
  if (c.request_volume != TONE_VOLUME_FIXED && (n == 2 || n == 3)) ring_handling(static_cast<std::uint8_t>(index));
  // An index past the table plays silence.
  const std::uint8_t i = index < TONE_FREQUENCY_COUNT ? static_cast<std::uint8_t>(index) : 0;
  call(g_hooks.dsp_tone_play, i, c.step);
  return 0;
}

// Interprets the channel's sequence until an opcode waits (n) or the tone ends (255).
std::uint8_t tone_step(std::uint8_t n) {
  Channel& c = g_channels[n];
  if (!c.record) return TONE_NO_CHANNEL;
  const std::uint8_t* s = c.record->sequence;
  const std::uint16_t len = s ? c.record->length : 0;
  auto next = [&](std::uint8_t* b) {
    if (c.pos >= len) return false;
    *b = s[c.pos++];
    return true;
  };
  // A note or symbol's wait: its duration, or at once with 0, or, when the end follows a note
  // of duration 0, a sustained note until the tone is stopped.
  auto wait = [&](std::uint8_t duration, std::uint16_t at) -> bool {
    if (duration != 0) {
      os_timer_start(TONE_TIMER_STEP, duration);
      return true;
    }
    if (c.pos < len && s[c.pos] == 11) {
      c.pos = at;
      return true;
    }
    return false;
  };
  // Back to the start, unless a repeat count runs out (false: the tone ends).
  auto restart = [&] {
    if (c.repeat != 0 && --c.repeat == 0) return false;
    c.pos = 0;
    return true;
  };
  for (unsigned budget = TONE_STEP_BUDGET; budget > 0; --budget) {
    const std::uint16_t at = c.pos;
    std::uint8_t op = 0, a = 0, b = 0;
    if (!next(&op)) return tone_end(n, false);
    switch (op) {
      case 0:
      case 12: break;
      case 1:
      case 2:
        if (!next(&a)) return tone_end(n, false);
        (op == 1 ? c.priority : c.drop) = a;
        break;
      case 4: {
        if (!next(&a) || !next(&b)) return tone_end(n, false);
        const std::uint8_t symbol = a == 0xFF ? c.request_volume : a;
        if (c.enabled || (c.record->flags & TONE_FLAG_ON_DISABLED))
          call(g_hooks.dsp_dtmf_play, symbol, c.step);
        else
          call(g_hooks.dsp_tone_off);
        if (wait(b, at)) return n;
        break;
      }
      case 5:
        if (!next(&a)) return tone_end(n, false);
        if (c.loop_count == 0) c.loop_count = a;
        c.loop = at;
        if (c.loop_count != 0xFF) --c.loop_count;
        break;
      case 6:
        if (c.loop_count != 0)
          c.pos = c.loop;
        else
          c.loop_count = 0;
        break;
      case 7:
        if (!restart()) return tone_end(n, true);
        break;
      case 8:
        if (!next(&a)) return tone_end(n, false);
        if (++c.ramp_pass > a) {
          c.ramp_pass = 0;
          if (c.step < kStepMax) ++c.step;
        }
        break;
      case 9:
        if (c.ramp == kNoRamp) {
          bool start = true;
          if (c.request_volume == kVolumeAscendFromTop) {
            start = c.step == kStepMax;
            if (start) c.step = kStepMax - 1;
          } else {
            c.step = kRampFirst;
          }
          if (start) {
            c.ramp = 0;
            os_timer_start(TONE_TIMER_RAMP, ask(g_hooks.profile_vibra, std::uint8_t{0}) == 2 ? kRampTicksSlow : kRampTicks);
          }
        }
        break;
      case 10:
        if (!next(&a)) return tone_end(n, false);
        if (tone_effect(n, a) == 2) return n;
        if (!c.record) return TONE_NO_CHANNEL;
        break;
      case 11: return tone_end(n, true);
      case 13:
        if (g_stream_count == 0 && c.stream_state != kStreamDone) {
          c.stream_state = kStreamWaiting;
          c.pos = at;
          return n;
        }
        break;
      case 14:
        if (stream_pop(&a)) {
          c.request_volume = a;
          if (!restart()) return tone_end(n, true);
        }
        break;
      case 15: g_tone_mode = true; break;
      case 16: g_tone_mode = false; break;
      default:
        if (op >= 0x40 && op <= 0xA5) {
          if (!next(&a)) return tone_end(n, false);
          note_play(n, static_cast<std::uint16_t>((op - 0x40) * c.scale / 10));
          if (wait(a, at)) return n;
        } else if (op == 0xA7) {
          if (!next(&a)) return tone_end(n, false);
          note_play(n, c.request_volume);
          if (wait(a, at)) return n;
        } else {
          return tone_end(n, false);  // 3, 0xA6, 0xA8 and above
        }
        break;
    }
  }
  EsimTrace("tone %d: no wait in %u steps, ended\n", c.id, TONE_STEP_BUDGET);
  mcu_trace_u8(kTraceRunaway, c.id);
  return tone_end(n, false);
}

// 1 taken into the stream, 2 resume the waiting channel, 3 start.
std::uint8_t tone_stream_check(std::uint8_t n, const ToneRecord* record, std::uint8_t volume) {
  if (!record->sequence || record->length == 0 || record->sequence[0] != 12) return 3;
  Channel& c = g_channels[n];
  if (c.record != record) {
    stream_clear();
    return 3;
  }
  const bool waiting = g_current == n && c.stream_state == kStreamWaiting;
  if (volume == 0) {
    c.stream_state = kStreamDone;
  } else if (!stream_push(volume)) {
    c.stream_state = kStreamDone;
  } else if (waiting) {
    c.stream_state = kStreamOpen;
  }
  return waiting ? 2 : 1;
}

void play(const ToneRecord* record, std::uint8_t id, std::uint8_t volume) {
  g_setting_volume = volume == TONE_VOLUME_FIXED;
  const std::uint8_t n = record->channel;
  if (n >= TONE_CHANNELS || !(g_channels[n].enabled || (record->flags & TONE_FLAG_ON_DISABLED)) || g_block != 0) {
    if (!held(record)) release(record, id);
    return;
  }
  switch (tone_stream_check(n, record, volume)) {
    case 1: return;
    case 2: tone_step(n); return;
    default: break;
  }
  if (g_current == TONE_NO_CHANNEL) {
    g_current = n;
    tone_start(n, record, id, volume);
    tone_step(n);
    return;
  }
  const std::uint8_t cur = g_current;
  if (cur != n && !(g_channels[cur].priority & (1u << n))) {
    tone_start(n, record, id, volume);  // plays once the current tone is over
    return;
  }
  // The new tone interrupts the current one (or replaces it on the same channel).
  if (g_effects & kEffectVibra) vibra(false);
  const ToneRecord* current = g_channels[cur].record;
  if (current && (current->flags & TONE_FLAG_LIGHTS)) effects_off();
  os_timer_stop(TONE_TIMER_STEP);
  call(g_hooks.dsp_tone_off);
  tone_start(n, record, id, volume);
  if (cur != n && (g_channels[n].drop & (1u << cur))) {
    if (current && (current->flags & TONE_FLAG_REPORT_END)) ui_report(g_channels[cur].id, kEndReport);
    clear_channel(cur);
  }
  g_current = n;
  tone_step(n);
}

void stop(const ToneRecord* record, std::uint8_t id) {
  const std::uint8_t n = record->channel;
  if (n >= TONE_CHANNELS) {
    release(record, id);
    return;
  }
  if (g_current == n) {
    const Channel& c = g_channels[n];
    call(g_hooks.dsp_tone_off);
    os_timer_stop(TONE_TIMER_STEP);
    if (c.record && (c.record->flags & TONE_FLAG_LIGHTS)) effects_off();
    if (c.record && (c.record->flags & TONE_FLAG_REPORT_END)) ui_report(c.id, kEndReport);
    if ((n == 2 || n == 3) && word(kWordRingEvents) == 1) {
      ui_post(7005);
      ui_post(7004);
      os_timer_start(TONE_TIMER_LIGHTS, kLightsTicks);
    }
    g_current = TONE_NO_CHANNEL;
  }
  const bool own = g_channels[n].record == record;
  clear_channel(n);
  if (!own && !held(record)) release(record, id);
}

void ramp_step() {
  if (g_current == TONE_NO_CHANNEL) return;
  Channel& c = g_channels[g_current];
  if (c.step >= kRampFirst && c.step < kStepMax)
    ++c.step;
  else if (c.step < c.volume)
    c.step = kRampFirst;
  if (c.step < c.volume)
    os_timer_start(TONE_TIMER_RAMP, kRampTicks);
  else
    c.ramp = kNoRamp;
}

void reset_all() {
  g_current = TONE_NO_CHANNEL;
  for (std::uint8_t n = 0; n < TONE_CHANNELS; ++n) clear_channel(n);
  stream_clear();
  os_timer_stop(TONE_TIMER_STEP);
  call(g_hooks.dsp_tone_off);
  effects_off();
  g_block = 0;
}

void block() {
  if (g_current != TONE_NO_CHANNEL) {
    const ToneRecord* r = g_channels[g_current].record;
    if (r && !(r->flags & TONE_FLAG_SURVIVES_BLOCK)) {
      call(g_hooks.dsp_tone_off);
      os_timer_stop(TONE_TIMER_STEP);
      if (r->flags & TONE_FLAG_LIGHTS) effects_off();
      g_current = TONE_NO_CHANNEL;
    }
  }
  for (std::uint8_t n = 0; n < TONE_CHANNELS; ++n) {
    const ToneRecord* r = g_channels[n].record;
    if (r && !(r->flags & TONE_FLAG_SURVIVES_BLOCK)) clear_channel(n);
  }
  g_block = 1;
}

void after_request() {
  // A free player takes up the first tone still held, lowest channel first.
  for (std::size_t tries = 0; g_current == TONE_NO_CHANNEL && tries < TONE_CHANNELS; ++tries) {
    std::uint8_t pick = TONE_NO_CHANNEL;
    for (std::uint8_t n = 0; n < TONE_CHANNELS; ++n)
      if (g_channels[n].record) {
        pick = n;
        break;
      }
    if (pick == TONE_NO_CHANNEL) {
      if (g_block == 1) {
        ui_post(TONE_UI_BLOCKED);
        g_block = 2;
      }
      return;
    }
    g_current = pick;
    tone_step(pick);
  }
}

std::uint8_t timer_kind(OsMessage m) {
  const OsTimerTable& t = os_timer_table();
  if (m == t[TONE_TIMER_STEP].expiry) return TONE_KIND_STEP;
  if (m == t[TONE_TIMER_RAMP].expiry) return TONE_KIND_RAMP;
  if (m == t[TONE_TIMER_CONTINUE].expiry) return TONE_KIND_CONTINUE;
  return 0;
}

void handle(OsMessage m) {
  const ToneRecord* record = nullptr;
  std::uint8_t id = 0, kind = timer_kind(m), sub = 0, volume = 0;
  if (kind == 0) {
    if (m < OS_MSG_CODE_LIMIT) return;  // not a request
    auto* request = reinterpret_cast<ToneRequest*>(m);
    record = request->record;
    id = request->id;
    kind = request->kind;
    sub = request->sub;
    volume = request->volume;
    os_mem_free(request);
  }
  switch (kind) {
    case TONE_KIND_RESET:
      if (sub == 0)
        reset_all();
      else
        block();
      break;
    case TONE_KIND_PLAY:
      if (record) play(record, id, volume);
      break;
    case TONE_KIND_STOP:
      if (record) stop(record, id);
      break;
    case TONE_KIND_CONTINUE:
      g_setting_volume = true;
      [[fallthrough]];
    case TONE_KIND_STEP:
      if (g_current != TONE_NO_CHANNEL) tone_step(g_current);
      break;
    case TONE_KIND_RAMP: ramp_step(); break;
    default:
      if (record && !held(record)) release(record, id);
      break;
  }
  after_request();
}

bool post(const ToneRecord* record, std::uint8_t id, std::uint8_t kind, std::uint8_t sub, std::uint8_t volume) {
  auto* request = static_cast<ToneRequest*>(os_mem_alloc(sizeof(ToneRequest)));
  if (!request) return false;
  *request = ToneRequest{const_cast<ToneRecord*>(record), id, kind, sub, volume};
  // From here the request is the tone task's.
  if (os_msg_send(TONE_TASK, reinterpret_cast<OsMessage>(request)) == 1) return true;
  os_mem_free(request);
  return false;
}

const ToneRecord* record_for(ToneRecord* record, std::uint8_t id) {
  if (record) return record;
  if (id >= TONE_BUILTIN_COUNT) return nullptr;
  return &tone_builtin(id);
}

}  // namespace

void tone_hooks_set(const ToneHooks& hooks) { g_hooks = hooks; }

void tone_task() {
  for (;;) handle(os_msg_receive());
}

bool tone_play(ToneRecord* record, std::uint8_t volume, std::uint8_t id) {
  const ToneRecord* r = record_for(record, id);
  if (!r) return false;
  if (post(r, id, TONE_KIND_PLAY, 0, volume)) return true;
  release(record, id);
  return false;
}

bool tone_stop(ToneRecord* record, std::uint8_t id) {
  const ToneRecord* r = record_for(record, id);
  if (!r) return false;
  if (post(r, id, TONE_KIND_STOP, 0, 0)) return true;
  release(record, id);
  return false;
}

void tone_channel_enable(std::uint8_t n) {
  if (n < TONE_CHANNELS) g_channels[n].enabled = true;
}

void tone_channel_disable(std::uint8_t n) {
  if (n >= TONE_CHANNELS) return;
  g_channels[n].enabled = false;
  if (n == 1) tone_stop(nullptr, 0);
}

void tone_channel_volume(std::uint8_t n, std::uint8_t volume) {
  if (n < TONE_CHANNELS) g_channels[n].volume = volume > kStepMax ? kStepMax : volume;
}

void tone_channel_scale(std::uint8_t n, std::uint8_t tenths) {
  if (n < TONE_CHANNELS) g_channels[n].scale = tenths;
}

void tone_init(bool skip_settings) {
  const std::uint8_t ringing = ask(g_hooks.ringing_volume, TONE_DEFAULT_RINGING_VOLUME);
  const std::uint8_t warning = ask(g_hooks.warning_volume, TONE_DEFAULT_WARNING_VOLUME);
  tone_channel_volume(1, ringing);
  g_channels[1].enabled = ringing != 255;
  tone_channel_volume(0, 4);
  g_channels[0].enabled = ask(g_hooks.keypad_tone, TONE_DEFAULT_KEYPAD_TONE) == 4;
  for (std::uint8_t n : {2, 3}) {
    tone_channel_volume(n, warning);
    g_channels[n].enabled = true;
  }
  tone_channel_volume(4, 4);
  g_channels[4].enabled = true;
  if (!skip_settings) {
    const std::uint16_t v = ask(g_hooks.setting_1808, std::uint16_t{0});
    call(g_hooks.ui_word_set, kWord1808, v);
    if (v == 1) ui_post(kUiSettings1808);
  }
  for (Channel& c : g_channels) {
    c.scale = kScaleDefault;
    c.repeat = 0;
  }
  post(nullptr, 0, TONE_KIND_RESET, 0, 0);
}

void tone_block() { post(nullptr, 0, TONE_KIND_RESET, 1, 0); }

bool tone_busy() {
  if (g_effects & kEffectVibra) return true;
  for (const Channel& c : g_channels)
    if (c.record) return true;
  return false;
}

std::uint8_t tone_current_channel() { return g_current; }
bool tone_channel_holds(std::uint8_t n) { return n < TONE_CHANNELS && g_channels[n].record != nullptr; }
std::uint8_t tone_channel_step(std::uint8_t n) { return n < TONE_CHANNELS ? g_channels[n].step : 0; }
std::uint8_t tone_block_state() { return g_block; }

void tone_reset() {
  g_hooks = {};
  for (std::uint8_t n = 0; n < TONE_CHANNELS; ++n) {
    g_channels[n] = Channel{};
    g_channels[n].priority = kPriorityDefault[n];
  }
  g_current = TONE_NO_CHANNEL;
  g_effects = 0;
  g_block = 0;
  g_setting_volume = false;
  g_ring_count = 0;
  g_tone_mode = false;
  stream_clear();
}
