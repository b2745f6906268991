#include "platform/drivers/audio_server.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/drivers/hw_services.h"
#include "platform/drivers/tone_task.h"
#include "platform/kernel/os_mem.h"
#include "platform/kernel/os_ring.h"
#include "platform/kernel/os_sem.h"
#include "platform/kernel/os_task.h"
#include "platform/kernel/os_timer.h"
#include "platform/kernel/os_trace.h"
#include "port/byte_order.h"

namespace {

constexpr std::uint16_t kTimerUplink = 152;    // expires as 344
constexpr std::uint16_t kTimerDownlink = 153;  // 345
constexpr std::uint16_t kTimerInitial = 154;   // 346
constexpr std::uint16_t kTimerRetry = 155;     // 347
constexpr std::uint16_t kTimerSweep = 156;     // 348
constexpr std::uint16_t kInitialDelayTicks = 83;
constexpr std::uint16_t kUploadDelayTicks = 9;
constexpr std::uint16_t kSweepFirstTicks = 41;
constexpr std::uint16_t kLoudspeakerDelayTicks = 3;
constexpr std::uint16_t kSettingTables = 769;
constexpr std::uint16_t kSettingVolumes = 770;
constexpr std::uint8_t kDetectStageLoudspeaker = 2;

constexpr std::uint16_t kTraceFlags = 32019;
constexpr std::uint16_t kTraceUnknown = 32778;
constexpr std::uint16_t kTraceTone = 0x7E00;
constexpr std::uint16_t kTraceImage = 0x7F00;
constexpr std::uint16_t kTracePathBuzzer = 32259;
constexpr std::uint16_t kTracePathDsp = 32260;
constexpr std::uint16_t kTracePathBoth = 32261;
constexpr std::uint16_t kFullSpeechMask = 0xC00F;
constexpr std::uint16_t kToneRunning = AUDIO_TONE_BUZZER | AUDIO_TONE_DSP | AUDIO_SWEEP | AUDIO_TONE_START;
constexpr std::uint16_t kFixedToneLevel = 0x2000;
constexpr std::uint8_t kNoAccessory = 0xFF;

// Control words: the top nibble names the setting (9 microphone, 10 earpiece), the low bits
// the path.
constexpr std::uint16_t kMicWord = 0x9000;
constexpr std::uint16_t kEarWord = 0xA000;
constexpr std::uint16_t kMicMuted = 0, kMicHf = 1, kMicHp = 2, kMicHd = 3;
constexpr std::uint16_t kEarMuted = 0, kEarEar = 1, kEarHf = 2, kEarExt = 3;

// The per-accessory audio tables: microphone and earpiece paths, gains by volume step, the
// side tone, and the parameter block uploaded when the accessory changes (its first DSP
// address and values).
struct AccessoryTable {
  std::uint16_t mic_path;
  std::uint16_t ear_path;
  std::uint16_t mic_gain;
  std::array<std::uint16_t, AUDIO_VOLUME_MAX + 1> volume_gain;
  std::uint16_t side_tone;
  std::uint16_t param_address;
  std::uint8_t param_count;
  std::array<std::uint16_t, 50> params;
};

constexpr std::array<std::uint16_t, 50> ramp_params(std::uint16_t base, std::uint16_t step) {
  std::array<std::uint16_t, 50> p{};
  for (std::size_t i = 0; i < p.size(); ++i) p[i] = static_cast<std::uint16_t>(base + i * step);
  return p;
}

constexpr std::array<AccessoryTable, AUDIO_ACCESSORIES> kTables = {{
    {kMicHp, kEarEar, 0x2A00, {0x0400, 0x0600, 0x0900, 0x0D00, 0x1200, 0x1900, 0x2300, 0x3000, 0x4200, 0x5A00}, 0x0800, 0x0100, 50, ramp_params(0x1000, 0x21)},
    {kMicHd, kEarExt, 0x3000, {0x0300, 0x0500, 0x0700, 0x0A00, 0x0E00, 0x1400, 0x1C00, 0x2700, 0x3600, 0x4A00}, 0x0600, 0x0180, 24, ramp_params(0x0800, 0x40)},
    {kMicHf, kEarHf, 0x2000, {0x0800, 0x0C00, 0x1200, 0x1A00, 0x2400, 0x3200, 0x4400, 0x5C00, 0x7000, 0x7FFF}, 0x0000, 0x0200, 40, ramp_params(0x2000, 0x11)},
    {kMicHf, kEarHf, 0x2400, {0x0800, 0x0C00, 0x1200, 0x1A00, 0x2400, 0x3200, 0x4400, 0x5C00, 0x7000, 0x7FFF}, 0x0000, 0x0200, 40, ramp_params(0x2100, 0x11)},
}};

// DTMF rows: '0'-'9', '*', '#', 'A'-'D', and none.
constexpr std::array<std::array<std::uint16_t, 2>, 17> kDtmf = {{
    {941, 1336}, {697, 1209}, {697, 1336}, {697, 1477}, {770, 1209}, {770, 1336}, {770, 1477},
    {852, 1209}, {852, 1336}, {852, 1477}, {941, 1209}, {941, 1477}, {697, 1633}, {770, 1633},
    {852, 1633}, {941, 1633}, {0, 0},
}};

// Buzzer levels by volume step 5..10 (below 5 the quietest).
constexpr std::array<std::uint8_t, 5> kBuzzerLevel = {6, 10, 16, 24, 36};
constexpr std::uint8_t kBuzzerLoudspeakerLevel = 3;
constexpr std::uint8_t kBuzzerFixedLevel = 20;

AudioHooks g_hooks;

struct State {
  std::uint8_t accessory = 0;
  std::uint8_t uploaded = kNoAccessory;
  std::array<std::uint8_t, AUDIO_ACCESSORIES> volume{};
  std::uint16_t flags = AUDIO_FLAGS_DEFAULT;
  std::uint16_t traced_flags = 0;
  bool hold = false;
  std::array<std::uint8_t, 2> mute{255, 255};
  std::uint8_t detect_stage = 0;
  bool initial_done = false;
  std::uint8_t uplink = 0;
  std::uint8_t uplink_accessory = 0;
  std::uint8_t downlink = 0;
  std::uint8_t downlink_accessory = 0;
  std::uint8_t tone_index = 0;
  std::uint8_t tone_volume = 0;
  std::uint16_t tone_frequency = 0;
  std::uint16_t tone_frequency2 = 0;
  std::uint8_t dtmf_symbol = 16;
  bool output_on = false;  // the emulator's tone output sounds
  AudioSweep sweep{};
  std::uint16_t sweep_current = 0;
  std::array<std::uint16_t, AUDIO_IMAGE_WORDS> image{};
  std::array<std::uint16_t, AUDIO_IMAGE_WORDS> written{};
  bool written_valid = false;
  std::uint32_t buzzer_shown = 0xFFFFFFFF;  // frequency and level last printed
  bool buzzer_drive = false;                // the buzzer has a new setting to take
};
State g;

template <typename F, typename... A>
void call(F f, A... a) {
  if (f) f(a...);
}

void lock() { os_sem_take(OS_SEM_AUDIO); }
void unlock() { os_sem_give(OS_SEM_AUDIO); }

bool link_up() { return g_hooks.dsp_link_up ? g_hooks.dsp_link_up() : true; }

void output_tone(int amplitude, int frequency) {
  call(g_hooks.testsound_tone, amplitude, frequency);
  g.output_on = amplitude != 0 && frequency != 0;
}

void window(const char* text) { call(g_hooks.audio_window, text); }

// Sets or clears flag bits and updates the route; traced with the pair's id.
void flag_change(std::uint16_t bits, bool on, std::uint16_t trace_id) {
  lock();
  if (on)
    g.flags |= bits;
  else
    g.flags &= static_cast<std::uint16_t>(~bits);
  unlock();
  mcu_trace_u16(trace_id, g.flags);
  audio_route_update();
}

// Which generator a tone index goes to (with the lock held): 0 buzzer, 1 DSP tone, 2 both.
void tone_path_select(std::uint8_t index) {
  std::uint8_t code = g.accessory == 0 ? 0 : g.accessory == 1 ? 2 : 1;
  switch (index) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 8: case 9: case 17: case 18: case 19:
    case 56: case 57: case 58: case 59: case 103: case 104: code = 1; break;
    case 10: code = g.accessory == 0 ? 0 : 1; break;
    case 7: code = 0; break;
    default: break;
  }
  g.flags &= static_cast<std::uint16_t>(~(AUDIO_TONE_BUZZER | AUDIO_TONE_DSP | AUDIO_BUZZER));
  if (code == 0) {
    g.flags |= AUDIO_TONE_BUZZER | AUDIO_BUZZER;
    mcu_trace(kTracePathBuzzer);
  } else if (code == 1) {
    g.flags |= AUDIO_TONE_DSP;
    mcu_trace(kTracePathDsp);
  } else {
    g.flags |= AUDIO_TONE_BUZZER | AUDIO_BUZZER | AUDIO_TONE_DSP;
    mcu_trace(kTracePathBoth);
  }
}

void upload_parameters() {
  const AccessoryTable& t = kTables[g.accessory];
  for (std::size_t first = 0; first < t.param_count; first += AUDIO_PARAM_VALUES_PER_MESSAGE) {
    const std::size_t count = std::min<std::size_t>(AUDIO_PARAM_VALUES_PER_MESSAGE, t.param_count - first);
    auto* block = static_cast<std::uint8_t*>(os_mem_alloc_nowait(AUDIO_PARAM_MESSAGE_BYTES));
    if (!block) break;
    std::memset(block, 0, AUDIO_PARAM_MESSAGE_BYTES);
    store_le16(block, 2);
    block[2] = static_cast<std::uint8_t>(std::min<std::size_t>((count + 1) * 2, 80));
    block[3] = 'Q';
    store_be16(block + 4, static_cast<std::uint16_t>(t.param_address + first));
    for (std::size_t i = 0; i < count; ++i) store_be16(block + 6 + 2 * i, t.params[first + i]);
    // Task 3 never runs here: a full ring drops the block instead of waiting for it.
    if (os_msg_send(AUDIO_HW_TASK, reinterpret_cast<OsMessage>(block)) == 0) os_mem_free(block);
  }
  os_timer_start(kTimerInitial, kUploadDelayTicks);
  g.uploaded = g.accessory;
  g.flags &= static_cast<std::uint16_t>(~AUDIO_UPLOAD);
}

void uplink_compose() {
  const AccessoryTable& t = kTables[g.accessory];
  const bool speech = (g.flags & (AUDIO_SPEECH | AUDIO_LOUDSPEAKER)) != 0;
  switch (g.uplink) {
    case 0:
      if (speech) {
        g.image[0] = static_cast<std::uint16_t>(kMicWord | t.mic_path);
        g.uplink_accessory = g.accessory;
        os_timer_start(kTimerUplink, 1);
        g.uplink = 1;
      }
      break;
    case 1: g.image[0] = static_cast<std::uint16_t>(kMicWord | t.mic_path); break;
    case 2:
    case 5:
      if (!speech || g.accessory != g.uplink_accessory) {
        g.uplink = 3;
        os_timer_start(kTimerUplink, 1);
        break;
      }
      g.image[0] = static_cast<std::uint16_t>(kMicWord | t.mic_path);
      g.image[3] = g.mute[0] == 1 ? 0 : t.mic_gain;
      g.uplink = (g.flags & kFullSpeechMask) == kFullSpeechMask ? 5 : 2;
      break;
    default: break;  // stopping: the microphone stays muted
  }
}

void downlink_compose() {
  const AccessoryTable& t = kTables[g.accessory];
  const bool tone = (g.flags & kToneRunning) != 0;
  const bool active = (g.flags & (AUDIO_SPEECH | AUDIO_LOUDSPEAKER)) != 0 || tone;
  switch (g.downlink) {
    case 0:
      if (active) {
        g.image[1] = static_cast<std::uint16_t>(kEarWord | t.ear_path);
        g.downlink_accessory = g.accessory;
        os_timer_start(kTimerDownlink, 1);
        g.downlink = 1;
      }
      break;
    case 1: g.image[1] = static_cast<std::uint16_t>(kEarWord | t.ear_path); break;
    case 2:
    case 5:
      if (!active || g.accessory != g.downlink_accessory || (g.flags & AUDIO_DOWNLINK_HOLD)) {
        g.downlink = 3;
        os_timer_start(kTimerDownlink, 1);
        break;
      }
      g.image[1] = static_cast<std::uint16_t>(kEarWord | t.ear_path);
      g.image[4] = (g.flags & AUDIO_FIXED_LEVEL) ? kFixedToneLevel : t.volume_gain[g.volume[g.accessory]];
      g.image[5] = t.side_tone;
      if (tone) {
        g.image[6] = static_cast<std::uint16_t>(g.tone_frequency * 4);
        g.image[7] = static_cast<std::uint16_t>(g.tone_frequency2 * 4);
        g.image[8] = static_cast<std::uint16_t>(g.tone_volume * 0x0CCC);
        g.image[9] = g.tone_frequency2 ? g.image[8] : 0;
      }
      if ((g.flags & AUDIO_LOUDSPEAKER) && g.downlink == 2) {
        g.downlink = 4;  // the loudspeaker comes on after a short delay
        os_timer_start(kTimerDownlink, kLoudspeakerDelayTicks);
      }
      g.image[11] = g.downlink == 5 ? 1 : 0;
      break;
    case 4: g.image[1] = static_cast<std::uint16_t>(kEarWord | t.ear_path); break;
    default: break;
  }
}

void buzzer_compose() {
  char text[64];
  std::uint32_t shown = 0;
  if (g.flags & AUDIO_BUZZER) {
    std::uint8_t level;
    if (g.flags & AUDIO_FIXED_LEVEL)
      level = kBuzzerFixedLevel;
    else if (g.flags & AUDIO_LOUDSPEAKER)
      level = kBuzzerLoudspeakerLevel;
    else
      level = kBuzzerLevel[g.tone_volume <= 5 ? 0 : std::min<std::size_t>(g.tone_volume - 6, kBuzzerLevel.size() - 1)];
    std::snprintf(text, sizeof text, "Buzzer %u Hz level %u\n", g.tone_frequency, level);
    g.image[10] = 1;
    shown = (std::uint32_t{g.tone_frequency} << 8) | level;
  } else {
    std::snprintf(text, sizeof text, "Buzzer off\n");
    g.image[10] = 0;
  }
  if (shown == g.buzzer_shown) return;
  g.buzzer_shown = shown;
  g.buzzer_drive = true;
  window(text);
}

// The buzzer itself, driven outside the lock: its prints reach the shell's windows.
void buzzer_drive(bool due, std::uint32_t shown) {
  if (!due) return;
  if (shown == 0)
    buzzer_set(0, 0);
  else
    buzzer_set(static_cast<std::uint16_t>(shown >> 8), static_cast<std::uint8_t>(shown));
}

void sweep_step() {
  const AudioSweep& s = g.sweep;
  const bool up = s.end >= s.start;
  const int next = g.sweep_current + (up ? s.step : -static_cast<int>(s.step));
  const bool passed = s.step == 0 || (up ? next > s.end : next < s.end);
  if (passed) {
    g.flags &= static_cast<std::uint16_t>(~(AUDIO_SWEEP | AUDIO_FIXED_LEVEL | AUDIO_TONE_BUZZER | AUDIO_TONE_DSP | AUDIO_BUZZER));
    os_timer_stop(kTimerSweep);
    output_tone(0, 0);
    return;
  }
  g.sweep_current = static_cast<std::uint16_t>(next);
  g.tone_frequency = g.sweep_current;
  g.flags |= AUDIO_SWEEP | (s.buzzer ? (AUDIO_TONE_BUZZER | AUDIO_BUZZER) : AUDIO_TONE_DSP);
  const std::uint16_t ms = s.period ? s.period : s.duration;
  os_timer_start(kTimerSweep, static_cast<std::uint16_t>(ms / 24));
  output_tone(g.tone_volume ? g.tone_volume : 5, g.sweep_current);
}

void act(OsMessage m) {
  switch (m) {
    case 192 + kTimerUplink:
      if (g.uplink == 1) g.uplink = 2;
      else if (g.uplink == 3) g.uplink = 0;
      break;
    case 192 + kTimerDownlink:
      switch (g.downlink) {
        case 1: g.downlink = 2; break;
        case 3:
          g.downlink = 0;
          g.flags &= static_cast<std::uint16_t>(~AUDIO_SWEEP);
          break;
        case 2: g.flags &= static_cast<std::uint16_t>(~AUDIO_SWEEP); break;
        case 5: g.flags &= static_cast<std::uint16_t>(~AUDIO_SWEEP); break;
        case 4:
          g.downlink = 5;
          g.detect_stage = kDetectStageLoudspeaker;
          break;
        default: break;
      }
      break;
    case 192 + kTimerInitial: g.initial_done = true; break;
    case 192 + kTimerRetry: mcu_trace(kTimerRetry); break;
    case 192 + kTimerSweep: sweep_step(); break;
    default:
      mcu_trace_long(kTraceUnknown, static_cast<std::uint32_t>(m));
      if (m >= OS_MSG_CODE_LIMIT) os_mem_free(reinterpret_cast<void*>(m));
      break;
  }
}

void tone_words_clear() {
  g.tone_index = 0;
  g.tone_volume = 0;
  g.tone_frequency = 0;
  g.tone_frequency2 = 0;
}

}  // namespace

void audio_hooks_set(const AudioHooks& hooks) { g_hooks = hooks; }

void audio_task() {
  for (;;) {
    const OsMessage m = os_msg_receive();
    lock();
    act(m);
    unlock();
    audio_route_update();
  }
}

void audio_server_init() {
  lock();
  std::array<std::uint8_t, 5> volumes{};
  const bool have = g_hooks.setting_read && g_hooks.setting_read(kSettingVolumes, volumes.data(), volumes.size());
  for (std::size_t a = 0; a < AUDIO_ACCESSORIES; ++a)
    g.volume[a] = have && volumes[a] <= AUDIO_VOLUME_MAX ? volumes[a] : AUDIO_VOLUME_DEFAULT;
  // The gain tables are the emulator's own; the stored ones only tune a real handset's parts.
  std::array<std::uint8_t, 132> tables{};
  if (g_hooks.setting_read) (void)g_hooks.setting_read(kSettingTables, tables.data(), tables.size());
  g.flags = AUDIO_FLAGS_DEFAULT;
  unlock();
  os_timer_start(kTimerInitial, kInitialDelayTicks);
  audio_route_update();
}

void audio_accessory_set(std::uint8_t accessory) {
  if (accessory >= AUDIO_ACCESSORIES) return;
  lock();
  if (accessory != g.accessory) g.flags |= AUDIO_UPLOAD;
  g.accessory = accessory;
  if (g.tone_index != 0) tone_path_select(g.tone_index);
  unlock();
  audio_route_update();
}

void audio_detect_stage_set(std::uint8_t stage) {
  lock();
  g.detect_stage = stage;
  unlock();
  audio_route_update();
}

void audio_hold_on() {
  lock();
  g.hold = true;
  unlock();
}

void audio_hold_off() {
  lock();
  g.hold = false;
  g.mute = {255, 255};
  unlock();
  audio_route_update();
}

void audio_speech_on() { flag_change(AUDIO_SPEECH, true, 32002); }
void audio_speech_off() { flag_change(AUDIO_SPEECH, false, 32003); }
void audio_switch_c_on() { flag_change(AUDIO_SPEECH_C, true, 32007); }
void audio_switch_c_off() { flag_change(AUDIO_SPEECH_C, false, 32008); }
void audio_switch_b_on() { flag_change(AUDIO_SPEECH_B, true, 32009); }
void audio_switch_b_off() { flag_change(AUDIO_SPEECH_B, false, 32010); }
void audio_loudspeaker_on() { flag_change(AUDIO_LOUDSPEAKER, true, 32013); }
void audio_loudspeaker_off() { flag_change(AUDIO_LOUDSPEAKER, false, 32014); }

std::uint8_t audio_volume_up() {
  lock();
  std::uint8_t& v = g.volume[g.accessory];
  if (v >= AUDIO_VOLUME_MAX) {
    unlock();
    return 255;
  }
  const std::uint8_t now = ++v;
  unlock();
  audio_route_update();
  return now;
}

std::uint8_t audio_volume_down() {
  lock();
  std::uint8_t& v = g.volume[g.accessory];
  if (v == 0) {
    unlock();
    return 254;
  }
  const std::uint8_t now = --v;
  unlock();
  audio_route_update();
  return now;
}

std::uint8_t audio_volume_get() { return g.volume[g.accessory]; }

void audio_sweep_start(const AudioSweep& sweep) {
  dsp_tone_off();
  lock();
  g.sweep = sweep;
  g.sweep_current = sweep.start;
  g.tone_frequency = sweep.start;
  g.flags |= AUDIO_FIXED_LEVEL;
  unlock();
  os_timer_start(kTimerSweep, kSweepFirstTicks);
}

void dsp_tone_play(std::uint8_t index, std::uint8_t volume) {
  mcu_trace_2b(kTraceTone, index, volume);
  lock();
  const bool was_routed = (g.flags & (AUDIO_TONE_BUZZER | AUDIO_TONE_DSP)) != 0;
  tone_words_clear();
  const bool off = volume == 255 || index == 0;
  if (off) {
    g.flags &= static_cast<std::uint16_t>(~(AUDIO_TONE_BUZZER | AUDIO_TONE_DSP | AUDIO_BUZZER));
    if (was_routed) g.flags |= AUDIO_TONE_START;  // the next note starts the generator again
  } else {
    g.tone_index = index;
    g.tone_volume = volume;
    g.tone_frequency = tone_frequency(index);
    g.flags &= static_cast<std::uint16_t>(~AUDIO_TONE_START);
    tone_path_select(index);
  }
  const std::uint16_t frequency = g.tone_frequency;
  const bool sounding = g.output_on;
  unlock();
  if (!off && volume != 0)
    output_tone(volume, frequency);
  else if (sounding)
    output_tone(0, 0);
  audio_route_update();
}

void dsp_dtmf_play(std::uint8_t symbol, std::uint8_t volume) {
  std::uint16_t low = 0, high = 0;
  audio_dtmf_frequencies(symbol, &low, &high);
  lock();
  tone_words_clear();
  g.dtmf_symbol = symbol;
  g.tone_volume = volume;
  g.tone_frequency = low;
  g.tone_frequency2 = high;
  g.flags &= static_cast<std::uint16_t>(~(AUDIO_TONE_BUZZER | AUDIO_BUZZER));
  g.flags |= AUDIO_TONE_DSP;
  unlock();
  // One oscillator: the emulator sounds the high group, the more audible of the pair.
  if (high != 0 && volume != 0 && volume != 255)
    output_tone(volume, high);
  else if (g.output_on)
    output_tone(0, 0);
  audio_route_update();
}

void dsp_tone_off() {
  lock();
  tone_words_clear();
  g.flags &= static_cast<std::uint16_t>(~(AUDIO_TONE_BUZZER | AUDIO_TONE_DSP | AUDIO_BUZZER | AUDIO_SWEEP | AUDIO_TONE_START));
  unlock();
  os_timer_stop(kTimerSweep);
  output_tone(0, 0);
  audio_route_update();
}

void audio_clock_mode_copy() {
  lock();
  g.image[2] = g_hooks.clock_mode ? g_hooks.clock_mode() : 0;
  unlock();
}

void audio_output_select(bool on) { call(g_hooks.asic_audio_output, on); }

void audio_route_update() {
  if (!link_up()) return;
  lock();
  if (g.flags != g.traced_flags) {
    mcu_trace_u16(kTraceFlags, g.flags);
    g.traced_flags = g.flags;
  }
  const std::uint16_t mode = g.image[2];
  g.image = {};
  g.image[2] = mode;
  if ((g.flags & AUDIO_UPLOAD) && g.accessory != g.uploaded) upload_parameters();
  uplink_compose();
  downlink_compose();
  buzzer_compose();
  const bool drive = std::exchange(g.buzzer_drive, false);
  const std::uint32_t buzzer = g.buzzer_shown;
  bool any = false;
  for (std::size_t w = 0; w < AUDIO_IMAGE_WORDS; ++w) {
    if (g.written_valid && g.image[w] == g.written[w]) continue;
    const std::uint8_t ok =
        g_hooks.dsp_audio_reg_set ? g_hooks.dsp_audio_reg_set(AUDIO_WORD_TYPES[w], g.image[w], w < 2) : 1;
    if (ok == 0) {
      os_timer_start(kTimerRetry, 1);  // the update runs again on the timer
      unlock();
      buzzer_drive(drive, buzzer);
      return;
    }
    g.written[w] = g.image[w];
    any = true;
  }
  g.written_valid = true;
  if (any) {
    if (g_hooks.dsp_audio_reg_set) g_hooks.dsp_audio_reg_set(AUDIO_TYPE_COMMIT, 0, true);
    mcu_trace_n(sizeof g.written, kTraceImage, g.written.data());
  }
  unlock();
  buzzer_drive(drive, buzzer);
  if (any) audio_path_print();
}

void audio_path_print() {
  static constexpr const char* kMic[] = {"MUTED", "MIC_HF", "MIC_HP", "MIC_HD"};
  static constexpr const char* kEar[] = {"MUTED", "EAR", "HF", "EXT"};
  lock();
  const auto w = g.written;
  unlock();
  if ((w[0] >> 12) != (kMicWord >> 12)) return;
  char text[160];
  std::snprintf(text, sizeof text, "%s gain %u, %s volume %u, side tone %u, tone %u Hz %u Hz\n", kMic[w[0] & 3], w[3],
                (w[1] >> 12) == (kEarWord >> 12) ? kEar[w[1] & 3] : kEar[kEarMuted], w[4], w[5], w[6] / 4, w[7] / 4);
  window(text);
}

std::uint16_t audio_flags() { return g.flags; }
std::uint8_t audio_uplink_state() { return g.uplink; }
std::uint8_t audio_downlink_state() { return g.downlink; }
std::uint8_t audio_accessory() { return g.accessory; }
std::array<std::uint16_t, AUDIO_IMAGE_WORDS> audio_image_written() { return g.written; }
std::uint16_t audio_tone_frequency() { return g.tone_frequency; }

void audio_dtmf_frequencies(std::uint8_t symbol, std::uint16_t* low, std::uint16_t* high) {
  std::size_t row = 16;
  if (symbol >= '0' && symbol <= '9')
    row = static_cast<std::size_t>(symbol - '0');
  else if (symbol == '*')
    row = 10;
  else if (symbol == '#')
    row = 11;
  else if (symbol >= 'A' && symbol <= 'D')
    row = static_cast<std::size_t>(12 + symbol - 'A');
  *low = kDtmf[row][0];
  *high = kDtmf[row][1];
}

void audio_reset() {
  g_hooks = {};
  g = State{};
  (void)kMicMuted;
  (void)kEarMuted;
}
